/*
 * Tests descent between class records and keeps the map from class name to record. A record enters
 * through Add, which turns away unusable ones, and is read back through Find or Records; all three
 * take the same mutex around the shared map. The map holds bare pointers, so a record must outlive
 * the list. RuntimeClasses builds the list on first use and seeds it before a caller sees it.
 */
#include "os/ArchiveClass.h"

#include "os/Archive.h"

// Records are compared by address, not by name. A class counts as derived from itself, and a null
// base gives false.
bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // The chains are short (a few levels); a bound keeps a malformed chain
  // from looping.
  int steps = 0;
  for (const CRuntimeClass* cls = this; cls != nullptr && steps < 64; cls = cls->m_pBaseClass, ++steps) {
    if (cls == base) return true;
  }
  return false;
}

const CRuntimeClass CObject::kClass{"CObject", 0, nullptr, nullptr};

CObject::~CObject() = default;

void CObject::Serialize(CArchive& /*ar*/) {}

CRuntimeClassList::AddResult CRuntimeClassList::Add(const CRuntimeClass* record) {
  if (record == nullptr || record->m_lpszClassName == nullptr || record->m_lpszClassName[0] == '\0') {
    return AddResult::badRecord;
  }
  std::lock_guard<std::mutex> hold(m_lock);
  // emplace leaves an existing entry untouched and returns its position, so the pointer compare
  // below tells a repeat from a clash.
  auto [it, added] = m_records.emplace(record->m_lpszClassName, record);
  if (added) return AddResult::added;
  return it->second == record ? AddResult::sameRecord : AddResult::nameTaken;
}

const CRuntimeClass* CRuntimeClassList::Find(const std::string& name) const {
  std::lock_guard<std::mutex> hold(m_lock);
  auto it = m_records.find(name);
  return it == m_records.end() ? nullptr : it->second;
}

std::vector<const CRuntimeClass*> CRuntimeClassList::Records() const {
  std::lock_guard<std::mutex> hold(m_lock);
  std::vector<const CRuntimeClass*> out;
  out.reserve(m_records.size());
  for (const auto& entry : m_records) out.push_back(entry.second);
  return out;
}

CRuntimeClassList& RuntimeClasses() {
  static CRuntimeClassList list;
  static const bool seeded = list.Add(&CObject::kClass) == CRuntimeClassList::AddResult::added;
  (void)seeded;
  return list;
}

bool AddRuntimeClasses(const CRuntimeClass* const* records, size_t count, const CRuntimeClass** failed) {
  for (size_t i = 0; i < count; ++i) {
    // The lock is taken per record: when one is refused, those before it stay in the list.
    const CRuntimeClassList::AddResult result = RuntimeClasses().Add(records[i]);
    if (result == CRuntimeClassList::AddResult::added || result == CRuntimeClassList::AddResult::sameRecord) {
      continue;
    }
    if (failed != nullptr) *failed = records[i];
    return false;
  }
  return true;
}
