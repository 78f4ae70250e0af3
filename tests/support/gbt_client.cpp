/*
 * Runs the client side of general block transfer for tests over a test client. Exchange and
 * Request each build a fresh engine in the client role with the client's window, and both finish
 * in Run. Run gives the engine a receive callback and a send callback that record every block in
 * Received and Sent. SendBlock, ReceiveBlock and AcknowledgeLast deal with single blocks outside
 * the engine, and AcknowledgeLast needs the engine of an earlier Exchange or Request.
 */
#include "support/gbt_client.h"

#include <algorithm>
#include <stdexcept>

#include "apdu/apdu_views.h"

namespace zv::test {

namespace {

TGBT ToGBT(const TCOSEMpdu& Pdu) {
  TGBT g;
  TGBTProtocol::GeneralBlockTransferToGBT(TCOSEMPDUHelper::AsGeneralBlockTransfer(Pdu), g);
  return g;
}

}  // namespace

TGBT TGBTClient::MakeBlock(bool LB, bool STR, int W, int BN, int BNA, const PduStr& BD) {
  return TGBT{LB, STR, W, BN, BNA, BD};
}

bool TGBTClient::SendBlock(const TGBT& Block) {
  Sent.push_back(Block);
  return FClient.SendApdu(TGeneralBlockTransferHelper::MakeAPDU(Block)->Encode());
}

bool TGBTClient::ReceiveBlock(TGBT& Block, PduStr* Other) {
  PduStr octets = FClient.ReceiveApdu(TimeoutMs);
  // A first octet of 0xE0 is decoded as a block; anything else, including nothing, goes to Other.
  if (!octets.empty() && static_cast<uint8_t>(octets[0]) == 0xE0) {
    Block = ToGBT(*TCOSEMPDUHelper::MakeFromPdu(octets));
    Received.push_back(Block);
    return true;
  }
  if (Other) *Other = octets;
  return false;
}

PduStr TGBTClient::Run(const TCOSEMpdu* First) {
  FEngine->OnGBTAPDUReceived = [this](TGBTProtocol&, int Count, TGBT& Block, bool& Lost) {
    // Without a Lose callback no block is dropped.
    Lost = Lose && Lose(Count, Block);
  };
  auto send = [this](const TCOSEMpdu& Pdu) {
    Sent.push_back(ToGBT(Pdu));
    if (!FClient.SendApdu(Pdu.Encode())) throw std::runtime_error("the server closed the connection");
  };
  // A server that falls silent fails the exchange; the engine would ask again for ever.
  auto rec = [this]() -> COSEMpduPtr {
    PduStr octets = FClient.ReceiveApdu(TimeoutMs);
    if (octets.empty()) throw std::runtime_error("no block of the server within time");
    COSEMpduPtr pdu = TCOSEMPDUHelper::MakeFromPdu(octets);
    // Octets that are not a block still reach the engine but are not recorded in Received.
    if (TCOSEMPDUHelper::IsGeneralBlockTransfer(*pdu)) Received.push_back(ToGBT(*pdu));
    return pdu;
  };
  PduStr answer;
  try {
    FEngine->ApplicationLayerGBT(First, rec, send, answer);
  } catch (const EGBT& e) {
    // An answer that comes whole (an exception response) ends the exchange as it is.
    if (e.Kind != egNewServiceStartedByPeer || !e.COSEMPdu || TCOSEMPDUHelper::IsGeneralBlockTransfer(*e.COSEMPdu))
      throw;
    return e.COSEMPdu->Encode();
  }
  return answer;
}

PduStr TGBTClient::Exchange(const PduStr& Apdu, int BlockSize) {
  FEngine = std::make_unique<TGBTProtocol>(gpClient);
  TGBTSettings settings;
  settings.WindowSize = FWindow;
  FEngine->ApplySettings(settings);
  FEngine->Initialize(nullptr);
  const size_t n = static_cast<size_t>(std::max(BlockSize, 1));
  // With BlockSize 4 and 10 octets, the blocks hold 4, 4 and 2 octets, and only the one at 8 is
  // marked last because 8+4 >= 10.
  for (size_t at = 0; at < Apdu.size(); at += n) FEngine->AddBlockToSQ(at + n >= Apdu.size(), Apdu.substr(at, n));
  return Run(nullptr);
}

PduStr TGBTClient::Request(const PduStr& Apdu, bool* ByBlocks) {
  if (ByBlocks) *ByBlocks = false;
  if (!FClient.SendApdu(Apdu)) return PduStr();
  PduStr octets = FClient.ReceiveApdu(TimeoutMs);
  // An empty or non-block answer is returned unchanged, without an engine.
  if (octets.empty() || static_cast<uint8_t>(octets[0]) != 0xE0) return octets;
  if (ByBlocks) *ByBlocks = true;
  FEngine = std::make_unique<TGBTProtocol>(gpClient);
  TGBTSettings settings;
  settings.WindowSize = FWindow;
  FEngine->ApplySettings(settings);
  FEngine->Initialize(nullptr);
  COSEMpduPtr first = TCOSEMPDUHelper::MakeFromPdu(octets);
  // The first block is recorded here because Run's receive callback never sees it.
  Received.push_back(ToGBT(*first));
  return Run(first.get());
}

bool TGBTClient::AcknowledgeLast() {
  // NextBN is advanced, so the engine's numbering stays consistent for any later block.
  if (!FEngine) return false;
  // An empty last block: the client has nothing more to send and has all up to BNASelf.
  return SendBlock(MakeBlock(true, false, FWindow, FEngine->NextBN++, FEngine->BNASelf));
}

}  // namespace zv::test
