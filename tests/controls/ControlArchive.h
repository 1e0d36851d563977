// Hand-written archive bytes of the graphic base part that every control's
// archive form begins with (the fields spelt out in DrawArchiveBytes.h):
// a visible rectangle, a pen and a brush, no connections, the list word and
// the flags word 0xCDCD (no name block).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/Archive.h"
#include "support/DrawArchiveBytes.h"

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
  archive_bytes::DrawBaseFields f;
  f.left = b.left;
  f.top = b.top;
  f.right = b.right;
  f.bottom = b.bottom;
  f.usePen = 1;
  f.penWidthX = f.penWidthY = 1;
  f.penColor = 0x000000FF;
  f.useBrush = 1;
  f.brushColor = 0x00FF0000;
  f.listFlags = b.listWord;
  return f.Build();
}

// A picture in the bitmap's archive form: flags 0, the size, the length and
// the BMP file.
inline Bytes PictureOf(const Bytes& file, std::int32_t w, std::int32_t h) {
  return Cat({Long(0), Long(static_cast<std::uint32_t>(w)), Long(static_cast<std::uint32_t>(h)),
              Long(static_cast<std::uint32_t>(file.size())), file});
}

// A property text: plain content, the marker, the hex dump of the nested bytes.
inline std::string PropertyText(const std::string& plain, const Bytes& nested) {
  std::string s = plain + '\x01';
  static const char* hex = "0123456789abcdef";
  for (BYTE b : nested) {
    s += hex[b >> 4];
    s += hex[b & 15];
  }
  return s;
}

inline void WriteBasePart(CArchive& ar, const Base& b = Base()) {
  const Bytes bytes = BasePart(b);
  ar.Write(bytes.data(), bytes.size());
}

}  // namespace ctlarchive
