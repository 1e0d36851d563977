// Stream records of the free table written by hand, field by field, as a
// window entry holds them: the table, its columns and their cells.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/Collections.h"
#include "support/ByteBuilder.h"

namespace freerec {

// Put writes 16 bytes in the order of a LOGPEN: style, width x, a zero for width y, then colour.
struct Pen {
  std::uint32_t style = 0;
  std::int32_t width = 1;
  std::uint32_t color = 0;
  void Put(CTestBytes& b) const { b.I32(static_cast<std::int32_t>(style)).I32(width).I32(0).I32(static_cast<std::int32_t>(color)); }
};

struct Cell {
  std::int32_t merge = 0;
  std::uint16_t bottomLine = 0;
  std::uint16_t rightLine = 0;
  std::int32_t align = 0;
  std::uint32_t textColor = 0;
  // The line tests compare whole canvases that hold just lines, so a cell with this default has to
  // leave the canvas unpainted.
  std::uint32_t backColor = 0xFFFFFFFF;
  std::int32_t mode = 0;
  std::string text;
  std::string text2;
  std::vector<BYTE> code;
  CTestBytes Bytes() const {
    CTestBytes b;
    b.I32(merge).W16(bottomLine).W16(rightLine).I32(align).I32(static_cast<std::int32_t>(textColor));
    b.I32(static_cast<std::int32_t>(backColor)).I32(mode).Str(text).Str(text2);
    b.I32(static_cast<std::int32_t>(code.size())).Raw(code);
    return b;
  }
};

// The cell count is taken from the vector alone, so a column may hold fewer cells than the table
// has rows and still be written consistently.
struct Column {
  std::int32_t kept = 0;
  std::int32_t right = 0;
  Pen pen;
  std::vector<Cell> cells;
  CTestBytes Bytes() const {
    CTestBytes b;
    b.I32(kept).I32(right);
    pen.Put(b);
    b.I32(static_cast<std::int32_t>(cells.size()));
    for (const Cell& c : cells) b.Raw(c.Bytes());
    return b;
  }
};

struct Table {
  std::vector<std::int32_t> bottoms;
  std::vector<Pen> rowPens;  // one per row
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::uint16_t frame = 0;
  Pen framePen;
  std::uint16_t fill = 0;
  std::uint32_t fillColor = 0;
  std::int32_t fontHeight = 12;
  std::vector<Column> columns;
  CTestBytes Bytes() const {
    CTestBytes b;
    b.I32(static_cast<std::int32_t>(bottoms.size()));
    // The row count follows bottoms: a row past the end of rowPens gets a default pen, and surplus
    // pens are not written.
    for (size_t i = 0; i < bottoms.size(); ++i) {
      b.I32(bottoms[i]);
      (i < rowPens.size() ? rowPens[i] : Pen()).Put(b);
    }
    b.I32(left).I32(top).I32(right).I32(bottom);
    b.W16(frame);
    framePen.Put(b);
    // After the 16-bit fill flag come 12 bytes in LOGBRUSH order: style 0, the colour, hatch 0.
    b.W16(fill).I32(0).I32(static_cast<std::int32_t>(fillColor)).I32(0);
    // The height and the 56 zero bytes together fill the 60 bytes of a LOGFONTA.
    b.I32(fontHeight).Fill(0, 56);
    b.I32(static_cast<std::int32_t>(columns.size()));
    for (const Column& c : columns) b.Raw(c.Bytes());
    return b;
  }
};

// Eight bytes, the kind before the tag; the tests use the tag as the key of the fake data's
// answer.
inline std::vector<BYTE> Code(std::uint32_t kind, std::int32_t tag) {
  return CTestBytes().I32(static_cast<std::int32_t>(kind)).I32(tag).vec();
}

}  // namespace freerec
