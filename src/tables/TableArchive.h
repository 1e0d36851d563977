// Archive reads shared by the table models: counted byte blocks and arrays
// of owned objects by their class tags. Every count is bounded by the bytes
// left before anything is allocated; a malformed archive throws
// CArchiveException and the objects read before it stay with the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "os/Archive.h"
#include "os/Collections.h"
#include "os/Exceptions.h"

namespace tables {

// Throws endOfFile unless `count` items of at least `itemBytes` bytes each
// can still be read.
inline void CheckCount(const CArchive& ar, std::uint64_t count, std::uint64_t itemBytes) {
  if (itemBytes == 0 || count > ar.GetBytesLeft() / itemBytes) throw CArchiveException(CArchiveException::endOfFile);
}

// An int32 byte count, then the bytes.
void ReadCountedBytes(CArchive& ar, CByteArray& out);

// The collection count, then one object tag per element: a new object of
// the class is made and loaded with its Serialize and appended. A null tag
// is skipped; a reference to an object already read (it is owned once) and
// any other class throw.
template <class T>
void ReadObjectArray(CArchive& ar, const char* className, std::uint64_t minBytes,
                     std::vector<std::unique_ptr<T>>& out) {
  const std::uint32_t count = ar.ReadCount();
  // Each element takes its tag (2 bytes) at least; a new one its fields too.
  CheckCount(ar, count, 2);
  for (std::uint32_t i = 0; i < count; ++i) {
    const CArchive::ObjectTag tag = ar.ReadObjectTag();
    if (tag.kind == CArchive::ObjectTag::kNull) continue;
    if (tag.kind == CArchive::ObjectTag::kReference) throw CArchiveException(CArchiveException::badIndex);
    if (tag.className != className) throw CArchiveException(CArchiveException::badClass);
    CheckCount(ar, 1, minBytes);
    out.push_back(std::make_unique<T>());
    out.back()->Serialize(ar);
  }
}

}  // namespace tables
