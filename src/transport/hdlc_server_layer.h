// The server's HDLC link over a serial port, as a secondary station. A link thread reads
// frames from the serial port layer and answers SNRM, DISC, RR, RNR and I frames on its
// own: it keeps the sequence numbers, joins segmented requests into one APDU and cuts the
// answer into I frames of at most 128 octets, one per poll of the client. Once linked it
// serves the client that sent the SNRM alone: another client's frames are let be, but for
// its SNRM, which starts a new link. The application meets the link only through the
// layer's Rec and Send and two octet FIFOs. No frame of the client leaves the link waiting
// for good: the link waits for the answer to a request only while the application holds it
// (until it answers, says that none will come, or takes the next request), and meanwhile
// still reads the line: a whole frame of its client that needs the link (a poll, DISC, an
// I frame, or any SNRM) ends the wait, and so does its inactivity time-out; time fill,
// noise and broken frames do not.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "transport/protocol_layer.h"

namespace zv {

class TAbortSubscription;
class TProtocolLayerSerial;
class THDLCServer;

// Rec while the link dropped.
ZV_ERROR_CLASS(EHDLCDisconnected, Exception)

// A process-wide Boolean whose setting wakes every HDLC link that waits for an answer.
class TNoResponseFlag {
 public:
  bool load() const noexcept { return FValue.load(); }
  operator bool() const noexcept { return load(); }
  void store(bool Value);
  TNoResponseFlag& operator=(bool Value) {
    store(Value);
    return *this;
  }

 private:
  std::atomic<bool> FValue{false};
};

// Set by the application process whenever a request ends without an answer; the link
// then stops waiting for one and answers the client's poll with RR.
extern TNoResponseFlag NoResponseGenerated;

enum THDLCServerState { hlUnknown, hlIdle, hlNDM, hlNRM };
// "Unknown", "Idle", "NDM", "NRM".
const char* HDLCServerStateName(THDLCServerState State);

enum TNRMState {
  nrmReadyToRec,         // waiting for the first I frame of a request
  nrmReceivingSegments,  // joining a segmented request
  nrmSendingSegments,    // answer segments remain to be sent
};

class TProtocolLayerHDLCServer : public TProtocolLayerAbstract {
 public:
  // Information octets per I frame, LLC header included, in both directions.
  static constexpr int kMaxInfoLength = 128;
  // After a Send of nothing, the link still gives the application this long (from the
  // hand-over of the request) to answer.
  static constexpr int64_t kNothingToSendGraceMs = 200;
  // The LLC header of every answer; a request's is removed.
  static constexpr const char* kLLCResponseHeader = "\xE6\xE7\x00";
  // The longest request the link joins from segments (an APDU's length has 16 bits).
  static constexpr size_t kMaxRequestSize = 65535;

  TProtocolLayerHDLCServer();
  ~TProtocolLayerHDLCServer() override;

  // The port the link runs on: set it, and the callbacks, before StartListening. Not owned.
  TProtocolLayerSerial* SerialPort() const { return FSerialPort.load(); }
  void SetSerialPort(TProtocolLayerSerial* Value) { FSerialPort.store(Value); }

  // Opens the port when it is not open (anew when its device went away) and starts the
  // link in disconnected mode.
  void StartListening();
  // Takes the link back to idle (it waits for nothing any more), then closes the port.
  void StopListening();

  // Always true: Rec waits for the next request.
  bool IsConnected() override;
  bool HasDataToSend() const { return DataToSend.ByteQty() > 0; }
  // Hands the answer to the link. An empty s tells it that no answer will come. An answer
  // to a request of a link that has dropped since is dropped too, and so is one for a line
  // that went away, and one that would go to a request the client started since.
  void Send(TLinkAddresses* TransferContext, const PduStr& s) override;
  // Octets the client did not ask for wait for its poll (RR): a frame that starts a request
  // drops them, and none are queued once a request is waiting.
  void SendWhenPolled(TLinkAddresses* TransferContext, const PduStr& s) override;
  // The next request the link has assembled, of whatever link; sets the context's ClientId
  // and ServerId from its frame's addresses. Raises EHDLCDisconnected when the link drops
  // meanwhile (unless an exchange has been told of that drop already), the port's error
  // (EProtocolLayerSerial) once the line went away, and the silent abort error on abort.
  // Rec and RecWithin first let the link go from a request taken before and left without
  // an answer: the link waits for an answer only while the application holds the request.
  PduStr Rec(TLinkAddresses* TransferContext) override;
  // The next request of the link whose request Rec returned last, empty once the client
  // has sent no I frame for Ms milliseconds (nor a request since the call); below 0, no
  // bound. Raises EHDLCDisconnected once that link has ended, whatever came since: a
  // request of the next link waits for the next Rec.
  PduStr RecWithin(TLinkAddresses* TransferContext, int64_t Ms) override;
  // Raises EHDLCDisconnected when the link whose request Rec returned last has ended.
  void CheckPeer(TLinkAddresses* TransferContext) override;

  // The port's device went away (an adapter pulled out, the other end closed): the link
  // fell idle and reads the line no more. Until StartListening.
  bool LineGone() const { return FLineGone; }
  // Raises the port's error that ended the link when the line went away.
  void CheckLine() const;

  THDLCServerState State() const;
  // Milliseconds without a frame after which the link drops (120000).
  int InactivityTimeout() const;
  // Applies to a wait for the application's answer under way too.
  void SetInactivityTimeout(int Value);
  // Milliseconds the link waits for each further octet of a frame (100).
  int InterFrameTimeout() const;
  void SetInterFrameTimeout(int Value);

 private:
  friend class THDLCServer;
  friend class TNoResponseFlag;

  // A line "HDLC Text" for the LOG; LogNote logs Line as it is.
  void Log(const std::string& Text);
  void LogNote(const std::string& Line);
  // The link fell from normal response mode back to disconnected mode.
  void NotifyDisconnected();
  // DataToSend was emptied, or a flag that ends a wait for room in it changed: wakes Send.
  void NotifySendSpace();
  // What the link waits for while the application holds a request changed (an answer, the
  // word that none will come, the request let go, abort, a changed time-out): wakes its
  // read of the port, only while it waits so.
  void WakeLink();
  // The line went away with the port's error Message (before the link falls idle).
  void SetLineGone(const std::string& Message);
  // Takes the request the link handed over, when there is one (of the link whose request
  // Rec returned last only, when SameLink), and makes it the one answered. A request taken
  // before and left without an answer is let go first.
  bool TakeRequest(TLinkAddresses* TransferContext, bool SameLink, PduStr& Request);
  // Link thread, on the client's poll: what DataToSend holds, a window sent again on
  // silence included.
  PduStr TakeAnswerToPoll();

  std::unique_ptr<THDLCServer> HDLCServer;
  TByteCircularBuffer DataReceived;
  TByteCircularBuffer DataToSend;
  // Falls of the link from normal response mode: counted with the link's generation, and
  // once notified. Rec tells of a drop once it is notified, but only of one that came after
  // Rec started: a drop that an exchange has heard of already (CheckPeer, RecWithin) is not
  // told again by the next Rec, however late the link's notification of it comes.
  std::atomic<uint64_t> FDrops{0};
  std::atomic<uint64_t> FDropsNotified{0};
  std::atomic<bool> NothingToSend{false};
  std::atomic<TProtocolLayerSerial*> FSerialPort{nullptr};
  // Guard the request in DataReceived and what is known of it; the link hands a request
  // over with FSendMutex held as well.
  std::mutex FRequestMutex;
  // Addresses of the frame whose request was handed over last.
  int FClientId = 0;
  int FServerId = 0;
  // Counts the link's falls into and out of normal response mode, so that an answer can
  // tell the link of its request: the link's at the last hand-over, and the one of the
  // request that Rec returned last (the session's thread alone uses that one).
  std::atomic<uint64_t> FLinkGeneration{0};
  uint64_t FRequestGeneration = 0;
  uint64_t FAnswerGeneration = 0;
  // Requests handed over so far, and the one whose request the application took last: a
  // "no answer" (NoResponseGenerated, a Send of nothing) speaks of a request taken, never
  // of one still waiting, which a link that came meanwhile handed over.
  uint64_t FHandOverCount = 0;
  std::atomic<uint64_t> FTakenCount{0};
  // The request taken last has had its answer or its "no answer" (Send); and the request
  // that the application let go of by taking the next one without a word: the link then
  // stops waiting for its answer at once.
  std::atomic<bool> FTakeAnswered{true};
  // The link waits for the answer to the request it handed over last (WakeLink wakes it).
  std::atomic<bool> FAwaitingAnswer{false};
  std::atomic<uint64_t> FLetGoCount{0};
  // What DataToSend holds was sent on silence: it goes out on a poll only (FSendMutex).
  bool FPollOnly = false;
  std::atomic<bool> FLineGone{false};
  // When the link last received an I frame, by the layer's clock.
  std::atomic<int64_t> FLastIFrameMs{INT64_MIN};
  mutable std::mutex FLineMutex;
  std::string FLineError;  // guarded by FLineMutex
  std::mutex FSendMutex;
  std::condition_variable FSendCv;
  std::unique_ptr<TAbortSubscription> FAbortSubscription;
};

}  // namespace zv
