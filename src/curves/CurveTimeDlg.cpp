/*
 * Builds the start-time dialog from a table of rows and carries its values between Fields and the
 * controls through DoDataExchange, which works in both directions. A click on a mode's radio
 * button saves the controls into Fields and loads them back, so that typed numbers survive, come
 * back clamped, and the edits of the chosen mode become the enabled ones. OK saves once more and
 * lets ApplyTimeMode work on Fields at the current time. Template and exchange share loops over
 * control ids, so the ids must run consecutively in the order of the tables here.
 */
#include "curves/CurveTimeDlg.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "curves/PlanDlgInput.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "widgets/CtrlCombo.h"
#include "widgets/CtrlCommon.h"
#include "widgets/PopupInput.h"

using namespace curvedlg;

namespace {

constexpr int kRadioCount = 6;

// The leading decimal integer of a text (0 when it has none), held to 32 bits.
std::int32_t LeadingInteger(const CString& text) {
  errno = 0;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  // strtoll itself stops at the 64-bit limits, so an overlong number still lands in one of these
  // checks: "3000000000" gives 2147483647, while "12ab" gives 12.
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace

DlgTemplate curvedlg::DialogFrame(int cx, int cy, const char* utf8Caption) {
  DlgTemplate t = plandlg::DialogTemplate(cx, cy, GbkFromUtf8(utf8Caption));
  t.style &= ~WS_SYSMENU;
  return t;
}

CCurveTimeDlg::CCurveTimeDlg(HWND parent) : CDialog(MakeTemplate(), parent) {}

CCurveTimeDlg::~CCurveTimeDlg() = default;

DlgTemplate CCurveTimeDlg::MakeTemplate() {
  DlgTemplate t = curvedlg::DialogFrame(176, 148, "设置曲线开始时间");
  const DWORD radio = BS_AUTORADIOBUTTON | WS_TABSTOP;
  const DWORD edit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
  // The five modes of one number each: radio button, edit and the text after.
  struct Row {
    const char* mode;
    int y, editY;
    const char* after;
    int afterX, afterY, afterWidth;
  };
  // Row i gets the ids kIdRadioLatest + i and kIdLatestCount + i, and DoDataExchange stores i as
  // the mode, so reordering the rows changes the meaning of the saved mode.
  static const Row kRows[] = {{"最近", 17, 16, "存盘数据", 86, 18, 33},   {"当天", 32, 31, "时存盘数据", 61, 33, 42},
                              {"昨天", 48, 46, "时存盘数据", 61, 48, 42}, {"本月", 63, 61, "日的存盘数据", 61, 63, 49},
                              {"上月", 77, 76, "日的存盘数据", 61, 78, 49}};
  for (int i = 0; i < 5; ++i) {
    // WS_GROUP on the first button alone puts the six radio buttons in one group, in which
    // checking one clears the others.
    const Row& r = kRows[i];
    t.Add(DlgItemKind::kButton, kIdRadioLatest + i, GbkFromUtf8(r.mode), i == 0 ? radio | WS_GROUP : radio, 13, r.y,
          28, 10)
        .Add(DlgItemKind::kEdit, kIdLatestCount + i, "", edit, 43, r.editY, 17, 12);
    if (i == 0) {
      t.Add(DlgItemKind::kComboBox, kIdLatestUnit, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 61, 16, 23, 61);
    }
    t.Add(DlgItemKind::kStatic, -1, GbkFromUtf8(r.after), SS_LEFT, r.afterX, r.afterY, r.afterWidth, 8);
  }
  t.Add(DlgItemKind::kButton, kIdRadioMoment, GbkFromUtf8("指定时刻的存盘数据"), radio, 13, 92, 88, 10);
  static const char* const kDateLabels[6] = {"年", "月", "日", "时", "分", "秒"};
  for (int i = 0; i < 6; ++i) {
    // Three fields to a row: i = 4 (minute) lands at x = 22 + 32 * 1 = 54 in the lower row, y =
    // 121.
    const int x = 22 + 32 * (i % 3);
    const int y = i < 3 ? 105 : 121;
    t.Add(DlgItemKind::kEdit, kIdYear + i, "", edit, x, y, 20, 12)
        .Add(DlgItemKind::kStatic, -1, GbkFromUtf8(kDateLabels[i]), SS_LEFT, x + 21, y + 2, 9, 8);
  }
  t.Add(DlgItemKind::kButton, IDOK, GbkFromUtf8("确定"), BS_DEFPUSHBUTTON | WS_TABSTOP, 131, 11, 38, 16)
      .Add(DlgItemKind::kButton, IDCANCEL, GbkFromUtf8("取消"), BS_PUSHBUTTON | WS_TABSTOP, 131, 30, 38, 16);
  return t;
}

std::unique_ptr<CWnd> CCurveTimeDlg::MakeControl(const DlgItemTemplate& item) {
  // Every number is typed on the keypad, as a whole number.
  if (item.kind == DlgItemKind::kEdit) return std::make_unique<CPopupInputEdit>(*this, 0, 1);
  return CDialog::MakeControl(item);
}

BOOL CCurveTimeDlg::OnInitDialog() {
  TakeWindow(Fields);
  if (auto* units = dynamic_cast<CComboBox*>(GetDlgItem(kIdLatestUnit))) {
    // Filled before the base call, so that a load pass made there finds the entries that
    // latestUnit indexes.
    for (const char* unit : {"秒", "分", "时", "天", "月"}) units->AddString(GbkFromUtf8(unit));
  }
  return CDialog::OnInitDialog();
}

void CCurveTimeDlg::ExchangeNumber(CDataExchange* dx, int id, std::int32_t& value) {
  if (dx->m_bSaveAndValidate) {
    const CString text = GetDlgItemText(id);
    // An empty edit keeps the value Fields already had; text without a leading number stores 0.
    if (!text.IsEmpty()) value = LeadingInteger(text);
  } else {
    CString text;
    text.Format("%d", value);
    SetDlgItemText(id, text);
  }
}

void CCurveTimeDlg::DoDataExchange(CDataExchange* dx) {
  if (dx->m_bSaveAndValidate) {
    // Stays kModeNone when no button is checked.
    Fields.mode = kModeNone;
    for (int i = 0; i < kRadioCount; ++i) {
      if (::SendMessage(GetDlgItemHwnd(kIdRadioLatest + i), BM_GETCHECK, 0, 0) == 1) Fields.mode = i;
    }
  } else {
    for (int i = 0; i < kRadioCount; ++i) {
      ::SendMessage(GetDlgItemHwnd(kIdRadioLatest + i), BM_SETCHECK, Fields.mode == i ? 1 : 0, 0);
    }
  }
  int unit = Fields.latestUnit;
  DDX_CBIndex(dx, kIdLatestUnit, unit);
  Fields.latestUnit = unit;
  // Must follow the id order from kIdLatestCount on; entry 5, the year, belongs to kIdLatestCount
  // + 5, which has to be kIdYear.
  std::int32_t* const numbers[] = {&Fields.latestCount,  &Fields.todayHour, &Fields.yesterdayHour,
                                   &Fields.thisMonthDay, &Fields.lastMonthDay, &Fields.year,
                                   &Fields.month,        &Fields.day,       &Fields.hour,
                                   &Fields.minute,       &Fields.second};
  for (int i = 0; i < 11; ++i) ExchangeNumber(dx, kIdLatestCount + i, *numbers[i]);
  if (dx->m_bSaveAndValidate) {
    // Clamps after the last number is in; the edits show the clamped values at the next load pass.
    ClampTimeFields(Fields);
    return;
  }
  for (int id = kIdLatestCount; id <= kIdSecond; ++id) {
    ::EnableWindow(GetDlgItemHwnd(id), ModeOfControl(id) == Fields.mode ? TRUE : FALSE);
  }
  ::EnableWindow(GetDlgItemHwnd(kIdLatestUnit), Fields.mode == kModeLatest ? TRUE : FALSE);
}

BOOL CCurveTimeDlg::OnCommand(WORD id, WORD code, HWND) {
  if (code == BN_CLICKED && id >= kIdRadioLatest && id <= kIdRadioMoment) {
    OnModeChanged();
    return TRUE;
  }
  return FALSE;
}

void CCurveTimeDlg::OnModeChanged() {
  // Saving comes first: loading first would put the old Fields.mode back and undo the click.
  UpdateData(TRUE);
  UpdateData(FALSE);
}

void CCurveTimeDlg::OnOK() {
  UpdateData(TRUE);
  // Runs before EndDialog, so that the caller finds Fields finished when the dialog returns.
  ApplyTimeMode(Fields, COleDateTime::GetCurrentTime());
  EndDialog(IDOK);
}
