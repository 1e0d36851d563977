/*
 * Edits a list of curve pens through one set of fields that shows a single pen at a time. Load
 * copies the selected pen into Shown, LinePen and the controls; Save reads the controls back and
 * writes them to the pen at CurrentPen. Both run through UpdateData and DoDataExchange, and only
 * Load moves CurrentPen, so a save must come before the load that follows a new selection. List
 * rows and Pens share their indexes, which is how ticks find their pens.
 */
#include "curves/CurvePropDlg.h"

#include "curves/ColorPicker.h"
#include "curves/CurveTimeDlg.h"
#include "curves/LineStylePicker.h"
#include "curves/PlanDlgInput.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "userdlg/UserManagerDlgTickList.h"
#include "widgets/CtrlCombo.h"
#include "widgets/CtrlCommon.h"
#include "widgets/PopupInput.h"

using namespace curvedlg;

namespace {

// The pen's own controls: enabled only while the pen is drawn.
constexpr int kPenControls[] = {kIdContent, kIdLineStyle, kIdLineColor, kIdUnit, kIdDecimals, kIdMinimum, kIdMaximum};

// The colour picker has no entry for "no colour".
constexpr int kNoNoneEntry = 2;

}  // namespace

CCurvePropDlg::CCurvePropDlg(HWND parent) : CDialog(MakeTemplate(), parent) {}

CCurvePropDlg::~CCurvePropDlg() = default;

DlgTemplate CCurvePropDlg::MakeTemplate() {
  DlgTemplate t = curvedlg::DialogFrame(210, 156, "设置曲线属性");
  const DWORD edit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
  t.Add(DlgItemKind::kListBox, kIdPenList, "", LBS_MULTIPLESEL | LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP,
        11, 18, 84, 103);
  struct Row {
    int id;
    const char* label;
    int y;
  };
  static const Row kRows[] = {{kIdContent, "曲线内容", 18}, {kIdLineStyle, "曲线线型", 33}, {kIdLineColor, "曲线颜色", 48},
                              {kIdUnit, "工程单位", 63},    {kIdDecimals, "小数位数", 79},  {kIdMinimum, "最小坐标", 94},
                              {kIdMaximum, "最大坐标", 109}};
  for (const Row& r : kRows) {
    // The label sits 2 units below the top of its control so that the two texts line up: 20 beside
    // a control at 18.
    t.Add(DlgItemKind::kStatic, -1, GbkFromUtf8(r.label), SS_LEFT, 98, r.y + 2, 32, 8);
    if (r.id == kIdContent) {
      // The height of 86 includes the opened list, as is usual for a drop-down combo box.
      t.Add(DlgItemKind::kComboBox, r.id, "", CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 130, r.y, 65, 86);
    } else if (r.id == kIdLineStyle || r.id == kIdLineColor) {
      t.Add(DlgItemKind::kCustom, r.id, "", BS_OWNERDRAW | WS_TABSTOP, 130, r.y, 65, 12);
    } else {
      t.Add(DlgItemKind::kEdit, r.id, "", edit, 130, r.y, 65, 12);
    }
  }
  t.Add(DlgItemKind::kButton, IDOK, GbkFromUtf8("确定"), BS_DEFPUSHBUTTON | WS_TABSTOP, 123, 133, 38, 16)
      .Add(DlgItemKind::kButton, IDCANCEL, GbkFromUtf8("取消"), BS_PUSHBUTTON | WS_TABSTOP, 165, 133, 38, 16);
  return t;
}

// The dialog takes ownership of the returned control; the raw pointers kept here are valid only
// until WM_DESTROY, where WindowProc clears them.
std::unique_ptr<CWnd> CCurvePropDlg::MakeControl(const DlgItemTemplate& item) {
  switch (item.id) {
    case kIdPenList: {
      auto list = std::make_unique<CTickListBox>();
      m_penList = list.get();
      return list;
    }
    case kIdLineColor: {
      auto button = std::make_unique<CColorPickButton>();
      m_colorPick = button.get();
      return button;
    }
    case kIdLineStyle: {
      auto button = std::make_unique<CLineStyleButton>();
      m_linePick = button.get();
      return button;
    }
    // The unit through the keyboard, the numbers through the keypad.
    case kIdUnit: return std::make_unique<CPopupInputEdit>(*this, 1, 0);
    case kIdDecimals:
    case kIdMinimum:
    case kIdMaximum: return std::make_unique<CPopupInputEdit>(*this, 0, 1);
    default: return CDialog::MakeControl(item);
  }
}

BOOL CCurvePropDlg::OnInitDialog() {
  // While this is false, Load fills fields but neither reads ticks nor enables controls, so an
  // exchange during the base class's set-up cannot overwrite the pens' ticks from an unfinished
  // list.
  m_pickersAttached = false;
  if (m_penList != nullptr) {
    m_penList->Texts().clear();
    m_penList->States().clear();
    for (const HisCurveItem& pen : Pens) {
      // Texts and ticks are added in the order of Pens; sorting or skipping rows here would make
      // Load and TakeTicks address the wrong pens.
      m_penList->Texts().push_back(pen.content);
      m_penList->States().push_back(pen.shown);
    }
  }
  const BOOL result = CDialog::OnInitDialog();
  // True only when both pickers exist, which lets Load use them under this flag without testing
  // for null.
  m_pickersAttached = m_colorPick != nullptr && m_linePick != nullptr;
  if (m_pickersAttached) {
    m_colorPick->SetColor(LinePen.lopnColor, 1, kNoNoneEntry);
    m_linePick->SetStyle(LinePen.lopnWidth.x, static_cast<int>(LinePen.lopnStyle));
  }
  if (m_penList != nullptr) {
    m_penList->SetItems(0);
    for (int i = 0; !Pens.empty() && i < m_penList->GetCount(); ++i) {
      if (m_penList->GetText(i) == Pens.front().content) {
        // The selection has to be made before the UpdateData(FALSE) below, because Load picks the
        // pen from it. With equal contents the first match wins.
        m_penList->SetCurSel(i);
        break;
      }
    }
  }
  // The load enables the pickers with the pen's other fields while the
  // pen is drawn, so that they open from the first click.
  UpdateData(FALSE);
  return result;
}

void CCurvePropDlg::TakeTicks() {
  if (m_penList == nullptr) return;
  std::vector<int>* states = nullptr;
  m_penList->GetItems(&states, nullptr);
  // Copies by index and stops at the shorter of the two lists.
  for (size_t i = 0; i < Pens.size() && i < states->size(); ++i) Pens[i].shown = (*states)[i];
}

void CCurvePropDlg::Load() {
  const int listed = m_penList != nullptr ? m_penList->GetCurSel() : -1;
  // No selection, or one beyond the pens, falls back to pen 0.
  CurrentPen = listed >= 0 && listed < static_cast<int>(Pens.size()) ? listed : 0;
  // With no pens the fields keep what they show.
  if (Pens.empty()) return;
  const HisCurveItem& pen = Pens[static_cast<size_t>(CurrentPen)];
  Shown = FieldsOfPen(pen);
  LinePen = pen.line;
  if (m_colorPick != nullptr) m_colorPick->SetColor(LinePen.lopnColor, 1, kNoNoneEntry);
  if (m_linePick != nullptr) m_linePick->ExchangePen(LinePen, false);
  if (m_pickersAttached) {
    m_colorPick->Invalidate(FALSE);
    m_linePick->Invalidate(FALSE);
    // The click that led here may have changed a tick, so the ticks are fetched before the
    // enabling below reads them.
    TakeTicks();
    // Filled only while empty; otherwise each load would add the choices again.
    if (auto* box = dynamic_cast<CComboBox*>(GetDlgItem(kIdContent)); box != nullptr && box->GetCount() == 0) {
      for (const CString& choice : ContentChoices) box->AddString(choice);
    }
    const BOOL enable = Pens[static_cast<size_t>(CurrentPen)].shown != 0 ? TRUE : FALSE;
    for (int id : kPenControls) ::EnableWindow(GetDlgItemHwnd(id), enable);
  }
  SetDlgItemText(kIdContent, Shown.content);
  SetDlgItemText(kIdUnit, Shown.unit);
  CString decimals;
  decimals.Format("%d", Shown.decimals);
  SetDlgItemText(kIdDecimals, decimals);
  SetDlgItemText(kIdMinimum, Shown.minText);
  SetDlgItemText(kIdMaximum, Shown.maxText);
}

bool CCurvePropDlg::Save(CDataExchange* dx) {
  // Edits go into a copy, so a decimals entry that is not a whole number returns with Shown,
  // LinePen and the pens unchanged.
  PenFields typed = Shown;
  typed.content = GetDlgItemText(kIdContent);
  typed.unit = GetDlgItemText(kIdUnit);
  int decimals = typed.decimals;
  DDX_Text(dx, kIdDecimals, decimals);
  if (dx->Failed()) {
    plandlg::Ask(GetSafeHwnd(), "请输入一个整数。", MB_OK | MB_ICONEXCLAMATION);
    GotoDlgCtrl(GetDlgItemHwnd(kIdDecimals));
    return false;
  }
  typed.decimals = decimals;
  typed.minText = GetDlgItemText(kIdMinimum);
  typed.maxText = GetDlgItemText(kIdMaximum);
  if (m_colorPick != nullptr) LinePen.lopnColor = m_colorPick->GetColor();
  if (m_linePick != nullptr) m_linePick->ExchangePen(LinePen, true);
  // Taken only after both pickers have written their parts, colour and then style and width, into
  // LinePen.
  typed.line = LinePen;
  Shown = typed;
  if (CurrentPen >= 0 && CurrentPen < static_cast<int>(Pens.size())) {
    // CurrentPen is still the pen that was shown, even when the list already has another row
    // selected.
    StorePenFields(Shown, CurrentPen, Pens[static_cast<size_t>(CurrentPen)]);
  }
  // Ticks are stored for all listed pens, not just the current one.
  TakeTicks();
  if (m_penList != nullptr) m_penList->Invalidate(FALSE);
  return true;
}

void CCurvePropDlg::DoDataExchange(CDataExchange* dx) {
  if (dx->m_bSaveAndValidate) {
    Save(dx);
  } else {
    Load();
  }
}

BOOL CCurvePropDlg::OnCommand(WORD id, WORD code, HWND) {
  if (id == kIdPenList && code == LBN_SELCHANGE) {
    OnPenListChanged();
    return TRUE;
  }
  if (id == kIdContent && code == CBN_SELCHANGE) {
    OnContentChanged();
    return TRUE;
  }
  return FALSE;
}

LRESULT CCurvePropDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The base class handles the message first; the control pointers are dropped afterwards.
  const LRESULT result = CDialog::WindowProc(message, wParam, lParam);
  // The controls go with the window.
  if (message == WM_DESTROY) {
    m_colorPick = nullptr;
    m_linePick = nullptr;
    m_penList = nullptr;
    m_pickersAttached = false;
  }
  return result;
}

void CCurvePropDlg::OnPenListChanged() {
  // With pen 0 shown and row 2 clicked, the first call stores the fields in Pens[0], and the
  // second sets CurrentPen to 2 and shows that pen. Swapped, the edits would be lost.
  UpdateData(TRUE);
  UpdateData(FALSE);
}

void CCurvePropDlg::OnContentChanged() {
  auto* box = dynamic_cast<CComboBox*>(GetDlgItem(kIdContent));
  if (box == nullptr || box->GetCurSel() < 0) return;
  // At CBN_SELCHANGE the combo box's edit part still holds the old text, so the choice is read
  // from its list and written into the field, where Save picks it up.
  Shown.content = box->GetLBText(box->GetCurSel());
  SetDlgItemText(kIdContent, Shown.content);
  UpdateData(TRUE);
}
