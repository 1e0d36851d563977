/*
 * Builds a dialog window and its controls from a template, runs it modal or modeless, and moves
 * values between controls and variables. DoModal and CreateModeless both go through MakeWindow,
 * install a KeyFilter, then call OnInitDialog and m_initHook; DoModal goes on to the modal loop
 * and Finish. IsDialogMessage turns Tab into a focus change and Enter and Escape into WM_COMMAND,
 * which WindowProc leads to OnOK or OnCancel unless OnCommand takes it. m_lastFocus carries the
 * focused control over a deactivation. UpdateData runs the DDX_ functions through DoDataExchange,
 * in either direction.
 */
#include "widgets/DlgBase.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "widgets/CtrlButton.h"
#include "widgets/CtrlCombo.h"
#include "widgets/ControlProc.h"
#include "widgets/CtrlCommon.h"
#include "widgets/CtrlEdit.h"
#include "widgets/CtrlList.h"
#include "widgets/CtrlScroll.h"
#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/GdiObjects.h"
#include "ui/Input.h"
#include "os/MessageBox.h"
#include "ui/ModalLoop.h"
#include "gdi/TextRenderer.h"
#include "ui/VirtualKeys.h"
#include "ui/WindowDc.h"

// Routes the keys of the dialog's windows through IsDialogMessage before
// they are dispatched, then the filter that was there before.
class CDialog::KeyFilter : public CMessageFilter {
public:
  // Filters nest: a dialog opened over another saves the other's filter and passes on what it does
  // not take. m_previous is not owned and has to outlive this filter.
  explicit KeyFilter(CDialog& dialog) : m_dialog(dialog), m_previous(GetThreadMessageFilter()) {
    SetThreadMessageFilter(this);
  }
  ~KeyFilter() override {
    // Restores the old filter only while this one is still on top; otherwise a filter installed
    // later would be thrown out.
    if (GetThreadMessageFilter() == this) SetThreadMessageFilter(m_previous);
  }
  BOOL PreTranslateMessage(MSG* msg) override {
    if (m_dialog.PreTranslateMessage(msg)) return TRUE;
    return m_previous != nullptr ? m_previous->PreTranslateMessage(msg) : FALSE;
  }

private:
  CDialog& m_dialog;
  CMessageFilter* m_previous;
};

CDialog::CDialog(DlgTemplate tpl, HWND parent) : m_template(std::move(tpl)), m_parent(parent) {}

// The filter goes first so that no key is routed into a dialog being torn down, and the window
// goes before m_controls so that the control objects still exist while their windows are
// destroyed.
CDialog::~CDialog() {
  m_filter.reset();
  DestroyWindow();
  m_controls.clear();
}

RECT CDialog::MapDialogRect(int x, int y, int cx, int cy) const {
  RECT rc = ::MapDialogRect(m_units, x, y, cx, cy);
  // WS_CAPTION is made of two style bits, so both are compared; a dialog with just a border has
  // one of them. Frame and caption are painted inside the client area, hence the shift of every
  // control.
  const int top = kFrame + ((m_template.style & WS_CAPTION) == WS_CAPTION ? kCaptionHeight : 0);
  ctrl::OffsetRect(rc, kFrame, top);
  return rc;
}

BOOL CDialog::MakeWindow() {
  m_font.reset();
  if (!m_template.fontFace.IsEmpty()) {
    m_font = std::make_unique<CFont>();
    // CreatePointFont takes tenths of a point, 80 for 8 points. If it fails, the units below are
    // worked out from a null font.
    if (!m_font->CreatePointFont(m_template.pointSize * 10, m_template.fontFace.c_str())) m_font.reset();
  }
  m_units = GetDialogBaseUnits(m_font.get());
  RECT client = MapDialogRect(0, 0, m_template.cx, m_template.cy);
  // The mapped rectangle already starts at kFrame, so its right edge includes the left frame and
  // only the right one is added. The bottom works alike, with the caption in its top offset.
  const int width = client.right + kFrame;
  const int height = client.bottom + kFrame;
  // Centred over the owner, or on the screen.
  RECT area = ctrl::MakeRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  HWND owner = m_parent != nullptr ? GetAncestor(m_parent, GA_ROOT) : nullptr;
  if (owner != nullptr) ::GetWindowRect(owner, &area);
  const int x = area.left + (area.right - area.left - width) / 2;
  const int y = area.top + (area.bottom - area.top - height) / 2;
  RECT rc = ctrl::MakeRect(x, y, x + width, y + height);
  // Created hidden, so the controls are in place before anything shows, and as a popup even when
  // the template asks for a child.
  const DWORD style = (m_template.style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
  if (!CreateEx(WS_EX_DLGMODALFRAME, nullptr, m_template.caption, style, rc, owner, 0)) return FALSE;
  MakeControls();
  return TRUE;
}

std::unique_ptr<CWnd> CDialog::MakeControl(const DlgItemTemplate& item) {
  switch (item.kind) {
    case DlgItemKind::kButton: return std::make_unique<CButton>();
    case DlgItemKind::kEdit: return std::make_unique<CEdit>();
    case DlgItemKind::kListBox: return std::make_unique<CListBox>();
    case DlgItemKind::kComboBox: return std::make_unique<CComboBox>();
    case DlgItemKind::kScrollBar: return std::make_unique<CScrollBar>();
    case DlgItemKind::kStatic:
    case DlgItemKind::kCustom: return std::make_unique<CStatic>();
  }
  return std::make_unique<CStatic>();
}

namespace {

// A static text or a group box of a template.
bool IsStaticItem(const DlgItemTemplate& item) {
  return item.kind == DlgItemKind::kStatic ||
         (item.kind == DlgItemKind::kButton && (item.style & BS_TYPEMASK) == BS_GROUPBOX);
}

}  // namespace

void CDialog::MakeControls() {
  std::vector<HWND> statics;
  for (const DlgItemTemplate& item : m_template.items) {
    std::unique_ptr<CWnd> control = MakeControl(item);
    if (!control) continue;
    const RECT rc = MapDialogRect(item.x, item.y, item.cx, item.cy);
    // A control that MakeControl returns with its window already made is kept as it is. One whose
    // window cannot be created is dropped, and the dialog goes on without it.
    if (control->GetSafeHwnd() == nullptr &&
        !control->Create(nullptr, item.text, (item.style | WS_CHILD | WS_VISIBLE), rc, GetSafeHwnd(),
                         static_cast<UINT>(item.id))) {
      continue;
    }
    control->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.get()), 0);
    if (IsStaticItem(item) && control->SendMessage(WM_GETDLGCODE, 0, 0) == DLGC_STATIC) {
      statics.push_back(control->GetSafeHwnd());
    }
    m_controls.push_back(std::move(control));
  }
  // Texts and group boxes lie under every other control, in their own
  // order: where one reaches over a control, it neither paints over it nor
  // takes its clicks.
  for (HWND text : statics) ::SetWindowPos(text, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

int CDialog::DoModal() {
  m_modal = true;
  if (!MakeWindow()) {
    m_modal = false;
    return -1;
  }
  m_filter = std::make_unique<KeyFilter>(*this);
  // Reset before OnInitDialog, which may already call EndDialog; resetting later would lose its
  // result and start the loop.
  m_result = IDCANCEL;
  m_ended = false;
  // Nonzero leaves the choice of focus to the dialog. Zero means an override may have set it, and
  // that control is remembered so that WM_ACTIVATE can return to it.
  const BOOL focusSet = OnInitDialog();
  if (focusSet) {
    std::vector<HWND> stops = TabStops();
    if (!stops.empty()) m_lastFocus = stops.front();
  } else if (::GetFocus() != nullptr && IsChild(GetSafeHwnd(), ::GetFocus())) {
    m_lastFocus = ::GetFocus();
  }
  if (m_initHook) m_initHook(*this);
  int result = m_result;
  if (!m_ended && IsWindow(GetSafeHwnd())) {
    result = RunModalWindow(GetSafeHwnd());
    if (result == -1 && !IsWindow(GetSafeHwnd())) result = -1;
  }
  Finish();
  m_modal = false;
  return result;
}

// Unlike DoModal it does not call Finish: the window outlives this call, EndDialog hides it and
// the destructor destroys it.
BOOL CDialog::CreateModeless() {
  m_modal = false;
  if (!MakeWindow()) return FALSE;
  m_filter = std::make_unique<KeyFilter>(*this);
  const BOOL focusSet = OnInitDialog();
  ShowWindow(SW_SHOW);
  std::vector<HWND> stops = TabStops();
  if (focusSet && !stops.empty()) ::SetFocus(stops.front());
  if (m_initHook) m_initHook(*this);
  return TRUE;
}

void CDialog::Finish() {
  m_filter.reset();
  DestroyWindow();
  m_controls.clear();
}

// Does not destroy the window itself. Once DoModal returns the controls are gone, so their values
// have to be fetched before the end, as OnOK does with UpdateData(TRUE).
void CDialog::EndDialog(int result) {
  m_result = result;
  if (m_modal) {
    // Ended before its loop runs (in OnInitDialog): DoModal returns at once.
    if (!::EndModalLoop(GetSafeHwnd(), result)) m_ended = true;
  } else {
    ShowWindow(SW_HIDE);
  }
}

// An override that sets the focus itself returns FALSE, which keeps the callers from choosing the
// first tab stop.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  std::vector<HWND> stops = TabStops();
  if (!stops.empty()) ::SetFocus(stops.front());
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

// FALSE lets WindowProc go on to OK and Cancel; TRUE from an override takes the command, those two
// included.
BOOL CDialog::OnCommand(WORD, WORD, HWND) { return FALSE; }

// The DDX_ functions write straight into the variables, so those exchanged before a failure keep
// their new values.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate != 0);
  DoDataExchange(&dx);
  return dx.Failed() ? FALSE : TRUE;
}

CWnd* CDialog::GetDlgItem(int id) const { return CWnd::FromHandle(GetDlgItemHwnd(id)); }

CString CDialog::GetDlgItemText(int id) const { return ::GetWindowText(GetDlgItemHwnd(id)); }

void CDialog::SetDlgItemText(int id, const CString& text) { ::SetWindowText(GetDlgItemHwnd(id), text); }

int CDialog::MessageBox(const CString& text, const CString& caption, UINT style) {
  return ShowMessageBox(text, caption, style, GetSafeHwnd());
}

void CDialog::GotoDlgCtrl(HWND control) {
  if (control == nullptr) return;
  ::SetFocus(control);
  m_lastFocus = control;
  // An edit that gets the focus by the keyboard selects all its text.
  if ((::SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) {
    ::SendMessage(control, EM_SETSEL, 0, -1);
  }
}

std::vector<HWND> CDialog::TabStops() const {
  std::vector<HWND> stops;
  std::vector<HWND> children = GetChildWindows(GetSafeHwnd());
  // The z-order of the controls is their creation order, top first.
  for (HWND child : children) {
    const DWORD style = static_cast<DWORD>(GetWindowLong(child, GWL_STYLE));
    // The own style, not the ancestors': the dialog may still be hidden.
    if ((style & WS_TABSTOP) != 0 && (style & WS_VISIBLE) != 0 && (style & WS_DISABLED) == 0) {
      stops.push_back(child);
    }
  }
  return stops;
}

void CDialog::NextDlgCtrl(bool previous) {
  std::vector<HWND> stops = TabStops();
  if (stops.empty()) return;
  // The focus may sit in a window inside a control, so the loop climbs to the dialog's direct
  // child, the level at which TabStops lists controls.
  HWND focus = ::GetFocus();
  while (focus != nullptr && ::GetParent(focus) != GetSafeHwnd()) focus = ::GetParent(focus);
  auto it = std::find(stops.begin(), stops.end(), focus);
  size_t index = 0;
  if (it != stops.end()) {
    const size_t at = static_cast<size_t>(it - stops.begin());
    // Wraps at both ends: with 4 stops, Shift+Tab from 0 gives (0 + 4 - 1) % 4 = 3. Adding the
    // size first keeps the unsigned index from going below 0.
    index = previous ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size();
  } else if (previous) {
    index = stops.size() - 1;
  }
  GotoDlgCtrl(stops[index]);
}

HWND CDialog::DefaultButton() const {
  // An id set by DM_SETDEFID wins over what the buttons answer, and no other button is tried if it
  // names none.
  if (m_defId != 0) return GetDlgItemHwnd(m_defId);
  for (HWND child : GetChildWindows(GetSafeHwnd())) {
    if ((::SendMessage(child, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0) return child;
  }
  return GetDlgItemHwnd(IDOK);
}

int CDialog::GetDefID() const {
  HWND button = DefaultButton();
  return button != nullptr ? ::GetDlgCtrlID(button) : IDOK;
}

BOOL CDialog::IsDialogMessage(MSG* msg) {
  HWND self = GetSafeHwnd();
  if (self == nullptr || msg->hwnd == nullptr) return FALSE;
  if (msg->hwnd != self && !IsChild(self, msg->hwnd)) return FALSE;
  // The control is asked first what it wants, so one that answers DLGC_WANTALLKEYS gets Tab, Enter
  // and Escape itself.
  const LRESULT code = ::SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, 0);
  if (msg->message == WM_CHAR) {
    // The characters that follow Tab, Enter and Escape are the dialog's.
    const bool dialogKey = msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 27;
    return dialogKey && (code & DLGC_WANTALLKEYS) == 0 ? TRUE : FALSE;
  }
  if (msg->message != WM_KEYDOWN) return FALSE;
  if ((code & DLGC_WANTALLKEYS) != 0) return FALSE;
  switch (msg->wParam) {
    case VK_TAB:
      if ((code & DLGC_WANTTAB) != 0) return FALSE;
      NextDlgCtrl(GetKeyState(VK_SHIFT) < 0);
      return TRUE;
    case VK_RETURN: {
      HWND target = nullptr;
      if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0) {
        target = msg->hwnd;  // the focused push button
      } else {
        target = DefaultButton();
      }
      // With no button at all Enter still sends IDOK; a disabled target swallows the key without a
      // command.
      const int id = target != nullptr ? ::GetDlgCtrlID(target) : IDOK;
      if (target == nullptr || ::IsWindowEnabled(target)) {
        ::SendMessage(self, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(target));
      }
      return TRUE;
    }
    case VK_ESCAPE: {
      // Escape cancels even without a Cancel button, but a disabled one blocks it.
      HWND cancel = GetDlgItemHwnd(IDCANCEL);
      if (cancel == nullptr || ::IsWindowEnabled(cancel)) {
        ::SendMessage(self, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

bool CDialog::CaptionBar(RECT* bar) const {
  if ((m_template.style & WS_CAPTION) != WS_CAPTION) return false;
  RECT rc;
  GetClientRect(&rc);
  *bar = ctrl::MakeRect(kFrame, kFrame, rc.right - kFrame, kFrame + kCaptionHeight);
  return true;
}

void CDialog::PaintDialog(CDC& dc) {
  RECT rc;
  GetClientRect(&rc);
  dc.FillSolidRect(&rc, GetSysColor(COLOR_BTNFACE));
  RECT frame = rc;
  dc.DrawEdge(&frame, EDGE_RAISED, BF_RECT);
  RECT bar;
  if (CaptionBar(&bar)) {
    dc.FillSolidRect(&bar, GetSysColor(COLOR_ACTIVECAPTION));
    ctrl::SelectFont(dc, m_font.get());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_CAPTIONTEXT));
    RECT textRc = bar;
    textRc.left += 4;
    // The window's text: the template's caption until the dialog is given another.
    dc.DrawText(GetWindowText(), &textRc, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const WORD id = LOWORD(wParam);
      const WORD code = HIWORD(wParam);
      if (OnCommand(id, code, reinterpret_cast<HWND>(lParam))) return 0;
      if (code == BN_CLICKED && id == IDOK) OnOK();
      if (code == BN_CLICKED && id == IDCANCEL) OnCancel();
      return 0;
    }
    case WM_CLOSE:
      OnCancel();
      return 0;
    case WM_SETTEXT: {
      // The caption bar shows the new text.
      const LRESULT done = CWnd::WindowProc(message, wParam, lParam);
      RECT bar;
      if (CaptionBar(&bar)) ::InvalidateRect(GetSafeHwnd(), &bar, FALSE);
      return done;
    }
    case DM_GETDEFID:
      return MAKELONG(GetDefID(), 0x534B);
    case DM_SETDEFID:
      m_defId = static_cast<int>(wParam);
      return TRUE;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        if (focus != nullptr && IsChild(GetSafeHwnd(), focus)) m_lastFocus = focus;
        return 0;
      }
      // The handle may be stale: the control can have been destroyed since, and then the first tab
      // stop takes the focus.
      if (m_lastFocus != nullptr && IsWindow(m_lastFocus) && IsChild(GetSafeHwnd(), m_lastFocus)) {
        ::SetFocus(m_lastFocus);
      } else {
        std::vector<HWND> stops = TabStops();
        if (!stops.empty()) ::SetFocus(stops.front());
      }
      return 0;
    default:
      if (const auto r = ctrl::CommonMessage(*this, nullptr, message, wParam, lParam, [this](CDC& dc) { PaintDialog(dc); })) return *r;
      return CWnd::WindowProc(message, wParam, lParam);
  }
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  if (dx->m_bSaveAndValidate) {
    value = dx->m_pDlgWnd->GetDlgItemText(id);
  } else {
    dx->m_pDlgWnd->SetDlgItemText(id, value);
  }
}

// The whole text must be one int: " 42 " is trimmed and gives 42, while "12a", an empty field and
// 3000000000 fail and leave value as it was. The range is tested twice because long may be wider
// than int, and strtol reports ERANGE only for what passes long.
void DDX_Text(CDataExchange* dx, int id, int& value) {
  if (dx->m_bSaveAndValidate) {
    CString text = dx->m_pDlgWnd->GetDlgItemText(id);
    text.Trim();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success.
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    const bool inRange = errno != ERANGE && parsed >= INT_MIN && parsed <= INT_MAX;
    if (text.IsEmpty() || end == nullptr || *end != '\0' || !inRange) {
      dx->Fail();
      return;
    }
    value = static_cast<int>(parsed);
  } else {
    CString text;
    text.Format("%d", value);
    dx->m_pDlgWnd->SetDlgItemText(id, text);
  }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND control = dx->m_pDlgWnd->GetDlgItemHwnd(id);
  if (dx->m_bSaveAndValidate) {
    value = static_cast<int>(::SendMessage(control, BM_GETCHECK, 0, 0));
  } else {
    ::SendMessage(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
  }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  HWND control = dx->m_pDlgWnd->GetDlgItemHwnd(id);
  if (dx->m_bSaveAndValidate) {
    index = static_cast<int>(::SendMessage(control, CB_GETCURSEL, 0, 0));
  } else {
    ::SendMessage(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
}

// An index of -1 clears the selection, as in CListBox::SetCurSel. Having no selection is no
// failure here, so a dialog that needs a row has to check the index itself.
void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
  HWND control = dx->m_pDlgWnd->GetDlgItemHwnd(id);
  if (dx->m_bSaveAndValidate) {
    index = static_cast<int>(::SendMessage(control, LB_GETCURSEL, 0, 0));
  } else {
    ::SendMessage(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
}

namespace {

bool IsRadioButton(HWND control) {
  return (::SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0;
}

// The buttons of the radio group that starts with `first`, in order.
std::vector<HWND> RadioGroup(HWND dialog, HWND first) {
  std::vector<HWND> group;
  if (first == nullptr || !IsRadioButton(first)) return group;
  const std::vector<HWND> children = GetChildWindows(dialog);
  auto it = std::find(children.begin(), children.end(), first);
  for (; it != children.end(); ++it) {
    const DWORD style = static_cast<DWORD>(GetWindowLong(*it, GWL_STYLE));
    // WS_GROUP on the first button opens the group and must not end it. For radio buttons A, B and
    // C with the style on A and C, the group of A is A and B. A control that is no radio button
    // ends the group too.
    if (*it != first && ((style & WS_GROUP) != 0 || !IsRadioButton(*it))) break;
    group.push_back(*it);
  }
  return group;
}

}  // namespace

// The index is the place within the group, not a control id, and -1 means none is checked. On
// loading, each button in the group gets a message, so an index outside the group clears them all.
// If firstId names no radio button the group is empty and saving gives -1.
void DDX_Radio(CDataExchange* dx, int firstId, int& index) {
  const std::vector<HWND> group =
      RadioGroup(dx->m_pDlgWnd->GetSafeHwnd(), dx->m_pDlgWnd->GetDlgItemHwnd(firstId));
  if (dx->m_bSaveAndValidate) {
    index = -1;
    for (size_t i = 0; i < group.size(); ++i) {
      if (::SendMessage(group[i], BM_GETCHECK, 0, 0) != 0) {
        index = static_cast<int>(i);
        break;
      }
    }
  } else {
    for (size_t i = 0; i < group.size(); ++i) {
      ::SendMessage(group[i], BM_SETCHECK, static_cast<int>(i) == index ? 1 : 0, 0);
    }
  }
}
