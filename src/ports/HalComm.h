// CHalComm: the serial transport. One transport owns one open serial port
// and is shared by every serial port device on that port number; before each
// operation the calling device hands over its settings, and the transport
// re-opens the port when they differ from what the port runs with. A
// transaction writes a request and waits for the reply by one of seven rules
// (modes 0 to 6). With the modem flag the modem dialogue (probe, initialise,
// dial or answer, carrier check) runs before an exchange goes through.
//
// There is no overlapped I/O on Linux: every wait reads the line in short
// slices and looks at the stop flag between them, so the registry's StopAll
// ends a waiting exchange at once (-1005). The modem status and control
// lines go through a seam (IModemLines) so that a modem can be scripted on a
// pseudo-terminal, which has no modem lines of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "os/Collections.h"
#include "os/SerialPort.h"
#include "os/Sync.h"
#include "ports/HalCfgComm.h"
#include "os/SerialLineOpen.h"

// Transaction and write-step results besides a reply length.
namespace halcode {
constexpr int kOpenFailed = -2;
constexpr int kStateAfterOpen = -3;
constexpr int kStateWriteAfterOpen = -4;
constexpr int kClearErrors = -4;
constexpr int kPurge = -5;
constexpr int kShortWrite = -6;
constexpr int kPortRange = -7;
constexpr int kWriteWait = -7;
constexpr int kStateRead = -8;
constexpr int kStateWrite = -9;
constexpr int kEventMaskSet = -10;
constexpr int kTimeOutChar = -11;
constexpr int kLineErrorsChar = -14;
constexpr int kTimeOutQueued = -18;
constexpr int kTimeOutFixed = -20;
constexpr int kLineErrors = -22;
constexpr int kTimeOutAll = -24;
constexpr int kPortClosed = -1002;
constexpr int kModemStatus = -1003;
constexpr int kWritePortClosed = -1004;
constexpr int kStopped = -1005;
// A count or a request longer than the transport's buffer limit.
constexpr int kTooLong = -1006;
}  // namespace halcode

// The abstract transport: the fields every transport shares and the client
// list the registry maintains.
class CHalBase : public IPortTransport {
public:
  CHalBase();
  ~CHalBase() override;
  CHalBase(const CHalBase&) = delete;
  CHalBase& operator=(const CHalBase&) = delete;

  virtual int Configure(const CHalCfgComm& settings);
  virtual int Transact(CHalCfgComm& settings, CByteArray& data, int mode, int count, int character, int ms);

  // IPortTransport
  void AttachClient(IPortSettings* settings) override;
  // Deletes the transport itself when the last client leaves (true).
  bool DetachClient(IPortSettings* settings) override;
  void SetStopFlag(BYTE flag) override { m_bStop.store(flag); }
  CEvent& GetWakeUpEvent() override { return m_waitEvent; }

  bool IsStopped() const { return m_bStop.load() != 0; }
  CCriticalSection& GetPortLock() { return m_portLock; }
  const CHalCfgComm& GetOwnSettings() const { return *m_pOwn; }
  const std::vector<IPortSettings*>& GetClients() const { return m_clients; }

protected:
  CCriticalSection m_portLock;
  std::unique_ptr<CHalCfgComm> m_pOwn;
  std::vector<IPortSettings*> m_clients;
  std::atomic<std::uint8_t> m_bStop{0};
  CEvent m_waitEvent{FALSE, TRUE};
};

// Holds a transport's port lock for a scope, waited for without time-out.
class CPortLock {
public:
  explicit CPortLock(CHalBase& transport) : m_lock(&transport.GetPortLock(), TRUE) {}

private:
  CSingleLock m_lock;
};

class CHalComm final : public CHalBase {
public:
  // The most bytes one request or reply may carry; larger counts are
  // refused with halcode::kTooLong before anything is allocated.
  static constexpr int kMaxTransfer = 65536;

  CHalComm();
  ~CHalComm() override;

  int Configure(const CHalCfgComm& settings) override;
  int Transact(CHalCfgComm& settings, CByteArray& data, int mode, int count, int character, int ms) override;
  // Port parity := the byte; 0 done, -1 failed.
  virtual int SetParity(BYTE parity);

  int Open();
  int Close();
  int Reopen() { return Open(); }
  int SetBaudRateText(const CString& text);
  int SetStopBitsText(const CString& text);
  // Milliseconds per character from the port state; 0 when it cannot be read.
  float GetCharTime();
  void ShowStatus(const CString& text);
  // The write step: the request is written (RTS raised around it when the
  // settings ask for it) and emptied; 0, or -1004, -1005, -6, -7.
  int WriteRequest(CByteArray& request);
  // True when RTS is raised around the writes with these settings.
  bool UsesRts(const CHalCfgComm& settings) const;
  // True when the settings equal the transport's own copy, taking the RTS
  // lead and tail as the write step raises them.
  bool IsSameAsOwn(const CHalCfgComm& settings) const;

  // The modem dialogue (runs under the port lock, on the caller's thread).
  bool SendModemCommand(const char* command, int timeoutMs, CString& reply);
  int ModemReset();
  int ModemDial();
  int CheckModemLink();

  bool IsOpen() const { return m_port.IsOpen(); }
  bool IsConnected() const { return m_bConnected != 0; }
  // The port's descriptor as its handle; 0 when closed.
  std::intptr_t GetPortHandle() const { return m_port.IsOpen() ? m_port.GetDescriptor() : 0; }
  CSerialPort& GetPort() { return m_port; }
  IModemLines& GetModemLines() { return *m_pLines; }
  // RTS toggle: the write step raises RTS around every write, as with the
  // settings' RTS-around-writes flag.
  void SetRtsToggle(bool on) { m_bRtsToggle = on; }
  bool GetRtsToggle() const { return m_bRtsToggle; }
  // Replaces the modem line source (none: the port's own lines).
  void SetModemLines(std::shared_ptr<IModemLines> lines);

private:
  using Deadline = std::chrono::steady_clock::time_point;
  enum class WaitResult { kDone, kTimeOut, kStopped, kFailed };

  int CommonSteps(CHalCfgComm& settings, CByteArray& data, int mode);
  int ModeReadToChar(CByteArray& data, int character, int ms, int limit);
  int ModeFixedLength(CByteArray& data, int count, int ms);
  int ModeWritePauseRead(CByteArray& data, int ms);
  int ModeReadQueued(CByteArray& data);
  int ModeCharGap(CByteArray& data, int firstMs, int gapChars);

  // Reads into `got` until the mode has its bytes, the deadline passes or
  // the stop flag is seen.
  // `wanted` answers how many more bytes the mode needs (0 or less: done).
  template <typename Wanted>
  WaitResult ReadUntil(std::vector<BYTE>& got, Deadline deadline, Wanted wanted);
  // Takes every byte queued now; false when the queue cannot be read.
  bool TakeQueued(std::vector<BYTE>& out);
  bool WriteAll(const BYTE* data, int count, int& written);
  bool ApplyOpenTimeouts();
  bool SetRtsLine(bool on);
  bool ReadModemStatus(std::uint32_t& bits);
  void CollectModemReply(std::vector<BYTE>& pass);

  std::uint8_t m_bConnected = 0;
  bool m_bRtsToggle = false;
  CSerialPort m_port;
  std::shared_ptr<IModemLines> m_pLines;
};
