// One client after another: whatever the client before was doing when it left (a long answer
// in blocks half taken, a request in blocks half sent, a window it was sent again after a
// silence), the next client meets nothing of it, over HDLC on a pseudo-terminal and over TCP.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apdu/cosem_pdu.h"
#include "foundation/globals.h"
#include "foundation/ini_file.h"
#include "server/application_process.h"
#include "server/block_transfer_test_support.h"
#include "server/gbt.h"
#include "server/settings.h"
#include "support/hdlc_client.h"
#include "support/hdlc_test_server.h"
#include "support/serial_test_support.h"
#include "support/test_client.h"
#include "support/test_server.h"

using namespace zv;
using namespace zv::test;
using namespace zv::test::blocktransfer;

namespace {

// A client silent for longer than the receive time-out has fallen silent.
constexpr int kSilentMs = 3 * kTimeoutMs;

// The client's acknowledgement of the server's block BNA, with the client's window: its
// block BN, which has no data and ends the client's side.
PduStr Acknowledgement(int BN, int BNA, int Window) { return Encoded(TGBT{true, false, Window, BN, BNA, PduStr()}); }

// The lines that Sent picks out after the Drop-th "*** Disconnected" line; -1 when there is
// no such line.
int SentAfterDrop(const std::vector<std::string>& Lines, int Drop, const std::function<bool(const std::string&)>& Sent) {
  int drops = 0, n = -1;
  for (const std::string& l : Lines) {
    if (l.find("*** Disconnected") != std::string::npos && ++drops == Drop) n = 0;
    else if (n >= 0 && Sent(l)) ++n;
  }
  return n;
}

// The blocks the wrapper took to send after the Drop-th "*** Disconnected" line, once they
// were the TCP layer's; -1 when there is no such line. The block transfer logs a block
// before it hands it over, so a window sent again as its client leaves may be logged after
// the drop and then refused, reaching nobody.
int BlocksTakenAfterDrop(const std::vector<std::string>& Lines, int Drop) {
  return SentAfterDrop(Lines, Drop, [](const std::string& l) {
    const size_t length = l.find("Wrapper: Sent ");
    if (length == std::string::npos) return false;
    // "Wrapper: Sent Src=1, Dst=32, Len=122 E0...": the APDU follows the length.
    const size_t apdu = l.find(' ', l.find("Len=", length));
    return apdu != std::string::npos && l.compare(apdu + 1, 2, "E0") == 0;
  });
}

// The blocks of general block transfer that reached a client over HDLC: the I frames it
// read whose APDU, after the LLC header, is one.
int BlocksRead(const THdlcClient& Client) {
  int n = 0;
  for (const PduStr& info : Client.InfoRead)
    if (info.compare(0, kResponseLLC.size(), kResponseLLC) == 0 && IsBlock(info.substr(kResponseLLC.size()))) ++n;
  return n;
}

class NextClientOverHdlc : public TBlockTransferLineTest {};

}  // namespace

// The reader takes the first block of its object list, acknowledges it with a window of 1
// to 5, as client libraries do, falls silent past the receive time-out (the server sends
// its window again) and leaves, with DISC or without a word. The public client that links
// up at once gets its own AARE first, and nothing of the reader's answer ever.
TEST_F(NextClientOverHdlc, MeetsNothingOfTheBlocksOfTheClientBefore) {
  for (const bool disc : {true, false}) {
    for (int window = 1; window <= 5; ++window) {
      SCOPED_TRACE(Format("window %d, %s", window, disc ? "DISC" : "no DISC"));
      THdlcClient reader(Line, 32);
      reader.Connect();
      ASSERT_NE(reader.RequestXml(AarqXml(BlockAarq(true))).find(kAccepted), std::string::npos);
      const TGBT first = BlockOf(reader.Request(ObjectListGet()));
      ASSERT_EQ(first.BN, 1);
      ASSERT_FALSE(first.LB);
      const TGBT second = BlockOf(reader.Request(Acknowledgement(1, 1, window)));
      ASSERT_EQ(second.BN, 2);
      ASSERT_EQ(BlocksRead(reader), 2);  // the blocks the count below looks for
      std::this_thread::sleep_for(std::chrono::milliseconds(kSilentMs));
      const int drops = Log().CountOf("*** Disconnected");
      if (disc) reader.Disconnect();

      THdlcClient next(Line);
      next.Connect();
      const PduStr aare = next.Request(ApduFromXml(AarqXml({})));
      EXPECT_NE(Flat(AnswerXml(aare)).find(kAccepted), std::string::npos) << AnswerXml(aare);
      EXPECT_NE(next.RequestXml(SerialNumberGet()).find(kSerialNumber), std::string::npos);
      next.Disconnect();
      // The public client proposed no block transfer: a block on its line would be the
      // reader's.
      EXPECT_EQ(BlocksRead(next), 0);
      ASSERT_TRUE(Log().WaitForCount("*** Disconnected", drops + 2));
    }
  }
}

// Over HDLC the server speaks only when polled: the window it sends again once the client
// has been silent for the receive time-out answers the client's poll, not a request the
// client starts. A client that took the last block without acknowledging it and sends a
// new request gets the answer to that request; a client that stays in the stream and
// polls gets the window again, and the exchange goes on.
TEST_F(NextClientOverHdlc, AWindowSentAgainAnswersAPollOnly) {
  THdlcClient client(Line);
  client.Connect();
  ASSERT_NE(client.RequestXml(AarqXml(BlockAarq(false))).find(kAccepted), std::string::npos);

  // The last block taken and not acknowledged; a new request after a silence.
  TGBT block = BlockOf(client.Request(ObjectListGet()));
  ASSERT_EQ(block.BN, 1);
  for (int bn = 1; !block.LB && block.BN > 0; ++bn) block = BlockOf(client.Request(Acknowledgement(bn, block.BN, 1)));
  ASSERT_TRUE(block.LB);
  const int last = block.BN;
  ASSERT_GE(last, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(kSilentMs));
  const std::string answer = client.RequestXml(SerialNumberGet());
  EXPECT_NE(answer.find(kSerialNumber), std::string::npos) << answer;
  EXPECT_TRUE(Log().WaitForText("*** New service started by peer"));

  // In the stream: each block polled for after a silence comes again.
  block = BlockOf(client.Request(ObjectListGet()));
  ASSERT_EQ(block.BN, 1);
  int bn = 1;
  for (; !block.LB && block.BN > 0; ++bn) {
    const int taken = block.BN;
    block = BlockOf(client.Request(Acknowledgement(bn, taken, 1)));
    ASSERT_EQ(block.BN, taken + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(kSilentMs));
    EXPECT_EQ(BlockOf(client.Poll()).BN, taken + 1);
  }
  EXPECT_EQ(block.BN, last);
  // The last block acknowledged ends the exchange; the link goes on.
  EXPECT_EQ(AnswerXml(client.Request(Acknowledgement(bn, last, 1))), "<no answer>");
  const std::string next = client.RequestXml(SerialNumberGet());
  EXPECT_NE(next.find(kSerialNumber), std::string::npos) << next;
  EXPECT_EQ(Log().CountOf("HDLC Disconnected"), 0);
}

// The same over TCP: the reader's window, sent again after its silence, goes nowhere once
// it has closed, and the client after it meets its own AARE first.
TEST(NextClient, OverTcpMeetsNothingOfTheBlocksOfTheClientBefore) {
  TTestServer server(MeterWithBlockTransfer(), {{"EDITReceiveTimeout", std::to_string(kTimeoutMs)}});
  ASSERT_TRUE(server.Start());
  TLogOnFailure dump(server.Log());
  for (int window = 1; window <= 5; ++window) {
    SCOPED_TRACE(Format("window %d", window));
    const int drops = server.Log().CountOf("*** Disconnected");
    {
      TTestClient reader;
      reader.ClientSAP = 32;
      ASSERT_TRUE(reader.Connect("127.0.0.1", server.Port()));
      ASSERT_NE(Flat(reader.RequestXml(AarqXml(BlockAarq(true)))).find(kAccepted), std::string::npos);
      ASSERT_TRUE(reader.SendApdu(ObjectListGet()));
      ASSERT_EQ(BlockOf(reader.ReceiveApdu()).BN, 1);
      ASSERT_TRUE(reader.SendApdu(Acknowledgement(1, 1, window)));
      ASSERT_EQ(BlockOf(reader.ReceiveApdu()).BN, 2);
      std::this_thread::sleep_for(std::chrono::milliseconds(kSilentMs));
    }
    TTestClient next;
    ASSERT_TRUE(next.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(next.SendApdu(ApduFromXml(AarqXml({}))));
    const PduStr aare = next.ReceiveApdu();
    EXPECT_NE(Flat(AnswerXml(aare)).find(kAccepted), std::string::npos) << AnswerXml(aare);
    EXPECT_NE(Flat(next.RequestXml(SerialNumberGet())).find(kSerialNumber), std::string::npos);
    next.Close();
    ASSERT_TRUE(server.Log().WaitForCount("*** Disconnected", drops + 2));
    EXPECT_EQ(BlocksTakenAfterDrop(server.Log().Lines(), drops + 1), 0);
  }
  EXPECT_EQ(server.Log().CountOf("*** EXCEPTION"), 0);
  EXPECT_TRUE(server.Log().Contains("Wrapper: Sent"));  // the lines the count above reads
}

namespace {

// A session stack played by the test: client A's requests, A's drop at one chosen point of
// a pass, then client B's requests. As the TCP layer holds the next client, B comes only
// once the session has told the stack that it ended the association of A's drop.
class TPlayedStack final : public TSessionStack {
 public:
  enum TPoint { BeforeTheCount, AfterTheCount, WhenTheDropsAreTaken, AtTheConnectedTest, InAReceive };

  TPlayedStack(const TSessionStackCallbacks& Callbacks, TPoint Point, std::vector<PduStr> A, std::vector<PduStr> B)
      : FCallbacks(Callbacks), FPoint(Point), FLower(*this), FTop(*this) {
    FRequests[0] = std::move(A);
    FRequests[1] = std::move(B);
  }

  TProtocolLayerAbstract& Top() override { return FTop; }
  TProtocolLayerAbstract& Lower() override { return FLower; }
  void WaitForActivity(int64_t) override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
  uint64_t Drops() const override {
    const uint64_t before = FDrops;
    DropAt(BeforeTheCount);
    const uint64_t after = FDrops;
    DropAt(AfterTheCount);
    return FPoint == AfterTheCount ? before : after;
  }
  void DropsTaken(uint64_t Count) override {
    DropAt(WhenTheDropsAreTaken);
    FTaken = Count;
  }

  // The answers to B's requests, once each has one (at most 10 s).
  std::vector<PduStr> AnswersOfB() {
    std::unique_lock<std::mutex> g(FMutex);
    FCv.wait_for(g, std::chrono::seconds(10), [this] { return FAnswers[1].size() >= FRequests[1].size(); });
    return FAnswers[1];
  }
  std::vector<PduStr> AnswersOfA() {
    std::lock_guard<std::mutex> g(FMutex);
    return FAnswers[0];
  }

 private:
  class TLower final : public TProtocolLayerAbstract {
   public:
    explicit TLower(TPlayedStack& S) : FS(S) {}
    bool IsConnected() override {
      FS.DropAt(AtTheConnectedTest);
      return !FS.FDropped || FS.FTaken >= FS.FDrops;
    }

   private:
    TPlayedStack& FS;
  };
  class TTop final : public TProtocolLayerAbstract {
   public:
    explicit TTop(TPlayedStack& S) : FS(S) {}
    PduStr Rec(TLinkAddresses* TransferContext) override {
      FS.DropAt(InAReceive);
      const int client = FS.FDropped ? 1 : 0;
      if (FS.FNext[client] >= FS.FRequests[client].size() || !FS.FLower.IsConnected()) throw ENoResponse();
      TransferContext->ClientId = 16;
      TransferContext->ServerId = 1;
      return FS.FRequests[client][FS.FNext[client]++];
    }
    void Send(TLinkAddresses*, const PduStr& s) override {
      {
        std::lock_guard<std::mutex> g(FS.FMutex);
        FS.FAnswers[FS.FDropped ? 1 : 0].push_back(s);
      }
      FS.FCv.notify_all();
    }

   private:
    TPlayedStack& FS;
  };

  // A leaves at the chosen point, once it has its answers.
  void DropAt(TPoint Point) const {
    if (Point != FPoint || FDropped) return;
    {
      std::lock_guard<std::mutex> g(FMutex);
      if (FAnswers[0].size() < FRequests[0].size()) return;
    }
    FDropped = true;
    if (FCallbacks.OnDisconnected) FCallbacks.OnDisconnected(const_cast<TLower*>(&FLower));
    ++FDrops;
  }

  TSessionStackCallbacks FCallbacks;
  TPoint FPoint;
  std::vector<PduStr> FRequests[2];
  size_t FNext[2] = {0, 0};
  mutable std::mutex FMutex;
  std::condition_variable FCv;
  std::vector<PduStr> FAnswers[2];
  mutable bool FDropped = false;
  mutable uint64_t FDrops = 0;
  uint64_t FTaken = 0;
  TLower FLower;
  TTop FTop;
};

}  // namespace

// Wherever in a pass a client's drop lands (before the session counts the drops, between
// counting them and making the fresh context, when it tells the stack, at the connected
// test or in a receive), the next client is served from a fresh association: its AARQ is
// accepted, and its association lasts.
TEST(NextClient, ADropAnywhereInAPassLeavesNoAssociationBehind) {
  char dir[] = "/tmp/zv_nextclient_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  {
    TIniFile ini(std::string(dir) + "/settings.ini");
    ini.WriteString("FormPreferences", "RBTCPSelected", "1");
    TFormPreferences::SetIniFile(&ini);
    TLogPump log;
    TLogicalDeviceWrapper holder;
    holder.SetLogicalDevice(TMiscHelpers::MakeLogicalDevice(ExampleMeter()));
    const std::vector<PduStr> requests = {ApduFromXml(AarqXml({})), ApduFromXml(SerialNumberGet())};
    const std::pair<TPlayedStack::TPoint, const char*> points[] = {
        {TPlayedStack::BeforeTheCount, "before the count"},
        {TPlayedStack::AfterTheCount, "after the count"},
        {TPlayedStack::WhenTheDropsAreTaken, "when the drops are taken"},
        {TPlayedStack::AtTheConnectedTest, "at the connected test"},
        {TPlayedStack::InAReceive, "in a receive"}};
    for (const auto& row : points) {
      const TPlayedStack::TPoint point = row.first;
      SCOPED_TRACE(row.second);
      std::atomic<TPlayedStack*> stack{nullptr};
      TApplicationProcessOptions options;
      options.DeviceHolder = &holder;
      options.MakeStack = [&](const TSessionStackCallbacks& Callbacks) {
        auto s = std::make_unique<TPlayedStack>(Callbacks, point, requests, requests);
        stack = s.get();
        return std::unique_ptr<TSessionStack>(std::move(s));
      };
      TApplicationProcess process(options);
      AbortRequested = false;
      process.Run(TApplicationProcessJob{});
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!stack && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_TRUE(stack.load());
      const std::vector<PduStr> b = stack.load()->AnswersOfB();
      const std::vector<PduStr> a = stack.load()->AnswersOfA();
      AbortRequested = true;
      for (const std::vector<PduStr>& answers : {a, b}) {
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_NE(Flat(AnswerXml(answers[0])).find(kAccepted), std::string::npos) << AnswerXml(answers[0]);
        EXPECT_NE(Flat(AnswerXml(answers[1])).find(kSerialNumber), std::string::npos) << AnswerXml(answers[1]);
      }
    }
    TFormPreferences::SetIniFile(nullptr);
  }
  std::filesystem::remove_all(dir);
}

namespace {

std::string GetNextXml(uint32_t BlockNumber) {
  return "<GetRequest><GetRequestForNextDataBlock><InvokeIdAndPriority Value=\"C1\" /><BlockNumber Value=\"" +
         IntToHex(BlockNumber, 8) + "\" /></GetRequestForNextDataBlock></GetRequest>";
}

// A block of a get-response with data block: its number, and whether it is the last.
bool DataBlockOf(const PduStr& Apdu, uint32_t& Number, bool& Last) {
  if (Apdu.size() < 8 || static_cast<uint8_t>(Apdu[0]) != 0xC4 || Apdu[1] != 2) return false;
  Last = Apdu[3] != 0;
  Number = 0;
  for (int i = 4; i < 8; ++i) Number = Number << 8 | static_cast<uint8_t>(Apdu[i]);
  return true;
}

// One client of a walk, over HDLC or TCP.
class TWalkClient {
 public:
  virtual ~TWalkClient() = default;
  virtual bool Connect() = 0;
  // Sends an APDU and answers the first APDU that comes back (empty for none).
  virtual PduStr Request(const PduStr& Apdu) = 0;
  // The same for an APDU that must be answered: its answer is waited for however busy the
  // machine is.
  virtual PduStr Answer(const PduStr& Apdu) { return Request(Apdu); }
  // Sends an APDU and leaves its answer unread.
  virtual void Tell(const PduStr& Apdu) = 0;
  // The next APDU the server has for the client (over HDLC: its poll); empty for none.
  virtual PduStr Next() = 0;
  // Leaves with a word (DISC over HDLC, a release over TCP), before the connection ends.
  virtual void Leave() = 0;
};

class THdlcWalkClient final : public TWalkClient {
 public:
  THdlcWalkClient(const Pty& P, int Address) : FClient(P, Address) {}
  bool Connect() override {
    int skipped = 0;
    return FClient.Link(skipped);
  }
  PduStr Request(const PduStr& Apdu) override { return FClient.Request(Apdu); }
  void Tell(const PduStr& Apdu) override {
    if (Apdu.size() + 3 <= kMaxInfo) FClient.SendFrame(fkI, kRequestLLC + Apdu);
  }
  PduStr Next() override { return FClient.Poll(); }
  void Leave() override { FClient.Disconnect(); }

 private:
  THdlcClient FClient;
};

class TTcpWalkClient final : public TWalkClient {
 public:
  TTcpWalkClient(int Port, int SAP) : FPort(Port) { FClient.ClientSAP = SAP; }
  bool Connect() override { return FClient.Connect("127.0.0.1", FPort); }
  // A request the server may leave unanswered (a block in the middle of a stream, the
  // acknowledgement of the last block) costs this wait; an answer that comes later is read
  // by the next step.
  PduStr Request(const PduStr& Apdu) override {
    FClient.SendApdu(Apdu);
    return FClient.ReceiveApdu(500);
  }
  PduStr Answer(const PduStr& Apdu) override {
    FClient.SendApdu(Apdu);
    return FClient.ReceiveApdu();
  }
  void Tell(const PduStr& Apdu) override { FClient.SendApdu(Apdu); }
  PduStr Next() override { return FClient.ReceiveApdu(50); }
  void Leave() override { FClient.SendApdu(ApduFromXml(RlrqXml())); }

 private:
  TTestClient FClient;
  int FPort;
};

// Clients one after another: each links up and must first get its own AARE and then its
// serial number; then it reads a long answer in blocks (general block transfer with a
// window of 1 to 5, or get-response with data blocks), sends a request in blocks, polls
// and falls silent, in a random order, and is killed at a random moment: with a word or
// without, and maybe before it reads the answer to its last request. Failures name the
// walk's steps.
void WalkClients(const std::function<std::unique_ptr<TWalkClient>(int SAP)>& Make, int Clients, uint32_t Seed) {
  std::mt19937 rng(Seed);
  const auto chance = [&](int Percent) { return static_cast<int>(rng() % 100) < Percent; };
  std::string steps;
  for (int n = 0; n < Clients; ++n) {
    const bool reader = chance(50);
    const bool gbt = chance(75);
    const int pdu = std::array<int, 3>{128, 256, 512}[rng() % 3];
    steps = Format("seed %u, client %d: %s, %s, PDU %d;", Seed, n, reader ? "reader" : "public",
                   gbt ? "block transfer" : "data blocks", pdu);
    SCOPED_TRACE(steps);
    std::unique_ptr<TWalkClient> c = Make(reader ? 32 : 16);
    ASSERT_TRUE(c->Connect());
    TAarqOptions aarq = BlockAarq(reader);
    aarq.MaxPduSize = pdu;
    if (!gbt) aarq.Conformance.pop_back();
    // The client before may still be served until its going is seen: the first answers
    // are waited for.
    const PduStr aare = c->Answer(ApduFromXml(AarqXml(aarq)));
    ASSERT_NE(Flat(AnswerXml(aare)).find(kAccepted), std::string::npos) << AnswerXml(aare);
    const PduStr serial = c->Answer(ApduFromXml(SerialNumberGet()));
    ASSERT_NE(Flat(AnswerXml(serial)).find(kSerialNumber), std::string::npos) << AnswerXml(serial);

    int last = 0;          // the server's last block seen
    int own = 0;           // the client's last block number
    uint32_t next = 0;     // the data block asked for next
    bool inBlocks = false;
    const auto take = [&](const PduStr& Answer) {
      const TGBT g = BlockOf(Answer);
      if (g.BN > last) last = g.BN;
      uint32_t number = 0;
      bool lastBlock = false;
      if (DataBlockOf(Answer, number, lastBlock)) {
        inBlocks = !lastBlock;
        next = number;
      }
    };
    for (int step = 0; step < 12 && !chance(15); ++step) {
      switch (rng() % 5) {
        case 0:
          steps += " list";
          last = own = 0;
          take(c->Request(ObjectListGet()));
          break;
        case 1:
          if (last > 0) {
            const int window = 1 + static_cast<int>(rng() % 5);
            steps += Format(" ack %d w%d", last, window);
            take(c->Request(Acknowledgement(++own, last, window)));
          } else if (inBlocks) {
            steps += Format(" next %u", next);
            take(c->Request(ApduFromXml(GetNextXml(next))));
          }
          break;
        case 2:
          steps += " poll";
          take(c->Next());
          break;
        case 3: {
          const int ms = static_cast<int>(rng() % (3 * kTimeoutMs / 2));
          steps += Format(" silent %d", ms);
          std::this_thread::sleep_for(std::chrono::milliseconds(ms));
          break;
        }
        case 4:
          if (gbt) {
            // The serial number's GET in blocks of 5 octets, each with more to come or not.
            const PduStr get = ApduFromXml(SerialNumberGet());
            steps += " request in blocks";
            last = own = 0;
            for (size_t at = 0, bn = 1; at < get.size(); at += 5, ++bn) {
              const bool lb = at + 5 >= get.size();
              take(c->Request(Encoded(TGBT{lb, !lb && chance(50), 1, static_cast<int>(bn), 0, get.substr(at, 5)})));
              if (chance(10)) break;
            }
          }
          break;
      }
    }
    if (chance(30)) {
      steps += " unread";
      c->Tell(last > 0 ? Acknowledgement(++own, last, 1) : ObjectListGet());
    } else if (chance(50)) {
      steps += " leaves";
      c->Leave();
    }
    steps += " killed";
  }
}

}  // namespace

// Clients killed at random moments of their block transfers leave nothing to the next
// client, over HDLC and over TCP.
TEST_F(NextClientOverHdlc, ClientsKilledAtRandomLeaveNothingBehind) {
  WalkClients([&](int SAP) { return std::make_unique<THdlcWalkClient>(Line, SAP); }, 24, 69);
  EXPECT_EQ(Log().CountOf("AARQ received in Associated state"), 0);
}

TEST(NextClient, OverTcpClientsKilledAtRandomLeaveNothingBehind) {
  TTestServer server(MeterWithBlockTransfer(), {{"EDITReceiveTimeout", std::to_string(kTimeoutMs)}});
  ASSERT_TRUE(server.Start());
  TLogOnFailure dump(server.Log());
  WalkClients([&](int SAP) { return std::make_unique<TTcpWalkClient>(server.Port(), SAP); }, 24, 69);
  EXPECT_EQ(server.Log().CountOf("AARQ received in Associated state"), 0);
}
