/*
 * Loads the history table from its two stored forms and gives access to cells by row and column.
 * After the columns are read, each load hands the table's data and history services to the cells
 * and rebuilds the scroll button records. Cells are held by column while the row count comes from
 * the row bottoms, so a column may hold fewer cells than the table has rows, and a lookup can
 * return null inside the table.
 */
#include "tables/HisGrid.h"

#include "graphics/GraphReader.h"
#include "os/Archive.h"
#include "os/Clock.h"
#include "tables/HisGridEdit.h"
#include "tables/TableArchive.h"
#include "tables/TableData.h"
#include "tables/TableHead.h"
#include "tables/TableStream.h"
#include "tables/TableText.h"

// -------------------------------------------------------------- column

bool CHisGridCol::LoadFromStream(CGraphReader& in) {
  if (in.IsStoring()) return true;
  std::int32_t count = 0;
  if (!in.Int32(m_nWord) || !in.Int32(m_nRight) || !in.Raw(&m_pen, 16) ||
      !in.Count(count, CHisGridCell::kMinStreamBytes))
    return false;
  return tables::LoadOwnedItems(in, count, m_cells);
}

void CHisGridCol::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  m_cells.clear();
  // A cell's archive form takes at least its three empty arrays (2 bytes
  // each), six numbers, two texts, flags and mode, borders and font.
  tables::ReadObjectArray(ar, "CHisGridCell", 3 * 2 + 6 * 4 + 2 + 8 + 32 + 60, m_cells);
  m_nWord = ar.ReadInt32();
  m_nRight = ar.ReadInt32();
  ar.Read(&m_pen, 16);
}

CHisGridCell* CHisGridCol::GetCell(std::int32_t row) const {
  if (row < 0 || row >= GetCellCount()) return nullptr;
  return m_cells[static_cast<size_t>(row)].get();
}

// --------------------------------------------------------------- table

CHisGrid::CHisGrid()
    : m_font{},
      m_pEdit(std::make_unique<CHisGridEdit>()),
      m_pData(&NoRunTableData()),
      m_history(NoRunTableData().HistoryServices()),
      m_ticks([] { return GetTickCount(); }) {}

CHisGrid::~CHisGrid() {
  // An edit still open goes back into its cell while the cells exist.
  if (m_pEdit) m_pEdit->CommitEdit();
}

// A null pointer is passed on to the cells, whose write-back then does nothing.
void CHisGrid::SetData(ITableData* data) {
  m_pData = data;
  ApplyData();
}

void CHisGrid::ApplyData() {
  for (const auto& column : m_columns) {
    for (const auto& cell : column->m_cells) {
      cell->SetData(m_pData);
      cell->services = m_history;
    }
  }
}

tables::TableHeadRefs CHisGrid::Head() {
  return tables::TableHeadRefs{m_rowBottoms, m_rowRecords, m_rcFrame, m_bPen, m_pen, m_bBrush, m_brush, m_font};
}

bool CHisGrid::LoadFromStream(CGraphReader& in) {
  if (in.IsStoring()) return true;
  std::int32_t columns = 0;
  bool ok = tables::LoadTableHead(in, Head()) && in.Count(columns, CHisGridCol::kMinStreamBytes);
  if (ok) {
    // Button records point at cells owned by the columns, so they go before the columns are
    // replaced. If the head fails to load, the old columns stay.
    m_buttons.clear();
    m_pActiveButton = nullptr;
    ok = tables::LoadOwnedItems(in, columns, m_columns);
  }
  // Also runs after a failed load, because the cells that were read remain in the table and need
  // their data pointer.
  ApplyData();
  BuildScrollButtons();
  return ok;
}

void CHisGrid::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  m_buttons.clear();
  m_pActiveButton = nullptr;
  m_columns.clear();
  tables::ReadObjectArray(ar, "CHisGridCol", 3 * 4 + 16, m_columns);
  // Comes before the head is read, so the cells are already connected if that read throws; the
  // button list is then still empty.
  ApplyData();
  tables::SerializeTableHead(ar, Head());
  BuildScrollButtons();
}

void CHisGrid::BuildScrollButtons() {
  m_buttons.clear();
  m_pActiveButton = nullptr;
  for (std::int32_t r = 0; r < GetRowCount(); ++r) {
    for (std::int32_t c = 0; c < GetColumnCount(); ++c) {
      CHisGridCell* cell = GetCell(r, c);
      if (!cell || cell->m_nDataBlockId <= 0 || cell->m_bShowButtons != 1) continue;
      if (cell->m_nMode != CHisGridCell::kModeBlock && cell->m_nMode != CHisGridCell::kModeQuery) continue;
      auto button = std::make_unique<CHisGridScrollButton>();
      button->cell = cell;
      button->row = r;
      button->column = c;
      m_buttons.push_back(std::move(button));
    }
  }
  LayoutScrollButtons();
}

CHisGridCell* CHisGrid::GetCell(std::int32_t row, std::int32_t column) const {
  if (row < 0 || row >= GetRowCount() || column < 0 || column >= GetColumnCount()) return nullptr;
  return m_columns[static_cast<size_t>(column)]->GetCell(row);
}

bool CHisGrid::GetCellText(std::int32_t row, std::int32_t column, CString& text) const {
  text.Empty();
  // The row is tested against the column's cells alone, so a cell beyond the last row bottom can
  // still be read.
  if (column < 0 || column >= GetColumnCount()) return false;
  const CHisGridCell* cell = m_columns[static_cast<size_t>(column)]->GetCell(row);
  if (!cell) return false;
  text = cell->GetText();
  return true;
}

bool CHisGrid::SetCellText(std::int32_t row, std::int32_t column, const CString& text) {
  if (column < 0 || column >= GetColumnCount()) return false;
  CHisGridCell* cell = m_columns[static_cast<size_t>(column)]->GetCell(row);
  if (!cell) return false;
  double number = 0.0;
  // Going through SetText would also register the number, but would keep the typed digits instead
  // of applying the cell's format.
  if (!text.IsEmpty() && tables::ParseDecimalText(text, number)) {
    cell->SetNumber(number);
  } else {
    cell->SetText(text);
  }
  // Success means the cell exists, whether or not its text changed.
  return true;
}

double CHisGrid::GetCellNumber(std::int32_t row, std::int32_t column) const {
  if (row < 1 || row > static_cast<std::int32_t>(m_rowRecords.size()) || column < 1 || column > GetColumnCount())
    return 0.0;
  const CHisGridCell* cell = m_columns[static_cast<size_t>(column - 1)]->GetCell(row - 1);
  // Reads the shown text, not the stored number, so rounding by the format enters the formulas:
  // 2.346 shown as "2.35" counts as 2.35.
  return cell ? tables::ParseDoublePrefix(cell->GetText().c_str()) : 0.0;
}
