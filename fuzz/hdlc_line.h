// The client's end of a serial line for the fuzz targets that drive the HDLC link, and the
// checks on the application's side of the link. The line hands the link the client's octets
// one by one in the virtual time of TFuzzClock: an octet may come late (within the link's
// wait for the octets of a frame), and the rest of a frame may come only after the
// application's next wake. It checks every frame the link sends and holds the link to its
// promises: a frame that wants an answer gets one before the client speaks again, a poll,
// DISC or SNRM read whole is answered before the link reads on (whatever it waited for), and
// nothing goes to a client that did not link. While the application holds a request the
// link waits for it and reads what the client, or another client, sent behind the request:
// time fill, noise, broken frames, frames for other servers, another client's frames, the
// client's frames that need no answer. The application takes its request only once the link
// has read all that and waits for it, so these are read whatever the application's timing.
// A link that reads on without answering, an act of the application that does not wake the
// link waiting for it, and a link and an application that wait for each other end the run
// as a crash.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/globals.h"
#include "platform/clock.h"
#include "transport/hdlc_frame.h"
#include "transport/hdlc_server_layer.h"
#include "transport/serial_layer.h"

namespace zv::fuzz {

// Time moves only when something waits, by the whole wait, and no real time passes.
class TFuzzClock : public IClock {
 public:
  int64_t NowMs() const override { return Ms.load(); }
  int64_t WaitBudgetMs(int64_t Wait) const override {
    Ms += Wait;
    return 0;
  }
  mutable std::atomic<int64_t> Ms{1000000};
};

// Octets on the line, and the frame they are when they are a whole one.
struct TLinePiece {
  PduStr Octets;
  std::optional<TFrame> Frame;
  // Sent behind the piece before, before the client had that one's answer.
  bool Behind = false;
  // Flags only: time fill, which leaves the link reading the next frame whole.
  bool Fill = false;
  // Not 0: the octets from this one on come after the application's next wake.
  size_t SplitAt = 0;
  // Each octet but the first comes this many milliseconds after the one before it.
  int DelayMs = 0;
};

// Who is on the line when a stray is made: the client of the link, another client, the
// server address they speak to, and the N(R) the link expects in a poll.
struct TLineParties {
  TFrameAddress Client;
  TFrameAddress Other;
  TFrameAddress Server;
  uint8_t NR = 0;
};

inline TFrameAddress ClientAddress(int Upper) {
  TFrameAddress a;
  a.FSize = 1;
  a.FUpper = static_cast<uint16_t>(Upper);
  return a;
}

// The other client beside a client: the one whose strays and links the line plays.
inline TFrameAddress OtherClient(const TFrameAddress& Client) { return ClientAddress(Client.FUpper == 16 ? 32 : 16); }

// The frame the link reads in Octets, none when they are no whole frame.
inline std::optional<TFrame> FrameOf(const PduStr& Octets) {
  TFrame f;
  try {
    f.SetFromPduByteStr(Octets);
  } catch (const EFrame&) {
    return std::nullopt;
  }
  return f;
}

// What a client's line may carry behind a frame (Which: bits 6-7 the family, bits 3-5 the
// kind, bits 0-2 a sequence number or how the frame comes):
// 0: time fill, noise, a frame cut short, a bad FCS, frames for other servers, a UI of
//    client 16;
// 1: whole frames of another client: RR, RNR, DISC, an I frame, a frame of no known kind,
//    SNRM, a segment of an I frame, UI;
// 2: frames of the client that need no link (UI, UA, DM, FRMR), and frames the link takes
//    for no one's: for a 4-octet address of another server, with a broken HCS, from a
//    2-octet source, for a reserved address;
// 3: a poll of the client whose octets come late (2 to 100 ms apart), and from octet
//    Which & 7 on (when not 0) only after the application's next wake.
inline TLinePiece Stray(uint8_t Which, const TLineParties& P) {
  TLinePiece piece;
  piece.Behind = true;
  const int kind = (Which >> 3) & 7;
  const uint8_t n = Which & 7;
  auto frame = [&](TFrameKind Kind, const TFrameAddress& Source) {
    TFrame f;
    f.SetKind(Kind);
    f.FPollFinal = true;
    f.FDstAddress = P.Server;
    f.FSrcAddress = Source;
    f.FRSequenceNr = n;
    f.FSSequenceNr = n;
    return f;
  };
  auto whole = [&](TFrame F) {
    piece.Octets = F.GetPDUByteStr();
    piece.Frame = FrameOf(piece.Octets);
    return piece;
  };
  switch (Which >> 6) {
    case 0: {
      TFrame rr = frame(fkRR, ClientAddress(16));
      rr.FDstAddress = ClientAddress(1);
      switch (kind) {
        case 0:
        case 1:
          piece.Octets = PduStr(kind + 1, '\x7E');
          piece.Fill = true;
          return piece;
        case 2: piece.Octets = PduStr(1, '\0'); return piece;
        case 3: piece.Octets = rr.GetPDUByteStr().substr(0, 3); return piece;
        case 4:
          piece.Octets = rr.GetPDUByteStr();
          piece.Octets[piece.Octets.size() - 2] ^= 1;
          return piece;
        case 5:
          rr.FDstAddress.FSize = 2;
          rr.FDstAddress.FLower = 3;
          return whole(rr);
        case 6: rr.FDstAddress.FUpper = 5; return whole(rr);
        default: rr.SetKind(fkUI); return whole(rr);
      }
    }
    case 1: {
      static constexpr TFrameKind kKinds[] = {fkRR, fkRNR, fkDISC, fkI, fkUnknown, fkSNRM, fkI, fkUI};
      TFrame f = frame(kKinds[kind], P.Other);
      if (f.Kind() == fkI) {
        f.FData = PduStr("\xE6\xE6\x00\xC0\x01\xC1\x00\x01\x00\x00\x60\x01\x00\xFF\x02\x00", 16);
        f.FSegmented = kind == 6;
      }
      if (f.Kind() != fkUnknown) return whole(f);
      // A control field of no kind the link knows, with the poll bit.
      f.SetKind(fkRR);
      PduStr octets = f.GetPDUByteStr();
      const size_t control = octets.size() - 4;
      octets[control] = '\x1B';
      const uint16_t crc = HDLCCrc(std::string_view(octets).substr(1, control));
      octets[control + 1] = static_cast<char>(crc & 0xFF);
      octets[control + 2] = static_cast<char>(crc >> 8);
      piece.Octets = octets;
      piece.Frame = FrameOf(octets);
      return piece;
    }
    case 2: {
      static constexpr TFrameKind kKinds[] = {fkUI, fkUA, fkDM, fkFRMR, fkRR, fkI, fkRR, fkRR};
      TFrame f = frame(kKinds[kind], P.Client);
      switch (kind) {
        case 0: f.FData = PduStr("\xE6\xE6\x00\x01", 4); break;
        case 4:
          f.FDstAddress.FSize = 4;
          f.FDstAddress.FLower = 3;
          break;
        case 5: {
          f.FData = PduStr("\xE6\xE6\x00\x01", 4);
          piece.Octets = f.GetPDUByteStr();
          piece.Octets[f.FHCSIndex] ^= 1;
          return piece;
        }
        case 6:
          f.FSrcAddress.FSize = 2;
          f.FSrcAddress.FLower = 1;
          break;
        case 7: f.FDstAddress = ClientAddress(15); break;
        default: break;
      }
      return whole(f);
    }
    default: {
      TFrame rr = frame(fkRR, P.Client);
      rr.FRSequenceNr = P.NR;
      piece.DelayMs = 2 + kind * 14;
      piece.SplitAt = n;
      return whole(rr);
    }
  }
}

class TFuzzLine : public TProtocolLayerSerial {
 public:
  // Real seconds the line waits for a link or an application that does not go on at all.
  static constexpr int kPatienceS = 10;
  // Real seconds a link that waits for the application and an application that waits in a
  // call of the link may both wait before the run fails. Once such a call waits, all it did
  // before (take a request, let one go, wake the link) took microseconds: the bound only
  // stands for a thread that a busy machine does not run.
  static constexpr int kStuckS = 2;

  void Connect() override {}
  void Disconnect() override {}
  bool IsConnected() override { return true; }
  void InterruptWaits() override {}
  void ResumeWaits() override {}

  // The link whose answers are awaited; set before it starts.
  TProtocolLayerHDLCServer* Link = nullptr;

  // Octets of the client; Frame tells the frame they are, none for octets that are no
  // frame of the link's (noise, a frame with a changed octet). Behind: sent with the piece
  // before, the client does not wait for that one's answer first; octets that want none.
  void Queue(PduStr Octets, std::optional<TFrame> Frame, bool Behind = false) {
    TLinePiece piece;
    piece.Octets = std::move(Octets);
    piece.Frame = std::move(Frame);
    piece.Behind = Behind;
    Queue(std::move(piece));
  }
  void Queue(TLinePiece Piece) {
    if (Piece.Octets.empty()) return;
    std::lock_guard<std::mutex> g(FM);
    FPieces.push_back({std::move(Piece), -1, false});
  }
  // A stray (Stray) behind the piece before, made when the link comes to it: of the client
  // linked then.
  void QueueStray(uint8_t Which) {
    std::lock_guard<std::mutex> g(FM);
    TLinePiece piece;
    piece.Behind = true;
    FPieces.push_back({std::move(piece), Which, false});
  }
  void Reset() {
    std::lock_guard<std::mutex> g(FM);
    FPieces.clear();
    FAt = 0;
    FWants = FWantsLink = FWaiting = false;
    FClean = true;
    FInSync = false;
    FSendingSegments = false;
    FSent = FSentAtEnd = 0;
    FOwed = false;
    FUaOwed.clear();
    FDmOwed.clear();
    FLinkedClient = TFrameAddress();
    FServer = ClientAddress(1);
    FNextNR = 0;
    FLastAt = Clock().NowMs();
    FWoken = false;
    FLinkParked = false;
    FAppWaiting = false;
    FHolding = false;
  }

  // --- the application's side --------------------------------------------------------------

  // Runs a call of the link that may wait for the link (Rec, RecWithin, SendWhenPolled): a
  // link that waits for the application meanwhile waits for one that waits for it. An
  // application that set NoResponseGenerated for the request it holds has woken the link
  // waiting for it by then: the flag wakes every link.
  template <class F>
  auto Waiting(F Call) -> decltype(Call()) {
    {
      std::lock_guard<std::mutex> g(FM);
      if (FHolding && FHeldParked && NoResponseGenerated.load() && FLinkParked && !FWoken && FParkCount == FHeldPark &&
          FWakes == FHeldWakes)
        Fail("the application's word that no answer will come did not wake the link");
      FHolding = false;
    }
    return InCall(Call);
  }

  // The application took a request: it goes on once the link has read what the client sent
  // behind it and waits for it (or went on without it). When the rest of a frame comes after
  // the application's next wake, WakeMidFrame is asked for a wake that does not end the
  // link's wait; the time-out is set anew when it brought none.
  void Took(const std::function<void()>& WakeMidFrame) {
    std::unique_lock<std::mutex> g(FM);
    for (;;) {
      const uint64_t sent = FSent, plain = FPlainReads;
      bool wantsWake = false;
      if (!FCv.wait_until(g, std::chrono::steady_clock::now() + std::chrono::seconds(kPatienceS), [&] {
            if (BehindReady()) return false;
            if (SplitWaits() && !FWoken) return wantsWake = true;
            return (FLinkParked && !FWoken) || FSent != sent || FPlainReads != plain || AbortRequested.load();
          }))
        Fail("the link does not read on while the application holds a request");
      if (!wantsWake) {
        FHolding = true;
        FHeldParked = FLinkParked && !FWoken;
        FHeldPark = FParkCount;
        FHeldWakes = FWakes;
        return;
      }
      const uint64_t wakes = FWakes;
      g.unlock();
      WakeMidFrame();
      g.lock();
      if (FWakes != wakes) continue;
      g.unlock();
      Acts(actTimeOut, [this] { ChangeTimeOut(*Link); });
      g.lock();
    }
  }

  // Changes the link's inactivity time-out by a millisecond, which wakes a link that waits
  // for the application (the same time-out set again is no change) and changes nothing else.
  static void ChangeTimeOut(TProtocolLayerHDLCServer& Link) {
    Link.SetInactivityTimeout(Link.InactivityTimeout() ^ 1);
  }

  // Acts of the application that wake a link waiting for it: an answer (when the link took
  // it in), a Send of nothing (while the link of the request taken last is the link: one for
  // a link that has gone is dropped), NoResponseGenerated set (it wakes every link), a
  // changed time-out.
  enum TAct { actAnswer, actNoAnswer, actNoResponse, actTimeOut };
  void Acts(TAct Act, const std::function<void()>& Do) {
    bool sameLink = true;
    if (Act == actNoAnswer) {
      try {
        Link->CheckPeer(nullptr);
      } catch (const EHDLCDisconnected&) {
        sameLink = false;
      }
    }
    bool parked;
    uint64_t park, wakes;
    {
      std::lock_guard<std::mutex> g(FM);
      parked = FLinkParked && !FWoken && sameLink;
      park = FParkCount;
      wakes = FWakes;
      FHolding = false;
    }
    InCall([&] {
      Do();
      return 0;
    });
    std::lock_guard<std::mutex> g(FM);
    if (!parked || !FLinkParked || FParkCount != park || FWakes != wakes) return;
    switch (Act) {
      case actAnswer:
        if (Link->HasDataToSend()) Fail("the application's answer did not wake the link that waits for it");
        break;
      case actNoAnswer: Fail("the application's Send of nothing did not wake the link that waits for it"); break;
      case actNoResponse: Fail("the application's word that no answer will come did not wake the link"); break;
      case actTimeOut: Fail("a time-out set did not wake the link that waits for the application"); break;
    }
  }

  // --- the link's side ---------------------------------------------------------------------

  uint8_t GetByte(int TimeOutValue, bool& Timeout) override {
    std::unique_lock<std::mutex> g(FM);
    ++FPlainReads;
    FCv.notify_all();
    CheckOwed();
    // A link that reads without its wake while the client waits has gone back to reading.
    if (Awaited()) Fail("the link reads on and leaves the client's frame without an answer");
    uint8_t octet = 0;
    Timeout = Read(g, TimeOutValue, false, octet) != gbOctet;
    return octet;
  }

  TGetByteResult GetByteOrWake(int TimeOutValue, uint8_t& Octet) override {
    std::unique_lock<std::mutex> g(FM);
    CheckOwed();
    for (;;) {
      // The client waits for the answer to its frame: the link reads what the client sent
      // behind it, then nothing comes but its wake. Else the wake comes first.
      if (Awaited()) {
        if (BehindReady()) return Read(g, TimeOutValue, true, Octet);
      } else if (!FWoken && !SplitWaits()) {
        return Read(g, TimeOutValue, true, Octet);
      }
      if (FWoken) {
        FWoken = false;
        ReleaseSplit();
        FCv.notify_all();
        return gbWoken;
      }
      // A wait of the application's grace passes as any time does.
      if (!SplitWaits() && TimeOutValue <= TProtocolLayerHDLCServer::kNothingToSendGraceMs) {
        Clock().WaitBudgetMs(TimeOutValue);
        return gbTimeout;
      }
      Park(g);
    }
  }

  void WakeReader() override {
    {
      std::lock_guard<std::mutex> g(FM);
      FWoken = true;
      ++FWakes;
    }
    FCv.notify_all();
  }

  void Send(TLinkAddresses*, const PduStr& s) override {
    TFrame f;
    try {
      f.SetFromPduByteStr(s);
    } catch (const EFrame&) {
      Fail("the link sent a frame that does not parse");
    }
    {
      std::lock_guard<std::mutex> g(FM);
      if (!f.FPollFinal || f.FSrcAddress.FSize < 1 || f.FDstAddress.FSize != 1)
        Fail("the link's frame is misaddressed");
      if (!f.FData.empty() && f.Kind() != fkI && f.Kind() != fkUA) Fail("the link's frame carries information");
      // Nothing of a link goes to a client that did not set it up, and a UA or DM only
      // answers a frame that asked for it (unless the line carried octets the link may
      // have read otherwise).
      const auto has = [&](const std::vector<TFrameAddress>& List) {
        for (const TFrameAddress& a : List)
          if (a == f.FDstAddress) return true;
        return false;
      };
      switch (f.Kind()) {
        case fkI:
          if (f.FData.empty() || f.FData.size() > 128) Fail("the link sent an I frame of a wrong size");
          FSendingSegments = f.FSegmented;
          FNextNR = static_cast<uint8_t>((f.FSSequenceNr + 1) % 8);
          break;
        case fkUA:
          if (f.FData != THDLCLinkParameters().Encode()) Fail("the link's UA has other parameters");
          if (FClean && !has(FUaOwed)) Fail("the link sent UA to a client that sent it no SNRM, nor DISC on its link");
          FSendingSegments = false;
          FLinkedClient = f.FDstAddress;
          FServer = f.FSrcAddress;
          FNextNR = 0;
          break;
        case fkDM:
          if (FClean && !has(FDmOwed)) Fail("the link sent DM to a client that sent no DISC while unlinked");
          FSendingSegments = false;
          break;
        case fkRR: break;
        case fkFRMR: FSendingSegments = false; break;
        default: Fail("the link sent a frame of a kind it never sends");
      }
      if (f.Kind() != fkUA && f.Kind() != fkDM && f.FDstAddress != FLinkedClient)
        Fail("the link answers a client that did not set it up");
      ++FSent;
      FOwed = false;
      FUaOwed.clear();
      FDmOwed.clear();
      // Sending, the link drops what it read ahead, and the port what it received: what came
      // behind the client's frame. The link reads on from here, in step with the client's
      // frames when here is where one begins.
      if (FAt > 0 && FPieces.front().Piece.Behind) {
        FPieces.pop_front();
        FAt = 0;
      }
      while (FAt == 0 && !FPieces.empty() && FPieces.front().Piece.Behind) FPieces.pop_front();
      FClean = FAt == 0;
      if (FAt > 0) FInSync = false;
      FLastAt = Clock().NowMs();
    }
    FCv.notify_all();
    OnFrame(f);
  }

 protected:
  // A frame the link sent, once checked; the line is free to queue more.
  virtual void OnFrame(const TFrame&) {}
  // The link asks for more than the client sent: the application's waits end.
  virtual void OnEnd() {
    if (!AbortRequested) AbortRequested = true;
  }

  [[noreturn]] static void Fail(const char* Why) {
    std::fprintf(stderr, "HDLC line: %s\n", Why);
    std::abort();
  }

 private:
  struct TQueued {
    TLinePiece Piece;
    // Not below 0: the piece is this stray, made when the link comes to it.
    int Stray;
    // The rest of a split frame has come.
    bool Released;
  };

  template <class F>
  auto InCall(F Call) -> decltype(Call()) {
    AppWaits(true);
    struct TDone {
      TFuzzLine& L;
      ~TDone() { L.AppWaits(false); }
    } done{*this};
    return Call();
  }
  void AppWaits(bool Value) {
    {
      std::lock_guard<std::mutex> g(FM);
      FAppWaiting = Value;
      ++FAppCalls;
    }
    FCv.notify_all();
  }

  // A piece behind the frame before, which the link may read now.
  bool BehindReady() const { return !FPieces.empty() && FPieces.front().Piece.Behind && !SplitWaits(); }
  // The link has read a frame up to where its rest waits for the application's wake.
  bool SplitWaits() const {
    if (FPieces.empty()) return false;
    const TQueued& q = FPieces.front();
    return q.Piece.SplitAt > 0 && FAt >= q.Piece.SplitAt && !q.Released;
  }
  void ReleaseSplit() {
    if (!SplitWaits()) return;
    FPieces.front().Released = true;
    FLastAt = Clock().NowMs();
  }

  // Waits for the wake: the application's act, which comes unless the application itself
  // waits in a call of the link.
  void Park(std::unique_lock<std::mutex>& g) {
    using namespace std::chrono;
    FLinkParked = true;
    ++FParkCount;
    FCv.notify_all();
    while (!FWoken) {
      const uint64_t calls = FAppCalls;
      if (FAppWaiting) {
        if (!FCv.wait_until(g, steady_clock::now() + seconds(kStuckS),
                            [&] { return FWoken || !FAppWaiting || FAppCalls != calls; }))
          Fail("the link waits for the application, and the application waits for the link: a wake was lost");
      } else if (!FCv.wait_until(g, steady_clock::now() + seconds(kPatienceS),
                                 [&] { return FWoken || FAppWaiting || FAppCalls != calls; })) {
        Fail("the link has waited for the application for seconds");
      }
    }
    FLinkParked = false;
    FCv.notify_all();
  }

  // A frame answered at once that the link read whole, and read on from without a word.
  void CheckOwed() const {
    if (FOwed && FOwedAt == FSent) Fail("the link reads on and leaves a poll, DISC or SNRM it read whole unanswered");
  }

  // The client waits for the answer to its frame, and the link has not ended meanwhile.
  bool Awaited() {
    if (!FWaiting || FSent != FSentAtEnd) return false;
    // The link ended in between (silence), and with it what the frame wanted.
    if (FWantsLink && Link->State() != hlNRM) {
      FWaiting = false;
      return false;
    }
    return true;
  }

  // The client's next octet as it comes on the line, within TimeOutValue ms; once the
  // client has sent everything, the application's waits end.
  TGetByteResult Read(std::unique_lock<std::mutex>& g, int TimeOutValue, bool Wakeable, uint8_t& Octet) {
    if (FPieces.empty()) {
      g.unlock();
      OnEnd();
      Clock().WaitBudgetMs(TimeOutValue);
      g.lock();
      return gbTimeout;
    }
    TQueued& q = FPieces.front();
    if (q.Stray >= 0) {
      TLinePiece made = Stray(static_cast<uint8_t>(q.Stray), Parties());
      made.Behind = q.Piece.Behind;
      q.Piece = std::move(made);
      q.Stray = -1;
    }
    // A link that does not wait for the application reads the rest as it comes.
    if (!Wakeable) ReleaseSplit();
    const int64_t due = FLastAt + (FAt == 0 ? 0 : q.Piece.DelayMs);
    const int64_t now = Clock().NowMs();
    if (due > now) {
      if (due - now > TimeOutValue) {
        Clock().WaitBudgetMs(TimeOutValue);
        return gbTimeout;
      }
      Clock().WaitBudgetMs(due - now);
    }
    Octet = Take();
    FLastAt = Clock().NowMs();
    FCv.notify_all();
    return gbOctet;
  }

  TLineParties Parties() const {
    TLineParties p;
    p.Client = FLinkedClient.FSize == 1 ? FLinkedClient : ClientAddress(16);
    p.Other = OtherClient(p.Client);
    p.Server = FServer;
    p.NR = FNextNR;
    return p;
  }

  uint8_t Take() {
    TLinePiece& piece = FPieces.front().Piece;
    const bool behind = piece.Behind;
    if (!behind) FWaiting = false;
    if (FAt == 0) {
      // What comes behind a frame wants no answer, and leaves the frame's wait as it is.
      if (!behind) FWants = false;
      if (!piece.Frame && !piece.Fill) FClean = false;
      else if (FClean && !behind && piece.Frame) FWants = Wants(*piece.Frame, FWantsLink);
      FInSync = FClean && piece.Frame;
    }
    const uint8_t octet = static_cast<uint8_t>(piece.Octets[FAt++]);
    if (FAt == piece.Octets.size()) {
      Completed(piece);
      FPieces.pop_front();
      FAt = 0;
      if (FWants && !behind) {
        FWaiting = true;
        FSentAtEnd = FSent;
      }
    }
    return octet;
  }

  bool Accepted(const TFrame& F) const {
    const int upper = F.FDstAddress.FUpper;
    const int dstSize = F.FDstAddress.FSize;
    if (F.FSrcAddress.FSize != 1 || (upper >= 2 && upper <= 15) || !(dstSize == 1 || dstSize == 2 || dstSize == 4))
      return false;
    return dstSize == 1 || F.FDstAddress.FLower == 0;
  }

  // The link has read the last octet of a piece: what it may answer now.
  void Completed(const TLinePiece& Piece) {
    if (!Piece.Frame) return;
    const TFrame& f = *Piece.Frame;
    if (!Accepted(f)) return;
    const bool linked = Link->State() == hlNRM;
    const bool ours = f.FSrcAddress == FLinkedClient;
    bool now = false;
    switch (f.Kind()) {
      case fkSNRM:
        FUaOwed.push_back(f.FSrcAddress);
        now = true;
        break;
      case fkDISC:
        if (!linked) FDmOwed.push_back(f.FSrcAddress);
        else if (ours) FUaOwed.push_back(f.FSrcAddress);
        now = !linked || ours;
        break;
      case fkRR:
      case fkRNR:
      case fkUnknown: now = linked && ours; break;
      default: break;
    }
    if (now && FInSync) {
      FOwed = true;
      FOwedAt = FSent;
    }
  }

  // Whether the link answers the frame, as it reads it now: a frame for this server that
  // it accepts is answered when it sets up a link or ends one (of its client, in normal
  // response mode), and in normal response mode when it is a poll or an I frame of the
  // linked client (but one that comes while an answer is being sent in segments).
  // LinkFrame: the answer is owed only while the link lasts.
  bool Wants(const TFrame& F, bool& LinkFrame) const {
    LinkFrame = false;
    if (!Accepted(F)) return false;
    const bool linked = Link->State() == hlNRM;
    const bool ours = F.FSrcAddress == FLinkedClient;
    switch (F.Kind()) {
      case fkSNRM: return true;
      case fkDISC: return !linked || ours;
      case fkRR:
      case fkRNR: LinkFrame = true; return linked && ours;
      case fkI: LinkFrame = true; return linked && ours && !FSendingSegments;
      default: return false;
    }
  }

  // Guards everything below; the link's thread reads and sends, the application's acts.
  std::mutex FM;
  std::condition_variable FCv;
  std::deque<TQueued> FPieces;
  size_t FAt = 0;
  // Virtual time the last octet came at (or the rest of a split frame was released).
  int64_t FLastAt = 0;
  // The piece being handed out wants an answer; the last one did and has none yet.
  bool FWants = false;
  bool FWantsLink = false;
  bool FWaiting = false;
  // Nothing but whole frames since the link last sent, between frames: it reads the next
  // one whole; and the piece being handed out began so.
  bool FClean = true;
  bool FInSync = false;
  bool FSendingSegments = false;
  // A poll, DISC or SNRM read whole, to be answered before the link reads again.
  bool FOwed = false;
  uint64_t FOwedAt = 0;
  // Clients that may have a UA or a DM now.
  std::vector<TFrameAddress> FUaOwed, FDmOwed;
  // The client the link's last UA went to, the server address it came from, and the N(R)
  // of a poll the link expects.
  TFrameAddress FLinkedClient;
  TFrameAddress FServer = ClientAddress(1);
  uint8_t FNextNR = 0;
  uint64_t FSent = 0;
  uint64_t FSentAtEnd = 0;
  // Reads that wait for no wake.
  uint64_t FPlainReads = 0;
  // The link's wake, set by another thread, and wakes so far.
  bool FWoken = false;
  uint64_t FWakes = 0;
  // The link waits for the application's wake; and how often it began to.
  bool FLinkParked = false;
  uint64_t FParkCount = 0;
  // The application is in a call of the link that may wait for the link; calls so far.
  bool FAppWaiting = false;
  uint64_t FAppCalls = 0;
  // The application holds the request it took and has done nothing through the line since;
  // the link then waited for it, in its park of that count, after so many wakes.
  bool FHolding = false;
  bool FHeldParked = false;
  uint64_t FHeldPark = 0;
  uint64_t FHeldWakes = 0;
};

}  // namespace zv::fuzz
