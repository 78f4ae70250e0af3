/*
 * Gives COSEM object instances their abstract type descriptors and the behaviour every instance
 * shares: decoding from XML while noting where the logical name sits, filling members from the
 * type's shape, and reading or replacing attributes by one-based id.
 */
#include "cosem/cosem_instance.h"

#include "foundation/xml_parser.h"

namespace zv {

namespace {
// Abstract descriptors carry class id 0 and only a name and a parent.
constexpr TypeInfo AbstractType(const char* name, const TypeInfo* parent) {
  TypeInfo t;
  t.name = name;
  t.family = Family::Abstract;
  t.parent = parent;
  t.classId = 0;
  return t;
}
}  // namespace

constinit const TypeInfo TCOSEMInstance_Type = AbstractType("TCOSEMInstance", &TSequence_Type);
constinit const TypeInfo TCosemInstance_Association_Type =
    AbstractType("TCosemInstance_Association", &TCOSEMInstance_Type);
constinit const TypeInfo TCosemInstance_SecuritySetup_Type =
    AbstractType("TCosemInstance_SecuritySetup", &TCOSEMInstance_Type);

TCOSEMPduBase* AllocCOSEMInstance(const TypeInfo& t, TXMLId id) { return new TCOSEMInstance(t, id); }

// A copy of the parser is stepped past the start tag before the sequence decode consumes p, so
// NamePosX and NamePosY point at the name element.
void TCOSEMInstance::DecodeXml(TXMLParser& p) {
  // The logical name is the first element behind the object's start tag.
  TXMLParser name = p;
  name.Next();
  TSequence::DecodeXml(p);
  NamePosX = name.IndexInLine();
  NamePosY = name.LineNr() + 1;
}

// Drops any earlier members, then makes one default member per shape member, in shape order.
void TCOSEMInstance::InitDefault() {
  const TypeInfo& s = Type().Shape();
  Members.clear();
  Members.reserve(s.memberCount);
  for (uint16_t i = 0; i < s.memberCount; ++i) Members.push_back(Create(*s.members[i].type, s.members[i].id));
}

void TCOSEMInstance::Another(const TCOSEMPduBase& src) {
  if (&src.Type() != &Type()) throw EInvalidCast("Invalid class typecast");
  TSequence::Another(src);
}

// Ids are one-based: id 1 is the shape's first member; ids outside 1..memberCount give nullptr.
const TypeInfo* TCOSEMInstance::AttributeType(int attributeId) const {
  const TypeInfo& s = Type().Shape();
  if (attributeId < 1 || attributeId > s.memberCount) return nullptr;
  return s.members[attributeId - 1].type;
}

TXMLId TCOSEMInstance::AttributeXMLId(int attributeId) const {
  const TypeInfo& s = Type().Shape();
  if (attributeId < 1 || attributeId > s.memberCount) return xmlIgnore;
  return s.members[attributeId - 1].id;
}

void TCOSEMInstance::ReplaceAttribute(int attributeId, PduPtr& value) {
  // Value is moved in only after the range and type checks pass, so on a throw the caller still
  // holds it.
  if (attributeId < 1 || attributeId > AttributeCount()) throw EListError("Argument out of range");
  const TypeInfo* t = AttributeType(attributeId);
  if (!t) throw EAssertionFailed(Format("%s.ReplaceAttribute", ClassName()));
  if (!value || !value->IsA(*t)) throw EInvalidCast("Invalid class typecast");
  Members[static_cast<size_t>(attributeId - 1)] = std::move(value);
}

std::string TCOSEMInstance::LogicalName() const {
  CheckAssertion(!Members.empty(), 1144);
  // A null first member yields an empty name.
  const TCOSEMPduBase* n = Members[0].get();
  if (!n) return {};
  return n->As<TOctetString>().Value;
}

}  // namespace zv
