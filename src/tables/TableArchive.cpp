/*
 * Reads a length-prefixed byte block through a local array, so a throw leaves the output
 * unchanged.
 */
#include "tables/TableArchive.h"

namespace tables {

void ReadCountedBytes(CArchive& ar, CByteArray& out) {
  const std::uint32_t n = ar.ReadUInt32();
  CheckCount(ar, n, 1);
  CByteArray bytes(static_cast<int>(n));
  if (n) ar.Read(bytes.GetData(), n);
  out = bytes;
}

}  // namespace tables
