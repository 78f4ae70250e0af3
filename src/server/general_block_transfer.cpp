#include "server/general_block_transfer.h"

#include <algorithm>

#include "apdu/apdu_views.h"
#include "apdu/conformance.h"
#include "crypto/logging_context.h"
#include "foundation/globals.h"
#include "server/gbt.h"
#include "server/transfer_context.h"
#include "transport/protocol_layer.h"

namespace zv {

namespace {

constexpr uint8_t kGeneralBlockTransferTag = 0xE0;
// The window field of a block has six bits; a window of 0 would tell the client that
// nothing is acknowledged.
constexpr uint32_t kMaxWindow = 0x3F;

// The engine's way to the transport and the log for one call: it sends an APDU, receives
// the next one and writes trace lines. While a request is received an abort ends the
// exchange after every send; while an answer is sent the engine keeps sending until the
// client acknowledges, so an abort must end its waits too. The exchange belongs to the
// client whose request began it: it ends as soon as that client has gone. A block that
// nothing answers (one in the middle of a stream) needs no word here: a transport whose
// client waits for an answer to each frame (HDLC) lets it go when the next one is taken.
class TLink {
 public:
  TLink(TTransferContext& TransferContext, TProtocolLayerAbstract& LowerLayer, bool AbortAfterSend)
      : FContext(TransferContext), FLower(LowerLayer), FAbortAfterSend(AbortAfterSend) {}

  TGBTProtocol::TSendCOSEMPduProc SendProc() {
    return [this](const TCOSEMpdu& Pdu) { Send(Pdu); };
  }
  TGBTProtocol::TRecCOSEMPduFunc RecFunc() {
    return [this]() { return Rec(); };
  }

  void Send(const TCOSEMpdu& Pdu) {
    PduStr octets;
    Pdu.EncodeToPduStr(octets);
    // What goes after the client fell silent (its window again) answers nothing it sent.
    if (FSilence)
      FLower.SendWhenPolled(&FContext, octets);
    else
      FLower.Send(&FContext, octets);
    FLower.CheckPeer(&FContext);
    if (FAbortAfterSend) CheckUserAbort();
  }

  // The next APDU from the kept octets or the lower layer; null when nothing came.
  COSEMpduPtr Rec() {
    PduStr& buffer = FContext.ReceivedBufferInfo.Buffer;
    if (buffer.empty()) {
      try {
        // A client that falls silent in the middle of its stream ends it, on every transport.
        buffer = FLower.RecWithin(&FContext, FContext.GeneralBlockTransferInfo.ReceiveTimeout);
      } catch (const ENoResponse&) {
        buffer.clear();
      }
      // A lower layer returns at once while abort is requested: without this test the
      // engine would send its stream again and again.
      CheckUserAbort();
    }
    FSilence = buffer.empty();
    if (buffer.empty()) return nullptr;
    COSEMpduPtr pdu;
    try {
      pdu = TCOSEMPDUHelper::MakeFromPduBuffer(buffer);
    } catch (const EMakeCOSEMPdu&) {
      // The octets travel in the error; kept, they would come back as the next request.
      buffer.clear();
      throw;
    }
    return pdu;
  }

  // An abort block of the client: answered with one when the settings say so; answers
  // whether it was.
  bool AnswerAbort(TGBTProtocol& Engine) {
    if (!FContext.GeneralBlockTransferInfo.AnswerAbortToAbort) return false;
    Engine.SendAbortGBT(SendProc());
    return true;
  }

 private:
  TTransferContext& FContext;
  TProtocolLayerAbstract& FLower;
  bool FAbortAfterSend;
  // The last receive brought nothing.
  bool FSilence = false;
};

// The engine of one exchange, in the server role, with the context's settings; the context
// owns it until the next request is received.
TGBTProtocol& MakeEngine(TTransferContext& TransferContext) {
  const TGeneralBlockTransferInfo& info = TransferContext.GeneralBlockTransferInfo;
  auto engine = std::make_unique<TGBTProtocol>(gpServer);
  TGBTSettings settings;
  settings.WindowSize = static_cast<int>(std::clamp<uint32_t>(info.AdvertizedWindowSize, 1, kMaxWindow));
  settings.SendStreams = info.SendStreams;
  settings.AnswerAbortToAbort = info.AnswerAbortToAbort;
  engine->ApplySettings(settings);
  if (info.MaxReceivedOctets > 0) engine->SetMaxReceivedOctets(info.MaxReceivedOctets);
  const TLoggingContext* log = TransferContext.LoggingContext;
  engine->Initialize([log](const TTraceInfo& Info) {
    if (log) log->LogString(Info.ToString());
  });
  TransferContext.GBTProtocol = std::move(engine);
  return *TransferContext.GBTProtocol;
}

// Blocks of AgreedMaxSendPduSize - 13 octets, the whole APDU in one when that is not
// positive; the last (possibly shorter) one carries LB.
void CutIntoBlocks(TGBTProtocol& Engine, int AgreedMaxSendPduSize, const PduStr& Pdu) {
  const int maxData = TGeneralBlockTransferHelper::MaxBlockDataSize(AgreedMaxSendPduSize);
  const size_t n = maxData > 0 ? static_cast<size_t>(maxData) : std::max<size_t>(Pdu.size(), 1);
  for (size_t at = 0; at < Pdu.size(); at += n) Engine.AddBlockToSQ(n >= Pdu.size() - at, Pdu.substr(at, n));
}

// A long answer goes by general block transfer when the client agreed to it; association
// and release answers and exception responses always go whole.
bool AnswerNeedsBlocks(const TTransferContext& TransferContext, const PduStr& Pdu) {
  if (Pdu.empty()) return false;
  const uint8_t tag = static_cast<uint8_t>(Pdu[0]);
  if ((tag >= 0x60 && tag <= 0x63) || tag == 0xD8) return false;
  const TConformance* conformance = TransferContext.AgreedConformance();
  if (!conformance || !conformance->IsSet(cbGeneralBlockTransfer)) return false;
  return Pdu.size() > static_cast<size_t>(std::max(TransferContext.AgreedMaxSendPduSize, 0));
}

// A request the client started in the middle of an exchange ends that one: it is served
// next, before whatever is still kept, as it came before that.
void KeepNewService(TTransferContext& TransferContext, const TCOSEMpdu& Pdu) {
  if (TransferContext.LoggingContext) TransferContext.LoggingContext->LogString("*** New service started by peer");
  PduStr octets;
  Pdu.EncodeToPduStr(octets);
  TransferContext.ReceivedBufferInfo.Buffer.insert(0, octets);
}

}  // namespace

void TGeneralBlockTransfer::ReceivePdu(TTransferContext& TransferContext, TProtocolLayerAbstract& LowerLayer,
                                       PduStr& ReceivedPdu) {
  TLink link(TransferContext, LowerLayer, true);
  ReceivedPdu.clear();
  while (!AbortRequested) {
    TransferContext.GBTProtocol.reset();
    PduStr& buffer = TransferContext.ReceivedBufferInfo.Buffer;
    if (!buffer.empty()) {
      ReceivedPdu.swap(buffer);
      buffer.clear();
    } else {
      ReceivedPdu = LowerLayer.Rec(&TransferContext);
    }
    if (ReceivedPdu.empty() || static_cast<uint8_t>(ReceivedPdu[0]) != kGeneralBlockTransferTag) {
      TransferContext.GeneralBlockTransferInfo.Valid = false;
      if (ReceivedPdu.empty()) continue;
      return;
    }
    TGBTProtocol& engine = MakeEngine(TransferContext);
    // Octets after the first block are the client's next ones: they wait in the buffer,
    // where the engine looks first.
    COSEMpduPtr first = TCOSEMPDUHelper::MakeFromPduBuffer(ReceivedPdu);
    buffer.swap(ReceivedPdu);
    ReceivedPdu.clear();
    try {
      engine.ApplicationLayerGBT(first.get(), link.RecFunc(), link.SendProc(), ReceivedPdu);
    } catch (const EGBT& e) {
      ReceivedPdu.clear();
      if (e.Kind == egAbortGBTReceived) {
        // Answered, the abort ends the exchange and the next request is awaited; else the
        // client's last block is left without an answer, as the caller tells.
        if (link.AnswerAbort(engine)) continue;
        break;
      }
      if (e.Kind == egNewServiceStartedByPeer && e.COSEMPdu &&
          (!TCOSEMPDUHelper::IsGeneralBlockTransfer(*e.COSEMPdu) || engine.LastBNDequeued() > 0)) {
        // A block numbered 0 that is no abort starts no request; kept as the first block
        // of the next, it would come back here for ever.
        KeepNewService(TransferContext, *e.COSEMPdu);
        continue;
      }
      // The request ends here; its answer, if any, goes whole.
      TransferContext.GBTProtocol.reset();
      throw;
    }
    // A request of no octets (the client's last block carried none, as the acknowledgement
    // of a block the server no longer sends does) is no request: the caller leaves it
    // without an answer.
    break;
  }
  if (ReceivedPdu.empty()) CheckUserAbort();
}

void TGeneralBlockTransfer::SendPdu(TTransferContext& TransferContext, TProtocolLayerAbstract& LowerLayer,
                                    const PduStr& Pdu) {
  TGBTProtocol* engine = TransferContext.GBTProtocol.get();
  if (engine) {
    engine->SQ().Clear();
  } else if (AnswerNeedsBlocks(TransferContext, Pdu)) {
    engine = &MakeEngine(TransferContext);
  } else {
    LowerLayer.Send(&TransferContext, Pdu);
    return;
  }
  CutIntoBlocks(*engine, TransferContext.AgreedMaxSendPduSize, Pdu);
  TLink link(TransferContext, LowerLayer, false);
  try {
    if (TransferContext.Confirmed) {
      // What the client's acknowledgements carry is not a request. The exchange ends with
      // the acknowledgement of the last block, which nothing answers.
      PduStr acknowledgements;
      engine->ApplicationLayerGBT(nullptr, link.RecFunc(), link.SendProc(), acknowledgements);
    } else {
      engine->ApplicationLayerGBTSendUnconfirmed(link.SendProc());
      TransferContext.GBTProtocol.reset();
    }
  } catch (const EGBT& e) {
    if (e.Kind == egNewServiceStartedByPeer && e.COSEMPdu) {
      KeepNewService(TransferContext, *e.COSEMPdu);
    } else if (e.Kind == egAbortGBTReceived) {
      link.AnswerAbort(*engine);
    } else {
      throw;
    }
  }
}

}  // namespace zv
