// The client's end of a serial line for the fuzz targets that drive the HDLC link: it
// hands the link the client's octets one by one, checks every frame the link sends, and
// holds the link to its promise: a frame that wants an answer gets one before the client
// speaks again. Like a client on a real line it waits for that answer; what it sent behind
// the frame (time fill, noise, a frame cut short, broken or not for the link) is read
// meanwhile, and then only the link's wake (the application's answer, or its word that none
// will come) ends the link's wait for the line. A link that goes back to reading without
// answering, or that has not answered within a generous time, has left the client
// waiting: the run ends as a crash.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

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

// What a client's line may carry behind a frame: time fill, noise, a frame cut short, and
// frames the link does not act on (broken, for another server, or wanting no answer).
inline PduStr Stray(uint8_t Which) {
  TFrame rr;
  rr.SetKind(fkRR);
  rr.FPollFinal = true;
  rr.FDstAddress.FSize = 1;
  rr.FDstAddress.FUpper = 1;
  rr.FSrcAddress.FSize = 1;
  rr.FSrcAddress.FUpper = 16;
  rr.FRSequenceNr = Which & 7;
  switch ((Which >> 3) % 8) {
    case 0: return PduStr(1, '\x7E');
    case 1: return PduStr(2, '\x7E');
    case 2: return PduStr(1, '\0');
    case 3: return rr.GetPDUByteStr().substr(0, 3);
    case 4: {
      PduStr octets = rr.GetPDUByteStr();
      octets[octets.size() - 2] ^= 1;
      return octets;
    }
    case 5:
      rr.FDstAddress.FSize = 2;
      rr.FDstAddress.FLower = 3;
      return rr.GetPDUByteStr();
    case 6: rr.FDstAddress.FUpper = 5; return rr.GetPDUByteStr();
    default: rr.SetKind(fkUI); return rr.GetPDUByteStr();
  }
}

class TFuzzLine : public TProtocolLayerSerial {
 public:
  // Real seconds a client waits for the answer to its frame.
  static constexpr int kPatienceS = 10;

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
    if (!Octets.empty()) FPieces.push_back({std::move(Octets), std::move(Frame), Behind});
  }
  void Reset() {
    FPieces.clear();
    FAt = 0;
    FWaiting = false;
    FClean = true;
    FSendingSegments = false;
    FSent = 0;
    std::lock_guard<std::mutex> g(FWakeMutex);
    FWoken = false;
  }

  uint8_t GetByte(int TimeOutValue, bool& Timeout) override {
    // A link that reads without its wake while the client waits has gone back to reading.
    if (Awaited()) Fail("the link reads on and leaves the client's frame without an answer");
    return Take(TimeOutValue, Timeout);
  }

  TGetByteResult GetByteOrWake(int TimeOutValue, uint8_t& Octet) override {
    bool timeout = false;
    if (Awaited()) {
      // The link waits for the application's answer and for the line: it reads what the
      // client sent behind its frame, and then nothing comes but its wake. A wait of the
      // application's grace passes as any time does.
      if (!FPieces.empty() && FPieces.front().Behind) {
        Octet = Take(TimeOutValue, timeout);
        return gbOctet;
      }
      if (TimeOutValue <= TProtocolLayerHDLCServer::kNothingToSendGraceMs && !Woken()) {
        Clock().WaitBudgetMs(TimeOutValue);
        return gbTimeout;
      }
      std::unique_lock<std::mutex> g(FWakeMutex);
      if (!FWakeCv.wait_until(g, FWaitingSince + std::chrono::seconds(kPatienceS), [this] { return FWoken; }))
        Fail("the client's frame has had no answer for seconds");
      FWoken = false;
      return gbWoken;
    }
    {
      std::lock_guard<std::mutex> g(FWakeMutex);
      if (FWoken) {
        FWoken = false;
        return gbWoken;
      }
    }
    Octet = Take(TimeOutValue, timeout);
    return timeout ? gbTimeout : gbOctet;
  }

  void WakeReader() override {
    {
      std::lock_guard<std::mutex> g(FWakeMutex);
      FWoken = true;
    }
    FWakeCv.notify_all();
  }

  void Send(TLinkAddresses*, const PduStr& s) override {
    TFrame f;
    try {
      f.SetFromPduByteStr(s);
    } catch (const EFrame&) {
      Fail("the link sent a frame that does not parse");
    }
    if (!f.FPollFinal || f.FSrcAddress.FSize < 1 || f.FDstAddress.FSize != 1) Fail("the link's frame is misaddressed");
    switch (f.Kind()) {
      case fkI:
        if (f.FData.empty() || f.FData.size() > 128) Fail("the link sent an I frame of a wrong size");
        FSendingSegments = f.FSegmented;
        break;
      case fkUA:
        if (f.FData != THDLCLinkParameters().Encode()) Fail("the link's UA has other parameters");
        FSendingSegments = false;
        FLinkedClient = f.FDstAddress;
        break;
      case fkRR: break;
      case fkDM:
      case fkFRMR: FSendingSegments = false; break;
      default: Fail("the link sent a frame of a kind it never sends");
    }
    if (!f.FData.empty() && f.Kind() != fkI && f.Kind() != fkUA) Fail("the link's frame carries information");
    // Nothing of a link goes to a client that did not set it up.
    if (f.Kind() != fkUA && f.Kind() != fkDM && f.FDstAddress != FLinkedClient)
      Fail("the link answers a client that did not set it up");
    ++FSent;
    // Sending, the link drops what it read ahead, and the port what it received: what came
    // behind the client's frame. The link reads on from here, in step with the client's
    // frames when here is where one begins.
    if (FAt > 0 && FPieces.front().Behind) {
      FPieces.pop_front();
      FAt = 0;
    }
    while (FAt == 0 && !FPieces.empty() && FPieces.front().Behind) FPieces.pop_front();
    FClean = FAt == 0;
    OnFrame(f);
  }

 protected:
  // A frame the link sent, once checked.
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
  struct TPiece {
    PduStr Octets;
    std::optional<TFrame> Frame;
    bool Behind = false;
  };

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
  bool Woken() {
    std::lock_guard<std::mutex> g(FWakeMutex);
    return FWoken;
  }

  // The client's next octet; once it has sent everything, the application's waits end.
  uint8_t Take(int TimeOutValue, bool& Timeout) {
    Timeout = false;
    const bool behind = !FPieces.empty() && FPieces.front().Behind;
    if (!behind) FWaiting = false;
    if (FPieces.empty()) {
      OnEnd();
      Clock().WaitBudgetMs(TimeOutValue);
      Timeout = true;
      return 0;
    }
    TPiece& piece = FPieces.front();
    if (FAt == 0) {
      // What comes behind a frame wants no answer, and leaves the frame's wait as it is.
      if (!behind) FWants = false;
      if (!piece.Frame) FClean = false;
      else if (FClean && !behind) FWants = Wants(*piece.Frame, FWantsLink);
    }
    const uint8_t octet = static_cast<uint8_t>(piece.Octets[FAt++]);
    if (FAt == piece.Octets.size()) {
      FPieces.pop_front();
      FAt = 0;
      if (FWants && !behind) {
        FWaiting = true;
        FSentAtEnd = FSent;
        FWaitingSince = std::chrono::steady_clock::now();
      }
    }
    return octet;
  }

  // Whether the link answers the frame, as it reads it now: a frame for this server that
  // it accepts is answered when it sets up a link or ends one (of its client, in normal
  // response mode), and in normal response mode when it is a poll or an I frame of the
  // linked client (but one that comes while an answer is being sent in segments).
  // LinkFrame: the answer is owed only while the link lasts.
  bool Wants(const TFrame& F, bool& LinkFrame) const {
    LinkFrame = false;
    const int upper = F.FDstAddress.FUpper;
    const int dstSize = F.FDstAddress.FSize;
    if (F.FSrcAddress.FSize != 1 || (upper >= 2 && upper <= 15) || !(dstSize == 1 || dstSize == 2 || dstSize == 4))
      return false;
    if (dstSize != 1 && F.FDstAddress.FLower != 0) return false;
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

  std::deque<TPiece> FPieces;
  size_t FAt = 0;
  // The piece being handed out wants an answer; the last one did and has none yet.
  bool FWants = false;
  bool FWantsLink = false;
  bool FWaiting = false;
  std::chrono::steady_clock::time_point FWaitingSince;
  // Nothing but whole frames since the link last sent, between frames: it reads the next
  // one whole.
  bool FClean = true;
  bool FSendingSegments = false;
  // The client the link's last UA went to.
  TFrameAddress FLinkedClient;
  uint64_t FSent = 0;
  uint64_t FSentAtEnd = 0;
  // The link's wake, set by another thread.
  std::mutex FWakeMutex;
  std::condition_variable FWakeCv;
  bool FWoken = false;
};

}  // namespace zv::fuzz
