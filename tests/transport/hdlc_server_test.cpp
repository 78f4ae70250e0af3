#include "transport/hdlc_server_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/globals.h"
#include "platform/serial_port.h"
#include "support/serial_test_support.h"
#include "support/transport_test_support.h"
#include "transport/hdlc_frame.h"
#include "transport/serial_layer.h"

using namespace zv;
using zv::test::EventCounter;
using zv::test::FakeClock;
using zv::test::Hex;
using zv::test::Pty;

namespace {

const PduStr kParameters = Hex("81 80 14 05 02 00 80 06 02 00 80 07 04 00 00 00 01 08 04 00 00 00 01");
const PduStr kUA = Hex("7E A0 20 21 03 73 73 98") + kParameters + Hex("CE 6A 7E");
const PduStr kSNRM = Hex("7E A0 07 03 21 93 0F 01 7E");
const PduStr kAARQ =
    Hex("60 1D A1 09 06 07 60 85 74 05 08 01 01 BE 10 04 0E 01 00 00 00 06 5F 1F 04 00 00 7E 1F 04 B0");
const PduStr kAARE = Hex(
    "61 29 A1 09 06 07 60 85 74 05 08 01 01 A2 03 02 01 00 A3 05 A1 03 02 01 00 BE 10 04 0E 08 00 06 5F 1F 04 00 00 "
    "10 1D 00 EF 00 07");
const PduStr kGET = Hex("C0 01 C1 00 08 00 00 01 00 00 FF 02 00");
const PduStr kRequestLLC = Hex("E6 E6 00");
const PduStr kResponseLLC = Hex("E6 E7 00");

TFrameAddress Address(int Size, int Upper, int Lower = 0) {
  TFrameAddress a;
  a.FSize = Size;
  a.FUpper = static_cast<uint16_t>(Upper);
  a.FLower = static_cast<uint16_t>(Lower);
  return a;
}

// A frame of client 16 to the server's upper address 1, poll bit set.
TFrame ClientFrame(TFrameKind Kind) {
  TFrame f;
  f.SetKind(Kind);
  f.FPollFinal = true;
  f.FDstAddress = Address(1, 1);
  f.FSrcAddress = Address(1, 16);
  return f;
}

TFrame IFrame(int NS, int NR, const PduStr& Info, bool Segmented = false) {
  TFrame f = ClientFrame(fkI);
  f.FSSequenceNr = static_cast<uint8_t>(NS);
  f.FRSequenceNr = static_cast<uint8_t>(NR);
  f.FData = Info;
  f.FSegmented = Segmented;
  return f;
}

TFrame RR(int NR) {
  TFrame f = ClientFrame(fkRR);
  f.FRSequenceNr = static_cast<uint8_t>(NR);
  return f;
}

// The same frame from client 32, which set up no link.
TFrame FromClient32(TFrame Frame) {
  Frame.FSrcAddress = Address(1, 32);
  return Frame;
}

// The octets of a frame whose check sequence is wrong.
PduStr WithBadFcs(TFrame Frame) {
  PduStr octets = Frame.GetPDUByteStr();
  octets[octets.size() - 2] = static_cast<char>(octets[octets.size() - 2] ^ 1);
  return octets;
}

// Every wait lasts at most 50 real milliseconds and moves the clock on by as much: a frame
// cut short is given up at once, while octets already on their way still arrive within a
// wait.
class HurriedClock : public IClock {
 public:
  int64_t NowMs() const override { return Ms.load(); }
  int64_t WaitBudgetMs(int64_t Wait) const override {
    const int64_t real = std::min<int64_t>(Wait, 50);
    Ms += real;
    return real;
  }
  mutable std::atomic<int64_t> Ms{1000000};
};

// A clock that moves only when the test moves it. A wait lasts at most ChunkMs real
// milliseconds, so that the link soon looks at the clock again.
class ManualClock : public IClock {
 public:
  int64_t NowMs() const override { return Ms.load(); }
  int64_t WaitBudgetMs(int64_t Wait) const override { return std::min<int64_t>(Wait, ChunkMs); }
  std::atomic<int64_t> Ms{1000000};
  std::atomic<int64_t> ChunkMs{20};
};

// The serial port layer, counting the link's reads of it, and keeping the time-out of its
// last read that the layer may wake. Sleeps counts the reads that the layer may wake and
// that found nothing on the line: the link waits. While FailWith is set, every read of the
// port fails with that error, as the driver's.
class CountingSerial : public TProtocolLayerSerial {
 public:
  uint8_t GetByte(int TimeOutValue, bool& Timeout) override {
    ++Reads;
    return TProtocolLayerSerial::GetByte(TimeOutValue, Timeout);
  }
  TGetByteResult GetByteOrWake(int TimeOutValue, uint8_t& Octet) override {
    ++Reads;
    ++WakeableReads;
    LastWakeableTimeOut = TimeOutValue;
    return TProtocolLayerSerial::GetByteOrWake(TimeOutValue, Octet);
  }
  // The link's stop has been asked for once this is told.
  void InterruptWaits() override {
    TProtocolLayerSerial::InterruptWaits();
    Interrupts.Add();
  }
  std::atomic<int> Reads{0};
  std::atomic<int> WakeableReads{0};
  std::atomic<int> LastWakeableTimeOut{0};
  EventCounter Interrupts;
  EventCounter Sleeps;
  std::atomic<int> FailWith{0};

 protected:
  int ReadPort(uint8_t& Value, int64_t TimeoutMs, int& Error, bool Wakeable) override {
    if (const int e = FailWith) {
      Error = e;
      return -1;
    }
    if (Wakeable && TimeoutMs > 0) Sleeps.Add();
    return TProtocolLayerSerial::ReadPort(Value, TimeoutMs, Error, Wakeable);
  }
};

// Ends the application-side waits of a test that stops early, so that its futures end.
struct AbortOnExit {
  ~AbortOnExit() { AbortRequested = true; }
};

PduStr Pattern(size_t Size) {
  PduStr s;
  for (size_t i = 0; i < Size; ++i) s.push_back(static_cast<char>(i * 7 + 1));
  return s;
}

class HdlcServerTest : public ::testing::Test {
 protected:
  HdlcServerTest() {
    AbortRequested = false;
    NoResponseGenerated = false;
    Serial.DevicePath = pty.SlaveName;
    Serial.SetShowTraffic(false);
    Link.Name = "HDLCServer";
    Link.SetSerialPort(&Serial);
    Link.LogProc = [this](const std::vector<std::string>& L) {
      {
        std::lock_guard<std::mutex> g(M);
        EXPECT_EQ(L.size(), 1u);
        Lines.insert(Lines.end(), L.begin(), L.end());
      }
      LinesCv.notify_all();
    };
    Link.OnDisconnectedProc = [this](TProtocolLayerAbstract* Sender) {
      EXPECT_EQ(Sender, &Link);
      Disconnects.Add();
    };
  }
  ~HdlcServerTest() override {
    Link.StopListening();
    AbortRequested = false;
    NoResponseGenerated = false;
  }

  void Start() {
    ASSERT_TRUE(pty.Valid());
    Link.StartListening();
  }
  // Time-outs of the link expire at once.
  void StartWithTestClock() {
    Serial.SetClock(Fake);
    Link.SetClock(Fake);
    Start();
  }

  void ToServer(TFrame Frame) { ASSERT_TRUE(pty.Write(Frame.GetPDUByteStr())); }
  TFrame FromServer(int Ms = 30000) {
    TFrame f;
    EXPECT_TRUE(pty.ReadFrame(f, Ms)) << "no frame from the server";
    return f;
  }
  void ExpectFromServer(TFrameKind Kind, int NR = 0, int NS = 0, const PduStr& Info = PduStr(), bool Segmented = false,
                        int Ms = 30000) {
    const TFrame f = FromServer(Ms);
    EXPECT_EQ(f.Kind(), Kind);
    EXPECT_TRUE(f.FPollFinal);
    EXPECT_EQ(f.FDstAddress, Address(1, 16));
    EXPECT_EQ(f.FSrcAddress, Address(1, 1));
    if (Kind == fkI || Kind == fkRR) {
      EXPECT_EQ(f.FRSequenceNr, NR);
    }
    if (Kind == fkI) {
      EXPECT_EQ(f.FSSequenceNr, NS);
    }
    EXPECT_EQ(f.FData, Info);
    EXPECT_EQ(f.FSegmented, Segmented);
  }
  // A receive on its own thread, started before this returns: "(received)" when a request
  // came, else the message of the disconnection that ended it.
  std::future<std::string> ReceiveInBackground() {
    std::promise<void> receiving;
    auto received = std::async(std::launch::async, [this, &receiving] {
      receiving.set_value();
      try {
        Link.Rec(&Ctx);
      } catch (const EHDLCDisconnected& e) {
        return e.Message();
      }
      return std::string("(received)");
    });
    receiving.get_future().wait();
    return received;
  }
  // A receive: "(received)" when a request came, else the port's error that ended it.
  std::string ReceivePortError() {
    try {
      Link.Rec(&Ctx);
    } catch (const EProtocolLayerSerial& e) {
      return e.Message();
    }
    return std::string("(received)");
  }
  void Connect() {
    ASSERT_TRUE(pty.Write(kSNRM));
    EXPECT_EQ(pty.ReadFrameOctets(), kUA);
  }
  // The first request of a link, taken by Rec and answered with Answer.
  void FirstRequestAnswered(const PduStr& Answer) {
    ToServer(IFrame(0, 0, kRequestLLC + kGET));
    EXPECT_EQ(Link.Rec(&Ctx), kGET);
    Link.Send(&Ctx, Answer);
    ExpectFromServer(fkI, 1, 0, kResponseLLC + Answer);
  }
  std::vector<std::string> LogLines() {
    std::lock_guard<std::mutex> g(M);
    return Lines;
  }
  // Waits until Line was logged Count times (at most 30 s).
  bool WaitLogged(const std::string& Line, int Count) {
    std::unique_lock<std::mutex> g(M);
    return LinesCv.wait_for(g, std::chrono::seconds(30),
                            [&] { return std::count(Lines.begin(), Lines.end(), Line) >= Count; });
  }
  bool Logged(const std::string& Line) {
    const auto lines = LogLines();
    return std::find(lines.begin(), lines.end(), Line) != lines.end();
  }

  // Declared first: the link thread uses them until the link is gone.
  std::mutex M;
  std::condition_variable LinesCv;
  std::vector<std::string> Lines;
  EventCounter Disconnects;
  FakeClock Fake;
  HurriedClock Hurried;
  ManualClock Manual;
  Pty pty;
  CountingSerial Serial;
  TProtocolLayerHDLCServer Link;
  TLinkAddresses Ctx;
};

TEST_F(HdlcServerTest, SnrmIsAnsweredByUaWithTheFixedLinkParameters) {
  Start();
  EXPECT_EQ(Link.State(), hlNDM);
  ASSERT_TRUE(pty.Write(kSNRM));
  EXPECT_EQ(pty.ReadFrameOctets(), kUA);
  // Whatever the client proposes, the answer carries the same parameters. An SNRM on a
  // link begins a new one: the old link ends first, as at DISC.
  TFrame snrm = ClientFrame(fkSNRM);
  snrm.FData = Hex("81 80 10 05 01 F8 06 02 04 00 07 04 00 00 00 07 08 01 07");
  ToServer(snrm);
  EXPECT_EQ(pty.ReadFrameOctets(), kUA);
  ToServer(RR(0));
  ExpectFromServer(fkRR);
  EXPECT_EQ(Link.State(), hlNRM);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            "HDLC NDM",
                            "HDLC Rec. SNRM  ",
                            "HDLC Sent UA  " + ByteStrToHexStr(kParameters),
                            "HDLC NRM",
                            "HDLC Rec. SNRM  " + ByteStrToHexStr(snrm.FData),
                            "HDLC NDM",
                            "HDLC Sent UA  " + ByteStrToHexStr(kParameters),
                            "HDLC NRM",
                            "HDLC Rec. RR  ",
                            "HDLC Sent RR  ",
                        }));
  EXPECT_TRUE(Link.IsConnected());
  EXPECT_EQ(Disconnects.Count(), 1);
}

TEST_F(HdlcServerTest, DiscWithoutALinkIsAnsweredByDm) {
  Start();
  ToServer(ClientFrame(fkDISC));
  EXPECT_EQ(pty.ReadFrameOctets(), Hex("7E A0 07 21 03 1F 6B E9 7E"));
  // Other frames get no answer without a link: the UA below is the first frame back.
  ToServer(RR(0));
  ToServer(IFrame(0, 0, kRequestLLC + kGET));
  Connect();
  EXPECT_EQ(Disconnects.Count(), 0);
}

TEST_F(HdlcServerTest, AssociationAndGetInIFrames) {
  Start();
  Connect();
  ToServer(IFrame(0, 0, kRequestLLC + kAARQ));
  EXPECT_EQ(Link.Rec(&Ctx), kAARQ);
  EXPECT_EQ(Ctx.ClientId, 16);
  EXPECT_EQ(Ctx.ServerId, 1);
  Link.Send(&Ctx, kAARE);
  ExpectFromServer(fkI, 1, 0, kResponseLLC + kAARE);

  ToServer(IFrame(1, 1, kRequestLLC + kGET));
  EXPECT_EQ(Link.Rec(&Ctx), kGET);
  const PduStr answer = Hex("C4 01 C1 00 09 06 00 00 00 00 00 00");
  Link.Send(&Ctx, answer);
  ExpectFromServer(fkI, 2, 1, kResponseLLC + answer);

  // A first information field without the LLC header is handed over as it is.
  ToServer(IFrame(2, 2, kGET));
  EXPECT_EQ(Link.Rec(&Ctx), kGET);
  Link.Send(&Ctx, answer);
  ExpectFromServer(fkI, 3, 2, kResponseLLC + answer);
  EXPECT_TRUE(Logged("HDLC Rec. I  " + ByteStrToHexStr(kRequestLLC + kAARQ)));
  EXPECT_TRUE(Logged("HDLC Sent I  " + ByteStrToHexStr(kResponseLLC + kAARE)));
}

TEST_F(HdlcServerTest, ALongAnswerGoesOutInSegmentsOfAtMost128Octets) {
  Start();
  Connect();
  ToServer(IFrame(0, 0, kRequestLLC + kGET));
  EXPECT_EQ(Link.Rec(&Ctx), kGET);
  const PduStr answer = Pattern(300);
  const PduStr sent = kResponseLLC + answer;  // the LLC header counts: 303 octets
  Link.Send(&Ctx, answer);
  ExpectFromServer(fkI, 1, 0, sent.substr(0, 128), true);
  ToServer(RR(1));
  ExpectFromServer(fkI, 1, 1, sent.substr(128, 128), true);
  ToServer(RR(2));
  ExpectFromServer(fkI, 1, 2, sent.substr(256), false);
  EXPECT_EQ(sent.size() - 256, 47u);
  // Nothing more to send: a poll is answered by RR.
  ToServer(RR(3));
  ExpectFromServer(fkRR, 1);
  EXPECT_TRUE(Logged("HDLC Sent I Seg. " + ByteStrToHexStr(sent.substr(0, 128))));
}

TEST_F(HdlcServerTest, ASegmentedRequestIsJoinedOnce) {
  Start();
  Connect();
  const PduStr request = Pattern(200);
  const PduStr first = kRequestLLC + request.substr(0, 125);
  ToServer(IFrame(0, 0, first, true));
  ExpectFromServer(fkRR, 1);
  // The same segment again, with its old N(S): acknowledged, not joined.
  ToServer(IFrame(0, 0, first, true));
  ExpectFromServer(fkRR, 1);
  ToServer(IFrame(1, 0, request.substr(125)));
  EXPECT_EQ(Link.Rec(&Ctx), request);
  Link.Send(&Ctx, Hex("C4"));
  ExpectFromServer(fkI, 2, 0, kResponseLLC + Hex("C4"));
}

TEST_F(HdlcServerTest, AnIFrameWithoutAnApduIsAcknowledged) {
  Start();
  Connect();
  // Nothing reaches the application, so the link waits for no answer.
  ToServer(IFrame(0, 0, kRequestLLC));
  ExpectFromServer(fkRR, 1);
  ToServer(IFrame(1, 0, PduStr()));
  ExpectFromServer(fkRR, 2);
  ToServer(IFrame(2, 0, kRequestLLC + kGET));
  EXPECT_EQ(Link.Rec(&Ctx), kGET);
  Link.Send(&Ctx, Hex("C4"));
  ExpectFromServer(fkI, 3, 0, kResponseLLC + Hex("C4"));
}

TEST_F(HdlcServerTest, AnRrWithAWrongNrIsRefusedWithFrmr) {
  Start();
  Connect();
  ToServer(RR(3));
  ExpectFromServer(fkFRMR);
  ASSERT_TRUE(Disconnects.WaitFor(1));
  // The link is down: DISC gets DM.
  ToServer(ClientFrame(fkDISC));
  ExpectFromServer(fkDM);
  EXPECT_EQ(Disconnects.Count(), 1);
}

TEST_F(HdlcServerTest, AnOverLongIFrameIsRefusedWithFrmr) {
  Start();
  Connect();
  // 128 information octets are the most, LLC header included.
  const PduStr longest = kRequestLLC + Pattern(125);
  ToServer(IFrame(0, 0, longest));
  EXPECT_EQ(Link.Rec(&Ctx), longest.substr(3));
  Link.Send(&Ctx, Hex("C4"));
  ExpectFromServer(fkI, 1, 0, kResponseLLC + Hex("C4"));
  ToServer(IFrame(1, 1, longest + "x"));
  ExpectFromServer(fkFRMR);
  ASSERT_TRUE(Disconnects.WaitFor(1));
  ToServer(ClientFrame(fkDISC));
  ExpectFromServer(fkDM);
}

TEST_F(HdlcServerTest, DiscEndsTheLinkAndTheWaitingReceive) {
  Start();
  auto received = ReceiveInBackground();
  AbortOnExit guard;
  // A receive that starts after a drop waits for the next link; should it have started
  // only after this one dropped, the next drop ends it.
  int drops = 0;
  while (drops < 2) {
    Connect();
    ToServer(ClientFrame(fkDISC));
    EXPECT_EQ(pty.ReadFrameOctets(), kUA);
    ++drops;
    if (received.wait_for(std::chrono::seconds(drops > 1 ? 30 : 5)) == std::future_status::ready) break;
  }
  ASSERT_EQ(received.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(received.get(), "HDLC Disconnected");
  // Without a link DISC gets DM, and no further notification.
  ToServer(ClientFrame(fkDISC));
  ExpectFromServer(fkDM);
  EXPECT_EQ(Disconnects.Count(), drops);
  EXPECT_TRUE(Logged("HDLC NDM"));
}

TEST_F(HdlcServerTest, ARequestOnTheNextLinkIsNotLostWithTheDrop) {
  Start();
  Connect();
  auto received = ReceiveInBackground();
  AbortOnExit guard;
  // The drop, a new link and its first request, possibly before the receive has woken.
  ToServer(ClientFrame(fkDISC));
  EXPECT_EQ(pty.ReadFrameOctets(), kUA);
  Connect();
  ToServer(IFrame(0, 0, kRequestLLC + kGET));
  ASSERT_EQ(received.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const std::string first = received.get();
  if (first == "HDLC Disconnected") {
    auto again = std::async(std::launch::async, [this] { return Link.Rec(&Ctx); });
    ASSERT_EQ(again.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(again.get(), kGET);
  }
  Link.Send(&Ctx, Hex("C4"));
  ExpectFromServer(fkI, 1, 0, kResponseLLC + Hex("C4"));
}

TEST_F(HdlcServerTest, FramesForOtherAddressesAreIgnored) {
  Start();
  struct Row {
    TFrameAddress Dst, Src;
    bool Rejected;  // refused as a frame, not just not ours
  } ignored[] = {
      {Address(1, 1), Address(2, 16, 1), true},     // two-octet source address
      {Address(1, 5), Address(1, 16), true},        // reserved upper address
      {Address(2, 1, 1), Address(1, 16), false},    // another lower (physical) address
      {Address(4, 1, 16), Address(1, 16), false},
  };
  for (const Row& r : ignored) {
    TFrame snrm = ClientFrame(fkSNRM);
    snrm.FDstAddress = r.Dst;
    snrm.FSrcAddress = r.Src;
    ToServer(snrm);
  }
  Connect();
  for (const Row& r : ignored) {
    TFrame rr = RR(0);
    rr.FDstAddress = r.Dst;
    rr.FSrcAddress = r.Src;
    ToServer(rr);
  }
  // Lower address 0 is this server's: answered, with the addresses as received.
  TFrame rr = RR(0);
  rr.FDstAddress = Address(2, 1, 0);
  ToServer(rr);
  const TFrame answer = FromServer();
  EXPECT_EQ(answer.Kind(), fkRR);
  EXPECT_EQ(answer.FSrcAddress, Address(2, 1, 0));
  EXPECT_EQ(answer.FDstAddress, Address(1, 16));
  int rejected = 0;
  for (const auto& l : LogLines()) rejected += l == "HDLC Frame rejected";
  EXPECT_EQ(rejected, 4);
}

TEST_F(HdlcServerTest, SilenceDropsTheLink) {
  StartWithTestClock();
  Connect();
  ASSERT_TRUE(Disconnects.WaitFor(1));
  EXPECT_GE(Fake.Waited.load(), 120000);
  Link.StopListening();
  const auto lines = LogLines();
  const auto nrm = std::find(lines.begin(), lines.end(), "HDLC NRM");
  ASSERT_NE(nrm, lines.end());
  EXPECT_NE(std::find(nrm, lines.end(), "HDLC NDM"), lines.end());
  // In disconnected mode silence changes nothing, and nothing was sent but the UA.
  EXPECT_EQ(Disconnects.Count(), 1);
  EXPECT_FALSE(pty.Readable(0));
  EXPECT_EQ(Link.State(), hlIdle);
}

TEST_F(HdlcServerTest, ABrokenFrameLeavesNothingBehind) {
  StartWithTestClock();
  // A broken SNRM, then silence: the silence does not make it count. (Its closing flag
  // opens a frame that the silence ends: the second rejection.)
  ASSERT_TRUE(pty.Write(Hex("7E A0 07 03 21 93 0F 02 7E")));
  ASSERT_TRUE(WaitLogged("HDLC Frame rejected", 2));
  ToServer(ClientFrame(fkDISC));
  ExpectFromServer(fkDM);
}

TEST_F(HdlcServerTest, AJoinedRequestHasALimit) {
  Start();
  Connect();
  const PduStr segment = Pattern(128);
  size_t joined = 0;
  int ns = 0;
  ToServer(IFrame(ns, 0, segment, true));
  joined += segment.size();
  ExpectFromServer(fkRR, 1);
  while (joined + segment.size() <= TProtocolLayerHDLCServer::kMaxRequestSize) {
    ns = (ns + 1) % 8;
    ToServer(IFrame(ns, 0, segment, true));
    joined += segment.size();
    ExpectFromServer(fkRR, (ns + 1) % 8);
  }
  ToServer(IFrame((ns + 1) % 8, 0, segment, true));
  ExpectFromServer(fkFRMR);
  ASSERT_TRUE(Disconnects.WaitFor(1));
}

TEST_F(HdlcServerTest, BadInputNeverDerailsTheLink) {
  // Broken octets, each followed by an SNRM in the same write: the SNRM is answered.
  const PduStr noise = Hex("12 34 7E 56 9A 7E A5 FF 00 11");
  PduStr longNoise = Hex("7E A7 FF");
  for (int i = 0; i < 2045; ++i) longNoise.push_back(static_cast<char>(i % 0x7D));
  // Thirty openings of frames of the longest length, each taking in the ones behind it.
  PduStr falseStarts;
  for (int i = 0; i < 30; ++i) falseStarts += Hex("7E A7 FF");
  TFrame withInfo = ClientFrame(fkSNRM);
  withInfo.FData = kParameters;
  PduStr wrongFcs = withInfo.GetPDUByteStr();
  wrongFcs[wrongFcs.size() - 2] = static_cast<char>(wrongFcs[wrongFcs.size() - 2] ^ 1);
  struct Row {
    const char* Name;
    PduStr Octets;
    std::vector<std::string> Log;  // lines logged for the broken octets
  } rows[] = {
      {"shorter than its header",
       Hex("7E A0 03 03 21"),
       {"HDLC Frame too short for its header (5)", "HDLC Frame rejected"}},
      {"length 0", Hex("7E A0 00"),
       {"HDLC Frame length subfield value (0) does not match frame length (1)", "HDLC Frame rejected"}},
      {"bad HCS", Hex("7E A0 07 03 21 93 0F 02 7E"), {"HDLC Illegal HCS", "HDLC Frame rejected"}},
      {"bad FCS", wrongFcs, {"HDLC Illegal FCS", "HDLC Frame rejected"}},
      {"cut short", Hex("7E A0 07 03 21"), {"HDLC Illegal HCS", "HDLC Frame rejected"}},
      {"noise without a flag", Hex("00 01 02 03"), {"HDLC Illegal opening flag", "HDLC Frame rejected"}},
      {"flags", Hex("7E 7E 7E"), {}},
      {"a flag in the middle of noise", noise,
       {"HDLC Illegal opening flag", "HDLC Frame rejected", "HDLC Illegal frame type", "HDLC Frame rejected",
        "HDLC Illegal opening flag", "HDLC Frame rejected", "HDLC Frame rejected"}},
      {"a frame of the longest length", longNoise, {"HDLC Illegal HCS", "HDLC Frame rejected"}},
      {"false starts", falseStarts, std::vector<std::string>(30, "HDLC Frame rejected")},
  };
  Serial.SetClock(Hurried);
  Link.SetClock(Hurried);
  Start();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const size_t before = LogLines().size();
    ASSERT_TRUE(pty.Write(r.Octets + kSNRM));
    EXPECT_EQ(pty.ReadFrameOctets(), kUA);
    const auto lines = LogLines();
    std::vector<std::string> logged(lines.begin() + static_cast<long>(before), lines.end());
    // What the broken octets left in the log, up to the SNRM's own line.
    const auto snrm = std::find(logged.begin(), logged.end(), "HDLC Rec. SNRM  ");
    ASSERT_NE(snrm, logged.end());
    std::vector<std::string> reasons;
    for (auto it = logged.begin(); it != snrm; ++it)
      if (*it != "HDLC NDM" && *it != "HDLC NRM") reasons.push_back(*it);
    EXPECT_EQ(reasons, r.Log);
  }
}

TEST_F(HdlcServerTest, BytesTricklingInOneAtATime) {
  Link.SetInterFrameTimeout(20000);
  Start();
  ASSERT_TRUE(pty.Trickle(kSNRM));
  EXPECT_EQ(pty.ReadFrameOctets(), kUA);
  ASSERT_TRUE(pty.Trickle(IFrame(0, 0, kRequestLLC + kAARQ).GetPDUByteStr()));
  EXPECT_EQ(Link.Rec(&Ctx), kAARQ);
  Link.Send(&Ctx, kAARE);
  ExpectFromServer(fkI, 1, 0, kResponseLLC + kAARE);
}

TEST_F(HdlcServerTest, RequestsWithoutAnAnswerReleaseTheLinkAtOnce) {
  Start();
  Connect();
  // The flag is set as soon as the request is taken, many times over: no setting is lost
  // and none waits for a poll interval (a lost one would leave the client without RR).
  int ns = 0;
  for (int i = 0; i < 20; ++i, ns = (ns + 1) % 8) {
    ToServer(IFrame(ns, 0, kRequestLLC + kGET));
    EXPECT_EQ(Link.Rec(&Ctx), kGET);
    NoResponseGenerated = true;
    ExpectFromServer(fkRR, (ns + 1) % 8, 0, PduStr(), false, 10000);
  }
  // An empty Send releases the link too; the answer that still comes goes out on the next
  // poll.
  ToServer(IFrame(ns, 0, kRequestLLC + kGET));
  EXPECT_EQ(Link.Rec(&Ctx), kGET);
  Link.Send(&Ctx, "");
  ExpectFromServer(fkRR, (ns + 1) % 8, 0, PduStr(), false, 10000);
  EXPECT_FALSE(Link.HasDataToSend());
  Link.Send(&Ctx, Hex("C4 01"));
  EXPECT_TRUE(Link.HasDataToSend());
  ToServer(RR(0));
  ExpectFromServer(fkI, (ns + 1) % 8, 0, kResponseLLC + Hex("C4 01"));
}

TEST_F(HdlcServerTest, AnAnswerForALinkThatDroppedReachesNoLaterLink) {
  // The client leaves with DISC, or goes away without a word and the next one's SNRM
  // ends its link.
  int drops = 0;
  for (const bool disc : {true, false}) {
    SCOPED_TRACE(disc ? "DISC" : "SNRM alone");
    Start();
    Connect();
    ToServer(IFrame(0, 0, kRequestLLC + kGET));
    EXPECT_EQ(Link.Rec(&Ctx), kGET);
    // No answer yet: the link is released, and the client leaves.
    Link.Send(&Ctx, "");
    ExpectFromServer(fkRR, 1);
    if (disc) {
      ToServer(ClientFrame(fkDISC));
      EXPECT_EQ(pty.ReadFrameOctets(), kUA);
    }
    // The next client links up before the first one's answer is ready; the old link has
    // dropped once either way.
    Connect();
    ASSERT_TRUE(Disconnects.WaitFor(++drops));
    EXPECT_EQ(Disconnects.Count(), drops);
    Link.Send(&Ctx, Hex("C4 01"));
    EXPECT_FALSE(Link.HasDataToSend());
    ToServer(IFrame(0, 0, kRequestLLC + kGET));
    EXPECT_EQ(Link.Rec(&Ctx), kGET);
    Link.Send(&Ctx, Hex("C4 02"));
    ExpectFromServer(fkI, 1, 0, kResponseLLC + Hex("C4 02"));
    Link.StopListening();
  }
}

// An exchange of several APDUs belongs to the link of its request: once that link has
// ended (DISC, or the next client's SNRM alone), the exchange's receive ends without
// taking the next link's request, and nothing of the exchange reaches the next link: no
// answer, no block sent again, and no "no answer" that would release the next link's
// request with RR.
TEST_F(HdlcServerTest, AnExchangeEndsWithTheLinkOfItsRequest) {
  const PduStr next = Hex("C0 01 C2 00 08 00 00 01 00 00 FF 02 00");
  int drops = 0;
  for (const bool disc : {true, false}) {
    SCOPED_TRACE(disc ? "DISC" : "SNRM alone");
    Start();
    Connect();
    FirstRequestAnswered(Hex("E0 01"));
    EXPECT_NO_THROW(Link.CheckPeer(&Ctx));
    if (disc) {
      ToServer(ClientFrame(fkDISC));
      EXPECT_EQ(pty.ReadFrameOctets(), kUA);
    }
    Connect();
    ASSERT_TRUE(Disconnects.WaitFor(++drops));
    ToServer(IFrame(0, 0, kRequestLLC + next));
    ASSERT_TRUE(WaitLogged("HDLC Rec. I  " + ByteStrToHexStr(kRequestLLC + next), drops));
    EXPECT_THROW(Link.RecWithin(&Ctx, 60000), EHDLCDisconnected);
    EXPECT_THROW(Link.CheckPeer(&Ctx), EHDLCDisconnected);
    Link.Send(&Ctx, Hex("E0 02"));
    Link.SendWhenPolled(&Ctx, Hex("E0 01"));
    Link.Send(&Ctx, "");
    NoResponseGenerated = true;
    // RR would follow a "no answer" within the link's grace of 200 ms.
    EXPECT_FALSE(pty.Readable(500));
    EXPECT_FALSE(Link.HasDataToSend());
    // The next link's request waits for the next Rec, and is answered.
    EXPECT_EQ(Link.Rec(&Ctx), next);
    EXPECT_NO_THROW(Link.CheckPeer(&Ctx));
    Link.Send(&Ctx, Hex("C4 02"));
    ExpectFromServer(fkI, 1, 0, kResponseLLC + Hex("C4 02"));
    Link.StopListening();
  }
}

// Octets the client did not ask for (a window sent again on silence) wait for its poll: RR
// takes them, a frame that starts a request drops them and gets its own answer, and none
// are queued while a request waits to be taken.
TEST_F(HdlcServerTest, OctetsSentWhenPolledAnswerAPollOnly) {
  Start();
  Connect();
  FirstRequestAnswered(Hex("E0 01"));
  Link.SendWhenPolled(&Ctx, Hex("E0 01"));
  ToServer(RR(1));
  ExpectFromServer(fkI, 1, 1, kResponseLLC + Hex("E0 01"));

  Link.SendWhenPolled(&Ctx, Hex("E0 01"));
  EXPECT_TRUE(Link.HasDataToSend());
  ToServer(IFrame(1, 2, kRequestLLC + kGET));
  EXPECT_EQ(Link.RecWithin(&Ctx, 60000), kGET);
  Link.Send(&Ctx, Hex("C4 01"));
  ExpectFromServer(fkI, 2, 2, kResponseLLC + Hex("C4 01"));

  // Sent again while a request comes (before or after the link hands it over): the
  // request's answer is its own, and nothing is left for the next poll.
  ToServer(IFrame(2, 3, kRequestLLC + kGET));
  Link.SendWhenPolled(&Ctx, Hex("E0 01"));
  EXPECT_EQ(Link.RecWithin(&Ctx, 60000), kGET);
  Link.Send(&Ctx, Hex("C4 02"));
  ExpectFromServer(fkI, 3, 3, kResponseLLC + Hex("C4 02"));
  ToServer(RR(4));
  ExpectFromServer(fkRR, 3);
}

// The client's silence is counted from its last I frame, but never from before the wait
// began: a wait that starts late (after a long answer over a slow line, longer than the
// time-out in all) waits its whole time.
TEST_F(HdlcServerTest, SilenceIsCountedFromTheStartOfTheWaitAtTheEarliest) {
  Link.SetClock(Fake);
  Start();
  Connect();
  FirstRequestAnswered(Hex("E0 01"));
  Fake.Ms += 10000;
  const int64_t start = Fake.Ms;
  EXPECT_EQ(Link.RecWithin(&Ctx, 300), PduStr());
  EXPECT_GE(Fake.Ms - start, 300);
}

// A frame cut short leaves the line silent inside a frame; the first octet of the next
// frame ends that silence, so its further octets are waited for as usual, also when the
// link was stopped and started again in between.
TEST_F(HdlcServerTest, AFrameAfterOneCutShortIsWaitedForAsUsual) {
  Link.SetInterFrameTimeout(500);
  int rejected = 0;
  for (const bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "started again" : "running");
    Start();
    ASSERT_TRUE(pty.Write(Hex("7E A0 07 03 21")));
    ASSERT_TRUE(WaitLogged("HDLC Frame rejected", ++rejected));
    if (restart) {
      Link.StopListening();
      Start();
    }
    for (const char c : kSNRM) {
      ASSERT_TRUE(pty.Write(PduStr(1, c)));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(pty.ReadFrameOctets(3000), kUA);
    Link.StopListening();
  }
}

TEST_F(HdlcServerTest, StoppingWhileTheLinkWaitsForAnAnswer) {
  Start();
  Connect();
  ToServer(IFrame(0, 0, kRequestLLC + kGET));
  EXPECT_EQ(Link.Rec(&Ctx), kGET);
  // The link waits for the answer; a stop ends that wait without a disconnect notification.
  Link.StopListening();
  EXPECT_EQ(Link.State(), hlIdle);
  EXPECT_FALSE(Serial.IsConnected());
  EXPECT_EQ(Disconnects.Count(), 0);
  EXPECT_EQ(LogLines().back(), "HDLC Idle");
  // And it starts again.
  Link.StartListening();
  Connect();
  ToServer(IFrame(0, 0, kRequestLLC + kGET));
  EXPECT_EQ(Link.Rec(&Ctx), kGET);
  Link.Send(&Ctx, Hex("C4"));
  ExpectFromServer(fkI, 1, 0, kResponseLLC + Hex("C4"));
}

// A request that the link handed over and nobody took is gone when the link is stopped:
// started again, the link hands over the next request and no old one.
TEST_F(HdlcServerTest, ALinkStartedAgainKeepsNoRequestOfItsLastRun) {
  Start();
  Connect();
  ToServer(IFrame(0, 0, kRequestLLC + kAARQ));
  ASSERT_TRUE(WaitLogged("HDLC Rec. I  " + ByteStrToHexStr(kRequestLLC + kAARQ), 1));
  Link.StopListening();
  Link.StartListening();
  std::promise<void> receiving;
  auto received = std::async(std::launch::async, [this, &receiving] {
    receiving.set_value();
    return Link.Rec(&Ctx);
  });
  AbortOnExit guard;
  receiving.get_future().wait();
  Connect();
  ToServer(IFrame(0, 0, kRequestLLC + kGET));
  ASSERT_EQ(received.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(ByteStrToHexStr(received.get()), ByteStrToHexStr(kGET));
  // Nor an answer that waits for the client's poll.
  Link.Send(&Ctx, "");
  ExpectFromServer(fkRR, 1);
  Link.Send(&Ctx, Hex("C4 01"));
  EXPECT_TRUE(Link.HasDataToSend());
  Link.StopListening();
  Link.StartListening();
  EXPECT_FALSE(Link.HasDataToSend());
}

// Octets read ahead are not the next run's: the link is stopped while it looks at a frame
// found inside a broken one, with a SNRM after it; started again, it answers the client's
// DISC with DM, as a link that saw no SNRM.
TEST_F(HdlcServerTest, ALinkStartedAgainKeepsNoOctetsReadAhead) {
  std::mutex m;
  std::condition_variable cv;
  bool held = false, release = false;
  Link.LogProc = [&](const std::vector<std::string>& L) {
    if (L.empty() || L[0].rfind("HDLC Rec. UI", 0) != 0) return;
    std::unique_lock<std::mutex> g(m);
    held = true;
    cv.notify_all();
    cv.wait(g, [&] { return release; });
  };
  Start();
  Connect();
  // A frame format of 80 octets around a UI frame and a SNRM, which the broken frame's
  // checks reject; the frames inside are looked at again from its first inner flag.
  PduStr inside = ClientFrame(fkUI).GetPDUByteStr() + kSNRM;
  PduStr broken = Hex("7E A0 50") + inside;
  broken += PduStr(82 - 1 - broken.size(), '\x55') + Hex("7E");
  ASSERT_TRUE(pty.Write(broken));
  {
    std::unique_lock<std::mutex> g(m);
    ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(30), [&] { return held; }));
  }
  const int interrupts = Serial.Interrupts.Count();
  auto stopped = std::async(std::launch::async, [this] { Link.StopListening(); });
  ASSERT_TRUE(Serial.Interrupts.WaitFor(interrupts + 1));
  {
    std::lock_guard<std::mutex> g(m);
    release = true;
  }
  cv.notify_all();
  stopped.get();
  Link.StartListening();
  ToServer(ClientFrame(fkDISC));
  ExpectFromServer(fkDM);
}

// A line whose device goes away (the client's end closes) ends the link: it falls idle
// and reads the dead line no more, a receive waiting for a request ends with the port's
// error, which gives the system's reason, and so does every later one. Started again on
// the device plugged in again, the link serves.
TEST_F(HdlcServerTest, ALineThatGoesAwayEndsTheLink) {
  Start();
  Connect();
  auto received = std::async(std::launch::async, [this] { return ReceivePortError(); });
  AbortOnExit guard;
  pty.CloseMaster();
  ASSERT_EQ(received.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const std::string error = "(1) " + SerialErrorText(EIO);
  EXPECT_EQ(received.get(), error);
  ASSERT_TRUE(WaitLogged("HDLC Idle", 1));
  EXPECT_EQ(Link.State(), hlIdle);
  EXPECT_EQ(Disconnects.Count(), 0);
  // No read is tried again (a retry would come within a tenth of a second).
  const int reads = Serial.Reads;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Serial.Reads, reads);
  EXPECT_EQ(ReceivePortError(), error);

  Pty again;
  ASSERT_TRUE(again.Valid());
  Serial.DevicePath = again.SlaveName;
  Link.StartListening();
  EXPECT_EQ(Link.State(), hlNDM);
  ASSERT_TRUE(again.Write(kSNRM));
  EXPECT_EQ(again.ReadFrameOctets(), kUA);
  ASSERT_TRUE(again.Write(IFrame(0, 0, kRequestLLC + kGET).GetPDUByteStr()));
  EXPECT_EQ(Link.Rec(&Ctx), kGET);
  Link.Send(&Ctx, Hex("C4"));
  TFrame answer;
  ASSERT_TRUE(again.ReadFrame(answer));
  EXPECT_EQ(answer.Kind(), fkI);
  EXPECT_EQ(answer.FData, kResponseLLC + Hex("C4"));
  Link.StopListening();
}

// The errors of a device that went away end the link as a hang-up does, whatever driver
// reports them: a pseudo-terminal EIO, a pulled-out adapter ENXIO or ENODEV. Any other
// failure of a read passes: the link reads again after a pause, and waits for a client.
TEST_F(HdlcServerTest, EveryErrorOfAGoneDeviceEndsTheLinkOthersAreRetried) {
  ASSERT_TRUE(pty.Valid());
  const struct {
    int Error;
    bool Gone;
  } rows[] = {{EIO, true}, {EINVAL, false}, {ENXIO, true}, {EBADF, false}, {ENODEV, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(SerialErrorText(r.Error));
    Serial.FailWith = r.Error;
    const int before = Serial.Reads;
    Start();
    if (r.Gone) {
      auto received = std::async(std::launch::async, [this] { return ReceivePortError(); });
      const bool ended = received.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
      // Else abort ends the receive, which the future waits for when it goes.
      if (!ended) AbortRequested = true;
      ASSERT_TRUE(ended);
      EXPECT_EQ(received.get(), "(1) " + SerialErrorText(r.Error));
      EXPECT_EQ(Link.State(), hlIdle);
      // The dead line is read no more (a retry would come within a tenth of a second).
      const int reads = Serial.Reads;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_EQ(Serial.Reads, reads);
    } else {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (Serial.Reads < before + 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_GE(Serial.Reads, before + 3);
      EXPECT_EQ(Link.State(), hlNDM);
      EXPECT_FALSE(Link.LineGone());
      EXPECT_FALSE(Serial.DeviceGone());
    }
    Link.StopListening();
  }
  // The same line, read again, serves.
  Serial.FailWith = 0;
  Start();
  Connect();
  EXPECT_EQ(Disconnects.Count(), 0);
}

TEST_F(HdlcServerTest, AbortEndsTheApplicationSideWaits) {
  Start();
  Connect();
  auto received = std::async(std::launch::async, [this] {
    try {
      Link.Rec(&Ctx);
    } catch (const EAbort& e) {
      return e.Message();
    }
    return std::string("(received)");
  });
  AbortOnExit guard;
  // An answer that the link never took keeps a second Send waiting until the abort.
  ToServer(IFrame(0, 0, kRequestLLC + kGET));
  ASSERT_EQ(received.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(received.get(), "(received)");
  NoResponseGenerated = true;
  ExpectFromServer(fkRR, 1);
  Link.Send(&Ctx, Hex("C4 01"));
  auto sending = std::async(std::launch::async, [this] { Link.Send(&Ctx, Hex("C4 02")); });
  auto waiting = std::async(std::launch::async, [this] {
    try {
      Link.Rec(&Ctx);
    } catch (const EAbort& e) {
      return e.Message();
    }
    return std::string("(received)");
  });
  AbortOnExit guard2;
  AbortRequested = true;
  ASSERT_EQ(sending.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), "USER ABORT");
}

// The link waits for an answer only while the application holds the request: taking the
// next one (Rec or RecWithin), without a word about the one before, lets the link answer
// the client's frame with RR at once. The word speaks of that request only: the next one
// is answered with its own answer.
TEST_F(HdlcServerTest, TakingTheNextRequestLetsGoOfOneLeftWithoutAWord) {
  Start();
  Connect();
  AbortOnExit guard;
  int ns = 0;
  for (const bool within : {false, true}) {
    SCOPED_TRACE(within ? "RecWithin" : "Rec");
    ToServer(IFrame(ns, 0, kRequestLLC + kGET));
    ns = (ns + 1) % 8;
    EXPECT_EQ(Link.Rec(&Ctx), kGET);
    // No word: the link keeps waiting.
    EXPECT_FALSE(pty.Readable(300));
    auto next = std::async(std::launch::async, [&] { return within ? Link.RecWithin(&Ctx, 60000) : Link.Rec(&Ctx); });
    ExpectFromServer(fkRR, ns);
    ToServer(IFrame(ns, 0, kRequestLLC + kAARQ));
    ns = (ns + 1) % 8;
    ASSERT_EQ(next.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(next.get(), kAARQ);
    Link.Send(&Ctx, kAARE);
    ExpectFromServer(fkI, ns, within ? 1 : 0, kResponseLLC + kAARE);
  }
}

// While the link waits for the application's answer, it hears the client: a poll is
// answered with RR (the answer, once there, goes out on the next poll), DISC and a new
// SNRM end the link, and a new request, after one of one frame or of two segments, is
// served with its own answer first, the late answer of the one before going nowhere.
TEST_F(HdlcServerTest, AClientThatSpeaksWhileTheAnswerIsAwaitedIsServed) {
  Start();
  Connect();
  // A poll.
  ToServer(IFrame(0, 0, kRequestLLC + kGET));
  EXPECT_EQ(Link.Rec(&Ctx), kGET);
  ToServer(RR(0));
  ExpectFromServer(fkRR, 1);
  Link.Send(&Ctx, Hex("C4 01"));
  ToServer(RR(0));
  ExpectFromServer(fkI, 1, 0, kResponseLLC + Hex("C4 01"));

  // A new request.
  int ns = 1, ssn = 1, aarqs = 0;
  for (const bool segmented : {false, true}) {
    SCOPED_TRACE(segmented ? "after two segments" : "after one frame");
    const PduStr info = kRequestLLC + kGET;
    if (segmented) {
      ToServer(IFrame(ns++, ssn, info.substr(0, 5), true));
      ExpectFromServer(fkRR, ns);
      ToServer(IFrame(ns++, ssn, info.substr(5)));
    } else {
      ToServer(IFrame(ns++, ssn, info));
    }
    EXPECT_EQ(Link.Rec(&Ctx), kGET);
    ToServer(IFrame(ns++, ssn, kRequestLLC + kAARQ));
    ASSERT_TRUE(WaitLogged("HDLC Rec. I  " + ByteStrToHexStr(kRequestLLC + kAARQ), ++aarqs));
    Link.Send(&Ctx, Hex("C4 02"));
    EXPECT_EQ(Link.RecWithin(&Ctx, 60000), kAARQ);
    Link.Send(&Ctx, kAARE);
    // The first frame the client reads after its new request.
    ExpectFromServer(fkI, ns, ssn++, kResponseLLC + kAARE);
  }

  // DISC, then a new SNRM: each ends the link, and the late answer goes nowhere.
  int drops = 0;
  for (const TFrameKind kind : {fkDISC, fkSNRM}) {
    SCOPED_TRACE(kind == fkDISC ? "DISC" : "SNRM");
    if (kind == fkDISC) {
      ToServer(IFrame(ns, ssn, kRequestLLC + kGET));
    } else {
      Connect();
      ToServer(IFrame(0, 0, kRequestLLC + kGET));
    }
    EXPECT_EQ(Link.Rec(&Ctx), kGET);
    ToServer(ClientFrame(kind));
    EXPECT_EQ(pty.ReadFrameOctets(), kUA);
    ASSERT_TRUE(Disconnects.WaitFor(++drops));
    Link.Send(&Ctx, Hex("C4 03"));
    EXPECT_FALSE(Link.HasDataToSend());
  }
  ToServer(IFrame(0, 0, kRequestLLC + kGET));
  EXPECT_EQ(Link.Rec(&Ctx), kGET);
  Link.Send(&Ctx, Hex("C4 04"));
  ExpectFromServer(fkI, 1, 0, kResponseLLC + Hex("C4 04"));
  EXPECT_EQ(Disconnects.Count(), drops);
}

// An application that never answers does not hold the link past its inactivity time-out,
// also one shortened while the link waits.
TEST_F(HdlcServerTest, AWaitForTheApplicationEndsOnSilence) {
  Start();
  Connect();
  ToServer(IFrame(0, 0, kRequestLLC + kGET));
  EXPECT_EQ(Link.Rec(&Ctx), kGET);
  Link.SetInactivityTimeout(100);
  ASSERT_TRUE(Disconnects.WaitFor(1));
  Link.SetInactivityTimeout(120000);
  ToServer(ClientFrame(fkDISC));
  ExpectFromServer(fkDM);
  EXPECT_FALSE(pty.Readable(0));
}

// Octets that are no frame of the link's follow a request that the application holds:
// time fill, noise, a frame cut short or broken, frames for another server, a frame of the
// linked client that wants no answer (UI, UA, DM, FRMR), and any frame of another client
// address but its SNRM. The application answers once the link has read them and waits on.
// None of them ends the link's wait, so each answer leaves as soon as it is ready, without
// a poll; and none is lost to the frame reader: the link stays in step with the client row
// after row.
TEST_F(HdlcServerTest, AnAnswerLeavesWhenReadyWhateverFollowsItsRequest) {
  Start();
  Connect();
  AbortOnExit guard;
  TFrame otherServer = RR(0);
  otherServer.FDstAddress = Address(2, 1, 3);
  TFrame otherServer4 = RR(0);
  otherServer4.FDstAddress = Address(4, 1, 3);
  TFrame reserved = RR(0);
  reserved.FDstAddress = Address(1, 5);
  const struct Row {
    const char* Name;
    PduStr Octets;
    bool Later;  // in a write of their own once the link waits, else in the request's
  } rows[] = {
      {"a flag in the same write", Hex("7E"), false},
      {"a flag once the link waits", Hex("7E"), true},
      {"noise", Hex("00"), false},
      {"noise once the link waits", Hex("00"), true},
      {"a frame's first three octets", Hex("7E A0 07"), false},
      {"two flags", Hex("7E 7E"), false},
      {"a frame for another server", otherServer.GetPDUByteStr(), false},
      {"a frame for another server's four-octet address", otherServer4.GetPDUByteStr(), true},
      {"a frame to a reserved address", reserved.GetPDUByteStr(), true},
      {"a poll with a bad check sequence", WithBadFcs(RR(0)), false},
      {"a UI frame", ClientFrame(fkUI).GetPDUByteStr(), false},
      {"a UA frame", ClientFrame(fkUA).GetPDUByteStr(), true},
      {"a DM frame", ClientFrame(fkDM).GetPDUByteStr(), false},
      {"an FRMR frame", ClientFrame(fkFRMR).GetPDUByteStr(), true},
      {"a poll of another client", FromClient32(RR(0)).GetPDUByteStr(), true},
      {"a DISC of another client", FromClient32(ClientFrame(fkDISC)).GetPDUByteStr(), false},
      {"an I frame of another client", FromClient32(IFrame(0, 0, kRequestLLC + kGET)).GetPDUByteStr(), true},
      {"an RNR of another client", FromClient32(ClientFrame(fkRNR)).GetPDUByteStr(), false},
  };
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    const PduStr request = IFrame(n % 8, n % 8, kRequestLLC + kGET).GetPDUByteStr();
    const int sleeps = Serial.Sleeps.Count();
    ASSERT_TRUE(pty.Write(r.Later ? request : request + r.Octets));
    EXPECT_EQ(Link.Rec(&Ctx), kGET);
    if (r.Later) {
      ASSERT_TRUE(Serial.Sleeps.WaitFor(sleeps + 1));
      ASSERT_TRUE(pty.Write(r.Octets));
    }
    ASSERT_TRUE(Serial.Sleeps.WaitFor(sleeps + (r.Later ? 2 : 1), 10000)) << "the link does not wait on";
    const PduStr answer = Hex("C4 01 C1 00 09 02") + PduStr(1, static_cast<char>(n));
    Link.Send(&Ctx, answer);
    ExpectFromServer(fkI, (n + 1) % 8, n % 8, kResponseLLC + answer, false, 10000);
    ++n;
  }
  ToServer(RR(n % 8));
  ExpectFromServer(fkRR, n % 8);
  EXPECT_EQ(Disconnects.Count(), 0);
}

// While the application holds a request the link waits for the line and for the
// application at once, with its whole inactivity time-out: it does not look at the line
// from time to time. A poll is heard and answered at once, the first as well as one whose
// octets lie in a broken frame already read, or come 20 ms apart, and RNR; the answer then
// waits for the next poll.
TEST_F(HdlcServerTest, WhileTheAnswerIsAwaitedAPollIsHeardAtOnce) {
  Link.SetInterFrameTimeout(20000);
  Start();
  Connect();
  AbortOnExit guard;
  enum TWay { wAlone, wReadAhead, wTrickled, wRNR };
  const struct Row {
    const char* Name;
    TWay Way;
  } rows[] = {{"alone", wAlone}, {"read ahead in a broken frame", wReadAhead}, {"20 ms apart", wTrickled}, {"RNR", wRNR}};
  int n = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    ToServer(IFrame(n % 8, 0, kRequestLLC + kGET));
    EXPECT_EQ(Link.Rec(&Ctx), kGET);
    if (r.Way == wAlone) {
      // A quiet line: the link's wait ends only for an event.
      const int before = Serial.Reads;
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_LE(Serial.Reads - before, 3);
      EXPECT_GT(Serial.LastWakeableTimeOut, Link.InactivityTimeout() - 60000);
    }
    TFrame pollFrame = RR(n % 8);
    if (r.Way == wRNR) pollFrame.SetKind(fkRNR);
    const PduStr poll = pollFrame.GetPDUByteStr();
    if (r.Way == wTrickled) {
      for (const char c : poll) {
        ASSERT_TRUE(pty.Write(PduStr(1, c)));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    } else if (r.Way == wReadAhead) {
      // A frame of length 16 that holds the poll and six octets more.
      ASSERT_TRUE(pty.Write(Hex("7E A0 10") + poll + Hex("00 00 00 00 00 00")));
    } else {
      ASSERT_TRUE(pty.Write(poll));
    }
    ExpectFromServer(fkRR, (n + 1) % 8);
    Link.Send(&Ctx, Hex("C4 01"));
    ToServer(RR(n % 8));
    ExpectFromServer(fkI, (n + 1) % 8, n % 8, kResponseLLC + Hex("C4 01"));
    ++n;
  }
}

// The application wakes the link while the client's next frame is half read (here by
// changing the inactivity time-out, which the wait must hear of): the octets read so far
// stay, and the frame's rest, 30 ms later, is waited for as usual. A poll is answered at
// once, and a new request is the next one the application takes.
TEST_F(HdlcServerTest, AWakeInTheMiddleOfAFrameLeavesItWhole) {
  Link.SetInterFrameTimeout(20000);
  Start();
  Connect();
  AbortOnExit guard;
  int ns = 0, timeout = 110000;
  for (const bool poll : {true, false}) {
    SCOPED_TRACE(poll ? "a poll" : "a new request");
    const PduStr next = poll ? RR(ns).GetPDUByteStr() : IFrame(ns + 1, 0, kRequestLLC + kAARQ).GetPDUByteStr();
    const int sleeps = Serial.Sleeps.Count();
    ASSERT_TRUE(pty.Write(IFrame(ns, 0, kRequestLLC + kGET).GetPDUByteStr() + next.substr(0, 3)));
    EXPECT_EQ(Link.Rec(&Ctx), kGET);
    // The link waits for the frame's fourth octet.
    ASSERT_TRUE(Serial.Sleeps.WaitFor(sleeps + 1));
    Link.SetInactivityTimeout(timeout);
    timeout += 1000;
    ASSERT_TRUE(Serial.Sleeps.WaitFor(sleeps + 2, 10000)) << "the wake ended the link's wait";
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(pty.Write(next.substr(3)));
    if (poll) {
      ExpectFromServer(fkRR, ns + 1, 0, PduStr(), false, 10000);
      Link.Send(&Ctx, Hex("C4 01"));
      ToServer(RR(ns));
      ExpectFromServer(fkI, ns + 1, 0, kResponseLLC + Hex("C4 01"));
      ns += 1;
    } else {
      // Taken once the link has read it: letting the held request go first would have the
      // link answer it, and the frame the client sent meanwhile go with the line's input.
      ASSERT_TRUE(WaitLogged("HDLC Rec. I  " + ByteStrToHexStr(kRequestLLC + kAARQ), 1));
      EXPECT_EQ(Link.RecWithin(&Ctx, 10000), kAARQ);
      Link.Send(&Ctx, kAARE);
      ExpectFromServer(fkI, ns + 2, 1, kResponseLLC + kAARE);
    }
  }
}

// The link waits for an answer in one read of the port, which the answer alone ends: it
// does not wake itself at the hand-over, nor after it took the answer.
TEST_F(HdlcServerTest, TheAnswerAloneWakesTheLink) {
  Start();
  Connect();
  AbortOnExit guard;
  const int requests = 16;
  const int reads = Serial.WakeableReads;
  for (int n = 0; n < requests; ++n) {
    const int sleeps = Serial.Sleeps.Count();
    ToServer(IFrame(n % 8, n % 8, kRequestLLC + kGET));
    EXPECT_EQ(Link.Rec(&Ctx), kGET);
    ASSERT_TRUE(Serial.Sleeps.WaitFor(sleeps + 1));
    Link.Send(&Ctx, Hex("C4 01"));
    ExpectFromServer(fkI, (n + 1) % 8, n % 8, kResponseLLC + Hex("C4 01"));
  }
  EXPECT_EQ(Serial.WakeableReads - reads, requests);
}

// After the application's word that no answer will come, the link still takes an answer
// until 200 ms after the hand-over of the request, by the link's clock, and then answers
// the request with RR. The clock stands still while the test does not move it.
TEST_F(HdlcServerTest, TheGraceForALateAnswerCountsFromTheHandOver) {
  ManualClock& clock = Manual;
  Serial.SetClock(clock);
  Link.SetClock(clock);
  Start();
  Connect();
  AbortOnExit guard;
  // The link has seen the word and waits on (two waits begun after it), or has answered.
  const auto heard = [&] {
    const int sleeps = Serial.Sleeps.Count();
    while (!Serial.Sleeps.WaitFor(sleeps + 2, 5) && !pty.Readable(0)) {
    }
  };
  // An answer 100 ms after the hand-over, 50 ms after the word: the answer goes out.
  ToServer(IFrame(0, 0, kRequestLLC + kGET));
  EXPECT_EQ(Link.Rec(&Ctx), kGET);
  clock.Ms += 50;
  Link.Send(&Ctx, PduStr());
  heard();
  clock.Ms += 50;
  Link.Send(&Ctx, Hex("C4 01"));
  ExpectFromServer(fkI, 1, 0, kResponseLLC + Hex("C4 01"));
  // The word 150 ms after the hand-over: nothing until the clock passes 200 ms, then RR.
  ToServer(IFrame(1, 1, kRequestLLC + kGET));
  EXPECT_EQ(Link.Rec(&Ctx), kGET);
  clock.Ms += 150;
  Link.Send(&Ctx, PduStr());
  heard();
  EXPECT_FALSE(pty.Readable(0));
  clock.Ms += 60;
  ExpectFromServer(fkRR, 2, 0, PduStr(), false, 10000);
  EXPECT_EQ(Disconnects.Count(), 0);
}

// The link's silence is counted from the last frame it acted on, once it has acted on it:
// a client that polls keeps its link however long it lasts, and so does one that polls
// right after an answer that took the application most of the time-out. The clock stands
// still while the test does not move it.
TEST_F(HdlcServerTest, SilenceIsCountedFromTheLastFrameTheLinkActedOn) {
  ManualClock& clock = Manual;
  Serial.SetClock(clock);
  Link.SetClock(clock);
  Link.SetInactivityTimeout(600);
  Start();
  Connect();
  AbortOnExit guard;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    clock.Ms += 400;
    ToServer(RR(0));
    ExpectFromServer(fkRR, 0, 0, PduStr(), false, 10000);
    if (HasFailure()) return;
  }
  ToServer(IFrame(0, 0, kRequestLLC + kGET));
  EXPECT_EQ(Link.Rec(&Ctx), kGET);
  clock.Ms += 500;
  Link.Send(&Ctx, Pattern(300));
  const PduStr answer = kResponseLLC + Pattern(300);
  ExpectFromServer(fkI, 1, 0, answer.substr(0, 128), true, 10000);
  for (int segment = 1; segment <= 2 && !HasFailure(); ++segment) {
    clock.Ms += 400;
    ToServer(RR(segment));
    ExpectFromServer(fkI, 1, segment, answer.substr(128 * segment, 128), segment < 2, 10000);
  }
  EXPECT_EQ(Disconnects.Count(), 0);
}

// A frame whose first octet comes just as the link's time is up is read whole by the next
// wait: the SNRM is answered. (The link waits in real chunks of a second here, so the frame
// comes in all likelihood within the wait whose time the test ran out.)
TEST_F(HdlcServerTest, AFrameThatComesAsTheTimeRunsOutIsReadWholeNext) {
  Manual.ChunkMs = 1000;
  Serial.SetClock(Manual);
  Link.SetClock(Manual);
  Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Manual.Ms += Link.InactivityTimeout();
  ASSERT_TRUE(pty.Write(kSNRM));
  EXPECT_EQ(pty.ReadFrameOctets(10000), kUA);
}

// A linked client that falls silent is dropped at its time-out by the clock, whatever
// comes on the line meanwhile that the link does not act on: broken frames that each take
// in the ones behind them, often or very often, or noise without a flag.
TEST_F(HdlcServerTest, SilenceIsCountedWhateverTheLineBrings) {
  Link.SetInactivityTimeout(500);
  Start();
  PduStr broken = Hex("7E A7 FF");
  for (int i = 0; i < 79; ++i) broken.push_back(static_cast<char>(i + 1));
  const struct Row {
    const char* Name;
    PduStr Octets;
    int EveryMs;
  } rows[] = {
      {"a broken frame every 20 ms", broken, 20},
      {"a broken frame every 2 ms", broken, 2},
      {"noise every 2 ms", PduStr(80, '\x55'), 2},
  };
  int drops = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    Connect();
    ++drops;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Disconnects.Count() < drops && std::chrono::steady_clock::now() < deadline) {
      ASSERT_TRUE(pty.Write(r.Octets));
      std::this_thread::sleep_for(std::chrono::milliseconds(r.EveryMs));
    }
    ASSERT_EQ(Disconnects.Count(), drops);
    EXPECT_EQ(Link.State(), hlNDM);
    EXPECT_FALSE(pty.Readable(0));
  }
}

// A drop that an exchange has heard of is told once: the next receive does not tell it
// again, however late the link's notification of the drop comes (held here in the link's
// log line of its new state), and serves the next link's request.
TEST_F(HdlcServerTest, ADropIsToldOnce) {
  std::mutex m;
  std::condition_variable cv;
  bool hold = false, receiving = false;
  Link.LogProc = [&](const std::vector<std::string>& L) {
    if (L.empty() || L[0] != "HDLC NDM") return;
    std::unique_lock<std::mutex> g(m);
    if (!hold) return;
    hold = false;
    cv.wait_for(g, std::chrono::seconds(10), [&] { return receiving; });
    // The receive has begun by now, in all likelihood.
    g.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  };
  Start();
  Connect();
  FirstRequestAnswered(Hex("E0 01"));
  {
    std::lock_guard<std::mutex> g(m);
    hold = true;
  }
  auto exchange = std::async(std::launch::async, [this] {
    try {
      Link.RecWithin(&Ctx, 60000);
    } catch (const EHDLCDisconnected& e) {
      return e.Message();
    }
    return std::string("(received)");
  });
  AbortOnExit guard;
  ToServer(ClientFrame(fkDISC));
  EXPECT_EQ(pty.ReadFrameOctets(), kUA);
  ASSERT_EQ(exchange.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(exchange.get(), "HDLC Disconnected");
  auto next = std::async(std::launch::async, [&] {
    {
      std::lock_guard<std::mutex> g(m);
      receiving = true;
    }
    cv.notify_all();
    try {
      return ByteStrToHexStr(Link.Rec(&Ctx));
    } catch (const EHDLCDisconnected& e) {
      return e.Message();
    }
  });
  Connect();
  ToServer(IFrame(0, 0, kRequestLLC + kGET));
  ASSERT_EQ(next.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(next.get(), ByteStrToHexStr(kGET));
  EXPECT_EQ(Disconnects.Count(), 1);
  Link.StopListening();
}

// Every drop is told to a receive that waits for it, link after link: a link that comes up
// is no drop. A drop that came before the receive began (it was not yet waiting) is not
// its own, so the next one must be told.
TEST_F(HdlcServerTest, EveryDropIsToldToTheReceiveThatWaits) {
  Start();
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE(round);
    auto received = ReceiveInBackground();
    int drops = 0;
    while (drops < 2 && received.wait_for(std::chrono::seconds(drops ? 5 : 0)) != std::future_status::ready) {
      Connect();
      ToServer(ClientFrame(fkDISC));
      EXPECT_EQ(pty.ReadFrameOctets(), kUA);
      ++drops;
    }
    if (received.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "no drop was told";
      AbortRequested = true;
      return;
    }
    EXPECT_EQ(received.get(), "HDLC Disconnected");
  }
}

// Once linked, the link serves the client that sent the SNRM alone. Frames of client 32,
// which never linked, change nothing and get nothing: its request reaches no application,
// its polls do not take the linked client's answer, its DISC does not end the link. Its
// SNRM alone is taken: a new link, the client before then meets nothing.
TEST_F(HdlcServerTest, OnlyTheClientThatLinkedIsServed) {
  Start();
  Connect();
  AbortOnExit guard;
  const auto nothingForClient32 = [&] {
    for (const TFrame& f : {IFrame(0, 0, kRequestLLC + kAARQ), RR(0), RR(1), ClientFrame(fkRNR), ClientFrame(fkDISC),
                            ClientFrame(fkUnknown)})
      ToServer(FromClient32(f));
  };
  nothingForClient32();
  // The linked client's request and its long answer, polled for segment by segment,
  // with client 32's frames in between.
  ToServer(IFrame(0, 0, kRequestLLC + kGET));
  EXPECT_EQ(Link.Rec(&Ctx), kGET);
  EXPECT_EQ(Ctx.ClientId, 16);
  // The LOG shows each of client 32's frames as it came, and a note that it got no answer.
  {
    const auto lines = LogLines();
    int notes = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
      if (lines[i] != "*** HDLC frame of client address 32 not answered: the link is with client address 16") continue;
      ++notes;
      EXPECT_EQ(lines[i - 1].rfind("HDLC Rec. ", 0), 0u) << lines[i - 1];
    }
    EXPECT_EQ(notes, 6);
  }
  const PduStr answer = kResponseLLC + Pattern(300);
  Link.Send(&Ctx, Pattern(300));
  ExpectFromServer(fkI, 1, 0, answer.substr(0, 128), true);
  nothingForClient32();
  ToServer(RR(1));
  ExpectFromServer(fkI, 1, 1, answer.substr(128, 128), true);
  nothingForClient32();
  ToServer(RR(2));
  ExpectFromServer(fkI, 1, 2, answer.substr(256));
  // While the application holds a request, too.
  ToServer(IFrame(1, 3, kRequestLLC + kGET));
  EXPECT_EQ(Link.Rec(&Ctx), kGET);
  nothingForClient32();
  ToServer(FromClient32(IFrame(1, 3, kRequestLLC + kGET)));
  Link.Send(&Ctx, Hex("C4 01"));
  ExpectFromServer(fkI, 2, 3, kResponseLLC + Hex("C4 01"));
  EXPECT_FALSE(pty.Readable(300));
  EXPECT_EQ(Disconnects.Count(), 0);
  EXPECT_EQ(Link.State(), hlNRM);

  // Client 32's SNRM, while client 16's next request is held: its own link, which client 16
  // no longer reaches, and the late answer goes nowhere.
  ToServer(IFrame(2, 4, kRequestLLC + kGET));
  EXPECT_EQ(Link.Rec(&Ctx), kGET);
  ToServer(FromClient32(ClientFrame(fkSNRM)));
  const TFrame ua = FromServer();
  EXPECT_EQ(ua.Kind(), fkUA);
  EXPECT_EQ(ua.FDstAddress, Address(1, 32));
  ASSERT_TRUE(Disconnects.WaitFor(1));
  Link.Send(&Ctx, Hex("C4 02"));
  ToServer(RR(0));
  ToServer(IFrame(0, 0, kRequestLLC + kGET));
  EXPECT_FALSE(pty.Readable(300));
  ToServer(FromClient32(IFrame(0, 0, kRequestLLC + kAARQ)));
  EXPECT_EQ(Link.Rec(&Ctx), kAARQ);
  EXPECT_EQ(Ctx.ClientId, 32);
  Link.Send(&Ctx, kAARE);
  const TFrame aare = FromServer();
  EXPECT_EQ(aare.Kind(), fkI);
  EXPECT_EQ(aare.FDstAddress, Address(1, 32));
  EXPECT_EQ(aare.FData, kResponseLLC + kAARE);
}

// Another client's frames do not keep a link up: the linked client's silence ends it.
TEST_F(HdlcServerTest, AnotherClientsFramesDoNotKeepALinkUp) {
  Link.SetInactivityTimeout(500);
  Start();
  Connect();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Disconnects.Count() == 0 && std::chrono::steady_clock::now() < deadline) {
    ToServer(FromClient32(RR(0)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(Disconnects.Count(), 1);
  EXPECT_FALSE(pty.Readable(0));
}

// A frame of the linked client that the link refuses is refused while the application holds
// a request too: FRMR, and the link ends.
TEST_F(HdlcServerTest, AFrameTheLinkRefusesIsRefusedWhileTheAnswerIsAwaited) {
  Start();
  Connect();
  ToServer(IFrame(0, 0, kRequestLLC + kGET));
  EXPECT_EQ(Link.Rec(&Ctx), kGET);
  ToServer(ClientFrame(fkUnknown));
  ExpectFromServer(fkFRMR);
  ASSERT_TRUE(Disconnects.WaitFor(1));
}

TEST(HdlcServerLifetime, TheLinkThreadEndsWithItsLayer) {
  Pty pty;
  ASSERT_TRUE(pty.Valid());
  AbortRequested = false;
  TProtocolLayerSerial serial;
  serial.DevicePath = pty.SlaveName;
  serial.SetShowTraffic(false);
  // Destroyed idle, waiting for a frame, and waiting for an answer.
  for (int stage = 0; stage < 3; ++stage) {
    SCOPED_TRACE(stage);
    auto link = std::make_unique<TProtocolLayerHDLCServer>();
    link->SetSerialPort(&serial);
    if (stage > 0) link->StartListening();
    if (stage > 1) {
      ASSERT_TRUE(pty.Write(kSNRM));
      EXPECT_EQ(pty.ReadFrameOctets(), kUA);
      TFrame i = IFrame(0, 0, kRequestLLC + kGET);
      ASSERT_TRUE(pty.Write(i.GetPDUByteStr()));
      TLinkAddresses ctx;
      EXPECT_EQ(link->Rec(&ctx), kGET);
    }
    auto destroyed = std::async(std::launch::async, [&link] { link.reset(); });
    ASSERT_EQ(destroyed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    serial.Disconnect();
  }
}

}  // namespace
