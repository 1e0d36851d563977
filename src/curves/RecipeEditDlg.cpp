/*
 * Edits a recipe group as a grid with one column per recipe and one row per text, working on a
 * private copy of the group. Typed values go into the grid cells first; a button handler reads
 * them back into the copy, changes the order or number of recipes there and fills the grid again.
 * Saving writes the copy to its file and then hands it to the source group. A saved mark, cleared
 * by each change, decides whether leaving asks a question first.
 */
#include "curves/RecipeEditDlg.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "common/ShellServices.h"
#include "curves/PlanDlgInput.h"
#include "curves/RecipeDlgCommon.h"
#include "curves/RecipeGroup.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "widgets/CtrlCommon.h"
#include "widgets/CtrlGrid.h"

namespace {

bool g_editDlgOpen = false;

constexpr int kNumberRowHeight = 20;
constexpr int kRowHeight = 30;
constexpr int kDefaultCellWidth = 60;
constexpr int kLabelMinWidth = 30;
constexpr int kLabelExtra = 10;
// A grid row is also the index of the text in its recipe: 0 the number, 1 the name, 2 + k the
// value of column k. Grid column 0 holds the labels, so recipe i stands in grid column i + 1.
constexpr int kNumberRow = 0;
constexpr int kNameRow = 1;
constexpr int kFirstValueRow = 2;

using recipedlg::Element;
using recipedlg::SetElement;
using recipedlg::TextWidth;

// A new recipe: number and name empty, every value "0".
CStringArray NewRecipe(size_t columns) {
  CStringArray row;
  row.SetSize(static_cast<int>(columns + 2));
  for (size_t k = 0; k < columns; ++k) row[static_cast<int>(k + 2)] = "0";
  return row;
}

}  // namespace

// The work copy keeps edits away from the group until a save. The group itself is assigned to on
// saving, so it must outlive the dialog.
CRecipeEditDlg::CRecipeEditDlg(CRecipeGroup& group, HWND parent, IRecipeCellInput* input)
    : CDialog(MakeTemplate(), parent),
      m_work(std::make_unique<CRecipeGroup>(group)),
      m_source(group),
      m_input(input),
      m_open(g_editDlgOpen) {
  if (m_input == nullptr) {
    m_ownInput = std::make_unique<CWidgetRecipeCellInput>();
    m_input = m_ownInput.get();
  }
}

CRecipeEditDlg::~CRecipeEditDlg() = default;

bool CRecipeEditDlg::IsOpen() { return g_editDlgOpen; }

// The ids tie the parts together: MakeControl answers the grid's custom item, OnCommand the
// buttons.
DlgTemplate CRecipeEditDlg::MakeTemplate() {
  DlgTemplate t = plandlg::DialogTemplate(258, 167, GbkFromUtf8("配方编辑"));
  const DWORD button = BS_PUSHBUTTON | WS_TABSTOP;
  t.Add(DlgItemKind::kCustom, kIdGrid, "", WS_TABSTOP | WS_BORDER, 1, 7, 219, 159)
      .Add(DlgItemKind::kButton, kIdAdd, GbkFromUtf8("增加"), button, 227, 12, 29, 14)
      .Add(DlgItemKind::kButton, kIdDelete, GbkFromUtf8("删除"), button, 227, 33, 29, 14)
      .Add(DlgItemKind::kButton, kIdCopy, GbkFromUtf8("拷贝"), button, 227, 54, 29, 14)
      .Add(DlgItemKind::kButton, kIdMoveLeft, GbkFromUtf8("左移"), button, 227, 75, 29, 14)
      .Add(DlgItemKind::kButton, kIdMoveRight, GbkFromUtf8("右移"), button, 227, 96, 29, 14)
      .Add(DlgItemKind::kButton, kIdSave, GbkFromUtf8("保存"), button, 227, 117, 29, 14)
      .Add(DlgItemKind::kButton, kIdExit, GbkFromUtf8("退出"), button, 227, 146, 29, 14);
  return t;
}

std::unique_ptr<CWnd> CRecipeEditDlg::MakeControl(const DlgItemTemplate& item) {
  if (item.id == kIdGrid) {
    auto grid = std::make_unique<CNewGridCtrl>(0, 0, 0, 0);
    // Ownership goes to the caller with the return; m_grid only points at the control.
    m_grid = grid.get();
    return grid;
  }
  return CDialog::MakeControl(item);
}

BOOL CRecipeEditDlg::OnInitDialog() {
  if (!m_work || m_grid == nullptr) return FALSE;
  CDialog::OnInitDialog();
  ::BringWindowToTop(GetSafeHwnd());
  CNewGridCtrl& grid = *m_grid;
  grid.SetDefCellWidth(kDefaultCellWidth);
  grid.SetSingleRowSelection(true);
  grid.SetSingleColSelection(true);
  const CString nameLabel = GbkFromUtf8("配方名称");
  // The order of insertion must stay number, name, then the group's columns, because FillGrid and
  // ReadGrid use the grid row as text index.
  grid.SetRowHeight(grid.InsertRow(GbkFromUtf8("配方编号")), kNumberRowHeight);
  grid.SetRowHeight(grid.InsertRow(nameLabel), kRowHeight);
  int labelWidth = TextWidth(grid, nameLabel);
  for (const CRecipeColumn& column : m_work->Columns) {
    grid.SetRowHeight(grid.InsertRow(column.Caption), kRowHeight);
    // A caption 50 wide gives 65 by the 1.3 factor and 75 with the extra.
    labelWidth = std::max(labelWidth, TextWidth(grid, column.Caption) + kLabelExtra);
  }
  grid.SetColumnWidth(0, std::max(labelWidth, kLabelMinWidth));
  grid.SetFixedColumnCount(1);
  grid.SetFixedRowCount(1);
  FillGrid();
  return TRUE;
}

// Shows the work copy and renumbers it on the way: each recipe's number is its position, so after
// an insert, delete or move the numbers run from 0 again. With three recipes the grid has four
// columns, and columns 1 to 3 get the numbers 0 to 2. Widths start from the present one and only
// grow.
void CRecipeEditDlg::FillGrid() {
  if (m_grid == nullptr) return;
  CNewGridCtrl& grid = *m_grid;
  grid.SetColumnCount(m_work->GetRowCount() + 1);
  const int rows = grid.GetRowCount();
  for (int c = 1; c < grid.GetColumnCount(); ++c) {
    CStringArray& recipe = m_work->Rows[static_cast<size_t>(c - 1)];
    CString number;
    number.Format("%d", c - 1);
    SetElement(recipe, kNumberRow, number);
    int width = grid.GetColumnWidth(c);
    for (int r = 0; r < rows; ++r) {
      const CString text = Element(recipe, r);
      grid.SetItemText(r, c, text);
      grid.SetCellType<CGridCellNumeric>(r, c);
      width = std::max(width, TextWidth(grid, text));
    }
    grid.SetColumnWidth(c, width);
  }
}

// Takes the cells back into the work copy. An edit changes only its cell, so this must run before
// the recipes are changed or saved; a FillGrid without it would overwrite what was typed.
void CRecipeEditDlg::ReadGrid() {
  if (m_grid == nullptr) return;
  const CNewGridCtrl& grid = *m_grid;
  // The smaller count keeps the index inside Rows should grid and copy differ in size.
  const int cols = std::min(grid.GetColumnCount(), m_work->GetRowCount() + 1);
  for (int c = 1; c < cols; ++c) {
    CStringArray& recipe = m_work->Rows[static_cast<size_t>(c - 1)];
    for (int r = 0; r < grid.GetRowCount(); ++r) {
      const CString text = grid.GetItemText(r, c);
      // A missing text of a short row stays missing while its cell is empty.
      if (r < recipe.GetSize() || !text.IsEmpty()) SetElement(recipe, r, text);
    }
  }
}

// The top left cell of the selection counts. Without a recipe column, without a selection, or when
// that cell lies in the number row or label column, the answer is false and row and col are -1.
bool CRecipeEditDlg::GetSelectedRecipe(int& row, int& col, CString& text) const {
  row = col = -1;
  text = CString();
  if (m_grid == nullptr || m_grid->GetColumnCount() < 2) return false;
  const CCellRange range = m_grid->GetSelectedCellRange();
  if (range.Count() <= 0) return false;
  const int r = std::min(range.minRow, m_grid->GetRowCount() - 1);
  const int c = std::min(range.minCol, m_grid->GetColumnCount() - 1);
  if (r <= 0 || c <= 0) return false;
  row = r;
  col = c;
  text = m_grid->GetItemText(r, c);
  return true;
}

// The grid is refilled first, since the selection is checked against the new column count. After
// deleting the last of three recipes column 2 is selected; after deleting the only one, column 0
// comes in and nothing is selected.
void CRecipeEditDlg::AfterChange(int selRow, int selCol) {
  FillGrid();
  m_saved = 0;
  if (selRow >= 1 && selCol >= 1 && selCol < m_grid->GetColumnCount()) {
    m_grid->SetSelectedRange(selRow, selCol, selRow, selCol, false, true);
  }
}

void CRecipeEditDlg::OnAdd() {
  ReadGrid();
  int row = 0, col = 0;
  CString text;
  // The new recipe goes in front of the selected one: with column 3 selected it becomes recipe 2,
  // shown in column 3, and the old one moves to column 4. Without a selection it becomes the
  // first.
  const int at = GetSelectedRecipe(row, col, text) ? col - 1 : 0;
  auto& rows = m_work->Rows;
  rows.insert(rows.begin() + at, NewRecipe(m_work->Columns.size()));
  FillGrid();
  m_saved = 0;
  // The new recipe's name cell, when a column follows it.
  const int newCol = at + 1;
  // Only a recipe added to an empty list has no column behind it.
  if (newCol + 1 < m_grid->GetColumnCount()) m_grid->SetSelectedRange(kNameRow, newCol, kNameRow, newCol, false, true);
}

void CRecipeEditDlg::OnDelete() {
  ReadGrid();
  int row = 0, col = 0;
  CString text;
  if (!GetSelectedRecipe(row, col, text)) return;
  auto& rows = m_work->Rows;
  rows.erase(rows.begin() + (col - 1));
  // The grid keeps a column for the removed recipe until it is refilled.
  AfterChange(row, std::min(col, m_work->GetRowCount()));
}

void CRecipeEditDlg::OnCopy() {
  ReadGrid();
  int row = 0, col = 0;
  CString text;
  if (!GetSelectedRecipe(row, col, text)) return;
  auto& rows = m_work->Rows;
  const CStringArray copy = rows[static_cast<size_t>(col - 1)];
  // The copy lands right behind its original and gets selected: from column 2 (recipe 1) it
  // becomes recipe 2 in column 3.
  rows.insert(rows.begin() + col, copy);
  AfterChange(row, std::min(col + 1, m_work->GetRowCount()));
}

// Takes a recipe index counted from 0, and the recipe after it must exist; both callers check
// that. Moving column 3 left passes 1: recipes 1 and 2 change places, column 2 is selected, and
// columns 2 and 3 are redrawn.
void CRecipeEditDlg::SwapWithNext(int recipe, int selRow, int selCol) {
  auto& rows = m_work->Rows;
  std::swap(rows[static_cast<size_t>(recipe)], rows[static_cast<size_t>(recipe + 1)]);
  AfterChange(selRow, selCol);
  m_grid->RedrawColumn(recipe + 1);
  m_grid->RedrawColumn(recipe + 2);
}

void CRecipeEditDlg::OnMoveLeft() {
  ReadGrid();
  int row = 0, col = 0;
  CString text;
  if (!GetSelectedRecipe(row, col, text) || col <= 1) return;
  SwapWithNext(col - 2, row, col - 1);
}

void CRecipeEditDlg::OnMoveRight() {
  ReadGrid();
  int row = 0, col = 0;
  CString text;
  if (!GetSelectedRecipe(row, col, text) || col >= m_work->GetRowCount()) return;
  SwapWithNext(col - 1, row, col + 1);
}

void CRecipeEditDlg::OnSave() {
  ReadGrid();
  // The source group takes the copy only once the file holds it; after a
  // failed write the change stays unsaved and the exit question comes again.
  if (m_work->Save() != 0) {
    ShowTitledMessageBox(m_work->GetFileFailure(), MB_OK | MB_ICONEXCLAMATION, GetSafeHwnd());
    return;
  }
  m_source = *m_work;
  m_saved = 1;
}

void CRecipeEditDlg::OnExit() {
  // A close that reaches the dialog while its question is up (a run start
  // closes the dialog in front of the panel) asks nothing again: the answer
  // to the question ends the dialog.
  if (m_asking) return;
  ReadGrid();
  if (m_saved == 0) {
    int answer = IDNO;
    {
      // Raised only while the question is up; leaving the block lowers it again.
      const recipedlg::COpenFlag asking(m_asking);
      answer = plandlg::Ask(GetSafeHwnd(), "要保存对配方的修改吗?", MB_YESNO | MB_ICONQUESTION);
    }
    if (answer == IDYES) OnSave();
  }
  EndDialog(IDOK);
}

// Both standard ways of closing lead through OnExit, so neither skips the question about unsaved
// changes.
void CRecipeEditDlg::OnOK() { OnExit(); }

void CRecipeEditDlg::OnCancel() { OnExit(); }

// Runs the pop-up input in place of the grid's own cell editor. Only the cell is changed here; the
// work copy follows at the next ReadGrid.
LRESULT CRecipeEditDlg::OnBeginLabelEdit(int row, int col) {
  if (m_grid == nullptr || !m_grid->IsValid(row, col)) return 0;
  const CString old = m_grid->GetItemText(row, col);
  const CString title = GbkFromUtf8("请输入：");
  CString entered;
  bool taken = false;
  if (row < kFirstValueRow) {
    taken = m_input->EditText(GetSafeHwnd(), old, title, entered);
  } else {
    // An empty or non-numeric text starts the keypad at 0.
    const float start = static_cast<float>(std::atof(old));
    taken = m_input->EditNumber(GetSafeHwnd(), start, title, kValueLimitLow, kValueLimitHigh, entered) &&
            recipedlg::IsKeypadTextAccepted(entered);
  }
  if (taken) {
    m_grid->SetItemText(row, col, entered);
    // Confirming the same text again does not count as a change.
    if (entered != old) m_saved = 0;
    m_grid->SetColumnWidth(col, std::max(m_grid->GetColumnWidth(col), TextWidth(*m_grid, entered)));
    m_grid->Refresh();
  }
  // Also needed when the input was cancelled or refused, so that no in-place edit stays open in
  // the cell.
  recipedlg::EndFocusEdit(*m_grid);
  return 0;
}

BOOL CRecipeEditDlg::OnCommand(WORD id, WORD code, HWND) {
  if (code != BN_CLICKED) return FALSE;
  switch (id) {
    case kIdAdd: OnAdd(); return TRUE;
    case kIdDelete: OnDelete(); return TRUE;
    case kIdCopy: OnCopy(); return TRUE;
    case kIdMoveLeft: OnMoveLeft(); return TRUE;
    case kIdMoveRight: OnMoveRight(); return TRUE;
    case kIdSave: OnSave(); return TRUE;
    case kIdExit: OnExit(); return TRUE;
    default: return FALSE;
  }
}

LRESULT CRecipeEditDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Like the shell's dialogs: no activation processing, so that a pop-up
  // over the dialog keeps the focus where it put it.
  if (message == WM_ACTIVATE) return 0;
  // Caught ahead of the base class, so that a begin-edit from this grid opens the pop-up; other
  // messages go on to the base.
  if (const NM_GRIDVIEW* nm = recipedlg::BeginEditOf(m_grid, message, lParam)) {
    return OnBeginLabelEdit(nm->iRow, nm->iColumn);
  }
  return CDialog::WindowProc(message, wParam, lParam);
}
