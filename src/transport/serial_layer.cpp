/*
 * Drives one serial port for the layer. Connect opens the device named by DevicePath or by the
 * port number, waits for the driver, then Configure writes a control block built from the format
 * and baud settings. Send and the octet readers work on the open port, and any failed port call is
 * raised as EProtocolLayerSerial through Fail or RaiseCommError. The baud and format setters call
 * Configure, which does nothing while the port is closed; Disconnect or the destructor closes the
 * port.
 */
#include "transport/serial_layer.h"

#include <algorithm>
#include <thread>

#include "foundation/globals.h"
#include "foundation/logger.h"
#include "platform/clock.h"

namespace zv {

namespace {

// Configure accepts only these rates: 9600 passes, while 9601 raises.
constexpr int kValidBauds[] = {110,   300,   600,   1200,  2400,   4800,   9600,
                               14400, 19200, 38400, 57600, 115200, 128000, 256000};

// Renders every field of a control block, with the flags as eight hex digits, for the SetCommState
// failure message.
std::string BlockText(const TSerialControlBlock& b) {
  return zv::Format(
      "DCBlength=%u, BaudRate=%u, Flags=%s, wReserved=%u, XOnLim=%u, XOffLim=%u ByteSize=%u, Parity=%u, "
      "StopBits=%u, XOnChar=%u, XOffChar=%u, ErrorChar=%u, EOFChar=%u, EvtChar=%u, wReserve1=%u",
      b.DCBlength, b.BaudRate, IntToHex(b.Flags, 8).c_str(), unsigned{b.wReserved}, unsigned{b.XonLim},
      unsigned{b.XoffLim}, unsigned{b.ByteSize}, unsigned{b.Parity}, unsigned{b.StopBits}, unsigned{b.XonChar},
      unsigned{b.XoffChar}, unsigned{b.ErrorChar}, unsigned{b.EofChar}, unsigned{b.EvtChar}, unsigned{b.wReserved1});
}

}  // namespace

std::string OnSerialDevice(const std::string& Path) {
  return Path.empty() ? std::string() : " on " + SerialDeviceText(Path);
}

TProtocolLayerSerial::TProtocolLayerSerial() = default;

TProtocolLayerSerial::~TProtocolLayerSerial() { FPort.Close(); }

void TProtocolLayerSerial::Fail(const std::string& Message) const { throw EProtocolLayerSerial(Message); }

std::string TProtocolLayerSerial::DeviceName() const { return DeviceNameOf(FCOMNr, DevicePath); }

std::string TProtocolLayerSerial::DeviceNameOf(int COMNr, const std::string& DevicePath) {
  // An explicit path wins; otherwise the device is derived from the number and the settings
  // folder.
  if (!DevicePath.empty()) return DevicePath;
  return SerialDevicePath(COMNr, SettingsFolder());
}

void TProtocolLayerSerial::Connect() {
  // An open port is left as it is, so calling Connect again costs nothing.
  if (FPort.IsOpen()) return;
  int error = 0;
  const std::string device = DeviceName();
  if (!FPort.Open(device, error)) {
    // The port's number and the device it means (a link in the settings folder, or ttyS).
    if (!DevicePath.empty()) Fail("Cannot open port " + DevicePath + " (" + SerialErrorText(error) + ")");
    Fail(zv::Format("Cannot open port %d (%s)", FCOMNr.load(), SerialErrorText(error).c_str()) +
         OnSerialDevice(device));
  }
  // A fresh open clears the gone-device mark left by an earlier failure.
  FDeviceGone = false;
  if (FShowTraffic)
    Logger().StringToLog(zv::Format("Port %d opened at %d baud", FCOMNr.load(), FBaud.load()) + OnSerialDevice(device));
  // The driver settles before it is configured.
  std::this_thread::sleep_for(std::chrono::milliseconds(Clock().WaitBudgetMs(10)));
  Configure();
}

void TProtocolLayerSerial::Disconnect() {
  if (!FPort.IsOpen()) return;
  FPort.Close();
  FDeviceGone = false;
  if (FShowTraffic) Logger().StringToLog(zv::Format("Port %d closed", FCOMNr.load()));
}

bool TProtocolLayerSerial::IsConnected() { return FPort.IsOpen(); }

void TProtocolLayerSerial::Configure() {
  if (!FPort.IsOpen()) return;
  // Line errors pending from before are taken here, so a later RaiseCommError reports only the
  // ones after configuration.
  FPort.TakeErrorFlags();
  TSerialControlBlock read;
  int error = 0;
  if (!FPort.GetControlBlock(read, error)) Fail("GetCommState: " + SerialErrorText(error));
  // Starting from the block that was read keeps every field not set below as the driver had it.
  TSerialControlBlock written = read;
  written.Flags = kControlFlags;
  if (FFormat == "8N1") {
    written.ByteSize = 8;
    written.Parity = 0;
    written.StopBits = 0;
  } else if (FFormat == "8E1") {
    written.ByteSize = 8;
    written.Parity = 2;
    written.StopBits = 0;
  } else if (FFormat == "7E1") {
    written.ByteSize = 7;
    written.Parity = 2;
    written.StopBits = 0;
  } else {
    // The format is checked before the baud, and nothing is written to the port when either check
    // raises.
    Fail(zv::Format("\"%s\" is not a valid format", FFormat.c_str()));
  }
  const int baud = FBaud;
  if (std::find(std::begin(kValidBauds), std::end(kValidBauds), baud) == std::end(kValidBauds))
    Fail(zv::Format("%d is not a valid baud", baud));
  written.BaudRate = static_cast<uint32_t>(baud);
  if (!FPort.SetControlBlock(written, error))
    Fail("SetCommState: " + SerialErrorText(error) + " ReadDCB={" + BlockText(read) + "} WrittenDCB={" +
         BlockText(written) + "}");
}

void TProtocolLayerSerial::RaiseCommError(int Code, int Error) {
  static constexpr struct {
    unsigned Flag;
    const char* Text;
  } kLines[] = {
      {sefRxOver, "Receive Queue overflow"}, {sefOverrun, "Receive Overrun Error"},
      {sefRxParity, "Receive Parity Error"}, {sefFrame, "Receive Framing error"},
      {sefBreak, "Break Detected"},          {sefTxFull, "TX Queue is full"},
  };
  // The mark is set before Fail throws, so DeviceGone already tells it when the exception is
  // caught.
  if (SerialDeviceGone(Error)) FDeviceGone = true;
  const unsigned flags = FPort.TakeErrorFlags();
  // Code 1 with the overrun and framing flags gives "(1) Receive Overrun Error\r\nReceive Framing
  // error\r\n".
  std::string message = "(" + std::to_string(Code) + ") ";
  for (const auto& l : kLines)
    if (flags & l.Flag) message += std::string(l.Text) + "\r\n";
  // Without a line error the system's reason is all there is to tell.
  if (!flags) message += SerialErrorText(Error);
  Fail(message);
}

void TProtocolLayerSerial::Send(TLinkAddresses*, const PduStr& s) {
  if (!FPort.IsOpen()) Fail(zv::Format("\"%s\" is not connected", Name.c_str()));
  const IClock& clock = Clock();
  const int delay = FDelayBeforeSend;
  if (delay > 0) {
    const int64_t start = clock.NowMs();
    // The loop exits only once more than delay ms have passed; with delay 50, the first sleep asks
    // for 51 ms, and elapsed is measured again after each sleep.
    for (int64_t elapsed = 0; elapsed <= delay; elapsed = clock.NowMs() - start)
      std::this_thread::sleep_for(std::chrono::milliseconds(clock.WaitBudgetMs(delay - elapsed + 1)));
  }
  // An empty string still waits out the delay but never touches the port.
  if (s.empty()) return;
  int error = 0;
  // Octets received before this write are discarded, so that they are not read as if they followed
  // it.
  if (!FPort.PurgeInput(error)) RaiseCommError(2, error);
  if (!FPort.Write(s.data(), s.size(), error)) RaiseCommError(3, error);
  FLastSendCounter = clock.NowMs();
}

TProtocolLayerSerial::TGetByteResult TProtocolLayerSerial::Read(int TimeOutValue, bool Wakeable, uint8_t& Octet) {
  Octet = 0;
  int error = 0;
  // An octet that is there already costs no time of the clock.
  int r = ReadPort(Octet, 0, error, Wakeable);
  // A result of 1 is an octet, 2 is a wake and a negative value is a failure. TimeOutValue 0 makes
  // this a pure poll.
  if (r == 0 && TimeOutValue > 0) r = ReadPort(Octet, Clock().WaitBudgetMs(TimeOutValue), error, Wakeable);
  if (r < 0) RaiseCommError(1, error);
  if (r == 1) return gbOctet;
  // The octet is zeroed again, since a failed wait may have written to it.
  Octet = 0;
  return r == 2 ? gbWoken : gbTimeout;
}

uint8_t TProtocolLayerSerial::GetByte(int TimeOutValue, bool& Timeout) {
  uint8_t value = 0;
  // Any result other than an octet, a wake included, counts as a timeout here.
  Timeout = Read(TimeOutValue, false, value) != gbOctet;
  return value;
}

TProtocolLayerSerial::TGetByteResult TProtocolLayerSerial::GetByteOrWake(int TimeOutValue, uint8_t& Octet) {
  return Read(TimeOutValue, true, Octet);
}

void TProtocolLayerSerial::WakeReader() { FPort.WakeReader(); }

int TProtocolLayerSerial::ReadPort(uint8_t& Value, int64_t TimeoutMs, int& Error, bool Wakeable) {
  return FPort.ReadByte(Value, TimeoutMs, Error, Wakeable);
}

void TProtocolLayerSerial::InterruptWaits() { FPort.Interrupt(); }

void TProtocolLayerSerial::ResumeWaits() { FPort.ClearInterrupt(); }

void TProtocolLayerSerial::SetCOMNr(int Value) {
  // Setting the same number while the port is open is allowed.
  if (FPort.IsOpen() && Value != FCOMNr) Fail("COM is opened, cannot change COMNr");
  FCOMNr = Value;
}

void TProtocolLayerSerial::SetBaud(int Value) {
  if (Value == FBaud) return;
  // The new value stays stored even when Configure then raises.
  FBaud = Value;
  Configure();
}

void TProtocolLayerSerial::SetFormat(const std::string& Value) {
  if (Value == FFormat) return;
  FFormat = Value;
  Configure();
}

bool TProtocolLayerSerial::DCD() { return FPort.IsOpen() && FPort.CarrierDetect(); }

void TProtocolLayerSerial::ClearInputBuffer() {
  int error = 0;
  // A purge failure is ignored here, unlike in Send.
  FPort.PurgeInput(error);
}

void TProtocolLayerSerial::Purge() {
  int error = 0;
  // Line errors are cleared first so they do not surface in a later RaiseCommError.
  FPort.TakeErrorFlags();
  FPort.Purge(error);
}

void TProtocolLayerSerial::Flush() {
  int error = 0;
  // A failure of the flush is ignored.
  FPort.Flush(error);
}

}  // namespace zv
