/*
 * Runs one server session inside the test process, with its own temporary settings file, and
 * collects the process-wide logger's output on a pump thread. The constructor writes the defaults
 * and the caller's overrides into the ini file and installs it. It then starts the log pump, loads
 * the device, and builds the application process with the session clock and a listening callback,
 * which Start waits on for the port. TLogPump and TSessionClock keep their flags under a mutex and
 * condition variable, and every wait the tests call is bounded by kWait.
 */
#include "support/test_server.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "cosem/logical_device.h"
#include "foundation/globals.h"
#include "server/object_services.h"
#include "server/settings.h"

namespace zv::test {

namespace {
constexpr auto kWait = std::chrono::seconds(30);
}

std::string ReadFile(const std::string& Path) {
  std::ifstream f(Path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// ---- Log pump ----------------------------------------------------------------------------------

TLogPump::TLogPump(std::function<void(const std::vector<std::string>&)> OnLines)
    : TLogPump(std::move(OnLines), true, 0) {}

// The constructor returns only once Loop has attached the sink, so an entry logged after
// construction reaches this pump.
TLogPump::TLogPump(std::function<void(const std::vector<std::string>&)> OnLines, bool Keep, int BatchMs)
    : FOnLines(std::move(OnLines)), FKeep(Keep), FBatchMs(BatchMs) {
  FThread = std::thread(&TLogPump::Loop, this);
  std::unique_lock<std::mutex> g(FMutex);
  FCv.wait(g, [this] { return FAttached; });
}

// FStop is set under the mutex so Loop sees it at its next check; Loop then drains and detaches on
// its own thread before join returns.
TLogPump::~TLogPump() {
  {
    std::lock_guard<std::mutex> g(FMutex);
    FStop = true;
  }
  FCv.notify_all();
  FThread.join();
}

void TLogPump::Loop() {
  // The wake callback runs on whichever thread logs; it only marks work pending, and the pump
  // thread does the processing.
  Logger().Attach(*this, [this] {
    {
      std::lock_guard<std::mutex> g(FMutex);
      FPending = true;
    }
    FCv.notify_all();
  });
  {
    std::lock_guard<std::mutex> g(FMutex);
    FAttached = true;
  }
  FCv.notify_all();
  for (;;) {
    {
      std::unique_lock<std::mutex> g(FMutex);
      FCv.wait(g, [this] { return FPending || FStop; });
      if (FStop) break;
      // With BatchMs set, entries logged during this pause are taken by the same ProcessPending.
      // FPending is cleared only afterwards, so a wake during the pause is not lost.
      if (FBatchMs > 0) FCv.wait_for(g, std::chrono::milliseconds(FBatchMs), [this] { return FStop; });
      FPending = false;
    }
    Logger().ProcessPending();
  }
  // A final drain after stop, so entries logged before destruction still reach AppendLines before
  // the sink is detached.
  Logger().ProcessPending();
  Logger().Detach();
}

void TLogPump::AppendLines(const std::vector<std::string>& Lines) {
  // FOnLines runs outside the mutex, on the pump thread; the notify below wakes WaitForCount.
  if (FOnLines) FOnLines(Lines);
  if (!FKeep) return;
  {
    std::lock_guard<std::mutex> g(FMutex);
    FLines.insert(FLines.end(), Lines.begin(), Lines.end());
  }
  FCv.notify_all();
}

int TLogPump::LineCount() const {
  std::lock_guard<std::mutex> g(FMutex);
  return static_cast<int>(FLines.size());
}

std::vector<std::string> TLogPump::Lines() const {
  std::lock_guard<std::mutex> g(FMutex);
  return FLines;
}

int TLogPump::CountOf(const std::string& Text) const {
  std::lock_guard<std::mutex> g(FMutex);
  int n = 0;
  for (const auto& l : FLines)
    if (l.find(Text) != std::string::npos) ++n;
  return n;
}

bool TLogPump::WaitForCount(const std::string& Text, int Count) {
  std::unique_lock<std::mutex> g(FMutex);
  // Counts matching lines, not occurrences: a line holding Text twice counts once. So lines "ab",
  // "b" with Text "b" give 2.
  return FCv.wait_for(g, kWait, [&] {
    int n = 0;
    for (const auto& l : FLines)
      if (l.find(Text) != std::string::npos) ++n;
    return n >= Count;
  });
}

bool TLogPump::WaitForText(const std::string& Text) { return WaitForCount(Text, 1); }

// ---- Session clock -------------------------------------------------------------------------------

int64_t TSessionClock::NowMs() const {
  {
    std::unique_lock<std::mutex> g(FMutex);
    // Only the session thread, recorded in OnListening, is held; FHeld lets WaitHeld return, and
    // the wait gives up after kWait even without Release.
    if (FHold && std::this_thread::get_id() == FSessionThread) {
      FHeld = true;
      FCv.notify_all();
      FCv.wait_for(g, kWait, [this] { return !FHold; });
      FHeld = false;
    }
  }
  return FClock.NowMs();
}

void TSessionClock::SetSessionThread(std::thread::id Id) {
  std::lock_guard<std::mutex> g(FMutex);
  FSessionThread = Id;
}

void TSessionClock::Hold() {
  std::lock_guard<std::mutex> g(FMutex);
  FHold = true;
}

bool TSessionClock::WaitHeld() {
  std::unique_lock<std::mutex> g(FMutex);
  return FCv.wait_for(g, kWait, [this] { return FHeld; });
}

void TSessionClock::Release() {
  {
    std::lock_guard<std::mutex> g(FMutex);
    FHold = false;
  }
  FCv.notify_all();
}

// ---- Server --------------------------------------------------------------------------------------

TTestServer::TTestServer(const std::string& DeviceXml, const TSettings& Settings,
                         std::function<void(const std::vector<std::string>&)> OnLines, bool KeepLines, int BatchMs) {
  char dir[] = "/tmp/zv_server_XXXXXX";
  FDir = mkdtemp(dir) ? dir : "/tmp";
  FIni = std::make_unique<TIniFile>(FDir + "/settings.ini");
  // Defaults first, then the caller's settings replace any key they share.
  TSettings s = {{"RBTCPSelected", "1"}, {"EDITServerPortNr", "0"}, {"EDITReceiveTimeout", "5000"}};
  for (const auto& [k, v] : Settings) s[k] = v;
  for (const auto& [k, v] : s) FIni->WriteString("FormPreferences", k, v);
  TFormPreferences::SetIniFile(FIni.get());
  FLog = std::make_unique<TLogPump>(std::move(OnLines), KeepLines, BatchMs);
  ReplaceDevice(DeviceXml);
  TApplicationProcessOptions options;
  options.DeviceHolder = &FHolder;
  options.BindAddress = "127.0.0.1";
  // A port of the settings is the one served; without one the system chooses a free port.
  options.AnyPort = Settings.count("EDITServerPortNr") == 0;
  options.Clock = &FClock;
  options.OnListening = [this](int Port) {
    // OnListening runs on the session's thread, so its id is the one the clock can hold.
    FClock.SetSessionThread(std::this_thread::get_id());
    {
      std::lock_guard<std::mutex> g(FMutex);
      FPort = Port;
    }
    FCv.notify_all();
  };
  FProcess = std::make_unique<TApplicationProcess>(options);
  FProcess->SetOnStateChanged([this] {
    { std::lock_guard<std::mutex> g(FMutex); }
    FCv.notify_all();
  });
}

TTestServer::~TTestServer() {
  // Release comes first; a session thread held in NowMs would otherwise keep Stop waiting until
  // kWait.
  FClock.Release();
  Stop();
  FProcess.reset();
  FLog.reset();
  TFormPreferences::SetIniFile(nullptr);
  std::remove((FDir + "/settings.ini").c_str());
  ::rmdir(FDir.c_str());
}

bool TTestServer::Start() {
  {
    std::lock_guard<std::mutex> g(FMutex);
    // Reset so a port from an earlier run does not end the wait below at once.
    FPort = -1;
  }
  FProcess->Run(TApplicationProcessJob{});
  std::unique_lock<std::mutex> g(FMutex);
  return FCv.wait_for(g, kWait, [this] { return FPort > 0; });
}

bool TTestServer::WaitForState(TApplicationProcessState State) {
  std::unique_lock<std::mutex> g(FMutex);
  return FCv.wait_for(g, kWait, [&] { return FProcess->State() == State; });
}

bool TTestServer::Stop() {
  if (!FProcess || FProcess->State() == isIdle) return true;
  AbortRequested = true;
  return WaitForState(isIdle);
}

void TTestServer::SetSetting(const std::string& Key, const std::string& Value) {
  FIni->WriteString("FormPreferences", Key, Value);
}

void TTestServer::ReplaceDevice(const std::string& DeviceXml) {
  FHolder.SetLogicalDevice(MakeLogicalDevice(DeviceXml));
  TDeviceLock lock(FHolder);
  TLogicalDeviceHelper::CheckDuplicateInstanceIds(*FHolder.LogicalDevice());
}

}  // namespace zv::test
