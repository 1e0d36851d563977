#include "shell/RuntimeApp.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/ExceptionPolicy.h"
#include "controls/CtrlSupport.h"
#include "curves/RegisterCurves.h"
#include "common/MainWindowMessages.h"
#include "devscript/ObjModelMethodList.h"
#include "os/Clock.h"
#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "gdi/FontTextRenderer.h"
#include "os/MessageBox.h"
#include "widgets/MessageBoxDlg.h"
#include "os/Path.h"
#include "ui/SdlBackend.h"
#include "os/SerialPort.h"
#include "os/StringTable.h"
#include "gdi/TextRenderer.h"
#include "os/Thread.h"
#include "shell/ShellInputDialogs.h"
#include "ui/Window.h"
#include "rtdb/ObjModelNode.h"
#include "tables/DrawAlm.h"
#include "tables/DrawGrid.h"
#include "shell/FrmMain.h"
#include "shell/FrmMainRunWiring.h"
#include "shell/HisGridViewFace.h"
#include "shell/SaveDataHostFace.h"
#include "shell/ShellClasses.h"
#include "shell/UserView.h"
#include "hostlink/HostLink.h"
#include "hostlink/HostLinkSettings.h"
#include "common/InstanceLockName.h"
#include "hostlink/LinkManager.h"
#include "storage/RunDatabase.h"

CString g_strSkinPath;

namespace {
constexpr const char* kAlreadyRunningUtf8 = "RIVAN.exe正在运行!";
constexpr const char* kNoStatusEventUtf8 = "不能创建状态指示事件";
constexpr int kMaxInspectedMessages = 10;
constexpr DWORD kWaitSliceMs = 50;
// The exit status of a start that failed (the reason is on standard error).
constexpr int kStartFailedExitCode = 1;

// Whether a user can answer a box on the screen of this video driver: the
// offscreen and dummy drivers draw where nobody sees.
bool ScreenTakesInput(const std::string& driver) { return driver != "offscreen" && driver != "dummy"; }
}  // namespace

// The single-instance lock: an exclusive advisory lock on a file named after
// the status event in the program directory. The lock ends with the process,
// so a crashed instance never blocks the next start.
class CInstanceLock {
public:
  enum class Result { kAcquired, kHeldElsewhere, kFailed };

  ~CInstanceLock() {
    if (m_fd >= 0) ::close(m_fd);
  }

  Result Acquire(const CString& programDir) {
    m_path = ToNativePath(programDir + "\\" + kInstanceLockFileName);
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) {
      m_error = errno;
      return Result::kFailed;
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) return Result::kAcquired;
    m_error = errno;
    ::close(m_fd);
    m_fd = -1;
    return m_error == EWOULDBLOCK ? Result::kHeldElsewhere : Result::kFailed;
  }

  // The lock file and the system's reason of a failed Acquire.
  const std::string& Path() const { return m_path; }
  int Error() const { return m_error; }

private:
  int m_fd = -1;
  int m_error = 0;
  std::string m_path;
};

struct CRuntimeApp::WaitEntry {
  CWinThread* thread = nullptr;
  CEvent done{FALSE, TRUE};
};

// Hands every message of the UI thread's loops to the application first,
// then to the filter that was there before.
class CRuntimeApp::CAppMessageFilter final : public CMessageFilter {
public:
  CAppMessageFilter(CRuntimeApp& app, CMessageFilter* next) : m_app(app), m_next(next) {}
  BOOL PreTranslateMessage(MSG* msg) override {
    if (m_app.PreTranslateMessage(msg)) return TRUE;
    return m_next != nullptr ? m_next->PreTranslateMessage(msg) : FALSE;
  }
  CMessageFilter* GetNext() const { return m_next; }

private:
  CRuntimeApp& m_app;
  CMessageFilter* m_next;
};

namespace {
// The application whose caches the allocation-failure handler asks; set
// while its handler is installed.
std::atomic<CRuntimeApp*> g_pMemoryShortageApp{nullptr};
thread_local bool t_inMemoryShortage = false;

void NewHandler() {
  CRuntimeApp* app = g_pMemoryShortageApp.load();
  // Freeing may itself allocate: a failure inside the handler is not
  // handled again.
  if (app == nullptr || t_inMemoryShortage) throw std::bad_alloc();
  t_inMemoryShortage = true;
  int freed = 0;
  try {
    freed = app->OnMemoryShortage(0);
  } catch (...) {
    freed = 0;
  }
  t_inMemoryShortage = false;
  if (freed == 0) throw std::bad_alloc();
}

// Stops a UI-thread wait when a close of the main window comes up while it
// pumps: the close is put back in the queue for the main loop.
class CCloseWatchFilter final : public CMessageFilter {
public:
  explicit CCloseWatchFilter(CMessageFilter* next) : m_next(next) {}
  BOOL PreTranslateMessage(MSG* msg) override {
    const HWND main = GetMainWindowTarget();
    if (msg->message == WM_CLOSE && main != nullptr && msg->hwnd == main) {
      m_closeSeen = true;
      ::PostMessage(main, WM_CLOSE, msg->wParam, msg->lParam);
      return TRUE;
    }
    if (m_closeSeen) {
      // Nothing more is dispatched once the program is closing.
      ::PostMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
      return TRUE;
    }
    return m_next != nullptr ? m_next->PreTranslateMessage(msg) : FALSE;
  }
  bool CloseSeen() const { return m_closeSeen; }

private:
  CMessageFilter* m_next;
  bool m_closeSeen = false;
};

bool ClosingMessagePending() {
  MSG msg;
  if (PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) && msg.message == WM_QUIT) return true;
  const HWND main = GetMainWindowTarget();
  return main != nullptr && PeekMessage(&msg, main, WM_CLOSE, WM_CLOSE, PM_NOREMOVE);
}

// Turns SIGINT and SIGTERM into a close of the main window: the signals are
// blocked in every thread and taken by one watcher thread, which posts the
// close (posting from a signal handler would not be safe).
class CCloseOnSignals {
public:
  CCloseOnSignals() {
    sigemptyset(&m_set);
    sigaddset(&m_set, SIGINT);
    sigaddset(&m_set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_set, &m_previous);
    m_startError = m_thread.Start([this] { Watch(); });
  }
  ~CCloseOnSignals() {
    m_stop = true;
    // The watcher sleeps until a signal comes: one of its own ends the wait.
    if (m_thread.Joinable()) pthread_kill(m_thread.NativeHandle(), SIGTERM);
    m_thread.Join();
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
  }
  // 0, or why the watcher thread could not be made.
  int StartError() const { return m_startError; }
  CCloseOnSignals(const CCloseOnSignals&) = delete;
  CCloseOnSignals& operator=(const CCloseOnSignals&) = delete;

private:
  void Watch() {
    bool closeWanted = false;
    // A close that finds no main window yet is tried again on this pace.
    const timespec retry = {0, 100 * 1000 * 1000};
    while (!m_stop) {
      const int got = closeWanted ? sigtimedwait(&m_set, nullptr, &retry) : sigwaitinfo(&m_set, nullptr);
      if (m_stop) break;
      if (got > 0) closeWanted = true;
      if (!closeWanted) continue;
      // Until the main window exists the request waits; a box of the start
      // in front meanwhile (a start that failed waits there for its answer)
      // is closed as Escape would close it, so a close ends such a start too.
      const HWND main = GetMainWindowTarget();
      if (main != nullptr && ::PostMessage(main, WM_CLOSE, 0, 0)) {
        closeWanted = false;
      } else if (main == nullptr) {
        if (const HWND front = ::GetActiveWindow()) ::PostMessage(front, WM_CLOSE, 0, 0);
      }
    }
  }

  sigset_t m_set;
  sigset_t m_previous;
  std::atomic<bool> m_stop{false};
  int m_startError = 0;
  CSystemThread m_thread;
};

// Puts back at its end what RunOnScreen installed, also when it is left by
// an exception.
class CScreenInstalls {
public:
  CScreenInstalls(CSdlBackend* backend, ITextRenderer* previousRenderer)
      : m_backend(backend), m_previousRenderer(previousRenderer) {}
  ~CScreenInstalls() {
    SetMessageBoxBackend(nullptr);
    SetTextRenderer(m_previousRenderer);
    if (m_backend != nullptr) m_backend->Uninstall();
  }
  CScreenInstalls(const CScreenInstalls&) = delete;
  CScreenInstalls& operator=(const CScreenInstalls&) = delete;

private:
  CSdlBackend* m_backend;
  ITextRenderer* m_previousRenderer;
};
}  // namespace

CRuntimeApp::CRuntimeApp() : m_pTypeRoot(std::make_unique<CObjModelNode>()) {}

CRuntimeApp::~CRuntimeApp() { ExitInstance(); }

const IDevScriptMethodList* CRuntimeApp::GetDsMethodList() const { return m_pDsMethods.get(); }

BOOL CRuntimeApp::InitInstance(int argc, const char* const* argv) {
  m_pExceptionLog = GetExceptionLog(767, 0);
  m_strProgramDir = GetProgramDirectory();
  // The window loader makes every graphic class by its type code, and the
  // archive form by its class name; a refused class stops the start.
  if (!RegisterRuntimeClasses()) {
    std::fprintf(stderr, "vexo_runtime: a class of the user windows could not be registered\n");
    return FALSE;
  }
  // History tables find the view's scroll position, editor window and
  // print mode through this face; the frame's documents are handed both.
  m_pHisGridViews = std::make_unique<CHisGridViewFace>();
  m_pSaveDataHost = std::make_unique<CSaveDataHostFace>();

  auto lock = std::make_unique<CInstanceLock>();
  switch (lock->Acquire(m_strProgramDir)) {
    case CInstanceLock::Result::kHeldElsewhere:
      // Another runtime holds this program directory (and its container).
      ShowMessageBox(GbkFromUtf8(kAlreadyRunningUtf8), CString(), MB_OK | MB_ICONEXCLAMATION);
      return FALSE;
    case CInstanceLock::Result::kFailed:
      // The box's text names neither the file nor the cause (a read-only or
      // full program directory, a lock file of another user): standard error does.
      std::fprintf(stderr, "vexo_runtime: the single-instance lock file %s cannot be made or locked: %s%s\n",
                   lock->Path().c_str(), std::strerror(lock->Error()),
                   lock->Error() == EROFS || lock->Error() == EACCES || lock->Error() == EPERM
                       ? " (the program directory must be writable by the runtime)"
                       : "");
      ShowMessageBox(GbkFromUtf8(kNoStatusEventUtf8), CString(), MB_OK | MB_ICONEXCLAMATION);
      return FALSE;
    case CInstanceLock::Result::kAcquired:
      break;
  }
  m_pInstanceLock = std::move(lock);
  InitUiThread();
  m_pPreviousServices = SetShellServices(this);
  m_bServicesInstalled = true;
  g_pMemoryShortageApp.store(this);
  m_previousNewHandler = std::set_new_handler(&NewHandler);
  m_bNewHandlerInstalled = true;
  m_pDsTypeRoot = std::make_unique<CObjModelNode>();
  m_pDsMethods = std::make_unique<CObjModelMethodList>(m_pDsTypeRoot.get());
  m_pMessageFilter = std::make_unique<CAppMessageFilter>(*this, GetThreadMessageFilter());
  SetThreadMessageFilter(m_pMessageFilter.get());
  m_pInputDialogs = std::make_unique<CShellInputDialogs>();
  m_pInputDialogs->Install();

  LoadPortMap();
  ParseCommandLine(argc, argv);

  if (FindWindowByText(GbkFromUtf8(C0FrmMain::kWindowTitleUtf8)) != nullptr) {
    MessageBoxText(GbkFromUtf8(kAlreadyRunningUtf8), MB_OK, nullptr);
    return FALSE;
  }
  g_strSkinPath = m_cmdInfo.m_strSkinFile;
  g_strSkinPath.Trim();

  auto frame = std::make_unique<C0FrmMain>();
  CHostLinkSettings link;
  LoadHostLinkSettings(link);
  link.linkKind = m_cmdInfo.m_nLinkMode;
  link.serialPort = static_cast<std::uint32_t>(m_cmdInfo.m_nSerialPort);
  link.baudRate = static_cast<std::uint32_t>(m_cmdInfo.m_nBaudRate);
  frame->SetLinkSettings(link);
  frame->SetThreadWaiter(this);
  frame->SetTypeRoots(m_pTypeRoot.get(), m_pDsTypeRoot.get());
  // Script devices call the object model's methods through this list.
  frame->GetRunWiring().SetScriptMethodList(m_pDsMethods.get());
  frame->GetRunWiring().SetInputDialogs(m_pInputDialogs.get());
  frame->GetRunWiring().SetPopupInput(m_pInputDialogs.get());
  frame->GetRunWiring().SetHisGridViews(m_pHisGridViews.get());
  frame->GetRunWiring().SetSaveDataHost(m_pSaveDataHost.get());
  if (!frame->CreateMainWindow()) return FALSE;
  m_pMainFrame = std::move(frame);
  ReportHostLink();
  m_pMainFrame->ShowWindow(SW_SHOWNORMAL);
  m_pMainFrame->UpdateWindow();

  DWORD unused = 0;
  AfterStartHook(unused);
  return TRUE;
}

int CRuntimeApp::ExitInstance() {
  // The frame's documents hold the faces: they go after it.
  m_pMainFrame.reset();
  m_pHisGridViews.reset();
  m_pSaveDataHost.reset();
  m_pInputDialogs.reset();
  if (m_pMessageFilter) {
    if (GetThreadMessageFilter() == m_pMessageFilter.get()) SetThreadMessageFilter(m_pMessageFilter->GetNext());
    m_pMessageFilter.reset();
  }
  if (m_bNewHandlerInstalled) {
    std::set_new_handler(m_previousNewHandler);
    m_previousNewHandler = nullptr;
    g_pMemoryShortageApp.store(nullptr);
    m_bNewHandlerInstalled = false;
  }
  if (m_bServicesInstalled) {
    SetShellServices(m_pPreviousServices);
    m_bServicesInstalled = false;
  }
  if (m_bPortMapInstalled) {
    SetSerialPortMap({});
    if (GetLinkEnvironment() == &m_linkEnvironment) SetLinkEnvironment(nullptr);
    m_bPortMapInstalled = false;
  }
  m_pInstanceLock.reset();
  m_pTypeRoot.reset();
  m_pDsMethods.reset();
  m_pDsTypeRoot.reset();
  return 0;
}

int CRuntimeApp::Run() {
  MSG msg;
  int exitCode = 0;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    CMessageFilter* filter = GetThreadMessageFilter();
    if (filter != nullptr && filter->PreTranslateMessage(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  if (msg.message == WM_QUIT) exitCode = static_cast<int>(msg.wParam);
  const int exitResult = ExitInstance();
  return exitCode != 0 ? exitCode : exitResult;
}

int CRuntimeApp::Main(int argc, const char* const* argv) {
  CCloseOnSignals closeOnSignals;
  if (closeOnSignals.StartError() != 0) {
    std::fprintf(stderr, "vexo_runtime: the program did not start: its signal watcher thread could not be made (%s)\n",
                 DescribeThreadStartError(closeOnSignals.StartError()));
    return kStartFailedExitCode;
  }
  bool started = false;
  try {
    return RunOnScreen(argc, argv, started);
  } catch (const std::bad_alloc&) {
    // A shortage nobody took: a message and a status rather than an abort.
    std::fprintf(stderr, started ? "vexo_runtime: the program ends: out of memory\n"
                                 : "vexo_runtime: the program did not start: out of memory\n");
    return kStartFailedExitCode;
  }
}

int CRuntimeApp::RunOnScreen(int argc, const char* const* argv, bool& started) {
  std::string error;
  std::unique_ptr<CSdlBackend> backend = CSdlBackend::Create(&error);
  if (backend) {
    backend->Install();
  } else {
    std::fprintf(stderr, "vexo_runtime: no screen (%s); running without one\n", error.c_str());
  }
  // Texts are drawn with the fonts of the system (FreeType and fontconfig).
  const CScreenInstalls installs(backend.get(), GetTextRenderer());
  SetTextRenderer(GetFontTextRenderer());
  // Every box goes to standard error; it is a window waiting for its answer
  // only where someone can give one.
  CDialogMessageBoxes boxes(backend && ScreenTakesInput(backend->VideoDriver()), stderr);
  SetMessageBoxBackend(&boxes);
  try {
    if (!InitInstance(argc, argv)) {
      ExitInstance();
      std::fprintf(stderr, "vexo_runtime: the program did not start\n");
      return kStartFailedExitCode;
    }
    started = true;
    return Run();
  } catch (const std::bad_alloc&) {
    // What was built goes while the screen it was built on is still there.
    ExitInstance();
    throw;
  }
}

void CRuntimeApp::ReportHostLink() const {
  const CLinkManager* link = m_pMainFrame ? m_pMainFrame->GetLinkManager() : nullptr;
  if (link == nullptr || link->GetActiveChannel() == nullptr) return;
  std::fprintf(stderr, "vexo_runtime: host link on %s\n", DescribeHostLinkChannel(*link->GetActiveChannel()).c_str());
}

void CRuntimeApp::LoadPortMap() {
  m_portMap.Load(m_strProgramDir + "\\System.ini");
  // Every serial line opened by port name from now on (the host link's
  // serial channel, port devices, the serial built-ins) takes the mapped
  // device.
  SetSerialPortMap(m_portMap.ToSerialPortMap());
  // The link devices' port offset comes from the same file.
  m_linkEnvironment.Load(m_strProgramDir + "\\System.ini");
  SetLinkEnvironment(&m_linkEnvironment);
  m_bPortMapInstalled = true;
}

void CRuntimeApp::ParseCommandLine(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const bool isFlag = arg[0] == '/' || arg[0] == '-';
    m_cmdInfo.ParseParam(isFlag ? arg + 1 : arg, isFlag, i == argc - 1);
  }
}

void CRuntimeApp::MapPortName(const CString& name, CString& out) const {
  out = m_portMap.MapPortName(name);
}

CFrmMainStartup* CRuntimeApp::GetMainFrame() const { return m_pMainFrame.get(); }

int CRuntimeApp::AfterStartHook(DWORD& /*word*/) { return 0; }

int CRuntimeApp::FindWaitEntry(CWinThread* thread) const {
  for (size_t i = 0; i < m_waits.size(); ++i) {
    if (m_waits[i]->thread == thread) return static_cast<int>(i);
  }
  return -1;
}

void CRuntimeApp::RunThreadAndWait(CWinThread* thread, int timeoutMs) {
  CEvent* done = nullptr;
  {
    CSingleLock lock(&m_waitLock, TRUE);
    if (FindWaitEntry(thread) >= 0) return;
    auto entry = std::make_unique<WaitEntry>();
    entry->thread = thread;
    done = &entry->done;
    m_waits.push_back(std::move(entry));
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  thread->ResumeThread();

  CMessageFilter* previous = GetThreadMessageFilter();
  CCloseWatchFilter watch(previous);
  SetThreadMessageFilter(&watch);
  for (;;) {
    if (ClosingMessagePending()) break;
    DWORD slice = kWaitSliceMs;
    if (timeoutMs >= 0) {
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      if (spent >= timeoutMs) break;
      slice = std::min<DWORD>(slice, static_cast<DWORD>(timeoutMs - spent));
    }
    if (WaitWithPump(*done, slice, kMaxInspectedMessages) == WAIT_OBJECT_0) break;
    if (watch.CloseSeen()) break;
  }
  SetThreadMessageFilter(previous);

  {
    CSingleLock lock(&m_waitLock, TRUE);
    const int index = FindWaitEntry(thread);
    if (index >= 0) m_waits.erase(m_waits.begin() + index);
  }
  ::Sleep(20);
}

void CRuntimeApp::SignalThreadDone(CWinThread* thread) {
  CSingleLock lock(&m_waitLock, TRUE);
  const int index = FindWaitEntry(thread);
  if (index >= 0) m_waits[static_cast<size_t>(index)]->done.SetEvent();
}

bool CRuntimeApp::FreeCachedWindows() {
  // The window documents belong to the UI thread.
  if (!m_pMainFrame || !IsUiThread()) return false;
  return m_pMainFrame->FreeCachedWindows();
}

void CRuntimeApp::RequestStopRun() {
  if (!m_pMainFrame) return;
  if (IsUiThread()) {
    m_pMainFrame->RequestStopRun();
    return;
  }
  const HWND main = m_pMainFrame->GetSafeHwnd();
  if (main != nullptr) ::PostMessage(main, C0FrmMain::kMsgRequestStopRun, 0, 0);
}

BOOL CRuntimeApp::PreTranslateMessage(MSG* msg) {
  if (msg == nullptr) return FALSE;
  if (g_coverWindowId != 0) {
    switch (msg->message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN: {
        const HWND main = GetMainWindowTarget();
        if (main != nullptr) ::PostMessage(main, WMU_CLOSE_WINDOW, static_cast<WPARAM>(g_coverWindowId), 0);
        g_coverWindowId = 0;
        return TRUE;
      }
      default:
        return FALSE;
    }
  }
  // The view sees its own messages and its children's first.
  if (C0VwDraw* view = m_pMainFrame ? m_pMainFrame->GetView() : nullptr) {
    const HWND hwndView = view->GetSafeHwnd();
    if (hwndView != nullptr && msg->hwnd != nullptr && (msg->hwnd == hwndView || ::IsChild(hwndView, msg->hwnd)) &&
        view->PreTranslateMessage(msg)) {
      return TRUE;
    }
  }
  if (msg->message == WM_KEYDOWN && m_pMainFrame && m_pMainFrame->HandleHotKey(static_cast<UINT>(msg->wParam))) {
    return TRUE;
  }
  return FALSE;
}

int CRuntimeApp::OnMemoryShortage(size_t /*size*/) {
  if (!IsUiThread()) return 0;
  if (m_pMainFrame && m_pMainFrame->FreeCachedWindows()) return 1;
  CRunDatabase* database = GetRunDatabase();
  if (database != nullptr && database->FreeDoneRequests()) return 1;
  return 0;
}

int CRuntimeApp::MessageBoxRes(UINT stringId, UINT style, HWND owner) {
  return MessageBoxText(LoadResString(stringId), style, owner);
}

int CRuntimeApp::MessageBoxText(const CString& text, UINT style, HWND owner) {
  return MessageBoxCaptioned(text, m_strTitle, style, owner);
}

int CRuntimeApp::MessageBoxCaptioned(const CString& text, const CString& caption, UINT style, HWND owner) {
  try {
    if (owner != nullptr && !::IsWindow(owner)) return -1;
    if (owner == nullptr && m_pMainFrame) owner = m_pMainFrame->GetSafeHwnd();
    return ShowMessageBox(text, caption, style, owner);
  } catch (const CException& e) {
    LogException(e);
    return 0;
  }
}
