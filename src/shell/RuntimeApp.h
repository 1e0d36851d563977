// CRuntimeApp: the application object. It starts the program (one running
// instance per program directory), reads the command line and the serial-port
// mapping table, creates the main frame and runs the UI thread's message loop.
// It also serves the whole program: message boxes, a wait for a worker thread
// that keeps the user interface alive, and the mapping of serial-port names.
#pragma once

#include <memory>
#include <vector>

#include "common/ShellServices.h"
#include "platform/CString.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"
#include "shell/RuntimeAppCommandLine.h"

class CExceptionLog;
class CFrmMainStartup;
class CInstanceLock;
class CWinThread;

// The trimmed skin-file path of the command line, set at start-up.
extern CString g_strSkinPath;

class CRuntimeApp final : public IShellServices {
public:
  CRuntimeApp();
  ~CRuntimeApp() override;
  CRuntimeApp(const CRuntimeApp&) = delete;
  CRuntimeApp& operator=(const CRuntimeApp&) = delete;

  // The start-up sequence; FALSE ends the program. argv[0] is the program.
  BOOL InitInstance(int argc, const char* const* argv);
  // Tears down what InitInstance built; the program's exit code.
  int ExitInstance();
  // The UI thread's message loop until WM_QUIT, then ExitInstance.
  int Run();
  // The whole program: start-up, loop, exit; SIGINT and SIGTERM close the
  // main window. The process exit code.
  int Main(int argc, const char* const* argv);

  // Resumes the (suspended) worker thread and waits, keeping the queue going,
  // until it calls SignalThreadDone, the time-out passes (negative: none), or
  // the program is closing (WM_QUIT, or WM_CLOSE to the main window, pending).
  void RunThreadAndWait(CWinThread* thread, int timeoutMs);
  // Called by the worker at its end: sets its wait event, if it has one.
  void SignalThreadDone(CWinThread* thread);
  // The mapped value of a serial-port name, else the name itself.
  void MapPortName(const CString& name, CString& out) const;
  // Nothing to do after start; leaves the word alone.
  int AfterStartHook(DWORD& word);

  // IShellServices
  bool FreeCachedWindows() override;
  void RequestStopRun() override;
  int MessageBoxRes(UINT stringId, UINT style, HWND owner) override;
  int MessageBoxText(const CString& text, UINT style, HWND owner) override;

  const CRunCommandLineInfo& GetCommandLine() const { return m_cmdInfo; }
  const CString& GetProgramDir() const { return m_strProgramDir; }
  CFrmMainStartup* GetMainFrame() const { return m_pMainFrame.get(); }

private:
  struct WaitEntry;
  int FindWaitEntry(CWinThread* thread) const;
  void LoadPortMap();
  void ParseCommandLine(int argc, const char* const* argv);

  std::unique_ptr<CInstanceLock> m_pInstanceLock;
  CPortMap m_portMap;
  std::vector<std::unique_ptr<WaitEntry>> m_waits;
  mutable CCriticalSection m_waitLock;
  CString m_strTitle;
  CRunCommandLineInfo m_cmdInfo;
  CString m_strProgramDir;
  CExceptionLog* m_pExceptionLog = nullptr;
  std::unique_ptr<CFrmMainStartup> m_pMainFrame;
  IShellServices* m_pPreviousServices = nullptr;
  bool m_bServicesInstalled = false;
};
