// The operating-system services that scripts reach: keystroke injection,
// program start, closing a program by the title of its window, and the
// memory figures. Everything goes through one interface so that the runtime
// can be tested with a recording fake; the Linux implementation
// (LinuxSystemServices.h) is the default.
//
// Safety rules every implementation keeps:
// - Keystrokes go to the runtime's own windows only.
// - A program is started directly, its command line split into arguments as
//   a Windows program would split it; never through a shell.
// - Closing and terminating reach only the runtime's own windows and the
//   child processes it started itself; nothing else on the machine.
#pragma once

#include <cstdint>

#include "os/WinTypes.h"

class CString;

// Results of CloseProcessGently.
constexpr int CLOSE_PROCESS_FAILED = 0;      // not ours, not found, or could not be terminated
constexpr int CLOSE_PROCESS_ENDED = 1;       // ended by itself within the time-out
constexpr int CLOSE_PROCESS_TERMINATED = 2;  // terminated after the time-out

// Memory figures in bytes.
struct MemoryStatus {
  std::uint32_t memoryLoad = 0;  // percent of physical memory in use
  std::uint64_t totalPhys = 0;
  std::uint64_t availPhys = 0;
  std::uint64_t totalPageFile = 0;  // physical memory plus swap
  std::uint64_t availPageFile = 0;
  std::uint64_t totalVirtual = 0;  // address space the process may use
  std::uint64_t availVirtual = 0;  // of which not yet used
};

class ISystemServices {
public:
  virtual ~ISystemServices() = default;

  // One key press (keyUp false) or release of a virtual-key code, sent to the
  // runtime's window that takes keyboard input.
  virtual void SendKeyEvent(BYTE virtualKey, bool keyUp, bool extended) = 0;
  // Starts the command line (GBK) with a show command for the program's
  // first window (the SW_ values of the window core); returns at once. True
  // when the program was started.
  virtual bool StartProgram(const CString& commandLine, int showCommand) = 0;
  // The process that owns the top-level window titled exactly `title`,
  // looked for among the runtime's own windows and the programs it started.
  // False when there is none.
  virtual bool FindWindowProcess(const CString& title, DWORD& processId) = 0;
  // Asks every window of the process to close, waits up to timeoutMs for
  // the process to end and terminates it when it has not: one of the
  // CLOSE_PROCESS_ results.
  virtual int CloseProcessGently(DWORD processId, DWORD timeoutMs) = 0;
  // False when the figures cannot be read (out is then left as it was).
  virtual bool GetMemoryStatus(MemoryStatus& out) = 0;
};

// The installed services, else the Linux implementation.
ISystemServices& GetSystemServices();
// Installs services (not owned; null restores the Linux implementation);
// returns the previous installation (null when none was installed).
ISystemServices* SetSystemServices(ISystemServices* services);

// Installs services for the life of the object (tests).
class CSystemServicesScope {
public:
  explicit CSystemServicesScope(ISystemServices* services) : m_previous(SetSystemServices(services)) {}
  ~CSystemServicesScope() { SetSystemServices(m_previous); }
  CSystemServicesScope(const CSystemServicesScope&) = delete;
  CSystemServicesScope& operator=(const CSystemServicesScope&) = delete;

private:
  ISystemServices* m_previous;
};
