// Damaged copies of a whole archived object (its class tag, the graphic base
// part and its own part), loaded by class name as a document loads its
// objects: cut at every length, overwritten at every offset with extreme
// 32-bit values, and changed at seeded random places. A damaged copy must
// either load or end in an archive exception (any other exception, a crash
// or a sanitizer report fails the test); whatever loads is drawn and
// updated. Deterministic: the same seed damages the same bytes every run.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gdi/Dc.h"
#include "gdi/Surface.h"
#include "graphics/DrawEntryFuzz.h"
#include "graphics/DrawObj.h"
#include "os/Archive.h"
#include "os/Exceptions.h"

namespace archfuzz {

struct Tally {
  int loaded = 0;
  int refused = 0;
};

// True when the bytes loaded (and were driven), false when the archive
// refused them.
inline bool LoadAndDrive(const std::vector<BYTE>& bytes) {
  CArchive ar(bytes.data(), bytes.size());
  std::unique_ptr<CObject> obj;
  try {
    obj = ar.ReadObject();
  } catch (const CArchiveException& e) {
    EXPECT_NE(e.m_cause, CArchiveException::none);
    return false;
  }
  if (!obj) return false;
  auto* draw = dynamic_cast<CDrawObj*>(obj.get());
  EXPECT_NE(draw, nullptr);
  if (!draw) return true;
  CSurface surface(24, 24);
  CDC dc(&surface);
  draw->Draw(&dc, nullptr);
  drawfuzz::QuietView view;
  draw->Update(&view, 0);
  return true;
}

inline void Put(std::vector<BYTE>& bytes, size_t at, std::uint32_t value) {
  for (size_t k = 0; k < 4 && at + k < bytes.size(); ++k) bytes[at + k] = static_cast<BYTE>(value >> (8 * k));
}

// `whole` must load undamaged; every damaged copy loads or is refused, and
// both happen.
inline void FuzzArchivedObject(const std::string& name, const std::vector<BYTE>& whole, std::uint32_t seed,
                               int randomMutants = 100) {
  SCOPED_TRACE(name);
  ASSERT_TRUE(LoadAndDrive(whole)) << "the undamaged archive does not load";
  Tally tally;
  auto count = [&tally](bool loaded) { ++(loaded ? tally.loaded : tally.refused); };
  for (size_t cut = 0; cut < whole.size(); ++cut)
    count(LoadAndDrive(std::vector<BYTE>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))));
  const std::uint32_t extremes[] = {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x0000FFFFu};
  for (size_t at = 0; at < whole.size(); ++at) {
    for (std::uint32_t value : extremes) {
      std::vector<BYTE> damaged = whole;
      Put(damaged, at, value);
      count(LoadAndDrive(damaged));
    }
  }
  std::mt19937 random(seed);
  for (int i = 0; i < randomMutants; ++i) {
    std::vector<BYTE> damaged = whole;
    for (int c = 0; c < 3; ++c) damaged[random() % damaged.size()] = static_cast<BYTE>(random());
    count(LoadAndDrive(damaged));
  }
  EXPECT_GT(tally.loaded, 0);
  EXPECT_GT(tally.refused, 0);
}

}  // namespace archfuzz
