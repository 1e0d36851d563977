/*
 * Keeps the device-wide variables and guards access to them by index, by element and by byte
 * offset. Cell turns an index into a cell or null, and the accessors go through it before they
 * touch a value. For arrays two limits hold at once, the declared bound and the real size of the
 * storage, and an access must lie within both. Add only records the bound, so InitGlobals or
 * SetGlobalBound has to size the storage before elements can be reached. Scalar and element access
 * pick the field by the caller's kind, while the byte functions insist on a byte-array cell.
 */
#include "devscript/DevScriptGlobals.h"

#include <algorithm>
#include <cstring>

namespace {

// Element `at` of a vector-like array within the cell's bound.
template <typename Size>
bool ElementIn(const CDevScriptValue& cell, std::int32_t at, Size size) {
  // Positions count from 0: with bound 10 and ten elements, 9 passes and 10 is refused. Both sides
  // are widened to 64 bits because a vector's size is unsigned and the other arrays' size need not
  // be.
  return at >= 0 && at < cell.m_nBound && static_cast<std::int64_t>(at) < static_cast<std::int64_t>(size);
}

}  // namespace

int CDevScriptGlobals::Add(const CString& name, std::int32_t type, std::int32_t bound) {
  auto global = std::make_unique<CDevScriptGlobal>();
  global->m_strName = name;
  global->m_value.m_nType = type;
  global->m_value.m_nBound = bound;
  // Globals are held by pointer, so a cell address taken earlier stays valid when the vector
  // grows. Nothing removes a single global, so an index holds until Clear.
  m_globals.push_back(std::move(global));
  return GetCount() - 1;
}

CDevScriptValue* CDevScriptGlobals::Cell(std::int32_t index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &m_globals[static_cast<std::size_t>(index)]->m_value;
}

const CDevScriptValue* CDevScriptGlobals::Cell(std::int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &m_globals[static_cast<std::size_t>(index)]->m_value;
}

int CDevScriptGlobals::SetGlobal(std::int32_t kind, std::int32_t index, std::int32_t i, float f,
                                 const CString* text, std::uint8_t b, bool element, std::int32_t at) {
  CDevScriptValue* cell = Cell(index);
  if (!cell) return 0;
  if (!element) {
    switch (kind) {
      case 1: cell->m_nValue = i; return 1;
      case 2: cell->m_fValue = f; return 1;
      case 3:
        // A null text is refused rather than stored as empty; callers that mean an empty text must
        // pass one.
        if (!text) return 0;
        cell->m_strValue = *text;
        return 1;
      case 17: cell->m_byValue = b; return 1;
      // An unknown kind counts as done although nothing is stored, both here and in the element
      // branch below.
      default: return 1;
    }
  }
  switch (kind) {
    case 1:
      if (!ElementIn(*cell, at, cell->m_arrInts.size())) return 0;
      cell->m_arrInts[static_cast<std::size_t>(at)] = i;
      return 1;
    case 2:
      if (!ElementIn(*cell, at, cell->m_arrFloats.size())) return 0;
      cell->m_arrFloats[static_cast<std::size_t>(at)] = f;
      return 1;
    case 3:
      if (!text || !ElementIn(*cell, at, cell->m_arrStrings.GetSize())) return 0;
      cell->m_arrStrings[at] = *text;
      return 1;
    case 17:
      if (!ElementIn(*cell, at, cell->m_arrBytes.GetSize())) return 0;
      cell->m_arrBytes[at] = b;
      return 1;
    default: return 1;
  }
}

int CDevScriptGlobals::GetGlobal(std::int32_t kind, std::int32_t index, std::int32_t* i, float* f, CString* text,
                                 std::uint8_t* b, bool element, std::int32_t at) const {
  const CDevScriptValue* cell = Cell(index);
  if (!cell) return 0;
  // The output pointer is tested before the element, and nothing is written to it on a refusal, so
  // the caller's variable keeps its value.
  switch (kind) {
    case 1:
      if (!i) return 0;
      if (!element) {
        *i = cell->m_nValue;
      } else {
        if (!ElementIn(*cell, at, cell->m_arrInts.size())) return 0;
        *i = cell->m_arrInts[static_cast<std::size_t>(at)];
      }
      return 1;
    case 2:
      if (!f) return 0;
      if (!element) {
        *f = cell->m_fValue;
      } else {
        if (!ElementIn(*cell, at, cell->m_arrFloats.size())) return 0;
        *f = cell->m_arrFloats[static_cast<std::size_t>(at)];
      }
      return 1;
    case 3:
      if (!text) return 0;
      if (!element) {
        *text = cell->m_strValue;
      } else {
        if (!ElementIn(*cell, at, cell->m_arrStrings.GetSize())) return 0;
        *text = cell->m_arrStrings[at];
      }
      return 1;
    case 17:
      if (!b) return 0;
      if (!element) {
        *b = cell->m_byValue;
      } else {
        if (!ElementIn(*cell, at, cell->m_arrBytes.GetSize())) return 0;
        *b = cell->m_arrBytes[at];
      }
      return 1;
    default: return 1;
  }
}

int CDevScriptGlobals::SetGlobalBound(std::int32_t index, std::int32_t n) {
  CDevScriptValue* cell = Cell(index);
  if (!cell || n < 0 || n > DSV_MAX_BOUND) return 0;
  // The new bound is stored before the type test, so a scalar cell keeps it even though the call
  // then returns 0.
  cell->m_nBound = n;
  if (!IsDevScriptArrayType(cell->m_nType)) return 0;
  // Storage is resized at once so that it agrees with the bound that ElementIn and Fits compare
  // against.
  cell->InitStorage();
  return 1;
}

std::int32_t CDevScriptGlobals::GetGlobalBound(std::int32_t index) const {
  const CDevScriptValue* cell = Cell(index);
  return cell ? cell->m_nBound : -1;
}

namespace {

// The byte array of a byte-array global with the offset inside its bound
// and its bytes; none otherwise.
template <typename Cell>
auto ByteField(Cell* cell, std::int32_t offset) -> decltype(&cell->m_arrBytes) {
  // A null cell is caught here, so the callers may dereference their cell once this has returned
  // an array.
  if (!cell || cell->m_nType != DSV_BYTE_ARRAY) return nullptr;
  if (offset < 0 || offset >= cell->m_nBound || offset >= cell->m_arrBytes.GetSize()) return nullptr;
  return &cell->m_arrBytes;
}

// True when `count` bytes from the offset lie within the bound and the array.
bool Fits(const CDevScriptValue& cell, std::int32_t offset, std::int64_t count) {
  // The end is computed in 64 bits so that a large count cannot overflow. With bound 8, four bytes
  // from offset 4 end at 8 and fit; from offset 5 they end at 9 and do not.
  const std::int64_t end = static_cast<std::int64_t>(offset) + count;
  return end <= cell.m_nBound && end <= cell.m_arrBytes.GetSize();
}

}  // namespace

int CDevScriptGlobals::GetGlobalBytes(std::int32_t kind, std::int32_t index, std::int32_t* i, float* f,
                                      CString* text, std::uint8_t* b, std::int32_t offset) const {
  const CDevScriptValue* cell = Cell(index);
  const CByteArray* bytes = ByteField(cell, offset);
  if (!bytes) return 0;
  const BYTE* p = bytes->GetData() + offset;
  switch (kind) {
    case 1:
    case 2:
      if (!Fits(*cell, offset, 4) || (kind == 1 && !i) || (kind == 2 && !f)) return 0;
      if (kind == 1) {
        // Copied bytewise because the offset need not be a multiple of four, and a direct integer
        // read there could be misaligned.
        std::memcpy(i, p, 4);
      } else {
        std::memcpy(f, p, 4);
      }
      return 1;
    case 17:
      if (!b) return 0;
      *b = *p;
      return 1;
    case 3: {
      if (!text) return 0;
      // The scan for the closing zero stops at the smaller of bound and array size. In a field of
      // 8 bytes, a text starting at offset 5 gives at most 3 characters.
      const std::int32_t end = std::min(cell->m_nBound, bytes->GetSize());
      std::int32_t n = 0;
      while (offset + n < end && p[n] != 0) ++n;
      *text = CString(reinterpret_cast<const char*>(p), n);
      return 1;
    }
    default: return 0;
  }
}

int CDevScriptGlobals::PutGlobalBytes(std::int32_t kind, std::int32_t index, std::int32_t i, float f,
                                      const CString* text, std::uint8_t b, std::int32_t offset) {
  CDevScriptValue* cell = Cell(index);
  CByteArray* bytes = ByteField(cell, offset);
  if (!bytes) return 0;
  BYTE* p = bytes->GetData() + offset;
  switch (kind) {
    case 1:
    case 2:
      if (!Fits(*cell, offset, 4)) return 0;
      if (kind == 1) {
        std::memcpy(p, &i, 4);
      } else {
        std::memcpy(p, &f, 4);
      }
      return 1;
    case 17:
      *p = b;
      return 1;
    case 3:
      // The whole text must fit or nothing is written; it is not cut short. Only its own bytes are
      // stored, without a closing zero.
      if (!text || !Fits(*cell, offset, text->GetLength())) return 0;
      if (text->GetLength() > 0) std::memcpy(p, text->c_str(), static_cast<std::size_t>(text->GetLength()));
      return 1;
    default: return 0;
  }
}

void CDevScriptGlobals::SetGlobalByteArray(std::int32_t index, const CByteArray& bytes) {
  CDevScriptValue* cell = Cell(index);
  if (!cell || cell->m_nType != DSV_BYTE_ARRAY || bytes.GetSize() > DSV_MAX_BOUND) return;
  cell->m_arrBytes.Copy(bytes);
  // The bound follows the copied length, so both limits agree again; an array longer than
  // DSV_MAX_BOUND is ignored as a whole.
  cell->m_nBound = bytes.GetSize();
}

void CDevScriptGlobals::GetGlobalByteArray(std::int32_t index, CByteArray& bytes) const {
  const CDevScriptValue* cell = Cell(index);
  if (!cell || cell->m_nType != DSV_BYTE_ARRAY) return;
  // The whole stored array is handed over; when the test above fails, the caller's array keeps its
  // old contents.
  bytes.Copy(cell->m_arrBytes);
}

int CDevScriptGlobals::InitGlobals() {
  for (auto& global : m_globals) global->m_value.InitStorage();
  return 1;
}
