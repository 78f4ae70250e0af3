// The server's helpers without a transport: response templates, logging, the logged wait,
// association object lists and their completion, object look-ups and the device tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "apdu/acse.h"
#include "apdu/apdu_views.h"
#include "apdu/conformance.h"
#include "apdu/ln_services.h"
#include "cosem/association_classes.h"
#include "cosem/logical_device.h"
#include "foundation/data_helper.h"
#include "foundation/errors.h"
#include "foundation/globals.h"
#include "server/association_lists.h"
#include "server/device_process.h"
#include "server/logical_device_wrapper.h"
#include "server/make_service.h"
#include "server/misc_helpers.h"
#include "server/object_services.h"
#include "server/settings.h"
#include "server/transfer_context.h"
#include "support/test_server.h"

using namespace zv;
using namespace zv::test;

namespace {

// Runs F and returns the message of a std::exception it throws, or "<no error>" if it returns
// normally, so that tests can compare errors as plain strings. Exceptions not derived from
// std::exception are not caught here.
template <class F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no error>";
}

// Encodes the PDU and renders its octets as hex text, so that expected encodings can be written as
// hex strings.
std::string Hex(const TCOSEMPduBase& Pdu) { return ByteStrToHexStr(Pdu.Encode()); }

const std::string& CoreClasses() {
  // The function-local static reads the fixture only on the first call; every later call returns
  // the same text.
  static const std::string text = ReadFile(ZV_FIXTURES_DIR "/core_classes.xml");
  return text;
}

// A clock whose waits take no real time.
class FakeClock : public IClock {
 public:
  int64_t NowMs() const override { return Ms.load(); }
  // Moves both counters forward by the requested wait and returns 0 at once instead of blocking,
  // so a caller sees the time pass with no real delay.
  int64_t WaitBudgetMs(int64_t Wait) const override {
    Ms += Wait;
    Waited += Wait;
    return 0;
  }
  // The fields are mutable because the overrides are const, and atomic because the device tick
  // reads them on its own thread while the test reads them too.
  mutable std::atomic<int64_t> Ms{1000000};
  // Holds the sum of every wait requested; the tests compare it with exact totals.
  mutable std::atomic<int64_t> Waited{0};
};

// The settings file of a test.
class Settings {
 public:
  explicit Settings(const TSettings& Values) {
    // mkdtemp rewrites the X characters of this array in place, and the result is copied into FDir
    // before the array goes out of scope; if mkdtemp fails, /tmp is used instead.
    char dir[] = "/tmp/zv_units_XXXXXX";
    FDir = mkdtemp(dir) ? dir : "/tmp";
    FIni = std::make_unique<TIniFile>(FDir + "/settings.ini");
    // Each pair becomes a key of the FormPreferences section, and the file is then installed as
    // the global preferences file for the code under test.
    for (const auto& [k, v] : Values) FIni->WriteString("FormPreferences", k, v);
    TFormPreferences::SetIniFile(FIni.get());
  }
  ~Settings() {
    // Detaches the global file before deleting it, while FIni is still alive, since members are
    // destroyed only after this body.
    TFormPreferences::SetIniFile(nullptr);
    std::remove((FDir + "/settings.ini").c_str());
    rmdir(FDir.c_str());
  }

 private:
  std::string FDir;
  std::unique_ptr<TIniFile> FIni;
};

// The attribute numbers (with access mode and selectors) and method numbers of a list item.
std::string Rights(const TSequence& Item) {
  std::string s;
  const auto& rights = Item.Get<TSequence>(ObjectListItemLN::AccessRights);
  // Builds text such as "a2:3+1+2 " for each attribute: its number, its access mode, and "+1" or
  // "+2" for each allowed selector. Only selectors 1 and 2 are checked. Each method then adds "m"
  // and its number; every entry ends with a space, as the expected strings do.
  for (const auto& e : rights.Get<TSequenceOf>(AccessRights::AttributeAccessList).FElements) {
    const auto& a = e->As<TSequence>();
    s += Format("a%d:%d", static_cast<int>(a.Get<TNumber>(0).AsInt64()), TAttributeAccessItemHelper::AccessMode(a));
    if (TAttributeAccessItemHelper::SelectorAllowed(a, 1)) s += "+1";
    if (TAttributeAccessItemHelper::SelectorAllowed(a, 2)) s += "+2";
    s += " ";
  }
  for (const auto& e : rights.Get<TSequenceOf>(AccessRights::MethodAccessList).FElements)
    s += Format("m%d ", static_cast<int>(e->As<TSequence>().Get<TNumber>(0).AsInt64()));
  return s;
}

}  // namespace

TEST(MakeService, Templates) {
  EXPECT_EQ(Hex(*TMakeService::ExceptionResponse()), "D80101");
  EXPECT_EQ(Hex(*TMakeService::ExceptionNotImplemented()), "D80102");
  EXPECT_EQ(Hex(*TMakeService::GetResponseNormal_DataAccessResult(0xC1, 11)), "C401C1010B");
  // A get-response carries the result it is given, value or error, under the new invoke id.
  for (const char* result : {"00120102", "0002020901AA1105", "010B"}) {
    // Decodes a get-response with invoke id C1 whose result is one of the three octet strings,
    // then descends through two choices to the normal response sequence.
    COSEMpduPtr source = TCOSEMPDUHelper::MakeFromPdu(HexStrToByteStr(std::string("C401C1") + result));
    const auto& normal = source->As<TChoice>().Value->As<TChoice>().Value->As<TSequence>();
    // Wraps only the decoded result under invoke id 0x41. The encoding must end with the same
    // result octets, whether the result is a value or an error.
    COSEMpduPtr answer = TMakeService::GetResponseNormal(normal.Get<TChoice>(GetResponseNormal::Result), 0x41);
    EXPECT_EQ(Hex(*answer), std::string("C40141") + result);
  }
  // Adjacent string literals join into one expected string.
  EXPECT_EQ(Hex(*TMakeService::GetResponseWithDataBlock(0xC1, false, 1, HexStrToByteStr("0102"))),
            "C402C10000000001000201" "02");
  EXPECT_EQ(Hex(*TMakeService::GetResponseWithDataBlock_DataAccessResult(0xC1, true, 7, 16)), "C402C1010000000701" "10");
  EXPECT_EQ(Hex(*TMakeService::SetResponseNormal(0xC1, 0)), "C501C100");
  EXPECT_EQ(Hex(*TMakeService::SetResponseForDataBlock(0xC1, 2)), "C502C100000002");
  EXPECT_EQ(Hex(*TMakeService::SetResponseForLastDataBlock(0xC1, 12, 3)), "C503C10C00000003");
  EXPECT_EQ(Hex(*TMakeService::ActionResponseNormal(0xC1, 250, nullptr)), "C701C1FA00");
  auto data = TDataHelper::MakeFromXml("<Data><LongUnsigned Value=\"0102\" /></Data>");
  // With data given, the data's encoding follows the result octets. With nullptr, as in the line
  // before, only the result is encoded.
  EXPECT_EQ(Hex(*TMakeService::ActionResponseNormal(0xC1, 0, data.get())), "C701C10001001201" "02");
  EXPECT_EQ(Hex(*TMakeService::ActionResponse_Data(0x41, *data)), "C701410001001201" "02");
  EXPECT_EQ(Hex(*TMakeService::ReadResponse_Data(*data)), "0C0100120102");
  EXPECT_EQ(Hex(*TMakeService::ReadResponse_DataAccessError(250)), "0C0101FA");
  EXPECT_EQ(Hex(*TMakeService::ReadResponseWithDataBlock(true, 2, HexStrToByteStr("AA"))), "0C01020100020" "1AA");
  EXPECT_EQ(Hex(*TMakeService::WriteResponseBlockNumber(3)), "0D01020003");
  EXPECT_EQ(Hex(*TMakeService::WriteResponseSuccess()), "0D0100");
  EXPECT_EQ(Hex(*TMakeService::RLRE_Normal()), "6303800100");
  EXPECT_EQ(Hex(*TMakeService::GBT(0x80, 1, 0, HexStrToByteStr("0102"))), "E080000100000201" "02");
  EXPECT_EQ(Hex(*TMakeService::AccessResponseNotSelfDescriptive(0x40000001)), "DA4000000100000000");
  EXPECT_EQ(Hex(*TMakeService::AccessResponseSelfDescriptive(0x50000001)), "DA500000010001000000");
  TDateTimeRecord r = TDateTimeRecord::GetDateTimeRecord(2024, 6, 15, 12, 0, 0);
  EXPECT_EQ(Hex(*TMakeService::DataNotification(1, r)), "0F000000010C07E8060F060C000000800" "0FF020" "0");
}

TEST(MakeService, AssociationAndReleaseResponses) {
  PduPtr conformance = MakeAnyFromXml(xmlConformance, T_Conformance,
                                      "<Conformance><ConformanceBit Name=\"Get\" /></Conformance>");
  const auto& c = conformance->As<TConformance>();
  // An acceptance without security still names its mechanism.
  COSEMpduPtr aare = TMakeService::AARE(TObjectIdentifier::LN, TObjectIdentifier::NO_SECURITY, false, 0, 0, "", "", &c,
                                        0x400, false);
  // Reads the encoded AARE back as an association response, so the checks run on the response's
  // parts rather than on its octets.
  const auto& a = TCOSEMPDUHelper::AsAssociationResponse(*aare);
  ASSERT_NE(a.MechanismName(), nullptr);
  EXPECT_EQ(a.MechanismName()->Value, TObjectIdentifier::NO_SECURITY);
  ASSERT_NE(a.UserInformation(), nullptr);
  EXPECT_NE(aare->ToXMLString().find("<VaaName Value=\"0007\" />"), std::string::npos);
  // Without conformance there is no user-information; a provider diagnostic is named so.
  COSEMpduPtr reject = TMakeService::AARE(TObjectIdentifier::SN, TObjectIdentifier::UNKNOWN, true, 1, 2,
                                          HexStrToByteStr("0102030405060708"), "", nullptr, 0, true);
  const auto& r = TCOSEMPDUHelper::AsAssociationResponse(*reject);
  EXPECT_EQ(r.UserInformation(), nullptr);
  EXPECT_EQ(r.MechanismName(), nullptr);
  EXPECT_TRUE(r.ResultSourceDiagnostic()->IsServiceProvider());
  EXPECT_NE(r.RespondingAPTitle(), nullptr);
  EXPECT_NE(r.ResponderACSERequirement(), nullptr);
  COSEMpduPtr rlre = TMakeService::RLRE_Normal_UserInformation(TObjectIdentifier::SN, c, 200);
  EXPECT_NE(rlre->ToXMLString().find("<VaaName Value=\"FA00\" />"), std::string::npos);
  // 200 given as the maximum PDU size appears in hex as 00C8.
  EXPECT_NE(rlre->ToXMLString().find("<NegotiatedMaxPduSize Value=\"00C8\" />"), std::string::npos);
}

TEST(MiscHelpers, LogProtocolItemShortensLongLists) {
  // Shortening is switched on through the preferences file for the life of this object.
  Settings settings(TSettings{{"CHKShortenLongXmlLogging", "1"}});
  TLogPump log;
  // An array of 56 elements renders as 60 lines with the title.
  std::string xml = "<Data><Array Qty=\"0038\" >";
  for (int i = 0; i < 56; ++i) xml += "<Unsigned Value=\"01\" />";
  xml += "</Array></Data>";
  auto data = TDataHelper::MakeFromXml(xml);
  TMiscHelpers::LogProtocolItem(data.get(), "TITLE:", 4);
  // The log is read through a pump, so the test first waits until the last line has arrived.
  ASSERT_TRUE(log.WaitForText("..."));
  auto lines = log.Lines();
  // The 56-element item is cut to 51 lines: the title, 49 rendered lines, and a "..." line at the
  // same 8-space indent as the element lines before it.
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0], "TITLE:");
  EXPECT_EQ(lines[50], "        ...");
  EXPECT_EQ(lines[49].substr(0, 9), "        <");
  // A null item is refused with an assertion error rather than logged.
  EXPECT_EQ(ErrorOf([] { TMiscHelpers::LogProtocolItem(nullptr, "", 0); }), "Wrong assertion (1073)");
}

TEST(MiscHelpers, LogProtocolItemLogsEveryLineWhenNotShortened) {
  Settings settings(TSettings{});
  TLogPump log;
  std::string xml = "<Data><Array Qty=\"0038\" >";
  for (int i = 0; i < 56; ++i) xml += "<Unsigned Value=\"01\" />";
  xml += "</Array></Data>";
  auto data = TDataHelper::MakeFromXml(xml);
  TMiscHelpers::LogProtocolItem(data.get(), "TITLE:", 4);
  // The empty title adds no line, as the expected list with only one title shows.
  TMiscHelpers::LogProtocolItem(data.get(), "", 0);
  std::vector<std::string> expected{"TITLE:"};
  // The expected lines are built by the item's own renderer at the same indents, so each call
  // without shortening logs every line.
  data->AddXmlToLines(4, expected);
  data->AddXmlToLines(0, expected);
  ASSERT_EQ(expected.size(), 1u + 60u + 60u);
  // Waiting for two closing tags makes sure both items are fully logged before the lines are
  // compared.
  ASSERT_TRUE(log.WaitForCount("</Data>", 2));
  EXPECT_EQ(log.Lines(), expected);
}

TEST(MiscHelpers, WaitLogsAndTestsAbortBeforeEachSecond) {
  Settings settings(TSettings{});
  TLogPump log;
  FakeClock clock;
  // AbortRequested is a global, so it is reset before the first wait and again at the end, to keep
  // other tests from being aborted.
  AbortRequested = false;
  TMiscHelpers::Wait(2500, "", clock);
  EXPECT_EQ(clock.Waited.load(), 2500);
  TMiscHelpers::Wait(1000, "x", clock);
  TMiscHelpers::Wait(1050, "", clock);
  TMiscHelpers::Wait(20, "", clock);
  // The fake clock adds every requested wait, so the total is the exact sum of the four waits.
  EXPECT_EQ(clock.Waited.load(), 2500 + 1000 + 1050 + 20);
  AbortRequested = true;
  // With the abort flag set, a wait of 1500 ms throws "USER ABORT".
  EXPECT_EQ(ErrorOf([&] { TMiscHelpers::Wait(1500, "", clock); }), "USER ABORT");
  // A single second is waited without a test.
  EXPECT_EQ(ErrorOf([&] { TMiscHelpers::Wait(1000, "", clock); }), "<no error>");
  AbortRequested = false;
  // Waits for the last message, then checks the others. Waits under a second are logged in ms; the
  // others in seconds with three decimals, with the text in parentheses when one is given.
  ASSERT_TRUE(log.WaitForText("Waiting 20 ms"));
  for (const char* text : {"Waiting 2.500 s", "Waiting 1.000 s (x)", "Waiting 1.050 s"})
    EXPECT_TRUE(log.Contains(text)) << text;
}

TEST(ConformanceHelper, ToSet) {
  PduPtr c = Create(T_Conformance, xmlConformance);
  c->As<TConformance>().Value = "0001";
  EXPECT_EQ(TConformanceHelper::ToSet(c->As<TConformance>()), std::bitset<24>(1u << 3));
}

// Completion adds every object of the device that the list does not name yet.
TEST(AssociationLists, CompleteLNObjectList) {
  auto device = MakeLogicalDevice(CoreClasses());
  TCOSEMInstance* association = TLogicalDeviceHelper::FindLNAssociationByClientSAP(*device, 0x10);
  ASSERT_NE(association, nullptr);
  // Completion runs on a clone, so the description's association keeps its two items; the last
  // check confirms this.
  PduPtr clone = association->Clone();
  auto& a = clone->As<TCOSEMInstance>();
  TLogicalDeviceHelper::CompleteLNObjectList(*device, a);
  auto rights = [&](const char* ln, int classId) {
    TSequence* item = TLNAssociationObjectHelper::FindItem(a, HexStrToByteStr(ln), classId);
    return item ? Rights(*item) : std::string("<none>");
  };
  // After completion, the list holds one more item than the device has objects.
  EXPECT_EQ(TLNAssociation::ObjectList(a).ElementCount(), TLogicalDevice::ObjectCount(*device) + 1);
  // Listed by the description: kept as it was.
  EXPECT_EQ(rights("0100010800FF", 3), "a2:227 ");
  EXPECT_EQ(rights("0100630100FF", 7), "a1:3 a2:3+1+2 a3:3 a4:3 a5:3 a6:3 a7:3 a8:3 ");
  EXPECT_EQ(rights("0000190900FF", 40), "a1:3 a2:3 a3:3 a4:3 a5:3 a6:3 a7:3 m1 ");
  EXPECT_EQ(rights("00002B0001FF", 64), "a1:3 a2:3 a3:3 a4:3 a5:3 a6:3 m1 m2 ");
  EXPECT_EQ(rights("00002B0000FF", 64), "a1:3 a2:3 a3:3 a4:3 a5:3 m1 m2 ");
  EXPECT_EQ(rights("00002B0200FF", 30), "a1:3 a2:3 a3:3 a4:3 a5:3 a6:3 m1 m2 m3 ");
  EXPECT_EQ(rights("0000280000FF", 12), "a1:3 a2:3 a3:3 a4:3 a5:3 a6:3 ");
  // The new items render as list items.
  EXPECT_NE(a.ToXMLString().find("<_ObjectListItemLN>"), std::string::npos);
  // The description's association is not touched.
  EXPECT_EQ(TLNAssociation::ObjectList(*association).ElementCount(), 2);
}

TEST(AssociationLists, CompleteSNObjectListBaseNames) {
  const std::string head =
      "<LogicalDevice><Name Value=\"\"/><ServerSAP Value=\"0001\"/><COSEMObjectList Qty=\"AUTO\">";
  const std::string sn =
      "<SNAssociationObject_4><Name Value=\"0000280000FF\"/><ObjectList Qty=\"0\"></ObjectList>"
      "<AccessRightsListSN Qty=\"0\"></AccessRightsListSN><SecuritySetupReference Value=\"\"/>"
      "<UserList Qty=\"0\"></UserList><CurrentUser><UserId Value=\"00\"/><UserName Value=\"\"/></CurrentUser>"
      "</SNAssociationObject_4>";
  const std::string sap =
      "<SAPAssignmentObject><Name Value=\"0000290000FF\"/><SAPAssignmentList Qty=\"0\"></SAPAssignmentList>"
      "</SAPAssignmentObject>";
  auto data = [](const char* ln) {
    return std::string("<DataObject><Name Value=\"") + ln + "\"/><DataValue><NullData/></DataValue></DataObject>";
  };
  // Makes a device from the given objects and completes a clone of its SN association. It then
  // lists each item's base name, cut to its low 16 bits, as four hex digits.
  auto baseNames = [&](const std::string& objects) {
    auto device = MakeLogicalDevice(head + objects + "</COSEMObjectList></LogicalDevice>");
    PduPtr clone = TLogicalDeviceHelper::FindSNAssociation(*device)->Clone();
    auto& a = clone->As<TCOSEMInstance>();
    TLogicalDeviceHelper::CompleteSNObjectList(*device, a);
    std::string s;
    for (const auto& e : TSNAssociation::ObjectList(a).FElements)
      s += IntToHex(e->As<TSequence>().Get<TNumber>(ObjectListItemSN::BaseName).AsUInt64() & 0xFFFF, 4) + " ";
    // Every list item must get an access-rights entry, so both lists end the same length.
    EXPECT_EQ(TSNAssociation::AccessRightsList(a).ElementCount(), TSNAssociation::ObjectList(a).ElementCount());
    return s;
  };
  // The two rows hold different objects in different orders, and the base names given out differ
  // accordingly.
  EXPECT_EQ(baseNames(sn + sap + data("00002A0000FF") + data("0000600100FF") + data("0000600101FF")),
            "FA00 FC00 FD00 F900 F700 ");
  EXPECT_EQ(baseNames(data("0000600100FF") + data("0000600101FF") + sn), "FF00 F900 FA00 ");
}

TEST(AssociationLists, ShortNamesResolveToAttributes) {
  auto device = MakeLogicalDevice(CoreClasses());
  TCOSEMInstance* sn = TLogicalDeviceHelper::FindSNAssociation(*device);
  ASSERT_NE(sn, nullptr);
  PduPtr clone = sn->Clone();
  auto& a = clone->As<TCOSEMInstance>();
  // The list is sorted before the look-ups, since a short name is matched to the greatest base
  // name below it.
  TSNAssociationObjectHelper::Sort(a);
  int classId = 0, attribute = 0;
  PduStr name;
  TSequence* item = nullptr;
  // The call fills classId, attribute, name and item through its reference arguments.
  EXPECT_TRUE(TSNAssociationObjectHelper::GetSNInfo(a, 0x0108, classId, attribute, name, item));
  EXPECT_EQ(attribute, 2);
  EXPECT_EQ(classId, 1);
  EXPECT_EQ(ByteStrToHexStr(name), "0000600100FF");
  // 0x0110 reaches an attribute this class lacks, so the call returns false, though attribute is
  // still set to 3.
  EXPECT_FALSE(TSNAssociationObjectHelper::GetSNInfo(a, 0x0110, classId, attribute, name, item));
  EXPECT_EQ(attribute, 3);
  // 0x010D lies between 0x0108 and 0x0110, and gives the same attribute as 0x0108.
  TSNAssociationObjectHelper::GetSNInfo(a, 0x010D, classId, attribute, name, item);
  EXPECT_EQ(attribute, 2);
  // The association itself, by the greatest base name below.
  EXPECT_FALSE(TSNAssociationObjectHelper::GetSNInfo(a, 0xFA08, classId, attribute, name, item));
  EXPECT_EQ(classId, 12);
  // Below the first base name no object is named.
  EXPECT_FALSE(TSNAssociationObjectHelper::GetSNInfo(a, 0x0010, classId, attribute, name, item));
  EXPECT_EQ(item, nullptr);
}

TEST(ObjectServices, LookUpsAndTheCurrentAssociation) {
  auto device = MakeLogicalDevice(CoreClasses());
  const int count = TLogicalDevice::ObjectCount(*device);
  TCOSEMInstance* ln = TLogicalDeviceHelper::FindLNAssociationByClientSAP(*device, 0x10);
  ASSERT_NE(ln, nullptr);
  EXPECT_EQ(TLogicalDeviceHelper::FindLNAssociationByClientSAP(*device, 0x11), nullptr);
  EXPECT_EQ(TLogicalDeviceHelper::FindInstance(*device, nullptr, HexStrToByteStr("0100010800FF"), 3)->COSEMClassId(), 3);
  // The name alone is not enough: the same name with another class finds nothing.
  EXPECT_EQ(TLogicalDeviceHelper::FindInstance(*device, nullptr, HexStrToByteStr("0100010800FF"), 4), nullptr);
  // The current-association name with its class is the association given.
  EXPECT_EQ(TLogicalDeviceHelper::FindInstance(*device, ln, kCurrentAssociationName, 15), ln);
  EXPECT_EQ(ErrorOf([&] { TLogicalDeviceHelper::CheckDuplicateInstanceIds(*device); }), "<no error>");
  PduPtr current = ln->Clone();
  // Renames the clone through its first element, the name, so that it can be added as the current
  // association.
  current->As<TSequence>().Get<TOctetString>(0).Value = kCurrentAssociationName;
  TLogicalDeviceHelper::AddCurrentAssociation(*device, current->As<TCOSEMInstance>());
  // Added twice; the second call replaces the first clone, as the count check below shows.
  TLogicalDeviceHelper::AddCurrentAssociation(*device, current->As<TCOSEMInstance>());
  // The clone of a previous association is replaced, not kept.
  EXPECT_EQ(TLogicalDevice::ObjectCount(*device), count + 1);
  // The replacement is appended at the end of the list and is marked as added.
  EXPECT_TRUE(TLogicalDevice::Object(*device, count).IsAddedInstance);
  EXPECT_EQ(TLogicalDeviceHelper::FindInstance(*device, nullptr, kCurrentAssociationName, 15),
            &TLogicalDevice::Object(*device, count));
  // The clock's date and time come from the fixture's clock object.
  EXPECT_EQ(TLogicalDeviceHelper::ClockDateTime(*device), TDateTimeRecord::GetDateTimeRecord(2026, 12, 10, 16, 0, 0));
  EXPECT_EQ(ErrorOf([&] { TLogicalDeviceHelper::GetAttributeData(*device, HexStrToByteStr("0000010000FF"), 8, 10); }),
            "Attribute: 10 not found in Instance: \"0000010000FF\", Class: 8");
  EXPECT_EQ(ErrorOf([&] { TLogicalDeviceHelper::GetAttributeData(*device, HexStrToByteStr("0000010000FE"), 8, 2); }),
            "Instance: \"0000010000FE\", Class: 8 not found");
  // The SN association has the same logical name as the clone, under another class.
  EXPECT_EQ(ErrorOf([&] { TLogicalDeviceHelper::CheckDuplicateInstanceIds(*device); }),
            "InstanceId 0000280000FF is duplicated");
}

// Count names that differ but for the object at Second, which has the name of the one at
// First.
std::vector<std::string> NamesWithOneTwice(int Count, int First, int Second) {
  std::vector<std::string> names;
  // Two hex digits of the index go into each name; at index Second, the digits of First are used
  // instead. For example, with 60, 5 and 52, the objects at 5 and 52 are both named 0000600A05FF.
  for (int i = 0; i < Count; ++i) names.push_back("0000600A" + IntToHex(i == Second ? First : i, 2) + "FF");
  return names;
}

// Among objects that share a name, the error points at the name of the second one in the
// text, where an XML error on that name's value would point: its column from 0, its line
// from 1.
TEST(ObjectServices, ADuplicatedNamePointsAtItsSecondObject) {
  const struct {
    const char* name;
    std::vector<std::string> names;
    std::string shared;
  } rows[] = {
      {"three of one name", {"0100020800FF", "0000600A01FF", "0100020800FF", "0100020800FF"}, "0100020800FF"},
      {"the smaller name, of the first object and the last", {"0000600A01FF", "0100020800FF", "0100020800FF", "0000600A01FF"}, "0000600A01FF"},
      // More objects than a sort orders by insertion alone: one that keeps equal names in
      // their order is needed.
      {"60 objects, one name twice far apart", NamesWithOneTwice(60, 5, 52), "0000600A05FF"},
  };
  for (const auto& row : rows) {
    // Labels any failure with the row's name.
    SCOPED_TRACE(row.name);
    // The text is split into lines so that the error's column and line can be checked against real
    // positions.
    std::string text = "<LogicalDevice>\n  <Name Value=\"\\D\" />\n  <ServerSAP Value=\"0001\" />\n"
                       "  <COSEMObjectList Qty=\"AUTO\" >\n";
    for (const std::string& name : row.names)
      text += "    <DataObject> (* its name: *)\n      <Name Value=\"" + name +
              "\" /> <DataValue> <LongUnsigned Value=\"0005\" /> </DataValue>\n    </DataObject>\n";
    text += "  </COSEMObjectList>\n</LogicalDevice>\n";
    auto device = MakeLogicalDevice(text);
    const std::string value = "\"" + row.shared + "\"";
    // The search starts one past the first match, so at is the start of the second occurrence of
    // the quoted name, including its opening quote.
    const size_t at = text.find(value, text.find(value) + 1);
    // rfind finds the newline before the match; one past it is the line's first column.
    const size_t lineStart = text.rfind('\n', at) + 1;
    try {
      TLogicalDeviceHelper::CheckDuplicateInstanceIds(*device);
      ADD_FAILURE() << "no error";
    } catch (const EXMLError& e) {
      EXPECT_EQ(e.Message(), "InstanceId " + row.shared + " is duplicated");
      EXPECT_EQ(e.PosX, static_cast<int>(at - lineStart));
      // The line number is the count of newlines before the match plus one, since lines count from
      // 1.
      EXPECT_EQ(e.PosY, static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) + 1);
    }
  }
}

TEST(ObjectServices, SetAttributeConvertsOrRefuses) {
  auto device = MakeLogicalDevice(CoreClasses());
  TTransferContext context;
  PduPtr clone = TLogicalDeviceHelper::FindLNAssociationByClientSAP(*device, 0x10)->Clone();
  auto& a = clone->As<TCOSEMInstance>();
  TLogicalDeviceHelper::CompleteLNObjectList(*device, a);
  // Attribute 3 of this class-4 object is set with several values to show which ones it accepts.
  const PduStr scalerOwner = HexStrToByteStr("0100010600FF");
  auto set = [&](const char* xml) {
    return TLogicalDeviceHelper::SetAttribute(*device, context, &a, scalerOwner, 4, 3, *TDataHelper::MakeFromXml(xml));
  };
  // A one-element structure and a plain unsigned give the same result, 12; the two-element
  // structure with an integer and an enum gives 0.
  EXPECT_EQ(set("<Data><Structure Qty=\"0001\"><Integer Value=\"01\"/></Structure></Data>"), 12);
  EXPECT_EQ(set("<Data><Unsigned Value=\"01\"/></Data>"), 12);
  EXPECT_EQ(set("<Data><Structure Qty=\"0002\"><Integer Value=\"02\"/><Enum Value=\"1B\"/></Structure></Data>"), 0);
  // Attribute 7 of the same object is refused with 11.
  EXPECT_EQ(TLogicalDeviceHelper::SetAttribute(*device, context, &a, scalerOwner, 4, 7,
                                               *TDataHelper::MakeFromXml("<Data><Unsigned Value=\"01\"/></Data>")),
            11);
  std::unique_ptr<TData> result;
  // This method call answers 250 and leaves result empty.
  EXPECT_EQ(TLogicalDeviceHelper::InvokeMethod(*device, context, &a, HexStrToByteStr("00002B0200FF"), 30, 1, nullptr,
                                               result),
            250);
  EXPECT_EQ(result, nullptr);
}

// The device tick: every object each second, an error logged and the others still served,
// and the one-second grid kept after a pass that overran.
TEST(DeviceProcess, TickKeepsItsGrid) {
  Settings settings(TSettings{});
  TLogPump log;
  TLogicalDeviceWrapper holder;
  holder.SetLogicalDevice(MakeLogicalDevice(CoreClasses()));
  FakeClock clock;
  // The process functions run on the tick's thread, so the mutex guards the waits they record, and
  // the atomic counts the passes.
  std::mutex m;
  std::vector<int64_t> waits;
  std::atomic<int> passes{0};
  {
    // The process functions are installed under the holder's lock, before the tick starts.
    TDeviceLock lock(holder);
    TSequence& device = *holder.LogicalDevice();
    // Object 0 throws on every pass; the tick must log this and still serve object 1.
    TLogicalDevice::Object(device, 0).ProcessFunc = [] { throw Exception("no good"); };
    TLogicalDevice::Object(device, 1).ProcessFunc = [&] {
      std::lock_guard<std::mutex> g(m);
      waits.push_back(clock.Waited.load());
      // The first pass takes two and a half seconds.
      if (waits.size() == 1) clock.Ms += 2500;
      ++passes;
    };
  }
  {
    // The tick object lives only in this block, which the loop leaves once object 1 has run six
    // times.
    TDeviceProcess tick(holder, clock);
    while (passes.load() < 6) std::this_thread::yield();
  }
  std::lock_guard<std::mutex> g(m);
  ASSERT_GE(waits.size(), 6u);
  // Traced: the first pass starts with no wait. Two more passes run with no wait for the missed
  // seconds. A 500 ms wait brings the clock to the 3 s mark. Each later pass then waits one more
  // second, for 1500 and 2500 ms in total.
  EXPECT_EQ(std::vector<int64_t>(waits.begin(), waits.begin() + 6), (std::vector<int64_t>{0, 0, 0, 500, 1500, 2500}));
  // The error of object 0 is logged with its name once per pass, so six passes give six lines.
  ASSERT_TRUE(log.WaitForCount("Exception \"no good\" when processing instance \"0000600100FF\"", 6));
}
