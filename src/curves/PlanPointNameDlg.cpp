/*
 * Asks for one name in a small dialog without a caption bar. The text lives in the edit control
 * and in Name, and DoDataExchange moves it between the two; a click in the box fetches it from the
 * pop-up input and writes it to both. OK closes the dialog once the trimmed name is not empty.
 */
#include "curves/PlanPointNameDlg.h"

#include "curves/PlanDlgInput.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "widgets/CtrlCommon.h"

CPlanPointNameDlg::CPlanPointNameDlg(HWND parent, IPopupInput* input)
    : CDialog(MakeTemplate(), parent), m_input(plandlg::InputOrBuiltIn(input)) {}

CPlanPointNameDlg::~CPlanPointNameDlg() = default;

DlgTemplate CPlanPointNameDlg::MakeTemplate() {
  DlgTemplate t = plandlg::DialogTemplate(149, 66, CString());
  t.Add(DlgItemKind::kStatic, -1, GbkFromUtf8("请输入计划曲线配方名称："), SS_LEFT, 8, 8, 97, 9)
      .Add(DlgItemKind::kEdit, kIdName, "", ES_AUTOHSCROLL | WS_TABSTOP, 8, 23, 133, 12)
      .Add(DlgItemKind::kButton, IDOK, GbkFromUtf8("确定"), BS_DEFPUSHBUTTON | WS_TABSTOP, 25, 45, 40, 13)
      .Add(DlgItemKind::kButton, IDCANCEL, GbkFromUtf8("放弃"), BS_PUSHBUTTON | WS_TABSTOP, 83, 45, 40, 13);
  return t;
}

std::unique_ptr<CWnd> CPlanPointNameDlg::MakeControl(const DlgItemTemplate& item) {
  if (item.id == kIdName) return std::make_unique<plandlg::CClickEdit>([this] { OnNameClicked(); });
  return CDialog::MakeControl(item);
}

void CPlanPointNameDlg::DoDataExchange(CDataExchange* dx) { DDX_Text(dx, kIdName, Name); }

BOOL CPlanPointNameDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  GotoDlgCtrl(GetDlgItemHwnd(kIdName));
  // FALSE keeps the focus just placed on the name box; TRUE would let the dialog choose it.
  return FALSE;
}

void CPlanPointNameDlg::OnNameClicked() {
  CString entered;
  if (!plandlg::EnterText(m_input, GetSafeHwnd(), GetDlgItemText(kIdName), entered)) return;
  Name = entered;
  // The dialog may be gone by the time the input returns, so its handle is tested again.
  if (::IsWindow(GetSafeHwnd())) SetDlgItemText(kIdName, Name);
}

void CPlanPointNameDlg::OnOK() {
  if (!UpdateData(TRUE)) return;
  Name.Trim();
  UpdateData(FALSE);
  if (Name.IsEmpty()) {
    plandlg::Ask(GetSafeHwnd(), "分段点名字不能为空。", MB_OK);
    return;
  }
  EndDialog(IDOK);
}
