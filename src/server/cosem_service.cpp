/*
 * Connects the service layer to the block transfer. The octets of a received request come whole
 * from TGeneralBlockTransfer::ReceivePdu, are decoded into an APDU and logged. An answer is
 * encoded, logged and handed to TGeneralBlockTransfer::SendPdu. TCOSEMService only forwards to
 * TCiphering2, so each APDU is logged once in either direction.
 */
#include "server/cosem_service.h"

#include "crypto/logging_context.h"
#include "server/general_block_transfer.h"
#include "server/transfer_context.h"

namespace zv {

namespace {

constexpr int kLogIndent = 20;

void Log(const TTransferContext& TransferContext, const TCOSEMpdu& Pdu, const char* Title) {
  // A transfer context without a logging context logs nothing, but the APDU is still received or
  // sent.
  if (TransferContext.LoggingContext) TransferContext.LoggingContext->LogProtocolItem(&Pdu, Title, kLogIndent);
}

}  // namespace

void TCiphering2::ReceiveUncipheredService(TTransferContext& TransferContext, TProtocolLayerAbstract& LowerLayer,
                                           COSEMpduPtr& Request) {
  PduStr octets;
  TGeneralBlockTransfer::ReceivePdu(TransferContext, LowerLayer, octets);
  // The request is cleared before the empty check, so an exchange that brought no octets leaves
  // the caller with null rather than an earlier request.
  Request.reset();
  if (octets.empty()) return;
  Request = TCOSEMPDUHelper::MakeFromPdu(octets);
  Log(TransferContext, *Request, "RECEIVED:");
}

void TCiphering2::SendUncipheredService(TTransferContext& TransferContext, TProtocolLayerAbstract& LowerLayer,
                                        const TCOSEMpdu& Response) {
  PduStr octets;
  // Encoding comes first, so an APDU that fails to encode raises before any "SENT:" line is
  // logged.
  Response.EncodeToPduStr(octets);
  Log(TransferContext, Response, "SENT:");
  TGeneralBlockTransfer::SendPdu(TransferContext, LowerLayer, octets);
}

void TCOSEMService::ReceiveCOSEMService(TTransferContext& TransferContext, TProtocolLayerAbstract& LowerLayer,
                                        COSEMpduPtr& Service) {
  // ReceiveUncipheredService clears Service only after the octets arrive, so this reset leaves
  // null behind when receiving throws.
  Service.reset();
  TCiphering2::ReceiveUncipheredService(TransferContext, LowerLayer, Service);
}

void TCOSEMService::SendCOSEMService(TTransferContext& TransferContext, TProtocolLayerAbstract& LowerLayer,
                                     const TCOSEMpdu& Service) {
  TCiphering2::SendUncipheredService(TransferContext, LowerLayer, Service);
}

}  // namespace zv
