#include <cmath>
#include <cstring>
#include <limits>

#include "os/Variant.h"
#include "script/BuiltinTable.h"
#include "rtdb/CenterData.h"
#include "script/OpCodes.h"
#include "script/ScriptDataAccess.h"
#include "script/ScriptEngine.h"
#include "script/ScriptFlags.h"
#include "script/ScriptRunner.h"
#include "script/ScriptTemps.h"

namespace {

constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

// Integer quotient and remainder that are defined for every pair: a zero
// divisor gives 0, and INT_MIN / -1 gives INT_MIN (remainder 0) as the
// two's-complement result.
std::int32_t SafeQuotient(std::int32_t a, std::int32_t b) {
  if (b == 0) return 0;
  if (a == kIntMin && b == -1) return kIntMin;
  return a / b;
}

std::int32_t SafeRemainder(std::int32_t a, std::int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}

// A zero divisor gives 0.
float FloatQuotient(float a, float b) { return b == 0.0f ? 0.0f : a / b; }

std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t WrapMul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

float FloatSum(float a, float b) { return a + b; }
float FloatDifference(float a, float b) { return a - b; }
float FloatProduct(float a, float b) { return a * b; }

// The comparisons as the loop's words push them: 1.0 or 0.0 in float mode,
// 1 or 0 in the others.
#define VEXO_COMPARISON(name, test)                                                       \
  float FloatIs##name(float a, float b) { return a test b ? 1.0f : 0.0f; }                \
  std::int32_t IntIs##name(std::int32_t a, std::int32_t b) { return a test b ? 1 : 0; }
VEXO_COMPARISON(Greater, >)
VEXO_COMPARISON(GreaterEqual, >=)
VEXO_COMPARISON(Less, <)
VEXO_COMPARISON(LessEqual, <=)
VEXO_COMPARISON(Equal, ==)
VEXO_COMPARISON(NotEqual, !=)
#undef VEXO_COMPARISON

// The float-mode operations of the words that only Step runs: the integer
// quotient and the remainder of the truncated operands (64-bit, so that
// INT_MIN / -1 has its true quotient), a zero divisor giving 0, and the
// power in double precision.
float FloatIntQuotient(float a, float b) {
  const std::int64_t tb = TruncToInt32(b);
  return (b == 0.0f || tb == 0) ? 0.0f : static_cast<float>(TruncToInt32(a) / tb);
}
float FloatRemainder(float a, float b) {
  const std::int64_t tb = TruncToInt32(b);
  return tb == 0 ? 0.0f : static_cast<float>(TruncToInt32(a) % tb);
}
float FloatPower(float a, float b) { return static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(b))); }
std::int32_t IntPower(std::int32_t a, std::int32_t b) {
  return TruncToInt32(std::pow(static_cast<double>(a), static_cast<double>(b)));
}

// The binary words with their operation in float mode and in the other
// modes: one list for both paths, the loop's own handlers and Step.
#define VEXO_BINARY_OPS(X)                                                                                \
  X(Add, FloatSum, WrapAdd)                                                                               \
  X(Sub, FloatDifference, WrapSub)                                                                        \
  X(Mul, FloatProduct, WrapMul)                                                                           \
  X(Div, FloatQuotient, SafeQuotient)                                                                     \
  X(Greater, FloatIsGreater, IntIsGreater)                                                                \
  X(GreaterEqual, FloatIsGreaterEqual, IntIsGreaterEqual)                                                 \
  X(Less, FloatIsLess, IntIsLess)                                                                         \
  X(LessEqual, FloatIsLessEqual, IntIsLessEqual)                                                          \
  X(Equal, FloatIsEqual, IntIsEqual)                                                                      \
  X(NotEqual, FloatIsNotEqual, IntIsNotEqual)
// The binary words that only Step runs.
#define VEXO_SLOW_BINARY_OPS(X)                                                                           \
  X(IntDiv, FloatIntQuotient, SafeQuotient)                                                               \
  X(Pow, FloatPower, IntPower)                                                                            \
  X(Mod, FloatRemainder, SafeRemainder)

constexpr std::uint32_t kWaitUntilNumber = SCRIPT_WAIT_UNTIL_WORD - SCRIPT_BUILTIN_BASE;

#if VEXO_SCRIPT_THREADED_DISPATCH
// Opcode numbers below this have a slot in the dispatch index; the others
// are no opcode of the loop's own.
constexpr std::uint32_t kDispatchSpan = 128;

// The handler number of each opcode number (0: the slow path), made at
// compile time from the loop's list of (opcode, handler) pairs.
template <std::uint32_t N>
struct FastOpIndex {
  struct Pair {
    std::uint32_t op;
    std::uint8_t handler;
  };
  template <std::size_t K>
  constexpr explicit FastOpIndex(const Pair (&pairs)[K]) : handler{} {
    for (std::size_t k = 0; k < K; ++k) handler[pairs[k].op] = pairs[k].handler;
  }
  std::uint8_t handler[N];
};
#endif

}  // namespace

bool CScriptRunner::ReadIdField(std::int32_t& id, std::int32_t& field) {
  std::uint32_t a, b;
  if (!ReadOperand(a) || !ReadOperand(b)) return false;
  id = static_cast<std::int32_t>(a);
  field = static_cast<std::int32_t>(b);
  return true;
}

bool CScriptRunner::ReadBlockSpan(const BYTE*& bytes, std::uint32_t& count) {
  if (!ReadOperand(count)) return false;
  // The count must be non-negative and the bytes must lie inside the block.
  if (count > 0x7FFFFFFFu || count > m_code.BytesFrom(m_pc)) return Fault();
  bytes = m_code.BytesAt(m_pc);
  m_pc += count / 4;
  return true;
}

bool CScriptRunner::ReadByteBlock(CByteArray& out) {
  const BYTE* bytes = nullptr;
  std::uint32_t count = 0;
  if (!ReadBlockSpan(bytes, count)) return false;
  out.SetSize(static_cast<int>(count));
  if (count > 0) std::memcpy(out.GetData(), bytes, count);
  return true;
}

// The exit request, a broken stack and an unwinding thread are looked at
// where they can arise or where a run may go on without end: after every word
// that Step runs (the calls, waits and methods among them), after every store
// and at every backward jump. The words run here in between cannot raise any of them
// (a word that would break the stack goes to Step) and a stretch of them
// without a backward jump is at most the block long.
template <bool kWithArgs>
void CScriptRunner::Execute() {
  const CCodeView code = m_code;
  const std::uint32_t words = code.WordCount();
  CScriptValue* const base = m_stack.Base();
  CScriptValue* const limit = m_stack.Limit();
  CScriptValue* top = m_stack.TopPointer();
  std::uint32_t pc = m_pc;
  std::uint32_t left = 0;  // the word at pc and those after it
  // The mode stays in m_mode: it is read far less often than a local would
  // have to be saved around the data calls.
  //
  // A float-mode word that would push a float cell (a read, a constant, an
  // arithmetic or comparison result) leaves the float here instead and goes
  // to `pending_next`. If the next word takes its top cell as a float (the
  // arithmetic and comparison words, the conditional jump, the float store),
  // it takes this value, without the store and the load through the stack;
  // for any other word the cell is pushed first, as the word before would
  // have done, and the word runs as ever. The float is thus live only
  // between two words next to each other, and there is always room for it:
  // its word found room to push it.
  float pending = 0.0f;

  auto operand = [&](std::uint32_t k) { return code.WordAt(pc + k); };
  auto push = [&](const CScriptValue& cell) { new (--top) CScriptValue(cell); };
  // The value of the data object the operands name read into `value`, pc
  // moved past them; false when the read failed (m_result has its code). A
  // data object is read straight from the data centre when the access offers
  // it, under the data lock taken for the stretch of reads; anything else (a
  // system variable, another access) through the access, with the lock given
  // back first.
  auto readObject = [&](auto& value, auto centreRead, auto accessRead) {
    const std::int32_t id = static_cast<std::int32_t>(operand(1));
    std::uint32_t status;
    if (m_centre && id >= 0) {
      m_dataReads.Take();
      status = centreRead(*m_centre, id, value);
    } else {
      ReleaseDataReads();
      status = (m_data.*accessRead)(id, value);
    }
    pc += 3;
    if (status != 0) {
      m_result = status;
      return false;
    }
    return true;
  };
  // The data centre's reads, called in place rather than through a pointer
  // to member, so that the compiler inlines them into the word's handler.
  const auto centreFloat = [](const CCenterData& centre, std::int32_t id, float& v) {
    return centre.GetFloatValueLocked(id, v);
  };
  const auto centreInt = [](const CCenterData& centre, std::int32_t id, std::int32_t& v) {
    return centre.GetIntValueLocked(id, v);
  };
  // The popped value stored into the data object the operands name; false
  // when the store failed or the run must end after it. A store is a call
  // into the data centre (which may do anything a value change does), so the
  // run may be asked to end here.
  // With a data centre the access forwards to unchanged, the centre's own
  // typed set is called: the same call without the access's virtual one.
  auto storeObject = [&](auto value, auto centreStore, auto store) {
    const std::int32_t id = static_cast<std::int32_t>(operand(1));
    const std::uint32_t status = m_centre ? (m_centre->*centreStore)(id, value) : (m_data.*store)(id, value);
    pc += 3;
    if (status != 0) {
      m_result = status;
      return false;
    }
    if (ScriptsStopRequested() || m_nesting.Unwinding()) {
      m_result = SCRIPT_INVALID_CODE;
      return false;
    }
    return true;
  };

  // A leaf built-in called in place (see BuiltinEntry): its arguments and
  // result on the stack, the lock kept. False, with nothing done, when the
  // word names no leaf. Numbers 0 to 312 other than the wait (58) go to their
  // table entry as CallBuiltin dispatches them; every other word goes to Step.
  auto callLeaf = [&](std::uint32_t word) {
    const std::uint32_t n = word + 0x10000000u;
    if (n >= static_cast<std::uint32_t>(CBuiltinTable::kDirectCount) || n == kWaitUntilNumber) return false;
    const BuiltinEntry* entry = m_engine.Builtins().Find(static_cast<std::int32_t>(n));
    if (!entry || !entry->leaf) return false;
    // A one-float function on a cell that is there: computed on the top cell,
    // as its handler would pop it and push the result.
    if (entry->floatFunction && top != base) {
      *top = CScriptValue::Float(static_cast<float>(entry->floatFunction(static_cast<double>(top->AsFloat()))));
      return true;
    }
    m_stack.SetTopPointer(top);
    CBuiltinCall call{m_frame, m_engine, word, static_cast<std::int32_t>(n), entry->context};
    (void)entry->handler(call);
    top = m_stack.TopPointer();
    return true;
  };

  // pc stays below the word count: each word run here first tests that its
  // operands and the word after them lie in the block (one test for all of
  // them; when they do not, Step runs it with its own tests), a jump tests its
  // target, and pc is tested after every word Step runs.
  if (pc >= words) {
    m_result = SCRIPT_INVALID_CODE;
    return;
  }
  std::uint32_t op;
  // The words the loop runs itself, each with its handler below; one table
  // serves both dispatches. With the computed goto each handler ends with its
  // own jump to the next word's handler (a jump the processor predicts per
  // word pair); the plain switch goes round the loop instead. Every other
  // opcode, and a fast one whose operands or cells are not all there, goes
  // to the slow path at `other`.
#define VEXO_FAST_OPS(X)                                                                                  \
  X(GetFloatObject) X(GetIntObject) X(SetFloatObject) X(SetIntObject) X(PushFloatAsMode) X(PushIntAsMode) \
  X(PushInt) X(ModeInt) X(ModeFloat) X(Add) X(Sub) X(Mul) X(Div) X(Greater) X(GreaterEqual) X(Less)      \
  X(LessEqual) X(Equal) X(NotEqual) X(Jump) X(JumpIfFalse) X(CallBuiltin) X(End)
  // The words that can take a pending float, each with a second handler.
#define VEXO_PENDING_OPS(X)                                                                                 \
  X(Add) X(Sub) X(Mul) X(Div) X(Greater) X(GreaterEqual) X(Less) X(LessEqual) X(Equal) X(NotEqual) \
  X(JumpIfFalse) X(SetFloatObject)
  // The others, which take the float pushed.
#define VEXO_PLAIN_OPS(X)                                                                                 \
  X(GetFloatObject) X(GetIntObject) X(SetIntObject) X(PushFloatAsMode) X(PushIntAsMode) X(PushInt) X(ModeInt) \
  X(ModeFloat) X(Jump) X(CallBuiltin) X(End)
#if VEXO_SCRIPT_THREADED_DISPATCH
  enum : std::uint8_t {
    kSlowHandler,
#define VEXO_FAST_INDEX(name) kHandler##name,
    VEXO_FAST_OPS(VEXO_FAST_INDEX)
#undef VEXO_FAST_INDEX
  };
  static constexpr FastOpIndex<kDispatchSpan> kIndex({
#define VEXO_FAST_PAIR(name) {OP_##name, kHandler##name},
      VEXO_FAST_OPS(VEXO_FAST_PAIR)
#undef VEXO_FAST_PAIR
  });
  static const void* const kHandlers[] = {
      &&other,
#define VEXO_FAST_LABEL(name) &&op_##name,
      VEXO_FAST_OPS(VEXO_FAST_LABEL)
#undef VEXO_FAST_LABEL
  };
  // The handler of each opcode number in one table, so that a dispatch is
  // one load and one jump; made once, at the first run.
  struct HandlerTable {
    const void* at[kDispatchSpan];
  };
  static const HandlerTable kTable = [] {
    HandlerTable t{};
    for (std::uint32_t n = 0; n < kDispatchSpan; ++n) t.at[n] = kHandlers[kIndex.handler[n]];
    return t;
  }();
  const void* const* const table = kTable.at;
#define VEXO_OP(name) op_##name
#define VEXO_NEXT()                                 \
  do {                                              \
    op = code.WordAt(pc) + 0x00FFFFFFu;             \
    left = words - pc;                              \
    if (op >= kDispatchSpan) goto other;            \
    goto* table[op];                                \
  } while (0)
  // A second handler whose cells are not all there: the float pushed, and
  // the word's own handler.
#define VEXO_FLUSH(name) goto flush_##name
#else
#define VEXO_OP(name) case OP_##name
#define VEXO_NEXT() continue
#define VEXO_FLUSH(name) goto flush_any
#endif
  // An arithmetic or comparison word: its handler, which leaves a float
  // result pending, and its second handler, which takes the right operand
  // from the pending float and leaves the result pending again.
#define VEXO_BINARY_WORD(name, floatOp, intOp)                                                 \
  VEXO_OP(name) : if (left <= 1 || base - top < 2) goto other;                                 \
  if (m_mode == kModeFloat) {                                                                  \
    pending = floatOp(top[1].AsFloat(), top[0].AsFloat());                                     \
    top += 2;                                                                                  \
    ++pc;                                                                                      \
    goto pending_next;                                                                         \
  }                                                                                            \
  {                                                                                            \
    const std::int32_t r = intOp(top[1].AsInt(), top[0].AsInt());                              \
    *++top = CScriptValue::Int(r);                                                             \
  }                                                                                            \
  ++pc;                                                                                        \
  VEXO_NEXT();                                                                                 \
  pend_##name : if (left <= 1 || top == base) VEXO_FLUSH(name);                                \
  pending = floatOp((top++)->AsFloat(), pending);                                              \
  ++pc;                                                                                        \
  goto pending_next;
  for (;;) {
    op = code.WordAt(pc) + 0x00FFFFFFu;
    left = words - pc;
#if VEXO_SCRIPT_THREADED_DISPATCH
    if (op >= kDispatchSpan) goto other;
    goto* table[op];
    {
#else
    switch (op) {
#endif
      VEXO_OP(GetFloatObject):
        if (left <= 3 || top == limit || operand(2) != 0) goto other;
        {
          float value = 0.0f;
          if (!readObject(value, centreFloat, &IScriptDataAccess::GetFloatValue)) goto done;
          if (m_mode == kModeFloat) {
            pending = value;
            goto pending_next;
          }
          push(CScriptValue::Int(TruncToInt32(value)));
        }
        VEXO_NEXT();
      VEXO_OP(GetIntObject):
        if (left <= 3 || top == limit || operand(2) != 0) goto other;
        {
          std::int32_t value = 0;
          if (!readObject(value, centreInt, &IScriptDataAccess::GetIntValue)) goto done;
          if (m_mode == kModeFloat) {
            pending = static_cast<float>(value);
            goto pending_next;
          }
          push(CScriptValue::Int(value));
        }
        VEXO_NEXT();
      VEXO_OP(SetFloatObject):
        if (left <= 3 || top == base || operand(2) != 0) goto other;
        if (storeObject((top++)->AsFloat(), &CCenterData::SetFloatValue, &IScriptDataAccess::SetFloatValue)) VEXO_NEXT();
        goto done;
      pend_SetFloatObject:
        if (left <= 3 || operand(2) != 0) VEXO_FLUSH(SetFloatObject);
        if (storeObject(pending, &CCenterData::SetFloatValue, &IScriptDataAccess::SetFloatValue)) VEXO_NEXT();
        goto done;
      VEXO_OP(SetIntObject):
        if (left <= 3 || top == base || operand(2) != 0) goto other;
        if (storeObject((top++)->AsInt(), &CCenterData::SetIntValue, &IScriptDataAccess::SetIntValue)) VEXO_NEXT();
        goto done;
      VEXO_OP(PushFloatAsMode):
        if (left <= 2 || top == limit) goto other;
        {
          const float f = BitsToFloat(operand(1));
          pc += 2;
          if (m_mode == kModeFloat) {
            pending = f;
            goto pending_next;
          }
          push(CScriptValue::Int(TruncToInt32(f)));
        }
        VEXO_NEXT();
      VEXO_OP(PushIntAsMode):
        if (left <= 2 || top == limit) goto other;
        {
          const std::int32_t v = static_cast<std::int32_t>(operand(1));
          pc += 2;
          if (m_mode == kModeFloat) {
            pending = static_cast<float>(v);
            goto pending_next;
          }
          push(CScriptValue::Int(v));
        }
        VEXO_NEXT();
      VEXO_OP(PushInt):
        if (left <= 2 || top == limit) goto other;
        push(CScriptValue::Int(static_cast<std::int32_t>(operand(1))));
        pc += 2;
        VEXO_NEXT();
      VEXO_OP(ModeInt):
        if (left <= 1) goto other;
        m_mode = kModeInt;
        ++pc;
        VEXO_NEXT();
      VEXO_OP(ModeFloat):
        if (left <= 1) goto other;
        m_mode = kModeFloat;
        ++pc;
        VEXO_NEXT();
      VEXO_BINARY_OPS(VEXO_BINARY_WORD)
      VEXO_OP(JumpIfFalse):
        if (left <= 2 || top == base) goto other;
        // True when its truncation is not 0: |c| >= 1, NaN (which truncates
        // to INT_MIN) included.
        if (!(std::fabs((top++)->AsFloat()) < 1.0f)) {
          pc += 2;
          VEXO_NEXT();
        }
        goto jump;
      pend_JumpIfFalse:
        if (left <= 2) VEXO_FLUSH(JumpIfFalse);
        if (!(std::fabs(pending) < 1.0f)) {
          pc += 2;
          VEXO_NEXT();
        }
        goto jump;
      VEXO_OP(Jump):
        if (left <= 2) goto other;
      jump: {
        // The distance counts from the offset word.
        const std::int64_t target = static_cast<std::int64_t>(pc) + 1 + static_cast<std::int32_t>(operand(1));
        if (target < 0 || target >= static_cast<std::int64_t>(words)) {
          pc += 2;
          m_result = SCRIPT_INVALID_CODE;
          goto done;
        }
        const bool backward = target <= static_cast<std::int64_t>(pc);
        pc = static_cast<std::uint32_t>(target);
        if (backward) {
          // A turn of a loop: the lock is given back and the run may be
          // asked to end here.
          ReleaseDataReads();
          if (ScriptsStopRequested() || m_nesting.Unwinding()) {
            m_result = SCRIPT_INVALID_CODE;
            goto done;
          }
        }
        VEXO_NEXT();
      }
      VEXO_OP(CallBuiltin):
        // The wait word and every built-in that is no leaf go to Step.
        if (left <= 2 || !callLeaf(operand(1))) goto other;
        pc += 2;
        // After a call as after Step: a leaf that popped more than the stack
        // held has broken it, and the run may have been asked to end.
        if (m_stack.HasFault() || ScriptsStopRequested()) {
          m_result = SCRIPT_INVALID_CODE;
          goto done;
        }
        VEXO_NEXT();
      VEXO_OP(End):
        ++pc;
        m_result = SCRIPT_OK;
        goto done;
#if !VEXO_SCRIPT_THREADED_DISPATCH
      default: break;
#endif
    }
#if !VEXO_SCRIPT_THREADED_DISPATCH
    goto other;
#endif
  pending_next:
    // The word after one that left a float pending. A switch rather than a
    // table of label addresses: the compiler then sees that the second
    // handlers are reached from here alone, and keeps the float in a
    // register instead of in memory across every call of the loop.
    op = code.WordAt(pc) + 0x00FFFFFFu;
    left = words - pc;
    switch (op) {
#define VEXO_PENDING_CASE(name) \
  case OP_##name: goto pend_##name;
      VEXO_PENDING_OPS(VEXO_PENDING_CASE)
#undef VEXO_PENDING_CASE
#if VEXO_SCRIPT_THREADED_DISPATCH
#define VEXO_FLUSH_CASE(name) \
  case OP_##name: goto flush_##name;
      VEXO_PLAIN_OPS(VEXO_FLUSH_CASE)
#undef VEXO_FLUSH_CASE
#endif
      default: break;
    }
    push(CScriptValue::Float(pending));
#if VEXO_SCRIPT_THREADED_DISPATCH
    goto other;
    // The pending float pushed on the way to the word's own handler.
#define VEXO_FLUSH_STUB(name)                        \
  flush_##name : push(CScriptValue::Float(pending)); \
  goto op_##name;
    VEXO_FAST_OPS(VEXO_FLUSH_STUB)
#undef VEXO_FLUSH_STUB
#else
    continue;
  flush_any:
    push(CScriptValue::Float(pending));
    continue;
#endif
#undef VEXO_BINARY_WORD
#undef VEXO_FLUSH
#undef VEXO_OP
#undef VEXO_NEXT
#undef VEXO_FAST_OPS
#undef VEXO_PENDING_OPS
#undef VEXO_PLAIN_OPS
  other:
    // Every other word, with the registers handed back.
    m_pc = pc + 1;
    m_stack.SetTopPointer(top);
    ReleaseDataReads();
    const bool go = Step<kWithArgs>();
    pc = m_pc;
    top = m_stack.TopPointer();
    if (!go) break;
    // Past the last word, or asked to end.
    if (pc >= words || !MayContinue()) {
      m_result = SCRIPT_INVALID_CODE;
      break;
    }
  }
done:
  m_pc = pc;
  m_stack.SetTopPointer(top);
  ReleaseDataReads();
}

template <bool kWithArgs>
bool CScriptRunner::Step() {
  // The opcode is read again here rather than kept live across the loop.
  const std::uint32_t op = m_code.WordAt(m_pc - 1) + 0x00FFFFFFu;
  bool go = true;
  switch (op) {
    case OP_GetIntObject: go = OpGetObject(false); break;
    case OP_GetFloatObject: go = OpGetObject(true); break;
    case OP_AppendObjectText: go = OpAppendObjectText(); break;
    case OP_PushIntAsMode: {
      std::uint32_t v;
      if ((go = ReadOperand(v))) PushIntAsMode(static_cast<std::int32_t>(v));
      break;
    }
    case OP_PushFloatAsMode: {
      std::uint32_t v;
      if ((go = ReadOperand(v))) PushFloatAsMode(BitsToFloat(v));
      break;
    }
    case OP_AppendText: go = OpAppendText(); break;
    case OP_ModeInt: m_mode = kModeInt; break;
    case OP_ModeFloat: m_mode = kModeFloat; break;
    case OP_ModeString:
    case OP_ModeString2:
      m_mode = kModeString;
      m_stack.PushString(m_temps.New());
      break;
#define VEXO_BINARY_CASE(name, floatOp, intOp) \
  case OP_##name: OpBinary(floatOp, intOp); break;
      VEXO_BINARY_OPS(VEXO_BINARY_CASE)
      VEXO_SLOW_BINARY_OPS(VEXO_BINARY_CASE)
#undef VEXO_BINARY_CASE
    case OP_LogicXor:
    case OP_LogicOr:
    case OP_LogicAnd:
    case OP_LogicNot: OpLogic(op); break;
    case OP_SetIntObject: go = OpSetInt(); break;
    case OP_SetFloatObject: go = OpSetFloat(); break;
    case OP_SetStringObject: go = OpSetText(false); break;
    case OP_SetEventObject: go = OpSetText(true); break;
    case OP_Jump: go = OpJump(false); break;
    case OP_JumpIfFalse: go = OpJump(true); break;
    case OP_CallBuiltin: go = OpCall(); break;
    case OP_PushInt: {
      std::uint32_t v;
      if ((go = ReadOperand(v))) m_stack.PushInt(static_cast<std::int32_t>(v));
      break;
    }
    case OP_End:
      m_result = SCRIPT_OK;
      go = false;
      break;
    case OP_ConvertInt: {
      const std::int32_t v = m_stack.PopInt();
      m_mode = m_stack.PopInt();
      PushIntAsMode(v);
      break;
    }
    case OP_ConvertFloat: {
      const float f = m_stack.PopFloat();
      m_mode = m_stack.PopInt();
      PushFloatAsMode(f);
      break;
    }
    case OP_ConvertString: OpConvertString(); break;
    case OP_SetMode: m_mode = m_stack.PopInt(); break;
    case OP_Discard: m_stack.Drop(); break;
    case OP_PushMode: m_stack.PushInt(m_mode); break;
    case OP_SetPropertyInt:
    case OP_SetPropertyFloat:
    case OP_SetPropertyString:
    case OP_SetPropertyString2:
    case OP_GetPropertyNumber:
    case OP_GetPropertyNumber2:
    case OP_GetPropertyText:
    case OP_GetPropertyText2:
    case OP_PushObjectPath:
    case OP_PushObjectPath2:
    case OP_PushObjectPath3: go = OpObject(op); break;
    case OP_CallMethod: go = OpCallMethod(); break;
    case OP_PushArgument:
      if constexpr (kWithArgs) {
        std::uint32_t k;
        if ((go = ReadOperand(k))) OpPushArgument(static_cast<std::int32_t>(k));
      } else {
        go = Fault();
      }
      break;
    default: go = Fault(); break;
  }
  return go;
}

bool CScriptRunner::OpGetObject(bool isFloat) {
  std::int32_t id, field;
  if (!ReadIdField(id, field)) return false;
  if (field == 0) {
    if (isFloat) {
      float f = 0.0f;
      if (!Check(m_data.GetFloatValue(id, f))) return false;
      PushFloatAsMode(f);
    } else {
      std::int32_t v = 0;
      if (!Check(m_data.GetIntValue(id, v))) return false;
      PushIntAsMode(v);
    }
  } else if (field == 6) {
    std::int32_t bits = 0;
    if (!Check(m_data.GetActiveAlarms(id, bits))) return false;
    PushIntAsMode(bits);
  } else if (field >= 7 && field <= 13) {
    float limit = 0.0f;
    if (!Check(m_data.GetAlarmLimit(id, field - 7, limit))) return false;
    PushFloatAsMode(limit);
  }
  return true;
}

bool CScriptRunner::OpAppendObjectText() {
  std::int32_t id, field;
  if (!ReadIdField(id, field)) return false;
  m_text.Empty();
  if (!Check(m_data.GetStringValue(id, m_text))) return false;
  // Compiled code has the string being built on top; with anything else
  // there the text is not appended.
  if (CString* top = TopText()) *top += m_text;
  return true;
}

bool CScriptRunner::OpAppendText() {
  const std::uint32_t avail = m_code.BytesFrom(m_pc);
  const BYTE* p = m_code.BytesAt(m_pc);
  const void* zero = avail ? std::memchr(p, 0, avail) : nullptr;
  if (!zero) return Fault();  // the text runs past the block
  const std::uint32_t length = static_cast<std::uint32_t>(static_cast<const BYTE*>(zero) - p);
  if (CString* top = TopText()) top->str().append(reinterpret_cast<const char*>(p), length);
  m_pc += length / 4 + 1;
  return true;
}

#undef VEXO_BINARY_OPS
#undef VEXO_SLOW_BINARY_OPS

void CScriptRunner::OpBinary(float (*floatOp)(float, float), std::int32_t (*intOp)(std::int32_t, std::int32_t)) {
  if (m_mode == kModeFloat) {
    const float b = m_stack.PopFloat();
    const float a = m_stack.PopFloat();
    m_stack.PushFloat(floatOp(a, b));
    return;
  }
  const std::int32_t b = m_stack.PopInt();
  const std::int32_t a = m_stack.PopInt();
  m_stack.PushInt(intOp(a, b));
}

void CScriptRunner::OpLogic(std::uint32_t op) {
  const bool intPath = m_mode == kModeInt;
  auto popTruth = [&]() -> bool {
    return intPath ? m_stack.PopInt() != 0 : TruncToInt32(m_stack.PopFloat()) != 0;
  };
  bool r;
  if (op == OP_LogicNot) {
    r = !popTruth();
  } else {
    const bool b = popTruth();
    const bool a = popTruth();
    r = op == OP_LogicXor ? (a != b) : op == OP_LogicOr ? (a || b) : (a && b);
  }
  if (intPath) m_stack.PushInt(r ? 1 : 0);
  else m_stack.PushFloat(r ? 1.0f : 0.0f);
}

bool CScriptRunner::OpSetInt() {
  std::int32_t id, field;
  if (!ReadIdField(id, field)) return false;
  const std::int32_t v = m_stack.PopInt();
  if (m_stack.HasFault()) return Fault();
  if (field == 0) return Check(m_data.SetIntValue(id, v));
  if (field == 6) return Check(m_data.SetActiveAlarms(id, v));
  if (field >= 7 && field <= 13) return Check(m_data.SetAlarmLimit(id, static_cast<float>(v), field - 7));
  return true;
}

bool CScriptRunner::OpSetFloat() {
  std::int32_t id, field;
  if (!ReadIdField(id, field)) return false;
  const float f = m_stack.PopFloat();
  if (m_stack.HasFault()) return Fault();
  if (field == 0) return Check(m_data.SetFloatValue(id, f));
  if (field >= 7 && field <= 13) return Check(m_data.SetAlarmLimit(id, f, field - 7));
  return true;
}

bool CScriptRunner::OpSetText(bool isEvent) {
  std::int32_t id, field;
  if (!ReadIdField(id, field)) return false;
  CString* text = m_stack.PopString();
  if (m_stack.HasFault()) return Fault();
  std::uint32_t code = 0;
  if (field >= 0 && text) {
    code = isEvent ? m_data.SetEventValue(id, *text, 0) : m_data.SetStringValue(id, *text);
  }
  // The stored text is freed at once; a text that is no temporary of the run
  // (an argument text) is left alone.
  m_temps.Delete(text);
  return Check(code);
}

bool CScriptRunner::OpJump(bool conditional) {
  const std::uint32_t at = m_pc;  // the offset word
  std::uint32_t offset;
  if (!ReadOperand(offset)) return false;
  if (conditional && TruncToInt32(m_stack.PopFloat()) != 0) return true;
  const std::int64_t target = static_cast<std::int64_t>(at) + static_cast<std::int32_t>(offset);
  if (target < 0 || target >= static_cast<std::int64_t>(m_code.WordCount())) return Fault();
  m_pc = static_cast<std::uint32_t>(target);
  return true;
}

bool CScriptRunner::OpCall() {
  std::uint32_t word;
  if (!ReadOperand(word)) return false;
  if (word == SCRIPT_WAIT_UNTIL_WORD) return OpWaitUntil();
  // Built-ins never end a run; what the dispatcher answers is not used.
  (void)m_engine.CallBuiltin(word, m_frame);
  return true;
}

void CScriptRunner::OpConvertString() {
  CScriptValue s;
  m_stack.Pop(s);
  m_mode = m_stack.PopInt();
  if (m_mode == kModeString) {
    if (CString* top = TopText()) {
      if (const CString* text = s.AsString()) *top += *text;
      return;
    }
  }
  m_stack.Push(s);
}

void CScriptRunner::OpPushArgument(std::int32_t k) {
  if (k < 0 || k > m_argCount - 3) return;  // no such element: nothing is pushed
  const COleVariant& arg = m_args[k + 2];
  switch (arg.GetType()) {
    case VT_I4: m_stack.PushInt(arg.GetLong()); break;
    case VT_R4: m_stack.PushFloat(arg.GetFloat()); break;
    case VT_BSTR: m_stack.PushString(m_resources.AddArgumentText(arg.GetString())); break;
    default: break;
  }
}

// The loops that the inline Run calls.
template void CScriptRunner::Execute<false>();
template void CScriptRunner::Execute<true>();
