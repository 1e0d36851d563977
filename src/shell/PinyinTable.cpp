/*
 * Holds the syllable table, its row count checked at compile time, and searches it linearly for an
 * exact, case-sensitive match, returning null for unknown syllables.
 */
#include "shell/PinyinTable.h"

#include <cstring>

namespace {

const PinyinRow kRows[] = {
#include "shell/PinyinTableData.inc"
};

static_assert(sizeof kRows / sizeof kRows[0] == kPinyinRowCount, "one row per syllable");

}  // namespace

const PinyinRow* PinyinTable() { return kRows; }

const char* PinyinLookup(const char* syllable) {
  if (syllable == nullptr) return nullptr;
  for (const PinyinRow& row : kRows) {
    if (std::strcmp(row.syllable, syllable) == 0) return row.candidates;
  }
  return nullptr;
}
