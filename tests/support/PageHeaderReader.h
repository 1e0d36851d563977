// The records of mass-storage data files as a reader finds them that knows
// only their stored layout and follows each page's header: 32776 bytes, the
// used length in the last two words (the whole length when they differ),
// pages from offset 0, each an int32 record byte count n, its copy, two
// times, n bytes of records (an int32 length and the record bytes each) and
// eight bytes "X". The scan ends at the used length, at a page whose counts
// differ and at a page without its trailer behind the n bytes its header
// states. Written from the layout alone, for tests that check what such a
// reader sees of what the runtime wrote.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace page_header_reader {

using Record = std::vector<std::uint8_t>;

inline std::vector<Record> RecordsOfFile(const std::vector<std::uint8_t>& file) {
  std::vector<Record> records;
  constexpr std::int64_t kFileLength = 32776;
  auto int32At = [&file](std::int64_t offset) {
    std::int32_t v = 0;
    std::memcpy(&v, file.data() + offset, 4);
    return v;
  };
  if (static_cast<std::int64_t>(file.size()) != kFileLength) return records;
  std::int64_t used = int32At(kFileLength - 4);
  if (used != int32At(kFileLength - 8)) used = kFileLength;
  std::int64_t p = 0;
  while (p < used) {
    const std::int64_t start = p;
    p += 8;
    if (p > used) break;
    const std::int32_t n = int32At(start);
    if (n != int32At(start + 4) || n < 0) break;
    p += 8;
    if (p > used) break;
    p += n;
    if (p > used) break;
    p += 8;
    if (p > used || p > kFileLength - 8) break;
    if (!std::all_of(file.begin() + (p - 8), file.begin() + p, [](std::uint8_t b) { return b == 'X'; })) break;
    for (std::int64_t q = start + 16; q + 4 <= start + 16 + n;) {
      const std::int32_t length = int32At(q);
      if (length < 0 || q + 4 + length > start + 16 + n) break;
      records.emplace_back(file.begin() + (q + 4), file.begin() + (q + 4 + length));
      q += 4 + length;
    }
  }
  return records;
}

// The records of every file of a folder, files in name order (the order in
// which the runtime starts them).
inline std::vector<Record> RecordsOfFolder(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) paths.push_back(e.path().string());
  std::sort(paths.begin(), paths.end());
  std::vector<Record> records;
  for (const std::string& path : paths) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    for (Record& r : RecordsOfFile(file)) records.push_back(std::move(r));
  }
  return records;
}

// The int32 at `offset` of each record (-1 for a record too short).
inline std::vector<std::int32_t> Int32sOfFolder(const std::string& folder, size_t offset) {
  std::vector<std::int32_t> values;
  for (const Record& r : RecordsOfFolder(folder)) {
    std::int32_t v = -1;
    if (r.size() >= offset + 4) std::memcpy(&v, r.data() + offset, 4);
    values.push_back(v);
  }
  return values;
}

}  // namespace page_header_reader
