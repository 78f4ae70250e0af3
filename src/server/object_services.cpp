/*
 * Serves attribute reads, writes and method calls on the objects of a loaded logical device, for
 * both logical-name and short-name referencing. Each access first finds the item for the object in
 * the association's object list and stores that item's response protection in the transfer
 * context. It then checks the access right and the request protection, locates the object and its
 * attribute or method, and answers with a response built from XML text or with a result code.
 * Device-wide helpers do the rest: reading the clock, finding associations, appending the current
 * association's clone, rejecting duplicate names and binding behaviour hooks. InvokeMethod answers
 * darOtherReason for any object whose hook BindBehaviour has not set.
 */
#include "server/object_services.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "apdu/ln_services.h"
#include "apdu/sn_services.h"
#include "cosem/association_classes.h"
#include "cosem/basic_classes.h"
#include "cosem/clock.h"
#include "cosem/data_protection.h"
#include "cosem/logical_device.h"
#include "cosem/meter_classes.h"
#include "cosem/push_setup.h"
#include "cosem/security_setup.h"
#include "foundation/data_helper.h"
#include "foundation/errors.h"
#include "foundation/logger.h"
#include "security/security_material.h"
#include "server/association_lists.h"
#include "server/data_protection_behaviour.h"
#include "server/frame_counters_of_keys.h"
#include "server/make_service.h"
#include "server/profile_generic_access.h"
#include "server/push_setup_behaviour.h"
#include "server/script_execution.h"
#include "server/security_setup_behaviour.h"
#include "server/transfer_context.h"

namespace zv {

// The length is given explicitly because the name holds zero bytes, which would end a C-string
// constructor early. FindInstance compares requested ids with it byte for byte.
const PduStr kCurrentAssociationName("\x00\x00\x28\x00\x00\xFF", 6);

namespace {

// Data-access result codes of the object services.
enum : int {
  // Error responses turn these codes into names with DataAccessResultName, so each code used must
  // be one that function knows. InvokeMethod also returns some of them as its own result codes.
  darSuccess = 0,
  darReadWriteDenied = 3,
  darObjectUnavailable = 11,
  darTypeUnmatched = 12,
  darScopeOfAccessViolated = 13,
  darOtherReason = 250,
};

// The length is explicit for the same reason. ClockDateTime reads the class 8 object of this name.
const PduStr kClockName("\x00\x00\x01\x00\x00\xFF", 6);

// Writes the value as XML text and parses the Result element back into a T_GetDataResult.
PduPtr GetResult(const TData& Value) {
  return MakeAnyFromXml(xmlResult, T_GetDataResult,
                        "<Result><Data>" + TDataHelper::ValueToXMLString(Value) + "</Data></Result>");
}

// The error element carries the code's name, not its number, so a code unknown to
// DataAccessResultName raises an exception instead of giving a response.
PduPtr GetError(int Code) {
  return MakeAnyFromXml(xmlResult, T_GetDataResult,
                        Format("<Result><DataAccessError Value = \"%s\" /></Result>", DataAccessResultName(Code).c_str()));
}

// The short-name counterparts of GetResult and GetError, giving T_SingleReadResponse elements for
// ReadAttribute.
PduPtr ReadResult(const TData& Value) {
  return MakeAnyFromXml(xml_SingleReadResponse, T_SingleReadResponse,
                        "<_SingleReadResponse><Data>" + TDataHelper::ValueToXMLString(Value) +
                            "</Data></_SingleReadresponse>");
}

PduPtr ReadError(int Code) {
  return MakeAnyFromXml(xml_SingleReadResponse, T_SingleReadResponse,
                        Format("<_SingleReadResponse><DataAccessError Value = \"%s\" /></_SingleReadresponse>",
                               DataAccessResultName(Code).c_str()));
}

// Write answers for WriteAttribute: a Success element, or a DataAccessError carrying the code's
// name.
PduPtr WriteSuccess() {
  return MakeAnyFromXml(xml_SingleWriteResponse, T_SingleWriteResponse,
                        "<_SingleWriteResponse><Success /></_SingleWriteResponse>");
}

PduPtr WriteError(int Code) {
  return MakeAnyFromXml(xml_SingleWriteResponse, T_SingleWriteResponse,
                        Format("<_SingleWriteResponse><DataAccessError Value = \"%s\" /></_SingleWriteResponse>",
                               DataAccessResultName(Code).c_str()));
}

void LogReference(const PduStr& InstanceId, int ClassId, const char* What, int Id) {
  Logger().StringToLog(Format("InstanceId=%s, ClassId=%d, %s=%d", ByteStrToHexStr(InstanceId).c_str(), ClassId, What, Id));
}

// The access item found stores its response protection before anything else is checked.
void NoteResponseProtection(TTransferContext& Context, const TSequence* AccessItem) {
  // Runs before any rights check, so the stored value also holds when the access is then refused.
  // With no item, the context field keeps its previous value.
  if (AccessItem)
    Context.ResponseProtectionServicesOfItem =
        TAccessModeHelper::ResponseProtection(TAttributeAccessItemHelper::AccessMode(*AccessItem));
}

bool ReadAllowed(const TTransferContext& Context, int Mode) {
  // Two conditions must both hold: the mode grants read, and the request carries at least the
  // protection the mode demands. WriteAllowed applies the same two conditions for writing.
  return TAccessModeHelper::CanRead(Mode) &&
         Context.RequestHasEnoughProtection(TAccessModeHelper::RequestProtection(Mode));
}

bool WriteAllowed(const TTransferContext& Context, int Mode) {
  return TAccessModeHelper::CanWrite(Mode) &&
         Context.RequestHasEnoughProtection(TAccessModeHelper::RequestProtection(Mode));
}

// A new member for attribute AttributeId made from the Data form of Value, of the class
// and element id of the member now in place.
PduPtr ConvertValue(const TCOSEMInstance& Object, int AttributeId, const TData& Value) {
  // The type and XML id come from the member now in place, so the replacement keeps its exact
  // class. If no member is in place, the class's declared type for the attribute is used; if
  // neither is known, an assertion failure is raised.
  const TCOSEMPduBase* current = Object.Attribute(AttributeId);
  const TypeInfo* type = current ? &current->Type() : Object.AttributeType(AttributeId);
  const TXMLId id = current ? current->XMLId : Object.AttributeXMLId(AttributeId);
  if (!type) throw EAssertionFailed(Format("%s.ReplaceAttribute", Object.ClassName()));
  // Value is encoded as Data bytes and then decoded into the chosen type. The callers map any
  // std::exception from this step to darTypeUnmatched.
  PduStr data;
  Value.EncodeToDataPduStr(data);
  TStringWrapper w(data);
  return CreateFromDataPduStr(*type, id, w);
}

}  // namespace

TCOSEMInstance* TLogicalDeviceHelper::FindInstance(const TSequence& Device, const TCOSEMInstance* Association,
                                                   const PduStr& InstanceId, int ClassId) {
  // The current-association name resolves to the association in use only when the class fits its
  // kind: 15 for an LN association, 12 for an SN one. A request for class 12 while an LN
  // association is current falls through to the list search.
  if (InstanceId == kCurrentAssociationName && Association &&
      ((ClassId == 15 && Association->IsA(T_LNAssociationObject_3)) ||
       (ClassId == 12 && Association->IsA(T_SNAssociationObject_4))))
    return const_cast<TCOSEMInstance*>(Association);
  const int count = TLogicalDevice::ObjectCount(Device);
  // A linear search in which the first object matching both class and name wins. A later object
  // with the same name and class is never reached.
  for (int i = 0; i < count; ++i) {
    TCOSEMInstance& object = TLogicalDevice::Object(Device, i);
    if (object.COSEMClassId() == ClassId && object.LogicalName() == InstanceId) return &object;
  }
  return nullptr;
}

PduPtr TLogicalDeviceHelper::GetAttribute(const TSequence& Device, TTransferContext& Context, const PduStr& InstanceId,
                                          int ClassId, int AttributeId, const TSequence* SelectiveAccess) {
  LogReference(InstanceId, ClassId, "AttributeId", AttributeId);
  // Access is judged only against the current LN association. Without one, every request answers
  // darObjectUnavailable.
  const TCOSEMInstance* association = Context.CurrentLNAssociationObject();
  TSequence* accessItem = association ? TLNAssociationObjectHelper::FindAttributeAccessItem(*association, InstanceId,
                                                                                          ClassId, AttributeId)
                                      : nullptr;
  NoteResponseProtection(Context, accessItem);
  // The order decides the answer. An object missing from the association's list is unavailable
  // before any right is checked, and a listed but unreadable object is denied before the device is
  // searched.
  if (!accessItem) return GetError(darObjectUnavailable);
  if (!ReadAllowed(Context, TAttributeAccessItemHelper::AccessMode(*accessItem))) return GetError(darReadWriteDenied);
  TCOSEMInstance* object = FindInstance(Device, association, InstanceId, ClassId);
  if (!object) return GetError(darObjectUnavailable);
  // An attribute the description leaves out is answered like one the class lacks.
  if (AttributeId < 1 || AttributeId > object->AttributeCount() || !object->Attribute(AttributeId))
    return GetError(darScopeOfAccessViolated);
  std::unique_ptr<TData> value;
  if (!SelectiveAccess) {
    // For attribute 2 of a data-protection object, ReadProtectedAttributes runs with the context
    // before the value is taken. Selective reads skip this step.
    if (ClassId == 30 && AttributeId == 2 && object->IsA(T_DataProtectionObject))
      TDataProtectionHelper::ReadProtectedAttributes(*object, Context);
    value = TDataHelper::MakeFromPdu(*object->Attribute(AttributeId));
  } else {
    // The selector is read as an unsigned number and narrowed to int. It must be allowed by the
    // access item and the object must implement selective access; otherwise the answer is scope
    // violated.
    const int selector =
        static_cast<int>(SelectiveAccess->Get<TNumber>(SelectiveAccessDescriptor::AccessSelector).AsUInt64());
    if (!TAttributeAccessItemHelper::SelectorAllowed(*accessItem, selector) || !object->SelectiveAccessImplemented())
      return GetError(darScopeOfAccessViolated);
    const auto* parameters =
        dynamic_cast<const TData*>(SelectiveAccess->Member(SelectiveAccessDescriptor::AccessParameters));
    try {
      // Only a range error from the object's selective access becomes scope violated. Other
      // exceptions leave the method, and a null result is raised as an exception rather than
      // answered.
      value = object->SelectiveAccess(AttributeId, selector, parameters);
    } catch (const ESelectiveAccessRange&) {
      return GetError(darScopeOfAccessViolated);
    }
    if (!value) throw ESelectiveAccess("Selective access gave no value");
  }
  return GetResult(*value);
}

int TLogicalDeviceHelper::SetAttribute(const TSequence& Device, TTransferContext& Context,
                                       const TCOSEMInstance* LNAssociation, const PduStr& InstanceId, int ClassId,
                                       int AttributeId, const TData& Value) {
  // The caller passes the LN association here instead of it being read from the context. The
  // checks then follow GetAttribute's order.
  TSequence* accessItem = LNAssociation ? TLNAssociationObjectHelper::FindAttributeAccessItem(*LNAssociation, InstanceId,
                                                                                             ClassId, AttributeId)
                                        : nullptr;
  NoteResponseProtection(Context, accessItem);
  if (!accessItem) return darObjectUnavailable;
  if (!WriteAllowed(Context, TAttributeAccessItemHelper::AccessMode(*accessItem))) return darReadWriteDenied;
  TCOSEMInstance* object = FindInstance(Device, LNAssociation, InstanceId, ClassId);
  if (!object) return darObjectUnavailable;
  // Unlike GetAttribute, an index within range whose member is absent is accepted; ConvertValue
  // then uses the class's declared type.
  if (AttributeId < 1 || AttributeId > object->AttributeCount()) return darScopeOfAccessViolated;
  try {
    // The value is replaced before the data-protection steps run. If those steps throw anything
    // other than EDataProtection, the new value stays in place and the answer is darTypeUnmatched.
    object->ReplaceAttribute(AttributeId, ConvertValue(*object, AttributeId, Value));
    if (ClassId == 30 && Context.SecuritySetupObject && object->IsA(T_DataProtectionObject)) {
      // Writing attribute 4 makes the security setup generate an ephemeral key pair for the suite
      // of the association's key store. Writing attribute 2 applies the protected attributes
      // instead.
      if (AttributeId == 4) {
        if (!Context.SecurityMaterial) throw Exception("No key store in this association");
        Context.SecuritySetupObject->GenerateEphemeralKeyPair(Context.SecurityMaterial->GetSecuritySuite());
      } else if (AttributeId == 2) {
        TDataProtectionHelper::WriteProtectedAttributes(*object, LNAssociation, Context);
      }
    }
  } catch (const EDataProtection&) {
    throw;
  } catch (const std::exception&) {
    return darTypeUnmatched;
  }
  return darSuccess;
}

int TLogicalDeviceHelper::InvokeMethod(const TSequence& Device, TTransferContext& Context,
                                       TCOSEMInstance* LNAssociation, const PduStr& InstanceId, int ClassId,
                                       int MethodId, const TData* InvocationParameters,
                                       std::unique_ptr<TData>& ResultData) {
  LogReference(InstanceId, ClassId, "MethodId", MethodId);
  // Cleared first, so a refused call never hands back data left from an earlier one.
  ResultData.reset();
  TSequence* accessItem = LNAssociation ? TLNAssociationObjectHelper::FindMethodAccessItem(*LNAssociation, InstanceId,
                                                                                          ClassId, MethodId)
                                        : nullptr;
  int mode = 0;
  if (accessItem) {
    // Member 1 of the method access item is read as the access mode. Its response protection is
    // stored before any refusal, as for attributes.
    mode = static_cast<int>(accessItem->Get<TNumber>(1).AsUInt64());
    Context.ResponseProtectionServicesOfItem = TMethodAccessModeHelper::ResponseProtection(mode);
  }
  if (!accessItem) return darObjectUnavailable;
  if (!TMethodAccessModeHelper::CanAccess(mode) ||
      !Context.RequestHasEnoughProtection(TMethodAccessModeHelper::RequestProtection(mode)))
    return darReadWriteDenied;
  TCOSEMInstance* object = FindInstance(Device, LNAssociation, InstanceId, ClassId);
  if (!object) return darObjectUnavailable;
  // An object without a bound hook answers darOtherReason. Otherwise the hook's code is returned
  // unchanged, and only the hook fills ResultData.
  if (!object->InvokeMethodFunc) return darOtherReason;
  return object->InvokeMethodFunc(&Context, LNAssociation, MethodId, InvocationParameters, ResultData);
}

PduPtr TLogicalDeviceHelper::ReadAttribute(const TSequence& Device, TTransferContext& Context,
                                           const TCOSEMInstance* SNAssociation, int BaseName, int Selector,
                                           const TData* Parameter) {
  // Short-name reads need an SN association. Without one, or without an access item for the base
  // name, the answer is read-write denied rather than object unavailable.
  if (!SNAssociation) return ReadError(darReadWriteDenied);
  int classId = 0, attributeIndex = 0;
  PduStr name;
  TSequence* accessItem = nullptr;
  // GetSNInfo fills the class id, attribute index, logical name and access item for BaseName
  // through its reference arguments.
  TSNAssociationObjectHelper::GetSNInfo(*SNAssociation, BaseName, classId, attributeIndex, name, accessItem);
  NoteResponseProtection(Context, accessItem);
  if (!accessItem || !ReadAllowed(Context, TAttributeAccessItemHelper::AccessMode(*accessItem)))
    return ReadError(darReadWriteDenied);
  LogReference(name, classId, "AttributeId", attributeIndex);
  TCOSEMInstance* object = FindInstance(Device, SNAssociation, name, classId);
  if (!object) return ReadError(darObjectUnavailable);
  if (attributeIndex < 1 || attributeIndex > object->AttributeCount() || !object->Attribute(attributeIndex))
    return ReadError(darScopeOfAccessViolated);
  std::unique_ptr<TData> value;
  // A non-null Parameter requests selective access. Selector is passed on without the access-item
  // check that GetAttribute makes.
  if (!Parameter) {
    value = TDataHelper::MakeFromPdu(*object->Attribute(attributeIndex));
  } else {
    if (!object->SelectiveAccessImplemented()) return ReadError(darScopeOfAccessViolated);
    try {
      value = object->SelectiveAccess(attributeIndex, Selector, Parameter);
    } catch (const ESelectiveAccessRange&) {
      return ReadError(darScopeOfAccessViolated);
    }
    if (!value) throw ESelectiveAccess("Selective access gave no value");
  }
  return ReadResult(*value);
}

PduPtr TLogicalDeviceHelper::WriteAttribute(const TSequence& Device, TTransferContext& Context,
                                            const TCOSEMInstance* SNAssociation, int BaseName, const TData& Value) {
  if (!SNAssociation) return WriteError(darReadWriteDenied);
  int classId = 0, attributeIndex = 0;
  PduStr name;
  TSequence* accessItem = nullptr;
  TSNAssociationObjectHelper::GetSNInfo(*SNAssociation, BaseName, classId, attributeIndex, name, accessItem);
  NoteResponseProtection(Context, accessItem);
  if (!accessItem || !WriteAllowed(Context, TAttributeAccessItemHelper::AccessMode(*accessItem)))
    return WriteError(darReadWriteDenied);
  TCOSEMInstance* object = FindInstance(Device, SNAssociation, name, classId);
  if (!object) return WriteError(darObjectUnavailable);
  // These checks mirror SetAttribute but without the data-protection steps. Any std::exception
  // from conversion or replacement is answered darTypeUnmatched.
  if (attributeIndex < 1 || attributeIndex > object->AttributeCount()) return WriteError(darScopeOfAccessViolated);
  try {
    object->ReplaceAttribute(attributeIndex, ConvertValue(*object, attributeIndex, Value));
  } catch (const std::exception&) {
    return WriteError(darTypeUnmatched);
  }
  return WriteSuccess();
}

std::unique_ptr<TData> TLogicalDeviceHelper::GetAttributeData(const TSequence& Device, const PduStr& InstanceId,
                                                              int ClassId, int AttributeIndex) {
  // No association is passed, so the current-association name only finds an object of that name in
  // the device list. No access item is consulted.
  const TCOSEMInstance* object = FindInstance(Device, nullptr, InstanceId, ClassId);
  if (!object)
    throw Exception(Format("Instance: \"%s\", Class: %d not found", ByteStrToHexStr(InstanceId).c_str(), ClassId));
  // An index below 1 is reported zero-based: index 0 gives "List index out of bounds (-1)".
  if (AttributeIndex < 1) throw EListError(Format("List index out of bounds (%d)", AttributeIndex - 1));
  if (AttributeIndex > object->AttributeCount() || !object->Attribute(AttributeIndex))
    throw Exception(Format("Attribute: %d not found in Instance: \"%s\", Class: %d", AttributeIndex,
                           ByteStrToHexStr(InstanceId).c_str(), ClassId));
  return TDataHelper::MakeFromPdu(*object->Attribute(AttributeIndex));
}

TDateTimeRecord TLogicalDeviceHelper::ClockDateTime(const TSequence& Device) {
  // The clock's time attribute is read as an octet string and decoded into the record. A device
  // without that clock throws from GetAttributeData.
  auto time = GetAttributeData(Device, kClockName, 8, ClockAttr::Time);
  TDateTimeRecord r;
  COSEMDateTimeToRecord(TDataHelper::OctetStringValue(*time), r);
  return r;
}

TCOSEMInstance* TLogicalDeviceHelper::FindLNAssociationByClientSAP(const TSequence& Device, int ClientSAP) {
  const int count = TLogicalDevice::ObjectCount(Device);
  for (int i = 0; i < count; ++i) {
    TCOSEMInstance& object = TLogicalDevice::Object(Device, i);
    // Returns the first LN association whose client SAP matches, or null for a client with no
    // association.
    if (object.IsA(T_LNAssociationObject_3) && TLNAssociation::ClientSAP(object) == ClientSAP) return &object;
  }
  return nullptr;
}

TCOSEMInstance* TLogicalDeviceHelper::FindSNAssociation(const TSequence& Device) {
  const int count = TLogicalDevice::ObjectCount(Device);
  for (int i = 0; i < count; ++i) {
    TCOSEMInstance& object = TLogicalDevice::Object(Device, i);
    // Only the first SN association object is returned; any further ones are never found here.
    if (object.IsA(T_SNAssociationObject_4)) return &object;
  }
  return nullptr;
}

void TLogicalDeviceHelper::AddCurrentAssociation(TSequence& Device, const TCOSEMInstance& Association) {
  PduPtr clone = Association.Clone();
  // The flag lets a later call recognise this clone and free it.
  clone->As<TCOSEMInstance>().IsAddedInstance = true;
  TSequenceOf& list = TLogicalDevice::ObjectList(Device);
  const int count = list.ElementCount();
  // Only the last entry is checked. Example: for a list of 5 ending in an added clone, entry 4 is
  // freed and the new clone is appended, so the count stays 5.
  if (count > 0 && TLogicalDevice::Object(Device, count - 1).IsAddedInstance) list.AtFree(count - 1);
  PduPtr entry = Create(T_COSEMObject, xml_COSEMObject);
  // The clone becomes the LN association variant of a new COSEMObject entry.
  entry->As<TChoice>().CreateVariant(xmlLNAssociationObject_3, std::move(clone));
  list.Add(std::move(entry));
}

void TLogicalDeviceHelper::CheckDuplicateInstanceIds(const TSequence& Device) {
  // By name, and objects of one name in the order of the list, which is that of the text.
  std::vector<std::pair<PduStr, const TCOSEMInstance*>> names;
  const int count = TLogicalDevice::ObjectCount(Device);
  names.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const TCOSEMInstance& object = TLogicalDevice::Object(Device, i);
    names.emplace_back(object.LogicalName(), &object);
  }
  // stable_sort keeps objects of one name in list order, so names[i] is always the later of an
  // equal pair. The first duplicate reported is the lowest name in sort order, not the first in
  // the list. Example: objects A, B, A sort to (A,0), (A,2), (B,1), and the object at position 2
  // is reported.
  std::stable_sort(names.begin(), names.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  for (size_t i = 1; i < names.size(); ++i) {
    if (names[i].first != names[i - 1].first) continue;
    const std::string message = Format("InstanceId %s is duplicated", ByteStrToHexStr(names[i].first).c_str());
    // Read from a text, the later object of the two is shown where its name stands, as an
    // XML error is.
    const TCOSEMInstance& later = *names[i].second;
    // A NamePosY above 0 marks an object read from text, and its position goes into the EXMLError.
    // Otherwise a plain Exception carries the same message.
    if (later.NamePosY > 0) throw EXMLError(message, later.NamePosX, later.NamePosY);
    throw Exception(message);
  }
}

void TLogicalDeviceHelper::BindBehaviour(TSequence& Device) {
  // Received frame counters are kept for as long as the device is loaded.
  TFrameCountersOfKeys::Init();
  const int count = TLogicalDevice::ObjectCount(Device);
  // Each pass walks the whole list and calls binder on every match; the captureless lambdas
  // convert to the function pointer. Passes run in the order below, so an object matched by two of
  // them keeps the InvokeMethodFunc set by the later pass.
  auto pass = [&](void (*binder)(TCOSEMInstance& Object), auto matches) {
    for (int i = 0; i < count; ++i) {
      TCOSEMInstance& object = TLogicalDevice::Object(Device, i);
      if (matches(object)) binder(object);
    }
  };
  pass([](TCOSEMInstance& o) { o.SelectiveAccessFunc = MakeProfileGenericSelectiveAccessHook(o); },
       [](const TCOSEMInstance& o) { return o.IsA(T_ProfileGenericObject); });
  // Push-setup objects get both an invoke hook and a process hook.
  pass(
      [](TCOSEMInstance& o) {
        o.InvokeMethodFunc = MakePushSetupInvokeHook(o);
        o.ProcessFunc = MakePushSetupProcessHook(o);
      },
      [](const TCOSEMInstance& o) { return o.IsA(T_PushSetupObject); });
  // Both security-setup class versions get the same kind of invoke hook.
  pass([](TCOSEMInstance& o) { o.InvokeMethodFunc = MakeSecuritySetupInvokeHook(o); },
       [](const TCOSEMInstance& o) { return o.IsA(T_SecuritySetupObject_1) || o.IsA(T_SecuritySetupObject_0); });
  pass([](TCOSEMInstance& o) { o.InvokeMethodFunc = MakeDataProtectionInvokeHook(o); },
       [](const TCOSEMInstance& o) { return o.IsA(T_DataProtectionObject); });
  pass([](TCOSEMInstance& o) { o.InvokeMethodFunc = MakeScriptTableInvokeHook(o); },
       [](const TCOSEMInstance& o) { return o.IsA(T_ScriptTableObject); });
}

}  // namespace zv
