// The byte-array built-ins: fields at 0-based offsets (233 to 238), bits of
// byte arrays and bytes (253 to 256), texts into and out of byte arrays (290,
// 292) and fields at 1-based positions (293 to 300). Offsets, positions,
// counts and bit numbers come from field replies: each is checked in 64-bit
// arithmetic before a byte is touched, and a failure writes nothing.
#include "devscript/DevScriptDeviceBuiltins.h"
#include "devscript/DevScriptEngine.h"
#include "devscript/DevScriptOpCodes.h"
#include "os/Encoding.h"
#include "script/ScriptValue.h"

namespace devscript {

namespace {

// Little-endian fields of `width` bytes at a checked byte index.
std::uint32_t ReadLE(const CByteArray& bytes, std::int64_t at, int width) {
  std::uint32_t v = 0;
  for (int i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(bytes[static_cast<int>(at) + i]) << (8 * i);
  return v;
}

void WriteLE(CByteArray& bytes, std::int64_t at, std::uint32_t v, int width) {
  for (int i = 0; i < width; ++i) bytes[static_cast<int>(at) + i] = static_cast<BYTE>(v >> (8 * i));
}

void WriteText(CByteArray& bytes, std::int64_t at, const CString& text) {
  const std::string& s = text.str();
  for (std::size_t i = 0; i < s.size(); ++i) {
    bytes[static_cast<int>(at + static_cast<std::int64_t>(i))] = static_cast<BYTE>(s[i]);
  }
}

std::int64_t LengthOf(const CDevScriptValue& cell) { return cell.m_arrBytes.GetSize(); }

CDevScriptValue* ByteArray(CDevScriptValue* cell) { return cell && cell->m_nType == DSV_BYTE_ARRAY ? cell : nullptr; }

// True when `width` bytes from offset o lie inside the array.
bool FitsAt(const CDevScriptValue& cell, std::int64_t o, std::int64_t width) {
  return o >= 0 && o + width <= LengthOf(cell);
}

// The text from offset o to the first zero byte or the end.
CString TextAt(const CDevScriptValue& cell, std::int64_t o) {
  const std::int64_t length = LengthOf(cell);
  std::int64_t end = o;
  while (end < length && cell.m_arrBytes[static_cast<int>(end)] != 0) ++end;
  const auto* data = reinterpret_cast<const char*>(cell.m_arrBytes.GetData());
  return CString(data + o, static_cast<int>(end - o));
}

int CallOffsetFamily(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps) {
  CScriptValue value;
  if (n >= 236) stack.Pop(value);
  const std::int64_t o = stack.PopInt();
  const DsRef ref = PopRef(stack);
  CDevScriptValue* cell = ByteArray(engine.ResolveArrayRefStrict(ref.kind, ref.index));
  switch (n) {
    case 233:
    case 234: {
      const bool ok = cell && FitsAt(*cell, o, 4);
      const std::uint32_t bits = ok ? ReadLE(cell->m_arrBytes, o, 4) : 0;
      if (n == 233) {
        stack.PushInt(ok ? static_cast<std::int32_t>(bits) : -1);
      } else {
        stack.PushFloat(ok ? BitsToFloat(bits) : -1.0f);
      }
      break;
    }
    case 235: {
      const bool ok = cell && o >= 0 && o < LengthOf(*cell);
      stack.PushString(temps.New(ok ? TextAt(*cell, o) : CString()));
      break;
    }
    case 236:
    case 237: {
      const bool ok = cell && FitsAt(*cell, o, 4);
      const std::uint32_t bits = n == 236 ? static_cast<std::uint32_t>(value.AsInt()) : FloatToBits(value.AsFloat());
      if (ok) WriteLE(cell->m_arrBytes, o, bits, 4);
      stack.PushInt(ok ? 0 : -1);
      break;
    }
    default: {
      const CString* text = value.AsString();
      const std::int64_t width = text ? text->GetLength() : 0;
      const bool ok = cell && FitsAt(*cell, o, width);
      if (ok && text) WriteText(cell->m_arrBytes, o, *text);
      stack.PushInt(ok ? 0 : -1);
      break;
    }
  }
  return 0;
}

int BitOf(float value) { return TruncToInt32(value) != 0 ? 1 : 0; }

const char* const kNotByteArray = "不是字节数组，操作失败";

int CallBitFamily(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack) {
  const std::int64_t k = stack.PopInt();
  const float v = n == 253 || n == 254 ? stack.PopFloat() : 0.0f;
  if (n == 254 || n == 256) {
    const std::uint8_t b = stack.PopByte();
    const bool inByte = k >= 0 && k < 8;
    if (!inByte) {
      engine.ReportError(GbkFromUtf8(n == 254 ? "执行失败，要求置位的地址超出范围" : "要求的位地址超出范围"));
    }
    if (n == 256) {
      stack.PushInt(inByte ? (b >> k) & 1 : -1);
      return 0;
    }
    const auto mask = static_cast<std::uint8_t>(inByte ? 1u << k : 0u);
    stack.PushByte(static_cast<std::uint8_t>((b & ~mask) | (BitOf(v) ? mask : 0u)));
    return 0;
  }
  const DsRef ref = PopRef(stack);
  CDevScriptValue* cell = engine.ResolveArrayRef(ref.kind, ref.index);
  if (!cell) {
    stack.PushInt(-1);
    return 0;
  }
  if (cell->m_nType != DSV_BYTE_ARRAY) {
    engine.ReportError(GbkFromUtf8(kNotByteArray));
    stack.PushInt(-2);
    return 0;
  }
  if (k < 0 || k >= 8 * LengthOf(*cell)) {
    engine.ReportError(GbkFromUtf8(n == 253 ? "要求置位的地址超出范围" : "要求的位置超出范围"));
    stack.PushInt(-1);
    return 0;
  }
  BYTE& byte = cell->m_arrBytes[static_cast<int>(k / 8)];
  const auto shift = static_cast<unsigned>(k % 8);
  if (n == 255) {
    stack.PushInt((byte >> shift) & 1);
    return 0;
  }
  byte = static_cast<BYTE>((byte & ~(1u << shift)) | (static_cast<unsigned>(BitOf(v)) << shift));
  stack.PushInt(0);
  return 0;
}

// 290: the text's first bytes to the start of the array.
std::int32_t TextToBytes(CDevScriptEngine& engine, const CString* text, const DsRef& ref) {
  CDevScriptValue* cell = engine.ResolveArrayRef(ref.kind, ref.index);
  if (!cell) return -3;
  if (cell->m_nType != DSV_BYTE_ARRAY) {
    engine.ReportError(GbkFromUtf8(kNotByteArray));
    return -2;
  }
  const CString empty;
  const CString& s = text ? *text : empty;
  const std::int64_t length = LengthOf(*cell);
  const std::int64_t take = std::min<std::int64_t>(s.GetLength(), length);
  WriteText(cell->m_arrBytes, 0, CString(s.c_str(), static_cast<int>(take)));
  return take == s.GetLength() ? 0 : -1;
}

// 292: the array's first bytes into a text variable.
std::int32_t BytesToText(CDevScriptEngine& engine, const DsRef& array, const DsRef& target, std::int64_t count) {
  CDevScriptValue* cell = engine.ResolveArrayRef(array.kind, array.index);
  if (!cell) return -3;
  if (cell->m_nType != DSV_BYTE_ARRAY) {
    engine.ReportError(GbkFromUtf8(kNotByteArray));
    return -2;
  }
  if (count < 0) return -1;
  CDevScriptValue* text = engine.ResolveScalarRef(target.kind, target.index);
  if (!text || text->m_nType != DSV_STRING) return -1;
  const std::int64_t take = std::min(count, LengthOf(*cell));
  text->m_strValue = CString(reinterpret_cast<const char*>(cell->m_arrBytes.GetData()), static_cast<int>(take));
  return 0;
}

// The position family: each member's result codes in the order its checks
// run. The first check that fails gives the result and nothing is written.
constexpr std::int8_t kStore = 1;  // the target takes the value (no code is 1)
constexpr std::int8_t kNoCheck = 0;

struct PositionRule {
  std::uint16_t n;
  std::int8_t width;       // bytes of the field; 0 a text
  std::int8_t outOfRange;  // 294: value outside -32768..32767, tested first
  std::int8_t belowOne;    // p < 1
  std::int8_t noArray;     // no such variable
  std::int8_t notBytes;    // not a byte array
  std::int8_t pastEnd;     // p > length
  std::int8_t noRoom;      // the field does not fit from p (a text target: see takeText)
  std::int8_t badTarget;   // takes: the target reference does not resolve
  std::int8_t intTarget;   // takes: what each type of target gives
  std::int8_t floatTarget;
  std::int8_t textTarget;
  std::int8_t otherTarget;
};

constexpr PositionRule kPositionRules[] = {
    // n   width range  p<1 none bytes past room  bad  int     float   text    other
    {293, 4, kNoCheck, -1, -5, -4, -2, -3, kNoCheck, kNoCheck, kNoCheck, kNoCheck, kNoCheck},
    {294, 2, -4, -1, -4, -4, -2, -3, kNoCheck, kNoCheck, kNoCheck, kNoCheck, kNoCheck},
    {295, 0, kNoCheck, -1, -4, -4, -2, -3, kNoCheck, kNoCheck, kNoCheck, kNoCheck, kNoCheck},
    {296, 4, kNoCheck, -1, -4, -4, -2, -3, kNoCheck, kNoCheck, kNoCheck, kNoCheck, kNoCheck},
    {297, 4, kNoCheck, -1, -5, -5, -2, -3, -1, kStore, -4, -4, -4},
    {298, 2, kNoCheck, -1, -5, -5, -2, -3, -5, kStore, -5, -54, -5},
    {299, 0, kNoCheck, -1, -5, -5, -2, -3, -5, 0, -5, kStore, -5},
    {300, 4, kNoCheck, -1, -5, -5, -2, -3, -5, -5, kStore, -5, -5},
};

const PositionRule* FindPositionRule(std::uint32_t n) {
  for (const PositionRule& r : kPositionRules) {
    if (r.n == n) return &r;
  }
  return nullptr;
}

struct PositionCall {
  DsRef array;
  std::int64_t p = 0;
  CScriptValue value;       // puts: the value cell
  std::int64_t count = 0;   // 299: the byte count
  DsRef target;             // takes: the target reference
};

std::int8_t TargetCode(const PositionRule& rule, const CDevScriptValue& target) {
  switch (target.m_nType) {
    case DSV_INT: return rule.intTarget;
    case DSV_FLOAT: return rule.floatTarget;
    case DSV_STRING: return rule.textTarget;
    default: return rule.otherTarget;
  }
}

std::int32_t RunPut(const PositionRule& rule, CDevScriptValue& cell, const PositionCall& call) {
  const std::int64_t at = call.p - 1;
  if (rule.n == 295) {
    const CString* text = call.value.AsString();
    const std::int64_t width = text ? text->GetLength() : 0;
    if (at + width > LengthOf(cell)) return rule.noRoom;
    if (text) WriteText(cell.m_arrBytes, at, *text);
    return 0;
  }
  if (at + rule.width > LengthOf(cell)) return rule.noRoom;
  const std::uint32_t bits =
      rule.n == 296 ? FloatToBits(call.value.AsFloat()) : static_cast<std::uint32_t>(call.value.AsInt());
  WriteLE(cell.m_arrBytes, at, bits, rule.width);
  return 0;
}

std::int32_t RunTake(CDevScriptEngine& engine, const PositionRule& rule, const CDevScriptValue& cell,
                     const PositionCall& call) {
  const std::int64_t at = call.p - 1;
  if (rule.width > 0 && at + rule.width > LengthOf(cell)) return rule.noRoom;
  CDevScriptValue* target = engine.ResolveScalarRef(call.target.kind, call.target.index);
  if (!target) return rule.badTarget;
  const std::int8_t code = TargetCode(rule, *target);
  if (code != kStore) return code;
  if (rule.n == 299) {
    // A negative count is refused; the field must end inside the array.
    if (call.count < 0 || at + call.count > LengthOf(cell)) return rule.noRoom;
    const auto* data = reinterpret_cast<const char*>(cell.m_arrBytes.GetData());
    target->m_strValue = CString(data + at, static_cast<int>(call.count));
    return 0;
  }
  const std::uint32_t bits = ReadLE(cell.m_arrBytes, at, rule.width);
  if (rule.n == 297) {
    target->m_nValue = static_cast<std::int32_t>(bits);
  } else if (rule.n == 298) {
    // The two bytes fill the low half; the high half keeps its bits.
    target->m_nValue = static_cast<std::int32_t>((static_cast<std::uint32_t>(target->m_nValue) & 0xFFFF0000u) | bits);
  } else {
    target->m_fValue = BitsToFloat(bits);
  }
  return 0;
}

std::int32_t RunPosition(CDevScriptEngine& engine, const PositionRule& rule, const PositionCall& call) {
  if (rule.outOfRange != kNoCheck) {
    const std::int32_t v = call.value.AsInt();
    if (v < -32768 || v > 32767) return rule.outOfRange;
  }
  if (call.p < 1) return rule.belowOne;
  CDevScriptValue* cell = engine.ResolveArrayRef(call.array.kind, call.array.index);
  if (!cell) return rule.noArray;
  if (cell->m_nType != DSV_BYTE_ARRAY) return rule.notBytes;
  if (call.p > LengthOf(*cell)) return rule.pastEnd;
  return rule.n <= 296 ? RunPut(rule, *cell, call) : RunTake(engine, rule, *cell, call);
}

int CallPositionFamily(CDevScriptEngine& engine, const PositionRule& rule, CScriptStack& stack) {
  PositionCall call;
  if (rule.n <= 296) {
    stack.Pop(call.value);
  } else {
    call.target = PopRef(stack);
    if (rule.n == 299) call.count = stack.PopInt();
  }
  call.p = stack.PopInt();
  call.array = PopRef(stack);
  stack.PushInt(RunPosition(engine, rule, call));
  return 0;
}

}  // namespace

int CallByteFieldBuiltin(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps) {
  if (n >= 233 && n <= 238) return CallOffsetFamily(engine, n, stack, temps);
  if (n >= 253 && n <= 256) return CallBitFamily(engine, n, stack);
  if (n == 290) {
    const DsRef ref = PopRef(stack);
    const CString* text = stack.PopString();
    stack.PushInt(TextToBytes(engine, text, ref));
    return 0;
  }
  if (n == 292) {
    const std::int64_t count = stack.PopInt();
    const DsRef target = PopRef(stack);
    const DsRef array = PopRef(stack);
    stack.PushInt(BytesToText(engine, array, target, count));
    return 0;
  }
  const PositionRule* rule = FindPositionRule(n);
  return rule ? CallPositionFamily(engine, *rule, stack) : 1;
}

}  // namespace devscript

int CDevScriptEngine::TakeFloatFromBytes(std::int32_t arrayIndex, std::uint32_t marker, std::int32_t p,
                                         std::int32_t targetKind, std::int32_t targetIndex) {
  devscript::PositionCall call;
  call.array = devscript::DsRef{marker, arrayIndex};
  call.p = p;
  call.target = devscript::DsRef{static_cast<std::uint32_t>(targetKind), targetIndex};
  return devscript::RunPosition(*this, *devscript::FindPositionRule(300), call);
}
