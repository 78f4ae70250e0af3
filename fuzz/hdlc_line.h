// The client's end of a serial line for the fuzz targets that drive the HDLC link: it
// hands the link the client's octets one by one, checks every frame the link sends, and
// holds the link to its promise: a frame that wants an answer gets one before the client
// speaks again. Like a client on a real line it waits for that answer (the link's looks at
// the line find nothing meanwhile); a link that goes back to reading without answering, or
// that has not answered within a generous time, has left the client waiting: the run ends
// as a crash.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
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
  // frame of the link's (noise, a frame with a changed octet).
  void Queue(PduStr Octets, std::optional<TFrame> Frame) {
    if (!Octets.empty()) FPieces.push_back({std::move(Octets), std::move(Frame)});
  }
  void Reset() {
    FPieces.clear();
    FAt = 0;
    FWaiting = false;
    FClean = true;
    FSendingSegments = false;
    FSent = 0;
  }

  uint8_t GetByte(int TimeOutValue, bool& Timeout) override {
    Timeout = false;
    if (FWaiting && FSent == FSentAtEnd) {
      // The link ended in between (silence), and with it what the frame wanted.
      if (FWantsLink && Link->State() != hlNRM) {
        FWaiting = false;
      } else {
        if (TimeOutValue > 0) Fail("the link reads on and leaves the client's frame without an answer");
        if (std::chrono::steady_clock::now() - FWaitingSince > std::chrono::seconds(kPatienceS))
          Fail("the client's frame has had no answer for seconds");
        Timeout = true;
        return 0;
      }
    }
    FWaiting = false;
    if (FPieces.empty()) {
      OnEnd();
      Clock().WaitBudgetMs(TimeOutValue);
      Timeout = true;
      return 0;
    }
    TPiece& piece = FPieces.front();
    if (FAt == 0) {
      FWants = false;
      if (!piece.Frame) FClean = false;
      else if (FClean) FWants = Wants(*piece.Frame, FWantsLink);
    }
    const uint8_t octet = static_cast<uint8_t>(piece.Octets[FAt++]);
    if (FAt == piece.Octets.size()) {
      FPieces.pop_front();
      FAt = 0;
      if (FWants) {
        FWaiting = true;
        FSentAtEnd = FSent;
        FWaitingSince = std::chrono::steady_clock::now();
      }
    }
    return octet;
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
        break;
      case fkRR: break;
      case fkDM:
      case fkFRMR: FSendingSegments = false; break;
      default: Fail("the link sent a frame of a kind it never sends");
    }
    if (!f.FData.empty() && f.Kind() != fkI && f.Kind() != fkUA) Fail("the link's frame carries information");
    ++FSent;
    // Sending, the link drops what it read ahead: it reads on from here, in step with the
    // client's frames when here is where one begins.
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
  };

  // Whether the link answers the frame, as it reads it now: a frame for this server that
  // it accepts is answered when it sets up or ends a link, and in normal response mode
  // when it is a poll or an I frame (but one that comes while an answer is being sent in
  // segments). LinkFrame: the answer is owed only while the link lasts.
  bool Wants(const TFrame& F, bool& LinkFrame) const {
    LinkFrame = false;
    const int upper = F.FDstAddress.FUpper;
    const int dstSize = F.FDstAddress.FSize;
    if (F.FSrcAddress.FSize != 1 || (upper >= 2 && upper <= 15) || !(dstSize == 1 || dstSize == 2 || dstSize == 4))
      return false;
    if (dstSize != 1 && F.FDstAddress.FLower != 0) return false;
    const bool linked = Link->State() == hlNRM;
    switch (F.Kind()) {
      case fkSNRM:
      case fkDISC: return true;
      case fkRR:
      case fkRNR: LinkFrame = true; return linked;
      case fkI: LinkFrame = true; return linked && !FSendingSegments;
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
  uint64_t FSent = 0;
  uint64_t FSentAtEnd = 0;
};

}  // namespace zv::fuzz
