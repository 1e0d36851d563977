#include "script/BuiltinTable.h"

bool CBuiltinTable::Register(std::int32_t number, BuiltinHandler handler, void* context) {
  return Store(number, BuiltinEntry{handler, context, false});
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
  if (!slot) return false;
  *slot = entry;
  return true;
}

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
