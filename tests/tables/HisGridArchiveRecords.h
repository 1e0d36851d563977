// Archive records of the history table written by hand, field by field in
// the order the archive form holds them: a cell's own fields after its tag,
// the nested binding of a storage block with a query, and the archive form
// of a cell given by its stream record (hisrec::Cell), so that one cell can
// be written in both forms.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/ArchiveBytes.h"
#include "support/DrawArchiveBytes.h"
#include "tables/HisGridRecords.h"

namespace hisarc {

using archive_bytes::Bytes;

inline Bytes Zeros(size_t n) { return Bytes(n, 0); }

// A LOGPEN: style, width (x, y), colour.
inline Bytes Pen(std::uint32_t style, std::uint32_t width, std::uint32_t color) {
  using archive_bytes::Long;
  return archive_bytes::Cat({Long(style), Long(width), Long(0), Long(color)});
}

// A LOGFONT: its height, then 56 bytes of zeros (no face name).
inline Bytes Font(std::int32_t height) {
  return archive_bytes::Cat({archive_bytes::Long(static_cast<std::uint32_t>(height)), Zeros(56)});
}

// Two lower-case hex digits per byte, as the archive form of a storage
// block carries its nested binding.
inline std::string Hex(const Bytes& bytes) {
  std::string out;
  char pair[3];
  for (BYTE b : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    out += pair;
  }
  return out;
}

// A cell's own fields after its tag: statistics modes, field names, code,
// the six numbers, the composite text, the formula, flags, mode, the two
// borders and the font.
struct CellBytes {
  std::vector<std::uint32_t> statistics;
  std::vector<std::string> fields;
  Bytes code;
  std::int32_t blockId = 0, mergeId = 0, align = 0;
  std::uint32_t textColor = 0, backColor = 0xFFFFFFFF;
  std::int32_t display = 0;
  std::string composite, formula;
  std::uint32_t flags = 0, mode = 0;
  Bytes bottomBorder = Pen(0, 1, 0x111111);
  Bytes rightBorder = Pen(0, 2, 0x222222);
  std::int32_t fontHeight = -12;

  Bytes Build() const {
    using namespace archive_bytes;
    return Cat({LongArray(statistics), TextArray(fields), ByteArray(code), Long(static_cast<std::uint32_t>(blockId)),
                Long(static_cast<std::uint32_t>(mergeId)), Long(static_cast<std::uint32_t>(align)), Long(textColor),
                Long(backColor), Long(static_cast<std::uint32_t>(display)), ShortText(composite),
                formula.size() < 255 ? ShortText(formula) : WordText(formula), Long(flags), Long(mode), bottomBorder,
                rightBorder, Font(fontHeight)});
  }
};

// A filter in the archive form: its two byte blocks first, then texts 1 to
// 3, the value, text 4, the 4 raw bytes and text 5.
inline Bytes Filter(const hisrec::Filter& f) {
  using namespace archive_bytes;
  return Cat({ByteArray(f.block1), ByteArray(f.block2), ShortText(f.t1), ShortText(f.t2), ShortText(f.t3),
              Long(static_cast<std::uint32_t>(f.value)), ShortText(f.t4), Text(f.raw), ShortText(f.t5)});
}

// The nested binding of the cell's stream record: settings, the
// query-disabled word, the source name and texts 1 to 8, the named values,
// words 1 to 8, text 9, the time order, text 10, the start object, minutes,
// the end object, the offset, the range mode, word 13, texts 13 to 16 and
// the filters (counts as 32-bit values).
inline Bytes Binding(const hisrec::Cell& c) {
  using namespace archive_bytes;
  const auto L = [](std::int32_t v) { return Long(static_cast<std::uint32_t>(v)); };
  Bytes b = Cat({L(c.sourceSettings), L(c.queryDisabled), ShortText(c.source)});
  for (const std::string& t : c.texts1to8) b = Cat({b, ShortText(t)});
  b = Cat({b, L(static_cast<std::int32_t>(c.named.size()))});
  for (const auto& n : c.named) b = Cat({b, ShortText(n.first), L(n.second)});
  for (std::int32_t w : c.words1to8) b = Cat({b, L(w)});
  b = Cat({b, ShortText(c.text9), L(c.timeOrder), ShortText(c.text10), ShortText(c.startObject), L(c.minutes),
           ShortText(c.endObject), L(c.startOffset), L(c.rangeMode), L(c.word13)});
  for (const std::string& t : c.texts13to16) b = Cat({b, ShortText(t)});
  b = Cat({b, L(static_cast<std::int32_t>(c.filters.size()))});
  for (const hisrec::Filter& f : c.filters) b = Cat({b, Filter(f)});
  return b;
}

// The archive form of the cell a stream record describes. The text, note
// and output binding travel as one composite text (text, 0x02, note, 0x02,
// output id, 0x02, output type; the text alone without a note); the four
// flags as bits; a storage block with a query (mode 4) carries its binding
// as the hex dump in the formula's place, any other mode its formula and no
// binding. The borders are the stream record's (width only).
inline CellBytes Cell(const hisrec::Cell& c) {
  CellBytes a;
  a.statistics.assign(c.statistics.begin(), c.statistics.end());
  a.fields = c.fields;
  a.code = c.code;
  a.blockId = c.blockId;
  a.mergeId = c.mergeId;
  a.align = c.align;
  a.textColor = c.textColor;
  a.backColor = c.backColor;
  a.display = c.display;
  a.composite = c.text;
  if (!c.note.empty())
    a.composite += "\x02" + c.note + "\x02" + std::to_string(c.outputId) + "\x02" + std::to_string(c.outputType);
  a.formula = c.mode == 4 ? Hex(Binding(c)) : c.formula;
  a.flags = (c.recordsDown ? 1u : 0u) | (c.showButtons ? 2u : 0u) | (c.writeBack ? 4u : 0u) | (c.editable ? 8u : 0u);
  a.mode = static_cast<std::uint32_t>(c.mode);
  a.bottomBorder = Pen(0, static_cast<std::uint32_t>(c.bottomWidth), 0);
  a.rightBorder = Pen(0, static_cast<std::uint32_t>(c.rightWidth), 0);
  a.fontHeight = c.fontHeight;
  return a;
}

}  // namespace hisarc
