/*
 * Loads a table of columns and cells, keeps the text of its expression cells current, and paints
 * it. The stream and archive loaders fill the same members, but read the head and the columns in
 * opposite orders. Each cell works out its display rule from its text at load time, and Update
 * then overwrites that text with evaluated results, so the rule must be derived before the first
 * Update. Drawing reads the stored texts and evaluates nothing. Row bottoms and column right edges
 * are relative to the table rectangle, whose corner is added when coordinates go to the device.
 */
#include "tables/Grid.h"

#include <cmath>
#include <cstdlib>

#include "gdi/Dc.h"
#include "gdi/Font.h"
#include "gdi/SoftArc.h"
#include "graphics/DrawObj.h"
#include "graphics/GraphReader.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "tables/TableArchive.h"
#include "tables/GridGeometry.h"
#include "tables/TableData.h"
#include "tables/TableHead.h"
#include "tables/TableStream.h"
#include "tables/TableText.h"

namespace {

constexpr std::uint32_t kFloatExpression = 0xFF000010;
constexpr std::uint32_t kTextExpression = 0xFF000011;
// Least stream bytes of a column and a cell.
constexpr std::int32_t kColumnBytes = 4 + 4 + 16 + 4;
// An empty cell takes 36 bytes: merge id 4, two line flags 2 each, alignment, two colours and
// value mode 16, then 4 each for the lengths of the two texts and of the code.
constexpr std::int32_t kCellBytes = 4 + 2 + 2 + 4 * 4 + 4 + 4 + 4;
// A fixed-point display takes at most this many blanks after the number.
constexpr std::int32_t kMaxFreeBlanks = 10;

// Assembles the word low byte first, so the bytes 10 00 00 FF give 0xFF000010. Code shorter than
// four bytes gives 0, which matches neither expression kind.
std::uint32_t FirstWord(const CByteArray& code) {
  if (code.GetSize() < 4) return 0;
  std::uint32_t word = 0;
  for (int i = 0; i < 4; ++i) word |= static_cast<std::uint32_t>(code[i]) << (8 * i);
  return word;
}

// The flag is 16 bits in the stream and 32 in memory. It is widened without sign and keeps its old
// value when the read fails.
bool ReadFlag(CGraphReader& in, std::int32_t& flag) {
  std::uint16_t word = 0;
  if (!in.Word(word)) return false;
  flag = word;
  return true;
}

// Pens that run short of a line's ends by (width - 1), at most `most`.
std::int32_t LineInset(const LOGPEN& pen, std::int32_t most) {
  // Computed in 64 bits because the width comes from raw pen bytes and may be the most negative
  // int. With a bound of 2, width 1 gives 0, width 2 gives 1 and width 5 gives 2.
  const std::int64_t inset = std::int64_t{pen.lopnWidth.x} - 1;
  if (inset < 0) return 0;
  return inset > most ? most : static_cast<std::int32_t>(inset);
}

}  // namespace

// ---------------------------------------------------------------- cell

bool CGridCell::LoadFromStream(CGraphReader& in) {
  if (in.IsStoring()) return true;
  // The order of the calls is the stream layout. The chain stops at the first failed read, so the
  // later fields keep their former values.
  const bool ok = in.Int32(m_nMergeId) && ReadFlag(in, m_bBottomLine) && ReadFlag(in, m_bRightLine) &&
                  in.Int32(m_nAlign) && in.UInt32(m_crText) && in.UInt32(m_crBack) && in.Int32(m_nValueMode) &&
                  in.Text(m_strText) && in.Text(m_strText2) && in.ByteBlock(m_code);
  // Runs after a failed read too, so that the rule matches whatever text the cell now holds.
  DeriveDisplayRule();
  return ok;
}

void CGridCell::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  m_nMergeId = ar.ReadInt32();
  m_bBottomLine = ar.ReadWord();
  m_bRightLine = ar.ReadWord();
  m_nAlign = ar.ReadInt32();
  m_crText = ar.ReadUInt32();
  m_crBack = ar.ReadUInt32();
  m_nValueMode = ar.ReadInt32();
  m_strText = ar.ReadString();
  m_strText2 = ar.ReadString();
  tables::ReadCountedBytes(ar, m_code);
  DeriveDisplayRule();
}

// Reads the text as two parts around the first bar. "2|3" selects a fixed-point format, "ON|OFF" a
// pair of texts, and a missing bar or a blank part the general format. Call it only while
// m_strText still holds the loaded text: once Update has stored a result such as "ON", the bar is
// gone and the rule would fall back to "%g ".
void CGridCell::DeriveDisplayRule() {
  m_strFormat = "%g";
  const int bar = m_strText.Find('|');
  const CString before = bar < 0 ? CString() : tables::TrimBlanks(m_strText.Left(bar));
  const CString after = bar < 0 ? CString() : tables::TrimBlanks(m_strText.Mid(bar + 1));
  if (bar < 0 || before.IsEmpty() || after.IsEmpty()) {
    m_strFormat = "%g ";
    return;
  }
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // Both parts are non-empty here, so their first characters exist. Only those characters decide:
  // "2x|3" still counts as numeric, while "-1|2" is a pair of texts.
  if (isDigit(before[0]) && isDigit(after[0])) {
    const std::int32_t decimals = tables::LeadingDigitsValue(before, tables::kMaxDecimals);
    const std::int32_t blanks = tables::LeadingDigitsValue(after, kMaxFreeBlanks);
    // One more than the stated number of blanks is passed, so "2|3" asks for 2 decimals and 4
    // blanks.
    m_strFormat = tables::FixedFormat(decimals, blanks + 1);
    return;
  }
  m_strOnText = before;
  m_strOffText = after;
  // The empty format is the mark by which Evaluate chooses between the on and off texts.
  m_strFormat.Empty();
}

bool CGridCell::Evaluate(ITableData& data, CString& text) const {
  if (m_nMergeId < 0 || m_nValueMode == kNeverEvaluated || m_code.IsEmpty()) return false;
  // From here on the answer is true, so a failed float expression, a hidden value or an unknown
  // kind of code yields an empty text, which Update then stores in the cell.
  text.Empty();
  const std::uint32_t kind = FirstWord(m_code);
  if (kind == kFloatExpression) {
    float value = 0.0f;
    if (data.EvalExpression(m_code, value) != 0 || m_nValueMode == kHideValue) return true;
    if (!m_strFormat.IsEmpty()) {
      text = tables::FormatNumber(m_strFormat, static_cast<double>(value));
    } else {
      // The fraction is dropped before the test: 0.7 and -0.7 show the off text, 1.2 and -1.5 the
      // on text.
      text = std::trunc(value) != 0.0f ? m_strOnText : m_strOffText;
    }
  } else if (kind == kTextExpression) {
    data.EvalStringExpression(m_code, text);
  }
  return true;
}

// -------------------------------------------------------------- column

bool CGridCol::LoadFromStream(CGraphReader& in) {
  if (in.IsStoring()) return true;
  std::int32_t count = 0;
  if (!in.Int32(m_nKept) || !in.Int32(m_nRight) || !in.Raw(&m_pen, 16) || !in.Count(count, kCellBytes)) return false;
  return tables::LoadOwnedItems(in, count, m_cells);
}

void CGridCol::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  m_cells.clear();
  // In the archive the cells come before the column's own fields; in the stream they come after
  // them.
  tables::ReadObjectArray(ar, "CGridCell", kCellBytes, m_cells);
  m_nKept = ar.ReadInt32();
  m_nRight = ar.ReadInt32();
  ar.Read(&m_pen, 16);
}

// A column may hold fewer cells than the table has rows, so the bound is its own cell count.
CGridCell* CGridCol::GetCell(std::int32_t row) const {
  if (row < 0 || row >= static_cast<std::int32_t>(m_cells.size())) return nullptr;
  return m_cells[static_cast<size_t>(row)].get();
}

// --------------------------------------------------------------- table

CGrid::CGrid() : m_font{} {}

// Gives both head loaders access to this table's members, so that either form fills the same
// fields. The initialisers are positional and must follow the field order of TableHeadRefs.
tables::TableHeadRefs CGrid::Head() {
  return tables::TableHeadRefs{m_rowBottoms, m_rowPens, m_rcTable, m_bFrame, m_framePen, m_bFill, m_fillBrush, m_font};
}

bool CGrid::LoadFromStream(CGraphReader& in) {
  if (in.IsStoring()) return true;
  std::int32_t columns = 0;
  // The head comes first in the stream, and the column count follows it directly. A failure leaves
  // the parts already read in place.
  if (!tables::LoadTableHead(in, Head()) || !in.Count(columns, kColumnBytes)) return false;
  return tables::LoadOwnedItems(in, columns, m_columns);
}

void CGrid::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  m_columns.clear();
  // The archive stores the columns ahead of the head, so these two calls can't be swapped.
  tables::ReadObjectArray(ar, "CGridCol", kColumnBytes, m_columns);
  tables::SerializeTableHead(ar, Head());
}

CGridCell* CGrid::GetCell(std::int32_t row, std::int32_t column) const {
  if (row < 0 || row >= GetRowCount() || column < 0 || column >= GetColumnCount()) return nullptr;
  return m_columns[static_cast<size_t>(column)]->GetCell(row);
}

std::int32_t CGrid::Update(ITableData& data) {
  std::int32_t changed = 0;
  for (std::int32_t r = 0; r < GetRowCount(); ++r) {
    for (std::int32_t c = 0; c < GetColumnCount(); ++c) {
      CGridCell* cell = GetCell(r, c);
      CString text;
      // An unchanged text is skipped, so the result becomes 1 only when a stored text really
      // differs. Covered and never evaluated cells drop out through Evaluate.
      if (!cell || !cell->Evaluate(data, text) || text == cell->m_strText) continue;
      cell->m_strText = text;
      changed = 1;
    }
  }
  return changed;
}

std::int32_t CGrid::ColumnLeft(std::int32_t column) const { return tables::GridColumnLeft(m_columns, column); }

std::int32_t CGrid::RowTop(std::int32_t row) const { return tables::GridRowTop(m_rowBottoms, row); }

// Grows the block right along its first row, then down its first column; both results are
// inclusive. With ids 5, -5 above -5, -5, the cell (0, 0) ends at row 1, column 1. Id 0 means
// unmerged, so neighbouring cells with id 0 don't join.
void CGrid::GetBlockEnd(std::int32_t row, std::int32_t column, std::int32_t& lastRow, std::int32_t& lastColumn) const {
  lastRow = row;
  lastColumn = column;
  const CGridCell* cell = GetCell(row, column);
  // In 64 bits: a stored id of the most negative int has no 32-bit magnitude.
  const std::int64_t id = cell ? std::abs(std::int64_t{cell->m_nMergeId}) : 0;
  if (id == 0) return;
  auto inBlock = [id](const CGridCell* c) { return c && std::abs(std::int64_t{c->m_nMergeId}) == id; };
  while (lastColumn + 1 < GetColumnCount() && inBlock(GetCell(row, lastColumn + 1))) ++lastColumn;
  while (lastRow + 1 < GetRowCount() && inBlock(GetCell(lastRow + 1, column))) ++lastRow;
}

CRect CGrid::GetCellRect(std::int32_t row, std::int32_t column) const {
  const CGridCell* cell = GetCell(row, column);
  if (!cell || cell->m_nMergeId < 0) return CRect(0, 0, 0, 0);
  std::int32_t lastRow = row, lastColumn = column;
  GetBlockEnd(row, column, lastRow, lastColumn);
  // The free table's cell: its span moved by 1 at the top left and by 4 at
  // the bottom right.
  const CRect span = tables::GridSpanRect(m_columns, m_rowBottoms, row, column, lastRow, lastColumn);
  // ClampedSum is used because the edges come from loaded data. A span from 0 to 50 becomes 1 to
  // 54 here, and DrawCells trims that to a fill from 2 to 52, matching the column line at right
  // edge plus 2.
  CRect rc(ClampedSum(span.left, 1), ClampedSum(span.top, 1), ClampedSum(span.right, 4), ClampedSum(span.bottom, 4));
  rc.OffsetRect(m_rcTable.left, m_rcTable.top);
  return rc;
}

void CGrid::Draw(CDC* pDC) const {
  CGdiObject* oldPen = pDC->SelectStockObject(NULL_PEN);
  // The null brush stays selected until the end, so the frame's Rectangle draws only an outline
  // and leaves the cells visible.
  CGdiObject* oldBrush = pDC->SelectStockObject(NULL_BRUSH);
  if (m_bFill) pDC->FillSolidRect(&m_rcTable, m_fillBrush.lbColor);
  CFont font;
  if (font.CreateFontIndirect(&m_font)) {
    CGdiObject* oldFont = pDC->SelectObject(&font);
    DrawCells(pDC);
    // The old font goes back before the local CFont is destroyed, since a GDI object must not be
    // deleted while selected. The pens below follow the same rule.
    if (oldFont) pDC->SelectObject(oldFont);
    // Lines follow the cells so that no cell background covers them. If the font can't be created,
    // only the table fill is painted.
    DrawRowLines(pDC);
    DrawColumnLines(pDC);
    if (m_bFrame) {
      CPen pen;
      if (CreatePenFromLogPen(&pen, &m_framePen)) {
        CGdiObject* old = pDC->SelectObject(&pen);
        pDC->Rectangle(&m_rcTable);
        if (old) pDC->SelectObject(old);
      }
    }
  }
  if (oldBrush) pDC->SelectObject(oldBrush);
  if (oldPen) pDC->SelectObject(oldPen);
}

void CGrid::DrawCells(CDC* pDC) const {
  for (std::int32_t r = 0; r < GetRowCount(); ++r) {
    for (std::int32_t c = 0; c < GetColumnCount(); ++c) {
      const CGridCell* cell = GetCell(r, c);
      if (!cell || cell->m_nMergeId < 0) continue;
      CRect rc = DeviceRect(GetCellRect(r, c));
      // The all-ones colour means no background, and the table's fill shows through.
      if (cell->m_crBack != static_cast<COLORREF>(-1)) {
        CRect fill(rc.left + 1, rc.top + 1, rc.right - 2, rc.bottom - 2);
        pDC->FillSolidRect(&fill, cell->m_crBack);
      }
      pDC->SetTextColor(cell->m_crText);
      CRect text(rc.left + 5, rc.top + 3, rc.right - 5, rc.bottom - 3);
      const unsigned align = cell->m_nAlign == 1 ? DT_CENTER : cell->m_nAlign == 2 ? DT_RIGHT : DT_LEFT;
      pDC->DrawText(cell->m_strText, &text, DT_SINGLELINE | DT_VCENTER | align);
    }
  }
}

// Joins neighbouring cells that have a bottom line into single strokes. The last row gets none,
// and m_rowPens must have an entry for every row before it.
void CGrid::DrawRowLines(CDC* pDC) const {
  for (std::int32_t r = 0; r + 1 < GetRowCount(); ++r) {
    const LOGPEN& log = m_rowPens[static_cast<size_t>(r)];
    CPen pen;
    if (!CreatePenFromLogPen(&pen, &log)) continue;
    CGdiObject* old = pDC->SelectObject(&pen);
    const std::int32_t y = DeviceCoord(std::int64_t{m_rcTable.top} + m_rowBottoms[static_cast<size_t>(r)] + 2);
    const std::int32_t inset = LineInset(log, 2);
    std::int32_t runStart = -1;
    // Runs one step past the last column, where the null cell closes a run that reaches the edge.
    // Flags 1, 1, 0, 1 give two strokes: columns 0 to 1, and column 3 alone.
    for (std::int32_t c = 0; c <= GetColumnCount(); ++c) {
      const CGridCell* cell = c < GetColumnCount() ? GetCell(r, c) : nullptr;
      if (cell && cell->m_bBottomLine) {
        if (runStart < 0) runStart = c;
        continue;
      }
      if (runStart < 0) continue;
      const std::int32_t x0 = DeviceCoord(std::int64_t{m_rcTable.left} + ColumnLeft(runStart) + 2 + inset);
      const std::int32_t x1 =
          DeviceCoord(std::int64_t{m_rcTable.left} + m_columns[static_cast<size_t>(c - 1)]->m_nRight + 2 - inset);
      pDC->MoveTo(x0, y);
      pDC->LineTo(x1, y);
      runStart = -1;
    }
    if (old) pDC->SelectObject(old);
  }
}

// The counterpart of DrawRowLines, with runs going down a column. The last column gets no line,
// and the inset may reach 3 instead of 2.
void CGrid::DrawColumnLines(CDC* pDC) const {
  for (std::int32_t c = 0; c + 1 < GetColumnCount(); ++c) {
    const CGridCol& column = *m_columns[static_cast<size_t>(c)];
    CPen pen;
    if (!CreatePenFromLogPen(&pen, &column.m_pen)) continue;
    CGdiObject* old = pDC->SelectObject(&pen);
    const std::int32_t x = DeviceCoord(std::int64_t{m_rcTable.left} + column.m_nRight + 2);
    const std::int32_t inset = LineInset(column.m_pen, 3);
    std::int32_t runStart = -1;
    for (std::int32_t r = 0; r <= GetRowCount(); ++r) {
      // A column with fewer cells than rows answers null here, which ends the run just as a cell
      // without a right line does.
      const CGridCell* cell = r < GetRowCount() ? column.GetCell(r) : nullptr;
      if (cell && cell->m_bRightLine) {
        if (runStart < 0) runStart = r;
        continue;
      }
      if (runStart < 0) continue;
      const std::int32_t y0 = DeviceCoord(std::int64_t{m_rcTable.top} + RowTop(runStart) + 2 + inset);
      // A run was open, so r is at least 1 and r - 1 is its last row.
      const std::int32_t y1 = DeviceCoord(std::int64_t{m_rcTable.top} + m_rowBottoms[static_cast<size_t>(r - 1)] + 2 - inset);
      pDC->MoveTo(x, y0);
      pDC->LineTo(x, y1);
      runStart = -1;
    }
    if (old) pDC->SelectObject(old);
  }
}
