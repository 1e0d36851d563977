// The cell geometry that the free and the history tables share: each keeps
// its columns' right edges and its rows' bottoms relative to the table, and
// a cell, or a span of cells, reaches from the edges before its first column
// and row to those of its last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/DrawRect.h"

namespace tables {

// The left edge of a column: the right edge of the one before it, 0 for the
// first.
template <class Column>
std::int32_t GridColumnLeft(const std::vector<std::unique_ptr<Column>>& columns, std::int32_t column) {
  return column > 0 ? columns[static_cast<std::size_t>(column - 1)]->m_nRight : 0;
}

// The top of a row: the bottom of the one before it, 0 for the first.
inline std::int32_t GridRowTop(const std::vector<std::int32_t>& bottoms, std::int32_t row) {
  return row > 0 ? bottoms[static_cast<std::size_t>(row - 1)] : 0;
}

// The span from cell (row, column) to cell (lastRow, lastColumn), relative
// to the table.
template <class Column>
CRect GridSpanRect(const std::vector<std::unique_ptr<Column>>& columns, const std::vector<std::int32_t>& bottoms,
                   std::int32_t row, std::int32_t column, std::int32_t lastRow, std::int32_t lastColumn) {
  return CRect(GridColumnLeft(columns, column), GridRowTop(bottoms, row),
               columns[static_cast<std::size_t>(lastColumn)]->m_nRight, bottoms[static_cast<std::size_t>(lastRow)]);
}

}  // namespace tables
