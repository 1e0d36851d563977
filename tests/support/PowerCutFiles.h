// Files as a power cut leaves them. A power cut keeps each file as it was at
// its last sync, plus any part of the writes made since: each write reaches
// the disk in pieces of 512 or 4096 bytes (aligned on the file), any of
// them or none, in any order. A PowerCutFile holds a file's bytes, records
// the writes since its last sync, and gives the states a cut allows:
//
//   PowerCutFile file(bytes);
//   file.Write(offset, data, n); ... file.Sync(); ...
//   ForEachCutState(file.CutNow(), seed, 8, 32, [&](Bytes state) { ... });
//
// A recorder set with RecordCutsBeforeSync keeps the cut of every moment
// right before a sync (the moment with the most writes at stake), so that a
// test can check each after its run. PowerCutDisk is a container disk on
// such a file, its sector transfers the file's writes and its Flush the
// sync, as the disk on "VexoE.Dat" is.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "storage/StorageDiskBase.h"

namespace power_cut_files {

using Bytes = std::vector<std::uint8_t>;

struct PendingWrite {
  std::uint64_t offset = 0;
  Bytes bytes;
};

// The file as at its last sync and the writes since, in the order made.
struct Cut {
  Bytes synced;
  std::vector<PendingWrite> pending;
  // Syncs made before this moment.
  int syncs = 0;
};

class PowerCutFile {
public:
  explicit PowerCutFile(Bytes content = {}) : m_current(std::move(content)), m_synced(m_current) {}

  void Write(std::uint64_t offset, const void* data, size_t count) {
    if (count == 0) return;
    if (m_current.size() < offset + count) m_current.resize(offset + count, 0);
    std::memcpy(m_current.data() + offset, data, count);
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_pending.push_back(PendingWrite{offset, Bytes(p, p + count)});
  }

  void Sync() {
    if (m_recorder != nullptr) m_recorder->push_back(CutNow());
    m_synced = m_current;
    m_pending.clear();
    ++m_syncs;
  }

  Cut CutNow() const { return Cut{m_synced, m_pending, m_syncs}; }
  // Keeps the cut of each moment right before a sync in `cuts` (none: stop).
  void RecordCutsBeforeSync(std::vector<Cut>* cuts) { m_recorder = cuts; }

  const Bytes& Current() const { return m_current; }
  int Syncs() const { return m_syncs; }

private:
  Bytes m_current;
  Bytes m_synced;
  std::vector<PendingWrite> m_pending;
  std::vector<Cut>* m_recorder = nullptr;
  int m_syncs = 0;
};

// One piece of a pending write: the part of it inside one aligned block.
struct Piece {
  std::uint64_t offset = 0;
  const std::uint8_t* bytes = nullptr;
  size_t count = 0;
};

inline std::vector<Piece> CutIntoPieces(const std::vector<PendingWrite>& writes, size_t pieceSize) {
  std::vector<Piece> pieces;
  for (const PendingWrite& w : writes) {
    for (size_t done = 0; done < w.bytes.size();) {
      const std::uint64_t at = w.offset + done;
      const size_t room = pieceSize - static_cast<size_t>(at % pieceSize);
      const size_t n = std::min(room, w.bytes.size() - done);
      pieces.push_back(Piece{at, w.bytes.data() + done, n});
      done += n;
    }
  }
  return pieces;
}

// The synced bytes with the chosen pieces put over them in the given order.
inline Bytes Land(const Bytes& synced, const std::vector<Piece>& pieces, const std::vector<size_t>& order) {
  Bytes out = synced;
  for (size_t i : order) {
    const Piece& p = pieces[i];
    if (out.size() < p.offset + p.count) out.resize(p.offset + p.count, 0);
    std::memcpy(out.data() + p.offset, p.bytes, p.count);
  }
  return out;
}

// Hands each state a power cut at `cut` allows, of a chosen set, to
// `take` (as Bytes, to keep): the synced file alone; then for pieces of 512
// and of 4096 bytes each: all of the pending writes; when there are at most
// `exhaustiveUpTo` pieces, each piece alone and all but each piece; then
// `randomCount` states of a random half of the pieces in a random order.
// The same seed gives the same states.
template <typename Take>
void ForEachCutState(const Cut& cut, std::uint32_t seed, size_t randomCount, size_t exhaustiveUpTo, Take take) {
  take(Bytes(cut.synced));
  if (cut.pending.empty()) return;
  std::mt19937 random(seed);
  for (size_t pieceSize : {size_t{512}, size_t{4096}}) {
    const std::vector<Piece> pieces = CutIntoPieces(cut.pending, pieceSize);
    std::vector<size_t> all(pieces.size());
    std::iota(all.begin(), all.end(), size_t{0});
    take(Land(cut.synced, pieces, all));
    if (pieces.size() <= exhaustiveUpTo) {
      for (size_t i = 0; i < pieces.size(); ++i) {
        take(Land(cut.synced, pieces, {i}));
        std::vector<size_t> others;
        for (size_t k = 0; k < pieces.size(); ++k) {
          if (k != i) others.push_back(k);
        }
        take(Land(cut.synced, pieces, others));
      }
    }
    for (size_t n = 0; n < randomCount; ++n) {
      std::vector<size_t> chosen;
      for (size_t i = 0; i < pieces.size(); ++i) {
        if (random() & 1u) chosen.push_back(i);
      }
      std::shuffle(chosen.begin(), chosen.end(), random);
      take(Land(cut.synced, pieces, chosen));
    }
  }
}

// A container disk of `sectors` sectors on a PowerCutFile.
class PowerCutDisk : public CStorageDiskBase {
public:
  PowerCutDisk(int diskIndex, std::uint32_t sectors)
      : CStorageDiskBase(diskIndex), m_sectors(sectors), m_file(Bytes(static_cast<size_t>(sectors) * kSectorSize, 0)) {}

  std::uint32_t GetSectorCount() const override { return m_sectors; }
  bool ReadSector(std::uint32_t sector, void* dest, int count) override {
    if (sector >= m_sectors || count < 0 || count > kSectorSize) return false;
    std::memcpy(dest, m_file.Current().data() + static_cast<size_t>(sector) * kSectorSize, static_cast<size_t>(count));
    return true;
  }
  bool WriteSector(std::uint32_t sector, const void* src, int count) override {
    if (sector >= m_sectors || count < 0 || count > kSectorSize) return false;
    m_file.Write(static_cast<std::uint64_t>(sector) * kSectorSize, src, static_cast<size_t>(count));
    return true;
  }
  // One write for a run, as the file disk makes it.
  bool WriteSectors(std::uint32_t first, const void* src, size_t bytes) override {
    if (static_cast<std::uint64_t>(first) * kSectorSize + bytes > static_cast<std::uint64_t>(m_sectors) * kSectorSize) {
      return false;
    }
    m_file.Write(static_cast<std::uint64_t>(first) * kSectorSize, src, bytes);
    return true;
  }
  bool Flush() override {
    m_file.Sync();
    return true;
  }
  void FlushFile() override { m_file.Sync(); }

  PowerCutFile& File() { return m_file; }

private:
  std::uint32_t m_sectors;
  PowerCutFile m_file;
};

}  // namespace power_cut_files
