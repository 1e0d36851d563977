// Result codes and fixed sizes of the mass storage: the paged data files in
// which the history of every data group lies.
#pragma once

#include <cstdint>
#include <cstring>

// Results shared by every operation of the mass storage.
constexpr std::int32_t kMassOk = 0;
constexpr std::int32_t kMassBadPageHeader = 3;   // the two lengths of a page header differ, or are 0
constexpr std::int32_t kMassNoFile = 4;          // a page without its file
constexpr std::int32_t kMassFull = 5;            // no room in page or file, record too large, no new file
constexpr std::int32_t kMassReadFailed = 6;      // file or index cannot be read
constexpr std::int32_t kMassWriteFailed = 7;     // file or index cannot be written
constexpr std::int32_t kMassBadFile = 14;        // a data file of the wrong length or with a broken page
constexpr std::int32_t kMassNothingDeleted = 16;

// Layout of a data file: eight pages of at most 4096 bytes one after the
// other, then the used length twice. A page is a 16-byte header (record
// bytes, the same again, earliest and latest record time), the records (each
// an int32 length and its bytes) and the trailer "XXXXXXXX".
constexpr std::int32_t kMassPagesPerFile = 8;
constexpr std::int32_t kMassPageSize = 4096;
constexpr std::int32_t kMassFileLength = kMassPagesPerFile * kMassPageSize + 8;  // 32776
constexpr std::int32_t kMassPageHeaderSize = 16;
constexpr std::int32_t kMassPageTrailerSize = 8;
constexpr std::int32_t kMassPageOverhead = kMassPageHeaderSize + kMassPageTrailerSize;  // 24
constexpr std::int32_t kMassMaxRecordSize = kMassPageSize - kMassPageOverhead - 4;     // 4068
constexpr char kMassPageTrailerByte = 'X';

// The read cursor hands out at most this many records per block.
constexpr std::int32_t kMassCursorBlockRecords = 30;

// An index entry of this many bytes or more is stored packed.
constexpr std::int32_t kMassIndexPackFrom = 2048;
// Largest unpacked index a packed entry may state: far beyond any real
// table, small enough that a damaged size word cannot exhaust memory.
constexpr std::int32_t kMassMaxIndexSize = 16 * 1024 * 1024;

// The little-endian int32 at p (the host is little-endian, like the stored
// bytes; memcpy keeps unaligned reads defined).
inline std::int32_t MassLoadInt32(const unsigned char* p) {
  std::int32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}
