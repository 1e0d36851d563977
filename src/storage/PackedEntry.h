// The packed form of an entry's bytes: "VEXOZIPE", the unpacked length
// twice (uint32 little-endian), then the data as one zlib stream. The host
// link's download code packs entries larger than 2048 bytes before they are
// stored; every read through the storage facade unpacks them.
#pragma once

#include <cstdint>

class CByteArray;

// Entries at or above this unpacked length are never taken for packed ones.
constexpr std::uint32_t kPackedEntryLimit = 0x9C4000;
// Entries longer than this are packed for storage.
constexpr int kPackThreshold = 2048;

// Longer than 16 bytes, beginning with the magic, with two equal lengths
// below kPackedEntryLimit.
bool IsPackedEntry(const CByteArray& bytes);

// Bytes laid out as a packed entry whatever the length they declare: longer
// than 16 bytes, the magic, two equal lengths. `length` is that length.
bool ClaimsPackedLength(const CByteArray& bytes, std::uint32_t& length);

// What a reader of the stored bytes gets back.
enum class StoredEntryForm {
  Plain,      // not laid out as a packed entry: the bytes as they are
  Packed,     // a packed entry that unpacks to its declared length
  PastLimit,  // laid out as a packed entry, but its length is not below
              // kPackedEntryLimit: a reader takes the packed bytes for plain ones
  Corrupt,    // a packed entry that does not unpack: a reader gets nothing
};

// Only Plain and Packed bytes read back as what was meant to be stored.
StoredEntryForm CheckStoredEntry(const CByteArray& bytes);

enum class UnpackResult {
  NotPacked,  // left as it is
  Unpacked,   // replaced by the unpacked bytes
  Corrupt,    // packed, but the data does not unpack to the declared length; emptied
};

// Unpacks the bytes in place when they are a packed entry.
UnpackResult UnpackEntry(CByteArray& bytes);

// Packs a downloaded entry before it is stored: an entry longer than 2048
// bytes (and below kPackedEntryLimit) is compressed with zlib at its default
// level into the packed form; others, and data that does not compress into
// 1.1 x length + 12 bytes, stay as they are. True when the entry was packed.
bool PackPayload(CByteArray& entry);
