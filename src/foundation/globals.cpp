/*
 * Holds the process-wide settings and the abort flag. InitGlobals fills a single TGlobalsState,
 * made on first use: the executable folder, a settings folder (per user, with a numbered subfolder
 * for later instance slots), the settings file, the help page, the log name and the clock rate.
 * Every accessor reads through Initialized, which asserts that set-up ran. The abort flag,
 * WaitForAbort and the subscriptions share one mutex and condition variable, so setting the flag
 * wakes waiters and runs callbacks in one locked step. SplitHostAndPort checks address text by a
 * round trip through inet_pton and inet_ntop.
 */
#include "foundation/globals.h"

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/errors.h"
#include "foundation/ini_file.h"
#include "platform/folders.h"

namespace zv {

namespace {

constexpr const char* kProgramName = "Zorvan";

struct TGlobalsState {
  bool Initialized = false;
  std::string ExeFolder, SettingsFolder, IniFileName, HelpFileName, LastLogFileName;
  int InstanceNr = 0;
  std::unique_ptr<TIniFile> IniFile;
  TInstanceSlot Slot;
  int64_t PerformanceFrequency = 0;
};

// Built on first use, so nothing depends on the order of static initialisation.
TGlobalsState& State() {
  static TGlobalsState state;
  return state;
}

// Each accessor below passes through here, so reading a setting before InitGlobals (or after
// DoneGlobals) trips the assertion.
const TGlobalsState& Initialized() {
  const TGlobalsState& s = State();
  ZV_ASSERT(s.Initialized);
  return s;
}

// The clock behind every time-out must be monotonic and finer than a millisecond.
int64_t CheckClock() {
  using Clock = std::chrono::steady_clock;
  // Counts per second from the clock's tick ratio; a nanosecond clock (1/1000000000) gives
  // 1000000000. _Exit ends the process without running destructors.
  constexpr int64_t frequency = Clock::period::den / Clock::period::num;
  if (!Clock::is_steady || frequency < 1000) {
    std::fprintf(stderr, "Error: %s\n",
                 Format("%s requires a machine with a performance counter. Your machine could be outdated.",
                        kProgramName).c_str());
    std::_Exit(1);
  }
  return frequency;
}

// A port: decimal digits only, 0 to 65535.
bool ParsePort(std::string_view s, int& port) {
  // The limit is checked after each digit, so v never passes 655359 and cannot overflow: "65536"
  // is refused, and "00080" gives 80.
  if (s.empty()) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    if (v > 65535) return false;
  }
  port = v;
  return true;
}

// The page beside the executable (a build), else where an install puts it: <prefix>/bin/
// holds the program and <prefix>/share/zorvan/ its page.
std::vector<std::string> HelpPlaces(const std::string& ExeFolder) {
  // The order is the search order: FindHelpFile takes the first file that exists.
  const std::string page = std::string(kProgramName) + ".html";
  return {ExeFolder + page, ExeFolder + "../share/zorvan/" + page};
}

std::string FindHelpFile(const std::string& ExeFolder) {
  for (const std::string& file : HelpPlaces(ExeFolder))
    if (FileExists(file)) return std::filesystem::path(file).lexically_normal().string();
  return std::string();
}

bool CanonicalAddress(int family, const std::string& text, std::string& canonical) {
  // Sixteen octets hold an IPv6 address, the larger of the two families. Converting to binary and
  // back yields one canonical text, e.g. "0:0::1" becomes "::1".
  unsigned char addr[16];
  char out[INET6_ADDRSTRLEN];
  if (inet_pton(family, text.c_str(), addr) != 1) return false;
  if (!inet_ntop(family, addr, out, sizeof out)) return false;
  canonical = out;
  return true;
}

// Waiters of the abort flag. The mutex is held while callbacks run, so that a subscription
// that ends never sees its callback afterwards.
struct TAbortWaiters {
  std::mutex Mutex;
  std::condition_variable Cv;
  std::map<uint64_t, std::function<void()>> Callbacks;
  uint64_t NextId = 1;
};

TAbortWaiters& AbortWaiters() {
  static TAbortWaiters waiters;
  return waiters;
}

}  // namespace

TAbortFlag AbortRequested;

// The value changes under the mutex, so a waiter cannot miss a set that lands between its check
// and its wait. Clearing the flag wakes no one and runs no callbacks.
void TAbortFlag::store(bool Value) {
  TAbortWaiters& w = AbortWaiters();
  std::lock_guard<std::mutex> g(w.Mutex);
  FValue.store(Value);
  if (!Value) return;
  w.Cv.notify_all();
  for (auto& [id, callback] : w.Callbacks) callback();
}

bool WaitForAbort(int64_t Ms) {
  TAbortWaiters& w = AbortWaiters();
  std::unique_lock<std::mutex> g(w.Mutex);
  // With Ms of zero or less it answers at once; the predicate absorbs spurious wake-ups.
  if (Ms > 0) w.Cv.wait_for(g, std::chrono::milliseconds(Ms), [] { return AbortRequested.load(); });
  return AbortRequested.load();
}

TAbortSubscription::TAbortSubscription(std::function<void()> OnAbort) {
  TAbortWaiters& w = AbortWaiters();
  std::lock_guard<std::mutex> g(w.Mutex);
  FId = w.NextId++;
  w.Callbacks.emplace(FId, std::move(OnAbort));
}

// Taking the mutex here waits out any store that is running callbacks, so the callback cannot run
// after this returns.
TAbortSubscription::~TAbortSubscription() {
  TAbortWaiters& w = AbortWaiters();
  std::lock_guard<std::mutex> g(w.Mutex);
  w.Callbacks.erase(FId);
}

void CheckUserAbort() {
  if (AbortRequested.load(std::memory_order_relaxed)) throw EAbort("USER ABORT");
}

TInstanceSlot AcquireInstanceSlot(const std::string& Folder) {
  TInstanceSlot slot;
  // Slots are tried from 1 up; the lock file is the slot number inside Folder. If all ten are
  // held, slot 1 is used without a lock.
  for (int n = 1; n <= 10; ++n) {
    if (slot.Lock.TryAcquire(IncludeTrailingPathDelimiter(Folder) + std::to_string(n))) {
      slot.Nr = n;
      return slot;
    }
  }
  slot.Nr = 1;
  return slot;
}

void DoneGlobals() {
  TGlobalsState& s = State();
  // The settings file is released before the slot lock, and only then is every field set back to
  // its default.
  s.IniFile.reset();
  s.Slot = TInstanceSlot();
  s = TGlobalsState();
}

void InitGlobals(const TGlobalsOptions& Options) {
  DoneGlobals();
  TGlobalsState& s = State();
  s.ExeFolder = Options.ExeFolder.empty() ? ExecutableFolder() : IncludeTrailingPathDelimiter(Options.ExeFolder);
  std::string userFolder;
  // A ConfigRoot that is empty or cannot be created leaves userFolder empty: settings then sit
  // beside the executable and InstanceNr stays 0.
  if (Options.ConfigRoot) {
    if (!Options.ConfigRoot->empty() && ForceDirectories(*Options.ConfigRoot))
      userFolder = IncludeTrailingPathDelimiter(*Options.ConfigRoot);
  } else {
    userFolder = UserConfigFolder();
  }
  if (userFolder.empty()) {
    s.SettingsFolder = s.ExeFolder;
  } else {
    s.SettingsFolder = userFolder + kProgramName + "/";
    ForceDirectories(s.SettingsFolder);
    s.Slot = AcquireInstanceSlot(s.SettingsFolder);
    s.InstanceNr = s.Slot.Nr;
    // Slot 2, for example, uses "<user folder>Zorvan[2]/".
    if (s.InstanceNr > 1) {
      s.SettingsFolder = Format("%s[%d]/", s.SettingsFolder.c_str(), s.InstanceNr);
      ForceDirectories(s.SettingsFolder);
    }
  }
  s.IniFileName = s.SettingsFolder + kProgramName + ".ini";
  s.IniFile = std::make_unique<TIniFile>(s.IniFileName);
  s.HelpFileName = FindHelpFile(s.ExeFolder);
  s.LastLogFileName = s.SettingsFolder + "LastLog.txt";
  // Runs last; a clock that fails the check ends the process here.
  s.PerformanceFrequency = CheckClock();
  s.Initialized = true;
}

const std::string& ExeFolder() { return Initialized().ExeFolder; }
const std::string& SettingsFolder() { return Initialized().SettingsFolder; }
int InstanceNr() { return Initialized().InstanceNr; }
const std::string& IniFileName() { return Initialized().IniFileName; }
TIniFile& IniFile() { return *Initialized().IniFile; }
const std::string& HelpFileName() { return Initialized().HelpFileName; }
std::vector<std::string> HelpFilePlaces() {
  std::vector<std::string> places = HelpPlaces(Initialized().ExeFolder);
  // For example "/opt/x/bin/../share/zorvan/Zorvan.html" becomes
  // "/opt/x/share/zorvan/Zorvan.html".
  for (std::string& place : places) place = std::filesystem::path(place).lexically_normal().string();
  return places;
}
const std::string& LastLogFileName() { return Initialized().LastLogFileName; }
int64_t PerformanceFrequency() { return Initialized().PerformanceFrequency; }

void SplitHostAndPort(std::string_view Address, bool& IsIPv4, int& Port, std::string& Host, bool& Error) {
  // Outputs are reset first, and Error stays true on each early return.
  Error = true;
  IsIPv4 = false;
  Port = -1;
  Host.clear();
  if (Address.empty()) return;
  std::string host;
  // "[::1]:502" gives host "::1" and port 502; "[::1]:" leaves Port at -1.
  if (Address.front() == '[') {
    size_t close = Address.find(']');
    if (close == std::string_view::npos) return;
    std::string_view after = Address.substr(close + 1);
    // Only ":port" may follow the bracket.
    if (!after.empty()) {
      if (after.front() != ':') return;
      std::string_view port = after.substr(1);
      if (!port.empty() && !ParsePort(port, Port)) return;
    }
    host = std::string(Address.substr(1, close - 1));
  } else {
    host = std::string(Address);
  }
  // Unbracketed IPv6 text such as "fe80::1" contains colons, so it is tried before the host and
  // port split below.
  if (CanonicalAddress(AF_INET6, host, Host)) {
    Error = false;
    return;
  }
  size_t colon = Address.find(':');
  if (colon != std::string_view::npos) {
    if (!ParsePort(Address.substr(colon + 1), Port)) {
      Port = -1;
      return;
    }
    host = std::string(Address.substr(0, colon));
  } else {
    host = std::string(Address);
  }
  if (CanonicalAddress(AF_INET, host, Host)) {
    IsIPv4 = true;
    Error = false;
  }
}

}  // namespace zv
