// GET round trips per second against a server session over loopback, with every APDU
// logged as XML to a file, beside a bare loopback echo that answers the same request
// frames with the same response frames: each alone (EchoRoundTrip, ServerGetRoundTrip),
// interleaved in one run with their ratio (ServerToEcho), and interleaved without the log
// (ServerToEchoWithoutLog), which shows what the logging costs. ProfileReadInBlocks reads
// a 10,000-entry load profile in full, in data blocks of the negotiated PDU size 1024,
// with the log on. HdlcGetRoundTrip is a GET of the clock over HDLC on a pseudo-terminal,
// against a session on the serial profile, with the log on as well.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/globals.h"
#include "foundation/ini_file.h"
#include "foundation/logger.h"
#include "server/application_process.h"
#include "server/logical_device_wrapper.h"
#include "server/misc_helpers.h"
#include "server/settings.h"
#include "support/serial_test_support.h"
#include "support/test_client.h"
#include "support/test_server.h"
#include "transport/hdlc_frame.h"

using namespace zv;
using namespace zv::test;

namespace {

// The log's reader takes what has gathered every 10 ms, as a GUI that repaints its pane does
// (ZV_LOG_BATCH_MS changes it; 0 takes each entry at once).
int BatchMs() {
  const char* v = std::getenv("ZV_LOG_BATCH_MS");
  return v ? std::atoi(v) : 10;
}

constexpr int kProfileEntries = 10000;

// The example meter with its load profile (0100630100FF: clock time and +A) holding
// kProfileEntries quarter hours.
std::string MeterWithLongProfile() {
  std::string device = ReadFile(ZV_EXAMPLES_DIR "/meter.txt");
  std::string buffer = "<Array Qty=\"AUTO\">";
  TDateTimeRecord time = TDateTimeRecord::GetDateTimeRecord(2024, 6, 15, 0, 0, 0);
  for (int n = 0; n < kProfileEntries; ++n, time.Advance(900))
    buffer += "<Structure Qty=\"0002\"><OctetString Value=\"" + ByteStrToHexStr(time.COSEMDateTime()) +
              "\"/><DoubleLongUnsigned Value=\"" + IntToHex(1000000u + 7u * static_cast<uint32_t>(n), 8) +
              "\"/></Structure>";
  buffer += "</Array>";
  const size_t profile = device.find("<Name Value=\"0100630100FF\" />");
  const size_t from = device.find("<Buffer>", profile), to = device.find("</Buffer>", profile);
  if (profile == std::string::npos || from == std::string::npos || to == std::string::npos) std::abort();
  return device.substr(0, from + 8) + buffer + device.substr(to);
}

// A session's log, written to a temporary file that is removed at the end.
class TLogFile {
 public:
  TLogFile() {
    char name[] = "/tmp/zv_server_bench_log_XXXXXX";
    const int fd = mkstemp(name);
    FName = name;
    FFile = fdopen(fd, "w");
  }
  ~TLogFile() {
    std::fclose(FFile);
    std::remove(FName.c_str());
  }
  void Write(const std::vector<std::string>& Lines) {
    for (const auto& l : Lines) {
      std::fwrite(l.data(), 1, l.size(), FFile);
      std::fputc('\n', FFile);
    }
  }

 private:
  std::string FName;
  std::FILE* FFile = nullptr;
};

// The session over TCP, its client and the frames of one GET, made once for the rows over
// TCP.
struct TSetup {
  TLogFile Log;
  std::unique_ptr<TTestServer> Server;
  TTestClient Client;
  PduStr Request;   // the GET's APDU
  PduStr Response;  // the server's answer to it, as a WPDU

  TSetup() {
    Server = std::make_unique<TTestServer>(
        MeterWithLongProfile(), TSettings{}, [this](const std::vector<std::string>& Lines) { Log.Write(Lines); }, false,
        BatchMs());
    TAarqOptions aarq;
    aarq.MaxPduSize = 1024;
    if (!Server->Start() || !Client.Connect("127.0.0.1", Server->Port()) || !Client.RequestXml(AarqXml(aarq)))
      std::abort();
    Request = ApduFromXml(GetXml(3, "0100010800FF", 2));
    Client.SendApdu(Request);
    PduStr apdu = Client.ReceiveApdu();
    PduStr w;
    AppendBE(w, 1, 2);
    AppendBE(w, 1, 2);
    AppendBE(w, 16, 2);
    AppendBE(w, apdu.size(), 2);
    Response = w + apdu;
  }
  ~TSetup() {
    Client.Close();
    Server.reset();
  }
};

// The client's end of an HDLC link on the master side of a pseudo-terminal: client 16 to
// the server's upper address 1, one frame at a time, 128 information octets per frame.
// It reads whatever the line holds and takes the frames from that, rather than a header
// first and then the rest: one poll and one read for a frame that comes whole.
class THdlcLine {
 public:
  explicit THdlcLine(int Fd) : FFd(Fd) {}

  void Send(TFrameKind Kind, const PduStr& Info = PduStr(), bool Segmented = false) {
    TFrame f;
    f.SetKind(Kind);
    f.FPollFinal = true;
    f.FDstAddress = Address(1);
    f.FSrcAddress = Address(16);
    f.FSSequenceNr = static_cast<uint8_t>(FNS);
    f.FRSequenceNr = static_cast<uint8_t>(FNR);
    f.FData = Info;
    f.FSegmented = Segmented;
    if (Kind == fkI) FNS = (FNS + 1) % 8;
    const PduStr octets = f.GetPDUByteStr();
    for (size_t done = 0; done < octets.size();) {
      const ssize_t n = ::write(FFd, octets.data() + done, octets.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
  }
  // The server's next frame; a missing, broken or misaddressed one ends the run.
  TFrame Receive() {
    for (;;) {
      // Octets before an opening flag, and a flag that a flag follows, are no frame.
      size_t start = 0;
      while (start < FIn.size() && (static_cast<uint8_t>(FIn[start]) != kFlag ||
                                    (start + 1 < FIn.size() && static_cast<uint8_t>(FIn[start + 1]) == kFlag)))
        ++start;
      FIn.erase(0, start);
      if (FIn.size() >= 3) {
        const size_t length = (static_cast<uint8_t>(FIn[1]) & 7) * 256u + static_cast<uint8_t>(FIn[2]);
        if (FIn.size() >= length + 2) {
          TFrame f;
          try {
            f.SetFromPduByteStr(std::string_view(FIn).substr(0, length + 2));
          } catch (const EFrame&) {
            std::abort();
          }
          FIn.erase(0, length + 2);
          if (!f.FPollFinal || !(f.FDstAddress == Address(16)) || !(f.FSrcAddress == Address(1))) std::abort();
          return f;
        }
      }
      pollfd p{FFd, POLLIN, 0};
      if (::poll(&p, 1, 30000) <= 0) std::abort();
      char buffer[512];
      const ssize_t n = ::read(FFd, buffer, sizeof buffer);
      if (n <= 0) std::abort();
      FIn.append(buffer, static_cast<size_t>(n));
    }
  }
  void Connect() {
    Send(fkSNRM);
    if (Receive().Kind() != fkUA) std::abort();
    FNS = FNR = 0;
  }
  // Sends an APDU in I frames and returns the answer joined from its segments, each
  // polled for with RR.
  PduStr Request(const PduStr& Apdu) {
    const PduStr info = PduStr("\xE6\xE6\x00", 3) + Apdu;
    for (size_t at = 0; at < info.size(); at += kMaxInfo) {
      const bool more = at + kMaxInfo < info.size();
      Send(fkI, info.substr(at, kMaxInfo), more);
      if (!more) break;
      const TFrame rr = Receive();
      if (rr.Kind() != fkRR || rr.FRSequenceNr != FNS) std::abort();
    }
    PduStr answer;
    for (;;) {
      const TFrame f = Receive();
      if (f.Kind() != fkI || f.FSSequenceNr != FNR || f.FRSequenceNr != FNS) std::abort();
      FNR = (FNR + 1) % 8;
      answer += f.FData;
      if (!f.FSegmented) break;
      Send(fkRR);
    }
    if (answer.compare(0, 3, PduStr("\xE6\xE7\x00", 3)) != 0) std::abort();
    return answer.substr(3);
  }

 private:
  static constexpr uint8_t kFlag = 0x7E;
  static constexpr size_t kMaxInfo = 128;
  static TFrameAddress Address(int Upper) {
    TFrameAddress a;
    a.FSize = 1;
    a.FUpper = static_cast<uint16_t>(Upper);
    return a;
  }
  const int FFd;
  PduStr FIn;  // octets read and not yet taken as a frame
  int FNS = 0;
  int FNR = 0;
};

// A session on the serial profile on the slave side of a pseudo-terminal, linked up and
// associated as client 16 without security. Made as the HDLC tests make theirs, but for
// the log, which goes to a file in batches as above where theirs keeps every line.
class THdlcSetup {
 public:
  THdlcSetup() : FLine(FPty.Master()) {
    char dir[] = "/tmp/zv_server_bench_hdlc_XXXXXX";
    if (!FPty.Valid() || !mkdtemp(dir)) std::abort();
    FDir = dir;
    FIni = std::make_unique<TIniFile>(FDir + "/settings.ini");
    // The baud rate sets no pace on a pseudo-terminal.
    FIni->WriteString("FormPreferences", "RBTCPSelected", "0");
    FIni->WriteString("FormPreferences", "EDITCOMNr", "3");
    FIni->WriteString("FormPreferences", "EDITBaud", "19200");
    TFormPreferences::SetIniFile(FIni.get());
    FLog = std::make_unique<TLogPump>(
        [this](const std::vector<std::string>& Lines) {
          FLogFile.Write(Lines);
          Track(Lines);
        },
        false, BatchMs());
    FHolder.SetLogicalDevice(TMiscHelpers::MakeLogicalDevice(ReadFile(ZV_EXAMPLES_DIR "/meter.txt")));
    TApplicationProcessOptions options;
    options.DeviceHolder = &FHolder;
    options.SerialDevice = FPty.SlaveName;
    FProcess = std::make_unique<TApplicationProcess>(options);
    FProcess->SetOnStateChanged([this] {
      { std::lock_guard<std::mutex> g(FMutex); }
      FCv.notify_all();
    });
    FProcess->Run(TApplicationProcessJob{});
    {
      std::unique_lock<std::mutex> g(FMutex);
      if (!FCv.wait_for(g, std::chrono::seconds(30), [this] { return FListening; })) std::abort();
    }
    FLine.Connect();
    const PduStr aare = FLine.Request(ApduFromXml(AarqXml({})));
    // AARE, whose result (A2 03 02 01 r) is accepted.
    if (aare.size() < 10 || static_cast<uint8_t>(aare[0]) != 0x61 ||
        aare.find(PduStr("\xA2\x03\x02\x01\x00", 5)) == PduStr::npos)
      std::abort();
  }
  ~THdlcSetup() {
    AbortRequested = true;
    {
      std::unique_lock<std::mutex> g(FMutex);
      FCv.wait_for(g, std::chrono::seconds(30), [this] { return FProcess->State() == isIdle; });
    }
    FProcess.reset();
    FLog.reset();
    TFormPreferences::SetIniFile(nullptr);
    FIni.reset();
    std::filesystem::remove_all(FDir);
  }

  THdlcLine& Line() { return FLine; }

 private:
  // The link listens from the session's first state line on.
  void Track(const std::vector<std::string>& Lines) {
    {
      std::lock_guard<std::mutex> g(FMutex);
      for (const std::string& l : Lines) {
        if (l.find("STARTED ") != std::string::npos) FStarted = true;
        if (FStarted && l.find("HDLC NDM") != std::string::npos) FListening = true;
      }
    }
    FCv.notify_all();
  }

  Pty FPty;  // made first, gone last: the session has its slave side open
  THdlcLine FLine;
  TLogFile FLogFile;
  std::string FDir;
  std::unique_ptr<TIniFile> FIni;
  std::mutex FMutex;
  std::condition_variable FCv;
  bool FStarted = false;
  bool FListening = false;
  std::unique_ptr<TLogPump> FLog;
  TLogicalDeviceWrapper FHolder;
  std::unique_ptr<TApplicationProcess> FProcess;
};

// One session at a time: the settings file, the abort flag and the log's reader are the
// process's own. At exit a session is ended by a handler registered once it is made, so
// before the statics it made are gone; a static that held it would outlive them.
std::unique_ptr<TSetup> TcpSession;
std::unique_ptr<THdlcSetup> HdlcSession;

void EndSessions() {
  TcpSession.reset();
  HdlcSession.reset();
}

// The session in Slot, made when there is none, after the other one has ended.
template <class TSession>
TSession& Session(std::unique_ptr<TSession>& Slot) {
  if (!Slot) {
    EndSessions();
    Slot = std::make_unique<TSession>();
    std::atexit(EndSessions);
  }
  return *Slot;
}

TSetup& Setup() { return Session(TcpSession); }
THdlcSetup& HdlcSetup() { return Session(HdlcSession); }

// A loopback peer that answers each request WPDU with the response WPDU, and a client of it.
class TEcho {
 public:
  explicit TEcho(const PduStr& Response) : FResponse(Response) {
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(FListen, 1);
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &length);
    FThread = std::thread([this] { Serve(); });
    if (!Client.Connect("127.0.0.1", ntohs(a.sin_port))) std::abort();
  }
  ~TEcho() {
    Client.Close();
    FThread.join();
    ::close(FListen);
  }
  TTestClient Client;

 private:
  void Serve() {
    int fd = ::accept(FListen, nullptr, nullptr);
    char buffer[65536];
    for (;;) {
      // One request WPDU: its header, then as many octets as it announces.
      size_t have = 0, need = 8;
      while (have < need) {
        ssize_t n = ::recv(fd, buffer + have, need - have, 0);
        if (n <= 0) {
          ::close(fd);
          return;
        }
        have += static_cast<size_t>(n);
        if (have == 8) need = 8 + ((static_cast<uint8_t>(buffer[6]) << 8) | static_cast<uint8_t>(buffer[7]));
      }
      ::send(fd, FResponse.data(), FResponse.size(), MSG_NOSIGNAL);
    }
  }
  PduStr FResponse;
  int FListen = -1;
  std::thread FThread;
};

void RoundTrip(TTestClient& Client, const PduStr& Request) {
  if (!Client.SendApdu(Request) || Client.ReceiveApdu().empty()) std::abort();
}

void BM_EchoRoundTrip(benchmark::State& state) {
  TEcho echo(Setup().Response);
  for (auto _ : state) RoundTrip(echo.Client, Setup().Request);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EchoRoundTrip)->UseRealTime();

void BM_ServerGetRoundTrip(benchmark::State& state) {
  for (auto _ : state) RoundTrip(Setup().Client, Setup().Request);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ServerGetRoundTrip)->UseRealTime();

// ZV_HDLC_ITERATIONS fixes the iterations of the HDLC row: two runs of different counts
// give figures per request (system calls, instructions) with the setup taken out.
void HdlcIterations(benchmark::internal::Benchmark* b) {
  if (const char* v = std::getenv("ZV_HDLC_ITERATIONS")) b->Iterations(std::atoll(v));
}

// Attribute 2 of the clock, in an I frame, and its answer read (a GetResponseNormal with
// data), polling for segments should there be any.
void BM_HdlcGetRoundTrip(benchmark::State& state) {
  THdlcLine& line = HdlcSetup().Line();
  const PduStr get = ApduFromXml(GetXml(8, "0000010000FF", 2));
  for (auto _ : state) {
    const PduStr answer = line.Request(get);
    if (answer.size() < 4 || static_cast<uint8_t>(answer[0]) != 0xC4 || answer[1] != 1 || answer[3] != 0) std::abort();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HdlcGetRoundTrip)->UseRealTime()->Apply(HdlcIterations);

// The whole buffer of the load profile: a GET answered with block 1, then a request for
// each next block until the one marked last. A block answer is C4 02, the invoke-id, the
// last-block flag, the block number (4 octets), 00 and the raw data with its length.
void BM_ProfileReadInBlocks(benchmark::State& state) {
  TTestClient& client = Setup().Client;
  const PduStr get = ApduFromXml(GetXml(7, "0100630100FF", 2));
  int64_t blocks = 0, octets = 0;
  for (auto _ : state) {
    PduStr answer;
    if (!client.SendApdu(get)) std::abort();
    for (;;) {
      answer = client.ReceiveApdu();
      if (answer.size() < 10 || static_cast<uint8_t>(answer[0]) != 0xC4 || answer[1] != 2 || answer[8] != 0)
        std::abort();
      ++blocks;
      octets += static_cast<int64_t>(answer.size());
      if (answer[3]) break;
      PduStr next = HexStrToByteStr("C002C1");
      next += answer.substr(4, 4);
      if (!client.SendApdu(next)) std::abort();
    }
  }
  state.counters["blocks"] = static_cast<double>(blocks) / static_cast<double>(state.iterations());
  state.counters["octets"] = static_cast<double>(octets) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ProfileReadInBlocks)->UseRealTime()->Unit(benchmark::kMillisecond);

// Both in the same run, in alternate blocks of 100 round trips so that both meet the same
// conditions of the machine, and their ratio.
void ServerToEcho(benchmark::State& state) {
  TEcho echo(Setup().Response);
  using Clock = std::chrono::steady_clock;
  constexpr int kBlock = 100;
  const int blocks = static_cast<int>(state.range(0)) / kBlock;
  double echoSeconds = 0, serverSeconds = 0;
  int64_t rounds = 0;
  for (auto _ : state) {
    for (int b = 0; b < blocks; ++b) {
      auto t0 = Clock::now();
      for (int i = 0; i < kBlock; ++i) RoundTrip(echo.Client, Setup().Request);
      auto t1 = Clock::now();
      for (int i = 0; i < kBlock; ++i) RoundTrip(Setup().Client, Setup().Request);
      auto t2 = Clock::now();
      echoSeconds += std::chrono::duration<double>(t1 - t0).count();
      serverSeconds += std::chrono::duration<double>(t2 - t1).count();
      rounds += kBlock;
    }
  }
  const double echoRate = rounds / echoSeconds, serverRate = rounds / serverSeconds;
  state.counters["echo_per_s"] = echoRate;
  state.counters["server_per_s"] = serverRate;
  state.counters["ratio"] = serverRate / echoRate;
}
void BM_ServerToEcho(benchmark::State& state) { ServerToEcho(state); }
BENCHMARK(BM_ServerToEcho)->Arg(2000)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same with the log's reader gone (entries are dropped where they are made): what the
// logging costs. Runs last, since the log stays off.
void BM_ServerToEchoWithoutLog(benchmark::State& state) {
  Logger().Detach();
  ServerToEcho(state);
}
BENCHMARK(BM_ServerToEchoWithoutLog)->Arg(2000)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
