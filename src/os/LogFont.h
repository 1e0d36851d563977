// LOGFONT: the 60-byte font record that projects store and that the byte
// stream moves as one block. The layout is the ANSI form as it lies in memory:
// five little-endian int32 values, eight single bytes, then a 32-byte face
// name (GBK, zero-filled after the name). The members need no padding, so the
// natural layout is the stored layout; the asserts below keep it that way.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int LF_FACESIZE = 32;

struct LOGFONT {
  std::int32_t lfHeight;
  std::int32_t lfWidth;
  std::int32_t lfEscapement;
  std::int32_t lfOrientation;
  std::int32_t lfWeight;
  std::uint8_t lfItalic;
  std::uint8_t lfUnderline;
  std::uint8_t lfStrikeOut;
  std::uint8_t lfCharSet;
  std::uint8_t lfOutPrecision;
  std::uint8_t lfClipPrecision;
  std::uint8_t lfQuality;
  std::uint8_t lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};

static_assert(sizeof(LOGFONT) == 60, "LOGFONT must be the 60-byte stored record");
static_assert(offsetof(LOGFONT, lfWeight) == 16, "LOGFONT integer block");
static_assert(offsetof(LOGFONT, lfItalic) == 20, "LOGFONT byte block");
static_assert(offsetof(LOGFONT, lfPitchAndFamily) == 27, "LOGFONT byte block");
static_assert(offsetof(LOGFONT, lfFaceName) == 28, "LOGFONT face name");
