#include "rtdb/ObjModelLoader.h"

#include <cstdint>
#include <vector>

#include "common/ByteStream.h"
#include "rtdb/ObjModelInstance.h"

namespace {

// Bytes not read yet (reading mode).
std::int64_t Remaining(const CByteStream& stream) {
  const CByteArray* data = stream.GetDataOrNull();
  return (data != nullptr ? data->GetSize() : 0) - stream.GetPosition();
}

bool SkipBytes(CByteStream& stream, std::int32_t count) {
  if (count < 0 || count > Remaining(stream)) return false;
  BYTE scratch[256];
  while (count > 0) {
    const std::int32_t step = count < static_cast<std::int32_t>(sizeof(scratch)) ? count
                                                                                 : static_cast<std::int32_t>(sizeof(scratch));
    if (!stream.Read(scratch, step)) return false;
    count -= step;
  }
  return true;
}

bool SkipInts(CByteStream& stream, std::int64_t count) {
  if (count < 0 || count * 4 > Remaining(stream)) return false;
  return SkipBytes(stream, static_cast<std::int32_t>(count * 4));
}

bool SkipText(CByteStream& stream) {
  std::int32_t length = 0;
  return stream.ReadInt32(length) && SkipBytes(stream, length);
}

// A count of elements that take at least minimumBytes each; false when they
// cannot fit the bytes left.
bool ReadCount(CByteStream& stream, std::int32_t minimumBytes, std::int32_t& count) {
  return stream.ReadInt32(count) && count >= 0 && static_cast<std::int64_t>(count) * minimumBytes <= Remaining(stream);
}

// The property, method and auxiliary lists and the child count of a type node.
bool SkipTypeNodeHead(CByteStream& stream, std::int32_t& children) {
  std::int32_t count = 0;
  if (!SkipInts(stream, 5)) return false;
  if (!ReadCount(stream, 20, count) || !SkipInts(stream, 5LL * count)) return false;
  for (int list = 0; list < 2; ++list) {
    if (!ReadCount(stream, 16, count)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
      std::int32_t codes = 0;
      if (!ReadCount(stream, 4, codes) || !SkipInts(stream, codes + 3LL)) return false;
    }
  }
  return ReadCount(stream, 44, children);
}

bool SkipTypeNodeTail(CByteStream& stream) {
  std::int32_t count = 0;
  if (!ReadCount(stream, 4, count) || !SkipInts(stream, count)) return false;
  if (!ReadCount(stream, 4, count)) return false;
  for (std::int32_t i = 0; i < count; ++i) {
    if (!SkipText(stream)) return false;
  }
  return true;
}

}  // namespace

bool CObjModelSkipLoader::SkipInstanceTree(CByteStream& stream) {
  if (stream.IsStoring()) return true;
  // Nodes lie depth first and each is a head and a child count, so the tree
  // is a run of 1 + (sum of the counts) heads.
  std::int64_t pending = 1;
  while (pending > 0) {
    std::int32_t children = 0;
    if (!SkipText(stream) || !SkipText(stream) || !SkipInts(stream, 3)) return false;
    // A node takes at least 24 bytes: two empty texts, three words, a count.
    if (!ReadCount(stream, 24, children)) return false;
    pending += children - 1;
    if (pending * 24 > Remaining(stream)) return false;
  }
  return true;
}

bool CObjModelSkipLoader::SkipTypeNode(CByteStream& stream) {
  if (stream.IsStoring()) return true;
  // Children come before their parent's category lists: one frame per open
  // node with the number of its children still to read.
  std::vector<std::int32_t> open;
  std::int32_t children = 0;
  if (!SkipTypeNodeHead(stream, children)) return false;
  open.push_back(children);
  while (!open.empty()) {
    if (open.back() > 0) {
      --open.back();
      if (!SkipTypeNodeHead(stream, children)) return false;
      open.push_back(children);
      continue;
    }
    if (!SkipTypeNodeTail(stream)) return false;
    open.pop_back();
  }
  return true;
}

bool CObjModelSkipLoader::LoadInstanceTree(CByteStream& stream, std::unique_ptr<IObjModelInstance>& root) {
  root.reset();
  return SkipInstanceTree(stream);
}

bool CObjModelSkipLoader::LoadTypeNode(CByteStream& stream) { return SkipTypeNode(stream); }

bool CObjModelSkipLoader::LoadDeviceScriptTypes(CByteStream& stream) { return SkipTypeNode(stream); }
