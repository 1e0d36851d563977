/*
 * Recognises, unpacks and builds packed entries. On the reading side the header test comes first
 * and decides whether zlib runs at all; unpacking and checking then share one inflate step that
 * accepts only the exact declared length. Both conversions work in a separate buffer and swap it
 * in on success.
 */
#include "storage/PackedEntry.h"

#include <zlib.h>

#include <cstring>

#include "os/Collections.h"

namespace {

constexpr char kMagic[8] = {'V', 'E', 'X', 'O', 'Z', 'I', 'P', 'E'};
constexpr int kHeaderBytes = 16;

std::uint32_t GetU32(const BYTE* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void PutU32(BYTE* p, std::uint32_t v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
  p[3] = static_cast<BYTE>(v >> 24);
}

// The packed entry's data unpacked into `out`: false when it does not
// unpack to exactly its declared length.
bool Inflate(const CByteArray& packed, std::uint32_t declared, CByteArray& out) {
  out.SetSize(static_cast<int>(declared));
  BYTE none = 0;  // zlib wants a buffer even for an empty result
  uLongf produced = declared;
  // `produced` goes in as the room available and comes back as the bytes written: a longer stream
  // fails for lack of room, a shorter one is caught by the comparison below.
  const int rc = uncompress(declared ? out.GetData() : &none, &produced, packed.GetData() + kHeaderBytes,
                            static_cast<uLong>(packed.GetSize() - kHeaderBytes));
  return rc == Z_OK && produced == declared;
}

}  // namespace

bool ClaimsPackedLength(const CByteArray& bytes, std::uint32_t& length) {
  // Exactly 16 bytes would be a header without data. The test also keeps the reads at offsets 0 to
  // 15 inside the buffer.
  if (bytes.GetSize() <= kHeaderBytes) return false;
  const BYTE* p = bytes.GetData();
  if (std::memcmp(p, kMagic, sizeof kMagic) != 0) return false;
  length = GetU32(p + 8);
  return length == GetU32(p + 12);
}

bool IsPackedEntry(const CByteArray& bytes) {
  std::uint32_t length = 0;
  return ClaimsPackedLength(bytes, length) && length < kPackedEntryLimit;
}

UnpackResult UnpackEntry(CByteArray& bytes) {
  if (!IsPackedEntry(bytes)) return UnpackResult::NotPacked;
  CByteArray unpacked;
  if (!Inflate(bytes, GetU32(bytes.GetData() + 8), unpacked)) {
    bytes.RemoveAll();
    return UnpackResult::Corrupt;
  }
  bytes.vec().swap(unpacked.vec());
  return UnpackResult::Unpacked;
}

StoredEntryForm CheckStoredEntry(const CByteArray& bytes) {
  std::uint32_t length = 0;
  if (!ClaimsPackedLength(bytes, length)) return StoredEntryForm::Plain;
  // Tested before inflating, because Inflate allocates the whole declared length up front.
  if (length >= kPackedEntryLimit) return StoredEntryForm::PastLimit;
  CByteArray unpacked;
  return Inflate(bytes, length, unpacked) ? StoredEntryForm::Packed : StoredEntryForm::Corrupt;
}

bool PackPayload(CByteArray& entry) {
  const int length = entry.GetSize();
  if (length <= kPackThreshold || static_cast<std::uint32_t>(length) >= kPackedEntryLimit) return false;
  // For 10000 bytes the bound is 11012. compress returns an error rather than write past it, and
  // the entry then stays untouched.
  const uLongf bound = static_cast<uLongf>(length * 1.1 + 12);
  CByteArray packed(kHeaderBytes + static_cast<int>(bound));
  uLongf compressedSize = bound;
  if (compress(packed.GetData() + kHeaderBytes, &compressedSize, entry.GetData(), static_cast<uLong>(length)) != Z_OK) {
    return false;
  }
  BYTE* p = packed.GetData();
  std::memcpy(p, kMagic, sizeof kMagic);
  PutU32(p + 8, static_cast<std::uint32_t>(length));
  PutU32(p + 12, static_cast<std::uint32_t>(length));
  // Cuts off the unused tail of the bound, so that only the header and the zlib stream are kept.
  packed.SetSize(kHeaderBytes + static_cast<int>(compressedSize));
  entry.vec().swap(packed.vec());
  return true;
}
