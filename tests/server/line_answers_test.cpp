// Whatever a client sends over HDLC, the line answers it: a block of general block
// transfer that starts no request, an acknowledgement of a block never sent, a truncated or
// unknown APDU. Each frame gets its answer or RR, the client's poll is answered, and the
// next client is served.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>

#include "server/block_transfer_test_support.h"
#include "server/gbt.h"
#include "support/hdlc_client.h"
#include "support/serial_test_support.h"
#include "support/test_client.h"

using namespace zv;
using namespace zv::test;
using namespace zv::test::blocktransfer;

namespace {

// How long a client waits for each frame of the server: generous, as time is not tested.
constexpr int kResponseMs = 5000;
// The server speaks only when polled: a line whose client had each frame answered is quiet.
constexpr int kQuietMs = 50;

class LineAnswers : public TBlockTransferLineTest {
 protected:
  // A fresh client links up, associates and reads the serial number.
  void NextClientIsServed() {
    THdlcClient next(Line);
    next.ResponseMs = kResponseMs;
    int skipped = 0;
    ASSERT_TRUE(next.Link(skipped, kQuietMs));
    const std::string aare = Flat(next.RequestXml(AarqXml({})));
    ASSERT_NE(aare.find(kAccepted), std::string::npos) << aare;
    const std::string serial = next.RequestXml(SerialNumberGet());
    EXPECT_NE(serial.find(kSerialNumber), std::string::npos) << serial;
  }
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

// A client takes block 1 of a long answer, acknowledges it with a window of 2 or 3, reads
// block 2 and sends a request instead of polling for the rest of the window: the first
// APDU it reads is the answer to that request, and nothing of the old answer follows.
TEST_F(LineAnswers, ARequestInTheMiddleOfAWindowGetsItsOwnAnswerFirst) {
  THdlcClient client(Line);
  client.ResponseMs = kResponseMs;
  client.Connect();
  ASSERT_NE(Flat(client.RequestXml(AarqXml(BlockAarq()))).find(kAccepted), std::string::npos);
  for (const int window : {2, 3}) {
    SCOPED_TRACE(Format("window %d", window));
    const int started = Log().CountOf("*** New service started by peer");
    ASSERT_EQ(BlockOf(client.Request(ObjectListGet())).BN, 1);
    const TGBT second = BlockOf(client.Request(Encoded(TGBT{true, false, window, 1, 1, PduStr()})));
    ASSERT_EQ(second.BN, 2);
    ASSERT_TRUE(second.STR);
    const std::string serial = client.RequestXml(SerialNumberGet());
    EXPECT_NE(serial.find(kSerialNumber), std::string::npos) << serial;
    EXPECT_EQ(AnswerXml(client.Poll()), "<no answer>");
    EXPECT_TRUE(Log().WaitForCount("*** New service started by peer", started + 1));
  }
}

// The reader (client 32, with its password) has linked and associated; the public client
// sends frames on the same line without a link of its own: a GET of what only the reader
// may read, a poll in the middle of the reader's answer in segments, a poll in the middle
// of a window of blocks. None of them is answered with anything of the reader's link or
// association, and the reader goes on undisturbed after each; the public client is served
// once it links up. (The session waits 10 s for a silent client's next block, so no block
// is sent again while the line is watched for what the public client gets.)
TEST(LineAnswersToAClientWithoutALink, NothingOfAnothersLinkReachesIt) {
  constexpr int kNothingMs = 300;
  Pty line;
  ASSERT_TRUE(line.Valid());
  const TSettings settings = {{"EDITReceiveTimeout", "10000"}};
  THdlcServer server(line.SlaveName, &settings, MeterWithBlockTransfer());
  ASSERT_TRUE(server.Start());
  TLogOnFailure dump(server.Log());
  THdlcClient reader(line, 32);
  reader.ResponseMs = kResponseMs;
  reader.Connect();
  // Blocks of up to 160 octets: each in two segments, and the object list in several.
  TAarqOptions aarq = BlockAarq(true);
  aarq.MaxPduSize = 160;
  ASSERT_NE(Flat(reader.RequestXml(AarqXml(aarq))).find(kAccepted), std::string::npos);
  THdlcClient stranger(line, 16);
  stranger.ResponseMs = kResponseMs;
  const auto nothingForTheStranger = [&](TFrameKind Kind, const PduStr& Info) {
    ASSERT_TRUE(stranger.SendFrame(Kind, Info));
    TFrame f;
    EXPECT_FALSE(stranger.ReceiveWithin(f, kNothingMs)) << "the server sent " << f.AsPduHexStr();
  };
  const std::string customerData = GetXml(1, "0000600A01FF", 2);
  const char* const kValue = "<LongUnsigned Value=\"0005\" />";

  // A GET of the reader's data.
  nothingForTheStranger(fkI, kRequestLLC + ApduFromXml(customerData));
  EXPECT_NE(Flat(reader.RequestXml(customerData)).find(kValue), std::string::npos);

  // A poll in the middle of the reader's answer in segments: block 1 of the object list.
  reader.BetweenSegments = [&] { nothingForTheStranger(fkRR, PduStr()); };
  ASSERT_EQ(BlockOf(reader.Request(ObjectListGet())).BN, 1);
  EXPECT_EQ(reader.Segments.size(), 2u);
  reader.BetweenSegments = nullptr;

  // A poll in the middle of a window: block 3 waits for the reader's poll.
  ASSERT_EQ(BlockOf(reader.Request(Encoded(TGBT{true, false, 2, 1, 1, PduStr()}))).BN, 2);
  nothingForTheStranger(fkRR, PduStr());
  nothingForTheStranger(fkI, kRequestLLC + ApduFromXml(customerData));
  EXPECT_EQ(BlockOf(reader.Poll()).BN, 3);
  EXPECT_NE(Flat(reader.RequestXml(customerData)).find(kValue), std::string::npos);
  EXPECT_TRUE(stranger.InfoRead.empty());
  EXPECT_EQ(server.Log().CountOf("*** Disconnected"), 0);

  // Linked, the public client is served: the reader's link ends.
  int skipped = 0;
  ASSERT_TRUE(stranger.Link(skipped, kQuietMs));
  EXPECT_EQ(skipped, 0);
  ASSERT_NE(Flat(stranger.RequestXml(AarqXml({}))).find(kAccepted), std::string::npos);
  EXPECT_NE(Flat(stranger.RequestXml(SerialNumberGet())).find(kSerialNumber), std::string::npos);
  EXPECT_EQ(Flat(stranger.RequestXml(customerData)).find(kValue), std::string::npos);
  EXPECT_TRUE(server.Stop());
}

// A client that leaves in the middle of a block transfer, with DISC or as the next
// client's SNRM ends its link, is one drop, and the log tells it once: never more
// "HDLC Disconnected" lines than "*** Disconnected" lines, and one for each drop in a
// block transfer (a drop while the session waits for a request is told too, unless it
// came before the session's receive began).
TEST_F(LineAnswers, ADropInTheMiddleOfABlockTransferIsLoggedOnce) {
  constexpr int kRounds = 8;
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE(Format("round %d", round));
    THdlcClient reader(Line);
    reader.ResponseMs = kResponseMs;
    int skipped = 0;
    ASSERT_TRUE(reader.Link(skipped, kQuietMs));
    ASSERT_NE(Flat(reader.RequestXml(AarqXml(BlockAarq()))).find(kAccepted), std::string::npos);
    ASSERT_EQ(BlockOf(reader.Request(ObjectListGet())).BN, 1);
    if (round % 2) reader.Disconnect();
    NextClientIsServed();
  }
  // Every line of the drops comes before the answer to the last client's GET: four
  // requests a round.
  ASSERT_TRUE(Log().WaitForCount("SENT:", 4 * kRounds));
  // The reader of each round dropped, and the public client of each round but the last.
  const int drops = 2 * kRounds - 1;
  EXPECT_EQ(Log().CountOf("*** Disconnected"), drops);
  const int told = Log().CountOf("*** EXCEPTION *** HDLC Disconnected");
  EXPECT_LE(told, drops);
  EXPECT_GE(told, kRounds);
}

// Over TCP the block that starts no request gets no answer either; the log tells so, and
// the client's next request and the next client are served.
TEST(LineAnswersOverTcp, ABlockThatStartsNoRequestLeavesTheConnectionServed) {
  TTestServer server(MeterWithBlockTransfer(), {{"EDITReceiveTimeout", std::to_string(kTimeoutMs)}});
  ASSERT_TRUE(server.Start());
  TLogOnFailure dump(server.Log());
  for (const char* hex : {"E0 81 0001 0000 00", "E0 82 0001 0001 00"}) {
    SCOPED_TRACE(hex);
    const int unanswered = server.Log().CountOf("No response generated");
    TTestClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", server.Port()));
    ASSERT_NE(Flat(client.RequestXml(AarqXml(BlockAarq()))).find(kAccepted), std::string::npos);
    ASSERT_TRUE(client.SendApdu(HexStrToByteStr(hex)));
    EXPECT_TRUE(server.Log().WaitForCount("No response generated", unanswered + 1));
    EXPECT_NE(Flat(client.RequestXml(SerialNumberGet())).find(kSerialNumber), std::string::npos);
  }
  TTestClient next;
  ASSERT_TRUE(next.Connect("127.0.0.1", server.Port()));
  EXPECT_NE(Flat(next.RequestXml(AarqXml({}))).find(kAccepted), std::string::npos);
  EXPECT_NE(Flat(next.RequestXml(SerialNumberGet())).find(kSerialNumber), std::string::npos);
}

namespace {

PduStr Octets(std::initializer_list<int> Values) {
  PduStr s;
  for (const int v : Values) s.push_back(static_cast<char>(v));
  return s;
}

PduStr U32(uint32_t Value) { return Octets({int(Value >> 24), int(Value >> 16 & 0xFF), int(Value >> 8 & 0xFF), int(Value & 0xFF)}); }

// A block of raw data as the with-datablock requests carry it: last block, number, data.
PduStr DataBlock(bool Last, uint32_t Number, const PduStr& Data) {
  return Octets({Last ? 1 : 0}) + U32(Number) + Octets({static_cast<int>(Data.size())}) + Data;
}

// Random sequences of what a client may send over a link: blocks of general block transfer
// with any control, numbers and data, acknowledgements of blocks never sent, requests with
// data blocks (GET, SET and ACTION), truncated and unknown APDUs, a long answer begun,
// polls, DISC and SNRM. Each step's frame is answered, and so is the poll after it.
class TRandomClient {
 public:
  TRandomClient(const Pty& Line, uint32_t Seed) : FClient(Line), FRng(Seed) { FClient.ResponseMs = kResponseMs; }

  std::string Steps;

  // One step; false once something went wrong.
  bool Step() {
    switch (Pick(20)) {
      case 0: case 1: case 2: case 3: case 4: case 5: Request("block", Block()); break;
      case 6: Request("list", ObjectListGet()); break;
      case 7: Request("get", ApduFromXml(SerialNumberGet())); break;
      case 8: case 9: case 10: Request("with data block", WithDataBlock()); break;
      case 11: case 12: {
        const PduStr whole = Choose({Block(), WithDataBlock(), ApduFromXml(SerialNumberGet()), ApduFromXml(AarqXml(BlockAarq()))});
        Request("truncated", whole.substr(0, 1 + Pick(static_cast<int>(whole.size()) - 1)));
        break;
      }
      case 13: {
        PduStr unknown = Octets({Choose({0x00, 0x01, 0x07, 0x0F, 0x55, 0x9A, 0xD9, 0xE1, 0xFF})});
        for (int n = Pick(7); n > 0; --n) unknown.push_back(static_cast<char>(Pick(256)));
        Request("unknown", unknown);
        break;
      }
      case 14: case 15: Steps += " poll"; Take(FClient.Poll()); break;
      case 16: Steps += " DISC"; FClient.Disconnect(); Relink(); break;
      case 17: Relink(); break;
      default: Request("AARQ", ApduFromXml(AarqXml(BlockAarq()))); break;
    }
    if (::testing::Test::HasFailure()) return false;
    // Whatever the step was, the client's poll is answered.
    Take(FClient.Poll());
    return !::testing::Test::HasFailure();
  }

  void Relink() {
    Steps += " SNRM";
    FClient.Connect();
    FLast = 0;
    if (Pick(2)) Request("AARQ", ApduFromXml(AarqXml(BlockAarq())));
  }

 private:
  int Pick(int N) { return N > 0 ? static_cast<int>(FRng() % static_cast<uint32_t>(N)) : 0; }
  template <class T>
  T Choose(std::initializer_list<T> Items) {
    return *(Items.begin() + Pick(static_cast<int>(Items.size())));
  }

  void Request(const char* Name, const PduStr& Apdu) {
    Steps += std::string(" ") + Name + " " + ByteStrToHexStr(Apdu.substr(0, 12)) + (Apdu.size() > 12 ? ".." : "");
    Take(FClient.Request(Apdu));
  }
  // Keeps the number of the server's last block seen.
  void Take(const PduStr& Answer) {
    const TGBT g = BlockOf(Answer);
    if (g.BN > 0) FLast = g.BN;
  }

  PduStr Block() {
    TGBT g;
    g.LB = Pick(2);
    g.STR = Pick(2);
    g.W = Choose({0, 1, 2, 3, 63});
    g.BN = Choose({0, 1, 2, 3, FLast + 1, 0xFFFF});
    g.BNA = Choose({0, 1, 2, FLast, FLast + 1, FLast + 7, 0xFFFF});
    if (Pick(2)) {
      const PduStr get = ApduFromXml(SerialNumberGet());
      const int at = Pick(static_cast<int>(get.size()));
      g.BD = get.substr(at, 1 + Pick(static_cast<int>(get.size()) - at));
    }
    return Encoded(g);
  }

  PduStr WithDataBlock() {
    const PduStr data = Choose({PduStr(), Octets({0x09, 0x04, 0x41, 0x42}), Octets({0x09, 0x04, 0x41, 0x42, 0x43, 0x44}),
                                Octets({0x12, 0x00})});
    const bool last = Pick(2);
    const uint32_t number = Choose<uint32_t>({0, 1, 2, 0xFFFFFFFF});
    const PduStr attribute = Octets({0x00, 0x01, 0x00, 0x00, 0x60, 0x01, 0x00, 0xFF, 0x02});
    const PduStr method = Octets({0x00, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0xFF, 0x01});
    switch (Pick(6)) {
      case 0: return Octets({0xC0, 0x02, 0xC1}) + U32(number);
      case 1: return Octets({0xC1, 0x02, 0xC1}) + attribute + Octets({0x00}) + DataBlock(last, number, data);
      case 2: return Octets({0xC1, 0x03, 0xC1}) + DataBlock(last, number, data);
      case 3: return Octets({0xC3, 0x04, 0xC1}) + method + DataBlock(last, number, data);
      case 4: return Octets({0xC3, 0x06, 0xC1}) + DataBlock(last, number, data);
      default: return Octets({0xC3, 0x02, 0xC1}) + U32(number);
    }
  }

  THdlcClient FClient;
  std::mt19937 FRng;
  int FLast = 0;  // the server's last block seen
};

}  // namespace

// Whatever a client sends, in whatever order, each of its frames and its poll after it are
// answered, and after each sequence a new client is served.
TEST_F(LineAnswers, WhateverAClientSendsItsPollIsAnswered) {
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    TRandomClient random(Line, seed);
    random.Steps = Format("seed %u:", seed);
    random.Relink();
    for (int step = 0; step < 20; ++step) {
      SCOPED_TRACE(random.Steps);
      if (!random.Step()) return;
    }
    SCOPED_TRACE(random.Steps);
    NextClientIsServed();
    if (HasFailure()) return;
  }
}
