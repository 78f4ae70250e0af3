/*
 * Runs the logical device's periodic work on its own thread. Each pass locks the device holder and
 * calls Process on every COSEM object of the device, and that processing can reach the pass's
 * clock and device through thread-local accessors. The destructor sets the terminate flag under
 * the mutex, wakes the wait and joins, so the thread ends after its current pass.
 */
#include "server/device_process.h"

#include "cosem/logical_device.h"
#include "foundation/logger.h"
#include "platform/crypto_lib.h"
#include "server/logical_device_wrapper.h"

namespace zv {

namespace {

// These are set only during a Pass on this thread. Outside a Pass, PassClock falls back to the
// default clock and PassDevice answers null.
thread_local const IClock* tPassClock = nullptr;
thread_local TSequence* tPassDevice = nullptr;

}  // namespace

TDeviceProcess::TDeviceProcess(TLogicalDeviceWrapper& Holder, const IClock& Clock)
    : FHolder(Holder), FClock(Clock) {
  // A push object's processing may cipher its push: see CryptoLibInit.
  CryptoLibInit();
  FThread = std::thread(&TDeviceProcess::Execute, this);
}

TDeviceProcess::~TDeviceProcess() {
  {
    std::lock_guard<std::mutex> g(FMutex);
    FTerminated = true;
  }
  FCv.notify_all();
  FThread.join();
}

const IClock& TDeviceProcess::PassClock() { return tPassClock ? *tPassClock : DefaultClock(); }

TSequence* TDeviceProcess::PassDevice() { return tPassDevice; }

void TDeviceProcess::Pass(TLogicalDeviceWrapper& Holder, const IClock& Clock) {
  TDeviceLock lock(Holder);
  TSequence* device = Holder.LogicalDevice();
  if (!device) return;
  struct TPassScope {
    TPassScope(const IClock& Clock, TSequence* Device) {
      tPassClock = &Clock;
      tPassDevice = Device;
    }
    // The pointers are cleared even when Process throws something that is not a std::exception and
    // leaves the pass.
    ~TPassScope() {
      tPassClock = nullptr;
      tPassDevice = nullptr;
    }
  } scope(Clock, device);
  // Hooks may change the list (an association clone comes and goes): count it each time.
  for (int i = 0; i < TLogicalDevice::ObjectCount(*device); ++i) {
    TCOSEMInstance& object = TLogicalDevice::Object(*device, i);
    // One object's failure is logged, and the pass goes on with the next object.
    try {
      object.Process();
    } catch (const std::exception& e) {
      Logger().StringToLog(Format("Exception \"%s\" when processing instance \"%s\"", e.what(),
                                  ByteStrToHexStr(object.LogicalName()).c_str()));
    }
  }
}

void TDeviceProcess::Execute() {
  int64_t deadline = FClock.NowMs();
  for (;;) {
    {
      std::lock_guard<std::mutex> g(FMutex);
      if (FTerminated) return;
    }
    Pass(FHolder, FClock);
    // The deadline advances from the start time, not from the end of a pass, so passes keep a
    // fixed cadence. With a period of 1000 ms and a pass taking 1500 ms, deadline 1000 is already
    // past and there is no wait; the next deadline is 2000.
    deadline += kPeriodMs;
    const int64_t now = FClock.NowMs();
    if (deadline > now) {
      std::unique_lock<std::mutex> g(FMutex);
      // Termination ends the wait early, and the predicate keeps a spurious wake-up from ending
      // it.
      FCv.wait_for(g, std::chrono::milliseconds(FClock.WaitBudgetMs(deadline - now)), [this] { return FTerminated; });
    }
  }
}

}  // namespace zv
