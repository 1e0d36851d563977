/*
 * Edits a private set of profiles through a list and a grid whose cell texts are the working state
 * of one profile. FillGrid turns the profile selected in the list into texts, and FlushGrid turns
 * the texts back into the points of the profile at CurIndex, in the shown unit and entry mode.
 * Handlers that refill the grid or change its rows flush first, or the texts entered since the
 * last flush would be lost. The list position doubles as the index into WorkRecipes, so both
 * change together. Modified gathers whether OnOK has to ask before the dialog ends.
 */
#include "curves/PlanRecipeDlg.h"

#include <cstdlib>

#include "curves/PlanDlgInput.h"
#include "curves/PlanPointNameDlg.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "widgets/CtrlButton.h"
#include "widgets/CtrlCombo.h"
#include "widgets/CtrlCommon.h"
#include "widgets/CtrlGrid.h"
#include "widgets/CtrlList.h"

namespace {

constexpr UINT kTitleFormat = 0x0825;  // centred, vertically centred, one line, no prefix
// Bounds a cell entry on both sides, in the unit being shown: 10000 stands for that many seconds,
// minutes or hours.
constexpr double kCellLimit = 10000.0;
constexpr double kMaxPointCount = CPlanRecipe::kMaxPoints;
constexpr int kBoxLineHeight = 12;  // dialog units of a closed drop-down list
constexpr char kNameExistsUtf8[] = "配方名称已经存在!";

// Seconds per shown unit: 0 seconds, 1 minutes, 2 hours.
float UnitSeconds(int unit) {
  if (unit == 1) return 60.0f;
  if (unit == 2) return 3600.0f;
  return 1.0f;
}

// Text that does not begin with a number, an empty cell included, reads as 0.
float ReadNumber(const CString& text) { return static_cast<float>(std::strtod(text.c_str(), nullptr)); }

CString Number(const char* format, double value) {
  CString s;
  s.Format(format, value);
  return s;
}

}  // namespace

CPlanRecipeDlg::CPlanRecipeDlg(HWND parent, IPopupInput* input)
    : CDialog(MakeTemplate(), parent), m_input(plandlg::InputOrBuiltIn(input)) {}

CPlanRecipeDlg::~CPlanRecipeDlg() = default;

DlgTemplate CPlanRecipeDlg::MakeTemplate() {
  DlgTemplate t = plandlg::DialogTemplate(223, 222, GbkFromUtf8("计划曲线分段点设置"));
  const DWORD button = BS_PUSHBUTTON | WS_TABSTOP;
  // Without LBS_SORT an added entry goes to the end, which keeps list positions equal to the
  // indexes in WorkRecipes.
  const DWORD list = LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
  const DWORD box = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
  // The two drop-down boxes at y 80 lie over this group's top edge at y 82. The trailing blanks
  // lengthen the title, which interrupts the frame line behind them.
  const CString pointGroup = GbkFromUtf8("分段点设置") + CString(' ', 47);
  t.Add(DlgItemKind::kButton, -1, GbkFromUtf8("分段点配方设置"), BS_GROUPBOX, 7, 3, 209, 75)
      .Add(DlgItemKind::kListBox, kIdList, "", list, 15, 13, 141, 62)
      .Add(DlgItemKind::kButton, kIdAdd, GbkFromUtf8("增加"), button, 163, 13, 45, 12)
      .Add(DlgItemKind::kButton, kIdDelete, GbkFromUtf8("删除"), button, 163, 29, 45, 12)
      .Add(DlgItemKind::kButton, kIdRename, GbkFromUtf8("改名"), button, 163, 45, 45, 12)
      .Add(DlgItemKind::kButton, kIdCopy, GbkFromUtf8("复制"), button, 163, 61, 45, 12)
      .Add(DlgItemKind::kButton, -1, pointGroup, BS_GROUPBOX, 7, 82, 209, 115)
      .Add(DlgItemKind::kComboBox, kIdUnitBox, "", box, 54, 80, 69, 37)
      .Add(DlgItemKind::kComboBox, kIdModeBox, "", box, 125, 80, 84, 37)
      .Add(DlgItemKind::kCustom, kIdGrid, "", WS_TABSTOP | WS_BORDER, 15, 94, 141, 99)
      .Add(DlgItemKind::kButton, kIdAddPoint, GbkFromUtf8("增加"), button, 163, 93, 45, 12)
      .Add(DlgItemKind::kButton, kIdDeletePoint, GbkFromUtf8("删除"), button, 163, 108, 45, 12)
      .Add(DlgItemKind::kButton, kIdUp, GbkFromUtf8("上移"), button, 163, 123, 45, 12)
      .Add(DlgItemKind::kButton, kIdDown, GbkFromUtf8("下移"), button, 163, 138, 45, 12)
      .Add(DlgItemKind::kStatic, -1, GbkFromUtf8("分段点数"), SS_LEFT, 163, 154, 33, 8)
      .Add(DlgItemKind::kEdit, kIdPointCount, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 163, 164, 45, 12)
      .Add(DlgItemKind::kButton, kIdPreview, GbkFromUtf8("预览"), button, 163, 181, 45, 12)
      .Add(DlgItemKind::kButton, IDOK, GbkFromUtf8("确认"), BS_DEFPUSHBUTTON | WS_TABSTOP, 56, 201, 43, 15)
      .Add(DlgItemKind::kButton, IDCANCEL, GbkFromUtf8("放弃"), button, 123, 201, 43, 15)
      .Add(DlgItemKind::kButton, kIdHelp, GbkFromUtf8("帮助"), button, 173, 201, 43, 15);
  return t;
}

// Keeps plain pointers to the grid, the list and the two boxes while ownership passes to the
// caller, so the pointers must not outlive the dialog's controls.
std::unique_ptr<CWnd> CPlanRecipeDlg::MakeControl(const DlgItemTemplate& item) {
  switch (item.id) {
    case kIdGrid: {
      auto grid = std::make_unique<CNewGridCtrl>();
      m_grid = grid.get();
      return grid;
    }
    case kIdList: {
      auto list = std::make_unique<CListBox>();
      m_list = list.get();
      return list;
    }
    case kIdUnitBox:
    case kIdModeBox: {
      auto box = std::make_unique<CComboBox>();
      (item.id == kIdUnitBox ? m_unitBox : m_modeBox) = box.get();
      return box;
    }
    case kIdPointCount:
      // A click in the count box opens the number entry; typing a count and pressing Enter goes
      // through OnOK instead.
      return std::make_unique<plandlg::CClickEdit>([this] { OnPointCountClicked(); });
    default:
      return CDialog::MakeControl(item);
  }
}

// Copying in replaces the working copies but leaves CurIndex and Modified as they are. Copying out
// does not flush the grid; OnOK has done that before the dialog ends.
void CPlanRecipeDlg::CopyRecipes(std::vector<CPlanRecipe>& recipes, int copyIn) {
  if (copyIn == 1) {
    WorkRecipes.clear();
    for (const CPlanRecipe& r : recipes) WorkRecipes.push_back(std::make_unique<CPlanRecipe>(r));
    return;
  }
  recipes.resize(WorkRecipes.size());
  for (size_t i = 0; i < WorkRecipes.size(); ++i) recipes[i] = *WorkRecipes[i];
}

void CPlanRecipeDlg::DoDataExchange(CDataExchange* dx) { DDX_Text(dx, kIdPointCount, PointCount); }

// Gives null when CurIndex names no profile. The pointer is good only until that profile is erased
// from WorkRecipes.
CPlanRecipe* CPlanRecipeDlg::Current() const {
  if (CurIndex < 0 || CurIndex >= GetRecipeCount()) return nullptr;
  return WorkRecipes[static_cast<size_t>(CurIndex)].get();
}

BOOL CPlanRecipeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  for (int id : {kIdPreview, kIdHelp}) ::ShowWindow(GetDlgItemHwnd(id), SW_HIDE);
  plandlg::GroupBoxesToBack(GetSafeHwnd());
  // Everything below uses these four controls without further checks.
  if (m_grid == nullptr || m_list == nullptr || m_unitBox == nullptr || m_modeBox == nullptr) return TRUE;
  // A drop-down list's template height includes its list; the box itself
  // is one line high.
  for (int id : {kIdUnitBox, kIdModeBox}) {
    const DlgItemTemplate* item = nullptr;
    for (const DlgItemTemplate& i : GetTemplate().items) item = i.id == id ? &i : item;
    if (item == nullptr) continue;
    const RECT rc = MapDialogRect(item->x, item->y, item->cx, kBoxLineHeight);
    ::SetWindowPos(GetDlgItemHwnd(id), nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  for (const char* item : {"时间单位: 秒", "时间单位: 分钟", "时间单位: 小时"}) m_unitBox->AddString(GbkFromUtf8(item));
  for (const char* item : {"以启动点为基准", "以前一分段点为基准"}) m_modeBox->AddString(GbkFromUtf8(item));
  m_grid->SetColumnCount(3);
  m_grid->SetRowCount(1);
  m_grid->SetFixedRowCount(1);
  m_grid->SetFixedColumnCount(1);
  SetGridTitles(true);
  m_grid->SetSingleRowSelection(true);
  m_grid->SetSingleColSelection(true);
  m_list->SetItemHeight(kItemHeight);
  for (const auto& r : WorkRecipes) m_list->AddString(r->Name);
  // A caller that chose no profile gets the first one. With an empty list the selection then
  // fails, and CurIndex goes back to -1 with seconds and previous-point times shown.
  if (CurIndex < 0) CurIndex = 0;
  if (m_list->SetCurSel(CurIndex) == LB_ERR) {
    CurIndex = -1;
    ShownTimeUnit = 0;
    ShownEntryMode = 1;
  } else {
    ShownTimeUnit = Current()->TimeUnit;
    ShownEntryMode = Current()->EntryMode;
  }
  m_unitBox->SetCurSel(ShownTimeUnit);
  m_modeBox->SetCurSel(ShownEntryMode);
  FillGrid();
  return TRUE;
}

void CPlanRecipeDlg::SetGridTitles(bool first) {
  static const char* const kFirst[3] = {"序号  ", "分段点时间", "分段点数值"};
  static const char* const kRebuilt[3] = {"序号    ", " 分段点时间 ", " 分段点数值 "};
  static const int kWidths[3] = {48, 88, 88};  // pixels: the titles fit, and the scroll bar beside them
  for (int col = 0; col < 3; ++col) {
    m_grid->SetColumnWidth(col, kWidths[col]);
    m_grid->SetItemText(0, col, GbkFromUtf8(first ? kFirst[col] : kRebuilt[col]));
    m_grid->SetItemFormat(0, col, kTitleFormat);
  }
}

// Leaves just the title row, the state for no profile or no points. Row 0 is the titles, so point
// i sits in row i + 1 throughout.
void CPlanRecipeDlg::RebuildGrid() {
  m_grid->DeleteAllItems();
  m_grid->SetColumnCount(3);
  m_grid->SetRowCount(1);
  m_grid->SetFixedColumnCount(1);
  m_grid->SetFixedRowCount(1);
  SetGridTitles(false);
  m_grid->Refresh();
}

// Goes by the list's selection and not by CurIndex, so callers set the selection first. It also
// resets PointCount, the unit and the mode to what the profile holds.
void CPlanRecipeDlg::FillGrid() {
  if (m_grid == nullptr || m_list == nullptr) return;
  const int sel = m_list->GetCurSel();
  if (sel < 0 || sel >= GetRecipeCount()) {
    RebuildGrid();
    return;
  }
  const CPlanRecipe& p = *WorkRecipes[static_cast<size_t>(sel)];
  PointCount = p.GetPointCount();
  ShownTimeUnit = p.TimeUnit;
  ShownEntryMode = p.EntryMode;
  m_unitBox->SetCurSel(ShownTimeUnit);
  m_modeBox->SetCurSel(ShownEntryMode);
  UpdateData(FALSE);
  m_grid->SetRowCount(PointCount + 1);
  for (int i = 0; i < PointCount; ++i) {
    const int row = i + 1;
    CString number;
    number.Format("%d", row);
    m_grid->SetItemText(row, 0, number);
    float t = 0, v = 0;
    // The row keeps its number, but its time and value cells are left as they were.
    if (!p.GetPoint(i, t, v)) continue;
    if (t >= 0) {
      float prevT = 0, prevV = 0;
      // Points hold times from the start, so the previous-point mode shows differences: points at
      // 60 s and 180 s in minutes show as 1.00 and 2.00. The first point has no predecessor and
      // shows its own time.
      if (p.EntryMode == 1 && i >= 1 && p.GetPointOrPrevious(i - 1, prevT, prevV)) t -= prevT;
      t /= UnitSeconds(p.TimeUnit);
    }
    m_grid->SetItemText(row, 1, Number("%.2f", t));
    m_grid->SetItemText(row, 2, Number("%.3f", v));
  }
  m_grid->Refresh();
}

// Writes the grid's texts into the profile at CurIndex, the reverse of FillGrid. Pass sort only
// when the rows are no longer needed, because sorting changes which point belongs to which row.
void CPlanRecipeDlg::FlushGrid(bool sort) {
  CPlanRecipe* p = Current();
  if (p == nullptr || m_grid == nullptr) return;
  for (int row = 1; row < m_grid->GetRowCount(); ++row) {
    float t = ReadNumber(m_grid->GetItemText(row, 1));
    const float v = ReadNumber(m_grid->GetItemText(row, 2));
    // A negative time is stored as it stands, with neither unit nor previous point applied, just
    // as FillGrid shows it.
    if (t >= 0) {
      t *= UnitSeconds(ShownTimeUnit);
      float prevT = 0, prevV = 0;
      // Row r is point r - 1, so its predecessor is point r - 2, which this loop has already
      // stored as a time from the start. Rows must therefore be taken from top to bottom: 1.00 and
      // 2.00 minutes become 60 s, then 120 + 60 = 180 s.
      if (ShownEntryMode == 1 && row >= 2 && p->GetPointOrPrevious(row - 2, prevT, prevV)) t += prevT;
    }
    p->SetPoint(row - 1, t, v);
  }
  p->TimeUnit = ShownTimeUnit;
  p->EntryMode = ShownEntryMode;
  if (sort) p->SortPoints();
}

// ---------------------------------------------------------------------------
// Profiles

bool CPlanRecipeDlg::NameTaken(const CString& name, int except) const {
  for (int i = 0; i < GetRecipeCount(); ++i) {
    if (i != except && WorkRecipes[static_cast<size_t>(i)]->Name.CompareNoCase(name) == 0) return true;
  }
  return false;
}

// `name` is set only when the name dialog ends with IDOK.
bool CPlanRecipeDlg::AskName(const CString& initial, CString& name) {
  CPlanPointNameDlg dlg(GetSafeHwnd(), &m_input);
  dlg.Name = initial;
  if (m_nameHook) dlg.SetInitHook(m_nameHook);
  if (dlg.DoModal() != IDOK) return false;
  name = dlg.Name;
  return true;
}

// Lists a profile appended to the working copies and selects it.
void CPlanRecipeDlg::SelectProfile(int index) {
  // CurIndex follows the list only if the selection succeeded; otherwise it becomes -1 and no
  // profile is edited.
  CurIndex = m_list->SetCurSel(index) == LB_ERR ? -1 : index;
  FillGrid();
  Modified = true;
}

void CPlanRecipeDlg::OnAdd() {
  // SelectProfile refills the grid for the new profile, so the current texts are stored first.
  FlushGrid(false);
  CString name;
  if (!AskName(GbkFromUtf8("未命名"), name)) return;
  if (NameTaken(name, -1)) {
    plandlg::Ask(GetSafeHwnd(), kNameExistsUtf8, MB_OK);
    return;
  }
  auto recipe = std::make_unique<CPlanRecipe>();
  recipe->Name = name;
  // The profile has to be in WorkRecipes before SelectProfile runs, since FillGrid looks it up by
  // the new list position.
  WorkRecipes.push_back(std::move(recipe));
  SelectProfile(m_list->AddString(name));
}

void CPlanRecipeDlg::OnCopy() {
  // Flushing first lets the copy include what was just entered in the grid.
  FlushGrid(false);
  const CPlanRecipe* source = Current();
  if (source == nullptr) return;
  const CString base = source->Name + GbkFromUtf8("复件");
  CString name = base;
  // Tries the plain suffix, then the suffix with 1, 2 and so on. With N profiles that makes N + 2
  // different names of which at most N are taken, so the loop ends on a free one.
  for (int n = 1; NameTaken(name, -1) && n <= GetRecipeCount() + 1; ++n) {
    name = base;
    name.AppendFormat("%d", n);
  }
  auto recipe = std::make_unique<CPlanRecipe>(*source);
  recipe->Name = name;
  WorkRecipes.push_back(std::move(recipe));
  SelectProfile(m_list->AddString(name));
}

void CPlanRecipeDlg::OnDelete() {
  FlushGrid(false);
  if (Current() == nullptr) return;
  const int index = CurIndex;
  WorkRecipes.erase(WorkRecipes.begin() + index);
  m_list->DeleteString(index);
  int next = -1;
  // The profile that moved up into the gap is selected, or the new last one if the end was
  // deleted. Of three profiles, deleting index 0 selects 0 and deleting index 2 selects 1;
  // deleting the only one leaves -1 and an empty grid.
  if (index < GetRecipeCount()) next = index;
  else if (index - 1 >= 0) next = index - 1;
  m_list->SetCurSel(next);
  CurIndex = next >= 0 && m_list->GetCurSel() == next ? next : -1;
  FillGrid();
  Modified = true;
}

void CPlanRecipeDlg::OnRename() {
  CPlanRecipe* p = Current();
  if (p == nullptr) return;
  CString name;
  if (!AskName(p->Name, name)) return;
  // Names differing only in case count as the same, so such an entry changes nothing.
  if (name.CompareNoCase(p->Name) == 0) return;
  if (NameTaken(name, CurIndex)) {
    plandlg::Ask(GetSafeHwnd(), kNameExistsUtf8, MB_OK);
    return;
  }
  p->Name = name;
  // The entry is replaced at the same position to stay in step with WorkRecipes, then selected
  // again. The grid is not refilled, so its unsaved texts stay valid.
  m_list->DeleteString(CurIndex);
  m_list->InsertString(CurIndex, name);
  if (m_list->SetCurSel(CurIndex) == LB_ERR) CurIndex = -1;
  Modified = true;
}

void CPlanRecipeDlg::OnListSelChange() {
  const int sel = m_list->GetCurSel();
  if (sel == CurIndex) return;
  // The list has already moved on, but CurIndex still names the profile the grid shows, so the
  // texts go to the right one. Setting CurIndex before this flush would overwrite the newly
  // selected profile.
  FlushGrid(true);
  CurIndex = sel;
  // Drops the old rows first, because FillGrid leaves cells untouched for a point it cannot read.
  RebuildGrid();
  FillGrid();
}

// The cells keep their texts, and the next flush reads them by the new choice: 2.00 entered as
// minutes is 120 s, and 7200 s once hours are chosen.
void CPlanRecipeDlg::OnBoxChange(int id) {
  CComboBox* box = id == kIdUnitBox ? m_unitBox : m_modeBox;
  const int sel = box->GetCurSel();
  if (sel < 0) return;
  int& shown = id == kIdUnitBox ? ShownTimeUnit : ShownEntryMode;
  shown = sel;
  CPlanRecipe* p = Current();
  if (p == nullptr) return;
  std::int32_t& stored = id == kIdUnitBox ? p->TimeUnit : p->EntryMode;
  if (stored != sel) Modified = true;
  stored = sel;
}

// ---------------------------------------------------------------------------
// Points

int CPlanRecipeDlg::SelectedRow() const {
  if (m_grid == nullptr) return -1;
  const CCellID cell = m_grid->GetSelectedCellRange().GetTopLeft();
  if (!m_grid->IsValid(cell) || m_grid->IsCellFixed(cell.row, cell.col)) return -1;
  return cell.row;
}

void CPlanRecipeDlg::SelectRow(int row, int minCol, int maxCol) {
  m_grid->SetSelectedRange(row, minCol, row, maxCol, true);
}

void CPlanRecipeDlg::OnAddPoint() {
  FlushGrid(false);
  CPlanRecipe* p = Current();
  if (p == nullptr) return;
  const CCellRange selection = m_grid->GetSelectedCellRange();
  const int selected = SelectedRow();
  int row = -1;
  // The new row goes below the selected one. With no selection, or with the last row selected, the
  // insert without a position is used instead.
  if (selected >= 1 && selected + 1 < m_grid->GetRowCount()) row = m_grid->InsertRow(CString(), selected + 1);
  if (row < 0) row = m_grid->InsertRow(CString());
  if (row < 0) return;
  m_grid->SetItemText(row, 1, "0.00");
  m_grid->SetItemText(row, 2, "0.000");
  // The profile gets its new point at the same place before the next flush; otherwise each later
  // row would be written one point off. With intervals of 60 and 120 s, adding after row 1 gives
  // times of 60, 60 and 180 s.
  p->InsertPoint(row - 1);
  FlushGrid(false);
  // Rewrites the row numbers, which the inserted row has shifted.
  FillGrid();
  if (selected >= 1) SelectRow(selected, selection.minCol, selection.maxCol);
  Modified = true;
}

void CPlanRecipeDlg::OnDeletePoint() {
  FlushGrid(false);
  CPlanRecipe* p = Current();
  const int row = SelectedRow();
  if (p == nullptr || row < 1) return;
  const CCellRange selection = m_grid->GetSelectedCellRange();
  p->DeletePoint(row - 1);
  // Previous-point times are worked out anew from the remaining points, so the row after the
  // deleted one can show a different interval.
  FillGrid();
  // The same row number stays selected, now holding the next point; after deleting the last point
  // the new last row is taken.
  if (row < m_grid->GetRowCount()) SelectRow(row, selection.minCol, selection.maxCol);
  else if (m_grid->GetRowCount() > 1) SelectRow(m_grid->GetRowCount() - 1, selection.minCol, selection.maxCol);
  Modified = true;
}

// Exchanges the time and value texts of the selected row with those of the
// row `step` away (-1 up, 1 down) and selects that one.
void CPlanRecipeDlg::OnMovePoint(int step) {
  FlushGrid(false);
  const int row = SelectedRow();
  if (Current() == nullptr || row < 1) return;
  const int other = row + step;
  if (other < 1 || other >= m_grid->GetRowCount()) return;
  const CCellRange selection = m_grid->GetSelectedCellRange();
  for (int col = 1; col <= 2; ++col) {
    const CString a = m_grid->GetItemText(row, col);
    m_grid->SetItemText(row, col, m_grid->GetItemText(other, col));
    m_grid->SetItemText(other, col, a);
  }
  // Stores the exchanged texts in their new order. In previous-point mode the intervals trade
  // places: 60 and 120 s, stored as 60 and 180, become 120 and 180.
  FlushGrid(false);
  m_grid->RedrawRow(row);
  m_grid->RedrawRow(other);
  SelectRow(other, selection.minCol, selection.maxCol);
  Modified = true;
}

void CPlanRecipeDlg::OnCellEditStarted(int row, int col) {
  if (m_grid == nullptr) return;
  double value = 0.0;
  const double initial = ReadNumber(m_grid->GetItemText(row, col));
  if ((col == 1 || col == 2) && plandlg::EnterNumber(m_input, GetSafeHwnd(), initial, -kCellLimit, kCellLimit, value)) {
    // The value goes into the cell only; the profile receives it at the next flush. A cancelled
    // entry leaves the text as it was.
    m_grid->SetItemText(row, col, Number(col == 1 ? "%.2f" : "%.3f", value));
    m_grid->RedrawCell(row, col);
    Modified = true;
  }
  // The cell's text is the keypad's: the grid's own editor is closed
  // without storing, so nothing typed reaches the cell.
  m_grid->EndEditing(false);
}

void CPlanRecipeDlg::OnPointCountClicked() {
  if (Current() == nullptr) return;
  double value = 0.0;
  if (!plandlg::EnterNumber(m_input, GetSafeHwnd(), PointCount, 0.0, kMaxPointCount, value)) return;
  // Any fraction is cut off, so 5.9 gives 5.
  PointCount = static_cast<int>(value);
  // The old rows are stored before the resize, while the grid and the profile still have matching
  // counts.
  FlushGrid(false);
  Current()->SetPointCount(PointCount);
  FillGrid();
  Modified = true;
}

void CPlanRecipeDlg::OnPointCountEnter() {
  // Fetches the typed text into PointCount; text that is not a whole number gets a message and
  // changes nothing.
  if (!UpdateData(TRUE)) {
    plandlg::Ask(GetSafeHwnd(), "请输入一个整数。", MB_OK);
    return;
  }
  if (PointCount < 0) return;
  FlushGrid(false);
  CPlanRecipe* p = Current();
  if (p == nullptr) return;
  const int before = p->GetPointCount();
  const int asked = PointCount;
  p->SetPointCount(asked);
  // A count that changed is a change even when the valid points happen to
  // number the count asked for.
  if (p->GetValidCount() != asked || p->GetPointCount() != before) Modified = true;
  FillGrid();
}

// ---------------------------------------------------------------------------
// Commands

BOOL CPlanRecipeDlg::OnCommand(WORD id, WORD code, HWND) {
  switch (id) {
    case kIdList:
      if (code == LBN_SELCHANGE) OnListSelChange();
      else if (code == LBN_DBLCLK) OnRename();
      return TRUE;
    case kIdUnitBox:
    case kIdModeBox:
      if (code == CBN_SELCHANGE) OnBoxChange(id);
      return TRUE;
    default:
      break;
  }
  // List and box notifications are handled above because their codes differ from a button click;
  // from here on only clicks count.
  if (code != BN_CLICKED) return FALSE;
  switch (id) {
    case kIdAdd: OnAdd(); return TRUE;
    case kIdDelete: OnDelete(); return TRUE;
    case kIdRename: OnRename(); return TRUE;
    case kIdCopy: OnCopy(); return TRUE;
    case kIdAddPoint: OnAddPoint(); return TRUE;
    case kIdDeletePoint: OnDeletePoint(); return TRUE;
    case kIdUp: OnMovePoint(-1); return TRUE;
    case kIdDown: OnMovePoint(1); return TRUE;
    // These two buttons are hidden at start, and their commands are taken without effect.
    case kIdPreview:
    case kIdHelp: return TRUE;
    default: return FALSE;
  }
}

LRESULT CPlanRecipeDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && lParam != 0) {
    const auto* nm = reinterpret_cast<const NM_GRIDVIEW*>(lParam);
    // The row and column are read only once the sender is known to be the grid; another control's
    // notification need not carry them.
    if (m_grid != nullptr && nm->hdr.hwndFrom == m_grid->GetSafeHwnd() && nm->hdr.code == GVN_EDITSTARTED) {
      OnCellEditStarted(nm->iRow, nm->iColumn);
      return 0;
    }
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

void CPlanRecipeDlg::OnOK() {
  // Enter in the point-count box resizes the profile and keeps the dialog open.
  if (::GetFocus() != nullptr && ::GetFocus() == GetDlgItemHwnd(kIdPointCount)) {
    OnPointCountEnter();
    return;
  }
  // Stores and sorts before the question, so the working copies are complete when the caller
  // copies them back. Answering no ends as a cancel, which keeps the caller's profiles unchanged.
  FlushGrid(true);
  if (Modified && plandlg::Ask(GetSafeHwnd(), "是否保存更改?", MB_YESNO) != IDYES) {
    EndDialog(IDCANCEL);
    return;
  }
  EndDialog(IDOK);
}

// Ends without asking, even after changes; the edits stay in the working copies.
void CPlanRecipeDlg::OnCancel() { EndDialog(IDCANCEL); }
