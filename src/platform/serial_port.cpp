/*
 * Drives a serial device on Linux through a non-blocking descriptor and termios2 ioctls, arbitrary
 * baud rates included. Open takes an exclusive hold on the device; the control-block calls
 * translate between termios2 flags and the class's block of settings; ReadByte hands out octets
 * from a read-ahead buffer that one device read refills at a time. Every call that uses the
 * descriptor holds FUse shared, while Close holds it exclusively to swap the descriptor out, so a
 * running call never sees its descriptor closed. FClosing, FInterrupted and the FWake object end
 * waits in poll, and the read-ahead buffer has its own lock.
 */
#include "platform/serial_port.h"

// The kernel's termios2 (arbitrary baud rates) cannot be declared together with the C
// library's termios, so this file speaks to the driver through ioctl alone.
#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/folders.h"

namespace zv {

namespace {

struct TBaudConstant {
  uint32_t Rate;
  unsigned Constant;
};

// Rates that have a standard speed constant; any other rate is set through BOTHER.
constexpr TBaudConstant kBaudConstants[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

unsigned BaudConstant(uint32_t Rate) {
  for (const auto& b : kBaudConstants)
    if (b.Rate == Rate) return b.Constant;
  // e.g. 250000 gives BOTHER, and the driver then takes the rate from the c_ispeed and c_ospeed
  // fields SetControlBlock fills in.
  return BOTHER;
}

// A failing call that left errno at 0 still reports an error.
int LastError(int Fallback = EIO) { return errno ? errno : Fallback; }

}  // namespace

std::string SerialErrorText(int Error) { return SocketErrorText(Error); }

// EIO is also what ReadByte and Write report for a hung-up line.
bool SerialDeviceGone(int Error) { return Error == EIO || Error == ENXIO || Error == ENODEV; }

// An entry named COM<n> in the settings folder wins; lstat is used, so a symbolic link counts even
// when its target is missing. Otherwise numbering starts at 1: COM1 gives /dev/ttyS0, and a number
// below 1 an empty path, which Open refuses with ENOENT.
std::string SerialDevicePath(int COMNr, const std::string& SettingsFolder) {
  if (!SettingsFolder.empty()) {
    const std::string entry = IncludeTrailingPathDelimiter(SettingsFolder) + "COM" + std::to_string(COMNr);
    struct stat st;
    if (::lstat(entry.c_str(), &st) == 0) return entry;
  }
  if (COMNr < 1) return std::string();
  return "/dev/ttyS" + std::to_string(COMNr - 1);
}

std::string SerialDeviceText(const std::string& Path) {
  char target[4096];
  // readlink writes no terminating zero, so only n octets are used; a target that fills the whole
  // array may be cut short and is dropped.
  const ssize_t n = ::readlink(Path.c_str(), target, sizeof target);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return Path;
  return Path + " -> " + std::string(target, static_cast<size_t>(n));
}

bool TSerialPort::Open(const std::string& Path, int& Error) {
  if (IsOpen()) {
    Error = EBUSY;
    return false;
  }
  if (Path.empty()) {
    Error = ENOENT;
    return false;
  }
  // Non-blocking, so reads and writes never sleep in the kernel; every wait goes through poll.
  const int fd = ::open(Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Error = LastError();
    return false;
  }
  // Exclusive: no second opener through the driver, and no second copy of this program.
  if (::ioctl(fd, TIOCEXCL) != 0) {
    Error = LastError(ENOTTY);
    ::close(fd);
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // A lock held by another descriptor is answered as EBUSY, like a device already in use.
    Error = errno == EWOULDBLOCK ? EBUSY : LastError();
    ::close(fd);
    return false;
  }
  {
    // Stale octets, a left-over interrupt and pending wakes are cleared before the descriptor is
    // published, so no call can see them with the new descriptor.
    std::lock_guard<TBufferLock> g(FBufferLock);
    FHead = FTail = 0;
  }
  FInterrupted = false;
  FWake.Drain();
  FFd = fd;
  // Records the counters as they stand, so the caller's first TakeErrorFlags reports only errors
  // that come after Open.
  TakeErrorFlags();
  return true;
}

void TSerialPort::Close() {
  if (!IsOpen()) return;
  // Set and signalled before the exclusive lock is taken: a read or write asleep in poll while
  // holding FUse shared wakes, sees FClosing and returns, which lets the exclusive lock be had.
  FClosing = true;
  FWake.Signal();
  {
    std::unique_lock<std::shared_mutex> use(FUse);
    const int fd = FFd.exchange(-1);
    if (fd >= 0) ::close(fd);
    std::lock_guard<TBufferLock> g(FBufferLock);
    FHead = FTail = 0;
  }
  // Cleared with the wake drained, so the next Open starts with no closing state and no pending
  // wake.
  FClosing = false;
  FWake.Drain();
}

bool TSerialPort::GetControlBlock(TSerialControlBlock& Block, int& Error) {
  std::shared_lock<std::shared_mutex> use(FUse);
  const int fd = FFd;
  struct termios2 t;
  if (fd < 0 || FClosing) {
    Error = EBADF;
    return false;
  }
  if (::ioctl(fd, TCGETS2, &t) != 0) {
    Error = LastError();
    return false;
  }
  Block = TSerialControlBlock();
  Block.DCBlength = sizeof(TSerialControlBlock);
  Block.BaudRate = t.c_ospeed;
  uint32_t flags = 0;
  // Binary means non-canonical input, which SetControlBlock always sets.
  if (!(t.c_lflag & ICANON)) flags |= scfBinary;
  if (t.c_iflag & INPCK) flags |= scfParity;
  if (t.c_cflag & CRTSCTS) flags |= scfOutxCtsFlow;
  if (t.c_iflag & IXON) flags |= scfOutX;
  if (t.c_iflag & IXOFF) flags |= scfInX;
  int lines = 0;
  // When the lines cannot be read, as on devices without them, the DTR and RTS flags stay clear.
  if (::ioctl(fd, TIOCMGET, &lines) == 0) {
    if (lines & TIOCM_DTR) flags |= scfDtrControlEnable;
    if (lines & TIOCM_RTS) flags |= scfRtsControlEnable;
  }
  Block.Flags = flags;
  switch (t.c_cflag & CSIZE) {
    case CS5: Block.ByteSize = 5; break;
    case CS6: Block.ByteSize = 6; break;
    case CS7: Block.ByteSize = 7; break;
    default: Block.ByteSize = 8; break;
  }
  // Parity codes: odd 1, even 2; with CMSPAR (fixed parity) PARODD gives 3 and its absence 4; no
  // parity leaves the field at its default.
  if (t.c_cflag & PARENB) {
    if (t.c_cflag & CMSPAR)
      Block.Parity = (t.c_cflag & PARODD) ? 3 : 4;
    else
      Block.Parity = (t.c_cflag & PARODD) ? 1 : 2;
  }
  // Only one or two stop bits exist here; one is reported as 0.
  Block.StopBits = (t.c_cflag & CSTOPB) ? 2 : 0;
  Block.XonChar = t.c_cc[VSTART];
  Block.XoffChar = t.c_cc[VSTOP];
  Block.EofChar = t.c_cc[VEOF];
  return true;
}

bool TSerialPort::SetControlBlock(const TSerialControlBlock& Block, int& Error) {
  std::shared_lock<std::shared_mutex> use(FUse);
  const int fd = FFd;
  if (fd < 0 || FClosing) {
    Error = EBADF;
    return false;
  }
  // Every field is checked before anything is read or changed, so a refused block leaves the
  // device as it was.
  if (Block.BaudRate == 0 || Block.ByteSize < 5 || Block.ByteSize > 8 || Block.Parity > 4 || Block.StopBits > 2) {
    Error = EINVAL;
    return false;
  }
  struct termios2 t;
  if (::ioctl(fd, TCGETS2, &t) != 0) {
    Error = LastError();
    return false;
  }
  // Raw mode: no input translation or stripping, no output processing, no echo, canonical mode or
  // signals.
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                      IXANY | INPCK | IUCLC | IMAXBEL);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // Both the output and the input speed bits are cleared, so the constant added below is the only
  // speed left.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= CLOCAL | CREAD;
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // ByteSize is 5 to 8 here, e.g. 7 picks CS7.
  t.c_cflag |= kSizes[Block.ByteSize - 5];
  switch (Block.Parity) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    case 3: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  // Both 1 and 2 set CSTOPB, as the termios flag gives only one or two stop bits.
  if (Block.StopBits != 0) t.c_cflag |= CSTOPB;
  if (Block.Flags & scfParity) t.c_iflag |= INPCK;
  if (Block.Flags & scfOutxCtsFlow) t.c_cflag |= CRTSCTS;
  if (Block.Flags & scfOutX) t.c_iflag |= IXON;
  if (Block.Flags & scfInX) t.c_iflag |= IXOFF;
  // A block with both characters zero keeps the device's own.
  if (Block.XonChar || Block.XoffChar) {
    t.c_cc[VSTART] = Block.XonChar;
    t.c_cc[VSTOP] = Block.XoffChar;
  }
  // A read is ready with one octet; reads never block (the descriptor is non-blocking).
  t.c_cc[VMIN] = 1;
  // No inter-octet timer; waiting is done by ReadByte through poll.
  t.c_cc[VTIME] = 0;
  const unsigned constant = BaudConstant(Block.BaudRate);
  t.c_cflag |= constant;
  // Set for every rate, so a BOTHER rate reaches the driver through these fields.
  t.c_ispeed = t.c_ospeed = Block.BaudRate;
  if (::ioctl(fd, TCSETS2, &t) != 0) {
    Error = LastError();
    return false;
  }
  // Modem lines: devices without them (pseudo-terminals) ignore the request.
  int dtr = TIOCM_DTR, rts = TIOCM_RTS;
  ::ioctl(fd, (Block.Flags & scfDtrControlMask) == scfDtrControlEnable ? TIOCMBIS : TIOCMBIC, &dtr);
  ::ioctl(fd, (Block.Flags & scfRtsControlMask) == scfRtsControlEnable ? TIOCMBIS : TIOCMBIC, &rts);
  return true;
}

// Answers 1 with an octet, 0 on timeout or interrupt, 2 when WakeReader woke a wakeable read, and
// -1 with Error. A TimeoutMs of 0 or less reads once and answers 0 when nothing came.
int TSerialPort::ReadByte(uint8_t& Value, int64_t TimeoutMs, int& Error, bool Wakeable) {
  // Octets read ahead need no hold on the descriptor (Close empties the buffer): most calls
  // end here, one per octet.
  {
    std::lock_guard<TBufferLock> g(FBufferLock);
    if (FHead < FTail) {
      Value = FBuffer[FHead++];
      return 1;
    }
  }
  std::shared_lock<std::shared_mutex> use(FUse);
  const int fd = FFd;
  if (fd < 0 || FClosing) {
    Error = EBADF;
    return -1;
  }
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs > 0 ? TimeoutMs : 0);
  bool hungUp = false;  // the last wait ended on a hang-up or an error of the line
  // A read that may wait, after one that found the device empty (a look without waiting
  // comes first as a rule), asks poll first: a second read would only find it empty again.
  bool pollFirst = TimeoutMs > 0 && FFoundEmpty;
  // Cleared so that it only ever carries over from the call just before.
  FFoundEmpty = false;
  for (;;) {
    if (FClosing) {
      Error = EBADF;
      return -1;
    }
    if (FInterrupted) return 0;
    // Looked at before every read of the device, so that a flood of octets cannot hold
    // the wake up.
    if (Wakeable && FReaderWoken.exchange(false)) return 2;
    if (pollFirst) {
      pollFirst = false;
    } else {
      // Sized like FBuffer, so the n - 1 octets kept after the first always fit.
      unsigned char chunk[sizeof FBuffer];
      const ssize_t n = ReadDevice(fd, chunk, sizeof chunk);
      if (n > 0) {
        std::lock_guard<TBufferLock> g(FBufferLock);
        // The first octet is returned and the rest kept; with n of 1 the buffer is left empty.
        std::memcpy(FBuffer, chunk + 1, static_cast<size_t>(n - 1));
        FHead = 0;
        FTail = static_cast<size_t>(n - 1);
        Value = chunk[0];
        return 1;
      }
      if (n == 0) {
        // A terminal reads end-of-file only when its line has hung up.
        Error = EIO;
        return -1;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        Error = LastError();
        return -1;
      }
    }
    // A hung-up line that has nothing to read would end every wait at once.
    if (hungUp) {
      Error = EIO;
      return -1;
    }
    // Rounded up, so 0.3 ms still left gives a 1 ms wait instead of none.
    const int64_t left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      FFoundEmpty = true;
      return 0;
    }
    if (Wakeable) {
      // WakeReader signals the descriptor only while a wakeable read sleeps: a wake that
      // comes before is seen here, and costs no system call on either side.
      FWakeableSleep = true;
      if (FReaderWoken.exchange(false)) {
        FWakeableSleep = false;
        return 2;
      }
    }
    const unsigned r = PollSocket(fd, true, false, FWake.Fd(), left);
    FWakeableSleep = false;
    // Drained so that the same wake does not end the next wait at once.
    if (r & prWoken) FWake.Drain();
    if (r == prTimeout) {
      FFoundEmpty = true;
      return 0;
    }
    // Remembered for the next pass: if its read also finds nothing, the call ends with EIO instead
    // of polling again.
    hungUp = (r & prHangUp) != 0;
  }
}

// Every device read by ReadByte goes through this member.
ssize_t TSerialPort::ReadDevice(int Fd, void* Buffer, size_t Size) { return ::read(Fd, Buffer, Size); }

// Loops until every octet is written, waiting for writability with no time limit; only Close and
// Interrupt, through FWake, end a wait early, and both end with EINTR. An empty write returns true
// at once.
bool TSerialPort::Write(const void* Data, size_t Size, int& Error) {
  std::shared_lock<std::shared_mutex> use(FUse);
  const int fd = FFd;
  if (fd < 0 || FClosing) {
    Error = EBADF;
    return false;
  }
  const char* p = static_cast<const char*>(Data);
  size_t done = 0;
  bool hungUp = false;  // as in ReadByte
  while (done < Size) {
    if (FClosing || FInterrupted) {
      Error = EINTR;
      return false;
    }
    const ssize_t n = ::write(fd, p + done, Size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      // Progress shows the line is alive again, so a hang-up seen before no longer counts.
      hungUp = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      Error = LastError();
      return false;
    }
    if (hungUp) {
      Error = EIO;
      return false;
    }
    const unsigned r = PollSocket(fd, false, true, FWake.Fd(), -1);
    if (r & prWoken) FWake.Drain();
    hungUp = (r & prHangUp) != 0;
  }
  return true;
}

bool TSerialPort::PurgeInput(int& Error) {
  std::shared_lock<std::shared_mutex> use(FUse);
  const int fd = FFd;
  {
    // The read-ahead buffer is emptied even when the port is closed.
    std::lock_guard<TBufferLock> g(FBufferLock);
    FHead = FTail = 0;
  }
  if (fd < 0 || ::ioctl(fd, TCFLSH, TCIFLUSH) != 0) {
    Error = fd < 0 ? EBADF : LastError();
    return false;
  }
  return true;
}

bool TSerialPort::Purge(int& Error) {
  std::shared_lock<std::shared_mutex> use(FUse);
  const int fd = FFd;
  {
    // Drops read-ahead octets here and, through TCIOFLUSH, both the driver's unread input and its
    // unsent output.
    std::lock_guard<TBufferLock> g(FBufferLock);
    FHead = FTail = 0;
  }
  if (fd < 0 || ::ioctl(fd, TCFLSH, TCIOFLUSH) != 0) {
    Error = fd < 0 ? EBADF : LastError();
    return false;
  }
  return true;
}

bool TSerialPort::Flush(int& Error) {
  std::shared_lock<std::shared_mutex> use(FUse);
  const int fd = FFd;
  // TCSBRK with a nonzero argument waits until output has drained and sends no break.
  if (fd < 0 || ::ioctl(fd, TCSBRK, 1) != 0) {
    Error = fd < 0 ? EBADF : LastError();
    return false;
  }
  return true;
}

// Compares the kernel's error counters with those of the previous call and sets the flag of each
// one that changed, e.g. a parity count going from 3 to 5 gives sefRxParity. When closed, or when
// the device keeps no counters, it answers 0 and leaves the stored counts alone.
unsigned TSerialPort::TakeErrorFlags() {
  std::shared_lock<std::shared_mutex> use(FUse);
  const int fd = FFd;
  struct serial_icounter_struct c;
  std::memset(&c, 0, sizeof c);
  if (fd < 0 || ::ioctl(fd, TIOCGICOUNT, &c) != 0) return 0;
  const int counts[5] = {c.buf_overrun, c.overrun, c.parity, c.frame, c.brk};
  static constexpr unsigned kFlags[5] = {sefRxOver, sefOverrun, sefRxParity, sefFrame, sefBreak};
  unsigned flags = 0;
  for (int i = 0; i < 5; ++i) {
    if (counts[i] != FLastCounts[i]) flags |= kFlags[i];
    FLastCounts[i] = counts[i];
  }
  return flags;
}

bool TSerialPort::CarrierDetect() {
  std::shared_lock<std::shared_mutex> use(FUse);
  const int fd = FFd;
  int lines = 0;
  // False when closed or when the lines cannot be read.
  return fd >= 0 && ::ioctl(fd, TIOCMGET, &lines) == 0 && (lines & TIOCM_CAR);
}

void TSerialPort::Interrupt() {
  // Stays set until ClearInterrupt or Open: ReadByte then answers 0 and Write fails with EINTR;
  // the signal ends any poll under way.
  FInterrupted = true;
  FWake.Signal();
}

void TSerialPort::ClearInterrupt() {
  FInterrupted = false;
  FWake.Drain();
}

void TSerialPort::WakeReader() {
  // Sequentially consistent with the reader's FWakeableSleep then FReaderWoken: either it
  // sees the wake before it sleeps, or this sees it asleep and signals.
  FReaderWoken = true;
  // No signal is needed while no wakeable read sleeps: the flag alone is seen at the reader's next
  // check.
  if (FWakeableSleep) FWake.Signal();
}

}  // namespace zv
