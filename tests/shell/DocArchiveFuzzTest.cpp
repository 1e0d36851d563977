// Damaged archives for the archive loaders: the hand-written seeds (a user
// window of shapes, groups, cells, connections and handlers, a control
// document with menus, single objects) are damaged at byte offsets with
// extreme 32-bit values, cut at offsets, and changed at a seeded number of
// random bytes; each damaged archive is loaded as the fuzz target loads it
// and what loads is drawn. The checks: every seed loads whole, and no
// damaged one crashes, hangs or throws anything but the archive's refusal
// (the sanitized build stops on any overflow or bad access). Deterministic:
// the same seed damages the same bytes on every run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "shell/ShellClasses.h"
#include "ArchiveLoader.h"
#include "support/ArchiveSeeds.h"

namespace {

using archive_bytes::ArchiveSeed;
using archive_load::Loaded;

class DocArchiveFuzzTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(RegisterRuntimeClasses()); }
};

Loaded Load(const archive_bytes::Bytes& input) { return archive_load::LoadArchiveInput(input.data(), input.size()); }

TEST_F(DocArchiveFuzzTest, EverySeedLoadsWhole) {
  for (const ArchiveSeed& seed : archive_bytes::ArchiveSeeds()) {
    const Loaded want = seed.input[0] == 0 ? Loaded::document : seed.input[0] == 1 ? Loaded::control : Loaded::object;
    EXPECT_EQ(want, Load(seed.input)) << seed.name;
  }
}

TEST_F(DocArchiveFuzzTest, DamagedSeedsLoadOrAreRefused) {
  const std::uint32_t extremes[] = {0u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u};
  std::mt19937 random(71);
  int loaded = 0;
  int refused = 0;
  const auto tally = [&](Loaded r) { (r == Loaded::refused ? refused : loaded)++; };
  for (const ArchiveSeed& seed : archive_bytes::ArchiveSeeds()) {
    const archive_bytes::Bytes& whole = seed.input;
    for (size_t at = 1; at + 4 <= whole.size(); at += 3) {
      for (std::uint32_t v : extremes) {
        archive_bytes::Bytes damaged = whole;
        std::memcpy(damaged.data() + at, &v, 4);
        tally(Load(damaged));
      }
    }
    for (size_t cut = 1; cut < whole.size(); cut += 5) tally(Load(archive_bytes::Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))));
    for (int i = 0; i < 200; ++i) {
      archive_bytes::Bytes damaged = whole;
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int c = 0; c < changes; ++c) damaged[1 + random() % (damaged.size() - 1)] = static_cast<BYTE>(random());
      tally(Load(damaged));
    }
  }
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
