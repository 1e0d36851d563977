// A data file of a mass-storage table as the history storage finds it on
// its disk: the input is the start of the file, made up with zeros to the
// full 32776 bytes (32 KB of pages, then the two used-length words); the
// file is scanned and made current, then a record is added to it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "os/Path.h"
#include "storage/MassFile.h"
#include "support/ScopedTempDir.h"

namespace {

constexpr std::size_t kFileBytes = 32776;

struct Process {
  Process() { SetDriveRoot(temp.String()); }
  ScopedTempDir temp{"vexo_fuzz_mass_"};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Process process;
  const std::string native = process.temp.String() + "/f.000";
  {
    std::ofstream out(native, std::ios::binary | std::ios::trunc);
    // One buffer for the whole run: no 32 KB allocation per input.
    static std::string file;
    file.assign(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, kFileBytes));
    file.resize(kFileBytes, '\0');
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  CMassFile file(nullptr, CString("C:\\f.000"), 100, 100);
  if (file.Load(true, false) != 0) return 0;
  CByteArray record;
  for (int i = 0; i < 12; ++i) record.Add(static_cast<BYTE>(i));
  file.AddRecord(150, record);
  return 0;
}
