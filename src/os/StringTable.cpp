/*
 * Expands the text list into a constant array, checks its ids at compile time, and answers lookups
 * from a GBK map filled from that array on first use.
 */
#include "os/StringTable.h"

#include <unordered_map>

#include "os/Encoding.h"

namespace {

struct ResString {
  unsigned int id;
  const char* utf8;
};

constexpr ResString kTable[] = {
#define VEXO_RES_STRING(name, id, text) {id, text},
#include "os/StringTable.inc"
#undef VEXO_RES_STRING
};

// Compares each pair once. A repeated id must stop the build, because emplace would silently keep
// only the first text.
constexpr bool IdsAreUnique() {
  constexpr size_t n = sizeof(kTable) / sizeof(kTable[0]);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      if (kTable[i].id == kTable[j].id) return false;
    }
  }
  return true;
}
static_assert(IdsAreUnique(), "two texts of the string table share an id");

using GbkTable = std::unordered_map<unsigned int, CString>;

// Built once, on first use, from the compiled-in UTF-8 texts.
const GbkTable& Table() {
  static const GbkTable table = [] {
    GbkTable t;
    for (const ResString& entry : kTable) t.emplace(entry.id, GbkFromUtf8(entry.utf8));
    return t;
  }();
  return table;
}

}  // namespace

// Returns a CString by value, so callers cannot alter the table's entry.
CString LoadResString(unsigned int id) {
  const GbkTable& table = Table();
  const auto it = table.find(id);
  return it == table.end() ? CString() : it->second;
}
