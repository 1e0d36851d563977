// The built-in table names exactly the numbers the stages served before it
// existed, each in its stage and with a function.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "devscript/DevScriptBuiltinTable.h"

namespace {

struct Span {
  std::uint32_t first;
  std::uint32_t last;
};

std::set<std::uint32_t> Numbers(const std::vector<Span>& spans) {
  std::set<std::uint32_t> out;
  for (const Span& s : spans) {
    for (std::uint32_t n = s.first; n <= s.last; ++n) out.insert(n);
  }
  return out;
}

// Written by hand from the stage conditions the table replaced: the first
// stage took n <= 125, 181, 215, 216 and the two storage words; the second
// the time numbers and the disabled list below 226; the third each family's
// own cases from 226 to 340.
const std::set<std::uint32_t> kFirstStage = Numbers({{0, 125}, {181, 181}, {215, 216}, {800, 801}});
const std::set<std::uint32_t> kSecondStage =
    Numbers({{126, 141}, {179, 180}, {182, 211}, {214, 214}, {217, 225}});
const std::set<std::uint32_t> kThirdStage = Numbers({{226, 301}, {320, 340}});

DevScriptStage Expected(std::uint32_t n) {
  if (kFirstStage.count(n)) return DevScriptStage::kFirst;
  if (kSecondStage.count(n)) return DevScriptStage::kSecond;
  if (kThirdStage.count(n)) return DevScriptStage::kThird;
  return DevScriptStage::kNone;
}

TEST(DevScriptBuiltinTable, NamesExactlyTheNumbersOfEachStage) {
  std::vector<std::uint32_t> numbers;
  for (std::uint32_t n = 0; n < 4096; ++n) numbers.push_back(n);
  for (std::uint32_t n : {0x0FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu}) numbers.push_back(n);
  for (const std::uint32_t n : numbers) {
    const DevScriptBuiltinEntry& entry = DevScriptBuiltinOf(n);
    EXPECT_EQ(static_cast<int>(entry.stage), static_cast<int>(Expected(n))) << n;
    EXPECT_EQ(entry.fn != nullptr, entry.stage != DevScriptStage::kNone) << n;
  }
}

}  // namespace
