/*
 * Lets the user choose a time range and the shown time parts in a modal dialog whose template is
 * built in code. Run copies the caller's choice into the dialog's fields, the data exchange moves
 * them to the controls and back, and only OK copies them out again. The number fields share one
 * exchange step that stops at the first refused entry. Control order carries meaning: the index of
 * a radio button, list entry or check box is the stored value or its array position.
 */
#include "tables/SaveDataTimeRangeDlg.h"

#include <algorithm>

#include "common/ShellServices.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "tables/DrawSaveData.h"
#include "widgets/CtrlButton.h"
#include "widgets/CtrlCombo.h"
#include "widgets/CtrlCommon.h"
#include "widgets/PopupInput.h"

namespace {

constexpr DWORD kEditStyle = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kCheckStyle = WS_TABSTOP | BS_AUTOCHECKBOX;

// The period list's entries, by index.
constexpr const char* kPeriods[6] = {"当天", "本月", "本星期", "前一天", "前一月", "前星期"};

// The check boxes in the order of the shown time parts.
constexpr std::array<int, 7> kShowPartBoxes = {
    SaveDataTimeRangeDlg::kIdShowYear,   SaveDataTimeRangeDlg::kIdShowMonth,  SaveDataTimeRangeDlg::kIdShowDay,
    SaveDataTimeRangeDlg::kIdShowHour,   SaveDataTimeRangeDlg::kIdShowMinute, SaveDataTimeRangeDlg::kIdShowSecond,
    SaveDataTimeRangeDlg::kIdShowMillisecond};

// The moment's edits: year, month, day, hour, minute, second.
constexpr std::array<int, 6> kMomentEdits = {SaveDataTimeRangeDlg::kIdYear,   SaveDataTimeRangeDlg::kIdMonth,
                                             SaveDataTimeRangeDlg::kIdDay,    SaveDataTimeRangeDlg::kIdHour,
                                             SaveDataTimeRangeDlg::kIdMinute, SaveDataTimeRangeDlg::kIdSecond};

// The literals are UTF-8, while the captions and list entries are handed over in GBK, so each
// displayed text passes through here.
CString G(const char* utf8) { return GbkFromUtf8(utf8); }

}  // namespace

SaveDataTimeRangeDlg::SaveDataTimeRangeDlg(HWND parent) : CDialog(MakeTemplate(), parent) {}

SaveDataTimeRangeDlg::~SaveDataTimeRangeDlg() = default;

DlgTemplate SaveDataTimeRangeDlg::MakeTemplate() {
  using K = DlgItemKind;
  DlgTemplate t;
  t.caption = G("设置时间范围");
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.cx = 195;
  t.cy = 117;
  t.fontFace = G("宋体");
  t.pointSize = 9;
  // WS_GROUP on the first radio button only makes the four one group, and their order gives
  // m_nRangeChoice its values 0 to 3. Adding or moving a button among them would change what a
  // stored choice means.
  t.Add(K::kButton, kIdAllData, G("所有存盘数据"), WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 14, 9, 64, 10)
      .Add(K::kButton, kIdRecent, G("最近时间"), BS_AUTORADIOBUTTON, 14, 23, 48, 10)
      .Add(K::kButton, kIdPeriodChoice, G("固定时间"), BS_AUTORADIOBUTTON, 14, 37, 48, 10)
      .Add(K::kButton, kIdFromMoment, G("指定时刻的存盘数据"), BS_AUTORADIOBUTTON, 14, 68, 88, 10)
      .Add(K::kEdit, kIdMinutes, "", kEditStyle, 64, 20, 20, 12)
      .Add(K::kStatic, -1, G("分"), SS_LEFT, 84, 22, 9, 8)
      .Add(K::kComboBox, kIdPeriod, "", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 64, 36, 51, 56)
      .Add(K::kStatic, -1, G("时间分割点"), SS_LEFT, 22, 55, 41, 8)  // clear of the edit after it
      .Add(K::kEdit, kIdDivisionHour, "", kEditStyle, 64, 52, 18, 12)
      .Add(K::kEdit, kIdYear, "", kEditStyle, 22, 79, 20, 12)
      .Add(K::kStatic, -1, G("年"), SS_LEFT, 44, 81, 9, 8)
      .Add(K::kEdit, kIdMonth, "", kEditStyle, 54, 79, 20, 12)
      .Add(K::kStatic, -1, G("月"), SS_LEFT, 76, 81, 9, 8)
      .Add(K::kEdit, kIdDay, "", kEditStyle, 86, 79, 20, 12)
      .Add(K::kStatic, -1, G("日"), SS_LEFT, 109, 81, 9, 8)
      .Add(K::kEdit, kIdHour, "", kEditStyle, 22, 95, 20, 12)
      .Add(K::kStatic, -1, G("时"), SS_LEFT, 44, 97, 9, 8)
      .Add(K::kEdit, kIdMinute, "", kEditStyle, 54, 95, 20, 12)
      .Add(K::kStatic, -1, G("分"), SS_LEFT, 76, 97, 9, 8)
      .Add(K::kEdit, kIdSecond, "", kEditStyle, 86, 95, 20, 12)
      .Add(K::kStatic, -1, G("秒"), SS_LEFT, 109, 97, 9, 8)
      .Add(K::kButton, kIdShowYear, G("年"), kCheckStyle, 133, 52, 19, 10)
      .Add(K::kButton, kIdShowMonth, G("月"), kCheckStyle, 133, 67, 19, 10)
      .Add(K::kButton, kIdShowDay, G("日"), kCheckStyle, 133, 82, 19, 10)
      .Add(K::kButton, kIdShowHour, G("时"), kCheckStyle, 133, 97, 19, 10)
      .Add(K::kButton, kIdShowMinute, G("分"), kCheckStyle, 158, 52, 19, 10)
      .Add(K::kButton, kIdShowSecond, G("秒"), kCheckStyle, 158, 67, 19, 10)
      .Add(K::kButton, kIdShowMillisecond, G("毫秒"), kCheckStyle, 158, 82, 30, 10)
      .Add(K::kButton, IDOK, G("确定"), WS_TABSTOP | BS_DEFPUSHBUTTON, 128, 8, 60, 16)
      .Add(K::kButton, IDCANCEL, G("取消"), WS_TABSTOP | BS_PUSHBUTTON, 128, 27, 60, 16);
  return t;
}

// Two items need their own creation; the rest go to the base class. A null result means that the
// window could not be created.
std::unique_ptr<CWnd> SaveDataTimeRangeDlg::MakeControl(const DlgItemTemplate& item) {
  if (item.id == kIdShowMillisecond) {
    // Made without the visible style: the box is exchanged but not shown.
    auto box = std::make_unique<CButton>();
    const RECT rc = MapDialogRect(item.x, item.y, item.cx, item.cy);
    // WS_VISIBLE is left out on purpose. The data exchange still finds the box by its id, so the
    // millisecond flag passes through the dialog unchanged instead of being lost on OK.
    if (!box->Create(nullptr, item.text, item.style | WS_CHILD, rc, GetSafeHwnd(), static_cast<UINT>(item.id))) {
      return nullptr;
    }
    return box;
  }
  if (item.id == kIdPeriod) {
    auto list = std::make_unique<CComboBox>();
    const RECT rc = MapDialogRect(item.x, item.y, item.cx, item.cy);
    if (!list->Create(nullptr, CString(), item.style | WS_CHILD | WS_VISIBLE, rc, GetSafeHwnd(),
                      static_cast<UINT>(item.id))) {
      return nullptr;
    }
    // The list is filled as soon as it exists, so the entries are there when the exchange selects
    // one by index. Their order is the meaning of m_nPeriodIndex: entry 3 is the previous day.
    for (const char* period : kPeriods) list->AddString(G(period));
    return list;
  }
  return CDialog::MakeControl(item);
}

bool SaveDataTimeRangeDlg::Run(HWND owner, SaveDataRangeChoice& choice,
                               const std::function<void(CDialog&)>& initHook) {
  SaveDataTimeRangeDlg dlg(owner);
  // The fields must be set before DoModal, because the controls are filled from them when the
  // dialog comes up.
  dlg.SetChoice(choice);
  if (initHook) dlg.SetInitHook(initHook);
  // Edits read by a field refresh reach only this dialog object, so a later Cancel drops them and
  // the caller's choice stays as it was.
  if (dlg.DoModal() != IDOK) return false;
  dlg.GetChoice(choice);
  return true;
}

// Each copy runs for the length of its source, here and in GetChoice, so flags must hold exactly 7
// values and moment exactly 6; a longer array on one side would write past the other.
void SaveDataTimeRangeDlg::SetChoice(const SaveDataRangeChoice& choice) {
  std::copy(choice.flags.begin(), choice.flags.end(), m_showParts.begin());
  m_nRangeChoice = choice.choice;
  m_nPeriodIndex = choice.period;
  std::copy(choice.moment.begin(), choice.moment.end(), m_moment.begin());
  m_nDivisionHour = choice.divisionHour;
  m_nRecentMinutes = choice.minutes;
}

void SaveDataTimeRangeDlg::GetChoice(SaveDataRangeChoice& choice) const {
  std::copy(m_showParts.begin(), m_showParts.end(), choice.flags.begin());
  choice.choice = m_nRangeChoice;
  choice.period = m_nPeriodIndex;
  std::copy(m_moment.begin(), m_moment.end(), choice.moment.begin());
  choice.divisionHour = m_nDivisionHour;
  choice.minutes = m_nRecentMinutes;
}

// The check boxes, list and radio buttons are exchanged before the numbers. When a number is
// refused, the fields before it have already taken their new values: with a bad month the new year
// is stored, while the day and everything after it keep their old values.
void SaveDataTimeRangeDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  for (size_t i = 0; i < kShowPartBoxes.size(); ++i) DDX_Check(dx, kShowPartBoxes[i], m_showParts[i]);
  DDX_CBIndex(dx, kIdPeriod, m_nPeriodIndex);
  DDX_Radio(dx, kIdAllData, m_nRangeChoice);
  for (size_t i = 0; i < kMomentEdits.size(); ++i) ExchangeNumber(dx, kMomentEdits[i], m_moment[i]);
  ExchangeNumber(dx, kIdDivisionHour, m_nDivisionHour);
  ExchangeNumber(dx, kIdMinutes, m_nRecentMinutes);
}

void SaveDataTimeRangeDlg::ExchangeNumber(CDataExchange* dx, int id, int& value) {
  // After one refusal the later fields are skipped, so the user sees a single message and the
  // focus stays on the first bad field.
  if (dx->Failed()) return;
  DDX_Text(dx, id, value);
  if (dx->Failed()) RefuseNumber(id);
}

void SaveDataTimeRangeDlg::RefuseNumber(int id) {
  // The message comes first because the box takes the focus while it is open; the field can
  // receive it only afterwards.
  ShowTitledMessageBox(G("请输入一个整数。"), MB_OK | MB_ICONEXCLAMATION, GetSafeHwnd());
  // The refused field takes the focus with its text selected.
  GotoDlgCtrl(GetDlgItemHwnd(id));
}

void SaveDataTimeRangeDlg::OnRefreshFields() {
  // If an entry is refused, the controls are not written back, so the typed text stays there to be
  // corrected instead of being replaced by the old value.
  if (!UpdateData(TRUE)) return;
  UpdateData(FALSE);
}

BOOL SaveDataTimeRangeDlg::OnCommand(WORD id, WORD, HWND) {
  // Other commands, OK and Cancel among them, are reported as not handled here.
  if (id != kCmdRefreshFields) return FALSE;
  OnRefreshFields();
  return TRUE;
}

BOOL SaveDataTimeRangeDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_LBUTTONDOWN) {
    for (int id : kKeypadEdits) {
      // The pressed window is offered for one field id after another; a non-zero result means that
      // the keypad took the press, and the message then goes no further.
      if (PopupInputForDlgItem(this, msg->hwnd, id, 0, 1) != 0) return TRUE;
    }
  }
  return CDialog::PreTranslateMessage(msg);
}
