/*
 * Lets the user edit a group's permitted hours in a grid and add or remove columns for special
 * dates. The masks go from the group into the grid in OnInitDialog and come back out in OnOK;
 * edits in between touch only the grid, so cancelling leaves the group as it was. MakeControl has
 * to supply the grid before any of that, and m_grid is null until it does.
 */
#include "userdlg/LoginTimeDlg.h"

#include "widgets/CtrlCommon.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "os/Time.h"
#include "userdlg/HourGrid.h"
#include "rtdb/UserDialogs.h"
#include "userdlg/UserDlgRules.h"
#include "userdlg/UserDlgTemplate.h"
#include "rtdb/UserInfo.h"

using namespace userdlg;

// The weekly mask is copied but the group is held by reference, so the group must outlive the
// dialog.
CLoginTimeDlg::CLoginTimeDlg(IUserManagerSession& session, CUserGroupInfo& group, HWND parent)
    : CDialog(MakeTemplate(), parent),
      m_session(session),
      m_group(group),
      m_weekMask(group.m_strWeekMask),
      m_clock([] { return CTime::GetCurrentTime(); }) {}

CLoginTimeDlg::~CLoginTimeDlg() = default;

DlgTemplate CLoginTimeDlg::MakeTemplate() {
  DlgTemplate t = userdlg::CaptionedTemplate("登录时间设置", 330, 200);
  // The grid takes the place of the placeholder 1006.
  t.Add(DlgItemKind::kCustom, kGrid, "", WS_TABSTOP, 7, 7, 316, 164)
      .Add(DlgItemKind::kStatic, -1, GbkFromUtf8("指定日期:"), SS_LEFT, 7, 181, 40, 10)
      .Add(DlgItemKind::kEdit, kDatePicker, "", ES_AUTOHSCROLL | WS_TABSTOP, 48, 179, 60, 13)
      .Add(DlgItemKind::kButton, kAddDateButton, GbkFromUtf8("添加指定日期"), BS_PUSHBUTTON | WS_TABSTOP, 112,
           178, 60, 14)
      .Add(DlgItemKind::kButton, kRemoveDateButton, GbkFromUtf8("删除指定日期"), BS_PUSHBUTTON | WS_TABSTOP, 175,
           178, 60, 14)
      .Add(DlgItemKind::kButton, IDOK, GbkFromUtf8("确定"), BS_DEFPUSHBUTTON | WS_TABSTOP, 240, 178, 40, 14)
      .Add(DlgItemKind::kButton, IDCANCEL, GbkFromUtf8("取消"), BS_PUSHBUTTON | WS_TABSTOP, 283, 178, 40, 14);
  return t;
}

std::unique_ptr<CWnd> CLoginTimeDlg::MakeControl(const DlgItemTemplate& item) {
  if (item.id == kGrid) {
    auto grid = std::make_unique<CGridCtrl>();
    m_grid = grid.get();
    return grid;
  }
  return CDialog::MakeControl(item);
}

BOOL CLoginTimeDlg::OnInitDialog() {
  SetDlgItemText(kDatePicker, CHourGridModel::DateTitle(m_clock()));
  if (m_grid != nullptr) {
    m_grid->RecalcLayout();
    // An empty per-date mask restricts nothing on its day: it shows (and is
    // given back) as every hour allowed, not as every hour forbidden.
    CStringArray masks;
    // Fills a copy, so the group keeps its empty masks unless OK is pressed. Entry j of masks
    // belongs to entry j of m_arrDates, so none may be left out.
    for (int j = 0; j < m_group.m_arrDateMasks.GetSize(); ++j) {
      const CString& mask = m_group.m_arrDateMasks[j];
      masks.Add(mask.IsEmpty() ? CString('1', CUserGroupInfo::kDateMaskLength) : mask);
    }
    m_grid->Model().SetLoginMasks(m_weekMask, m_group.m_arrDates, masks);
    m_grid->RecalcLayout();
    m_grid->Invalidate(FALSE);
  }
  return CDialog::OnInitDialog();
}

bool CLoginTimeDlg::PickedDateTitle(CString& title) const {
  CString text = GetDlgItemText(kDatePicker);
  text.Trim();
  std::int32_t date = 0;
  if (!CHourGridModel::ParseDateTitle(text, &date)) return false;
  // Parsing the date and writing it again gives one spelling per day; columns are found by title,
  // so adding and removing must use the same text.
  title = CHourGridModel::DateTitle(CTime(date));
  return true;
}

BOOL CLoginTimeDlg::OnCommand(WORD id, WORD code, HWND) {
  if (code != BN_CLICKED || (id != kAddDateButton && id != kRemoveDateButton)) return FALSE;
  CString title;
  // A field without a valid date makes both buttons do nothing; the click still counts as handled.
  if (m_grid == nullptr || !PickedDateTitle(title)) return TRUE;
  if (id == kAddDateButton) {
    m_grid->AddColumn(title, true);
  } else {
    m_grid->RemoveColumn(title);
  }
  return TRUE;
}

void CLoginTimeDlg::OnOK() {
  if (m_grid != nullptr) {
    // Must run before the synchronisation, which passes on the dates written here.
    m_grid->Model().GetLoginMasks(m_weekMask, m_group.m_arrDates, m_group.m_arrDateMasks);
    // Every group of the table shares the set of special dates.
    m_session.SyncAllGroupDates(m_group.m_arrDates);
  }
  EndDialog(IDOK);
}
