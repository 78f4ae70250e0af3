// Whatever a client sends over HDLC, the line answers it: a block of general block
// transfer that starts no request, an acknowledgement of a block never sent, a truncated or
// unknown APDU. Each frame gets its answer or RR, the client's poll is answered, and the
// next client is served.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "apdu/cosem_pdu.h"
#include "foundation/globals.h"
#include "server/gbt.h"
#include "support/hdlc_client.h"
#include "support/hdlc_test_server.h"
#include "support/serial_test_support.h"
#include "support/test_client.h"
#include "support/test_server.h"

using namespace zv;
using namespace zv::test;

namespace {

// The receive time-out of the sessions here.
constexpr int kTimeoutMs = 200;
// How long a client waits for each frame of the server: generous, as time is not tested.
constexpr int kResponseMs = 5000;

const char* const kAccepted = "<AssociationResult Value=\"00\" />";
const char* const kSerialNumber = "\\12345678";

// The example meter with general block transfer in the conformance of every association.
std::string MeterWithBlockTransfer() {
  std::string m = ExampleMeter();
  const std::string bit = "<ConformanceBit Name=\"BlockTransferWithGetOrRead\" />";
  const std::string more = bit + "<ConformanceBit Name=\"GeneralBlockTransfer\" />";
  for (size_t at = m.find(bit); at != std::string::npos; at = m.find(bit, at + more.size())) m.replace(at, bit.size(), more);
  return m;
}

TAarqOptions BlockAarq() {
  TAarqOptions o;
  o.MaxPduSize = 128;
  o.Conformance = {"Get", "Set", "Action", "SelectiveAccess", "BlockTransferWithGetOrRead", "GeneralBlockTransfer"};
  return o;
}

std::string SerialNumberGet() { return GetXml(1, "0000600100FF", 2); }

// Prints the session's log when the test has failed.
class TLogOnFailure {
 public:
  explicit TLogOnFailure(TLogPump& Log) : FLog(Log) {}
  ~TLogOnFailure() {
    if (!::testing::Test::HasFailure()) return;
    std::string text;
    for (const std::string& l : FLog.Lines()) text += l + "\n";
    std::fprintf(stderr, "The session's log:\n%s", text.c_str());
  }

 private:
  TLogPump& FLog;
};

class LineAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Line.Valid());
    const TSettings settings = {{"EDITReceiveTimeout", std::to_string(kTimeoutMs)}};
    Server = std::make_unique<THdlcServer>(Line.SlaveName, &settings, MeterWithBlockTransfer());
    ASSERT_TRUE(Server->Start());
    Dump = std::make_unique<TLogOnFailure>(Server->Log());
  }
  void TearDown() override {
    if (!Server) return;
    EXPECT_TRUE(Server->Stop());
    Dump.reset();
  }
  TLogPump& Log() { return Server->Log(); }

  // A fresh client links up, associates and reads the serial number.
  void NextClientIsServed() {
    THdlcClient next(Line);
    next.ResponseMs = kResponseMs;
    int skipped = 0;
    ASSERT_TRUE(next.Link(skipped));
    const std::string aare = Flat(next.RequestXml(AarqXml({})));
    ASSERT_NE(aare.find(kAccepted), std::string::npos) << aare;
    const std::string serial = next.RequestXml(SerialNumberGet());
    EXPECT_NE(serial.find(kSerialNumber), std::string::npos) << serial;
  }

  Pty Line;
  std::unique_ptr<THdlcServer> Server;
  std::unique_ptr<TLogOnFailure> Dump;
};

}  // namespace

// A block that ends a request of no octets (the acknowledgement of a block the server no
// longer sends, as a client sends it after it linked again in the middle of a read) gets
// RR; the client's polls, its GET and a new client's SNRM are answered, and the log tells
// that the request had no answer.
TEST_F(LineAnswers, ABlockThatStartsNoRequestGetsRR) {
  const char* const blocks[] = {"E0 81 0001 0000 00", "E0 82 0001 0001 00"};
  for (const char* hex : blocks) {
    SCOPED_TRACE(hex);
    THdlcClient client(Line);
    client.ResponseMs = kResponseMs;
    client.Connect();
    ASSERT_NE(Flat(client.RequestXml(AarqXml(BlockAarq()))).find(kAccepted), std::string::npos);
    const int unanswered = Log().CountOf("No response generated");
    EXPECT_EQ(AnswerXml(client.Request(HexStrToByteStr(hex))), "<no answer>");
    EXPECT_EQ(AnswerXml(client.Poll()), "<no answer>");
    const std::string serial = client.RequestXml(SerialNumberGet());
    EXPECT_NE(serial.find(kSerialNumber), std::string::npos) << serial;
    EXPECT_TRUE(Log().WaitForCount("No response generated", unanswered + 1));
    NextClientIsServed();
  }
}
