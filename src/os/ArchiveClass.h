// Run-time classes of the archive form. Every class that the archive form
// can create by name derives from CObject and has one CRuntimeClass record:
// its name exactly as the archive stores it, its schema, the record of its
// base class and a create function. The records live in one class list,
// filled at start-up from the same tables as the type-code factories, so
// that a class is added in one place for both persistent forms.
//
// A class declares its record and answers it:
//   class CDrawRect : public CDrawObj {
//   public:
//     static const CRuntimeClass kClass;
//     const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
//     void Serialize(CArchive& ar) override;
//   };
//   const CRuntimeClass CDrawRect::kClass{"CDrawRect", 0, &CDrawObj::kClass,
//                                         CreateObjectOf<CDrawRect>};
// The record is a constant: it needs no start-up order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CArchive;
class CObject;

struct CRuntimeClass {
  const char* m_lpszClassName;
  std::uint16_t m_wSchema;
  // Null only for CObject itself.
  const CRuntimeClass* m_pBaseClass;
  // Null for a class that the archive cannot create (an abstract base).
  std::unique_ptr<CObject> (*m_pfnCreateObject)();

  // True for this class and every class whose base chain reaches base.
  bool IsDerivedFrom(const CRuntimeClass* base) const;
};

template <class T>
std::unique_ptr<CObject> CreateObjectOf() {
  return std::make_unique<T>();
}

class CObject {
public:
  virtual ~CObject();
  virtual const CRuntimeClass* GetRuntimeClass() const { return &kClass; }
  // Reads or writes the object's fields by the archive's direction; loading
  // errors are thrown (CArchiveException).
  virtual void Serialize(CArchive& ar);

  bool IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

  static const CRuntimeClass kClass;
};

// The class list: the records the archive creates objects from. Filled at
// start-up (and by tests) through Add, read on every archive load; a name
// is taken once.
class CRuntimeClassList {
public:
  enum class AddResult { added, sameRecord, nameTaken, badRecord };

  // added: the record is new. sameRecord: this very record is there already
  // (a folder's registration run twice, as tests do). nameTaken: another
  // record holds the name; the first stays. badRecord: null, or no name.
  [[nodiscard]] AddResult Add(const CRuntimeClass* record);
  // Null when no record has that name (exact, case-sensitive bytes).
  const CRuntimeClass* Find(const std::string& name) const;
  std::vector<const CRuntimeClass*> Records() const;

private:
  mutable std::mutex m_lock;
  std::map<std::string, const CRuntimeClass*> m_records;
};

// The program's one class list. CObject's record is in it from the start.
CRuntimeClassList& RuntimeClasses();

// Adds every record; true when each was added or was there already. On
// false, *failed names the first record that was refused.
[[nodiscard]] bool AddRuntimeClasses(const CRuntimeClass* const* records, size_t count,
                                     const CRuntimeClass** failed = nullptr);
