// The main frame's construction, creation, message dispatch, closing and
// window table. The run start and stop are in FrmMainRun*.cpp, the requests
// and the periodic work in FrmMainRequests.cpp.
#include "shell/FrmMain.h"
#include "widgets/Menu.h"
#include "shell/FrmMainObjModel.h"
#include "shell/MassDataCentreFace.h"
#include "shell/ViewControlHost.h"

#include <utility>

#include "common/ByteStream.h"
#include "curves/PlanProfileSet.h"
#include "curves/RecipeGroup.h"
#include "common/ShellServices.h"
#include "os/Collections.h"
#include "ui/Input.h"
#include "os/MessageBox.h"
#include "os/Messages.h"
#include "ui/Window.h"
#include "common/MainWindowMessages.h"
#include "rtdb/CentreStorage.h"
#include "script/RunScheduler.h"
#include "rtdb/WindowTable.h"
#include "shell/FrmMainPower.h"
#include "shell/FrmMainRunParts.h"
#include "shell/FrmMainAutomation.h"
#include "shell/FrmMainRunWiring.h"
#include "hostlink/HostLink.h"
#include "hostlink/HostLinkSettings.h"
#include "hostlink/LinkManager.h"
#include "shell/UserDoc.h"
#include "shell/UserView.h"
#include "storage/RunDatabaseOnDiskSet.h"
#include "storage/StorageDiskSet.h"

// Ties the main window to the objects it owns and takes those ties apart again before they go. The
// constructor builds the scheduler, parts, power control and small adapters, hands them to the
// data centre and the automation object, and then publishes the global pointers. Storage follows
// later in OnStorageReady, which ends by opening the host link. A message goes to HandleRequest
// first, then to the cases of WindowProc, and what neither finishes goes to the base class. The
// window-table methods all work on m_windowTable.
std::int32_t g_coverWindowId = 0;
std::uint8_t g_bRunStopping = 0;

namespace {
// Not owned. The constructor sets it through PublishGlobals, and the destructor clears it only
// while it still points to the frame that is going.
C0FrmMain* g_pMainFrame = nullptr;
// The pointing hand over a skin zone and the cursor while the window is
// dragged (cursor resources of the program).
constexpr UINT kZoneCursorId = 136;
constexpr UINT kDragCursorId = 229;
}  // namespace

C0FrmMain* GetMainFrame() { return g_pMainFrame; }
void SetMainFrame(C0FrmMain* frame) { g_pMainFrame = frame; }

// The data centre's question whether a window is open, answered from the
// frame's window table.
class C0FrmMain::CWindowTableView final : public IWindowTable {
public:
  explicit CWindowTableView(C0FrmMain& frame) : m_frame(frame) {}
  // The table holds signed states and the interface asks for an unsigned one, so the value passes
  // through a local. For a window that is not in the table, state keeps what the caller put there.
  bool GetWindowTableFlag(std::int32_t window, std::uint32_t& state) override {
    std::int32_t value = 0;
    if (!m_frame.GetWindowTableFlag(window, value)) return false;
    state = static_cast<std::uint32_t>(value);
    return true;
  }

private:
  C0FrmMain& m_frame;
};

// Capture, position and cursor of the main window for the skin's dragging.
class C0FrmMain::CDragWindow final : public CSkinDrag::IWindow {
public:
  explicit CDragWindow(C0FrmMain& frame) : m_frame(frame) {}
  void SetCapture() override { ::SetCapture(m_frame.GetSafeHwnd()); }
  void ReleaseCapture() override { ::ReleaseCapture(); }
  POINT GetScreenTopLeft() override {
    RECT rc{0, 0, 0, 0};
    m_frame.GetWindowRect(&rc);
    return POINT{rc.left, rc.top};
  }
  void MoveTo(POINT topLeft) override {
    // SWP_NOSIZE makes the two zero sizes ignored and SWP_NOZORDER the null window, so a drag
    // changes nothing but the position.
    m_frame.SetWindowPos(nullptr, topLeft.x, topLeft.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  void SetDragCursor() override { ::SetCursor(::LoadCursor(kDragCursorId)); }

private:
  C0FrmMain& m_frame;
};

// Members are built in the header's declaration order, whatever the order of this list. Each
// helper therefore gets *this while members declared after it do not exist yet: its constructor
// may keep the reference but must not use those members.
C0FrmMain::C0FrmMain()
    : m_pOwnScheduler(std::make_unique<CFrmMainRunWiring>(*this)),
      m_pOwnParts(std::make_unique<CFrmMainRunParts>(*this)),
      m_pOwnPower(std::make_unique<CFrmSettingsPowerControl>()),
      m_pWindowTableView(std::make_unique<CWindowTableView>(*this)),
      m_pDragWindow(std::make_unique<CDragWindow>(*this)) {
  // The run code calls through these three plain pointers. They start at the frame's own objects;
  // the setters may put others in front, and a null given to a setter brings the own one back, so
  // they stay non-null.
  m_pScheduler = m_pOwnScheduler.get();
  m_pParts = m_pOwnParts.get();
  m_pPower = m_pOwnPower.get();
  m_centerData.AttachRunDatabase(&m_runDatabase);
  m_centerData.SetWindowTable(m_pWindowTableView.get());
  CFrmAutomationLinks automationLinks;
  // GetWindowNameAt reports nothing about a bad index, so the range is checked here: with 3
  // windows, index 3 answers false and leaves name untouched.
  automationLinks.windowNameAt = [this](std::int32_t index, CString& name) {
    if (index < 0 || index >= GetWindowCount()) return false;
    GetWindowNameAt(index, name);
    return true;
  };
  // The engine is that of the frame's own scheduler and stays so even after SetScheduler has put
  // another scheduler in front.
  automationLinks.engine = &m_pOwnScheduler->Engine();
  m_pAutomation = std::make_unique<CFrmAutomation>(m_centerData, std::move(automationLinks));
  m_pAutomation->Install(GetAppFilePath("VexoE.Dat"), GetAppFilePath("SysInfo.Dat"));
  // The combo boxes of the user windows run strategies by name through it.
  m_pOwnScheduler->SetStrategies(m_pAutomation.get());
  PublishGlobals();
}

C0FrmMain::~C0FrmMain() {
  // A run still going is stopped without asking: its threads must end
  // before the objects they use go away.
  if (m_nRunState != kIdle) StopRunSteps();
  // Must come while the storages are still attached; they are taken away further down.
  EndAlarmRecordPass();
  m_animationClock.Stop();
  m_animationClock.SetPassTarget(nullptr);
  if (GetUserWindowSource() == this) SetUserWindowSource(nullptr);
  m_pOwnScheduler->SetControlHost(nullptr);
  m_pOwnScheduler->SetStrategies(nullptr);
  // Takes the object model out of the data centre, the engine and the automation object while all
  // three still exist; otherwise they would keep pointers into a freed model.
  SetTypeRoots(nullptr, nullptr);
  if (m_pAutomation) m_pAutomation->Uninstall();
  StopTicker();
  // Destroyed here and not left to the base class: during a base destructor virtual calls no
  // longer reach this class, so its WM_DESTROY case would not stop the timers.
  if (GetSafeHwnd() != nullptr) DestroyWindow();
  m_centerData.SetWindowTable(nullptr);
  m_centerData.SetStorage(nullptr);
  m_runDatabase.SetStorage(nullptr);
  // The view goes before the documents it shows.
  m_pView.reset();
  if (GetCurWindowDoc() == m_pCurDoc.get()) SetCurWindowDoc(nullptr);
  // Cleared only if it still points to this frame, so that another frame published meanwhile keeps
  // its place. The two globals below follow the same rule.
  if (g_pMainFrame == this) g_pMainFrame = nullptr;
  if (::GetCenterData() == &m_centerData) SetCenterData(nullptr);
  if (::GetRunDatabase() == &m_runDatabase) SetRunDatabase(nullptr);
}

void C0FrmMain::PublishGlobals() {
  g_pRunScheduler = &m_pOwnScheduler->Scheduler();
  SetCenterData(&m_centerData);
  SetRunDatabase(&m_runDatabase);
  SetMainFrame(this);
}

void C0FrmMain::SetScheduler(IFrmRunScheduler* scheduler) {
  m_pScheduler = scheduler != nullptr ? scheduler : m_pOwnScheduler.get();
}

void C0FrmMain::SetThreadWaiter(IFrmThreadWaiter* waiter) { m_pOwnScheduler->SetThreadWaiter(waiter); }

void C0FrmMain::SetPowerControl(IFrmPowerControl* power) {
  m_pPower = power != nullptr ? power : m_pOwnPower.get();
}

// Keeps a copy, so the caller's object may go. CreateHostLink reads it once, so a call after that
// has no effect on the link already made.
void C0FrmMain::SetLinkSettings(const CHostLinkSettings& settings) {
  m_linkSettings = std::make_unique<CHostLinkSettings>(settings);
}

// Without a disk set nothing is attached and the start fails. Otherwise both storages work on the
// same disk set, and the result is that of the host link, which is opened last.
bool C0FrmMain::OnStorageReady() {
  CStorageDiskSet* disks = GetDiskSet();
  if (disks == nullptr) return false;
  m_pCentreStorage = std::make_unique<CDiskSetCentreStorage>(*disks);
  m_centerData.SetStorage(m_pCentreStorage.get());
  m_pRunDatabaseStorage = std::make_unique<CRunDatabaseOnDiskSet>(*disks);
  m_runDatabase.SetStorage(m_pRunDatabaseStorage.get());
  return CreateHostLink();
}

bool C0FrmMain::CreateHostLink() {
  CHostLinkSettings settings;
  if (m_linkSettings) {
    settings = *m_linkSettings;
  } else {
    LoadHostLinkSettings(settings);
  }
  m_pLinkManager = std::make_unique<CLinkManager>(this, settings);
  CLinkChannel* channel = CreateHostLinkChannel(*m_pLinkManager);
  CString failure;
  if (!OpenHostLinkChannel(*channel, failure)) {
    // A runtime without its link could never be loaded: the start ends.
    m_pLinkManager.reset();
    IShellServices* services = GetShellServices();
    if (services != nullptr) {
      services->MessageBoxText(failure, MB_OK | MB_ICONSTOP, nullptr);
    } else {
      ShowMessageBox(failure, CString(), MB_OK | MB_ICONSTOP);
    }
    return false;
  }
  return true;
}

// A message that HandleRequest takes never reaches the cases below. A case that breaks goes on to
// the base class, one that returns 0 ends here.
LRESULT C0FrmMain::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (HandleRequest(message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_CLOSE:
      if (EndDialogsBeforeClose()) return 0;
      break;
    // The skin's zones lie below the menu bar's strip while it is shown.
    case WM_LBUTTONDOWN:
      // The coordinates are read as signed values, since a captured mouse may be left of or above
      // the window. With a content top of 20, a click at y = 25 reaches the skin as y = 5.
      m_drag.OnLButtonDown(*m_pDragWindow, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) - GetContentTop()});
      return 0;
    case WM_LBUTTONUP:
      m_drag.OnLButtonUp(*m_pDragWindow, Skin(), *this, static_cast<UINT>(wParam),
                         POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) - GetContentTop()});
      return 0;
    case WM_MOUSEMOVE:
      m_drag.OnMouseMove(*m_pDragWindow, Skin(), *this, static_cast<UINT>(wParam),
                         POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) - GetContentTop()});
      return 0;
    // The frame hands the keyboard on to its view: keys reach the user
    // window, whose view filters them first, also after a pop-up ended.
    case WM_SETFOCUS:
      // A view that is missing, hidden or disabled cannot take the keyboard; the base class then
      // handles the focus.
      if (m_pView && ::IsWindow(m_pView->GetSafeHwnd()) && ::IsWindowVisible(m_pView->GetSafeHwnd()) &&
          ::IsWindowEnabled(m_pView->GetSafeHwnd())) {
        ::SetFocus(m_pView->GetSafeHwnd());
        return 0;
      }
      break;
    case WM_DESTROY:
      if (m_nSecondTimer != 0) KillTimer(m_nSecondTimer);
      // Zeroed so that IsSecondTimerSet answers false once the timer is gone; m_bScriptWaitArmed
      // is cleared below for the same reason.
      m_nSecondTimer = 0;
      KillTimer(kStorageTimerId);
      KillTimer(kCloseRetryTimerId);
      KillTimer(kScriptWaitTimerId);
      KillTimer(kStartRefusedTimerId);
      m_bScriptWaitArmed = false;
      break;
    default:
      break;
  }
  return CFrmMainStartup::WindowProc(message, wParam, lParam);
}

void C0FrmMain::OnTick() {
  CFrmMainStartup::OnTick();
  if (m_pLinkManager && m_pLinkManager->GetActiveChannel() != nullptr) {
    m_pLinkManager->PollActive(m_pLinkManager->GetActiveChannel());
  }
}

// The window closes for good only from the idle state. The result of OnStopRun is not used:
// m_nRunState, read again after it, decides.
void C0FrmMain::OnClose() {
  if (IsClosing()) return;
  if (m_nRunState != kIdle) {
    OnStopRun(true);
    // A refused exit right, or a start strategy still running, keeps the
    // run and the window: the close is cancelled (or retried later).
    if (m_nRunState != kIdle) return;
  }
  CloseForGood();
}

// --- ISkinFrame --------------------------------------------------------------------

void C0FrmMain::PostCloseRequest() { PostMessage(WM_CLOSE); }

void C0FrmMain::SetZoneCursor(bool hand) {
  ::SetCursor(hand ? ::LoadCursor(kZoneCursorId) : ::LoadCursor(IDC_ARROW));
}

void C0FrmMain::InvalidateWindow() { Invalidate(TRUE); }

// --- window table -----------------------------------------------------------------

bool C0FrmMain::ReadWindowTable(CByteStream& stream) {
  // Starts from an empty table, so no row or open state of an earlier project remains, even when
  // the reading fails.
  m_windowTable = CWindowTable();
  return m_windowTable.ReadWindowTable(stream);
}

bool C0FrmMain::HasUserWindow(std::int32_t id) const { return m_windowTable.HasUserWindow(id); }

// False both for a window that is not in the table and for one in any state other than open.
bool C0FrmMain::IsWindowOpen(std::int32_t id) const {
  std::int32_t state = 0;
  return m_windowTable.GetWindowTableFlag(id, state) && state == CWindowTable::kStateOpen;
}

bool C0FrmMain::GetWindowTableFlag(std::int32_t id, std::int32_t& state) const {
  return m_windowTable.GetWindowTableFlag(id, state);
}

void C0FrmMain::SetTypeRoots(CObjModelNode* typeRoot, CObjModelNode* dsTypeRoot) {
  // The old model is detached from its three users before it is freed, and the new one is built
  // before it is handed out, so none of them holds a dangling pointer. A null typeRoot stops after
  // the first half and leaves no model.
  m_centerData.SetObjModelLoader(nullptr);
  m_pOwnScheduler->SetObjectModel(nullptr);
  if (m_pAutomation) m_pAutomation->SetPropertyNames(nullptr);
  m_pObjModel.reset();
  if (typeRoot == nullptr) return;
  m_pObjModel = std::make_unique<CFrmObjModel>(m_centerData, m_pOwnScheduler->Engine(), typeRoot, dsTypeRoot);
  m_centerData.SetObjModelLoader(&m_pObjModel->Loader());
  m_pOwnScheduler->SetObjectModel(&m_pObjModel->Model());
  if (m_pAutomation) m_pAutomation->SetPropertyNames(&m_pObjModel->PropertyNames());
}

void C0FrmMain::SetWindowState(std::int32_t id, std::int32_t state) { m_windowTable.SetWindowTableFlag(id, state); }

// Ignores case and returns the first match in table order, or -1 when no row has the name.
std::int32_t C0FrmMain::FindWindowIdByName(const CString& name) const {
  for (const CWindowTableRow& row : m_windowTable.Rows()) {
    if (row.strWindowName.CompareNoCase(name) == 0) return row.nWindowId;
  }
  return -1;
}

// An index out of range leaves name as it was.
void C0FrmMain::GetWindowNameAt(int n, CString& name) const {
  const auto& rows = m_windowTable.Rows();
  if (n < 0 || static_cast<size_t>(n) >= rows.size()) return;
  name = rows[static_cast<size_t>(n)].strWindowName;
}

int C0FrmMain::GetWindowCount() const { return static_cast<int>(m_windowTable.Rows().size()); }

CString C0FrmMain::GetWindowEntryName(std::int32_t id) const { return m_windowTable.GetWindowEntryName(id); }

// Appends without clearing: entry i of the three lists describes the same window only if the
// caller passes lists of equal length, normally empty ones.
void C0FrmMain::FillWindowLists(CStringArray& names, std::vector<std::int32_t>& openFlags,
                                std::vector<std::int32_t>& ids) const {
  for (const CWindowTableRow& row : m_windowTable.Rows()) {
    names.Add(row.strWindowName);
    openFlags.push_back(row.nState == CWindowTable::kStateOpen ? 1 : 0);
    ids.push_back(row.nWindowId);
  }
}

// The set-point folder goes, the recipe folder is emptied: the files of the
// previous project's set-point profiles, runs and recipes.
void C0FrmMain::CleanProjectFolders() {
  CPlanProfileSet::DeletePlanPicTree();
  CPlanProfileSet::DeletePlanPicFiles();
  DeleteRecipeFiles();
}

int C0FrmMain::ReadStorageEntry(const CString& name, CByteArray& out, int disk) {
  CStorageDiskSet* disks = GetDiskSet();
  // Without a disk set the answer is 1, a failure to callers such as IsProjectComplete, which
  // takes only 0 as success.
  return disks != nullptr ? disks->ReadEntry(name, out, disk) : 1;
}

int C0FrmMain::WriteStorageEntry(const CString& name, const CByteArray& data, int disk) {
  CStorageDiskSet* disks = GetDiskSet();
  return disks != nullptr ? disks->WriteEntry(name, data, disk) : 1;
}

bool C0FrmMain::IsProjectComplete() {
  CByteArray marker;
  if (ReadStorageEntry(CString(kDownloadMarkerEntry), marker, -1) != 0) return false;
  // The size is tested first, so an empty entry is never indexed; a longer entry that begins with
  // the right byte does not count either.
  return marker.GetSize() == 1 && marker[0] == kDownloadMarkerByte;
}



void C0FrmMain::OpenWindowsByName(const CString& name) {
  // An empty or unknown name gives -1, which matches no row unless one has that id, so every open
  // window is then closed.
  const std::int32_t id = name.IsEmpty() ? -1 : FindWindowIdByName(name);
  for (const CWindowTableRow& row : m_windowTable.Rows()) {
    if (row.nWindowId == id) {
      // Requests are posted, so the table does not change during the loop. With windows 1 and 3
      // open and 2 named, the queue gets close 1, open 2, close 3. The named window is asked to
      // open even if it is open already.
      PostMessage(WMU_OPEN_WINDOW, static_cast<WPARAM>(id), 0);
    } else if (row.nState == CWindowTable::kStateOpen) {
      PostMessage(WMU_CLOSE_WINDOW, static_cast<WPARAM>(row.nWindowId), 0);
    }
  }
}
