// The system services on Linux.
//
// - Keys: each event becomes WM_KEYDOWN / WM_KEYUP (WM_SYSKEYDOWN /
//   WM_SYSKEYUP while Alt is held, as the desktop platform sends them)
//   posted to the runtime's keyboard window: the one the own-window list
//   names, else the main window's target.
// - Programs: the command line is split by the Windows rules
//   (os/CommandLine.h) and started with posix_spawn in a process group
//   of its own, with default signal handling; never through a shell. The
//   program is a system path ("\" separators and drive letters keep their
//   meaning through the path boundary); a bare name is looked for in the
//   program directory and then in PATH; a name ending in ".exe" or ".com"
//   also finds the file without that extension. Arguments are handed on in
//   UTF-8. The show command has no effect on Linux: the started program
//   places its own windows.
// - Closing: the runtime's own top-level windows (through the installed
//   own-window list) and the children it started, matched by the title of
//   the window or, for a child, by the file name of its program with or
//   without its extension. A child is asked to close with SIGTERM, waited
//   for, and killed with SIGKILL when the time-out has passed. A child is
//   signalled only while it has not been reaped, so a process id that the
//   system has handed on to another process is never touched. The runtime's
//   own process is never terminated: its windows get WM_CLOSE and the result
//   is CLOSE_PROCESS_FAILED (it cannot end while it waits for itself).
// - Memory: /proc/meminfo, and the address-space limit of the process.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "os/CString.h"
#include "os/SystemServices.h"

// What the window core tells the system services about the runtime's own
// windows. Installed by the window layer; without one the runtime has no
// titled windows and keys go to the main window's target.
class IOwnWindows {
public:
  virtual ~IOwnWindows() = default;
  // The window that takes keyboard input now (the focus), or none.
  virtual HWND GetKeyboardWindow() = 0;
  // The top-level window whose title is exactly `title`, or none.
  virtual HWND FindTopLevelWindow(const CString& title) = 0;
  // Every top-level window of the runtime.
  virtual void GetTopLevelWindows(std::vector<HWND>& out) = 0;
};

class CLinuxSystemServices final : public ISystemServices {
public:
  CLinuxSystemServices() = default;
  // Children still running are left to run; they are reaped by the system
  // when the runtime ends.
  ~CLinuxSystemServices() override = default;
  CLinuxSystemServices(const CLinuxSystemServices&) = delete;
  CLinuxSystemServices& operator=(const CLinuxSystemServices&) = delete;

  // Not owned; null removes it.
  void SetOwnWindows(IOwnWindows* windows);

  void SendKeyEvent(BYTE virtualKey, bool keyUp, bool extended) override;
  bool StartProgram(const CString& commandLine, int showCommand) override;
  bool FindWindowProcess(const CString& title, DWORD& processId) override;
  int CloseProcessGently(DWORD processId, DWORD timeoutMs) override;
  bool GetMemoryStatus(MemoryStatus& out) override;

  // Children started and not yet reaped (tests).
  int GetChildCount();

private:
  struct Child {
    pid_t pid = 0;
    CString program;  // file name of the program as the command line wrote it
  };

  // Reaps the children that have ended. The lock is held.
  void ReapEndedLocked();
  bool IsChildLocked(pid_t pid) const;
  // Posts WM_CLOSE to every own top-level window.
  void CloseOwnWindows();
  int CloseChild(pid_t pid, DWORD timeoutMs);

  std::mutex m_lock;
  std::vector<Child> m_children;
  std::atomic<IOwnWindows*> m_windows{nullptr};
  std::atomic<bool> m_altDown{false};
};

// The Linux implementation that GetSystemServices falls back to.
CLinuxSystemServices& GetLinuxSystemServices();
// The program file a command line's first argument names, as a POSIX path;
// empty when no executable file of that name is found (exposed for tests).
std::string ResolveProgramPath(const CString& program);

// The callback of the enumeration of top-level windows that a gentle close
// runs: posts WM_CLOSE (no parameters) to the window when it belongs to the
// process. Always TRUE: the enumeration goes on.
BOOL PostCloseToProcessWindow(HWND hwnd, DWORD processId);
