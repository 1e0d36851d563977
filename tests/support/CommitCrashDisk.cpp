/*
 * Simulates a disk in memory and works out which contents a power cut could leave on it. Writes
 * change the live image at once and go through Record into a log, where each flush adds a sync
 * mark; reads see only the live image. StartRecord fixes the starting image and empties the log,
 * so it comes before the writes under test. ForEachCutImage replays the log from that image, one
 * stretch between sync marks at a time, and hands the visitor each combination of the stretch's
 * pieces.
 */
#include "support/CommitCrashDisk.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The data points into the log's own bytes, so a piece is usable only while the log stays
// unchanged.
struct Piece {
  size_t offset;
  const std::uint8_t* data;
  size_t length;
};

// Cuts a write at the piece boundaries of the file.
void CutIntoPieces(size_t offset, const std::vector<std::uint8_t>& bytes, size_t pieceSize, std::vector<Piece>& out) {
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t at = offset + done;
    // With 512-byte pieces, 100 bytes at offset 500 become 12 bytes at 500 and 88 at 512.
    const size_t length = std::min(bytes.size() - done, pieceSize - at % pieceSize);
    out.push_back(Piece{at, bytes.data() + done, length});
    done += length;
  }
}

bool Overlap(const Piece& a, const Piece& b) { return a.offset < b.offset + b.length && b.offset < a.offset + a.length; }

// A piece that holds what the image holds already, and that no other piece
// of the stretch overlaps, leaves every image as it is.
void DropUnchanging(const std::vector<std::uint8_t>& base, std::vector<Piece>& pieces) {
  std::vector<Piece> kept;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    const bool same = std::memcmp(base.data() + p.offset, p.data, p.length) == 0;
    bool overlapped = false;
    // An overlapping piece may change these bytes first and this one then puts them back, so it
    // counts even when it equals the base.
    for (size_t k = 0; k < pieces.size() && !overlapped; ++k) overlapped = k != i && Overlap(p, pieces[k]);
    if (!same || overlapped) kept.push_back(p);
  }
  pieces = std::move(kept);
}

}  // namespace

CommitCrashDisk::CommitCrashDisk(int diskIndex, std::uint32_t sectors)
    : CommitCrashDisk(diskIndex, sectors, Image(static_cast<size_t>(sectors) * kSectorSize, 0)) {}

CommitCrashDisk::CommitCrashDisk(int diskIndex, std::uint32_t sectors, Image image)
    : CStorageDiskBase(diskIndex), m_sectors(sectors), m_image(std::move(image)) {
  // A shorter image is filled up with zeros and a longer one is cut, so the sector checks also
  // bound the image.
  m_image.resize(static_cast<size_t>(sectors) * kSectorSize, 0);
}

bool CommitCrashDisk::ReadSector(std::uint32_t sector, void* dest, int count) {
  if (sector >= m_sectors || count < 0 || count > kSectorSize) return false;
  std::memcpy(dest, m_image.data() + static_cast<size_t>(sector) * kSectorSize, static_cast<size_t>(count));
  return true;
}

bool CommitCrashDisk::WriteSector(std::uint32_t sector, const void* src, int count) {
  if (sector >= m_sectors || count < 0 || count > kSectorSize) return false;
  return Record(static_cast<size_t>(sector) * kSectorSize, src, static_cast<size_t>(count));
}

bool CommitCrashDisk::WriteSectors(std::uint32_t first, const void* src, size_t bytes) {
  const size_t offset = static_cast<size_t>(first) * kSectorSize;
  if (first >= m_sectors || bytes == 0 || offset + bytes > m_image.size()) return false;
  return Record(offset, src, bytes);
}

bool CommitCrashDisk::Record(size_t offset, const void* src, size_t count) {
  std::memcpy(m_image.data() + offset, src, count);
  const auto* p = static_cast<const std::uint8_t*>(src);
  m_log.push_back(Op{false, offset, Image(p, p + count)});
  return true;
}

bool CommitCrashDisk::Flush() {
  m_log.push_back(Op{true, 0, {}});
  return true;
}

void CommitCrashDisk::FlushFile() { Flush(); }

void CommitCrashDisk::StartRecord() {
  m_recordBase = m_image;
  m_log.clear();
}

int CommitCrashDisk::GetSyncCount() const {
  return static_cast<int>(std::count_if(m_log.begin(), m_log.end(), [](const Op& op) { return op.sync; }));
}

bool CommitCrashDisk::ForEachCutImage(size_t pieceSize, size_t maxPieces,
                                      const std::function<bool(const Image&)>& visit) const {
  Image base = m_recordBase;
  size_t at = 0;
  for (;;) {
    size_t end = at;
    std::vector<Piece> pieces;
    for (; end < m_log.size() && !m_log[end].sync; ++end) CutIntoPieces(m_log[end].offset, m_log[end].bytes, pieceSize, pieces);
    DropUnchanging(base, pieces);
    // With 64 pieces the shift below would be undefined, whatever maxPieces allows.
    if (pieces.size() > maxPieces || pieces.size() >= 64) return false;
    const std::uint64_t subsets = std::uint64_t{1} << pieces.size();
    for (std::uint64_t subset = 0; subset < subsets; ++subset) {
      Image image = base;
      for (size_t i = 0; i < pieces.size(); ++i) {
        // Bit i picks piece i: with two pieces, subset 0 is the base alone and subset 2 applies
        // only the second.
        if ((subset >> i) & 1u) std::memcpy(image.data() + pieces[i].offset, pieces[i].data, pieces[i].length);
      }
      if (!visit(image)) return false;
    }
    // What the next sync puts on the device.
    for (size_t k = at; k < end; ++k) {
      std::memcpy(base.data() + m_log[k].offset, m_log[k].bytes.data(), m_log[k].bytes.size());
    }
    // A log that ends in a sync gets one more round without pieces, which visits the fully synced
    // image once.
    if (end >= m_log.size()) return true;
    at = end + 1;
  }
}
