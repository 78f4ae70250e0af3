// The session over HDLC on a serial line: a whole session driven on the master side of a
// pseudo-terminal with frames built by our own frame codec, the settings' default
// profile through a port link in the settings folder, abort while the link waits, a line
// that goes away, and the threads of the link.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apdu/apdu_views.h"
#include "apdu/cosem_pdu.h"
#include "foundation/globals.h"
#include "foundation/ini_file.h"
#include "platform/serial_port.h"
#include "server/application_process.h"
#include "server/gbt.h"
#include "server/hdlc_session_stack.h"
#include "server/logical_device_wrapper.h"
#include "server/misc_helpers.h"
#include "server/settings.h"
#include "server/transfer_context.h"
#include "support/hdlc_client.h"
#include "support/hdlc_test_server.h"
#include "support/serial_test_support.h"
#include "support/test_client.h"
#include "support/test_server.h"
#include "transport/hdlc_frame.h"
#include "transport/hdlc_server_layer.h"
#include "transport/serial_layer.h"

using namespace zv;
using namespace zv::test;

namespace {

const std::string& Meter() { return ExampleMeter(); }

using Clock = std::chrono::steady_clock;
int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

int ThreadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// A joined thread may linger in the task list for a moment after its join returned.
bool ThreadCountFallsTo(int Count) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (ThreadCount() > Count && Clock::now() < deadline) std::this_thread::yield();
  return ThreadCount() == Count;
}

const char* const kSerialNumber = "\\12345678";
const char* const kAccepted = "AssociationResult Value=\"00\"";

std::string SerialNumberGet() { return GetXml(1, "0000600100FF", 2); }

}  // namespace

// The whole road on the link: association, a plain answer, a long answer in segments, an
// undecodable request, disconnection, and a new link that needs a new association.
TEST(HdlcProfile, ServesASessionOverTheLink) {
  Pty pty;
  ASSERT_TRUE(pty.Valid());
  const TSettings settings = {{"EDITCOMNr", "3"}, {"EDITBaud", "19200"}};
  THdlcServer server(pty.SlaveName, &settings);
  ASSERT_TRUE(server.Start());
  EXPECT_TRUE(server.Log().Contains("HDLC, COM 3, @19200 on " + pty.SlaveName));
  EXPECT_TRUE(server.Log().Contains("Port 3 opened at 19200 baud on " + pty.SlaveName));
  THdlcClient client(pty);

  client.Connect();
  ASSERT_TRUE(server.Log().WaitForText("HDLC NRM"));
  EXPECT_NE(client.RequestXml(AarqXml({})).find(kAccepted), std::string::npos);
  EXPECT_NE(client.RequestXml(SerialNumberGet()).find(kSerialNumber), std::string::npos);
  EXPECT_EQ(client.Segments.size(), 1u);

  // The object list is longer than one frame: every segment but the last is full and
  // comes after the client's RR.
  const std::string list = client.RequestXml(GetXml(15, "0000280000FF", 2));
  EXPECT_NE(list.find("<GetResponseNormal>"), std::string::npos) << list;
  EXPECT_EQ(list.find("DataAccessError"), std::string::npos) << list;
  ASSERT_GE(client.Segments.size(), 2u);
  for (size_t i = 0; i + 1 < client.Segments.size(); ++i) EXPECT_EQ(client.Segments[i], kMaxInfo);
  EXPECT_LE(client.Segments.back(), kMaxInfo);

  // A get-request of two octets cannot be answered: the link answers the poll with RR.
  EXPECT_TRUE(client.Request(HexStrToByteStr("C0 01")).empty());
  EXPECT_TRUE(server.Log().WaitForText("No response generated"));
  // The link goes on with the next request.
  EXPECT_NE(client.RequestXml(SerialNumberGet()).find(kSerialNumber), std::string::npos);

  client.Disconnect();
  ASSERT_TRUE(server.Log().WaitForText("*** Disconnected"));
  EXPECT_EQ(server.Log().CountOf("HDLC NDM"), 2);

  // The next link starts without an association.
  client.Connect();
  EXPECT_NE(client.RequestXml(SerialNumberGet()).find("OperationNotPossible"), std::string::npos);
  EXPECT_NE(client.RequestXml(AarqXml({})).find(kAccepted), std::string::npos);
  EXPECT_NE(client.RequestXml(SerialNumberGet()).find(kSerialNumber), std::string::npos);
  EXPECT_EQ(server.Log().CountOf("*** Disconnected"), 1);

  EXPECT_TRUE(server.Stop());
  EXPECT_FALSE(server.Log().Contains("EXCEPTION: "));
}

// A client that goes away while associated, without DISC (it crashed, or was killed with
// its port open), locks nobody out: the next client's SNRM ends the old link and its
// association, and the new client associates at once. So does a client that sends SNRM
// twice before its AARQ.
TEST(HdlcProfile, AClientThatVanishedLeavesNoAssociationBehind) {
  Pty pty;
  ASSERT_TRUE(pty.Valid());
  const TSettings settings;
  THdlcServer server(pty.SlaveName, &settings);
  ASSERT_TRUE(server.Start());
  {
    THdlcClient vanishing(pty);
    vanishing.Connect();
    ASSERT_NE(vanishing.RequestXml(AarqXml({})).find(kAccepted), std::string::npos);
    ASSERT_NE(vanishing.RequestXml(SerialNumberGet()).find(kSerialNumber), std::string::npos);
  }
  THdlcClient next(pty);
  next.Connect();
  EXPECT_NE(next.RequestXml(AarqXml({})).find(kAccepted), std::string::npos);
  EXPECT_NE(next.RequestXml(SerialNumberGet()).find(kSerialNumber), std::string::npos);

  THdlcClient twice(pty);
  twice.Connect();
  twice.Connect();
  EXPECT_NE(twice.RequestXml(AarqXml({})).find(kAccepted), std::string::npos);
  EXPECT_NE(twice.RequestXml(SerialNumberGet()).find(kSerialNumber), std::string::npos);
  // Each SNRM on a link ended it as a DISC does.
  EXPECT_TRUE(server.Log().WaitForCount("*** Disconnected", 3));
  EXPECT_FALSE(server.Log().Contains("AARQ received in Associated state"));
  EXPECT_TRUE(server.Stop());
  EXPECT_EQ(server.Log().CountOf("*** Disconnected"), 3);
}

// A client that breaks a rule of block transfer gets its answer in I frames, as over TCP:
// a request started while its request by blocks comes in is served, and a request by
// blocks past the bound is answered with an exception response, not with a bare RR. The
// next request is served.
TEST(HdlcProfile, ABlockTransferThatBreaksARuleIsAnswered) {
  Pty pty;
  ASSERT_TRUE(pty.Valid());
  const TSettings settings;
  THdlcServer server(pty.SlaveName, &settings, Meter(), 1000);
  ASSERT_TRUE(server.Start());
  THdlcClient client(pty);
  client.Connect();
  ASSERT_NE(client.RequestXml(AarqXml({})).find(kAccepted), std::string::npos);
  auto block = [](int BN, const PduStr& Data) {
    TGBT g;
    g.W = 1;
    g.BN = BN;
    g.BD = Data;
    return TGeneralBlockTransferHelper::MakeAPDU(g)->Encode();
  };
  auto acknowledged = [](const PduStr& Answer) {
    if (Answer.empty() || static_cast<uint8_t>(Answer[0]) != 0xE0) return -1;
    TGBT g;
    const COSEMpduPtr pdu = TCOSEMPDUHelper::MakeFromPdu(Answer);
    TGBTProtocol::GeneralBlockTransferToGBT(TCOSEMPDUHelper::AsGeneralBlockTransfer(*pdu), g);
    return g.BNA;
  };

  const PduStr get = ApduFromXml(SerialNumberGet());
  EXPECT_EQ(acknowledged(client.Request(block(1, get.substr(0, 5)))), 1);
  EXPECT_NE(client.RequestXml(SerialNumberGet()).find(kSerialNumber), std::string::npos);
  EXPECT_TRUE(server.Log().WaitForText("*** New service started by peer"));

  // Blocks of 100 octets: the eleventh passes the bound of 1000.
  std::string answer;
  int bn = 1;
  for (; bn <= 20; ++bn) {
    const PduStr a = client.Request(block(bn, PduStr(100, '\x5A')));
    if (acknowledged(a) != bn) {
      answer = AnswerXml(a);
      break;
    }
  }
  EXPECT_EQ(bn, 11);
  EXPECT_EQ(Flat(answer),
            "<ExceptionResponse><StateError Value=\"ServiceNotAllowed\" /><ServiceError Value=\"PduTooLong\" />"
            "</ExceptionResponse>");
  EXPECT_NE(client.RequestXml(SerialNumberGet()).find(kSerialNumber), std::string::npos);
  // The log reaches its reader after the answer has gone.
  EXPECT_TRUE(server.Log().WaitForCount("*** EXCEPTION *** ReceiveStreamOverflow", 1));
  EXPECT_TRUE(server.Stop());
  EXPECT_EQ(server.Log().CountOf("*** EXCEPTION *** ReceiveStreamOverflow"), 1);
}

// A client that streams blocks past the bound, each with more to come, and then only polls
// gets its answer once it has been silent for the receive time-out of the settings, as
// over TCP. Each block within the bound fills the server's window and is acknowledged; the
// one past it is let go with RR.
TEST(HdlcProfile, AStreamPastTheBoundThatNeverEndsIsAnswered) {
  Pty pty;
  ASSERT_TRUE(pty.Valid());
  const TSettings settings = {{"EDITReceiveTimeout", "300"}};
  THdlcServer server(pty.SlaveName, &settings, Meter(), 1000);
  ASSERT_TRUE(server.Start());
  THdlcClient client(pty);
  client.Connect();
  ASSERT_NE(client.RequestXml(AarqXml({})).find(kAccepted), std::string::npos);
  for (int bn = 1; bn <= 11; ++bn) {
    TGBT g;
    g.STR = true;
    g.W = 1;
    g.BN = bn;
    g.BD = PduStr(100, '\x5A');
    const PduStr answer = client.Request(TGeneralBlockTransferHelper::MakeAPDU(g)->Encode());
    ASSERT_EQ(answer.empty(), bn == 11) << bn;
  }
  const auto t = Clock::now();
  PduStr answer;
  for (int poll = 0; poll < 200 && answer.empty(); ++poll) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    answer = client.Poll();
  }
  // The time-out of 300 ms, not the default of 5 s.
  EXPECT_LT(MsSince(t), 4000);
  EXPECT_EQ(Flat(AnswerXml(answer)),
            "<ExceptionResponse><StateError Value=\"ServiceNotAllowed\" /><ServiceError Value=\"PduTooLong\" />"
            "</ExceptionResponse>");
  EXPECT_NE(client.RequestXml(SerialNumberGet()).find(kSerialNumber), std::string::npos);
  EXPECT_TRUE(server.Stop());
  EXPECT_EQ(server.Log().CountOf("*** EXCEPTION *** ReceiveStreamOverflow"), 1);
}

// A block that takes the client longer than the receive time-out to send, in segments with
// pauses shorter than it, as on a slow line, is no silence: the answer to it is the
// answer to the request, not the acknowledgement of the block before again.
TEST(HdlcProfile, ABlockSentSlowlyInSegmentsIsNoSilence) {
  Pty pty;
  ASSERT_TRUE(pty.Valid());
  const TSettings settings = {{"EDITReceiveTimeout", "300"}};
  THdlcServer server(pty.SlaveName, &settings);
  ASSERT_TRUE(server.Start());
  THdlcClient client(pty);
  client.Connect();
  ASSERT_NE(client.RequestXml(AarqXml({})).find(kAccepted), std::string::npos);
  const PduStr set = ApduFromXml(SetXml(1, "0000600100FF", 2, "<OctetString Value=\"" + std::string(800, 'A') + "\" />"));
  auto block = [](bool Last, int BN, const PduStr& Data) {
    TGBT g;
    g.LB = Last;
    g.W = 1;
    g.BN = BN;
    g.BD = Data;
    return TGeneralBlockTransferHelper::MakeAPDU(g)->Encode();
  };
  auto answered = [](const PduStr& Answer) {
    TGBT g;
    if (Answer.empty() || static_cast<uint8_t>(Answer[0]) != 0xE0) return g;
    TGBTProtocol::GeneralBlockTransferToGBT(
        TCOSEMPDUHelper::AsGeneralBlockTransfer(*TCOSEMPDUHelper::MakeFromPdu(Answer)), g);
    return g;
  };
  EXPECT_EQ(answered(client.Request(block(false, 1, set.substr(0, 10)))).BNA, 1);
  // The rest in four segments, 150 ms apart.
  client.SegmentGapMs = 150;
  const TGBT last = answered(client.Request(block(true, 2, set.substr(10))));
  EXPECT_EQ(last.BNA, 2);
  EXPECT_TRUE(last.LB);
  EXPECT_EQ(last.BD.substr(0, 1), PduStr("\xC5", 1)) << last.ToString();
  EXPECT_TRUE(server.Stop());
}

// An answer of 300 octets leaves in I frames of 128, 128 and 47 octets (the header of the
// link's answers counts), each after the client's poll.
TEST(HdlcProfile, ALongAnswerIsCutToTheNegotiatedSize) {
  // The serial number as 292 octets: its get-response is 300 octets long.
  std::string meter = Meter();
  const std::string serial = "<OctetString Value=\"\\12345678\" />";
  const size_t at = meter.find(serial);
  ASSERT_NE(at, std::string::npos);
  std::string value;
  for (int i = 0; i < 292; ++i) value += IntToHex(i & 0xFF, 2);
  meter.replace(at, serial.size(), "<OctetString Value=\"" + value + "\" />");

  Pty pty;
  ASSERT_TRUE(pty.Valid());
  const TSettings settings;
  THdlcServer server(pty.SlaveName, &settings, meter);
  ASSERT_TRUE(server.Start());
  THdlcClient client(pty);
  client.Connect();
  ASSERT_NE(client.RequestXml(AarqXml({})).find(kAccepted), std::string::npos);
  const PduStr answer = client.Request(ApduFromXml(SerialNumberGet()));
  EXPECT_EQ(answer.size(), 300u);
  EXPECT_EQ(client.Segments, (std::vector<size_t>{128, 128, 47}));
  EXPECT_EQ(answer.substr(0, 4), HexStrToByteStr("C4 01 C1 00"));
  EXPECT_EQ(answer.substr(8), HexStrToByteStr(value));
  // The link is ready for the next request.
  EXPECT_EQ(client.Request(ApduFromXml(SerialNumberGet())).size(), 300u);
}

// A request that fails without an answer (here: no device is loaded) releases the link,
// which answers the client's poll with RR and goes on serving the link.
TEST(HdlcProfile, ARequestThatFailsReleasesTheLink) {
  Pty pty;
  ASSERT_TRUE(pty.Valid());
  const TSettings settings;
  THdlcServer server(pty.SlaveName, &settings, std::string());
  ASSERT_TRUE(server.Start());
  THdlcClient client(pty);
  client.Connect();
  EXPECT_TRUE(client.Request(ApduFromXml(AarqXml({}))).empty());
  EXPECT_TRUE(server.Log().WaitForText("*** EXCEPTION *** "));
  EXPECT_TRUE(client.Request(ApduFromXml(SerialNumberGet())).empty());
  client.Disconnect();
  EXPECT_TRUE(server.Log().WaitForText("*** Disconnected"));
}

// Each request is answered as soon as the answer is there: no pass pauses, and the link
// does not poll for the answer.
TEST(HdlcProfile, RequestsAreAnsweredWithoutPause) {
  Pty pty;
  ASSERT_TRUE(pty.Valid());
  const TSettings settings;
  THdlcServer server(pty.SlaveName, &settings);
  ASSERT_TRUE(server.Start());
  THdlcClient client(pty);
  client.Connect();
  ASSERT_NE(client.RequestXml(AarqXml({})).find(kAccepted), std::string::npos);
  const auto t = Clock::now();
  for (int i = 0; i < 20; ++i) ASSERT_NE(client.RequestXml(SerialNumberGet()).find(kSerialNumber), std::string::npos);
  // Twenty passes paced at 100 ms would take two seconds.
  EXPECT_LT(MsSince(t), 1500);
}

// Abort ends the session at once whatever the link waits for: a client, the next frame,
// or the answer to a request that the session cannot serve yet.
TEST(HdlcProfile, AbortEndsTheSessionWhileTheLinkWaits) {
  Pty pty;
  ASSERT_TRUE(pty.Valid());
  const TSettings settings;
  THdlcServer server(pty.SlaveName, &settings);
  THdlcClient client(pty);
  const auto abortAndWait = [&] {
    const auto t = Clock::now();
    AbortRequested = true;
    EXPECT_TRUE(server.WaitForState(isIdle));
    EXPECT_LT(MsSince(t), 2000);
  };

  ASSERT_TRUE(server.Start());
  abortAndWait();

  ASSERT_TRUE(server.Start());
  client.Connect();
  ASSERT_NE(client.RequestXml(AarqXml({})).find(kAccepted), std::string::npos);
  abortAndWait();

  ASSERT_TRUE(server.Start());
  client.Connect();
  ASSERT_NE(client.RequestXml(AarqXml({})).find(kAccepted), std::string::npos);
  const int received = server.Log().CountOf("RECEIVED:");
  server.Holder().StartToUse();
  ASSERT_TRUE(client.SendFrame(fkI, kRequestLLC + ApduFromXml(SerialNumberGet())));
  ASSERT_TRUE(server.Log().WaitForCount("RECEIVED:", received + 1));
  abortAndWait();
  server.Holder().StopToUse();
}

// The settings' defaults (HDLC on COM1 at 9600 baud) with a COM1 link in the settings
// folder naming the device.
TEST(HdlcProfile, DefaultSettingsOpenThePortLinkedInTheSettingsFolder) {
  Pty pty;
  ASSERT_TRUE(pty.Valid());
  std::string tmpl = (std::filesystem::temp_directory_path() / "zv_hdlcprofile_XXXXXX").string();
  const std::string root = mkdtemp(tmpl.data());
  InitGlobals({root, root});
  std::filesystem::create_symlink(pty.SlaveName, SettingsFolder() + "COM1");
  {
    THdlcServer server(std::string(), nullptr);
    ASSERT_TRUE(server.Start());
    const std::string device = SettingsFolder() + "COM1 -> " + pty.SlaveName;
    EXPECT_TRUE(server.Log().Contains("HDLC, COM 1, @9600 on " + device));
    EXPECT_TRUE(server.Log().Contains("Port 1 opened at 9600 baud on " + device));
    THdlcClient client(pty);
    client.Connect();
    EXPECT_NE(client.RequestXml(AarqXml({})).find(kAccepted), std::string::npos);
    EXPECT_NE(client.RequestXml(SerialNumberGet()).find(kSerialNumber), std::string::npos);
  }
  DoneGlobals();
  std::filesystem::remove_all(root);
}

// No session leaves a thread behind: not one served over the link, not one aborted while
// a client was linked, not one whose port could not be opened.
TEST(HdlcProfile, SessionsLeaveNoThreadBehind) {
  Pty pty;
  ASSERT_TRUE(pty.Valid());
  const TSettings settings;
  {
    THdlcServer server(pty.SlaveName, &settings);
    const int idle = ThreadCount();
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(server.Start());
      EXPECT_GT(ThreadCount(), idle);
      THdlcClient client(pty);
      client.Connect();
      ASSERT_NE(client.RequestXml(AarqXml({})).find(kAccepted), std::string::npos);
      if (i == 2) client.Disconnect();
      ASSERT_TRUE(server.Stop());
      EXPECT_TRUE(ThreadCountFallsTo(idle)) << "session " << i;
    }
  }
  {
    THdlcServer server("/nonexistent/zv-tty", &settings);
    const int idle = ThreadCount();
    server.Process().Run(TApplicationProcessJob{});
    ASSERT_TRUE(server.Log().WaitForText("): Cannot open port /nonexistent/zv-tty (No such file or directory)"));
    ASSERT_TRUE(server.WaitForState(isIdle));
    EXPECT_TRUE(ThreadCountFallsTo(idle));
  }
}

// A line whose device goes away (the client's end closes, as an adapter pulled out) ends
// the session as a port that cannot be opened does: the port's error is logged once with
// the system's reason, the session stops and leaves no thread behind, and Run serves the
// device plugged in again. The line goes away with a client associated, and with none.
TEST(HdlcProfile, ALineThatGoesAwayEndsTheSession) {
  // The device the session opens: a link that each new line is plugged in under, as an
  // adapter comes back under its old name.
  std::string tmpl = (std::filesystem::temp_directory_path() / "zv_hdlcline_XXXXXX").string();
  const std::string dir = mkdtemp(tmpl.data());
  const std::string device = dir + "/tty";
  const auto plugIn = [&](const Pty& Line) {
    std::filesystem::remove(device);
    std::filesystem::create_symlink(Line.SlaveName, device);
  };
  const std::string reason = SerialErrorText(EIO);
  const TSettings settings;
  {
    THdlcServer server(device, &settings);
    const int idle = ThreadCount();
    for (const bool associated : {true, false}) {
      SCOPED_TRACE(associated ? "associated" : "no client");
      Pty line;
      ASSERT_TRUE(line.Valid());
      plugIn(line);
      ASSERT_TRUE(server.Start());
      if (associated) {
        THdlcClient client(line);
        client.Connect();
        ASSERT_NE(client.RequestXml(AarqXml({})).find(kAccepted), std::string::npos);
      }
      const int stopped = server.Log().CountOf("STOPPED after");
      const int told = server.Log().CountOf(reason);
      const int failures = server.Log().CountOf("*** EXCEPTION *** ");
      const auto t = Clock::now();
      line.CloseMaster();
      ASSERT_TRUE(server.WaitForState(isIdle));
      EXPECT_LT(MsSince(t), 5000);
      ASSERT_TRUE(server.Log().WaitForCount("STOPPED after", stopped + 1));
      EXPECT_EQ(server.Log().CountOf(reason), told + 1);
      EXPECT_TRUE(server.Log().Contains("EXCEPTION (EProtocolLayerSerial): (1) " + reason));
      EXPECT_EQ(server.Log().CountOf("*** EXCEPTION *** "), failures);
      EXPECT_TRUE(ThreadCountFallsTo(idle));

      // Plugged in again, the device is served by the next Run.
      Pty again;
      ASSERT_TRUE(again.Valid());
      plugIn(again);
      ASSERT_TRUE(server.Start());
      THdlcClient client(again);
      client.Connect();
      EXPECT_NE(client.RequestXml(AarqXml({})).find(kAccepted), std::string::npos);
      EXPECT_NE(client.RequestXml(SerialNumberGet()).find(kSerialNumber), std::string::npos);
      ASSERT_TRUE(server.Stop());
      EXPECT_EQ(server.Log().CountOf(reason), told + 1);
    }
  }
  std::filesystem::remove_all(dir);
}

// The settings a session stack reads, in a folder of its own, for as long as the test runs
// (an assertion that ends the test early leaves no settings file behind in use).
class HdlcSessionStack : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/zv_hdlcstack_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    FDir = dir;
    FIni = std::make_unique<TIniFile>(FDir + "/settings.ini");
    TFormPreferences::SetIniFile(FIni.get());
    AbortRequested = false;
  }
  void TearDown() override {
    TFormPreferences::SetIniFile(nullptr);
    FIni.reset();
    if (!FDir.empty()) std::filesystem::remove_all(FDir);
  }

 private:
  std::string FDir;
  std::unique_ptr<TIniFile> FIni;
};

// A drop reported after the session had looked for a fresh context (and told the stack the
// drops it had ended the association of) and before the link handed over the next link's
// first request: that request is kept for the next pass, which starts with a fresh context.
TEST_F(HdlcSessionStack, ARequestOfTheNextLinkWaitsForTheNextPass) {
  Pty pty;
  ASSERT_TRUE(pty.Valid());
  std::mutex m;
  int drops = 0;
  TSessionStackCallbacks callbacks;
  callbacks.OnDisconnected = [&](TProtocolLayerAbstract*) {
    std::lock_guard<std::mutex> g(m);
    ++drops;
  };
  std::unique_ptr<TSessionStack> stack = MakeHDLCSessionStack(callbacks, pty.SlaveName);
  EXPECT_TRUE(stack->Lower().IsConnected());
  THdlcClient client(pty);
  const PduStr aarq = ApduFromXml(AarqXml({}));
  // What the session does at the start of each pass, once it has made a fresh context
  // where a drop asked for one.
  const auto pass = [&] { stack->DropsTaken(stack->Drops()); };

  pass();
  client.Connect();
  client.Disconnect();
  // The link reports the drop before it takes the next frame.
  client.Connect();
  ASSERT_TRUE(client.SendFrame(fkI, kRequestLLC + aarq));
  TTransferContext stale;
  EXPECT_THROW(stack->Top().Rec(&stale), ENoResponse);
  {
    std::lock_guard<std::mutex> g(m);
    EXPECT_EQ(drops, 1);
  }

  pass();
  TTransferContext fresh;
  EXPECT_EQ(stack->Top().Rec(&fresh), aarq);
  EXPECT_EQ(fresh.ClientId, 16);
  EXPECT_EQ(fresh.ServerId, 1);
  stack->Top().Send(&fresh, PduStr("\x61\x00", 2));
  TFrame answer = client.Receive();
  EXPECT_EQ(answer.Kind(), fkI);
  EXPECT_EQ(answer.FData, kResponseLLC + PduStr("\x61\x00", 2));

  // Without a drop the request goes straight through.
  pass();
  const PduStr get = ApduFromXml(SerialNumberGet());
  ASSERT_TRUE(client.SendFrame(fkI, kRequestLLC + get));
  EXPECT_EQ(stack->Top().Rec(&fresh), get);
  stack->Top().Send(&fresh, PduStr());
  NoResponseGenerated = true;
  EXPECT_EQ(client.Receive().Kind(), fkRR);
  stack.reset();
}

// A line that goes away ends the pass quietly, and the session at the end of the pass with
// the port's error. Asked again within the pass (a block transfer asks again when nothing
// came, and sends its blocks once more), the stack ends the request as at a drop instead of
// answering with nothing again, which would send the transfer round for ever.
TEST_F(HdlcSessionStack, ALineThatGoesAwayEndsThePassThenTheSession) {
  Pty pty;
  ASSERT_TRUE(pty.Valid());
  std::unique_ptr<TSessionStack> stack = MakeHDLCSessionStack(TSessionStackCallbacks(), pty.SlaveName);
  THdlcClient client(pty);
  client.Connect();
  stack->WaitForActivity(0);
  TTransferContext ctx;
  const auto receive = [&] {
    try {
      stack->Top().Rec(&ctx);
    } catch (const ENoResponse&) {
      return std::string("(no response)");
    } catch (const Exception& e) {
      return std::string(e.ClassName()) + ": " + e.Message();
    }
    return std::string("(received)");
  };
  auto received = std::async(std::launch::async, receive);
  pty.CloseMaster();
  const bool ended = received.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  AbortRequested = true;
  ASSERT_TRUE(ended);
  AbortRequested = false;
  EXPECT_EQ(received.get(), "(no response)");
  EXPECT_EQ(receive(), "EHDLCDisconnected: HDLC Disconnected");
  try {
    stack->WaitForActivity(0);
    ADD_FAILURE() << "the session goes on";
  } catch (const EProtocolLayerSerial& e) {
    EXPECT_EQ(e.Message(), "(1) " + SerialErrorText(EIO));
  }
  stack.reset();
}
