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
// each last I frame of a request on the line (bits 5-7 choose them).
//
// Input: octet 0 selects the client SAP (bits 0-1: 16, 32, 48, 99), the server SAP (bit 2:
// 1 or 2), the way (bit 3) and what follows a request on the line (bits 4-7); then records
// of a length octet and that many octets of an APDU.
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

// The client on the line: each of its frames waits for the link's answer before the next.
class TClientLine final : public fuzz::TFuzzLine {
 public:
  // Stray: what follows each request on the line (fuzz::Stray), none below 0.
  void Begin(std::vector<PduStr> Requests, int Client, int Server, int Stray) {
    Reset();
    FStray = Stray;
    FRequests = std::move(Requests);
    FNext = 0;
    FClient = Client;
    FServer = Server;
    Say(fkSNRM);
  }

 protected:
  void OnFrame(const TFrame& F) override {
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

  TFrame Frame(TFrameKind Kind) const {
    TFrame f;
    f.SetKind(Kind);
    f.FPollFinal = true;
    f.FDstAddress.FSize = 1;
    f.FDstAddress.FUpper = static_cast<uint16_t>(FServer);
    f.FSrcAddress.FSize = 1;
    f.FSrcAddress.FUpper = static_cast<uint16_t>(FClient);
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
  void NextRequest() {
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
    if (last && FStray >= 0) Queue(fuzz::Stray(static_cast<uint8_t>(FStray)), std::nullopt, true);
  }

  std::vector<PduStr> FRequests;
  size_t FNext = 0;
  int FClient = 16, FServer = 1;
  int FNS = 0, FNR = 0;
  int FStray = -1;
  PduStr FInfo;
  TStep FStep = sLinking;
};

// The session's stack: the link on the client's line, started for the session.
class TLineStack final : public TSessionStack {
 public:
  TLineStack(TProtocolLayerHDLCServer& Link, const TSessionStackCallbacks& Callbacks) : FLink(Link) {
    FLink.OnDisconnectedProc = Callbacks.OnDisconnected;
    FLink.StartListening();
  }
  ~TLineStack() override {
    do {
      FLink.StopListening();
    } while (FLink.State() != hlIdle);
  }
  TProtocolLayerAbstract& Top() override { return FLink; }
  TProtocolLayerAbstract& Lower() override { return FLink; }
  void WaitForActivity(int64_t) override { FLink.CheckLine(); }

 private:
  TProtocolLayerHDLCServer& FLink;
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
      return std::unique_ptr<TSessionStack>(std::make_unique<TLineStack>(Link, Callbacks));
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

  void Serve(std::unique_ptr<TSequence> Device, std::vector<PduStr> Requests, int Client, int Server, int Stray) {
    Holder.SetLogicalDevice(std::move(Device));
    Clock.Ms = 1000000;
    Line.Begin(std::move(Requests), Client, Server, Stray);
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
    std::vector<PduStr> requests;
    for (size_t i = 1; i < size;) {
      const size_t length = data[i++];
      const size_t take = std::min(length, size - i);
      // An I frame carries an APDU; none is no request.
      if (take > 0) requests.emplace_back(reinterpret_cast<const char*>(data + i), take);
      i += take;
    }
    static TLineRig rig;
    PduPtr copy = original->Clone();
    std::unique_ptr<TSequence> device(&copy.release()->As<TSequence>());
    const int stray = (data[0] & 0x10) ? (data[0] >> 5) << 3 : -1;
    rig.Serve(std::move(device), std::move(requests), saps[data[0] & 3], (data[0] & 4) ? 2 : 1, stray);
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
