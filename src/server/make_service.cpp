/*
 * Builds the server's answer APDUs. Most builders fill an XML template and parse it into an APDU,
 * while the plain get-response is assembled straight from octets. Small helpers render numbers as
 * fixed-width hex masked to the field's size, and result codes as their enumeration names.
 * InitiateResponseXml is shared by the association response and the release response, so both
 * report the negotiated conformance and PDU size in the same form.
 */
#include "server/make_service.h"

#include "apdu/conformance.h"
#include "apdu/errors_apdu.h"
#include "apdu/ln_services.h"
#include "foundation/data_helper.h"

namespace zv {

namespace {

// Keeps only the low octet, as two hex digits: 0x1C1 gives "C1", and -1, cast to 64 bits first,
// gives "FF".
std::string Hex2(int v) { return IntToHex(static_cast<uint64_t>(v) & 0xFF, 2); }
// Keeps the low 16 bits, as four hex digits: 0x12345 gives "2345".
std::string Hex4(uint64_t v) { return IntToHex(v & 0xFFFF, 4); }
// Keeps the low 32 bits, as eight hex digits: 5 gives "00000005".
std::string Hex8(uint64_t v) { return IntToHex(v & 0xFFFFFFFF, 8); }
// The last-block flag in the two-digit form the XML reads.
const char* LastBlockText(bool LastBlock) { return LastBlock ? "01" : "00"; }

// Every XML builder below ends here, so each template must be text that MakeFromXml reads as the
// intended APDU.
COSEMpduPtr Make(const std::string& xml) { return TCOSEMPDUHelper::MakeFromXml(xml); }

// The three exception answers share the state error ServiceNotAllowed and differ only in the
// service error named here.
COSEMpduPtr ServiceNotAllowed(const char* ServiceError) {
  return Make(std::string("<ExceptionResponse><StateError Value=\"ServiceNotAllowed\" /><ServiceError Value=\"") +
              ServiceError + "\" /></ExceptionResponse>");
}

}  // namespace

// Result codes travel in the XML as their enumeration names, looked up in the matching table.
std::string DataAccessResultName(int Code) { return TEnum::GetString(T_DataAccessResult, Code); }
std::string ActionResultName(int Code) { return TEnum::GetString(T_ActionResult, Code); }

COSEMpduPtr TMakeService::ExceptionResponse() { return ServiceNotAllowed("OperationNotPossible"); }
COSEMpduPtr TMakeService::ExceptionNotImplemented() { return ServiceNotAllowed("ServiceNotSupported"); }
COSEMpduPtr TMakeService::ExceptionPduTooLong() { return ServiceNotAllowed("PduTooLong"); }

// The most frequent answer is built from its octets (get-response, normal, invoke id, the
// result): the same APDU as from its XML form, without rendering the value and reading it back.
COSEMpduPtr TMakeService::GetResponseNormal(const TCOSEMPduBase& GetDataResult, int InvokeIdAndPriority) {
  // Get-response tag, then the normal choice, then the invoke id masked to one octet: 0x1C1
  // becomes 0xC1, as Hex2 gives "C1" in the XML builders.
  PduStr octets{'\xC4', '\x01', static_cast<char>(InvokeIdAndPriority & 0xFF)};
  GetDataResult.EncodeToPduStr(octets);
  // The octets are parsed back, so the caller gets the same kind of APDU object as from the XML
  // builders.
  return TCOSEMPDUHelper::MakeFromPdu(octets);
}

// Used when the result is an error rather than data: the error's name fills the DataAccessError
// element.
COSEMpduPtr TMakeService::GetResponseNormal_DataAccessResult(int InvokeIdAndPriority, int DataAccessResultCode) {
  return Make(Format("<GetResponse><GetResponseNormal><InvokeIdAndPriority Value=\"%s\" /><Result><DataAccessError "
                     "Value=\"%s\" /></Result></GetResponseNormal></GetResponse>",
                     Hex2(InvokeIdAndPriority).c_str(), DataAccessResultName(DataAccessResultCode).c_str()));
}

COSEMpduPtr TMakeService::GetResponseWithList(TCOSEMPduBase& L, int InvokeIdAndPriority) {
  // Sets the element name of the caller's list before it is rendered, so it appears as the result
  // list; the caller's object keeps this id afterwards.
  L.XMLId = xmlResult;
  return Make("<GetResponse><GetResponseWithList><InvokeIdAndPriority Value=\"" + Hex2(InvokeIdAndPriority) +
              "\" />" + L.ToXMLString() + "</GetResponseWithList>" + "</GetResponse>");
}

COSEMpduPtr TMakeService::GetResponseWithDataBlock(int InvokeIdAndPriority, bool LastBlock, uint32_t BlockNumber,
                                                   const PduStr& RawData) {
  // Block number as eight hex digits (block 3 gives "00000003"); the raw octets go in as hex text
  // and come back out as octets when the XML is parsed.
  return Make(Format("<GetResponse><GetResponsewithDataBlock><InvokeIdAndPriority Value=\"%s\" /><Result><LastBlock "
                     "Value=\"%s\" /><BlockNumber Value=\"%s\" /><Result><RawData Value = \"%s\" /></Result></Result>"
                     "</GetResponsewithDataBlock></GetResponse>",
                     Hex2(InvokeIdAndPriority).c_str(), LastBlockText(LastBlock), Hex8(BlockNumber).c_str(),
                     ByteStrToHexStr(RawData).c_str()));
}

COSEMpduPtr TMakeService::GetResponseWithDataBlock_DataAccessResult(int InvokeIdAndPriority, bool LastBlock,
                                                                    uint32_t BlockNumber, int DataAccessResultCode) {
  // Same shape as the data block, with a DataAccessResult name where the raw data would be.
  return Make(Format("<GetResponse><GetResponsewithDataBlock><InvokeIdAndPriority Value=\"%s\" /><Result><LastBlock "
                     "Value=\"%s\" /><BlockNumber Value=\"%s\" /><Result><DataAccessResult Value = \"%s\" /></Result>"
                     "</Result></GetResponsewithDataBlock></GetResponse>",
                     Hex2(InvokeIdAndPriority).c_str(), LastBlockText(LastBlock), Hex8(BlockNumber).c_str(),
                     DataAccessResultName(DataAccessResultCode).c_str()));
}

COSEMpduPtr TMakeService::SetResponseNormal(int InvokeIdAndPriority, int DataAccessResultCode) {
  return Make(Format("<SetResponse><SetResponseNormal><InvokeIdAndPriority Value=\"%s\" /><Result Value=\"%s\" />"
                     "</SetResponseNormal></SetResponse>",
                     Hex2(InvokeIdAndPriority).c_str(), DataAccessResultName(DataAccessResultCode).c_str()));
}

// Acknowledges one received block by its 32-bit number; no result is given until the last block.
COSEMpduPtr TMakeService::SetResponseForDataBlock(int InvokeIdAndPriority, uint32_t BlockNumber) {
  return Make(Format("<SetResponse><SetResponseForDataBlock><InvokeIdAndPriority Value=\"%s\" /><BlockNumber "
                     "Value=\"%s\" /></SetResponseForDataBlock></SetResponse>",
                     Hex2(InvokeIdAndPriority).c_str(), Hex8(BlockNumber).c_str()));
}

// The last block's answer carries the outcome of the whole set together with that block's number.
COSEMpduPtr TMakeService::SetResponseForLastDataBlock(int InvokeIdAndPriority, int DataAccessResultCode,
                                                      uint32_t BlockNumber) {
  return Make(Format("<SetResponse><SetResponseForLastDataBlock><InvokeIdAndPriority Value=\"%s\" /><Result "
                     "Value=\"%s\"/><BlockNumber Value=\"%s\" /></SetResponseForLastDataBlock></SetResponse>",
                     Hex2(InvokeIdAndPriority).c_str(), DataAccessResultName(DataAccessResultCode).c_str(),
                     Hex8(BlockNumber).c_str()));
}

COSEMpduPtr TMakeService::ActionResponseNormal(int InvokeIdAndPriority, int ActionResultCode,
                                               const TData* ReturnParameters) {
  // The action result goes in by name; ReturnParameters is appended only when a value is given.
  std::string xml = Format("<ActionResponse><ActionResponseNormal><InvokeIdAndPriority Value=\"%s\" /><Result "
                           "Value=\"%s\" />",
                           Hex2(InvokeIdAndPriority).c_str(), ActionResultName(ActionResultCode).c_str());
  // The full XML of the Data value, whatever element name the hook gave it.
  if (ReturnParameters)
    xml += "<ReturnParameters><Data>" + TDataHelper::ValueToXMLString(*ReturnParameters) + "</Data></ReturnParameters>";
  // Closed in the same order either way, so the APDU is valid with or without return parameters.
  return Make(xml + "</ActionResponseNormal>" + "</ActionResponse>");
}

// Fixed to Success: return data is only sent with a successful result.
COSEMpduPtr TMakeService::ActionResponse_Data(int InvokeIdAndPriority, const TData& Data) {
  return Make(Format("<ActionResponse><ActionResponseNormal><InvokeIdAndPriority Value=\"%s\" /><Result "
                     "Value=\"Success\" /><ReturnParameters><Data>%s</Data></ReturnParameters></ActionResponseNormal>"
                     "</ActionResponse>",
                     Hex2(InvokeIdAndPriority).c_str(), TDataHelper::ValueToXMLString(Data).c_str()));
}

// A 32-bit invoke id in eight digits and an empty DateTime; both lists are left with Qty AUTO.
COSEMpduPtr TMakeService::AccessResponseNotSelfDescriptive(uint32_t LongInvokeIdAndPriority) {
  return Make(Format("  <AccessResponse>    <LongInvokeIdAndPriority Value = \"%s\" />    <DateTime Value = \"\" />"
                     "    <AccessResponseBody>      <AccessResponseListOfData Qty = \"AUTO\" />      "
                     "</AccessResponseListOfData>      <AccessResponseSpecification Qty = \"AUTO\" />      "
                     "</AccessResponseSpecification>    </AccessResponseBody>  </AccessResponse>",
                     Hex8(LongInvokeIdAndPriority).c_str()));
}

// Differs from the previous builder only in the AccessRequestSpecification element placed before
// the lists.
COSEMpduPtr TMakeService::AccessResponseSelfDescriptive(uint32_t LongInvokeIdAndPriority) {
  return Make(Format("  <AccessResponse>    <LongInvokeIdAndPriority Value = \"%s\" />    <DateTime Value = \"\" />"
                     "    <AccessResponseBody>      <AccessRequestSpecification Qty = \"AUTO\">      "
                     "</AccessRequestSpecification>      <AccessResponseListOfData Qty = \"AUTO\" />      "
                     "</AccessResponseListOfData>      <AccessResponseSpecification Qty = \"AUTO\" />      "
                     "</AccessResponseSpecification>    </AccessResponseBody>  </AccessResponse>",
                     Hex8(LongInvokeIdAndPriority).c_str()));
}

COSEMpduPtr TMakeService::ReadResponse_Data(const TData& Data) {
  return Make(Format("<ReadResponse Qty=\"01\"><Data>%s</Data></ReadResponse>",
                     TDataHelper::ValueToXMLString(Data).c_str()));
}

COSEMpduPtr TMakeService::ReadResponse_DataAccessError(int DataAccessResultCode) {
  return Make(Format("<ReadResponse Qty=\"01\"><DataAccessError Value=\"%s\" /></ReadResponse>",
                     DataAccessResultName(DataAccessResultCode).c_str()));
}

// The block number is written in four digits, so only its low 16 bits appear: 0x10001 gives
// "0001".
COSEMpduPtr TMakeService::ReadResponseWithDataBlock(bool LastBlock, int BlockNumber, const PduStr& RawData) {
  return Make(Format("<ReadResponse Qty=\"01\"><DataBlockResult><LastBlock Value=\"%s\" /><BlockNumber Value=\"%s\" />"
                     "<RawData Value=\"%s\" /></DataBlockResult></ReadResponse>",
                     LastBlockText(LastBlock), Hex4(static_cast<uint64_t>(BlockNumber)).c_str(),
                     ByteStrToHexStr(RawData).c_str()));
}

// Four-digit block number, as in ReadResponseWithDataBlock.
COSEMpduPtr TMakeService::WriteResponseBlockNumber(int BlockNumber) {
  return Make(Format("<WriteResponse Qty=\"01\">  <BlockNumber Value=\"%s\"/></WriteResponse>",
                     Hex4(static_cast<uint64_t>(BlockNumber)).c_str()));
}

COSEMpduPtr TMakeService::WriteResponseSuccess() { return Make("<WriteResponse Qty=\"01\">  <Success/></WriteResponse>"); }

COSEMpduPtr TMakeService::RLRE_Normal() { return Make("<ReleaseResponse><Reason Value=\"Normal\" /></ReleaseResponse>"); }

// Like RLRE_Normal, but it also carries an InitiateResponse with the negotiated values, in the
// same form as the association response.
COSEMpduPtr TMakeService::RLRE_Normal_UserInformation(TObjectIdentifier ContextName,
                                                      const TConformance& NegotiatedConformance,
                                                      int NegotiatedMaxPduSize) {
  return Make("<ReleaseResponse><Reason Value=\"Normal\" /><UserInformation>" +
              InitiateResponseXml(ContextName, NegotiatedConformance, NegotiatedMaxPduSize) + "</UserInformation>" +
              "</ReleaseResponse>");
}

COSEMpduPtr TMakeService::DataNotification(uint32_t InvokeIdAndPriority, const TDateTimeRecord& DateTimeRecord) {
  // The date and time go in as the hex of their COSEM octets; the body is always an empty
  // structure.
  return Make(Format("<DataNotification><LongInvokeIdAndPriority Value=\"%s\" /><DateTime Value=\"%s\" />"
                     "<NotificationBody><DataValue><Structure Qty=\"0000\" ></Structure></DataValue></NotificationBody>"
                     "</DataNotification>",
                     Hex8(InvokeIdAndPriority).c_str(), ByteStrToHexStr(DateTimeRecord.COSEMDateTime()).c_str()));
}

COSEMpduPtr TMakeService::GBT(int BlockControl, int BlockNumber, int BlockNumberAck, const PduStr& PayLoad) {
  // Block control is one octet and both block numbers have four digits: control 0x81, block 1, ack
  // 0 give "81", "0001", "0000".
  return Make(Format("<GeneralBlockTransfer><BlockControl Value=\"%s\" /><BlockNumber Value=\"%s\" /><BlockNumberAck "
                     "Value=\"%s\" /><BlockData Value=\"%s\" /></GeneralBlockTransfer>",
                     Hex2(BlockControl).c_str(), Hex4(static_cast<uint64_t>(BlockNumber)).c_str(),
                     Hex4(static_cast<uint64_t>(BlockNumberAck)).c_str(), ByteStrToHexStr(PayLoad).c_str()));
}

const char* TMakeService::VaaName(TObjectIdentifier ContextName) {
  // Both logical-name contexts, ciphered or not, give one value; every other context gives the
  // other.
  return ContextName == TObjectIdentifier::LN || ContextName == TObjectIdentifier::LN_WITH_CIPHERING ? "0007" : "FA00";
}

std::string TMakeService::InitiateResponseXml(TObjectIdentifier ContextName, const TConformance& NegotiatedConformance,
                                              int NegotiatedMaxPduSize) {
  // The DLMS version is fixed at 6. The conformance XML sits between the version and the PDU size,
  // and a size of 1024 is written "0400".
  return Format("<InitiateResponse><NegotiatedDlmsVersionNumber Value=\"06\" />%s<NegotiatedMaxPduSize Value=\"%s\" />"
                "<VaaName Value=\"%s\" />",
                NegotiatedConformance.ToXMLString().c_str(),
                Hex4(static_cast<uint64_t>(NegotiatedMaxPduSize)).c_str(), VaaName(ContextName)) +
         "</InitiateResponse>";
}

COSEMpduPtr TMakeService::AARE(TObjectIdentifier ContextName, TObjectIdentifier MechanismName, bool ACSERequirement,
                               int AssociationResult, int ResultSourceDiagnostic, const PduStr& RespondingAPTitle,
                               const PduStr& RespondingAuthenticationValue, const TConformance* NegotiatedConformance,
                               int NegotiatedMaxPduSize, bool ACSEServiceProvider) {
  // Elements are appended in a fixed order, and each optional one is added only when it has
  // content.
  std::string xml = "<AssociationResponse>";
  xml += Format("<ApplicationContextName Value=\"%s\" />", ObjectIdentifierName(ContextName));
  xml += Format("<AssociationResult Value=\"%s\" />", Hex2(AssociationResult).c_str());
  // The diagnostic is placed under the service provider or the service user, as the caller
  // chooses.
  xml += Format("<ResultSourceDiagnostic><%s Value=\"%s\" /></ResultSourceDiagnostic>",
                ACSEServiceProvider ? "ACSEServiceProvider" : "ACSEServiceUser", Hex2(ResultSourceDiagnostic).c_str());
  if (!RespondingAPTitle.empty())
    xml += Format("<RespondingAPTitle Value=\"%s\" />", ByteStrToHexStr(RespondingAPTitle).c_str());
  if (ACSERequirement) xml += "<ResponderACSERequirement Value=\"1\" />";
  // An UNKNOWN mechanism leaves the MechanismName element out.
  if (MechanismName != TObjectIdentifier::UNKNOWN)
    xml += Format("<MechanismName Value=\"%s\" />", ObjectIdentifierName(MechanismName));
  if (!RespondingAuthenticationValue.empty())
    xml += Format("<RespondingAuthenticationValue Value=\"%s\" />",
                  ByteStrToHexStr(RespondingAuthenticationValue).c_str());
  // Without a negotiated conformance the AARE carries no InitiateResponse, and
  // NegotiatedMaxPduSize is not used.
  if (NegotiatedConformance) xml += InitiateResponseXml(ContextName, *NegotiatedConformance, NegotiatedMaxPduSize);
  xml += "</AssociationResponse>";
  return Make(xml);
}

}  // namespace zv
