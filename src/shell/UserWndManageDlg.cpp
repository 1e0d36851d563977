/*
 * Shows the host's windows in a tick list and turns the difference between ticks and open flags
 * into posted requests. MakeControl puts a tick list where the template has a plain list box,
 * OnInitDialog fills it, and OnOK compares each tick with the flag read at that time. Ids, flags,
 * names and rows run in parallel, so one index means the same window in all of them.
 */
#include "shell/UserWndManageDlg.h"

#include "common/MainWindowMessages.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "userdlg/UserManagerDlgTickList.h"
#include "widgets/CtrlCommon.h"

DlgTemplate UserWndManageDlgTemplate() {
  DlgTemplate t;
  t.caption = GbkFromUtf8("用户窗口管理");
  t.style = WS_POPUP | WS_CAPTION;
  t.cx = 175;
  t.cy = 138;
  t.fontFace = GbkFromUtf8("宋体");
  t.Add(DlgItemKind::kButton, IDOK, GbkFromUtf8("确定"), BS_DEFPUSHBUTTON | WS_TABSTOP, 118, 3, 50, 14)
      .Add(DlgItemKind::kButton, IDCANCEL, GbkFromUtf8("取消"), BS_PUSHBUTTON | WS_TABSTOP, 118, 22, 50, 14)
      .Add(DlgItemKind::kListBox, CUserWndManageDlg::kTickList, "",
           LBS_MULTIPLESEL | LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP, 7, 3, 105, 128);
  return t;
}

CUserWndManageDlg::CUserWndManageDlg(IUserWndManageHost& host, HWND parent)
    : CBaseDialog(UserWndManageDlgTemplate(), parent), m_host(host) {}

CUserWndManageDlg::~CUserWndManageDlg() = default;

std::unique_ptr<CWnd> CUserWndManageDlg::MakeControl(const DlgItemTemplate& item) {
  if (item.id != kTickList) return CBaseDialog::MakeControl(item);
  auto list = std::make_unique<CTickListBox>();
  // The returned pointer carries the ownership; the dialog keeps only a plain pointer for filling
  // and reading the rows.
  m_pTickList = list.get();
  return list;
}

BOOL CUserWndManageDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  m_arrWindowNames.RemoveAll();
  m_arrOpenFlags.clear();
  m_arrWindowIds.clear();
  m_host.GetWindowList(m_arrWindowNames, m_arrOpenFlags, m_arrWindowIds);
  if (m_pTickList != nullptr) {
    std::vector<int>* states = nullptr;
    std::vector<CString>* texts = nullptr;
    m_pTickList->GetItems(&states, &texts);
    const size_t n = m_arrWindowIds.size();
    // The shortest list sets the end, so no row lacks a part: 5 ids, 5 flags and 4 names give 4
    // rows.
    for (size_t i = 0; i < n && i < m_arrOpenFlags.size() && static_cast<int>(i) < m_arrWindowNames.GetSize(); ++i) {
      states->push_back(m_arrOpenFlags[i]);
      texts->push_back(m_arrWindowNames[static_cast<int>(i)]);
    }
    m_pTickList->SetItems(0);
    m_pTickList->SendMessage(LB_SETCURSEL, 0, 0);
  }
  return TRUE;
}

void CUserWndManageDlg::OnOK() {
  if (m_pTickList != nullptr) {
    std::vector<int>* states = nullptr;
    std::vector<CString>* texts = nullptr;
    m_pTickList->GetItems(&states, &texts);
    for (size_t i = 0; i < states->size() && i < m_arrWindowIds.size() && i < m_arrOpenFlags.size(); ++i) {
      const bool ticked = (*states)[i] != 0;
      // Only a change is posted: ticked with flag 0 opens, unticked with flag 1 closes, and a row
      // left alone sends nothing.
      const bool open = m_arrOpenFlags[i] == 1;
      const auto id = static_cast<WPARAM>(m_arrWindowIds[i]);
      if (ticked && !open) m_host.PostRequest(WMU_OPEN_WINDOW, id);
      if (!ticked && open) m_host.PostRequest(WMU_CLOSE_WINDOW, id);
    }
  }
  EndDialog(IDOK);
}
