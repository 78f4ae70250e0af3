// Peer APDUs through the request handlers of a session: association control and the
// xDLMS handlers on a small device, one APDU after the other with the association state
// carried between them. Every input must end in answers or errors the session reports,
// never a crash, a hang or a runaway allocation.
//
// With bit 3 of octet 0 set the APDUs go to a whole session over an HDLC line instead: a
// client links up, sends each APDU in I frames, takes its answer (polling for segments) and
// polls once more, and leaves with DISC. Whatever the APDUs are (blocks of general block
// transfer included), every frame the client sends is answered: the line holds the link to
// it (fuzz/hdlc_line.h). With bit 4 set, octets that start no frame of the link's follow
// each last I frame of a request on the line (bits 5-7 choose them). With bit 4 clear and
// bits 5-7 not all clear, octet 1 tells what else the line carries (fuzz::Stray): with
// bit 5, that stray behind each last I frame of a request; with bit 6, a frame of another
// client before each request (the kind in bits 3-5 of octet 1: the other client's frames of
// the stray's second family); with bit 7, the other client links up behind a request (until
// it has once) and leaves again, and the client links anew and sends the request again.
//
// Input: octet 0 selects the client SAP (bits 0-1: 16, 32, 48, 99), the server SAP (bit 2:
// 1 or 2), the way (bit 3) and what follows a request on the line (bits 4-7); then (octet 1
// on the line as told above) records of a length octet and that many octets of an APDU.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cosem/logical_device.h"
#include "foundation/globals.h"
#include "foundation/ini_file.h"
#include "hdlc_line.h"
#include "server/application_process.h"
#include "server/association_control.h"
#include "server/logical_device_wrapper.h"
#include "server/make_service.h"
#include "server/request_session.h"
#include "server/service_handlers.h"
#include "server/settings.h"
#include "server/transfer_context.h"

using namespace zv;

namespace {

std::string Item(const char* ln, int classId, int version, const char* attributes, const char* methods) {
  return std::string("<_ObjectListItemLN><ClassId Value=\"") + IntToHex(static_cast<uint64_t>(classId), 4) +
         "\"/><Version Value=\"" + IntToHex(static_cast<uint64_t>(version), 2) + "\"/><LogicalName Value=\"" + ln +
         "\"/><AccessRights><AttributeAccessList Qty=\"AUTO\">" + attributes +
         "</AttributeAccessList><MethodAccessList Qty=\"AUTO\">" + methods + "</MethodAccessList></AccessRights>"
         "</_ObjectListItemLN>";
}

std::string Attr(int nr, int mode) {
  return "<_AttributeAccessItem><AttributeNr Value=\"" + IntToHex(static_cast<uint64_t>(nr), 2) +
         "\"/><AccessMode Value=\"" + IntToHex(static_cast<uint64_t>(mode), 2) +
         "\"/><AccessSelectors><NullData/></AccessSelectors></_AttributeAccessItem>";
}

std::string Association(const char* ln, int sap, const char* mechanism, const char* secret) {
  std::string all;
  for (int a = 1; a <= 11; ++a) all += Attr(a, 3);
  std::string list = Item("0000280000FF", 15, 3, all.c_str(), "<_MethodAccessItem><MethodNr Value=\"01\"/>"
                                                             "<AccessMode Value=\"01\"/></_MethodAccessItem>") +
                     Item("0000600100FF", 1, 0, (Attr(1, 1) + Attr(2, 3)).c_str(), "") +
                     Item("0100010800FF", 3, 0, (Attr(1, 1) + Attr(2, 3) + Attr(3, 3)).c_str(), "") +
                     Item("0000010000FF", 8, 0, (Attr(2, 3) + Attr(3, 3)).c_str(),
                          "<_MethodAccessItem><MethodNr Value=\"01\"/><AccessMode Value=\"01\"/></_MethodAccessItem>");
  return std::string("<LNAssociationObject_3><Name Value=\"") + ln + "\"/><ObjectList Qty=\"AUTO\">" + list +
         "</ObjectList><AssociatedPartnersId><ClientSAP Value=\"" + IntToHex(static_cast<uint64_t>(sap), 2) +
         "\"/><ServerSAP Value=\"0001\"/></AssociatedPartnersId><ApplicationContextName Value=\"LN\"/>"
         "<xDLMSContextInfo><Conformance><ConformanceBit Name=\"Get\"/><ConformanceBit Name=\"Set\"/>"
         "<ConformanceBit Name=\"Action\"/><ConformanceBit Name=\"MultipleReferences\"/>"
         "<ConformanceBit Name=\"SelectiveAccess\"/><ConformanceBit Name=\"BlockTransferWithGetOrRead\"/></Conformance>"
         "<MaxRecPduSize Value=\"0100\"/><MaxSendPduSize Value=\"0100\"/><DLMSVersionNr Value=\"06\"/>"
         "<QualityOfService Value=\"00\"/><CypheringInfo Value=\"\"/></xDLMSContextInfo>"
         "<AuthenticationMechanismName Value=\"" +
         mechanism + "\"/><Secret Value=\"" + secret +
         "\"/><AssociationStatus Value=\"NonAssociated\"/><SecuritySetupReference Value=\"\"/>"
         "<UserList Qty=\"0\"></UserList><CurrentUser><UserId Value=\"00\"/><UserName Value=\"\"/></CurrentUser>"
         "</LNAssociationObject_3>";
}

std::string Device() {
  return "<LogicalDevice><Name Value=\"\\F\"/><ServerSAP Value=\"0001\"/><COSEMObjectList Qty=\"AUTO\">" +
         Association("0000280001FF", 0x10, "NO_SECURITY", "") +
         Association("0000280002FF", 0x20, "LOW_SECURITY", "\\12345678") +
         Association("0000280003FF", 0x30, "HIGH_SECURITY_MD5", "\\12345678") +
         "<DataObject><Name Value=\"0000600100FF\"/><DataValue><LongUnsigned Value=\"0005\"/></DataValue></DataObject>"
         "<RegisterObject><Name Value=\"0100010800FF\"/><Value><DoubleLongUnsigned Value=\"00000001\"/></Value>"
         "<ScalerUnit><Scaler Value=\"00\"/><PhysUnit Value=\"UnitWattHour\"/></ScalerUnit></RegisterObject>"
         "<ClockObject><Name Value=\"0000010000FF\"/><Time Value=\"07E8060F06100000FF800000\"/>"
         "<TimeZone Value=\"FFC4\"/><Status Value=\"00\"/><DaylightSavingsBegin Value=\"FFFF03FE0702000000800000\"/>"
         "<DaylightSavingsEnd Value=\"FFFF0AFE0703000000800000\"/><DaylightSavingsDeviation Value=\"3C\"/>"
         "<DaylightSavingsEnabled Value=\"01\"/><ClockBase Value=\"ClockBaseInternalCrystal\"/></ClockObject>"
         "<SNAssociationObject_4><Name Value=\"0000280000FF\"/><ObjectList Qty=\"0\"></ObjectList>"
         "<AccessRightsListSN Qty=\"0\"></AccessRightsListSN><SecuritySetupReference Value=\"\"/>"
         "<UserList Qty=\"0\"></UserList><CurrentUser><UserId Value=\"00\"/><UserName Value=\"\"/></CurrentUser>"
         "<Secret Value=\"\\12345678\"/><Conformance><ConformanceBit Name=\"Read\"/></Conformance>"
         "</SNAssociationObject_4></COSEMObjectList></LogicalDevice>";
}

// The session of one input, as the application process serves it.
class TSession : public TRequestSession {
 public:
  TSession(TSequence& Device, int ClientId, int ServerId) : FDevice(Device), FClientId(ClientId), FServerId(ServerId) {
    InitTransferContext();
  }
  TTransferContext& TransferContext() override { return *FContext; }
  TSequence& Device() override { return FDevice; }
  void SetMustInitTransferContext() override { FMustInit = true; }
  void InitTransferContext() override {
    FContext = std::make_unique<TTransferContext>();
    FContext->LogicalDevice = &FDevice;
    FContext->MySystemTitle = "ZRV\x01\x02\x03\x04\x05";
  }

  void Serve(const PduStr& Octets) {
    if (FMustInit) {
      FMustInit = false;
      InitTransferContext();
    }
    FContext->ClientId = FClientId;
    FContext->ServerId = FServerId;
    COSEMpduPtr answer;
    try {
      COSEMpduPtr request = TCOSEMPDUHelper::MakeFromPdu(Octets);
      switch (FContext->GetAssociationStatus()) {
        case 0: answer = TAssociationControl::HandleNonAssociated(*this, *request); break;
        case 1: answer = TAssociationControl::HandleAssociationPending(*this, *request); break;
        case 2: answer = TServiceHandlers::HandleAssociated(*this, *request); break;
        default: std::abort();
      }
      if (answer) answer->Encode();
    } catch (const std::exception&) {
    }
  }

 private:
  TSequence& FDevice;
  int FClientId, FServerId;
  bool FMustInit = false;
  std::unique_ptr<TTransferContext> FContext;
};

// What the line carries besides the client's exchange.
struct TLineScript {
  // Behind each last I frame of a request (fuzz::Stray), none below 0.
  int Stray = -1;
  // A frame of the other client before each request, of the kind in fuzz::Stray's second
  // family; none below 0.
  int OtherFrame = -1;
  // The other client links up behind a request, until it has once, and leaves again.
  bool OtherLinks = false;
};

// The client on the line: each of its frames waits for the link's answer before the next.
// Another client sends frames too, and may link up for a while: the client then links
// anew and sends the request it lost again.
class TClientLine final : public fuzz::TFuzzLine {
 public:
  void Begin(std::vector<PduStr> Requests, int Client, int Server, TLineScript Script) {
    Reset();
    FScript = Script;
    FRequests = std::move(Requests);
    FNext = FResume = 0;
    FClient = Client;
    FServer = Server;
    FOther = fuzz::OtherClient(fuzz::ClientAddress(Client)).FUpper;
    FOtherStep = oAway;
    Say(fkSNRM);
  }

 protected:
  void OnFrame(const TFrame& F) override {
    if (F.FDstAddress.FUpper == FOther) {
      OtherHeard(F);
      return;
    }
    switch (F.Kind()) {
      case fkUA:
        FNS = FNR = 0;
        if (FStep == sLeaving) FStep = sDone;
        else NextRequest();
        return;
      case fkI:
        FNR = (FNR + 1) % 8;
        if (F.FSegmented) Poll(FStep);
        else if (FStep == sAnswer) Poll(sPoll);
        else NextRequest();
        return;
      case fkRR:
        if (FStep == sSegments) SendSegment();
        else if (FStep == sAnswer) Poll(sPoll);
        else NextRequest();
        return;
      default:
        // The link ended (FRMR, DM): the client links up again.
        if (FStep != sLeaving && FStep != sDone) Say(fkSNRM);
        return;
    }
  }

 private:
  enum TStep { sLinking, sSegments, sAnswer, sPoll, sLeaving, sDone };
  enum TOtherStep { oAway, oLinking, oLeaving, oDone };

  TFrame Frame(TFrameKind Kind) const {
    TFrame f;
    f.SetKind(Kind);
    f.FPollFinal = true;
    f.FDstAddress = fuzz::ClientAddress(FServer);
    f.FSrcAddress = fuzz::ClientAddress(FClient);
    f.FSSequenceNr = static_cast<uint8_t>(FNS);
    f.FRSequenceNr = static_cast<uint8_t>(FNR);
    return f;
  }
  void Put(TFrame F) {
    PduStr octets = F.GetPDUByteStr();
    Queue(std::move(octets), std::move(F));
  }
  // SNRM or DISC.
  void Say(TFrameKind Kind) {
    FStep = Kind == fkSNRM ? sLinking : sLeaving;
    Put(Frame(Kind));
  }
  void Poll(TStep Step) {
    FStep = Step;
    Put(Frame(fkRR));
  }
  // A frame of the other client (a kind of fuzz::Stray's second family); its SNRM links it
  // up, once, and the client's request Resume is sent again when it has left.
  void OtherSays(int Kind, bool Behind, size_t Resume) {
    if (Kind == 5) {
      if (FOtherStep != oAway && FOtherStep != oLinking) Kind = 0;
      else {
        FOtherStep = oLinking;
        FResume = Resume;
      }
    }
    fuzz::TLineParties parties;
    parties.Client = fuzz::ClientAddress(FClient);
    parties.Other = fuzz::ClientAddress(FOther);
    parties.Server = fuzz::ClientAddress(FServer);
    fuzz::TLinePiece piece = fuzz::Stray(static_cast<uint8_t>(0x40 | Kind << 3), parties);
    piece.Behind = Behind;
    Queue(std::move(piece));
  }
  void OtherHeard(const TFrame& F) {
    if (F.Kind() == fkUA && FOtherStep != oLeaving) {
      // An SNRM among the strays, behind each request: the client goes on with its next
      // request, or it would lose the same one for ever.
      if (FOtherStep != oLinking) FResume = FNext;
      FOtherStep = oLeaving;
      OtherSays(2, false, FResume);
      return;
    }
    // Gone again: the client links up anew.
    FOtherStep = oDone;
    FNext = FResume;
    Say(fkSNRM);
  }
  void NextRequest() {
    if (FScript.OtherFrame >= 0) OtherSays(FScript.OtherFrame, false, FNext);
    if (FNext >= FRequests.size()) {
      Say(fkDISC);
      return;
    }
    FInfo = PduStr("\xE6\xE6\x00", 3) + FRequests[FNext++];
    SendSegment();
  }
  // The next 128 octets of the request, with more to come or not.
  void SendSegment() {
    TFrame f = Frame(fkI);
    f.FData = FInfo.substr(0, 128);
    FInfo.erase(0, f.FData.size());
    f.FSegmented = !FInfo.empty();
    FStep = f.FSegmented ? sSegments : sAnswer;
    FNS = (FNS + 1) % 8;
    const bool last = !f.FSegmented;
    Put(f);
    if (!last) return;
    if (FScript.Stray >= 0) QueueStray(static_cast<uint8_t>(FScript.Stray));
    if (FScript.OtherLinks && (FOtherStep == oAway || FOtherStep == oLinking)) OtherSays(5, true, FNext - 1);
  }

  TLineScript FScript;
  std::vector<PduStr> FRequests;
  size_t FNext = 0;
  // The request the client sends again once the other client has left.
  size_t FResume = 0;
  int FClient = 16, FServer = 1, FOther = 32;
  int FNS = 0, FNR = 0;
  PduStr FInfo;
  TStep FStep = sLinking;
  TOtherStep FOtherStep = oAway;
};

// What the session's services talk to: the link, the line told of each request the
// application takes and of each of its acts that wake the link.
class TLineTop final : public TProtocolLayerAbstract {
 public:
  TLineTop(TProtocolLayerHDLCServer& Link, fuzz::TFuzzLine& Line) : FLink(Link), FLine(Line) {}
  bool IsConnected() override { return FLink.IsConnected(); }
  PduStr Rec(TLinkAddresses* Context) override {
    return Took(FLine.Waiting([&] { return FLink.Rec(Context); }));
  }
  PduStr RecWithin(TLinkAddresses* Context, int64_t Ms) override {
    return Took(FLine.Waiting([&] { return FLink.RecWithin(Context, Ms); }));
  }
  void Send(TLinkAddresses* Context, const PduStr& s) override {
    FLine.Acts(s.empty() ? fuzz::TFuzzLine::actNoAnswer : fuzz::TFuzzLine::actAnswer, [&] { FLink.Send(Context, s); });
  }
  void SendWhenPolled(TLinkAddresses* Context, const PduStr& s) override {
    FLine.Waiting([&] {
      FLink.SendWhenPolled(Context, s);
      return 0;
    });
  }
  void CheckPeer(TLinkAddresses* Context) override { FLink.CheckPeer(Context); }

 private:
  // The application goes on with a request once the link has read what came behind it; in
  // the middle of a frame it wakes the link by changing its time-out.
  PduStr Took(PduStr Request) {
    if (!Request.empty())
      FLine.Took([this] {
        FLine.Acts(fuzz::TFuzzLine::actTimeOut, [this] { fuzz::TFuzzLine::ChangeTimeOut(FLink); });
      });
    return Request;
  }

  TProtocolLayerHDLCServer& FLink;
  fuzz::TFuzzLine& FLine;
};

// The session's stack: the link on the client's line, started for the session.
class TLineStack final : public TSessionStack {
 public:
  TLineStack(TProtocolLayerHDLCServer& Link, fuzz::TFuzzLine& Line, const TSessionStackCallbacks& Callbacks)
      : FLink(Link), FTop(Link, Line) {
    FLink.OnDisconnectedProc = Callbacks.OnDisconnected;
    FLink.StartListening();
  }
  ~TLineStack() override {
    do {
      FLink.StopListening();
    } while (FLink.State() != hlIdle);
  }
  TProtocolLayerAbstract& Top() override { return FTop; }
  TProtocolLayerAbstract& Lower() override { return FLink; }
  void WaitForActivity(int64_t) override { FLink.CheckLine(); }

 private:
  TProtocolLayerHDLCServer& FLink;
  TLineTop FTop;
};

// One process, link and line serve every input: a session each.
struct TLineRig {
  explicit TLineRig() {
    Line.SetClock(Clock);
    Line.Link = &Link;
    Link.SetClock(Clock);
    Link.SetSerialPort(&Line);
    TApplicationProcessOptions options;
    options.DeviceHolder = &Holder;
    options.Clock = &Clock;
    // The name the session's first lines give the line (no settings folder is looked at).
    options.SerialDevice = "fuzz";
    options.MakeStack = [this](const TSessionStackCallbacks& Callbacks) {
      return std::unique_ptr<TSessionStack>(std::make_unique<TLineStack>(Link, Line, Callbacks));
    };
    Process = std::make_unique<TApplicationProcess>(options);
    Process->SetOnStateChanged([this] {
      if (Process->State() != isIdle) return;
      {
        std::lock_guard<std::mutex> g(M);
        ++Sessions;
      }
      Cv.notify_all();
    });
  }
  ~TLineRig() { Process.reset(); }

  void Serve(std::unique_ptr<TSequence> Device, std::vector<PduStr> Requests, int Client, int Server,
             TLineScript Script) {
    Holder.SetLogicalDevice(std::move(Device));
    Clock.Ms = 1000000;
    Line.Begin(std::move(Requests), Client, Server, Script);
    int sessions;
    {
      std::lock_guard<std::mutex> g(M);
      sessions = Sessions;
    }
    Process->Run(TApplicationProcessJob{});
    std::unique_lock<std::mutex> g(M);
    Cv.wait(g, [&] { return Sessions > sessions; });
    AbortRequested = false;
  }

  fuzz::TFuzzClock Clock;
  TClientLine Line;
  TProtocolLayerHDLCServer Link;
  TLogicalDeviceWrapper Holder;
  std::unique_ptr<TApplicationProcess> Process;
  std::mutex M;
  std::condition_variable Cv;
  int Sessions = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TIniFile ini("/nonexistent/zv_fuzz_settings.ini");
  static const std::unique_ptr<TSequence> original = MakeLogicalDevice(Device());
  TFormPreferences::SetIniFile(&ini);
  if (size == 0) return 0;
  const int saps[] = {16, 32, 48, 99};
  if (data[0] & 8) {
    TLineScript script;
    size_t i = 1;
    const int mode = data[0] >> 5;
    if (data[0] & 0x10) {
      script.Stray = mode << 3;
    } else if (mode != 0 && size > 1) {
      const uint8_t which = data[i++];
      if (mode & 1) script.Stray = which;
      if (mode & 2) script.OtherFrame = (which >> 3) & 7;
      script.OtherLinks = mode & 4;
    }
    std::vector<PduStr> requests;
    while (i < size) {
      const size_t length = data[i++];
      const size_t take = std::min(length, size - i);
      // An I frame carries an APDU; none is no request.
      if (take > 0) requests.emplace_back(reinterpret_cast<const char*>(data + i), take);
      i += take;
    }
    static TLineRig rig;
    PduPtr copy = original->Clone();
    std::unique_ptr<TSequence> device(&copy.release()->As<TSequence>());
    rig.Serve(std::move(device), std::move(requests), saps[data[0] & 3], (data[0] & 4) ? 2 : 1, script);
    return 0;
  }
  // Each input starts from the device as described: requests change it.
  PduPtr device = original->Clone();
  TSession session(device->As<TSequence>(), saps[data[0] & 3], (data[0] & 4) ? 2 : 1);
  size_t i = 1;
  while (i < size) {
    const size_t length = data[i++];
    const size_t take = std::min(length, size - i);
    session.Serve(PduStr(reinterpret_cast<const char*>(data + i), take));
    i += take;
  }
  return 0;
}
