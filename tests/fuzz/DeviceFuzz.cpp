// The device entry ("VEXO_DEV", the bytes of "DevInfo.bin") read into the
// device list as a run start reads it, with the runtime's own device
// factory over an empty data centre; then the same bytes read as the device
// document's archive form (the document base, then the devices by class).
// The devices are built, not started: nothing opens a port or loads a
// driver.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "os/Archive.h"
#include "os/MessageBox.h"
#include "rtdb/CenterData.h"
#include "shell/DevDoc.h"
#include "shell/DevFramework.h"
#include "support/ScopedProgramDirectory.h"

namespace {

struct Process {
  Process() { SetMessageBoxBackend(nullptr); }
  ScopedProgramDirectory dir;
  CCenterData centre;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Process process;
  CFrmDeviceFactory factory(process.centre);
  C0DocDev doc(factory);
  doc.LoadFromBytes(fuzz::ToArray(data, size));
  // The archive form reports what it refuses; it throws nothing.
  C0DocDev fromArchive(factory);
  CArchive archive(data, size);
  fromArchive.Serialize(archive);
  if (fromArchive.GetLastArchiveStatus() == C0DocDev::ArchiveStatus::ok) {
    CArchive out;
    fromArchive.Serialize(out);
  }
  return 0;
}
