#include "tables/TableHead.h"

#include "graphics/GraphReader.h"
#include "os/Archive.h"
#include "tables/TableArchive.h"

namespace tables {

namespace {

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
