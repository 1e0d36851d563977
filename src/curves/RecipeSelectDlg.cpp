/*
 * Lets the operator pick a recipe by name while a grid beside the list shows its values.
 * OnInitDialog fills the list in row order, so a list index also serves as the recipe's row index.
 * A changed highlight runs ShowRecipeValues, which moves the group's cursor and rebuilds the grid.
 * Confirming, giving up and asking to edit end the dialog with different results, and only
 * confirming copies the highlight back to Selection.
 */
#include "curves/RecipeSelectDlg.h"

#include <algorithm>

#include "curves/PlanDlgInput.h"
#include "curves/RecipeDlgCommon.h"
#include "curves/RecipeGroup.h"
#include "os/Encoding.h"
#include "widgets/CtrlCommon.h"
#include "widgets/CtrlGrid.h"
#include "widgets/CtrlList.h"

namespace {

bool g_selectDlgOpen = false;

constexpr int kRowHeight = 20;
constexpr int kLabelMinWidth = 40;
constexpr int kNarrowValueWidth = 10;
constexpr UINT kCentredOneLine = 0x25;

}  // namespace

CRecipeSelectDlg::CRecipeSelectDlg(CRecipeGroup& group, const CString& title, HWND parent)
    : CDialog(MakeTemplate(), parent), m_group(group), m_title(title), m_open(g_selectDlgOpen) {
}

CRecipeSelectDlg::~CRecipeSelectDlg() = default;

bool CRecipeSelectDlg::IsOpen() { return g_selectDlgOpen; }

DlgTemplate CRecipeSelectDlg::MakeTemplate() {
  DlgTemplate t = plandlg::DialogTemplate(185, 148, GbkFromUtf8("配方选择"));
  const DWORD button = BS_PUSHBUTTON | WS_TABSTOP;
  // Without LBS_SORT the entries stay in the order they are added, which the use of list indices
  // as row indices depends on.
  t.Add(DlgItemKind::kListBox, kIdList, "", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP,
        0, 0, 94, 130)
      .Add(DlgItemKind::kCustom, kIdGrid, "", WS_TABSTOP | WS_BORDER, 96, 0, 87, 130)
      .Add(DlgItemKind::kButton, kIdConfirm, GbkFromUtf8("确认"), button, 17, 133, 39, 14)
      .Add(DlgItemKind::kButton, kIdGiveUp, GbkFromUtf8("放弃"), button, 73, 133, 39, 14)
      .Add(DlgItemKind::kButton, kIdEditRecipes, GbkFromUtf8("编辑配方"), button, 129, 133, 39, 14);
  return t;
}

// m_grid and m_list only borrow the controls that are handed over here; OnInitDialog stops early
// if either was not made.
std::unique_ptr<CWnd> CRecipeSelectDlg::MakeControl(const DlgItemTemplate& item) {
  if (item.id == kIdGrid) {
    auto grid = std::make_unique<CNewGridCtrl>(0, 0, 0, 0);
    m_grid = grid.get();
    return grid;
  }
  if (item.id == kIdList) {
    auto list = std::make_unique<CListBox>();
    m_list = list.get();
    return list;
  }
  return CDialog::MakeControl(item);
}

BOOL CRecipeSelectDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_grid == nullptr || m_list == nullptr) return FALSE;
  m_grid->SetSingleRowSelection(true);
  m_grid->SetSingleColSelection(true);
  ::BringWindowToTop(GetSafeHwnd());
  SetWindowText(m_title);
  for (const CStringArray& row : m_group.Rows) m_list->AddString(recipedlg::Element(row, 1));
  const int count = m_group.GetRowCount();
  if (count > 0) {
    // An opening index outside the rows falls back to the first recipe: 7 with 5 recipes becomes
    // 0.
    if (Selection < 0 || Selection >= count) Selection = 0;
    m_list->SetCurSel(Selection);
  }
  // In Win32, setting the selection from code sends no LBN_SELCHANGE, so the grid has to be filled
  // explicitly.
  ShowRecipeValues();
  return TRUE;
}

void CRecipeSelectDlg::ShowRecipeValues() {
  if (m_list == nullptr || m_grid == nullptr) return;
  const int highlighted = m_list->GetCurSel();
  if (highlighted < 0) return;
  CNewGridCtrl& grid = *m_grid;
  grid.DeleteAllItems();
  m_group.SetCurRow(highlighted);
  int labelWidth = kLabelMinWidth;
  // Grid row 0 is the heading, so the caption and value of recipe column k are in grid row k + 1.
  grid.SetRowHeight(grid.InsertRow(GbkFromUtf8("名称")), kRowHeight);
  for (const CRecipeColumn& column : m_group.Columns) {
    grid.SetRowHeight(grid.InsertRow(column.Caption), kRowHeight);
    labelWidth = std::max(labelWidth, recipedlg::TextWidth(grid, column.Caption));
  }
  RECT client;
  grid.GetClientRect(&client);
  const int clientWidth = client.right - client.left;
  // Labels take at most half the width: of 300 pixels, a 200 pixel caption gets 150 and leaves 150
  // for the values, while a 90 pixel one leaves 210. The remainder is negative only if the client
  // width is.
  const int labelColumn = std::min(labelWidth, clientWidth / 2);
  grid.SetColumnWidth(0, labelColumn);
  int valueColumn = clientWidth - labelColumn;
  if (valueColumn < 0) valueColumn = kNarrowValueWidth;
  grid.InsertColumn(CString(' ', 16), kCentredOneLine);
  // Read back and checked rather than taken from the list, since SetCurRow keeps the old cursor
  // when it refuses an index.
  const int current = m_group.GetCurRow();
  if (current >= 0 && current < m_group.GetRowCount()) {
    const CStringArray& row = m_group.Rows[static_cast<size_t>(current)];
    grid.SetItemText(0, 1, GbkFromUtf8("值"));
    for (int k = 0; k < static_cast<int>(m_group.Columns.size()); ++k) {
      grid.SetItemText(k + 1, 1, recipedlg::Element(row, k + 2));
      grid.SetItemState(k + 1, 1, grid.GetItemState(k + 1, 1) | GVIS_READONLY);
    }
  }
  grid.SetColumnWidth(1, valueColumn);
  // The fixed counts are set last, when the heading row and the label column exist.
  grid.SetFixedColumnCount(1);
  grid.SetFixedRowCount(1);
}

// The result is kResultConfirmed even with nothing highlighted, so the caller must check Selection
// for -1 before using it as an index.
void CRecipeSelectDlg::OnConfirm() {
  Selection = m_list != nullptr ? m_list->GetCurSel() : -1;
  if (Selection < 0) Selection = -1;
  EndDialog(kResultConfirmed);
}

void CRecipeSelectDlg::OnOK() { OnConfirm(); }

void CRecipeSelectDlg::OnCancel() { EndDialog(kResultGivenUp); }

BOOL CRecipeSelectDlg::OnCommand(WORD id, WORD code, HWND) {
  switch (id) {
    case kIdList:
      if (code == LBN_SELCHANGE) ShowRecipeValues();
      return TRUE;
    case kIdConfirm:
      if (code == BN_CLICKED) OnConfirm();
      return TRUE;
    case kIdGiveUp:
      if (code == BN_CLICKED) EndDialog(kResultGivenUp);
      return TRUE;
    // Selection is not updated on this way out; the group's cursor tells which recipe was
    // highlighted.
    case kIdEditRecipes:
      if (code == BN_CLICKED) EndDialog(kResultEdit);
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT CRecipeSelectDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Like the shell's dialogs: no activation processing, so that a pop-up
  // over the dialog keeps the focus where it put it.
  if (message == WM_ACTIVATE) return 0;
  if (recipedlg::BeginEditOf(m_grid, message, lParam) != nullptr) {
    // Nothing of the value grid is edited: labels are fixed, values
    // read-only; an editor open on the focus cell is ended.
    recipedlg::EndFocusEdit(*m_grid);
    return 0;
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
