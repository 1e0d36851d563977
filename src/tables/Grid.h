// The free table's model: CGrid (rows, frame, fill, font and columns),
// CGridCol (a column with its cells, one per row) and CGridCell (a cell: a
// fixed text or a compiled expression shown by its display rule). Cells of
// a merged block share the absolute value of their merge id: positive on
// the block's top-left cell, negative on the cells it covers, which are
// neither drawn nor evaluated.
//
// Stream form (int32 and int16 little-endian, texts as int32 length and
// bytes, pens 16, brushes 12 and fonts 60 raw bytes):
//   table:  n; n x (row bottom int32, row pen); table rectangle 4 x int32;
//           frame flag int16; frame pen; fill flag int16; fill brush; font;
//           m; m columns
//   column: kept int32; right edge int32; column pen; k; k cells
//   cell:   merge id int32; bottom line int16; right line int16; alignment,
//           text colour, background colour, value mode int32; text; second
//           text; n and n bytes of expression code
// Archive form (load only): the table's columns as an object array of
// "CGridCol", then its fields 1 to 8; a column's cells as an object array of
// "CGridCell", then its fields 1 to 3; a cell's fields 1 to 10.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gdi/GdiObjects.h"
#include "os/CString.h"
#include "os/Collections.h"
#include "graphics/DrawRect.h"
#include "os/LogFont.h"

class CArchive;
class CDC;
class CGraphReader;
class ITableData;
namespace tables {
struct TableHeadRefs;
}

class CGridCell {
public:
  static constexpr std::int32_t kNeverEvaluated = -11111;
  static constexpr std::int32_t kHideValue = -1;

  // False when the stream ends inside the cell (what was read stays).
  bool LoadFromStream(CGraphReader& in);
  void Serialize(CArchive& ar);
  // The display rule from the text: format, on text and off text.
  void DeriveDisplayRule();
  // The new text of an expression cell; false when the cell is not
  // evaluated (covered, never evaluated, no code).
  bool Evaluate(ITableData& data, CString& text) const;

  std::int32_t m_nMergeId = 0;
  std::int32_t m_bBottomLine = 0;
  std::int32_t m_bRightLine = 0;
  std::int32_t m_nAlign = 0;
  COLORREF m_crText = 0;
  COLORREF m_crBack = static_cast<COLORREF>(-1);
  std::int32_t m_nValueMode = 0;
  CString m_strText;
  CString m_strFormat;
  CString m_strOnText;
  CString m_strOffText;
  CString m_strText2;
  CByteArray m_code;
};

class CGridCol {
public:
  bool LoadFromStream(CGraphReader& in);
  void Serialize(CArchive& ar);
  // The cell of the row, or null when the column holds no such cell.
  CGridCell* GetCell(std::int32_t row) const;

  std::int32_t m_nKept = 0;
  std::int32_t m_nRight = 0;
  LOGPEN m_pen;
  std::vector<std::unique_ptr<CGridCell>> m_cells;
};

class CGrid {
public:
  CGrid();

  bool LoadFromStream(CGraphReader& in);
  void Serialize(CArchive& ar);

  // Evaluates every expression cell: 1 when some cell's text changed.
  std::int32_t Update(ITableData& data);
  void Draw(CDC* pDC) const;

  std::int32_t GetRowCount() const { return static_cast<std::int32_t>(m_rowBottoms.size()); }
  std::int32_t GetColumnCount() const { return static_cast<std::int32_t>(m_columns.size()); }
  // Null outside the table or past a column's cells.
  CGridCell* GetCell(std::int32_t row, std::int32_t column) const;
  // The screen rectangle of the cell's merged block; empty for a covered
  // cell and for a cell that is not there.
  CRect GetCellRect(std::int32_t row, std::int32_t column) const;

  std::vector<std::int32_t> m_rowBottoms;
  std::vector<std::unique_ptr<CGridCol>> m_columns;
  std::vector<LOGPEN> m_rowPens;
  CRect m_rcTable;
  std::int32_t m_bFrame = 0;
  LOGPEN m_framePen;
  std::int32_t m_bFill = 0;
  LOGBRUSH m_fillBrush;
  LOGFONT m_font;

private:
  tables::TableHeadRefs Head();
  // The last row and column of the block whose top-left cell is (row, column).
  void GetBlockEnd(std::int32_t row, std::int32_t column, std::int32_t& lastRow, std::int32_t& lastColumn) const;
  std::int32_t ColumnLeft(std::int32_t column) const;
  std::int32_t RowTop(std::int32_t row) const;
  void DrawCells(CDC* pDC) const;
  void DrawRowLines(CDC* pDC) const;
  void DrawColumnLines(CDC* pDC) const;
};
