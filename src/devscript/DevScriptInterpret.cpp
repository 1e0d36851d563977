// The instruction loop of the device-script engine.
#include <cmath>
#include <cstring>

#include "devscript/DevScriptEngine.h"
#include "devscript/DevScriptGlobals.h"
#include "devscript/DevScriptOpCodes.h"
#include "devscript/DevScriptOwner.h"
#include "os/Encoding.h"
#include "script/ScriptText.h"

namespace {

// The mode says as which type a loaded value is pushed and which arithmetic runs. The numbers
// equal the kinds that CDevScriptGlobals takes. PushIntByMode, Arithmetic and LogicNot treat
// whatever is neither 1 nor 2 as byte mode, text mode included.
constexpr std::int32_t kModeInt = 1;
constexpr std::int32_t kModeFloat = 2;
constexpr std::int32_t kModeText = 3;
constexpr std::int32_t kModeByte = 17;

// The report of an array index out of range.
constexpr const char* kIndexOutOfRange = "数组下标越界";

// One wait-until pass stands for this many milliseconds of the time-out.
constexpr std::uint32_t kWaitPassMs = 30;

std::int32_t IntQuotient(std::int32_t a, std::int32_t b) {
  if (b == 0) return 0;
  // The true quotient, 2147483648, does not fit 32 bits and the division would be undefined in
  // C++, so the value wraps to INT32_MIN. Other quotients are cut toward zero: -7 by 2 gives -3.
  if (a == INT32_MIN && b == -1) return INT32_MIN;
  return a / b;
}

// The remainder with the sign of a; -1 for a divisor of 0.
std::int32_t IntRemainder(std::int32_t a, std::int32_t b) {
  if (b == 0) return -1;
  // Dividing by -1 leaves no remainder; answering early also avoids INT32_MIN % -1, which is
  // undefined in C++.
  if (b == -1) return 0;
  return a % b;
}

// Keeps the low 32 bits of a result computed in 64 bits: 2147483647 + 1 becomes -2147483648. Sums,
// differences and products of two 32-bit integers all fit the 64-bit input.
std::int32_t WrapInt(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// Relies on the arithmetic opcodes being numbered in one run from DSOP_ADD to DSOP_NE. DSOP_LNOT
// is left out because it takes one operand and has its own case in Step.
bool IsArithmetic(std::uint32_t n) { return n >= DSOP_ADD && n <= DSOP_NE && n != DSOP_LNOT; }

}  // namespace

// One run of the instruction loop. The current frame, the mode and the step count live in the
// engine, so they are shared with the calls the engine makes; only the result and the end flag
// belong to this object. Handlers do not return errors: they call Fault or Halt, and Loop stops
// before the next instruction.
class CDevScriptEngine::CInterpreter {
public:
  CInterpreter(CDevScriptEngine& engine, CScriptStack& stack, CScriptTemps& temps)
      : m_e(engine), m_s(stack), m_t(temps), m_owner(*engine.m_pOwner),
        m_globals(engine.m_pOwner->Globals()), m_stop(engine.m_pOwner->StopToken()) {}

  int Loop() {
    // Each run starts in float mode, whatever mode the engine was left in by the one before.
    m_e.m_mode = kModeFloat;
    while (!m_end) {
      std::uint32_t word = 0;
      // Running off the end of the code is a fault; a procedure has to finish through DSOP_END.
      if (!Fetch(word)) {
        Fault();
        break;
      }
      ++m_e.m_steps;
      Step(word - DEVSCRIPT_OPCODE_BASE);
      // Stack errors are collected here after each instruction, so handlers need not test every
      // pop. This also turns a run that has just reached its end into a fault if the last step
      // broke the stack.
      if (m_s.HasFault()) Fault();
    }
    return m_result;
  }

  // The wait-until: the cells on the stack, the length word at the pc.
  void WaitUntil();

private:
  // Looked up afresh at each use, because End replaces the current frame and a reference kept from
  // one instruction to the next could point to a frame that is gone.
  CDevScriptFrame& F() { return *m_e.m_pFrame; }
  std::int32_t& Mode() { return m_e.m_mode; }
  bool Fetch(std::uint32_t& word) { return F().m_code.Read(F().m_pc, word); }
  void Fault() {
    m_result = DEVSCRIPT_FAULT;
    m_end = true;
  }
  // Ends the loop with the result as it stands.
  void Halt() { m_end = true; }
  // Relaxed order is enough, since only the flag itself is read and no other data is taken over on
  // the strength of it.
  bool Stopping() const { return m_stop.load(std::memory_order_relaxed); }

  bool FetchOperand(std::uint32_t& k) {
    if (Fetch(k)) return true;
    Fault();
    return false;
  }
  // Local k after its reference chain; a missing local is a fault.
  CDevScriptValue* ResolvedLocal(std::uint32_t k) {
    CDevScriptValue* cell = ResolveLocal(&F(), k);
    if (!cell) Fault();
    return cell;
  }
  // Local k's own cell (array instructions); a missing local is a fault.
  CDevScriptValue* OwnLocal(std::uint32_t k) {
    CDevScriptValue* cell = F().Local(k);
    if (!cell) Fault();
    return cell;
  }
  // The text of the top cell, changed in place; none ends the loop.
  CString* TopText() {
    // The text stays on the stack and the append instructions grow it there. Without a text the
    // loop ends through Halt, which leaves the result alone instead of setting DEVSCRIPT_FAULT.
    CScriptValue* top = m_s.TopCell();
    CString* text = top ? top->AsString() : nullptr;
    if (!text) Halt();
    return text;
  }

  // Converts to the type the surrounding expression works in. For 300 that is 300.0 in float mode,
  // 300 in integer mode and 44 in byte mode, where only the low 8 bits stay; -1 becomes the byte
  // 255.
  void PushIntByMode(std::int32_t v) {
    if (Mode() == kModeFloat) {
      m_s.PushFloat(static_cast<float>(v));
    } else if (Mode() == kModeInt) {
      m_s.PushInt(v);
    } else {
      m_s.PushByte(static_cast<std::uint8_t>(v & 0xFF));
    }
  }
  void PushFloatByMode(float f) {
    if (Mode() == kModeFloat) {
      m_s.PushFloat(f);
    } else {
      // Outside float mode the value is made an integer first and then follows the integer rules,
      // so byte mode keeps the low 8 bits of the whole number.
      PushIntByMode(TruncToInt32(f));
    }
  }
  void PushTruth(bool t) { PushIntByMode(t ? 1 : 0); }

  void Step(std::uint32_t n);
  void LoadData();
  void Arithmetic(std::uint32_t n);
  void ArithmeticFloat(std::uint32_t n);
  void ArithmeticInt(std::uint32_t n);
  void ArithmeticByte(std::uint32_t n);
  void LogicNot();
  void Jump(bool always);
  void AppendInlineText();
  void StoreLocal(std::uint32_t n);
  void StoreGlobal(std::uint32_t n);
  void LoadGlobal(std::uint32_t n);
  void Restore(std::uint32_t n);
  void StringConstant(std::uint32_t n);
  void StoreLocalElement(std::uint32_t n);
  void LoadLocalElement(std::uint32_t n);
  void StoreGlobalElement(std::uint32_t n);
  void LoadGlobalElement(std::uint32_t n);
  void CallBuiltinWord();
  void CallReference();
  void End();
  void ActOnCallCode(int code);
  void ReportLocalIndex(std::int32_t i, std::int32_t bound);
  void ReportGlobalIndex(std::uint32_t k, std::int32_t i);

  CDevScriptEngine& m_e;
  CScriptStack& m_s;
  CScriptTemps& m_t;
  IDevScriptOwner& m_owner;
  CDevScriptGlobals& m_globals;
  const std::atomic<bool>& m_stop;
  int m_result = 0;
  bool m_end = false;
};

int CDevScriptEngine::Interpret(CScriptStack& stack, CScriptTemps& temps, bool pump) {
  // The wait-until never takes messages from the calling thread's queue:
  // that queue holds the device's collects, writes and queued calls, and
  // dispatching them here would lose them or run two procedures of one
  // device at once. The flag is kept for the callers' sake.
  (void)pump;
  // The interpreter's constructor dereferences the owner and its first fetch dereferences the
  // frame, so both must be tested before it is built.
  if (!m_pOwner || !m_pFrame) return DEVSCRIPT_FAULT;
  CInterpreter interpreter(*this, stack, temps);
  return interpreter.Loop();
}

// Carries out one instruction, whose opcode word is already consumed. Each case must also consume
// its own operand words, even when it has no use for them; otherwise the loop would run the
// operands as opcodes.
void CDevScriptEngine::CInterpreter::Step(std::uint32_t n) {
  std::uint32_t k = 0;
  switch (n) {
    case DSOP_LDDATA:
    case DSOP_LDDATAF: LoadData(); return;
    case DSOP_APPDATA:
    case DSOP_PAIR:
    case DSOP_PAIR2:
    case DSOP_PAIR3:
    case DSOP_PAIR4: {
      std::uint32_t a = 0, b = 0;
      if (!FetchOperand(a) || !FetchOperand(b)) return;
      // DSOP_APPDATA only steps over its two words; the pair instructions push them as integers,
      // the second on top, whatever the mode.
      if (n != DSOP_APPDATA) {
        m_s.PushInt(static_cast<std::int32_t>(a));
        m_s.PushInt(static_cast<std::int32_t>(b));
      }
      return;
    }
    case DSOP_LDLOC:
    case DSOP_LDLOC2: {
      if (!FetchOperand(k)) return;
      const CDevScriptValue* local = ResolvedLocal(k);
      if (!local) return;
      // Only integer and float locals give a value here; for the other types nothing is pushed.
      // Byte locals have their own instruction, DSOP_LDLOCB.
      if (local->m_nType == DSV_INT) PushIntByMode(local->m_nValue);
      if (local->m_nType == DSV_FLOAT) PushFloatByMode(local->m_fValue);
      return;
    }
    case DSOP_APPLOC: {
      if (!FetchOperand(k)) return;
      const CDevScriptValue* local = ResolvedLocal(k);
      if (!local) return;
      if (CString* s = TopText()) *s += local->m_strValue;
      return;
    }
    case DSOP_LDLOCB: {
      if (!FetchOperand(k)) return;
      if (const CDevScriptValue* local = ResolvedLocal(k)) PushIntByMode(local->m_byValue);
      return;
    }
    case DSOP_LDCI:
      if (FetchOperand(k)) PushIntByMode(static_cast<std::int32_t>(k));
      return;
    case DSOP_LDCF:
      if (FetchOperand(k)) PushFloatByMode(BitsToFloat(k));
      return;
    case DSOP_APPSTR: AppendInlineText(); return;
    case DSOP_MODEI: Mode() = kModeInt; return;
    case DSOP_MODEF: Mode() = kModeFloat; return;
    case DSOP_MODES:
    case DSOP_MODES2:
      Mode() = kModeText;
      // A text expression starts with a fresh text on the stack. The append instructions that
      // follow extend this one text in place until a store takes it off.
      m_s.PushString(m_t.New());
      return;
    case DSOP_MODEB: Mode() = kModeByte; return;
    case DSOP_LNOT: LogicNot(); return;
    case DSOP_STDATAI:
    case DSOP_STDATAF:
    case DSOP_STDATAS:
    case DSOP_STEVENT: {
      std::uint32_t id = 0, field = 0;
      if (!FetchOperand(id) || !FetchOperand(field)) return;
      // The value is popped and dropped so that the stack is level after the statement; a text
      // among the dropped values also goes back to the temps.
      CScriptValue cell;
      m_s.Pop(cell);
      if (n == DSOP_STDATAS || n == DSOP_STEVENT) m_t.Delete(cell.AsString());
      return;
    }
    case DSOP_STLOCI:
    case DSOP_STLOCF:
    case DSOP_STLOCS:
    case DSOP_STLOCB: StoreLocal(n); return;
    case DSOP_STGLBI:
    case DSOP_STGLBF:
    case DSOP_STGLBS:
    case DSOP_STGLBB: StoreGlobal(n); return;
    case DSOP_JMP: Jump(true); return;
    case DSOP_JZ: Jump(false); return;
    case DSOP_CALLB: CallBuiltinWord(); return;
    case DSOP_LDCINT:
      if (FetchOperand(k)) m_s.PushInt(static_cast<std::int32_t>(k));
      return;
    case DSOP_END: End(); return;
    case DSOP_RESTI:
    case DSOP_RESTF:
    case DSOP_RESTS:
    case DSOP_RESTB: Restore(n); return;
    // Takes back a mode number that DSOP_PUSHMODE put on the stack, so the pushes between the two
    // must have been taken off by now.
    case DSOP_SETMODE: Mode() = m_s.PopInt(); return;
    case DSOP_DROP: {
      CScriptValue cell;
      m_s.Pop(cell);
      return;
    }
    case DSOP_PUSHMODE:
    case DSOP_PUSHMODE2: m_s.PushInt(Mode()); return;
    case DSOP_CALLREF: CallReference(); return;
    case DSOP_LDSTRC:
    case DSOP_LDSTRCX:
    case DSOP_LDSTRC2:
    case DSOP_APPSTRC:
    case DSOP_LDSTRC3: StringConstant(n); return;
    case DSOP_LDGLBI:
    case DSOP_LDGLBF:
    case DSOP_APPGLBS:
    case DSOP_LDGLBB: LoadGlobal(n); return;
    case DSOP_STLAI:
    case DSOP_STLAF:
    case DSOP_STLAB:
    case DSOP_STLAS: StoreLocalElement(n); return;
    case DSOP_STGAI:
    case DSOP_STGAF:
    case DSOP_STGAB:
    case DSOP_STGAS: StoreGlobalElement(n); return;
    case DSOP_LDLAI:
    case DSOP_LDLAF:
    case DSOP_APPLAS:
    case DSOP_LDLAB: LoadLocalElement(n); return;
    case DSOP_LDGAI:
    case DSOP_LDGAF:
    case DSOP_APPGAS:
    case DSOP_LDGAB: LoadGlobalElement(n); return;
    case DSOP_REFLOC:
    case DSOP_REFGLB:
      if (!FetchOperand(k)) return;
      // A reference takes two cells, the index below and the marker for local or global on top.
      // Whether the variable exists is not tested at this point.
      m_s.PushInt(static_cast<std::int32_t>(k));
      m_s.PushInt(static_cast<std::int32_t>(n == DSOP_REFLOC ? DEVSCRIPT_REF_LOCAL : DEVSCRIPT_REF_GLOBAL));
      return;
    case DSOP_MARK: FetchOperand(k); return;
    default:
      if (IsArithmetic(n)) {
        Arithmetic(n);
      } else {
        Fault();  // an invalid opcode
      }
      return;
  }
}

// Data objects are out of reach of device procedures: zero for the fields
// that would give a number, nothing for the others.
void CDevScriptEngine::CInterpreter::LoadData() {
  std::uint32_t id = 0, field = 0;
  if (!FetchOperand(id) || !FetchOperand(field)) return;
  if (field == 0 || (field >= 6 && field <= 13)) PushIntByMode(0);
}

void CDevScriptEngine::CInterpreter::Arithmetic(std::uint32_t n) {
  if (Mode() == kModeFloat) {
    ArithmeticFloat(n);
  } else if (Mode() == kModeInt) {
    ArithmeticInt(n);
  } else {
    ArithmeticByte(n);
  }
}

void CDevScriptEngine::CInterpreter::ArithmeticFloat(std::uint32_t n) {
  // The right operand was pushed last and so comes off first: after pushing 7 and 3, DSOP_SUB
  // gives 4.
  const float b = m_s.PopFloat();
  const float a = m_s.PopFloat();
  // Whole-number division, remainder and the logic operators work on these integer values, so 0.5
  // counts as false there, while the comparisons use the full floats.
  const std::int32_t ta = TruncToInt32(a);
  const std::int32_t tb = TruncToInt32(b);
  switch (n) {
    case DSOP_ADD: m_s.PushFloat(a + b); return;
    case DSOP_SUB: m_s.PushFloat(a - b); return;
    case DSOP_MUL: m_s.PushFloat(a * b); return;
    // Division by zero gives 0 instead of infinity or NaN, in line with IntQuotient.
    case DSOP_DIV: m_s.PushFloat(b == 0.0f ? 0.0f : a / b); return;
    case DSOP_IDIV: m_s.PushFloat(static_cast<float>(IntQuotient(ta, tb))); return;
    case DSOP_POW: m_s.PushFloat(static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(b)))); return;
    case DSOP_MOD: m_s.PushFloat(static_cast<float>(IntRemainder(ta, tb))); return;
    case DSOP_LXOR: PushTruth((ta != 0) != (tb != 0)); return;
    case DSOP_LOR: PushTruth(ta != 0 || tb != 0); return;
    case DSOP_LAND: PushTruth(ta != 0 && tb != 0); return;
    case DSOP_GT: PushTruth(a > b); return;
    case DSOP_GE: PushTruth(a >= b); return;
    case DSOP_LT: PushTruth(a < b); return;
    case DSOP_LE: PushTruth(a <= b); return;
    case DSOP_EQ: PushTruth(a == b); return;
    // Only DSOP_NE is left here, because Step lets no other opcodes through than those
    // IsArithmetic accepts.
    default: PushTruth(a != b); return;
  }
}

void CDevScriptEngine::CInterpreter::ArithmeticInt(std::uint32_t n) {
  const std::int32_t b = m_s.PopInt();
  const std::int32_t a = m_s.PopInt();
  switch (n) {
    case DSOP_ADD: m_s.PushInt(WrapInt(static_cast<std::int64_t>(a) + b)); return;
    case DSOP_SUB: m_s.PushInt(WrapInt(static_cast<std::int64_t>(a) - b)); return;
    case DSOP_MUL: m_s.PushInt(WrapInt(static_cast<std::int64_t>(a) * b)); return;
    case DSOP_DIV:
    case DSOP_IDIV: m_s.PushInt(IntQuotient(a, b)); return;
    // Computed in double and brought back to an integer, so 2 to the power of -1, which is 0.5,
    // becomes 0.
    case DSOP_POW: m_s.PushInt(TruncToInt32(std::pow(static_cast<double>(a), static_cast<double>(b)))); return;
    case DSOP_MOD: m_s.PushInt(IntRemainder(a, b)); return;
    case DSOP_LXOR: m_s.PushInt((a != 0) != (b != 0)); return;
    case DSOP_LOR: m_s.PushInt(a != 0 || b != 0); return;
    case DSOP_LAND: m_s.PushInt(a != 0 && b != 0); return;
    case DSOP_GT: m_s.PushInt(a > b); return;
    case DSOP_GE: m_s.PushInt(a >= b); return;
    case DSOP_LT: m_s.PushInt(a < b); return;
    case DSOP_LE: m_s.PushInt(a <= b); return;
    case DSOP_EQ: m_s.PushInt(a == b); return;
    default: m_s.PushInt(a != b); return;
  }
}

// Byte mode (and every mode but 1 and 2): unsigned arithmetic, the low 8
// bits of the result.
void CDevScriptEngine::CInterpreter::ArithmeticByte(std::uint32_t n) {
  const std::uint32_t b = m_s.PopByte();
  const std::uint32_t a = m_s.PopByte();
  std::uint32_t r = 0;
  switch (n) {
    case DSOP_ADD: r = a + b; break;
    // A difference below zero wraps: 3 - 5 is 4294967294 as an unsigned number, and its low 8 bits
    // are 254.
    case DSOP_SUB: r = a - b; break;
    case DSOP_MUL: r = a * b; break;
    case DSOP_DIV:
    case DSOP_IDIV: r = b == 0 ? 0 : a / b; break;
    case DSOP_POW: r = static_cast<std::uint32_t>(TruncToInt32(std::pow(static_cast<double>(a), static_cast<double>(b)))); break;
    // The remainder for a zero divisor is 255, the low byte of the -1 that IntRemainder gives in
    // the other modes.
    case DSOP_MOD: r = b == 0 ? 0xFF : a % b; break;
    case DSOP_LXOR: r = (a != 0) != (b != 0); break;
    case DSOP_LOR: r = a != 0 || b != 0; break;
    case DSOP_LAND: r = a != 0 && b != 0; break;
    case DSOP_GT: r = a > b; break;
    case DSOP_GE: r = a >= b; break;
    case DSOP_LT: r = a < b; break;
    case DSOP_LE: r = a <= b; break;
    case DSOP_EQ: r = a == b; break;
    default: r = a != b; break;
  }
  m_s.PushByte(static_cast<std::uint8_t>(r & 0xFF));
}

void CDevScriptEngine::CInterpreter::LogicNot() {
  if (Mode() == kModeFloat) {
    // The float is cut to an integer before the test, as for the other logic operators, so the
    // negation of 0.5 is true.
    PushTruth(TruncToInt32(m_s.PopFloat()) == 0);
  } else if (Mode() == kModeInt) {
    m_s.PushInt(m_s.PopInt() == 0);
  } else {
    m_s.PushByte(m_s.PopByte() == 0);
  }
}

// The distance counts words from the operand word; a target outside the
// code is a fault. Every jump is a point where a stopping thread ends the run.
void CDevScriptEngine::CInterpreter::Jump(bool always) {
  // Has to be read before the operand is fetched, since the fetch moves the pc. With the operand
  // at word 10, a distance of 5 leads to word 15 and a distance of -4 to word 6.
  const std::uint32_t at = F().m_pc;
  std::uint32_t k = 0;
  if (!FetchOperand(k)) return;
  // The condition is taken as a float whatever the mode, and only by the conditional jump. The
  // jump is taken on zero, after the cut to an integer.
  const bool take = always || TruncToInt32(m_s.PopFloat()) == 0;
  // Tested even when the jump is not taken. A loop inside a procedure cannot repeat without a
  // jump, so an endless one still passes here on each round.
  if (Stopping()) {
    Fault();
    return;
  }
  if (!take) return;
  // The operand is read as signed to allow backward jumps, and the sum is made in 64 bits so that
  // it cannot wrap into the valid range.
  const std::int64_t target = static_cast<std::int64_t>(at) + static_cast<std::int32_t>(k);
  if (target < 0 || target >= static_cast<std::int64_t>(F().m_code.WordCount())) {
    Fault();
    return;
  }
  F().m_pc = static_cast<std::uint32_t>(target);
}

void CDevScriptEngine::CInterpreter::AppendInlineText() {
  const CCodeView& code = F().m_code;
  const std::uint32_t at = F().m_pc;
  const std::uint32_t room = code.BytesFrom(at);
  // The search below is limited to the bytes left in the code, so a text without a closing zero is
  // noticed instead of being read past the end.
  const BYTE* bytes = room ? code.BytesAt(at) : nullptr;
  const void* zero = bytes ? std::memchr(bytes, 0, room) : nullptr;
  if (!zero) {
    Fault();  // the text runs past the end of the code
    return;
  }
  const auto length = static_cast<std::uint32_t>(static_cast<const BYTE*>(zero) - bytes);
  // The text with its zero fills whole words: 3 characters take 4 bytes and one word, 4 characters
  // take 5 bytes and so two words.
  F().m_pc = at + length / 4 + 1;
  if (CString* s = TopText()) s->str().append(reinterpret_cast<const char*>(bytes), length);
}

// The instruction, not the local's own type, decides which field is written. The store goes
// through the reference chain, so assigning to a parameter passed by reference changes the
// variable it stands for.
void CDevScriptEngine::CInterpreter::StoreLocal(std::uint32_t n) {
  std::uint32_t k = 0;
  if (!FetchOperand(k)) return;
  switch (n) {
    case DSOP_STLOCI: {
      const std::int32_t v = m_s.PopInt();
      if (CDevScriptValue* local = ResolvedLocal(k)) local->m_nValue = v;
      return;
    }
    case DSOP_STLOCF: {
      const float v = m_s.PopFloat();
      if (CDevScriptValue* local = ResolvedLocal(k)) local->m_fValue = v;
      return;
    }
    case DSOP_STLOCS: {
      CString* s = m_s.PopString();
      if (CDevScriptValue* local = ResolvedLocal(k)) {
        if (s) {
          local->m_strValue = *s;
        } else {
          local->m_strValue.Empty();
        }
      }
      // Released only after its contents were copied into the local, and also when the local is
      // missing.
      m_t.Delete(s);
      return;
    }
    default: {
      const std::uint8_t v = m_s.PopByte();
      if (CDevScriptValue* local = ResolvedLocal(k)) local->m_byValue = v;
      return;
    }
  }
}

// The result of SetGlobal is not looked at: a bad index stores nothing and the run goes on, while
// a missing local ends it. The value is popped in either case.
void CDevScriptEngine::CInterpreter::StoreGlobal(std::uint32_t n) {
  std::uint32_t k = 0;
  if (!FetchOperand(k)) return;
  const auto index = static_cast<std::int32_t>(k);
  switch (n) {
    case DSOP_STGLBI: m_globals.SetGlobal(1, index, m_s.PopInt(), 0.0f, nullptr, 0, false, 0); return;
    case DSOP_STGLBF: m_globals.SetGlobal(2, index, 0, m_s.PopFloat(), nullptr, 0, false, 0); return;
    case DSOP_STGLBS: {
      CString* s = m_s.PopString();
      const CString empty;
      // SetGlobal refuses a null text and would leave the old value standing, so a cell without a
      // text is stored as an empty one.
      m_globals.SetGlobal(3, index, 0, 0.0f, s ? s : &empty, 0, false, 0);
      m_t.Delete(s);
      return;
    }
    default: m_globals.SetGlobal(17, index, 0, 0.0f, nullptr, m_s.PopByte(), false, 0); return;
  }
}

void CDevScriptEngine::CInterpreter::LoadGlobal(std::uint32_t n) {
  std::uint32_t k = 0;
  if (!FetchOperand(k)) return;
  const auto index = static_cast<std::int32_t>(k);
  std::int32_t i = 0;
  float f = 0.0f;
  std::uint8_t b = 0;
  CString text;
  switch (n) {
    case DSOP_LDGLBI:
      // When the global does not exist, nothing is pushed and no error is raised, unlike the
      // element loads further down.
      if (m_globals.GetGlobal(1, index, &i, nullptr, nullptr, nullptr, false, 0)) PushIntByMode(i);
      return;
    case DSOP_LDGLBF:
      if (m_globals.GetGlobal(2, index, nullptr, &f, nullptr, nullptr, false, 0)) PushFloatByMode(f);
      return;
    case DSOP_APPGLBS:
      if (CString* s = TopText()) {
        if (m_globals.GetGlobal(3, index, nullptr, nullptr, &text, nullptr, false, 0)) *s += text;
      }
      return;
    default:
      if (m_globals.GetGlobal(17, index, nullptr, nullptr, nullptr, &b, false, 0)) PushIntByMode(b);
      return;
  }
}

// RESTI, RESTF, RESTB: the value, then the mode to go back to; RESTS joins
// the text to the text below it when the restored mode is the text mode.
void CDevScriptEngine::CInterpreter::Restore(std::uint32_t n) {
  switch (n) {
    case DSOP_RESTI: {
      // The value must come off in its own type before the mode changes, and is then pushed under
      // the restored mode: 5 above a saved mode of 2 becomes 5.0.
      const std::int32_t v = m_s.PopInt();
      Mode() = m_s.PopInt();
      PushIntByMode(v);
      return;
    }
    case DSOP_RESTF: {
      const float v = m_s.PopFloat();
      Mode() = m_s.PopInt();
      PushFloatByMode(v);
      return;
    }
    case DSOP_RESTB: {
      const std::uint8_t v = m_s.PopByte();
      Mode() = m_s.PopInt();
      PushIntByMode(v);
      return;
    }
    default: {
      CScriptValue cell;
      m_s.Pop(cell);
      Mode() = m_s.PopInt();
      CScriptValue* top = m_s.TopCell();
      CString* below = top ? top->AsString() : nullptr;
      // With "ab" below, mode 3 saved and "cd" on top, the stack ends with the single text "abcd".
      // In another mode, or without a text below, the popped cell goes back unchanged.
      if (Mode() == kModeText && below) {
        if (const CString* s = cell.AsString()) *below += *s;
      } else {
        m_s.Push(cell);
      }
      return;
    }
  }
}

void CDevScriptEngine::CInterpreter::StringConstant(std::uint32_t n) {
  std::uint32_t k = 0;
  if (!FetchOperand(k)) return;
  CString text;
  // A constant that cannot be found reads as the text 0, so the numeric instructions go on with
  // zero instead of failing.
  if (!m_owner.GetStringConstant(static_cast<std::int32_t>(k), text)) text = "0";
  if (n == DSOP_APPSTRC) {
    if (CString* s = TopText()) *s += text;
  } else if (n == DSOP_LDSTRCX) {
    // This one instruction reads the text as hexadecimal, so "1F" gives 31; the remaining load
    // instructions share the decimal branch below.
    PushIntByMode(ParseUnsignedPrefix(text.c_str(), 16));
  } else {
    PushFloatByMode(static_cast<float>(ParseDecimalPrefix(text.c_str())));
  }
}

void CDevScriptEngine::CInterpreter::ReportLocalIndex(std::int32_t i, std::int32_t bound) {
  CString text;
  // For index 7 and bound 5 the text ends in ":7[1-5]"; an empty array shows "[0-0]". The message
  // is converted from UTF-8 to GBK before it is put in.
  text.Format("%s:%d[%d-%d]", GbkFromUtf8(kIndexOutOfRange).c_str(), i, bound == 0 ? 0 : 1, bound);
  m_e.ReportError(text);
}

void CDevScriptEngine::CInterpreter::ReportGlobalIndex(std::uint32_t k, std::int32_t i) {
  CString text;
  // Shows only the bound, not a range, because elements of globals count from 0. The bound reads
  // -1 when the global itself does not exist.
  text.Format("%s:%d[%d]", GbkFromUtf8(kIndexOutOfRange).c_str(), i,
              m_globals.GetGlobalBound(static_cast<std::int32_t>(k)));
  m_e.ReportError(text);
}

namespace {

// Element i (1-based) of a local array: its 0-based position, or -1 when i
// is outside 1..bound or the array.
std::int64_t LocalElement(std::int32_t i, std::int32_t bound, std::size_t size) {
  // The test for i < 1 must come first, as a negative index would turn into a huge number in the
  // unsigned comparison. With bound 5, index 1 gives position 0, 5 gives 4 and 6 gives -1.
  if (i < 1 || i > bound || static_cast<std::size_t>(i) > size) return -1;
  return i - 1;
}

}  // namespace

void CDevScriptEngine::CInterpreter::StoreLocalElement(std::uint32_t n) {
  std::uint32_t k = 0;
  if (!FetchOperand(k)) return;
  // The index lies on top with the value below it; both are popped before the array is looked up.
  const std::int32_t i = m_s.PopInt();
  CScriptValue v;
  m_s.Pop(v);
  CDevScriptValue* local = OwnLocal(k);
  if (!local) return;
  std::size_t size = 0;
  // The size comes from the array the instruction will write to, not from the cell's type. An
  // array of another type is thus normally empty here, and the index is rejected.
  switch (n) {
    case DSOP_STLAI: size = local->m_arrInts.size(); break;
    case DSOP_STLAF: size = local->m_arrFloats.size(); break;
    case DSOP_STLAB: size = static_cast<std::size_t>(local->m_arrBytes.GetSize()); break;
    default: size = static_cast<std::size_t>(local->m_arrStrings.GetSize()); break;
  }
  const std::int64_t at = LocalElement(i, local->m_nBound, size);
  if (at < 0) {
    ReportLocalIndex(i, local->m_nBound);
    // The integer store skips; the others end the run.
    if (n != DSOP_STLAI) Fault();
    // The text was already taken off the stack, so it has to be released on this path as well.
    if (n == DSOP_STLAS) m_t.Delete(v.AsString());
    return;
  }
  const auto e = static_cast<std::size_t>(at);
  switch (n) {
    case DSOP_STLAI: local->m_arrInts[e] = v.AsInt(); return;
    case DSOP_STLAF: local->m_arrFloats[e] = v.AsFloat(); return;
    case DSOP_STLAB: local->m_arrBytes[static_cast<int>(e)] = v.AsByte(); return;
    default: {
      CString* s = v.AsString();
      local->m_arrStrings[static_cast<int>(e)] = s ? *s : CString();
      m_t.Delete(s);
      return;
    }
  }
}

void CDevScriptEngine::CInterpreter::LoadLocalElement(std::uint32_t n) {
  std::uint32_t k = 0;
  if (!FetchOperand(k)) return;
  const std::int32_t i = m_s.PopInt();
  // Below the index lies the mode of the surrounding expression. It is restored before the push,
  // so an integer element 7 arrives as 7.0 in a float expression.
  Mode() = m_s.PopInt();
  CDevScriptValue* local = OwnLocal(k);
  if (!local) return;
  std::size_t size = 0;
  switch (n) {
    case DSOP_LDLAI: size = local->m_arrInts.size(); break;
    case DSOP_LDLAF: size = local->m_arrFloats.size(); break;
    case DSOP_LDLAB: size = static_cast<std::size_t>(local->m_arrBytes.GetSize()); break;
    default: size = static_cast<std::size_t>(local->m_arrStrings.GetSize()); break;
  }
  const std::int64_t at = LocalElement(i, local->m_nBound, size);
  if (at < 0) {
    ReportLocalIndex(i, local->m_nBound);
    // A load that fails has no value to give to the expression, so it ends the run for every
    // element type, integers included.
    Fault();
    return;
  }
  const auto e = static_cast<std::size_t>(at);
  switch (n) {
    case DSOP_LDLAI: PushIntByMode(local->m_arrInts[e]); return;
    case DSOP_LDLAF: PushFloatByMode(local->m_arrFloats[e]); return;
    case DSOP_LDLAB: PushIntByMode(local->m_arrBytes[static_cast<int>(e)]); return;
    default:
      if (CString* s = TopText()) *s += local->m_arrStrings[static_cast<int>(e)];
      return;
  }
}

void CDevScriptEngine::CInterpreter::StoreGlobalElement(std::uint32_t n) {
  std::uint32_t k = 0;
  if (!FetchOperand(k)) return;
  const auto index = static_cast<std::int32_t>(k);
  // Passed on unchanged: script indexes into global arrays count from 0, whereas those into local
  // arrays count from 1.
  const std::int32_t i = m_s.PopInt();
  CScriptValue v;
  m_s.Pop(v);
  int done = 0;
  switch (n) {
    case DSOP_STGAI: done = m_globals.SetGlobal(1, index, v.AsInt(), 0.0f, nullptr, 0, true, i); break;
    case DSOP_STGAF: done = m_globals.SetGlobal(2, index, 0, v.AsFloat(), nullptr, 0, true, i); break;
    case DSOP_STGAB: done = m_globals.SetGlobal(17, index, 0, 0.0f, nullptr, v.AsByte(), true, i); break;
    default: {
      const CString empty;
      const CString* s = v.AsString();
      done = m_globals.SetGlobal(3, index, 0, 0.0f, s ? s : &empty, 0, true, i);
      break;
    }
  }
  // Zero covers both a missing global and an element outside its array; either one is reported and
  // ends the run.
  if (!done) {
    ReportGlobalIndex(k, i);
    Fault();
  }
}

void CDevScriptEngine::CInterpreter::LoadGlobalElement(std::uint32_t n) {
  std::uint32_t k = 0;
  if (!FetchOperand(k)) return;
  const auto index = static_cast<std::int32_t>(k);
  const std::int32_t i = m_s.PopInt();
  // The saved mode is restored before the element is fetched, so the pushes at the end convert to
  // what the waiting expression needs.
  Mode() = m_s.PopInt();
  std::int32_t iv = 0;
  float f = 0.0f;
  std::uint8_t b = 0;
  CString text;
  int done = 0;
  switch (n) {
    case DSOP_LDGAI: done = m_globals.GetGlobal(1, index, &iv, nullptr, nullptr, nullptr, true, i); break;
    case DSOP_LDGAF: done = m_globals.GetGlobal(2, index, nullptr, &f, nullptr, nullptr, true, i); break;
    case DSOP_LDGAB: done = m_globals.GetGlobal(17, index, nullptr, nullptr, nullptr, &b, true, i); break;
    default: done = m_globals.GetGlobal(3, index, nullptr, nullptr, &text, nullptr, true, i); break;
  }
  if (!done) {
    ReportGlobalIndex(k, i);
    Fault();
    return;
  }
  switch (n) {
    case DSOP_LDGAI: PushIntByMode(iv); return;
    case DSOP_LDGAF: PushFloatByMode(f); return;
    case DSOP_LDGAB: PushIntByMode(b); return;
    default:
      if (CString* s = TopText()) *s += text;
      return;
  }
}

void CDevScriptEngine::CInterpreter::WaitUntil() {
  // Kept as a double so that each subtraction of 30 counts: near 1000000000 neighbouring floats
  // are 64 apart, and taking 30 away would leave the number as it was.
  double timeout = m_s.PopFloat();
  const float condition = m_s.PopFloat();
  std::uint32_t length = 0;
  if (!FetchOperand(length)) return;
  // The embedded condition is stepped over, not evaluated.
  const std::uint64_t next = static_cast<std::uint64_t>(F().m_pc) + length / 4;
  // The length is in bytes, so 12 steps over 3 words. The sum is made in 64 bits, so a huge length
  // is caught here instead of wrapping to an earlier word.
  if (next > F().m_code.WordCount()) {
    Fault();
    return;
  }
  F().m_pc = static_cast<std::uint32_t>(next);
  float result = 1.0f;
  if (condition == 0.0f) {
    // The condition never changes here: the wait is the time-out, in passes
    // of 30 ms. A time-out of 0 or less (or NaN) gives 0.0 at once.
    result = 0.0f;
    // The wait is rounded up to whole passes: a time-out of 100 takes four, leaving 70, 40, 10 and
    // -20. A stop request ends it as a fault, without pushing a result.
    while (timeout > 0.0) {
      if (m_owner.WaitUnlessStopped(kWaitPassMs)) {
        Fault();
        return;
      }
      timeout -= kWaitPassMs;
    }
  }
  m_s.PushFloat(result);
}

void CDevScriptEngine::CInterpreter::CallBuiltinWord() {
  std::uint32_t word = 0;
  if (!FetchOperand(word)) return;
  if (word == DEVSCRIPT_WAIT_UNTIL) {
    WaitUntil();
  } else {
    m_e.CallBuiltin(word, m_s, m_t);  // its code does not matter here
  }
  // A built-in may have blocked for some time, so a stop request is looked for once it returns. If
  // the wait has already ended the run, nothing more is to be done.
  if (!m_end && Stopping()) Fault();
}

void CDevScriptEngine::CInterpreter::CallReference() {
  std::uint32_t length = 0;
  if (!FetchOperand(length)) return;
  const std::uint32_t at = F().m_pc;
  if (length > F().m_code.BytesFrom(at)) {
    Fault();  // the block runs past the end of the code
    return;
  }
  const BYTE* block = F().m_code.BytesAt(at);
  // The pc moves past the parameter block before the call is made, so a called procedure comes
  // back to the instruction behind the block.
  F().m_pc = at + length / 4;
  if (Stopping()) {
    Fault();
    return;
  }
  // If the call made another frame current, the loop simply goes on in it, because F() reads the
  // frame from the engine each time; End later leads back.
  ActOnCallCode(m_e.CallByReference(block, length, m_s, m_t));
}

void CDevScriptEngine::CInterpreter::ActOnCallCode(int code) {
  switch (code) {
    case 1: Fault(); return;
    // The wait reads its length word at the current pc, which CallReference has already set to the
    // word behind the block.
    case 2: WaitUntil(); return;
    case 3:
      // Two integer cells are replaced by a single 1, so the stack ends up one cell lower.
      m_s.PopInt();
      m_s.PopInt();
      m_s.PushInt(1);
      return;
    default: return;
  }
}

// The end of the top procedure ends the run; a called procedure returns its
// local 0 (by its own type, without following its reference) to the caller.
void CDevScriptEngine::CInterpreter::End() {
  CDevScriptFrame& frame = F();
  if (frame.m_subCall == 0) {
    m_result = DEVSCRIPT_DONE;
    m_end = true;
    return;
  }
  // The return value is pushed while the frame still exists, since it lives in the frame's own
  // locals. It keeps its own type whatever the mode; an array type pushes nothing.
  if (frame.m_hasReturn && !frame.m_locals.empty()) {
    const CDevScriptValue& ret = frame.m_locals[0];
    switch (ret.m_nType) {
      case DSV_INT: m_s.PushInt(ret.m_nValue); break;
      case DSV_FLOAT: m_s.PushFloat(ret.m_fValue); break;
      case DSV_BYTE: m_s.PushByte(ret.m_byValue); break;
      // A copy from the temps is pushed, because the local's text goes away with the frame.
      case DSV_STRING: m_s.PushString(m_t.New(ret.m_strValue)); break;
      default: break;
    }
  }
  if (!frame.m_caller) {
    Fault();
    return;
  }
  // The caller's frame becomes current again with its pc where the call left it; `frame` must not
  // be used after this line.
  m_e.m_pFrame = std::move(frame.m_caller);
}
