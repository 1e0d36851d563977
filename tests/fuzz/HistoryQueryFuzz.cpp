// The history query: a time-range query of a mass-storage table (group G:
// v integer, pad text) over two data files that the table's own writer
// filled with 30 records. The input's first 14 bytes are the query (mode
// flags u16, record limit i32, range start and end i16 seconds from the
// first record, sampling interval f32), the rest is written over the start
// of the first data file, as damage on the disk would change it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "os/Path.h"
#include "storage/MassTestHelpers.h"
#include "storage/MassTable.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "support/ScopedTempDir.h"

using namespace masstest;

namespace {

constexpr std::int32_t kT0 = 1588298400;

template <class T>
T Take(const std::uint8_t*& data, std::size_t& size) {
  T value{};
  const std::size_t n = std::min(size, sizeof(T));
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Process {
  Process() {
    SetDriveRoot(temp.String());
    CMassTable table(CString("C:\\Data\\G.inf"), &store);
    table.LoadIndex();
    for (int i = 0; i < 30; ++i) {
      clock.SetNow(kT0 + i);
      table.AddRecord(kT0 + i, Bytes().I32(kT0 + i).I32(0).I32(i).Str(std::string(1300, 'p')).Array());
    }
    for (const CStoreFileRef& ref : table.GetFileRefs()) paths.push_back(NativePath(ref.fullPath));
    for (const std::string& p : paths) originals.push_back(ReadFile(p));
  }
  static std::string NativePath(const CString& path) { return ToNativePath(path); }

  ScopedTempDir temp{"vexo_fuzz_history_"};
  ScopedTimeZone tz{kTzShanghai};
  FakeClock clock{kT0};
  ScopedClockForTests useClock{clock};
  FakeIndexStore store;
  FakeDataCentre centre{{{"v", 1}, {"pad", 3}}};
  ScopedDataCentre useCentre{&centre};
  std::vector<std::string> paths;
  std::vector<std::vector<char>> originals;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Process process;
  QuerySettings settings;
  // Deleting the files in the range would leave the next input nothing.
  settings.flags = static_cast<std::uint16_t>(Take<std::uint16_t>(data, size) & ~QuerySettings::kDeleteInRange);
  settings.maxRecords = Take<std::int32_t>(data, size);
  const std::int32_t from = kT0 + Take<std::int16_t>(data, size);
  const std::int32_t to = kT0 + Take<std::int16_t>(data, size);
  settings.interval = Take<float>(data, size);
  for (std::size_t i = 0; i < process.paths.size(); ++i) {
    std::vector<char> bytes = process.originals[i];
    if (i == 0) std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
    WriteFile(process.paths[i], bytes);
  }
  CMassTable table(CString("C:\\Data\\G.inf"), &process.store);
  table.LoadIndex();
  CStringArray fields;
  for (const char* f : {"VEXO_TIME", "v", "VEXO_TimeMS", "pad", "nosuch"}) fields.Add(CString(f));
  CQueryResult result(5);
  table.Query(CString("G"), fields, COleDateTime(static_cast<std::int64_t>(from)),
              COleDateTime(static_cast<std::int64_t>(to)), result, settings);
  return 0;
}
