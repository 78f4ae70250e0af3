#include "server/hdlc_session_stack.h"

#include <atomic>
#include <cstdint>

#include "foundation/errors.h"
#include "server/application_process.h"
#include "server/settings.h"
#include "server/transfer_context.h"
#include "transport/hdlc_server_layer.h"
#include "transport/serial_layer.h"

namespace zv {

namespace {

class THDLCSessionStack final : public TSessionStack {
 public:
  THDLCSessionStack(const TSessionStackCallbacks& Callbacks, const std::string& DevicePath) : FTop(*this) {
    // The link thread may call back as soon as it listens, so every callback is set first.
    FHDLC.Name = "HDLCServer";
    if (Callbacks.Clock) {
      FHDLC.SetClock(*Callbacks.Clock);
      FSerial.SetClock(*Callbacks.Clock);
    }
    FHDLC.OnConnectedProc = Callbacks.OnConnected;
    FHDLC.OnDisconnectedProc = [this, cb = Callbacks.OnDisconnected](TProtocolLayerAbstract* Sender) {
      if (cb) cb(Sender);
      // Counted once the session has taken note of the drop.
      FDrops.fetch_add(1);
    };
    if (Callbacks.OnLowerLayerLog) FHDLC.LogProc = Callbacks.OnLowerLayerLog;
    FSerial.SetBaud(TFormPreferences::GetHDLCBaud());
    FSerial.SetCOMNr(TFormPreferences::GetHDLCCOMNr());
    FSerial.SetShowTraffic(true);
    FSerial.DevicePath = DevicePath;
    FHDLC.SetSerialPort(&FSerial);
    FHDLC.StartListening();
  }
  // The link goes idle and the port closes; the members then go the link first.
  ~THDLCSessionStack() override { FHDLC.StopListening(); }

  TProtocolLayerAbstract& Top() override { return FTop; }
  TProtocolLayerAbstract& Lower() override { return FHDLC; }
  uint64_t Drops() const override { return FDrops; }
  void DropsTaken(uint64_t Count) override { FDropsTaken = Count; }

  // The HDLC layer's Rec is the pass's wait (it wakes on a request, a drop and abort), so
  // the pass needs no pause. A line whose device went away ends the session here with the
  // port's error, as a port that cannot be opened does.
  void WaitForActivity(int64_t) override { FHDLC.CheckLine(); }

 private:
  // What the service layer talks to: the HDLC layer, but a request is never served in the
  // association of the link before its own. A drop that the session has not yet ended the
  // association of leaves the context of the old link in place; the request of the next
  // link then waits for the next pass, which starts with a fresh one.
  class TTop final : public TProtocolLayerAbstract {
   public:
    explicit TTop(THDLCSessionStack& Stack) : S(Stack) {}
    bool IsConnected() override { return S.FHDLC.IsConnected(); }
    void Send(TLinkAddresses* TransferContext, const PduStr& s) override { S.FHDLC.Send(TransferContext, s); }
    void SendWhenPolled(TLinkAddresses* TransferContext, const PduStr& s) override {
      S.FHDLC.SendWhenPolled(TransferContext, s);
    }
    PduStr Rec(TLinkAddresses* TransferContext) override { return S.Rec(TransferContext); }
    PduStr RecWithin(TLinkAddresses* TransferContext, int64_t Ms) override {
      return S.OnTheLine([&] { return S.FHDLC.RecWithin(TransferContext, Ms); });
    }
    void CheckPeer(TLinkAddresses* TransferContext) override { S.FHDLC.CheckPeer(TransferContext); }

   private:
    THDLCSessionStack& S;
  };

  PduStr Rec(TLinkAddresses* TransferContext) {
    if (FHasKept) {
      FHasKept = false;
      if (TransferContext) {
        TransferContext->ClientId = FKeptClientId;
        TransferContext->ServerId = FKeptServerId;
      }
      return std::move(FKept);
    }
    PduStr s = OnTheLine([&] { return FHDLC.Rec(TransferContext); });
    // The link reads no frame until the request is answered, so the request's link is
    // still the link when the next pass serves it.
    if (FDrops.load() != FDropsTaken) {
      FKept = std::move(s);
      FHasKept = true;
      FKeptClientId = TransferContext ? TransferContext->ClientId : 0;
      FKeptServerId = TransferContext ? TransferContext->ServerId : 0;
      throw ENoResponse();
    }
    return s;
  }

  // A receive of the link, whose line may go away.
  template <class F>
  PduStr OnTheLine(F Receive) {
    try {
      return Receive();
    } catch (const EProtocolLayerSerial&) {
      if (!FHDLC.LineGone()) throw;
      // The pass ends quietly, so that the session's end tells the port's error once. A
      // pass that asks again (a block transfer) ends as at a drop.
      if (FLineGoneSeen) throw EHDLCDisconnected("HDLC Disconnected");
      FLineGoneSeen = true;
      throw ENoResponse();
    }
  }

  // Drops reported by the link, and as many as the session has ended the association of.
  std::atomic<uint64_t> FDrops{0};
  uint64_t FDropsTaken = 0;
  PduStr FKept;
  bool FHasKept = false;
  // A Rec has told the pass, quietly, that the line went away.
  bool FLineGoneSeen = false;
  int FKeptClientId = 0;
  int FKeptServerId = 0;

  // Declared in this order: the link, which uses the port, is freed first.
  TProtocolLayerSerial FSerial;
  TProtocolLayerHDLCServer FHDLC;
  TTop FTop;
};

}  // namespace

std::unique_ptr<TSessionStack> MakeHDLCSessionStack(const TSessionStackCallbacks& Callbacks,
                                                   const std::string& DevicePath) {
  return std::make_unique<THDLCSessionStack>(Callbacks, DevicePath);
}

}  // namespace zv
