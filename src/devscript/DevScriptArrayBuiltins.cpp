// The array built-ins (232, 239 to 245): set and read an array variable's
// element count, append one element, append or copy a whole array. After a
// change the bound equals the element count; no array passes 65535 elements.
#include "devscript/DevScriptDeviceBuiltins.h"
#include "devscript/DevScriptEngine.h"
#include "devscript/DevScriptGlobals.h"
#include "devscript/DevScriptOpCodes.h"
#include "devscript/DevScriptOwner.h"

namespace devscript {

namespace {

// The count comes from the storage itself, not from m_nBound, and is 64 bits wide so that sums of
// two counts cannot overflow. A scalar cell counts as 0.
std::int64_t ElementCount(const CDevScriptValue& cell) {
  switch (cell.m_nType) {
    case DSV_INT_ARRAY: return static_cast<std::int64_t>(cell.m_arrInts.size());
    case DSV_FLOAT_ARRAY: return static_cast<std::int64_t>(cell.m_arrFloats.size());
    case DSV_BYTE_ARRAY: return cell.m_arrBytes.GetSize();
    case DSV_STRING_ARRAY: return cell.m_arrStrings.GetSize();
    default: return 0;
  }
}

// Run last, after the storage has changed. Both append paths test the limit before they change
// anything, so their count fits the 32-bit bound.
void SyncBound(CDevScriptValue& cell) { cell.m_nBound = static_cast<std::int32_t>(ElementCount(cell)); }

// 232.
std::int32_t SetArrayLength(CDevScriptEngine& engine, const DsRef& ref, std::int32_t length) {
  // A length of 0 is accepted and empties the array; -1 is the script's sign of a refusal.
  if (length < 0 || length > DSV_MAX_BOUND) return -1;
  if (ref.kind != DEVSCRIPT_REF_LOCAL && ref.kind != DEVSCRIPT_REF_GLOBAL) return -1;
  CDevScriptValue* cell = engine.ResolveArrayRef(ref.kind, ref.index);
  // A scalar keeps its bound of 0: only array cells change.
  if (!cell || !IsDevScriptArrayType(cell->m_nType)) return -1;
  // A global is resized through the owner's globals object, and its 0 for failure becomes the
  // script's -1.
  if (ref.kind == DEVSCRIPT_REF_GLOBAL) {
    return engine.GetOwner()->Globals().SetGlobalBound(ref.index, length) != 0 ? length : -1;
  }
  // InitStorage takes no length, so the new bound must be in the cell before the call.
  cell->m_nBound = length;
  cell->InitStorage();
  return length;
}

// 239 (append) and 240 (copy), both between different cells of one type.
std::int32_t MoveArray(CDevScriptEngine& engine, bool append, const DsRef& to, const DsRef& from) {
  CDevScriptValue* dst = engine.ResolveArrayRef(to.kind, to.index);
  CDevScriptValue* src = engine.ResolveArrayRef(from.kind, from.index);
  // A cell may not be its own source: a copy would clear the elements before reading them, and a
  // vector may not insert a range of itself.
  if (!dst || !src || dst->m_nType != src->m_nType || dst == src) return -1;
  // Two scalars of one type have nothing to move: an append answers with the unchanged bound, a
  // copy with -1.
  if (!IsDevScriptArrayType(dst->m_nType)) return append ? dst->m_nBound : -1;
  // Tested before any element moves, so a refused append leaves the destination as it was. 65000
  // elements plus 600 give 65600, which is over 65535, so the result is -1.
  if (append && ElementCount(*dst) + ElementCount(*src) > DSV_MAX_BOUND) return -1;
  switch (dst->m_nType) {
    case DSV_INT_ARRAY:
      // A copy is a clear followed by the same insert. With {1, 2} as destination and {3} as
      // source, append leaves {1, 2, 3} and returns 3, copy leaves {3} and returns 0.
      if (!append) dst->m_arrInts.clear();
      dst->m_arrInts.insert(dst->m_arrInts.end(), src->m_arrInts.begin(), src->m_arrInts.end());
      break;
    case DSV_FLOAT_ARRAY:
      if (!append) dst->m_arrFloats.clear();
      dst->m_arrFloats.insert(dst->m_arrFloats.end(), src->m_arrFloats.begin(), src->m_arrFloats.end());
      break;
    case DSV_BYTE_ARRAY:
      if (!append) dst->m_arrBytes.RemoveAll();
      for (int i = 0; i < src->m_arrBytes.GetSize(); ++i) dst->m_arrBytes.Add(src->m_arrBytes[i]);
      break;
    default:
      if (!append) dst->m_arrStrings.RemoveAll();
      for (int i = 0; i < src->m_arrStrings.GetSize(); ++i) dst->m_arrStrings.Add(src->m_arrStrings[i]);
      break;
  }
  SyncBound(*dst);
  return append ? dst->m_nBound : 0;
}

// 242 to 245: one element of the array's own kind at its end.
std::int32_t AddElement(CDevScriptEngine& engine, std::uint32_t n, const DsRef& ref, const CScriptValue& value) {
  // Indexed by n - 242, so the order must follow the built-in numbers: 243 picks the second entry,
  // the float array. The caller passes only 242 to 245.
  static const std::int32_t kTypeOf[] = {DSV_INT_ARRAY, DSV_FLOAT_ARRAY, DSV_BYTE_ARRAY, DSV_STRING_ARRAY};
  CDevScriptValue* cell = engine.ResolveArrayRef(ref.kind, ref.index);
  if (!cell) return -1;
  if (static_cast<std::int64_t>(cell->m_nBound) + 1 > DSV_MAX_BOUND || ElementCount(*cell) + 1 > DSV_MAX_BOUND) {
    return -1;
  }
  // This also turns away scalars, whose element count of 0 passes the limit test above.
  if (cell->m_nType != kTypeOf[n - 242]) return -1;
  switch (n) {
    case 242: cell->m_arrInts.push_back(value.AsInt()); break;
    case 243: cell->m_arrFloats.push_back(value.AsFloat()); break;
    case 244: cell->m_arrBytes.Add(value.AsByte()); break;
    default: {
      const CString* text = value.AsString();
      // A null text is added as an empty one, so the array still grows by one element.
      cell->m_arrStrings.Add(text ? *text : CString());
      break;
    }
  }
  SyncBound(*cell);
  return 0;
}

}  // namespace

// The return value says whether the number was handled (0) or not (1). A failed operation is still
// a handled call: its -1 goes to the script on the stack.
int CallArrayBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack) {
  switch (n) {
    case 232: {
      // Arguments come off in reverse order: the length lies on top of the array reference.
      const std::int32_t length = stack.PopInt();
      const DsRef ref = PopRef(stack);
      stack.PushInt(SetArrayLength(engine, ref, length));
      return 0;
    }
    case 239:
    case 240: {
      // The source lies on top. Swapping these two pops would reverse the direction of the move.
      const DsRef from = PopRef(stack);
      const DsRef to = PopRef(stack);
      stack.PushInt(MoveArray(engine, n == 239, to, from));
      return 0;
    }
    case 241: {
      const DsRef ref = PopRef(stack);
      if (ref.kind == DEVSCRIPT_REF_LOCAL) {
        const CDevScriptValue* cell = engine.ResolveArrayRef(ref.kind, ref.index);
        stack.PushInt(cell ? cell->m_nBound : -1);
      } else {
        stack.PushInt(engine.GetOwner() ? engine.GetOwner()->Globals().GetGlobalBound(ref.index) : -1);
      }
      return 0;
    }
    case 242:
    case 243:
    case 244:
    case 245: {
      // The value is popped as a raw cell, because its conversion to integer, float, byte or text
      // depends on n and happens in AddElement.
      CScriptValue value;
      stack.Pop(value);
      const DsRef ref = PopRef(stack);
      stack.PushInt(AddElement(engine, n, ref, value));
      return 0;
    }
    default: return 1;
  }
}

}  // namespace devscript
