// The main frame's user windows: the view at the skin's view rectangle, the
// window switch with its history and its cache of documents, the closing and
// hiding of the shown window, and the cached entry read.
#include <algorithm>

#include "common/IniFile.h"
#include "common/MainWindowMessages.h"
#include "common/ShellServices.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "os/Messages.h"
#include "os/Path.h"
#include "shell/FrmMain.h"
#include "shell/FrmMainRunWiring.h"
#include "shell/UserDoc.h"
#include "shell/UserView.h"
#include "ui/Window.h"

namespace {
IUserWindowSource* g_pWindowSource = nullptr;

// "System.ini", section [Print]: the page resolution, the spool folder and
// the command run when a job ends.
constexpr const char* kPrintSection = "Print";
}  // namespace

IUserWindowSource* GetUserWindowSource() { return g_pWindowSource; }
void SetUserWindowSource(IUserWindowSource* source) { g_pWindowSource = source; }

void C0FrmMain::OnWindowPlaced() {
  m_animationClock.SetOwnerWindow(GetSafeHwnd());
  SetUserWindowSource(this);
  if (!m_pCurDoc) {
    m_pCurDoc = std::make_unique<C0DocUser>();
    m_pCurDoc->SetRunContext(&m_pOwnScheduler->GetRunContext());
    m_pCurDoc->ResetDocument();
  }
  SetCurWindowDoc(m_pCurDoc.get());
  m_pView = std::make_unique<C0VwDraw>();
  m_pView->SetPictureCache(&m_wndDCCache);
  m_pView->SetAnimationClock(&m_animationClock);
  m_pView->SetDocument(m_pCurDoc.get());
  LoadPrintSettings();
  if (!m_pView->CreateView(GetSafeHwnd())) {
    m_pView.reset();
    return;
  }
  m_animationClock.SetPassTarget(m_pView.get());
  m_pView->OnInitialUpdate();
}

void C0FrmMain::LoadPrintSettings() {
  CPrintSettings settings;
  CIniFile ini;
  if (ini.Load(GetAppFilePath("System.ini"))) {
    int dpi = 0;
    if (ini.GetInt(kPrintSection, "Dpi", dpi) && dpi >= 10 && dpi <= 600) settings.dpi = dpi;
    CString folder;
    if (ini.GetString(kPrintSection, "SpoolFolder", folder) && !folder.IsEmpty()) {
      settings.spoolFolder = ToNativePath(folder);
    }
    CString command;
    if (ini.GetString(kPrintSection, "EndCommand", command)) settings.endCommand = command;
  }
  m_pView->SetPrintSettings(settings);
}

void C0FrmMain::ReadCachedEntry(const CString& entryName, CByteArray& out) {
  out.RemoveAll();
  if (m_runDatabase.FindCachedEntry(entryName, out)) return;
  if (ReadStorageEntry(entryName, out, -1) != 0) out.RemoveAll();
}

C0DocUser* C0FrmMain::GetDocIfCurrent(std::int32_t id) const {
  return m_pCurDoc && m_pCurDoc->m_settings.nWindowId == id ? m_pCurDoc.get() : nullptr;
}

bool C0FrmMain::FreeCachedWindows() {
  // The documents belong to the UI thread.
  if (!IsUiThread()) return false;
  const bool any = !m_cachedDocs.empty();
  m_cachedDocs.clear();
  return any;
}

bool C0FrmMain::HasMemoryForWindow(const C0DocUser& doc) {
  const auto free = static_cast<std::int64_t>(std::min<std::uint64_t>(GetFreeVirtualMemory(), INT64_MAX));
  if (free - kWindowReserveBytes > static_cast<std::int64_t>(doc.m_dwMemoryNeed)) return true;
  FreeCachedWindows();
  return false;
}

void C0FrmMain::NoteWindowOpened(std::int32_t id) {
  auto it = std::find(m_openWindows.begin(), m_openWindows.end(), id);
  if (it != m_openWindows.end()) {
    m_openWindows.erase(it);
    m_openWindows.push_back(id);
    return;
  }
  if (m_openWindows.size() >= kWindowHistory) {
    const std::int32_t oldest = m_openWindows.front();
    m_openWindows.erase(m_openWindows.begin());
    if (oldest != id) PostMessage(WMU_CLOSE_WINDOW, static_cast<WPARAM>(oldest), 0);
  }
  m_openWindows.push_back(id);
}

void C0FrmMain::DetachCurrentDoc() {
  if (m_pView) m_pView->ResetForWindow();
  if (!m_pCurDoc) return;
  std::unique_ptr<C0DocUser> doc = std::move(m_pCurDoc);
  const std::int32_t id = doc->m_settings.nWindowId;
  m_cachedDocs.erase(id);
  doc->SetAutoDelete(false);
  // The empty window holds nothing worth keeping.
  if (id != -1 && HasMemoryForWindow(*doc)) {
    doc->ReleaseForCache();
    m_cachedDocs[id] = std::move(doc);
  } else {
    doc->ResetDocument();
  }
  if (m_pView) m_pView->SetDocument(nullptr);
  SetCurWindowDoc(nullptr);
}

void C0FrmMain::AttachDoc(std::unique_ptr<C0DocUser> doc) {
  m_pCurDoc = std::move(doc);
  if (m_pCurDoc) m_pCurDoc->SetRunContext(&m_pOwnScheduler->GetRunContext());
  SetCurWindowDoc(m_pCurDoc.get());
  if (m_pView) m_pView->SetDocument(m_pCurDoc.get());
}

void C0FrmMain::OpenUserWindow(std::int32_t id, std::int32_t markOpen, LPARAM) {
  if (!IsWindowEnabled()) return;
  if (m_pCurDoc && m_pCurDoc->m_settings.nWindowId == id) return;
  if (m_pCurDoc && m_pCurDoc->IsRunningScript()) {
    // A script of the shown window is on the stack (a dialog it opened
    // serves this request): the switch, which resets or caches the window,
    // waits until the script has ended.
    m_bOpenPending = true;
    m_nPendingOpenId = id;
    m_nPendingOpenMark = markOpen;
    ArmScriptWait();
    return;
  }
  CWaitCursor wait;
  if (id != -1) NoteWindowOpened(id);
  const bool clockWasRunning = m_animationClock.IsRunning();
  m_animationClock.Stop();
  DetachCurrentDoc();
  auto cached = m_cachedDocs.find(id);
  if (cached != m_cachedDocs.end()) {
    std::unique_ptr<C0DocUser> doc = std::move(cached->second);
    m_cachedDocs.erase(cached);
    AttachDoc(std::move(doc));
    if (m_pView) {
      m_pView->OnInitialUpdate();
      // The list is copied: a sub-window's first update may change it.
      if (m_pCurDoc) {
        const CDrawObjPtrArray subs = m_pCurDoc->m_arrSubWnds;
        for (CDrawObj* sub : subs) m_pView->OnObjectAdded(sub);
      }
    }
  } else {
    AttachDoc(std::make_unique<C0DocUser>());
    m_pCurDoc->SetAutoDelete(false);
    // A window that cannot be read shows as an empty window.
    if (!m_pCurDoc->LoadWindowById(id)) m_pCurDoc->ResetDocument();
    if (m_pView) m_pView->OnInitialUpdate();
  }
  if (IsWindowEnabled()) {
    if (markOpen != 0) SetWindowState(id, CWindowTable::kStateOpen);
    if (id != -1 && m_pCtrlDoc && id == m_pCtrlDoc->m_nCoverWindow &&
        (m_pCtrlDoc->m_arrStartupIds.empty() || m_pCtrlDoc->m_arrStartupIds.front() != id)) {
      g_coverWindowId = id;
      m_nCoverState = 5;
    }
  }
  if (clockWasRunning) m_animationClock.Start();
}

void C0FrmMain::ShowEmptyWindow() {
  OpenUserWindow(-1, 1, 0);
  if (m_pView) m_pView->ResetForWindow();
  if (m_pCurDoc) m_pCurDoc->ResetDocument();
  if (m_pView) {
    m_pView->OnInitialUpdate();
    m_pView->Invalidate(TRUE);
  }
}

void C0FrmMain::CloseCurrentWindow(std::int32_t id, std::int32_t state) {
  // Requests already queued run first, in order; further closes of this
  // window are dropped, closes of other windows run with the rest.
  MSG msg;
  for (int guard = 0; guard < 10000 && ::PeekMessage(&msg, GetSafeHwnd(), 0, 0, PM_REMOVE); ++guard) {
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (msg.message == WMU_CLOSE_WINDOW && static_cast<std::int32_t>(msg.wParam) == id) continue;
    ::DispatchMessage(&msg);
  }
  if (GetSafeHwnd() == nullptr) return;
  const bool closing = state == CWindowTable::kStateClosed;
  if (m_pCurDoc && m_pCurDoc->IsRunningScript()) {
    if (closing) {
      if (IShellServices* services = GetShellServices()) {
        services->MessageBoxText(GbkFromUtf8("运行策略中有关闭窗口的请求,但当前无法执行!"), MB_OK, nullptr);
      }
    } else {
      PostMessage(WMU_CLOSE_WINDOW, static_cast<WPARAM>(id), 0);
    }
    return;
  }
  auto removeId = [this, id] {
    m_openWindows.erase(std::remove(m_openWindows.begin(), m_openWindows.end(), id), m_openWindows.end());
  };
  if (closing && m_nCoverState == 5) {
    // The cover window gives way to the start-up windows.
    PostMessage(WMU_OPEN_START_WINDOW);
    g_coverWindowId = 0;
    m_nCoverState = 0;
    removeId();
    SetWindowState(id, state);
    return;
  }
  if (m_openWindows.size() > 1) {
    removeId();
    SetWindowState(id, state);
    PostMessage(WMU_OPEN_WINDOW, static_cast<WPARAM>(m_openWindows.back()), 0);
    return;
  }
  if (!closing && m_nCoverState == 5) return;
  removeId();
  SetWindowState(id, state);
  if (GetDocIfCurrent(id) != nullptr) ShowEmptyWindow();
}
