// Builders for the history-table run-time tests: a table of R x C cells on
// a regular grid loaded from hand-written stream bytes, a fake view face,
// and a fake tick clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/GraphReader.h"
#include "graphics/GraphTestSupport.h"
#include "os/CString.h"
#include "tables/HisGrid.h"
#include "tables/HisGridRecords.h"
#include "ui/Window.h"

namespace histest {

// Rows `rowHeight` high, columns `columnWidth` wide, frame at (left, top);
// `shape` edits each cell (row, column) before the bytes are written.
inline hisrec::Table RegularTable(int rows, int columns, int rowHeight, int columnWidth, int left, int top,
                                  const std::function<void(int, int, hisrec::Cell&)>& shape) {
  hisrec::Table t;
  for (int r = 0; r < rows; ++r) t.bottoms.push_back((r + 1) * rowHeight);
  t.left = left, t.top = top, t.right = left + columns * columnWidth, t.bottom = top + rows * rowHeight;
  for (int c = 0; c < columns; ++c) {
    hisrec::Column column;
    column.right = (c + 1) * columnWidth;
    for (int r = 0; r < rows; ++r) {
      hisrec::Cell cell;
      if (shape) shape(r, c, cell);
      column.cells.push_back(cell);
    }
    t.columns.push_back(column);
  }
  return t;
}

inline bool LoadHisTable(CHisGrid& grid, const hisrec::Table& table) {
  auto stream = ReadingStream(table.Bytes());
  CGraphReader in(*stream);
  return grid.LoadFromStream(in);
}

// Range-cell code: function, row 1, column 1, row 2, column 2 (1-based).
inline std::vector<BYTE> RangeCode(std::int32_t function, std::int32_t r1, std::int32_t c1, std::int32_t r2,
                                   std::int32_t c2) {
  return CTestBytes().I32(function).I32(r1).I32(c1).I32(r2).I32(c2).vec();
}

class FakeView : public IHisGridView {
public:
  POINT GetScrollPosition() const override { return scroll; }
  CWnd* GetEditorParent() override { return parent; }
  void SetPrintMode(std::int32_t flag) override { printModes.push_back(flag); }

  POINT scroll{0, 0};
  CWnd* parent = nullptr;
  std::vector<std::int32_t> printModes;
};

// A clock the test moves by hand.
struct FakeTicks {
  std::uint32_t now = 0;
  std::function<std::uint32_t()> Source() {
    return [this] { return now; };
  }
};

}  // namespace histest
