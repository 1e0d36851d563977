// CRuntimeApp: the application object. It starts the program (one running
// instance per program directory), reads the command line and the serial-port
// mapping table, creates the main frame and runs the UI thread's message loop.
// It also serves the whole program: message boxes, a wait for a worker thread
// that keeps the user interface alive, and the mapping of serial-port names.
#pragma once

#include <memory>
#include <new>
#include <vector>

#include "common/ShellServices.h"
#include "shell/LinkSettings.h"
#include "os/CString.h"
#include "os/Sync.h"
#include "os/WinTypes.h"
#include "shell/FrmMainParts.h"
#include "shell/RuntimeAppCommandLine.h"

class C0FrmMain;
class CExceptionLog;
class CFrmMainStartup;
class CInstanceLock;
class CMessageFilter;
class CObjModelNode;
class CObjModelMethodList;
class CShellInputDialogs;
class IDevScriptMethodList;
class CWinThread;
struct MSG;

// The trimmed skin-file path of the command line, set at start-up.
extern CString g_strSkinPath;

class CHisGridViewFace;
class CSaveDataHostFace;

class CRuntimeApp final : public IShellServices, public IFrmThreadWaiter {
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
  // main window. Message boxes are dialog windows and each is also written
  // to standard error (MessageBoxDlg.h). The process exit code: 1 when the
  // start failed (its message is on standard error), also when its memory
  // or one of its threads could not be had; 1 as well when memory runs out
  // later and no one takes the failure (said on standard error too).
  int Main(int argc, const char* const* argv);

  // Resumes the (suspended) worker thread and waits, keeping the queue going,
  // until it calls SignalThreadDone, the time-out passes (negative: none), or
  // the program is closing (WM_QUIT, or WM_CLOSE to the main window, pending).
  void RunThreadAndWait(CWinThread* thread, int timeoutMs) override;
  // Called by the worker at its end: sets its wait event, if it has one.
  void SignalThreadDone(CWinThread* thread) override;
  // The mapped value of a serial-port name, else the name itself.
  void MapPortName(const CString& name, CString& out) const;
  // Nothing to do after start; leaves the word alone.
  int AfterStartHook(DWORD& word);
  // Every message of the UI thread's loops passes here first: while a cover
  // window is shown the first key or button press closes it (and is
  // swallowed); otherwise a key-down is offered to the frame's hot keys.
  // TRUE when the message was taken.
  BOOL PreTranslateMessage(MSG* msg);
  // A failed allocation of `size` bytes: the caches are asked in turn to
  // free memory (only on the UI thread, which owns them); 1 when one did
  // (the allocation is tried again), 0 when none could.
  int OnMemoryShortage(size_t size);

  // IShellServices
  bool FreeCachedWindows() override;
  void RequestStopRun() override;
  int MessageBoxRes(UINT stringId, UINT style, HWND owner) override;
  int MessageBoxText(const CString& text, UINT style, HWND owner) override;
  int MessageBoxCaptioned(const CString& text, const CString& caption, UINT style, HWND owner) override;

  const CRunCommandLineInfo& GetCommandLine() const { return m_cmdInfo; }
  const CString& GetProgramDir() const { return m_strProgramDir; }
  // The main frame (its start-up part, and the whole frame).
  CFrmMainStartup* GetMainFrame() const;
  C0FrmMain* GetFrame() const { return m_pMainFrame.get(); }
  // The roots of the script object model's type trees: the project's types
  // (built with the application) and the types of device scripts (built by
  // InitInstance). Null before they are built and after ExitInstance.
  CObjModelNode* GetTypeRoot() const { return m_pTypeRoot.get(); }
  CObjModelNode* GetDsTypeRoot() const { return m_pDsTypeRoot.get(); }
  // The device-script types' method list as device-script engines call it
  // (reference blocks of kind 1); null when GetDsTypeRoot is.
  const IDevScriptMethodList* GetDsMethodList() const;

private:
  struct WaitEntry;
  class CAppMessageFilter;
  int FindWaitEntry(CWinThread* thread) const;
  void LoadPortMap();
  // Tells the terminal where the host link can be reached.
  void ReportHostLink() const;
  void ParseCommandLine(int argc, const char* const* argv);
  // Main from the screen on: `started` is set once the start-up is done.
  int RunOnScreen(int argc, const char* const* argv, bool& started);

  std::unique_ptr<CInstanceLock> m_pInstanceLock;
  CPortMap m_portMap;
  bool m_bPortMapInstalled = false;
  CShellLinkEnvironment m_linkEnvironment;
  std::vector<std::unique_ptr<WaitEntry>> m_waits;
  mutable CCriticalSection m_waitLock;
  CString m_strTitle;
  CRunCommandLineInfo m_cmdInfo;
  CString m_strProgramDir;
  std::unique_ptr<CObjModelNode> m_pTypeRoot;
  std::unique_ptr<CObjModelNode> m_pDsTypeRoot;
  std::unique_ptr<CObjModelMethodList> m_pDsMethods;
  CExceptionLog* m_pExceptionLog = nullptr;
  std::unique_ptr<C0FrmMain> m_pMainFrame;
  std::unique_ptr<CHisGridViewFace> m_pHisGridViews;
  std::unique_ptr<CSaveDataHostFace> m_pSaveDataHost;
  // The keypad, keyboard and choice dialogs of the run, installed for the
  // input connections and the dialog fields.
  std::unique_ptr<CShellInputDialogs> m_pInputDialogs;
  IShellServices* m_pPreviousServices = nullptr;
  bool m_bServicesInstalled = false;
  std::unique_ptr<CAppMessageFilter> m_pMessageFilter;
  bool m_bNewHandlerInstalled = false;
  std::new_handler m_previousNewHandler = nullptr;
};
