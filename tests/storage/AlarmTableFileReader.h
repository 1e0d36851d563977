// The alarm table as a reader finds it in the bytes of container disk 0
// that knows only their stored layout and follows the table's header:
// sector records (FA FA, reserved word, the length twice, the payload XOR
// twice, the payload, FB FB at the start of each 1024-byte sector), the
// directory found through the boot record of sector 2 (else 3), the item
// "VEXO_ALARM" (kind 0) and its area, the root record in the area's first
// (else second) sector, the header image it names, and in the header each
// page's record: first and last number, two times, the page's sectors. A
// page's records are read from its bytes by its directory words. Written
// from the layout alone, for tests that check what such a reader sees of
// what the runtime wrote.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace alarm_file_reader {

using Bytes = std::vector<std::uint8_t>;
using Extents = std::vector<std::pair<std::int32_t, std::int32_t>>;

struct Page {
  std::int32_t first = 0;
  std::int32_t last = -1;
  Extents extents;
  Bytes buffer;  // sectors x 1008 bytes
};

struct Table {
  bool found = false;  // the whole chain down to the header could be read
  std::vector<Page> pages;
};

class Reader {
public:
  explicit Reader(const Bytes& file) : m_file(file) {}

  Table ReadAlarmTable() {
    Table table;
    Extents directory;
    std::int32_t directoryLength = 0;
    if (!ReadBoot(directoryLength, directory)) return table;
    Bytes image;
    Extents area;
    if (!ReadOverExtents(directory, directoryLength, image) || !FindAlarmArea(image, area) || area.empty()) {
      return table;
    }
    // The root record: in the first sector of the area, else in its second.
    std::vector<std::int32_t> rootSectors;
    for (const auto& e : area) {
      for (std::int32_t s = e.first; s <= e.second && rootSectors.size() < 2; ++s) rootSectors.push_back(s);
    }
    Bytes root;
    if (rootSectors.size() < 2 || (!SectorRecord(rootSectors[0], root) && !SectorRecord(rootSectors[1], root))) {
      return table;
    }
    Cursor r{root};
    std::int32_t headerLength = 0;
    Extents headerExtents;
    if (!r.I32(headerLength) || !r.ExtentList(headerExtents)) return table;
    Bytes header;
    if (!ReadOverExtents(headerExtents, headerLength, header) || !ParseHeader(header, table.pages)) return table;
    for (Page& page : table.pages) {
      std::int32_t sectors = 0;
      for (const auto& e : page.extents) sectors += e.second - e.first + 1;
      if (!ReadOverExtents(page.extents, sectors * 1008, page.buffer)) return table;
    }
    table.found = true;
    return table;
  }

  // Record k of a page's buffer by its directory words: it ends at the word
  // at S - 4 - 2k and starts at 0 (k = 0) or at the word at S - 2 - 2k.
  static Bytes RecordOf(const Page& page, std::int32_t k) {
    const std::int64_t s = static_cast<std::int64_t>(page.buffer.size());
    auto word = [&](std::int64_t at) {
      return static_cast<std::int32_t>(page.buffer[static_cast<size_t>(at)] |
                                       (page.buffer[static_cast<size_t>(at + 1)] << 8));
    };
    if (s - 4 - 2 * k < 0) return {};
    const std::int32_t end = word(s - 4 - 2 * k);
    const std::int32_t start = k == 0 ? 0 : word(s - 2 - 2 * k);
    if (end < start || end > s) return {};
    return Bytes(page.buffer.begin() + start, page.buffer.begin() + end);
  }

private:
  // Little-endian reads over a payload; each false when the bytes run out.
  struct Cursor {
    const Bytes& bytes;
    size_t at = 0;
    bool I32(std::int32_t& v) {
      if (at + 4 > bytes.size()) return false;
      std::memcpy(&v, bytes.data() + at, 4);
      at += 4;
      return true;
    }
    bool Skip(std::int64_t n) {
      if (n < 0 || at + static_cast<size_t>(n) > bytes.size()) return false;
      at += static_cast<size_t>(n);
      return true;
    }
    bool Text(std::string& text) {
      std::int32_t n = 0;
      if (!I32(n) || n < 0 || at + static_cast<size_t>(n) > bytes.size()) return false;
      text.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
      at += static_cast<size_t>(n);
      return true;
    }
    // An int32 count, then (first, last) pairs.
    bool ExtentList(Extents& out) {
      std::int32_t n = 0;
      if (!I32(n) || n < 0) return false;
      for (std::int32_t i = 0; i < n; ++i) {
        std::int32_t a = 0;
        std::int32_t b = 0;
        if (!I32(a) || !I32(b)) return false;
        out.emplace_back(a, b);
      }
      return true;
    }
  };

  bool SectorRecord(std::int32_t sector, Bytes& payload) const {
    const size_t base = static_cast<size_t>(sector) * 1024;
    if (sector < 0 || base + 1024 > m_file.size()) return false;
    const std::uint8_t* p = m_file.data() + base;
    std::uint32_t length = 0;
    std::uint32_t copy = 0;
    std::memcpy(&length, p + 4, 4);
    std::memcpy(&copy, p + 8, 4);
    if (p[0] != 0xFA || p[1] != 0xFA || length != copy || length > 1008 || p[12] != p[13]) return false;
    if (p[14 + length] != 0xFB || p[15 + length] != 0xFB) return false;
    std::uint8_t x = 0;
    for (std::uint32_t i = 0; i < length; ++i) x ^= p[14 + i];
    if (x != p[12]) return false;
    payload.assign(p + 14, p + 14 + length);
    return true;
  }

  bool ReadOverExtents(const Extents& extents, std::int32_t length, Bytes& out) const {
    out.clear();
    for (const auto& e : extents) {
      for (std::int32_t s = e.first; s <= e.second && static_cast<std::int32_t>(out.size()) < length; ++s) {
        Bytes payload;
        if (!SectorRecord(s, payload)) return false;
        out.insert(out.end(), payload.begin(), payload.end());
      }
    }
    if (length < 0 || static_cast<std::int32_t>(out.size()) < length) return false;
    out.resize(static_cast<size_t>(length));
    return true;
  }

  bool ReadBoot(std::int32_t& length, Extents& extents) const {
    for (std::int32_t sector : {2, 3}) {
      Bytes payload;
      if (!SectorRecord(sector, payload)) continue;
      Cursor r{payload};
      std::int32_t magic1 = 0;
      std::int32_t magic2 = 0;
      extents.clear();
      if (r.I32(magic1) && r.I32(magic2) && magic1 == 0xFAFB && magic2 == 0xFAFB && r.I32(length) &&
          r.ExtentList(extents)) {
        return true;
      }
    }
    return false;
  }

  // The directory image: two magics 0xFCFD, type word, disk index, item
  // count, then per item its kind and its header (kind, length, name,
  // extents; the alarm table two more int32).
  static bool FindAlarmArea(const Bytes& image, Extents& area) {
    Cursor r{image};
    std::int32_t magic1 = 0;
    std::int32_t magic2 = 0;
    std::int32_t word = 0;
    std::int32_t count = 0;
    if (!r.I32(magic1) || !r.I32(magic2) || magic1 != 0xFCFD || magic2 != 0xFCFD || !r.I32(word) || !r.I32(word) ||
        !r.I32(count)) {
      return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
      std::int32_t kind = 0;
      std::int32_t headerKind = 0;
      std::int32_t length = 0;
      std::string name;
      Extents extents;
      if (!r.I32(kind) || !r.I32(headerKind) || !r.I32(length) || !r.Text(name) || !r.ExtentList(extents)) return false;
      if (kind == 0 && !r.Skip(8)) return false;
      if (kind == 0 && name == "VEXO_ALARM") {
        area = extents;
        return true;
      }
    }
    return false;
  }

  // The header image: definition, field list, pool, then the page records
  // (first number, last number, two times of six int32, extents).
  static bool ParseHeader(const Bytes& header, std::vector<Page>& pages) {
    Cursor r{header};
    std::int32_t n = 0;
    if (!r.I32(n) || !r.Skip(n) || !r.I32(n) || n < 0) return false;
    for (std::int32_t i = 0; i < n; ++i) {
      std::int32_t type = 0;
      std::string name;
      if (!r.I32(type) || !r.Text(name)) return false;
    }
    Extents pool;
    if (!r.ExtentList(pool) || !r.I32(n) || n < 0) return false;
    for (std::int32_t i = 0; i < n; ++i) {
      Page page;
      if (!r.I32(page.first) || !r.I32(page.last) || !r.Skip(48) || !r.ExtentList(page.extents)) return false;
      pages.push_back(std::move(page));
    }
    return true;
  }

  const Bytes& m_file;
};

}  // namespace alarm_file_reader
