// The container's start-up over a damaged disk: the input is the image of
// disk 0 (64 sectors of 1024 bytes; a longer image is cut there), disk 1
// is a fresh one. The damaged disk is mounted or refused, then used in
// every way: each entry read, entries written, replaced and deleted, the
// disk flushed and everything committed.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "os/MessageBox.h"
#include "storage/ContainerTestSupport.h"
#include "storage/StorageItem.h"

using namespace container_test;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::uint32_t kSectors0 = 64;
  constexpr std::uint32_t kSectors1 = 32;
  static const bool quiet = (SetMessageBoxBackend(nullptr), true);
  (void)quiet;
  Bytes image(data, data + std::min<std::size_t>(size, std::size_t{kSectors0} * 1024));
  MemoryContainer c = MemoryContainer::Open(std::make_unique<CMemoryDisk>(0, kSectors0, image),
                                            std::make_unique<CMemoryDisk>(1, kSectors1));
  CStorageDiskBase* disk = c.set->GetDisk(0);
  if (disk == nullptr || disk->IsRefused()) return 0;
  CStringArray names;
  for (int i = 0; i < disk->GetItemCount() && i < 64; ++i) {
    if (CStorageItem* item = disk->GetItemAt(i)) names.Add(item->GetName());
  }
  for (int i = 0; i < names.GetSize(); ++i) {
    CByteArray out;
    c.set->ReadEntry(names[i], out, 0);
  }
  c.set->WriteEntry(CString("NEWONE"), ToArray(Pattern(2500, 3)), 0);
  if (names.GetSize() > 0) {
    c.set->WriteEntry(names[0], ToArray(Pattern(10, 4)), 0);
    c.set->DeleteEntry(names[names.GetSize() - 1], 0);
  }
  c.set->FlushDisk(0);
  c.set->CommitAll();
  return 0;
}
