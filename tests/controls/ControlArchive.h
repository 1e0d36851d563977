// Hand-written archive bytes of the graphic base part that every control's
// archive form begins with: the two rights words, the rectangle, the pen
// word and pen, the brush word and brush, the connection array, the list
// word and the flags word (0xCDCD: no name block).
#pragma once

#include <cstdint>

#include "os/Archive.h"
#include "support/ArchiveBytes.h"

namespace ctlarchive {

using archive_bytes::Bytes;
using archive_bytes::Cat;
using archive_bytes::Long;
using archive_bytes::Word;

struct Base {
  std::int32_t left = 0, top = 0, right = 100, bottom = 50;
  std::uint16_t listWord = 0;
};

inline Bytes BasePart(const Base& b = Base()) {
  return Cat({Long(0), Long(0),                                                  // rights words
              Long(static_cast<std::uint32_t>(b.left)), Long(static_cast<std::uint32_t>(b.top)),
              Long(static_cast<std::uint32_t>(b.right)), Long(static_cast<std::uint32_t>(b.bottom)),
              Word(1), Long(0), Long(1), Long(1), Long(0x000000FF),                 // pen word, pen
              Word(1), Long(0), Long(0x00FF0000), Long(0),                          // brush word, brush
              Word(0),                                                              // no connections
              Word(b.listWord), Word(0xCDCD)});
}

inline void WriteBasePart(CArchive& ar, const Base& b = Base()) {
  const Bytes bytes = BasePart(b);
  ar.Write(bytes.data(), bytes.size());
}

}  // namespace ctlarchive
