// What a power cut may leave of the files a test wrote, built from the
// journal of the process's writes and commits (os/FileJournal.h): each file
// as at its last commit, plus any part of the writes made after it. Those
// writes are cut into pieces along the device's blocks (512 bytes or
// 4 KiB), and a state keeps any subset of the pieces, landed in any order.
// The subsets tried: none, all, each piece alone, all but each piece, every
// run of pieces in writing order from the first, and a number of random
// subsets in random order from a fixed seed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "os/FileJournal.h"

namespace power_cut {

using Bytes = std::vector<unsigned char>;

// A piece of a write made after the file's last commit; a change of length
// is a piece of its own (no bytes).
struct Piece {
  std::uint64_t offset = 0;
  Bytes bytes;
  bool setsLength = false;
};

// One file of the journal: its bytes as at its last commit, and the pieces
// of the writes after it.
struct FileAfterCut {
  Bytes committed;
  std::vector<Piece> pieces;
};

inline void Put(Bytes& image, std::uint64_t offset, const Bytes& bytes) {
  if (image.size() < offset + bytes.size()) image.resize(offset + bytes.size(), 0);
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<long>(offset));
}

inline void Apply(Bytes& image, const FileJournalEntry& e) {
  if (e.kind == FileJournalEntry::kWrite) Put(image, e.offset, e.bytes);
  if (e.kind == FileJournalEntry::kSetLength) image.resize(e.offset, 0);
}

// The files of `before` and of the first `count` entries of the journal,
// each starting from its bytes in `before` (the files as they were when the
// journal started; a file missing there starts empty), cut into pieces of
// `block` bytes.
inline std::map<std::string, FileAfterCut> Cut(const std::vector<FileJournalEntry>& journal, size_t count,
                                               const std::map<std::string, Bytes>& before, size_t block) {
  std::map<std::string, Bytes> committed = before;
  std::map<std::string, std::vector<size_t>> later;  // entries after each file's last commit
  for (size_t i = 0; i < count && i < journal.size(); ++i) {
    const FileJournalEntry& e = journal[i];
    std::vector<size_t>& pending = later[e.path];
    if (e.kind != FileJournalEntry::kSync) {
      pending.push_back(i);
      continue;
    }
    Bytes& image = committed[e.path];
    for (size_t k : pending) Apply(image, journal[k]);
    pending.clear();
  }
  std::map<std::string, FileAfterCut> files;
  for (const auto& entry : before) files[entry.first].committed = committed[entry.first];
  for (const auto& entry : later) {
    FileAfterCut& f = files[entry.first];
    f.committed = committed[entry.first];
    for (size_t k : entry.second) {
      const FileJournalEntry& e = journal[k];
      if (e.kind == FileJournalEntry::kSetLength) {
        Piece length;
        length.offset = e.offset;
        length.setsLength = true;
        f.pieces.push_back(length);
        continue;
      }
      std::uint64_t at = e.offset;
      const std::uint64_t end = e.offset + e.bytes.size();
      while (at < end) {
        const std::uint64_t next = std::min<std::uint64_t>((at / block + 1) * block, end);
        Piece piece;
        piece.offset = at;
        piece.bytes.assign(e.bytes.begin() + static_cast<long>(at - e.offset),
                           e.bytes.begin() + static_cast<long>(next - e.offset));
        f.pieces.push_back(std::move(piece));
        at = next;
      }
    }
  }
  return files;
}

// The file with the chosen pieces landed, in the order given.
inline Bytes Land(const FileAfterCut& file, const std::vector<size_t>& chosen) {
  Bytes image = file.committed;
  for (size_t k : chosen) {
    const Piece& piece = file.pieces[k];
    if (piece.setsLength) {
      image.resize(piece.offset, 0);
    } else {
      Put(image, piece.offset, piece.bytes);
    }
  }
  return image;
}

// The subsets of n pieces a test tries (see the head of this file).
inline std::vector<std::vector<size_t>> Subsets(size_t n, int randomSubsets, unsigned seed) {
  std::vector<std::vector<size_t>> sets;
  std::vector<size_t> all(n);
  for (size_t i = 0; i < n; ++i) all[i] = i;
  sets.push_back({});
  for (size_t i = 0; i < n; ++i) {
    sets.push_back({i});
    std::vector<size_t> butOne;
    for (size_t k = 0; k < n; ++k) {
      if (k != i) butOne.push_back(k);
    }
    sets.push_back(butOne);
    sets.push_back(std::vector<size_t>(all.begin(), all.begin() + static_cast<long>(i) + 1));
  }
  std::mt19937 random(seed);
  for (int r = 0; r < randomSubsets && n > 0; ++r) {
    std::vector<size_t> some;
    for (size_t k = 0; k < n; ++k) {
      if (random() % 2 == 0) some.push_back(k);
    }
    std::shuffle(some.begin(), some.end(), random);
    sets.push_back(some);
  }
  return sets;
}

}  // namespace power_cut
