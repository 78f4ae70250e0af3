#include "transport/hdlc_server_layer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/globals.h"
#include "foundation/logger.h"
#include "platform/clock.h"
#include "transport/hdlc_frame.h"
#include "transport/serial_layer.h"

namespace zv {

TNoResponseFlag NoResponseGenerated;

namespace {

constexpr uint8_t kFlag = 0x7E;
constexpr int64_t kNothingToSendGraceMs = TProtocolLayerHDLCServer::kNothingToSendGraceMs;
// Real-time bound of one wait that only an event ends (the wait is then taken up again).
constexpr int64_t kEventWaitMs = 60000;
// A link procedure that failed (a port error, but for a device that went away) is run
// again after this pause.
constexpr auto kRetryPause = std::chrono::milliseconds(100);

// Lowers a flag when it goes, or before.
struct TLowerOnExit {
  std::atomic<bool>& Flag;
  void Lower() { Flag = false; }
  ~TLowerOnExit() { Lower(); }
};

// The layers whose link may wait for an answer; setting NoResponseGenerated wakes them.
std::mutex& LinksMutex() {
  static std::mutex m;
  return m;
}
std::vector<TProtocolLayerHDLCServer*>& Links() {
  static std::vector<TProtocolLayerHDLCServer*> links;
  return links;
}

}  // namespace

const char* HDLCServerStateName(THDLCServerState State) {
  switch (State) {
    case hlIdle: return "Idle";
    case hlNDM: return "NDM";
    case hlNRM: return "NRM";
    default: return "Unknown";
  }
}

void TNoResponseFlag::store(bool Value) {
  FValue.store(Value);
  if (!Value) return;
  std::lock_guard<std::mutex> g(LinksMutex());
  for (TProtocolLayerHDLCServer* link : Links()) link->WakeLink();
}

// --- the link thread ---------------------------------------------------------------------

class THDLCServer {
 public:
  explicit THDLCServer(TProtocolLayerHDLCServer& Parent) : ParentProtocolLayer(Parent) {
    FThread = std::thread(&THDLCServer::Execute, this);
  }

  ~THDLCServer() {
    {
      std::lock_guard<std::mutex> g(FMutex);
      FTerminated = true;
    }
    Stop();
    FThread.join();
  }

  void Start() {
    if (FState == hlIdle) SetState(hlNDM);
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> g(FMutex);
      StopRequest = true;
    }
    FCv.notify_all();
    // Ends the link's waits on the port, whatever they wait for.
    if (TProtocolLayerSerial* port = ParentProtocolLayer.SerialPort()) port->InterruptWaits();
    ParentProtocolLayer.NotifySendSpace();
  }

  // Waits up to Ms real milliseconds for a stop to be done.
  bool WaitStopped(int64_t Ms) {
    std::unique_lock<std::mutex> g(FMutex);
    return FCv.wait_for(g, std::chrono::milliseconds(Ms), [this] { return !StopRequest && FState == hlIdle; });
  }

  THDLCServerState State() const { return FState; }

  std::atomic<int> FInactivityTimeout{120000};
  std::atomic<int> FInterFrameTimeout{100};

 private:
  // rrWoken: only for a wakeable receive, the layer woke the link (its frame may be under
  // way still: its octets wait for the next receive).
  enum TReceiveResult { rrFrame, rrStop, rrInactivity, rrWoken };
  enum TOctetResult { orOctet, orTimeout, orWoken };

  void Execute();
  void SetState(THDLCServerState Value);
  void NDMProcedure();
  void NRMProcedure();
  // The frame read while the link waited for an answer, else the next one on the line.
  TReceiveResult NextFrame(int64_t Budget);

  // The next frame the link accepts, into Frame, within Budget ms of silence; Wakeable:
  // the layer's wake (WakeLink) ends the wait as well.
  TReceiveResult ReceiveFrame(TFrame& Frame, int64_t Budget, bool Wakeable);
  bool TakePending(uint8_t& Octet);
  TOctetResult ReadOctet(int TimeOutValue, bool Wakeable, uint8_t& Octet);
  TOctetResult FirstOctet(uint8_t& Octet, int64_t Left, bool Wakeable);
  TOctetResult NextOctet(uint8_t& Octet, bool Wakeable);
  void Reject(const std::string& Reason, std::string_view Frame);
  bool Acceptable(const TFrame& Frame) const;
  bool ForThisServer(const TFrame& Frame) const;
  // In normal response mode, a frame of the linked client, or an SNRM of any: a frame the
  // link acts on. Another client's frames change nothing on the link.
  bool OfTheLink(const TFrame& Frame) const;
  // A frame the link answers while it waits for the application's answer.
  bool NeedsTheLink(const TFrame& Frame) const;
  // Tells the LOG that a frame for this server of a client the link is not with got no
  // answer: its frame line alone reads like one of the linked client's.
  void NoteOtherClient(const TFrame& Frame);

  void LogFrame(const char* Direction, const TFrame& Frame);
  void SendFrame(TFrame& Frame);
  void Answer(TFrameKind Kind, bool WithParameters = false);
  void AnswerRR() { Answer(fkRR); }
  void Refuse();
  void ResetSequence();
  void ForgetLine();
  void HandleIFrame();
  void HandleRR();
  void AnswerOrPoll();
  void SendNextSegment();
  // Hands the request over and waits for its answer; false when the frame is left without
  // one: the client sent a frame that needs the link meanwhile (in FNextFrame), or the link
  // ended.
  bool HandOver();

  TProtocolLayerSerial& Port() const {
    TProtocolLayerSerial* port = ParentProtocolLayer.SerialPort();
    ZV_ASSERT(port);
    return *port;
  }

  std::atomic<bool> StopRequest{false};
  // The frame received last; answers go to its source from its destination.
  TFrame InFrame;
  // A frame read while the link waited for the application's answer, handled next.
  std::optional<TFrame> FNextFrame;
  // The source address of the SNRM that set the link up.
  TFrameAddress FLinkedClient;
  std::atomic<THDLCServerState> FState{hlIdle};
  // The server's own lower (physical) address.
  const uint16_t FLowerMacAddress = 0;
  TProtocolLayerHDLCServer& ParentProtocolLayer;
  TNRMState FNRMState = nrmReadyToRec;
  bool FHasTheToken = false;
  int RRN = 0;  // V(R): the N(S) expected in the next I frame
  int SSN = 0;  // V(S): the N(S) of the next I frame sent
  struct {
    PduStr ReceivedData;  // the request being received
    PduStr Response;      // the octets still to be sent
  } Exchange;
  // Octets already read that are looked at again for the next frame: what followed a
  // flag inside a frame that turned out broken. Those before FPendingHead are taken.
  PduStr FPending;
  size_t FPendingHead = 0;
  // Octets before an opening flag, not yet told ("Illegal opening flag").
  size_t FSkipped = 0;
  // The last wait for an octet inside a frame ran out, and no octet came since.
  bool FLineSilent = false;

  std::mutex FMutex;  // guards the transitions of FState and StopRequest, and FTerminated
  std::condition_variable FCv;
  bool FTerminated = false;
  std::thread FThread;
};

void THDLCServer::Execute() {
  for (;;) {
    {
      std::unique_lock<std::mutex> g(FMutex);
      FCv.wait(g, [this] { return FTerminated || StopRequest || FState != hlIdle; });
      if (FTerminated && FState == hlIdle) break;
    }
    bool failed = false;
    std::optional<std::string> lineGone;  // the port's error, when its device went away
    try {
      switch (FState.load()) {
        case hlNDM: NDMProcedure(); break;
        case hlNRM: NRMProcedure(); break;
        default: break;
      }
    } catch (const EProtocolLayerSerial& e) {
      failed = true;
      if (Port().DeviceGone()) lineGone = e.Message();
    } catch (...) {
      failed = true;
    }
    if (StopRequest) {
      ForgetLine();
      SetState(hlIdle);
      {
        std::lock_guard<std::mutex> g(FMutex);
        StopRequest = false;
      }
      FCv.notify_all();
    } else if (lineGone) {
      // Run again, the procedure would fail at once for ever on the dead line: the link
      // ends, and its user hears of it from Rec.
      ForgetLine();
      ParentProtocolLayer.SetLineGone(*lineGone);
      SetState(hlIdle);
      ParentProtocolLayer.DataReceived.Notify();
    } else if (failed) {
      std::unique_lock<std::mutex> g(FMutex);
      FCv.wait_for(g, kRetryPause, [this] { return FTerminated || StopRequest.load(); });
    }
  }
}

void THDLCServer::SetState(THDLCServerState Value) {
  THDLCServerState old;
  {
    std::lock_guard<std::mutex> g(FMutex);
    old = FState;
    if (old == Value) return;
    FState = Value;
  }
  FCv.notify_all();
  if (Value == hlNRM) FHasTheToken = false;
  // Nothing of one link reaches the next: a request or an answer left behind belongs to
  // a client that is gone.
  if ((old == hlNDM && Value == hlNRM) || (old == hlNRM && Value == hlNDM)) {
    // Under the send lock: an answer that Send takes for the old link is cleared here, or
    // Send sees the new generation and drops it.
    std::lock_guard<std::mutex> g(ParentProtocolLayer.FSendMutex);
    // Counted before the generation moves: whoever sees the link end has the drop counted.
    if (old == hlNRM) ++ParentProtocolLayer.FDrops;
    ++ParentProtocolLayer.FLinkGeneration;
    ParentProtocolLayer.DataReceived.Clear();
    ParentProtocolLayer.DataToSend.Clear();
    ParentProtocolLayer.FPollOnly = false;
  }
  ParentProtocolLayer.NotifySendSpace();
  ParentProtocolLayer.Log(HDLCServerStateName(Value));
  if (old == hlNRM && Value == hlNDM) ParentProtocolLayer.NotifyDisconnected();
}

// --- receiving ---------------------------------------------------------------------------

bool THDLCServer::TakePending(uint8_t& Octet) {
  if (FPendingHead >= FPending.size()) return false;
  Octet = static_cast<uint8_t>(FPending[FPendingHead++]);
  if (FPendingHead == FPending.size()) {
    FPending.clear();
    FPendingHead = 0;
  }
  return true;
}

THDLCServer::TOctetResult THDLCServer::ReadOctet(int TimeOutValue, bool Wakeable, uint8_t& Octet) {
  if (!Wakeable) {
    bool timeout = false;
    Octet = Port().GetByte(TimeOutValue, timeout);
    return timeout ? orTimeout : orOctet;
  }
  switch (Port().GetByteOrWake(TimeOutValue, Octet)) {
    case TProtocolLayerSerial::gbOctet: return orOctet;
    case TProtocolLayerSerial::gbWoken: return orWoken;
    default: return orTimeout;
  }
}

THDLCServer::TOctetResult THDLCServer::FirstOctet(uint8_t& Octet, int64_t Left, bool Wakeable) {
  if (TakePending(Octet)) return orOctet;
  const TOctetResult r = ReadOctet(static_cast<int>(std::clamp<int64_t>(Left, 1, INT32_MAX)), Wakeable, Octet);
  if (r == orOctet) FLineSilent = false;
  return r;
}

THDLCServer::TOctetResult THDLCServer::NextOctet(uint8_t& Octet, bool Wakeable) {
  if (TakePending(Octet)) return orOctet;
  // Once the line fell silent in a frame, the frames looked for again in its octets do
  // not wait for it a second time.
  const TOctetResult r = ReadOctet(FLineSilent ? 0 : FInterFrameTimeout.load(), Wakeable, Octet);
  if (r != orWoken) FLineSilent = r == orTimeout;
  return r;
}

void THDLCServer::Reject(const std::string& Reason, std::string_view Frame) {
  if (!Reason.empty()) ParentProtocolLayer.Log(Reason);
  ParentProtocolLayer.Log("Frame rejected");
  // A flag inside the broken frame may open a good one.
  const size_t next = Frame.find(static_cast<char>(kFlag), 1);
  if (next == std::string_view::npos) return;
  FPending = std::string(Frame.substr(next)) + FPending.substr(FPendingHead);
  FPendingHead = 0;
}

bool THDLCServer::Acceptable(const TFrame& Frame) const {
  const int dstSize = Frame.FDstAddress.FSize;
  const int upper = Frame.FDstAddress.FUpper;
  return Frame.FSrcAddress.FSize == 1 && !(upper >= 2 && upper <= 15) && (dstSize == 1 || dstSize == 2 || dstSize == 4);
}

bool THDLCServer::ForThisServer(const TFrame& Frame) const {
  return Frame.FDstAddress.FSize == 1 || Frame.FDstAddress.FLower == FLowerMacAddress;
}

THDLCServer::TReceiveResult THDLCServer::ReceiveFrame(TFrame& Frame, int64_t Budget, bool Wakeable) {
  Frame.SetKind(fkUnknown);
  const IClock& clock = ParentProtocolLayer.Clock();
  // The budget is the clock's: time spent in noise and in frames that fail counts as
  // silence, however busy the line.
  const int64_t deadline = clock.NowMs() + Budget;
  PduStr frame;
  for (;;) {
    if (StopRequest) return rrStop;
    const int64_t left = deadline - clock.NowMs();
    if (left <= 0) {
      if (FSkipped) Reject("Illegal opening flag", std::string_view());
      FSkipped = 0;
      return rrInactivity;
    }
    uint8_t octet = 0;
    const TOctetResult first = FirstOctet(octet, left, Wakeable);
    if (first != orOctet) {
      if (StopRequest) return rrStop;
      if (first == orWoken) return rrWoken;
      continue;
    }
    // An octet that comes once the time is up is left for the next receive.
    if (clock.NowMs() >= deadline) {
      FPending.insert(FPendingHead, 1, static_cast<char>(octet));
      continue;
    }
    if (octet != kFlag) {
      ++FSkipped;
      continue;
    }
    if (FSkipped) {
      Reject("Illegal opening flag", std::string_view());
      FSkipped = 0;
    }
    frame.assign(1, static_cast<char>(kFlag));
    TOctetResult next = orOctet;
    // The frame format; a flag that follows the flag opens the frame instead.
    while (frame.size() < 2 && (next = NextOctet(octet, Wakeable)) == orOctet)
      if (octet != kFlag) frame.push_back(static_cast<char>(octet));
    if (next == orOctet && (static_cast<uint8_t>(frame[1]) >> 4) != 0xA) {
      Reject("Illegal frame type", frame);
      continue;
    }
    if (next == orOctet && (next = NextOctet(octet, Wakeable)) == orOctet) frame.push_back(static_cast<char>(octet));
    if (next == orOctet) {
      const size_t length = (static_cast<uint8_t>(frame[1]) & 7) * 256u + static_cast<uint8_t>(frame[2]);
      while (frame.size() < length + 2 && (next = NextOctet(octet, Wakeable)) == orOctet)
        frame.push_back(static_cast<char>(octet));
    }
    if (next == orWoken) {
      // The frame is read on from its first octet by the next receive.
      FPending = frame + FPending.substr(FPendingHead);
      FPendingHead = 0;
      return rrWoken;
    }
    if (next != orOctet) {
      if (StopRequest) return rrStop;
      Reject(std::string(), frame);
      continue;
    }
    TFrame received;
    try {
      received.SetFromPduByteStr(frame);
    } catch (const EFrame& e) {
      Reject(e.Message(), frame);
      continue;
    }
    if (!Acceptable(received)) {
      ParentProtocolLayer.Log("Frame rejected");
      continue;
    }
    Frame = std::move(received);
    FHasTheToken = true;
    LogFrame("Rec.", Frame);
    return rrFrame;
  }
}

bool THDLCServer::OfTheLink(const TFrame& Frame) const {
  return Frame.FKind == fkSNRM || Frame.FSrcAddress == FLinkedClient;
}

void THDLCServer::NoteOtherClient(const TFrame& Frame) {
  if (!ForThisServer(Frame) || OfTheLink(Frame)) return;
  ParentProtocolLayer.LogNote(Format("*** HDLC frame of client address %d not answered: the link is with client address %d",
                                     int{Frame.FSrcAddress.FUpper}, int{FLinkedClient.FUpper}));
}

bool THDLCServer::NeedsTheLink(const TFrame& Frame) const {
  if (!ForThisServer(Frame) || !OfTheLink(Frame)) return false;
  switch (Frame.FKind) {
    case fkDM:
    case fkFRMR:
    case fkUA:
    case fkUI: return false;
    default: return true;  // I, RR, RNR, DISC, SNRM, and a kind the link refuses
  }
}

// --- sending -----------------------------------------------------------------------------

void THDLCServer::LogFrame(const char* Direction, const TFrame& Frame) {
  ParentProtocolLayer.Log(Format("%s %s %s %s", Direction, FrameKindName(Frame.FKind), Frame.FSegmented ? "Seg." : "",
                                 ByteStrToHexStr(Frame.FData).c_str()));
}

void THDLCServer::SendFrame(TFrame& Frame) {
  LogFrame("Sent", Frame);
  const PduStr octets = Frame.GetPDUByteStr();
  // Sending discards what the port received meanwhile; so goes what was read ahead.
  FPending.clear();
  FPendingHead = 0;
  Port().Send(nullptr, octets);
  FHasTheToken = false;
}

void THDLCServer::Answer(TFrameKind Kind, bool WithParameters) {
  TFrame f;
  f.SetKind(Kind);
  f.FPollFinal = true;
  f.FDstAddress = InFrame.FSrcAddress;
  f.FSrcAddress = InFrame.FDstAddress;
  f.FRSequenceNr = static_cast<uint8_t>(RRN);
  // The link parameters are fixed, whatever the client proposed.
  if (WithParameters) f.FData = THDLCLinkParameters().Encode();
  SendFrame(f);
}

void THDLCServer::Refuse() {
  Answer(fkFRMR);
  SetState(hlNDM);
}

void THDLCServer::ResetSequence() {
  FNRMState = nrmReadyToRec;
  RRN = 0;
  SSN = 0;
  Exchange.ReceivedData.clear();
  Exchange.Response.clear();
}

// A link that ends keeps nothing of its line for the next start: neither octets read ahead
// nor a request or an answer that nobody took. What a link keeps of its own exchange (its
// sequence numbers, a request or answer half done, the frame it answers) starts again when
// the next link opens, and a frame's first octet read from the line ends its silence.
void THDLCServer::ForgetLine() {
  FPending.clear();
  FPendingHead = 0;
  FSkipped = 0;
  FNextFrame.reset();
  std::lock_guard<std::mutex> g(ParentProtocolLayer.FSendMutex);
  ParentProtocolLayer.DataReceived.Clear();
  ParentProtocolLayer.DataToSend.Clear();
  ParentProtocolLayer.FPollOnly = false;
}

// --- the link's modes --------------------------------------------------------------------

THDLCServer::TReceiveResult THDLCServer::NextFrame(int64_t Budget) {
  if (!FNextFrame) return ReceiveFrame(InFrame, Budget, false);
  InFrame = std::move(*FNextFrame);
  FNextFrame.reset();
  return rrFrame;
}

void THDLCServer::NDMProcedure() {
  while (!StopRequest) {
    if (NextFrame(FInactivityTimeout) != rrFrame || StopRequest) continue;
    if (!ForThisServer(InFrame)) continue;
    if (InFrame.FKind == fkSNRM) {
      FLinkedClient = InFrame.FSrcAddress;
      Answer(fkUA, true);
      SetState(hlNRM);
      return;
    }
    if (InFrame.FKind == fkDISC) Answer(fkDM);
  }
}

void THDLCServer::NRMProcedure() {
  ResetSequence();
  const IClock& clock = ParentProtocolLayer.Clock();
  // Silence is counted from the last frame the link acted on: frames of other clients or
  // for other servers do not keep the link up.
  int64_t lastFrame = clock.NowMs();
  do {
    const TReceiveResult r = NextFrame(FInactivityTimeout - (clock.NowMs() - lastFrame));
    if (r == rrInactivity) {
      SetState(hlNDM);
      break;
    }
    if (r == rrStop || StopRequest) break;
    // Nothing of the link goes to a client that did not set it up, nor does its frame
    // change the link; its SNRM alone is taken, and starts a new link.
    if (!ForThisServer(InFrame) || !OfTheLink(InFrame)) {
      NoteOtherClient(InFrame);
      continue;
    }
    switch (InFrame.FKind) {
      case fkI:
        if (InFrame.FData.size() > static_cast<size_t>(TProtocolLayerHDLCServer::kMaxInfoLength))
          Refuse();
        else
          HandleIFrame();
        break;
      case fkUnknown: Refuse(); break;
      case fkRR: HandleRR(); break;
      case fkRNR: AnswerRR(); break;
      case fkDISC:
        Answer(fkUA, true);
        SetState(hlNDM);
        break;
      case fkSNRM:
        // A new link: the client of the old one went away without DISC (crashed, killed),
        // and its association ends with its link as at DISC. The procedure's next run
        // starts the new link's sequence numbers.
        SetState(hlNDM);
        FLinkedClient = InFrame.FSrcAddress;
        Answer(fkUA, true);
        SetState(hlNRM);
        return;
      default: break;  // DM, FRMR, UA, UI
    }
    lastFrame = clock.NowMs();
  } while (!StopRequest && FState == hlNRM);
}

void THDLCServer::HandleIFrame() {
  // A request that comes in segments is on its way however long it takes.
  ParentProtocolLayer.FLastIFrameMs = ParentProtocolLayer.Clock().NowMs();
  const PduStr& info = InFrame.FData;
  const int ns = InFrame.FSSequenceNr;
  switch (FNRMState) {
    case nrmReadyToRec:
      // A request's first frame carries the LLC header; its second and third octets are
      // not looked at.
      if (info.size() >= 3 && static_cast<uint8_t>(info[0]) == 0xE6)
        Exchange.ReceivedData = info.substr(3);
      else
        Exchange.ReceivedData = info;
      if (ns != RRN) {
        AnswerRR();
        return;
      }
      RRN = (RRN + 1) % 8;
      if (InFrame.FSegmented) {
        AnswerRR();
        FNRMState = nrmReceivingSegments;
        return;
      }
      if (HandOver()) AnswerOrPoll();
      break;
    case nrmReceivingSegments:
      if (ns != RRN) {
        AnswerRR();
        return;
      }
      if (Exchange.ReceivedData.size() + info.size() > TProtocolLayerHDLCServer::kMaxRequestSize) {
        Refuse();
        return;
      }
      Exchange.ReceivedData += info;
      RRN = (RRN + 1) % 8;
      if (InFrame.FSegmented) {
        AnswerRR();
        return;
      }
      FNRMState = nrmReadyToRec;
      if (HandOver()) AnswerOrPoll();
      break;
    case nrmSendingSegments:
      break;
  }
}

void THDLCServer::HandleRR() {
  if (InFrame.FRSequenceNr != SSN) {
    Refuse();
    return;
  }
  switch (FNRMState) {
    case nrmReadyToRec:
      // An answer that came after the hand-over had stopped waiting goes out on this poll.
      if (ParentProtocolLayer.DataToSend.ByteQty() > 0) {
        Exchange.Response = ParentProtocolLayer.TakeAnswerToPoll();
        if (!Exchange.Response.empty()) {
          Exchange.Response.insert(0, TProtocolLayerHDLCServer::kLLCResponseHeader, 3);
          SendNextSegment();
          return;
        }
      }
      AnswerRR();
      break;
    case nrmReceivingSegments: AnswerRR(); break;
    case nrmSendingSegments: SendNextSegment(); break;
  }
}

void THDLCServer::AnswerOrPoll() {
  if (Exchange.Response.empty()) {
    AnswerRR();
    return;
  }
  Exchange.Response.insert(0, TProtocolLayerHDLCServer::kLLCResponseHeader, 3);
  SendNextSegment();
}

void THDLCServer::SendNextSegment() {
  TFrame f;
  f.SetKind(fkI);
  f.FPollFinal = true;
  f.FDstAddress = InFrame.FSrcAddress;
  f.FSrcAddress = InFrame.FDstAddress;
  f.FRSequenceNr = static_cast<uint8_t>(RRN);
  f.FSSequenceNr = static_cast<uint8_t>(SSN);
  SSN = (SSN + 1) % 8;
  const size_t n = std::min(Exchange.Response.size(), static_cast<size_t>(TProtocolLayerHDLCServer::kMaxInfoLength));
  f.FData = Exchange.Response.substr(0, n);
  Exchange.Response.erase(0, n);
  f.FSegmented = !Exchange.Response.empty();
  FNRMState = f.FSegmented ? nrmSendingSegments : nrmReadyToRec;
  SendFrame(f);
}

bool THDLCServer::HandOver() {
  TProtocolLayerHDLCServer& p = ParentProtocolLayer;
  if (Exchange.ReceivedData.empty()) {
    // Nothing for the application (an I frame with no APDU): no answer will come but one
    // already queued.
    Exchange.Response = p.TakeAnswerToPoll();
    return true;
  }
  // The wait for the answer starts with the hand-over.
  const IClock& clock = p.Clock();
  const int64_t start = clock.NowMs();
  uint64_t request;
  {
    // What waits for the client's poll (a window sent again on silence, the rest of a
    // window) answered no request: the client that starts one instead of polling gets its
    // own answer first. And nothing is queued once the request waits for the application.
    std::lock_guard<std::mutex> s(p.FSendMutex);
    p.DataToSend.Clear();
    p.FPollOnly = false;
    std::lock_guard<std::mutex> r(p.FRequestMutex);
    p.FClientId = InFrame.FSrcAddress.FUpper;
    p.FServerId = InFrame.FDstAddress.FUpper;
    p.FRequestGeneration = p.FLinkGeneration.load();
    request = ++p.FHandOverCount;
    // Both flags speak of this request only, so they are cleared before the application
    // can see it: a flag it sets at once is not lost.
    NoResponseGenerated = false;
    p.NothingToSend = false;
    p.FAwaitingAnswer = true;
    p.DataReceived.TransferStr(Exchange.ReceivedData);
  }
  // Whatever ends the wait, a port error included, ends the application's wakes.
  TLowerOnExit awaiting{p.FAwaitingAnswer};
  // DataToSend was emptied: a Send that waits for room goes on.
  p.NotifySendSpace();
  PduStr answer;
  bool answered = true;
  bool inactive = false;
  // Stopped, or no answer will come: a flag set before the application took this request
  // spoke of an earlier one.
  const auto over = [&](bool GraceOver) {
    const bool taken = p.FTakenCount == request;
    return AbortRequested || StopRequest ||
           (taken && (NoResponseGenerated || p.FLetGoCount == request || (GraceOver && p.NothingToSend)));
  };
  // One wait for two events: what the application does about the request wakes the
  // port's read (WakeLink), and the client's frames are read whole meanwhile. What the
  // client sends that needs the link (a poll, DISC, a new request or link) ends the wait;
  // the answer, should it come, then waits for a poll.
  for (;;) {
    {
      std::lock_guard<std::mutex> g(p.FSendMutex);
      if (p.DataToSend.ByteQty() > 0 && !p.FPollOnly) {
        answer = p.DataToSend.ReadAll();
        break;
      }
    }
    const int64_t elapsed = clock.NowMs() - start;
    const bool graceOver = elapsed >= kNothingToSendGraceMs;
    if (over(graceOver)) break;
    // The application may never answer: the link still ends on silence.
    if (elapsed >= FInactivityTimeout) {
      inactive = true;
      break;
    }
    int64_t budget = FInactivityTimeout - elapsed;
    if (!graceOver && p.NothingToSend) budget = std::min(budget, kNothingToSendGraceMs - elapsed);
    TFrame frame;
    if (ReceiveFrame(frame, budget, true) != rrFrame) continue;
    if (NeedsTheLink(frame)) {
      FNextFrame = std::move(frame);
      answered = false;
      break;
    }
    NoteOtherClient(frame);
  }
  awaiting.Lower();
  // Room in DataToSend again, for a Send that waits for it.
  if (!answer.empty()) p.NotifySendSpace();
  Exchange.Response = std::move(answer);
  if (inactive) {
    SetState(hlNDM);
    return false;
  }
  return answered;
}

// --- the layer ---------------------------------------------------------------------------

TProtocolLayerHDLCServer::TProtocolLayerHDLCServer() {
  {
    std::lock_guard<std::mutex> g(LinksMutex());
    Links().push_back(this);
  }
  FAbortSubscription = std::make_unique<TAbortSubscription>([this] {
    DataReceived.Notify();
    DataToSend.Notify();
    NotifySendSpace();
    WakeLink();
  });
  HDLCServer = std::make_unique<THDLCServer>(*this);
}

TProtocolLayerHDLCServer::~TProtocolLayerHDLCServer() {
  // The thread goes first: nothing it uses is freed while it can still use it.
  HDLCServer.reset();
  FAbortSubscription.reset();
  std::lock_guard<std::mutex> g(LinksMutex());
  auto& links = Links();
  links.erase(std::remove(links.begin(), links.end(), this), links.end());
}

void TProtocolLayerHDLCServer::StartListening() {
  TProtocolLayerSerial* port = SerialPort();
  ZV_ASSERT(port);
  // The device may be back (plugged in again) under the same name.
  if (port->DeviceGone()) port->Disconnect();
  if (!port->IsConnected()) port->Connect();
  {
    std::lock_guard<std::mutex> g(FLineMutex);
    FLineGone = false;
    FLineError.clear();
  }
  port->ResumeWaits();
  HDLCServer->Start();
}

void TProtocolLayerHDLCServer::StopListening() {
  HDLCServer->Stop();
  // Every wait of the link ends at a stop; only a callback of the user could hold it up.
  HDLCServer->WaitStopped(3000);
  if (TProtocolLayerSerial* port = SerialPort()) port->Disconnect();
}

bool TProtocolLayerHDLCServer::IsConnected() { return true; }

void TProtocolLayerHDLCServer::Send(TLinkAddresses*, const PduStr& s) {
  FTakeAnswered = true;
  if (s.empty()) {
    // A "no answer" for a link that has gone would release the next one's request.
    if (FAnswerGeneration != FLinkGeneration) return;
    NothingToSend = true;
    WakeLink();
    return;
  }
  std::unique_lock<std::mutex> g(FSendMutex);
  // Only a link in normal response mode takes the answer queued before; a window sent
  // again on silence gives way to the answer.
  FSendCv.wait(g, [this] { return DataToSend.ByteQty() == 0 || FPollOnly || AbortRequested || State() != hlNRM; });
  // A request the client started meanwhile (instead of polling for the rest of a window)
  // gets its own answer first: what answers the one before goes.
  if (FAnswerGeneration != FLinkGeneration || FLineGone || DataReceived.ByteQty() > 0) return;
  NothingToSend = false;
  if (FPollOnly) DataToSend.Clear();
  FPollOnly = false;
  DataToSend.Write(s.data(), static_cast<int>(s.size()));
  g.unlock();
  WakeLink();
}

void TProtocolLayerHDLCServer::SendWhenPolled(TLinkAddresses* TransferContext, const PduStr& s) {
  if (s.empty()) {
    Send(TransferContext, s);
    return;
  }
  std::unique_lock<std::mutex> g(FSendMutex);
  const auto dropped = [this] {
    return AbortRequested || FAnswerGeneration != FLinkGeneration || FLineGone || DataReceived.ByteQty() > 0;
  };
  FSendCv.wait(g, [&] { return DataToSend.ByteQty() == 0 || dropped() || State() != hlNRM; });
  if (dropped() || State() != hlNRM) return;
  DataToSend.Write(s.data(), static_cast<int>(s.size()));
  FPollOnly = true;
}

bool TProtocolLayerHDLCServer::TakeRequest(TLinkAddresses* TransferContext, bool SameLink, PduStr& Request) {
  // An application that asks for the next request has given all the answer it will give
  // to the one before: the link may answer the client's poll, whichever way the
  // application went (a request that came to nothing, a failure, a block of a stream).
  if (!FTakeAnswered.exchange(true)) {
    FLetGoCount = FTakenCount.load();
    WakeLink();
  }
  std::lock_guard<std::mutex> g(FRequestMutex);
  if (DataReceived.ByteQty() == 0 || (SameLink && FRequestGeneration != FAnswerGeneration)) return false;
  Request = DataReceived.ReadAll();
  if (Request.empty()) return false;
  FTakeAnswered = false;
  FAnswerGeneration = FRequestGeneration;
  // A "no answer" given before this request was taken spoke of another one.
  NoResponseGenerated = false;
  NothingToSend = false;
  FTakenCount = FHandOverCount;
  if (TransferContext) {
    TransferContext->ClientId = FClientId;
    TransferContext->ServerId = FServerId;
  }
  return true;
}

PduStr TProtocolLayerHDLCServer::TakeAnswerToPoll() {
  PduStr answer;
  {
    std::lock_guard<std::mutex> g(FSendMutex);
    FPollOnly = false;
    answer = DataToSend.ReadAll();
  }
  if (!answer.empty()) NotifySendSpace();
  return answer;
}

PduStr TProtocolLayerHDLCServer::Rec(TLinkAddresses* TransferContext) {
  const uint64_t drops = FDrops;
  const auto dropped = [&] { return FDropsNotified > drops; };
  for (;;) {
    // Tested before taking: a request that arrives on the next link while the drop is
    // being reported stays for the next Rec (the link waits for its answer).
    CheckUserAbort();
    CheckLine();
    if (dropped()) throw EHDLCDisconnected("HDLC Disconnected");
    PduStr s;
    if (TakeRequest(TransferContext, false, s)) return s;
    DataReceived.WaitForData(kEventWaitMs, [&] { return AbortRequested || dropped() || FLineGone; });
  }
}

PduStr TProtocolLayerHDLCServer::RecWithin(TLinkAddresses* TransferContext, int64_t Ms) {
  const IClock& clock = Clock();
  const int64_t start = Ms >= 0 ? clock.NowMs() : 0;
  for (;;) {
    CheckUserAbort();
    CheckLine();
    CheckPeer(TransferContext);
    PduStr s;
    if (TakeRequest(TransferContext, true, s)) return s;
    int64_t wait = kEventWaitMs;
    if (Ms >= 0) {
      // Silence is counted from the client's last I frame: a segment of a request is none.
      const int64_t silent = clock.NowMs() - std::max(start, FLastIFrameMs.load());
      if (silent >= Ms) return PduStr();
      wait = clock.WaitBudgetMs(Ms - silent);
    }
    DataReceived.WaitForData(
        wait, [this] { return AbortRequested || FLineGone || FLinkGeneration != FAnswerGeneration; });
  }
}

void TProtocolLayerHDLCServer::CheckPeer(TLinkAddresses*) {
  if (FAnswerGeneration != FLinkGeneration) throw EHDLCDisconnected("HDLC Disconnected");
}

THDLCServerState TProtocolLayerHDLCServer::State() const { return HDLCServer->State(); }

int TProtocolLayerHDLCServer::InactivityTimeout() const { return HDLCServer->FInactivityTimeout; }
void TProtocolLayerHDLCServer::SetInactivityTimeout(int Value) {
  if (HDLCServer->FInactivityTimeout.exchange(Value) != Value) WakeLink();
}
int TProtocolLayerHDLCServer::InterFrameTimeout() const { return HDLCServer->FInterFrameTimeout; }
void TProtocolLayerHDLCServer::SetInterFrameTimeout(int Value) { HDLCServer->FInterFrameTimeout = Value; }

void TProtocolLayerHDLCServer::Log(const std::string& Text) { LogNote("HDLC " + Text); }

void TProtocolLayerHDLCServer::LogNote(const std::string& Line) {
  if (!LogProc) return;
  const std::vector<std::string> lines{Line};
  Guarded([&] { LogProc(lines); });
}

void TProtocolLayerHDLCServer::NotifyDisconnected() {
  ++FDropsNotified;
  DataReceived.Notify();
  if (OnDisconnectedProc) Guarded([&] { OnDisconnectedProc(this); });
}

void TProtocolLayerHDLCServer::CheckLine() const {
  if (!FLineGone) return;
  std::lock_guard<std::mutex> g(FLineMutex);
  if (FLineGone) throw EProtocolLayerSerial(FLineError);
}

void TProtocolLayerHDLCServer::SetLineGone(const std::string& Message) {
  {
    std::lock_guard<std::mutex> g(FLineMutex);
    FLineError = Message;
    FLineGone = true;
  }
  NotifySendSpace();
}

void TProtocolLayerHDLCServer::NotifySendSpace() {
  { std::lock_guard<std::mutex> g(FSendMutex); }
  FSendCv.notify_all();
}

void TProtocolLayerHDLCServer::WakeLink() {
  // A wake at any other time would only make the link's next wait for an answer look again.
  if (!FAwaitingAnswer) return;
  if (TProtocolLayerSerial* port = SerialPort()) port->WakeReader();
}

}  // namespace zv
