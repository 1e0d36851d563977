/*
 * Keeps built-in handlers in a direct array for low numbers and in separate slots for the few high
 * ones. Both ways in, the strict one through Store and the overriding one through Replace, note a
 * number they turn down instead of stopping at once. CheckComplete later joins those notes into
 * one text, the kind StopOnIncompleteBuiltins prints before it ends the process.
 */
#include "script/BuiltinTable.h"

#include <cstdio>
#include <cstdlib>

bool CBuiltinTable::Register(std::int32_t number, BuiltinHandler handler, void* context) {
  return Store(number, BuiltinEntry{handler, context, false});
}

// The whole entry is rebuilt, so a float function left by an earlier RegisterFloatLeaf goes
// together with its handler.
bool CBuiltinTable::Replace(std::int32_t number, BuiltinHandler handler, void* context, bool leaf) {
  BuiltinEntry* slot = number >= 0 && number < kDirectCount ? &m_direct[static_cast<std::size_t>(number)] : HighSlot(number);
  if (slot == nullptr) {
    m_refused.push_back(number);
    m_refusedAsTaken.push_back(false);
    return false;
  }
  *slot = BuiltinEntry{handler, context, leaf};
  return true;
}

bool CBuiltinTable::RegisterLeaf(std::int32_t number, BuiltinHandler handler) {
  return Store(number, BuiltinEntry{handler, nullptr, true});
}

bool CBuiltinTable::RegisterFloatLeaf(std::int32_t number, BuiltinHandler handler, double (*function)(double)) {
  return Store(number, BuiltinEntry{handler, nullptr, true, function});
}

bool CBuiltinTable::Store(std::int32_t number, const BuiltinEntry& entry) {
  BuiltinEntry* slot = nullptr;
  if (number >= 0 && number < kDirectCount) {
    slot = &m_direct[static_cast<std::size_t>(number)];
  } else {
    slot = HighSlot(number);
  }
  // A slot counts as taken by its handler alone. Registering 5 twice notes the second 5 as taken;
  // 313, one past the direct range, has no slot and is noted as no such number.
  if (!slot || slot->handler != nullptr) {
    m_refused.push_back(number);
    m_refusedAsTaken.push_back(slot != nullptr);
    return false;
  }
  *slot = entry;
  return true;
}

bool CBuiltinTable::CheckComplete(std::string* fault) const {
  if (m_refused.empty()) return true;
  if (fault != nullptr) {
    fault->clear();
    for (size_t i = 0; i < m_refused.size(); ++i) {
      if (!fault->empty()) *fault += "; ";
      *fault += "built-in " + std::to_string(m_refused[i]) + " refused: " +
                (m_refusedAsTaken[i] ? "already registered" : "no such number");
    }
  }
  return false;
}

// Answers a slot even while it is empty, since Store and Replace have to fill it; FindHigh hides
// empty ones.
BuiltinEntry* CBuiltinTable::HighSlot(std::int32_t number) {
  switch (number) {
    case 800: return &m_800;
    case 801: return &m_801;
    case 812: return &m_812;
    default: return nullptr;
  }
}

const BuiltinEntry* CBuiltinTable::FindHigh(std::int32_t number) const {
  const BuiltinEntry* e = nullptr;
  switch (number) {
    case 800: e = &m_800; break;
    case 801: e = &m_801; break;
    case 812: e = &m_812; break;
    default: return nullptr;
  }
  return e->handler ? e : nullptr;
}

void StopOnIncompleteBuiltins(const std::string& fault) {
  std::fprintf(stderr, "vexo_runtime: the built-in functions could not all be registered (%s); stopping\n",
               fault.c_str());
  std::fflush(stderr);
  std::abort();
}
