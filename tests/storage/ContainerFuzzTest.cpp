// Bounded fuzzing of the mount: damaged, random and truncated images of one
// disk must mount or be refused without a crash, and never cost the other
// disk an entry. Seeds are fixed so that a failure repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "ContainerTestSupport.h"
#include "os/FileFaults.h"
#include "os/MessageBox.h"
#include "storage/PackedEntry.h"
#include "storage/StorageStartup.h"

namespace {

using namespace container_test;

using Contents = std::map<std::string, Bytes>;

constexpr std::uint32_t kSectors0 = 384;
constexpr std::uint32_t kSectors1 = 192;

struct Baseline {
  MemoryContainer container;
  Contents disk0, disk1;
};

Baseline MakeBaseline() {
  Baseline b;
  b.container = MemoryContainer::Fresh(kSectors0, kSectors1);
  std::mt19937 rng(7);
  for (int disk = 0; disk < 2; ++disk) {
    Contents& contents = disk == 0 ? b.disk0 : b.disk1;
    for (int i = 0; i < 12; ++i) {
      const std::string name = "ENTRY" + std::to_string(i);
      Bytes data = Pattern(rng() % 5000, rng());
      if (i % 4 == 0) {
        CByteArray packed = ToArray(Cat({data, Bytes(3000, 0x41)}));
        data = packed.vec();
        PackPayload(packed);
        EXPECT_EQ(b.container.set->WriteEntry(CString(name.c_str()), packed, disk), 0);
      } else {
        EXPECT_EQ(b.container.set->WriteEntry(CString(name.c_str()), ToArray(data), disk), 0);
      }
      contents[name] = data;
    }
    // Rewrites and a delete leave freed sectors and an older directory behind.
    EXPECT_EQ(b.container.set->WriteEntry(CString("ENTRY1"), ToArray(Pattern(1234, 99)), disk), 0);
    contents["ENTRY1"] = Pattern(1234, 99);
    EXPECT_EQ(b.container.set->DeleteEntry(CString("ENTRY2"), disk), 0);
    contents.erase("ENTRY2");
  }
  return b;
}

void PutFramed(Bytes& image, std::uint32_t sector, const Bytes& payload) {
  const Bytes frame = HandFrame(payload, Xor(payload));
  const size_t at = static_cast<size_t>(sector) * 1024;
  if (image.size() < at + frame.size()) image.resize(at + frame.size());
  std::copy(frame.begin(), frame.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

// One way of damaging an image, chosen by the generator.
void Mutate(Bytes& image, std::uint32_t sectors, std::mt19937& rng, const SectorExtentList& directory) {
  auto anySector = [&] { return static_cast<std::uint32_t>(rng() % sectors); };
  auto randomBytes = [&](size_t n) {
    Bytes b(n);
    for (auto& v : b) v = static_cast<std::uint8_t>(rng());
    return b;
  };
  switch (rng() % 8) {
    case 0:  // flip bytes anywhere
      for (int i = 0, n = 1 + static_cast<int>(rng() % 40); i < n; ++i) image[rng() % image.size()] ^= 1u << (rng() % 8);
      break;
    case 1:  // truncate
      image.resize(rng() % image.size());
      break;
    case 2:  // random sectors
      for (int i = 0, n = 1 + static_cast<int>(rng() % 8); i < n; ++i) {
        const Bytes r = randomBytes(1024);
        std::copy(r.begin(), r.end(), image.begin() + static_cast<std::ptrdiff_t>(anySector()) * 1024);
      }
      break;
    case 3:  // a whole random image
      image = randomBytes(image.size());
      break;
    case 4: {  // a boot record with a valid frame and random fields
      const auto r32 = [&] { return static_cast<std::uint32_t>(rng()); };
      Bytes boot = I32s({0xFAFB, 0xFAFB, r32() % 70000 - 100, r32() % 130});
      for (int i = 0, n = static_cast<int>(rng() % 6); i < n; ++i) {
        const std::uint32_t f = r32() % (sectors + 20);
        boot = Cat({boot, I32s({f, f + r32() % 5 - 1})});
      }
      PutFramed(image, 2 + rng() % 2, boot);
      break;
    }
    case 5: {  // valid frames over the directory with its bytes changed inside
      for (const SectorExtent& e : directory) {
        for (std::uint32_t s = e.first; s <= e.last; ++s) {
          const size_t at = static_cast<size_t>(s) * 1024;
          if (image.size() < at + 1024) continue;
          const std::uint32_t len = image[at + 4] | (image[at + 5] << 8);
          if (len == 0 || len > 1008) continue;
          Bytes payload(image.begin() + static_cast<std::ptrdiff_t>(at + 14),
                        image.begin() + static_cast<std::ptrdiff_t>(at + 14 + len));
          for (int i = 0, n = 1 + static_cast<int>(rng() % 6); i < n; ++i) {
            const size_t k = rng() % payload.size();
            payload[k] = rng() % 3 == 0 ? static_cast<std::uint8_t>(rng()) : static_cast<std::uint8_t>(payload[k] ^ 0x80);
          }
          if (rng() % 4 == 0) payload.resize(rng() % payload.size());
          PutFramed(image, s, payload);
        }
      }
      break;
    }
    case 6: {  // stored counts replaced by extreme values, frames kept valid
      for (const SectorExtent& e : directory) {
        const size_t at = static_cast<size_t>(e.first) * 1024;
        if (image.size() < at + 1024) continue;
        const std::uint32_t len = image[at + 4] | (image[at + 5] << 8);
        if (len < 24 || len > 1008) continue;
        Bytes payload(image.begin() + static_cast<std::ptrdiff_t>(at + 14),
                      image.begin() + static_cast<std::ptrdiff_t>(at + 14 + len));
        const std::uint32_t extremes[] = {0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x10000, 3};
        const Bytes v = I32s({extremes[rng() % 5]});
        const size_t k = (rng() % (len / 4)) * 4;
        std::copy(v.begin(), v.end(), payload.begin() + static_cast<std::ptrdiff_t>(k));
        PutFramed(image, e.first, payload);
      }
      break;
    }
    default:  // both boot copies gone: wiped (a new disk), or overwritten (damage)
      if (rng() % 2 == 0) {
        std::fill(image.begin() + 2 * 1024, image.begin() + 4 * 1024, 0);
      } else {
        PutFramed(image, 2, randomBytes(rng() % 40));
        image[3 * 1024] = 0;
      }
      break;
  }
}

// Both boot sectors hold nothing but zeros, or lie beyond the image.
bool BootSectorsBlank(const Bytes& image) {
  const size_t from = std::min<size_t>(image.size(), 2 * 1024);
  const size_t to = std::min<size_t>(image.size(), 4 * 1024);
  return std::all_of(image.begin() + static_cast<std::ptrdiff_t>(from), image.begin() + static_cast<std::ptrdiff_t>(to),
                     [](std::uint8_t b) { return b == 0; });
}

void ExpectIntact(CStorageDiskSet& set, int disk, const Contents& contents, int iteration) {
  for (const auto& [name, data] : contents) {
    int result = -1;
    const Bytes back = ReadBack(set, name.c_str(), disk, &result);
    ASSERT_EQ(result, 0) << "iteration " << iteration << " disk " << disk << " " << name;
    ASSERT_EQ(back, data) << "iteration " << iteration << " disk " << disk << " " << name;
  }
}

// Uses the damaged disk in every way: nothing may crash; what it answers
// does not matter.
void Exercise(CStorageDiskSet& set, int disk, const Contents& names) {
  for (const auto& entry : names) {
    CByteArray out;
    set.ReadEntry(CString(entry.first.c_str()), out, disk);
  }
  set.WriteEntry(CString("NEWONE"), ToArray(Pattern(2500, 3)), disk);
  set.WriteEntry(CString("ENTRY3"), ToArray(Pattern(10, 4)), disk);
  set.DeleteEntry(CString("ENTRY4"), disk);
  set.FlushDisk(disk);
  set.CommitAll();
}

TEST(ContainerFuzz, DamagedImagesNeverCrashOrCostTheOtherDisk) {
  SetMessageBoxBackend(nullptr);
  Baseline base = MakeBaseline();
  const Bytes image0 = base.container.disk0->image;
  const Bytes image1 = base.container.disk1->image;
  const SectorExtentList dir0 = base.container.disk0->GetDirectoryExtents();
  const SectorExtentList dir1 = base.container.disk1->GetDirectoryExtents();

  std::mt19937 rng(20240601);
  int refused = 0, withItems = 0, empty = 0;
  for (int iteration = 0; iteration < 400; ++iteration) {
    const int target = static_cast<int>(rng() % 2);
    Bytes images[2] = {image0, image1};
    Mutate(images[target], target == 0 ? kSectors0 : kSectors1, rng, target == 0 ? dir0 : dir1);

    auto d0 = std::make_unique<CMemoryDisk>(0, kSectors0, images[0]);
    auto d1 = std::make_unique<CMemoryDisk>(1, kSectors1, images[1]);
    MemoryContainer c = MemoryContainer::Open(std::move(d0), std::move(d1));
    const int other = 1 - target;
    const Contents& kept = other == 0 ? base.disk0 : base.disk1;
    CStorageDiskBase* damaged = c.set->GetDisk(target);
    refused += damaged->IsRefused() ? 1 : 0;
    withItems += damaged->GetItemCount() > 0 ? 1 : 0;
    empty += !damaged->IsRefused() && damaged->GetItemCount() == 0 ? 1 : 0;
    // Only a disk whose boot sectors are blank mounts without a directory:
    // damage is refused, never taken for a new disk.
    if (!damaged->IsRefused() && damaged->GetDirectoryExtents().empty()) {
      EXPECT_TRUE(BootSectorsBlank(images[target])) << "iteration " << iteration;
    }
    ExpectIntact(*c.set, other, kept, iteration);
    Exercise(*c.set, target, target == 0 ? base.disk0 : base.disk1);
    ExpectIntact(*c.set, other, kept, iteration);

    // What the damaged disk's use left on the files costs the other disk nothing either.
    MemoryContainer again = c.Reopen();
    ExpectIntact(*again.set, other, kept, iteration);
    GetHeadlessMessageBoxes().Reset();
    if (::testing::Test::HasFatalFailure()) return;
  }
  // The damage reached every outcome: refused, mounted with items, empty.
  EXPECT_GT(refused, 20);
  EXPECT_GT(withItems, 20);
  EXPECT_GT(empty, 5);
}

TEST(ContainerFuzz, TruncatedDiskFilesMountOrAreRefused) {
  ScopedProgramDirectory dir;
  Contents disk0;
  {
    CStorageDiskSet set;
    ASSERT_TRUE(StartStorageContainer(set));
    for (int i = 0; i < 6; ++i) {
      const std::string name = "KEEP" + std::to_string(i);
      disk0[name] = Pattern(700 * i + 5, i);
      ASSERT_EQ(set.WriteEntry(CString(name.c_str()), ToArray(disk0[name]), 0), 0);
      ASSERT_EQ(set.WriteEntry(CString(name.c_str()), ToArray(Pattern(900, i)), 1), 0);
    }
  }
  const Bytes full1 = dir.Read("SysInfo.Dat");
  std::mt19937 rng(99);
  for (int iteration = 0; iteration < 12; ++iteration) {
    const size_t cut = iteration == 0 ? 0 : rng() % full1.size();
    dir.Write("SysInfo.Dat", Bytes(full1.begin(), full1.begin() + static_cast<std::ptrdiff_t>(cut)));
    CStorageDiskSet set;
    StartStorageContainer(set);
    ExpectIntact(set, 0, disk0, iteration);
    Exercise(set, 1, disk0);
    ExpectIntact(set, 0, disk0, iteration);
    GetHeadlessMessageBoxes().Reset();
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
