// The head that both tables store in front of their columns, in the same
// layout in both stored forms: the row count, per row its bottom edge and a
// 16-byte record (the free table's row pen, the history table's row record),
// the frame rectangle, a 16-bit pen flag and a pen, a 16-bit brush flag and
// a brush, and the font.
#pragma once

#include <cstdint>
#include <vector>

#include "gdi/GdiObjects.h"
#include "graphics/DrawRect.h"
#include "os/LogFont.h"

class CArchive;
class CGraphReader;

namespace tables {

struct TableHeadRefs {
  std::vector<std::int32_t>& bottoms;
  // Filled with the 16-byte records; the caller copies them into its type.
  std::vector<LOGPEN>& rowRecords;
  CRect& frame;
  std::int32_t& penFlag;
  LOGPEN& pen;
  std::int32_t& brushFlag;
  LOGBRUSH& brush;
  LOGFONT& font;
};

// False when the stream ends inside the head; the rows read so far stay.
bool LoadTableHead(CGraphReader& in, const TableHeadRefs& head);
// Throws CArchiveException; the row count is bounded by the bytes left.
void SerializeTableHead(CArchive& ar, const TableHeadRefs& head);

// A row or column edge scaled to the screen: value x size / 10000, rounded
// up whenever the division leaves a remainder (never down onto the next
// cell's first pixel).
std::int32_t ScaleEdgeUp(std::int32_t value, std::int32_t size);

// A table object's position scaled into the reference rectangle (1/10000
// units of its size, then moved by its corner), and back.
void ScalePositionTo(CRect& position, const CRect& reference);
void ScalePositionFrom(CRect& position, const CRect& reference);

}  // namespace tables
