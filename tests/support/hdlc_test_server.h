// A server session on the serial profile in the test's own process, for the tests that
// drive a client on the master side of a pseudo-terminal. Its target defines
// ZV_EXAMPLES_DIR.
#pragma once
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/globals.h"
#include "foundation/ini_file.h"
#include "server/application_process.h"
#include "server/logical_device_wrapper.h"
#include "server/misc_helpers.h"
#include "server/settings.h"
#include "support/test_server.h"

namespace zv::test {

// The example meter's description.
inline const std::string& ExampleMeter() {
  static const std::string text = ReadFile(ZV_EXAMPLES_DIR "/meter.txt");
  return text;
}

// A session of our own (the settings, a log pump, the example meter and the process),
// started on the serial profile. Device, when not empty, is the test seam's device; with
// Settings null the process-wide settings file is read; with DeviceXml empty no device is
// loaded. GBTBound: the bound on the block data of one request, when not the real one.
class THdlcServer {
 public:
  THdlcServer(const std::string& Device, const TSettings* Settings, const std::string& DeviceXml = ExampleMeter(),
              int GBTBound = 0) {
    if (Settings) {
      char dir[] = "/tmp/zv_hdlcprofile_XXXXXX";
      FDir = mkdtemp(dir) ? dir : "/tmp";
      FIni = std::make_unique<TIniFile>(FDir + "/settings.ini");
      TSettings s = {{"RBTCPSelected", "0"}};
      for (const auto& [k, v] : *Settings) s[k] = v;
      for (const auto& [k, v] : s) FIni->WriteString("FormPreferences", k, v);
    }
    TFormPreferences::SetIniFile(FIni.get());
    FLog = std::make_unique<TLogPump>([this](const std::vector<std::string>& Lines) { Track(Lines); });
    if (!DeviceXml.empty()) FHolder.SetLogicalDevice(TMiscHelpers::MakeLogicalDevice(DeviceXml));
    TApplicationProcessOptions options;
    options.DeviceHolder = &FHolder;
    options.SerialDevice = Device;
    options.GBTMaxReceivedOctets = GBTBound;
    FProcess = std::make_unique<TApplicationProcess>(options);
    FProcess->SetOnStateChanged([this] {
      { std::lock_guard<std::mutex> g(FMutex); }
      FCv.notify_all();
    });
  }
  ~THdlcServer() {
    Stop();
    FProcess.reset();
    FLog.reset();
    TFormPreferences::SetIniFile(nullptr);
    if (FIni) {
      FIni.reset();
      std::filesystem::remove_all(FDir);
    }
  }

  // Runs a session and waits until its link listens (the port is open and configured).
  bool Start() {
    int target;
    {
      std::lock_guard<std::mutex> g(FMutex);
      target = FListening + 1;
    }
    FProcess->Run(TApplicationProcessJob{});
    std::unique_lock<std::mutex> g(FMutex);
    return FCv.wait_for(g, std::chrono::seconds(30), [&] { return FListening >= target; });
  }
  bool WaitForState(TApplicationProcessState State) {
    std::unique_lock<std::mutex> g(FMutex);
    return FCv.wait_for(g, std::chrono::seconds(30), [&] { return FProcess->State() == State; });
  }
  bool Stop() {
    if (!FProcess || FProcess->State() == isIdle) return true;
    AbortRequested = true;
    return WaitForState(isIdle);
  }
  TLogPump& Log() { return *FLog; }
  TLogicalDeviceWrapper& Holder() { return FHolder; }
  TApplicationProcess& Process() { return *FProcess; }

 private:
  // A session's link listens from its first state line on.
  void Track(const std::vector<std::string>& Lines) {
    {
      std::lock_guard<std::mutex> g(FMutex);
      for (const std::string& l : Lines) {
        if (l.find("STARTED ") != std::string::npos) FStarted = true;
        if (FStarted && l.find("HDLC NDM") != std::string::npos) {
          FStarted = false;
          ++FListening;
        }
      }
    }
    FCv.notify_all();
  }

  std::string FDir;
  std::unique_ptr<TIniFile> FIni;
  std::mutex FMutex;
  std::condition_variable FCv;
  bool FStarted = false;
  int FListening = 0;
  std::unique_ptr<TLogPump> FLog;
  TLogicalDeviceWrapper FHolder;
  std::unique_ptr<TApplicationProcess> FProcess;
};

}  // namespace zv::test
