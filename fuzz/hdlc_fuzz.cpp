// Arbitrary octets arriving on a serial line: the HDLC frame reader and the link's state
// machine must never crash or hang, and every frame the link sends must read back as a
// well-formed answer. The same octets, taken as one frame, must either fail with EFrame or
// build again into a frame that reads back the same. With the first octet's high bit set,
// the rest describes frames (kind, sequence numbers, addresses, information) that are built
// with valid check sequences, between raw and corrupted octets, so that the link gets past
// its checks into every state, from client 16 or 32; each described frame that wants an
// answer must have one before the client speaks again (while nothing but whole frames came
// since the link last answered), whatever octets came behind it (fuzz/hdlc_line.h: among
// them another client's frames, the client's frames that need no link, and a poll whose
// octets come late or whose rest follows the application's next wake). Requests whose first
// octet is odd begin an exchange of several APDUs, as a stream of blocks does: each is let
// go and the next one of the same link is taken after a short silence at most, until none
// comes; answers to requests whose first octet has bit 1 set are sent again as on the
// client's silence, for its poll; requests whose first octet has bit 2 set are left without
// a word, and the next one taken. The application wakes a link in the middle of a frame
// with its word that no answer will come for requests whose first octet has bit 3 set, else
// by changing the link's time-out.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/globals.h"
#include "platform/clock.h"
#include "transport/hdlc_frame.h"
#include "transport/hdlc_server_layer.h"
#include "transport/serial_layer.h"
#include "hdlc_line.h"

using namespace zv;

namespace {

using fuzz::TFuzzClock;
using fuzz::TFuzzLine;

void CheckFrame(const std::string& Octets) {
  TFrame f;
  try {
    f.SetFromPduByteStr(Octets);
  } catch (const EFrame&) {
    return;
  }
  if (f.FLength != static_cast<int>(Octets.size()) - 2) std::abort();
  auto sizeOk = [](int Size) { return Size == 1 || Size == 2 || Size == 4; };
  if (!sizeOk(f.FSrcAddress.FSize) || !sizeOk(f.FDstAddress.FSize)) {
    std::vector<std::string> lines;
    try {
      f.GetAsStrings(lines, 1);
    } catch (const EAssertionFailed&) {
    }
    return;
  }
  std::vector<std::string> lines;
  f.GetAsStrings(lines, 1);
  if (lines.size() < 3) std::abort();
  if (f.Kind() == fkUnknown) return;
  TFrame again;
  again.SetFromPduByteStr(f.GetPDUByteStr());
  if (again.Kind() != f.Kind() || again.FSrcAddress != f.FSrcAddress || again.FDstAddress != f.FDstAddress ||
      again.FPollFinal != f.FPollFinal || again.FSegmented != f.FSegmented || again.FData != f.FData ||
      again.FRSequenceNr != f.FRSequenceNr || again.FSSequenceNr != f.FSSequenceNr)
    std::abort();
}

// Frames from descriptions, queued on the line; the octets of the description are
// consumed as they are read.
void Describe(const std::string& In, TFuzzLine& Line) {
  static constexpr TFrameKind kKinds[] = {fkSNRM, fkI, fkI, fkRR, fkRR, fkDISC, fkRNR, fkUA, fkDM, fkUI, fkFRMR};
  size_t pos = 0;
  auto next = [&]() -> uint8_t { return pos < In.size() ? static_cast<uint8_t>(In[pos++]) : 0; };
  while (pos < In.size()) {
    const uint8_t op = next();
    if (op % 8 == 6) {  // raw octets, sent behind the frame before with bit 6
      const size_t n = next();
      Line.Queue(In.substr(pos, n), std::nullopt, op & 0x40);
      pos += n;
      continue;
    }
    if (op % 16 == 5 && (op & 0x40)) {  // behind the frame before: a stray the link does not act on
      Line.QueueStray(next());
      continue;
    }
    TFrame f;
    f.SetKind(kKinds[op % std::size(kKinds)]);
    const uint8_t seq = next();
    f.FSSequenceNr = seq & 7;
    f.FRSequenceNr = (seq >> 3) & 7;
    f.FSegmented = seq & 0x40;
    f.FPollFinal = !(seq & 0x80);
    const uint8_t address = next();
    static constexpr int kSizes[] = {1, 1, 1, 2, 4, 2};
    f.FDstAddress.FSize = kSizes[address % std::size(kSizes)];
    f.FDstAddress.FUpper = (address & 0x10) ? 5 : 1;
    f.FDstAddress.FLower = (address & 0x20) ? 3 : 0;
    f.FSrcAddress.FSize = (address & 0x40) ? 2 : 1;
    f.FSrcAddress.FUpper = (address & 0x80) ? 32 : 16;
    if (f.Kind() == fkI || f.Kind() == fkSNRM) {
      const size_t n = next() % 140;
      f.FData = (f.Kind() == fkI && !(op & 0x80) ? std::string("\xE6\xE6\x00", 3) : std::string()) + In.substr(pos, n);
      pos += n;
    }
    std::string octets = f.GetPDUByteStr();
    const bool changed = op % 8 == 7 && octets.size() > 2;
    if (changed) {  // one octet changed
      const uint8_t at = next();
      octets[1 + at % (octets.size() - 2)] ^= static_cast<char>(next() | 1);
    }
    CheckFrame(octets);
    Line.Queue(std::move(octets), changed ? std::nullopt : std::optional<TFrame>(f));
  }
}

// One link serves every input, started and stopped around it: a stopped link keeps nothing
// of its line, so each input meets a link as fresh as a new one, without a thread started
// and ended per input (whose memory, unmapped at its end, took a third of the time).
struct Rig {
  Rig() {
    Line.SetClock(Clock);
    Line.Link = &Link;
    Link.SetClock(Clock);
    Link.SetSerialPort(&Line);
    Link.LogProc = [](const std::vector<std::string>& Lines) {
      // The link's own lines, and its note on a frame of a client it is not linked with.
      const auto starts = [&](std::string_view Head) { return Lines[0].compare(0, Head.size(), Head) == 0; };
      if (Lines.size() != 1 || !(starts("HDLC ") || starts("*** HDLC frame of client address "))) std::abort();
    };
    Link.OnDisconnectedProc = [](TProtocolLayerAbstract*) {};
  }
  TFuzzClock Clock;
  TFuzzLine Line;
  TProtocolLayerHDLCServer Link;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  CheckFrame(input);
  try {
    THDLCLinkParameters::Parse(input);
  } catch (const EFrame&) {
  }

  // The application answers each request with this many octets (none: no answer).
  const size_t answerSize = (data[0] & 0x7F) * 5u;
  AbortRequested = false;
  NoResponseGenerated = false;
  static Rig rig;
  rig.Clock.Ms = 1000000;
  rig.Line.Reset();
  if (data[0] & 0x80)
    Describe(input, rig.Line);
  else
    rig.Line.Queue(input, std::nullopt);
  TProtocolLayerHDLCServer& link = rig.Link;
  TFuzzLine& line = rig.Line;
  link.StartListening();
  TLinkAddresses context;
  // Each request taken waits until the link has read what came behind it.
  const auto took = [&](const PduStr& Request) {
    if (Request.empty()) return;
    line.Took([&] {
      if (Request[0] & 8)
        line.Acts(TFuzzLine::actNoAnswer, [&] { link.Send(&context, PduStr()); });
      else
        line.Acts(TFuzzLine::actTimeOut, [&] { TFuzzLine::ChangeTimeOut(link); });
    });
  };
  for (;;) {
    PduStr request;
    try {
      request = line.Waiting([&] { return link.Rec(&context); });
      took(request);
      while (!request.empty() && (request[0] & 1)) {
        if (!(request[0] & 4)) line.Acts(TFuzzLine::actNoAnswer, [&] { link.Send(&context, PduStr()); });
        PduStr next = line.Waiting([&] { return link.RecWithin(&context, 100); });
        if (next.empty()) break;
        request = std::move(next);
        took(request);
      }
    } catch (const EAbort&) {
      break;
    } catch (const EHDLCDisconnected&) {
      continue;
    }
    if (request.empty() || request.size() > TProtocolLayerHDLCServer::kMaxRequestSize) std::abort();
    if (request[0] & 4) continue;
    if (answerSize == 0) {
      line.Acts(TFuzzLine::actNoResponse, [] { NoResponseGenerated = true; });
    } else {
      const PduStr answer(answerSize, static_cast<char>(request[0]));
      line.Acts(TFuzzLine::actAnswer, [&] { link.Send(&context, answer); });
      if (request[0] & 2) line.Waiting([&] {
        link.SendWhenPolled(&context, answer);
        return 0;
      });
    }
  }
  // The stop waits a bounded time; the next input must find the link's thread idle.
  do {
    link.StopListening();
  } while (link.State() != hlIdle);
  AbortRequested = false;
  return 0;
}
