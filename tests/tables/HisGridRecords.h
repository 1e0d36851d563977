// Stream records of the history table written by hand, item by item as a
// window entry holds them: a cell's 24 items with its named values and
// filters, a column and the table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/Collections.h"
#include "support/ByteBuilder.h"

namespace hisrec {

// The stream order is the order of the writes in Bytes(), not that of the declarations, so a new
// member counts only once it is written there at its place.
struct Filter {
  std::string t1, t2, t3;
  std::int32_t value = 0;
  std::string t4;
  // Written without a length, so it has to stay four bytes long; any other size shifts everything
  // after it.
  std::string raw = std::string(4, '\0');
  std::string t5;
  std::vector<BYTE> block1, block2;
  CTestBytes Bytes() const {
    CTestBytes b;
    b.Str(t1).Str(t2).Str(t3).I32(value).Str(t4).Raw(raw).Str(t5);
    // Each block carries its own byte count, so an empty one is just a zero count.
    b.I32(static_cast<std::int32_t>(block1.size())).Raw(block1);
    b.I32(static_cast<std::int32_t>(block2.size())).Raw(block2);
    return b;
  }
};

struct Cell {
  // A positive id heads a span and its negative marks the covered cells: SpanTable gives (1,0)
  // block id 2 and the other three cells -2. Zero leaves a cell single.
  std::int32_t blockId = 0, mergeId = 0, align = 0;
  std::uint32_t textColor = 0, backColor = 0xFFFFFFFF;
  // With -1 the evaluated value is not shown: a range cell stays empty and an expression cell
  // keeps its text.
  std::int32_t display = 0;
  std::int32_t outputId = -1, outputType = 0;
  std::string text, note;
  std::int32_t sourceSettings = 0, queryDisabled = 0;
  std::string source;
  // No count precedes these texts, so the vector must keep its eight entries; words1to8 and the
  // four of texts13to16 follow the same rule.
  std::vector<std::string> texts1to8 = std::vector<std::string>(8);
  std::vector<std::pair<std::string, std::int32_t>> named;
  std::vector<std::int32_t> words1to8 = std::vector<std::int32_t>(8);
  std::string text9;
  std::int32_t timeOrder = 0;
  std::string text10, startObject;
  std::int32_t minutes = 0;
  std::string endObject;
  std::int32_t startOffset = 0, rangeMode = 0, word13 = 0;
  std::vector<std::string> texts13to16 = std::vector<std::string>(4);
  std::vector<Filter> filters;
  std::string formula;
  // recordsDown 0 gives the block left and right buttons, 1 gives it up and down buttons.
  std::int32_t recordsDown = 0, showButtons = 0, writeBack = 0, editable = 0;
  // The tests use 1 for a range over cells, 3 for a formula and 4 for a storage block.
  std::int32_t mode = 0;
  std::int32_t bottomWidth = 0, rightWidth = 0;
  std::int32_t fontHeight = 12;
  // Counted apart from fields, so the lengths may differ: the raw window test pairs one mode, 7,
  // with two fields.
  std::vector<std::int32_t> statistics;
  std::vector<std::string> fields;
  std::vector<BYTE> code;

  CTestBytes Bytes() const {
    CTestBytes b;
    b.I32(blockId).I32(mergeId).I32(align).I32(static_cast<std::int32_t>(textColor));
    b.I32(static_cast<std::int32_t>(backColor)).I32(display);
    b.I32(outputId).I32(outputType);
    b.Str(text).Str(note);
    b.I32(sourceSettings).I32(queryDisabled);
    b.Str(source);
    for (const std::string& t : texts1to8) b.Str(t);
    b.I32(static_cast<std::int32_t>(named.size()));
    for (const auto& n : named) b.Str(n.first).I32(n.second);
    for (std::int32_t w : words1to8) b.I32(w);
    b.Str(text9).I32(timeOrder).Str(text10).Str(startObject).I32(minutes).Str(endObject);
    b.I32(startOffset).I32(rangeMode).I32(word13);
    for (const std::string& t : texts13to16) b.Str(t);
    b.I32(static_cast<std::int32_t>(filters.size()));
    for (const Filter& f : filters) b.Raw(f.Bytes());
    b.Str(formula);
    b.I32(recordsDown).I32(showButtons).I32(writeBack).I32(editable);
    b.I32(mode);
    b.I32(0).I32(bottomWidth).I32(0).I32(0);
    b.I32(0).I32(rightWidth).I32(0).I32(0);
    // The height and its filler make 4 + 56 = 60 bytes.
    b.I32(fontHeight).Fill(0, 56);
    b.I32(static_cast<std::int32_t>(statistics.size()));
    for (std::int32_t s : statistics) b.I32(s);
    b.I32(static_cast<std::int32_t>(fields.size()));
    for (const std::string& f : fields) b.Str(f);
    b.I32(static_cast<std::int32_t>(code.size())).Raw(code);
    return b;
  }
};

struct Column {
  std::int32_t word = 0;
  std::int32_t right = 0;
  // The index is the row, so the stream runs column by column.
  std::vector<Cell> cells;
  CTestBytes Bytes() const {
    CTestBytes b;
    b.I32(word).I32(right).I32(0).I32(1).I32(0).I32(0);
    b.I32(static_cast<std::int32_t>(cells.size()));
    for (const Cell& c : cells) b.Raw(c.Bytes());
    return b;
  }
};

struct Table {
  std::vector<std::int32_t> bottoms;
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::uint16_t pen = 0, brush = 0;
  std::vector<Column> columns;
  CTestBytes Bytes() const {
    CTestBytes b;
    b.I32(static_cast<std::int32_t>(bottoms.size()));
    // Each row takes 4 + 4 + 12 = 20 bytes: bottoms {3333, 10000} give 3333 with index 0, then
    // 10000 with index 1.
    for (size_t i = 0; i < bottoms.size(); ++i) b.I32(bottoms[i]).I32(static_cast<std::int32_t>(i)).Fill(0, 12);
    b.I32(left).I32(top).I32(right).I32(bottom);
    b.W16(pen).I32(0).I32(1).I32(0).I32(0);
    b.W16(brush).I32(0).I32(0x00C0C0C0).I32(0);
    b.I32(-12).Fill(0, 56);
    b.I32(static_cast<std::int32_t>(columns.size()));
    for (const Column& c : columns) b.Raw(c.Bytes());
    return b;
  }
};

}  // namespace hisrec
