/*
 * Reads the head shared by the tables from either of two sources, and converts between 1/10000
 * units and pixels. LoadTableHead reports a short stream by returning false, while
 * SerializeTableHead relies on the archive to throw. Both write straight through the references in
 * TableHeadRefs, so they must read the same fields in the same order and a failure leaves the
 * earlier fields already replaced.
 */
#include "tables/TableHead.h"

#include "graphics/GraphReader.h"
#include "os/Archive.h"
#include "os/MulDiv.h"
#include "tables/TableArchive.h"

namespace tables {

namespace {

// One stored row: the 4-byte bottom edge and the 16-byte record. Both count checks use it, so it
// must match what the row loops read.
constexpr std::int32_t kRowBytes = 4 + 16;

bool ReadFlag(CGraphReader& in, std::int32_t& flag) {
  std::uint16_t word = 0;
  if (!in.Word(word)) return false;
  flag = word;
  return true;
}

}  // namespace

bool LoadTableHead(CGraphReader& in, const TableHeadRefs& head) {
  std::int32_t rows = 0;
  if (!in.Count(rows, kRowBytes)) return false;
  head.bottoms.clear();
  head.rowRecords.clear();
  for (std::int32_t i = 0; i < rows; ++i) {
    std::int32_t bottom = 0;
    LOGPEN record;
    if (!in.Int32(bottom) || !in.Raw(&record, 16)) return false;
    head.bottoms.push_back(bottom);
    head.rowRecords.push_back(record);
  }
  RECT rc;
  if (!in.Raw(&rc, 16)) return false;
  head.frame = rc;
  return ReadFlag(in, head.penFlag) && in.Raw(&head.pen, 16) && ReadFlag(in, head.brushFlag) &&
         in.Raw(&head.brush, 12) && in.LogFont(head.font);
}

void SerializeTableHead(CArchive& ar, const TableHeadRefs& head) {
  const std::uint32_t rows = ar.ReadUInt32();
  CheckCount(ar, rows, kRowBytes);
  head.bottoms.clear();
  head.rowRecords.clear();
  for (std::uint32_t i = 0; i < rows; ++i) {
    const std::int32_t bottom = ar.ReadInt32();
    LOGPEN record;
    ar.Read(&record, 16);
    head.bottoms.push_back(bottom);
    head.rowRecords.push_back(record);
  }
  RECT rc;
  ar.Read(&rc, 16);
  head.frame = rc;
  head.penFlag = ar.ReadWord();
  ar.Read(&head.pen, 16);
  head.brushFlag = ar.ReadWord();
  ar.Read(&head.brush, 12);
  ar.Read(&head.font, sizeof(LOGFONT));
}

}  // namespace tables

namespace tables {

// The product is formed in 64 bits. For 3333 x 1024 it is 3412992, which gives 341 with a
// remainder and so 342. A negative product needs no step, since division truncates towards zero,
// which is already upwards.
std::int32_t ScaleEdgeUp(std::int32_t value, std::int32_t size) {
  const std::int64_t product = static_cast<std::int64_t>(value) * size;
  std::int64_t q = product / 10000;
  if (product % 10000 > 0) ++q;
  return ClampToInt32(q);
}

void ScalePositionTo(CRect& position, const CRect& reference) {
  const std::int32_t w = reference.Width();
  const std::int32_t h = reference.Height();
  position.left = MulDiv(position.left, w, 10000);
  position.right = MulDiv(position.right, w, 10000);
  position.top = MulDiv(position.top, h, 10000);
  position.bottom = MulDiv(position.bottom, h, 10000);
  position.OffsetRect(reference.left, reference.top);
}

// Undoes ScalePositionTo in reverse order, corner first. With a reference at left 100 and 800
// wide, 300 becomes 200, then 2500.
void ScalePositionFrom(CRect& position, const CRect& reference) {
  const std::int32_t w = reference.Width();
  const std::int32_t h = reference.Height();
  // Widened before negating, because the negative of the smallest 32-bit value does not fit in 32
  // bits.
  position.OffsetRect(-static_cast<std::int64_t>(reference.left), -static_cast<std::int64_t>(reference.top));
  position.left = MulDiv(position.left, 10000, w);
  position.right = MulDiv(position.right, 10000, w);
  position.top = MulDiv(position.top, 10000, h);
  position.bottom = MulDiv(position.bottom, 10000, h);
}

}  // namespace tables
