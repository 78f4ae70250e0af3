// What the tests of clients over a session with general block transfer share: the example
// meter offering it, the AARQ that proposes it, the blocks of the answers, the session's
// log printed on failure, and a fixture with the session on a pseudo-terminal. Its target
// defines ZV_EXAMPLES_DIR.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "apdu/apdu_views.h"
#include "apdu/cosem_pdu.h"
#include "server/gbt.h"
#include "support/hdlc_test_server.h"
#include "support/serial_test_support.h"
#include "support/test_client.h"
#include "support/test_server.h"

namespace zv::test::blocktransfer {

// The receive time-out of the sessions here.
inline constexpr int kTimeoutMs = 200;

inline const char* const kAccepted = "<AssociationResult Value=\"00\" />";
inline const char* const kSerialNumber = "\\12345678";

// The example meter with general block transfer in the conformance of every association.
inline std::string MeterWithBlockTransfer() {
  std::string m = ExampleMeter();
  const std::string bit = "<ConformanceBit Name=\"BlockTransferWithGetOrRead\" />";
  const std::string more = bit + "<ConformanceBit Name=\"GeneralBlockTransfer\" />";
  for (size_t at = m.find(bit); at != std::string::npos; at = m.find(bit, at + more.size())) m.replace(at, bit.size(), more);
  return m;
}

// The public client (16) or the reader (client 32, its password), with general block
// transfer and APDUs of at most 128 octets proposed.
inline TAarqOptions BlockAarq(bool Reader = false) {
  TAarqOptions o;
  o.MaxPduSize = 128;
  o.Conformance = {"Get", "Set", "Action", "SelectiveAccess", "BlockTransferWithGetOrRead", "GeneralBlockTransfer"};
  if (Reader) {
    o.Mechanism = "LOW_SECURITY";
    o.AuthenticationBit = true;
    o.AuthenticationValue = "12345678";
  }
  return o;
}

inline std::string SerialNumberGet() { return GetXml(1, "0000600100FF", 2); }
// The object list: a long answer, in blocks.
inline PduStr ObjectListGet() { return ApduFromXml(GetXml(15, "0000280000FF", 2)); }

inline bool IsBlock(const PduStr& Apdu) { return !Apdu.empty() && static_cast<uint8_t>(Apdu[0]) == 0xE0; }
// The block an APDU carries; BN -1 when it carries none.
inline TGBT BlockOf(const PduStr& Apdu) {
  TGBT g;
  g.BN = -1;
  if (IsBlock(Apdu))
    TGBTProtocol::GeneralBlockTransferToGBT(TCOSEMPDUHelper::AsGeneralBlockTransfer(*TCOSEMPDUHelper::MakeFromPdu(Apdu)),
                                            g);
  return g;
}
inline PduStr Encoded(const TGBT& g) { return TGeneralBlockTransferHelper::MakeAPDU(g)->Encode(); }

// Prints the session's log when the test has failed, for the reader of a rare failure.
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

// A session on a pseudo-terminal serving the meter with block transfer, whose receive
// time-out is that of these tests.
class TBlockTransferLineTest : public ::testing::Test {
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

  Pty Line;
  std::unique_ptr<THdlcServer> Server;
  std::unique_ptr<TLogOnFailure> Dump;
};

}  // namespace zv::test::blocktransfer
