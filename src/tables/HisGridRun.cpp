// The history table's run time apart from drawing: cell geometry with merged
// spans and storage blocks, hit testing and cursors, the scroll buttons with
// their hold-repeat, the update pass (expression, formula and range cells),
// the range-cell order and the reload of the storage blocks.
#include <algorithm>
#include <cstdlib>
#include <set>

#include "graphics/DrawObj.h"
#include "graphics/UpdateReasons.h"
#include "os/Clock.h"
#include "os/Sync.h"
#include "tables/GridExpression.h"
#include "tables/GridGeometry.h"
#include "tables/HisGrid.h"
#include "tables/HisGridEdit.h"
#include "tables/TableData.h"
#include "tables/TableText.h"
#include "ui/Window.h"

namespace {

// The first word of an expression cell's code is compared with these two values to choose a
// numeric or a text result; with another value the cell stays as it is.
constexpr std::uint32_t kFloatExpression = 0xFF000010;
constexpr std::uint32_t kTextExpression = 0xFF000011;
constexpr std::int32_t kNoPress = -1;
// Hold-repeat: nothing more until 800 ms after the press, single steps until
// 3000 ms, triple steps after; steps at least 201 ms apart.
constexpr std::uint32_t kRepeatDelay = 800;
constexpr std::uint32_t kFastAfter = 3000;
constexpr std::uint32_t kStepGap = 200;
// A range cell's code: function, row 1, column 1, row 2, column 2.
constexpr int kRangeCodeBytes = 20;

// Reads four bytes with the lowest first: 10 00 00 FF gives 0xFF000010. The size is not checked
// here, so the caller must make sure that offset + 3 lies inside the code.
std::uint32_t WordAt(const CByteArray& code, int offset) {
  std::uint32_t word = 0;
  for (int i = 0; i < 4; ++i) word |= static_cast<std::uint32_t>(code[offset + i]) << (8 * i);
  return word;
}

bool IsStorageMode(std::int32_t mode) { return mode == CHisGridCell::kModeBlock || mode == CHisGridCell::kModeQuery; }

bool IsBackKind(std::int32_t kind) { return kind == HISGRID_BUTTON_LEFT || kind == HISGRID_BUTTON_UP; }

// The normalised range of a range cell's code (0-based, inclusive); false
// for a code too short to hold one, or a range outside the table.
struct CellRange {
  // The defaults describe an empty range with an unknown function: the last index is below the
  // first, so loops over it do not run.
  std::int32_t function = -1;
  std::int32_t firstRow = 0, firstColumn = 0, lastRow = -1, lastColumn = -1;
};

// Corners may come in either order and are cut to the table. With 4 rows, corners 5 and 2 give
// first row 1 and last row 3. A range wholly below the table, such as 6 to 7, gives 5 and 3, which
// is empty. Code that is too short returns the defaults.
CellRange ReadRange(const CHisGridCell& cell, std::int32_t rows, std::int32_t columns) {
  CellRange range;
  if (cell.m_code.GetSize() < kRangeCodeBytes) return range;
  const auto word = [&](int i) {
    return static_cast<std::int64_t>(static_cast<std::int32_t>(WordAt(cell.m_code, 4 * i)));
  };
  range.function = static_cast<std::int32_t>(word(0));
  const std::int64_t r1 = word(1), c1 = word(2), r2 = word(3), c2 = word(4);
  // In 64 bits: corners at the ends of the 32-bit range cannot overflow.
  range.firstRow = static_cast<std::int32_t>(std::max<std::int64_t>(1, std::min(r1, r2)) - 1);
  range.lastRow =
      static_cast<std::int32_t>(std::max<std::int64_t>(0, std::min<std::int64_t>(std::max(r1, r2), rows)) - 1);
  range.firstColumn = static_cast<std::int32_t>(std::max<std::int64_t>(1, std::min(c1, c2)) - 1);
  range.lastColumn =
      static_cast<std::int32_t>(std::max<std::int64_t>(0, std::min<std::int64_t>(std::max(c1, c2), columns)) - 1);
  return range;
}

}  // namespace

// ------------------------------------------------------------ geometry

std::int32_t CHisGrid::ColumnLeft(std::int32_t column) const { return tables::GridColumnLeft(m_columns, column); }

std::int32_t CHisGrid::RowTop(std::int32_t row) const { return tables::GridRowTop(m_rowBottoms, row); }

// Finds the end of a span by walking down the first column and right along the first row while the
// id's magnitude stays the same. Ids 5, -5, -5, 0 from row 2 down end at row 4. Id 0 means no
// span. The cells inside are not looked at, so spans are taken to be rectangles.
void CHisGrid::GetSpanEnd(std::int32_t row, std::int32_t column, bool useBlockId, std::int32_t& lastRow,
                          std::int32_t& lastColumn) const {
  lastRow = row;
  lastColumn = column;
  // The magnitude in 64 bits: a damaged id may be the least 32-bit value.
  const auto idOf = [useBlockId](const CHisGridCell* cell) -> std::int64_t {
    return cell ? std::abs(std::int64_t{useBlockId ? cell->m_nDataBlockId : cell->m_nMergeId}) : 0;
  };
  const std::int64_t id = idOf(GetCell(row, column));
  if (id == 0) return;
  while (lastRow + 1 < GetRowCount() && idOf(GetCell(lastRow + 1, column)) == id) ++lastRow;
  while (lastColumn + 1 < GetColumnCount() && idOf(GetCell(row, lastColumn + 1)) == id) ++lastColumn;
}

CRect CHisGrid::GetCellRect(std::int32_t row, std::int32_t column, bool useBlockId) const {
  const CHisGridCell* cell = GetCell(row, column);
  // A negative merge id marks a cell covered by another one; it has no rectangle of its own, even
  // when the span is asked for by block id.
  if (!cell || cell->m_nMergeId < 0) return CRect(0, 0, 0, 0);
  std::int32_t lastRow = row, lastColumn = column;
  GetSpanEnd(row, column, useBlockId, lastRow, lastColumn);
  CRect rc = tables::GridSpanRect(m_columns, m_rowBottoms, row, column, lastRow, lastColumn);
  // The span is computed relative to the table's corner; this moves it to where the frame stands.
  rc.OffsetRect(m_rcFrame.left, m_rcFrame.top);
  return rc;
}

// Covered cells are skipped, so a point on a merged area finds the cell that owns it. row and
// column are written on a hit and keep the caller's values otherwise.
CHisGridCell* CHisGrid::HitTestCell(POINT point, std::int32_t& row, std::int32_t& column) const {
  for (std::int32_t r = 0; r < GetRowCount(); ++r) {
    for (std::int32_t c = 0; c < GetColumnCount(); ++c) {
      CHisGridCell* cell = GetCell(r, c);
      if (!cell || cell->m_nMergeId < 0) continue;
      if (!GetCellRect(r, c, false).PtInRect(point)) continue;
      row = r;
      column = c;
      return cell;
    }
  }
  return nullptr;
}

// Sets the zone that reacts to the mouse for every button. Blocks whose records run down use the
// right half of their last column; the others use the bottom half of their last row. With a last
// column 60 wide ending at x = 200, the zone starts at 170. It must run again after sizes, spans
// or the frame change, since the rectangles are stored.
void CHisGrid::LayoutScrollButtons() {
  for (const auto& button : m_buttons) {
    button->block = GetCellRect(button->row, button->column, true);
    button->hit = button->block;
    std::int32_t er = button->row, ec = button->column;
    GetSpanEnd(button->row, button->column, true, er, ec);
    const CHisGridCell& cell = *button->cell;
    CRect& hit = button->hit;
    // In 64 bits: the widths and heights come from the record.
    if (cell.m_bRecordsDown == 1 && IsStorageMode(cell.m_nMode)) {
      const std::int64_t width = std::int64_t{ColumnLeft(ec + 1)} - ColumnLeft(ec);
      hit.left = ec == 0 ? ClampedSum(hit.left, hit.Width() / 2) : ClampedSum(hit.right, -(width / 2));
    } else {
      const std::int64_t height = std::int64_t{RowTop(er + 1)} - RowTop(er);
      hit.top = er == 0 ? ClampedSum(hit.top, hit.Height() / 2) : ClampedSum(hit.bottom, -(height / 2));
    }
  }
}

// Besides choosing the cursor, this selects the button that Update later scrolls, so it has to
// follow the mouse before a press is handled.
HCURSOR CHisGrid::GetCursorAt(std::int32_t x, std::int32_t y) {
  // The old button loses its direction first; otherwise it would keep one after the mouse has
  // moved away.
  if (m_pActiveButton) m_pActiveButton->kind = HISGRID_BUTTON_NONE;
  m_pActiveButton = nullptr;
  const POINT pt{x, y};
  std::int32_t row = 0, column = 0;
  const CHisGridCell* cell = HitTestCell(pt, row, column);
  if (!cell) return LoadCursor(IDC_ARROW);
  for (const auto& button : m_buttons) {
    if (button->hit.PtInRect(pt)) {
      m_pActiveButton = button.get();
      break;
    }
  }
  if (!m_pActiveButton) return LoadCursor(cell->m_bEditable == 1 ? IDC_DRAWOBJ_HAND : IDC_ARROW);
  CHisGridScrollButton& button = *m_pActiveButton;
  const CRect& hit = button.hit;
  const CHisGridCell& master = *button.cell;
  if (master.m_bRecordsDown == 1 && IsStorageMode(master.m_nMode)) {
    // The zone is split again to get the direction: with top 80 and height 40, y = 99 means up and
    // y = 100 means down.
    const bool upper = y < ClampedSum(hit.top, hit.Height() / 2);
    button.kind = upper ? HISGRID_BUTTON_UP : HISGRID_BUTTON_DOWN;
    return LoadCursor(upper ? IDC_HISGRID_UP : IDC_HISGRID_DOWN);
  }
  const bool left = x < ClampedSum(hit.left, hit.Width() / 2);
  button.kind = left ? HISGRID_BUTTON_LEFT : HISGRID_BUTTON_RIGHT;
  return LoadCursor(left ? IDC_HISGRID_LEFT : IDC_HISGRID_RIGHT);
}

// -------------------------------------------------------- update pass

std::int32_t CHisGrid::HoldRepeat() {
  // Needs an active button; Update checks that before it calls.
  CHisGridScrollButton& button = *m_pActiveButton;
  // A button that was not pressed itself (the press began elsewhere) does
  // not repeat.
  if (button.pressTick == kNoPress || button.kind == HISGRID_BUTTON_NONE) return 0;
  const std::uint32_t now = m_ticks();
  // Unsigned subtraction gives the right span even when the tick counter wraps: a press at
  // 0xFFFFFF00 and a present tick of 0x300 give 1024 ms.
  const std::uint32_t held = now - static_cast<std::uint32_t>(button.pressTick);
  std::int32_t step = 0;
  // Both limits belong to the slower side: 800 ms gives no step, 801 gives 1, 3000 still 1, and
  // 3001 gives 3.
  if (held > kRepeatDelay) step = held <= kFastAfter ? 1 : 3;
  if (IsBackKind(button.kind)) step = -step;
  if (step == 0 || now - static_cast<std::uint32_t>(button.lastStepTick) <= kStepGap) return 0;
  button.lastStepTick = static_cast<std::int32_t>(now);
  button.cell->ScrollRows(*this, step);
  return 1;
}

std::int32_t CHisGrid::OpenEditor(IHisGridView* view) {
  std::int32_t row = 0, column = 0;
  CHisGridCell* cell = HitTestCell(m_ptLastMouse, row, column);
  // The answer is 1 with or without an editable cell, so a click asks for a redraw in both cases.
  if (!cell || cell->m_bEditable != 1) return 1;
  CRect rc = GetCellRect(row, column, false);
  if (view) {
    const POINT scroll = view->GetScrollPosition();
    // Cell rectangles are in table coordinates while the editor is a child window, so the scroll
    // position is taken off: x = 300 scrolled by 120 becomes 180.
    rc.OffsetRect(-scroll.x, -scroll.y);
  }
  // The one editor is shared by the whole table. An edit still open is written to its own cell
  // before BeginEdit replaces the cell and text.
  m_pEdit->CommitEdit();
  m_pEdit->BeginEdit(cell, rc);
  CWnd* parent = view ? view->GetEditorParent() : nullptr;
  // BeginEdit has already shrunk rc, so the field is created inside the cell's border.
  if (parent && m_pEdit->CreateIn(parent, rc, IDC_HISGRID_EDIT)) m_pEdit->SetFocus();
  return 1;
}

// Works out an expression or formula cell and passes on what SetText or SetNumber answers, which
// callers use as the redraw flag. On a failed evaluation it answers false and the cell keeps its
// former text.
bool CHisGrid::EvaluateCell(CHisGridCell& cell) {
  if (cell.m_nMode == CHisGridCell::kModeExpression) {
    if (cell.m_code.GetSize() < 4 || !m_pData) return false;
    const std::uint32_t kind = WordAt(cell.m_code, 0);
    if (kind == kFloatExpression) {
      float value = 0.0f;
      if (m_pData->EvalExpression(cell.m_code, value) != 0 || cell.m_nDisplay == CHisGridCell::kHideNumbers)
        return false;
      // With a format the value is stored as a number; without one it selects the text the cell
      // has for that value.
      if (!cell.m_strFormat.IsEmpty()) return cell.SetNumber(value);
      return cell.SetText(cell.GetPartForValue(value));
    }
    if (kind == kTextExpression) {
      CString text;
      m_pData->EvalStringExpression(cell.m_code, text);
      return cell.SetText(text);
    }
    return false;
  }
  if (cell.m_nMode == CHisGridCell::kModeFormula) {
    const CGridExpression* expression = cell.ParsedFormula(this, m_pData);
    double value = 0.0;
    // A formula that lacks one of its operands is not written, so no partial result appears.
    if (!expression || !expression->EvaluateAllFound(value)) return false;
    return cell.SetNumber(value);
  }
  return false;
}

// Handles one event or timer pass and answers 1 when the table needs drawing. A press on a button
// and a repeat step end the pass early; a click on a cell goes to the editor. What remains
// restores pages and evaluates cells.
std::int32_t CHisGrid::Update(IHisGridView* view, std::int32_t reason) {
  if (reason == kReasonPress) {
    m_bPressed = 1;
    if (m_pActiveButton && m_pActiveButton->kind != HISGRID_BUTTON_NONE) {
      CHisGridScrollButton& button = *m_pActiveButton;
      // No press is noted while ScrollRows runs, and the clock is read after it, so a slow scroll
      // does not use up the delay before repeating.
      button.pressTick = kNoPress;
      button.cell->ScrollRows(*this, IsBackKind(button.kind) ? -1 : 1);
      const std::uint32_t now = m_ticks();
      button.pressTick = static_cast<std::int32_t>(now);
      button.lastStepTick = static_cast<std::int32_t>(now);
      return 1;
    }
  } else if (reason == kReasonOpened) {
    BuildRangeOrder();
  } else if (reason == kReasonClick || reason == kReasonRelease) {
    m_bPressed = 0;
    if (m_pActiveButton) m_pActiveButton->pressTick = kNoPress;
  } else if (m_bPressed && m_pActiveButton && HoldRepeat()) {
    return 1;
  }

  // An edit that ended since the last pass changed a cell behind the view.
  std::int32_t redraw = m_pEdit->TakeShownTextChange() ? 1 : 0;
  if (m_bFirstUpdate) {
    m_bFirstUpdate = 0;
    BuildRangeOrder();
    // When the reason is the opening itself, the reload is left to the check further down, so the
    // blocks are not queried twice in one pass.
    if (reason != kReasonOpened && ReloadStoredCells()) redraw = 1;
  }
  // OpenEditor answers 1 on every path, so a redraw already noted above is not lost by returning
  // here.
  if (reason == kReasonClick && !m_pActiveButton) return OpenEditor(view);
  if (reason == kReasonOpened && ReloadStoredCells()) redraw = 1;

  // Screen pages come back before the evaluation, so that formulas and ranges do not work from a
  // printed page.
  if (RestoreScreenPages()) redraw = 1;
  if (EvaluateCells(false)) redraw = 1;
  return redraw;
}

// Goes through expression and formula cells first and range cells after them, so that ranges read
// the values of this pass. The range cells run in both modes; formulasOnly leaves out just the
// expression cells.
bool CHisGrid::EvaluateCells(bool formulasOnly) {
  bool changed = false;
  for (std::int32_t r = 0; r < GetRowCount(); ++r) {
    for (std::int32_t c = 0; c < GetColumnCount(); ++c) {
      CHisGridCell* cell = GetCell(r, c);
      // A negative block id marks a cell that lies under a storage block, so it is not evaluated
      // on its own.
      if (!cell || cell->m_nDataBlockId < 0 || cell->m_nDisplay == CHisGridCell::kNeverEvaluated) continue;
      if (formulasOnly && cell->m_nMode != CHisGridCell::kModeFormula) continue;
      if (EvaluateCell(*cell)) changed = true;
    }
  }
  for (CHisGridCell* cell : m_rangeCells) {
    CString text;
    EvalRangeCell(*cell, text);
    if (cell->SetText(text)) changed = true;
  }
  return changed;
}

bool CHisGrid::RestoreScreenPages() {
  // The blocks of a print job show its pages until the job has ended (the
  // page number is 0 again); then each shows its own page again, from the
  // window kept at the job's start, or scrolled to anew when none was kept.
  if (!m_bShowsPrintedPage || (m_pData && m_pData->GetPageNumber() != 0)) return false;
  m_bShowsPrintedPage = 0;
  for (const auto& button : m_buttons) {
    if (!button->cell->RestoreScreenPage(*this)) button->cell->ShowScrolledPage(*this);
  }
  return true;
}

// --------------------------------------------------------- range cells

void CHisGrid::EvalRangeCell(const CHisGridCell& cell, CString& text) const {
  // Emptied at once, because a cell that hides numbers returns below without setting a text.
  text.Empty();
  const CellRange range = ReadRange(cell, GetRowCount(), GetColumnCount());
  double sum = 0.0, most = 0.0, least = 0.0;
  std::int32_t count = 0;
  for (std::int32_t r = range.firstRow; r <= range.lastRow; ++r) {
    for (std::int32_t c = range.firstColumn; c <= range.lastColumn; ++c) {
      const CHisGridCell* other = GetCell(r, c);
      double value = 0.0;
      // Cells without a number are left out and do not count as 0: for 4, a word and 10 the sum is
      // 14, the average 7, the largest 10 and the smallest 4.
      if (!other || !other->GetNumber(value)) continue;
      sum += value;
      // The first number found replaces the starting 0; otherwise -5 and -3 would give 0 as the
      // largest value and not -3.
      most = count == 0 ? value : std::max(most, value);
      least = count == 0 ? value : std::min(least, value);
      ++count;
    }
  }
  double value = 0.0;
  switch (range.function) {
    case 0:
      value = sum;
      break;
    case 1:
      // The test on count avoids a division by zero for a range without numbers. The division is
      // done in single precision.
      value = count ? static_cast<float>(sum) / static_cast<float>(count) : 0.0;
      break;
    case 2:
      value = most;
      break;
    case 3:
      value = least;
      break;
    default:
      // Code too short to hold a range has function -1 and ends here too, with the value 0.
      value = 0.0;
      break;
  }
  if (cell.m_nDisplay == CHisGridCell::kHideNumbers) return;
  text = cell.m_strFormat.IsEmpty() ? cell.GetPartForValue(value) : tables::FormatNumber(cell.m_strFormat, value);
}

// A cell is ready when all range cells inside its range stand before the given position in
// m_rangeCells. A range that contains its own cell is therefore not ready, as the cell stands at
// that position itself.
bool CHisGrid::IsRangeReady(const CHisGridCell* cell, size_t position) const {
  const CellRange range = ReadRange(*cell, GetRowCount(), GetColumnCount());
  const auto before = m_rangeCells.begin() + static_cast<std::ptrdiff_t>(std::min(position, m_rangeCells.size()));
  for (std::int32_t r = range.firstRow; r <= range.lastRow; ++r) {
    for (std::int32_t c = range.firstColumn; c <= range.lastColumn; ++c) {
      const CHisGridCell* other = GetCell(r, c);
      if (!other || other->m_nMode != CHisGridCell::kModeRange) continue;
      if (std::find(m_rangeCells.begin(), before, other) == before) return false;
    }
  }
  return true;
}

// Collects the range cells outside storage blocks, row by row, and then reorders them. The list
// holds plain pointers to cells, so it must be rebuilt when cells are replaced.
void CHisGrid::BuildRangeOrder() {
  m_rangeCells.clear();
  for (std::int32_t r = 0; r < GetRowCount(); ++r) {
    for (std::int32_t c = 0; c < GetColumnCount(); ++c) {
      CHisGridCell* cell = GetCell(r, c);
      if (cell && cell->m_nDataBlockId == 0 && cell->m_nMode == CHisGridCell::kModeRange) m_rangeCells.push_back(cell);
    }
  }
  // Each cell moves to the end at most once, so the walk ends; a second
  // need to move is a cycle, and the rest keeps its order.
  std::set<const CHisGridCell*> moved;
  size_t i = 0;
  while (i < m_rangeCells.size()) {
    CHisGridCell* cell = m_rangeCells[i];
    if (IsRangeReady(cell, i)) {
      ++i;
      continue;
    }
    if (!moved.insert(cell).second) break;
    // The index stays where it is because the next cell slides into this place. If A reads B and
    // the list is A, B, then A moves behind B and both pass.
    m_rangeCells.erase(m_rangeCells.begin() + static_cast<std::ptrdiff_t>(i));
    m_rangeCells.push_back(cell);
  }
}

// ------------------------------------------------------ storage blocks

void CHisGrid::SetHistoryServices(const HisQueryServices& services) {
  // Stored before ApplyData runs; storage cells receive the services when they are reloaded.
  m_history = services;
  ApplyData();
}

// Queries the storage again for each block, starting from the cell with the positive block id. The
// answer tells whether there was a block at all, not whether its data changed.
bool CHisGrid::ReloadStoredCells() {
  bool any = false;
  for (std::int32_t r = 0; r < GetRowCount(); ++r) {
    for (std::int32_t c = 0; c < GetColumnCount(); ++c) {
      CHisGridCell* cell = GetCell(r, c);
      if (!cell || cell->m_nDataBlockId <= 0 || !IsStorageMode(cell->m_nMode)) continue;
      ReloadCell(*cell, r, c);
      any = true;
    }
  }
  return any;
}

void CHisGrid::ReloadCell(CHisGridCell& cell, std::int32_t row, std::int32_t column) {
  std::int32_t lastRow = row, lastColumn = column;
  // The span is measured by block id, not by merge id, since the query fills the whole block.
  GetSpanEnd(row, column, true, lastRow, lastColumn);
  cell.services = m_history;
  // A page kept from before the reload belongs to the old records and must not be restored over
  // the new ones.
  cell.ForgetScreenPage();
  try {
    cell.QueryGridRows(row, column, lastRow, lastColumn);
  } catch (...) {
    // A storage fault leaves the block without records; the table goes on.
    cell.ClearRows();
  }
  // Step 0 keeps the position and runs after a failed query as well, so the block also follows the
  // cleared records.
  cell.ScrollRows(*this, 0);
}

// Message form of the reload: both parameters carry pointers, and both objects must live until the
// event is set. The event is set after the reload, and also when the table is null, so a waiting
// thread is released in either case.
LRESULT ReloadHistoryTableRequest(WPARAM event, LPARAM table) {
  if (auto* grid = reinterpret_cast<CHisGrid*>(table)) grid->ReloadStoredCells();
  if (auto* done = reinterpret_cast<CEvent*>(event)) done->SetEvent();
  return 0;
}
