#include "script/ScriptEngine.h"

#include "os/CString.h"
#include "os/Variant.h"
#include "script/BuiltinTable.h"
#include "script/ScriptObjectModel.h"
#include "script/ScriptRunner.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"

namespace {

// The built-in numbers that CallBuiltin serves itself.
bool IsPrimaryBuiltin(std::uint32_t n) {
  return n <= 125 || n == 181 || n == 215 || n == 216;
}

constexpr std::uint32_t kWord800 = 0xF0000320u;
constexpr std::uint32_t kWord801 = 0xF0000321u;
constexpr std::uint32_t kWord812 = 0xF000032Cu;
constexpr std::uint32_t kWaitUntilNumber = 58;
constexpr std::uint32_t kFirstExtended = 126;
constexpr std::uint32_t kLastExtended = 312;

std::uint32_t LastWord(const CByteArray& code) {
  return CCodeView(code).WordAt(static_cast<std::uint32_t>(code.GetSize() / 4 - 1));
}

// The checks every block owner makes before running: 0 when the block may
// run.
ScriptResult CheckBlock(const CByteArray& code) {
  if (code.IsEmpty()) return SCRIPT_EMPTY_CODE;
  if (code.GetSize() % 4 != 0) return SCRIPT_BAD_BLOCK;
  if (LastWord(code) != SCRIPT_END_WORD) return SCRIPT_NO_END_WORD;
  return SCRIPT_OK;
}

// An expression block run on `stack` with the checks of the expression
// entries: the block checks first, the mark (word 0) only after the run.
// The runner is made here rather than through RunScript, and the function is
// inlined into each entry, so that the whole set-up of an evaluation is one
// function around the call into the loop.
template <bool kWithArgs>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline ScriptResult RunExpressionBlock(const CScriptEngine& engine, const CByteArray& code, std::uint32_t mark,
                                       CScriptStack& stack, CScriptTemps& temps, bool uiThread,
                                       const COleVariant* args, int argCount) {
  const ScriptResult check = CheckBlock(code);
  if (check != SCRIPT_OK) return check;
  const CCodeView view(code);
  ScriptResult r;
  {
    CScriptRunner runner(engine, view, stack, temps, uiThread, args, argCount);
    r = runner.Run<kWithArgs>(0);
  }
  if (r != SCRIPT_OK) return r;
  // The mark is tested only now: a block with the wrong mark has run to its
  // end, with all its effects, before the entry fails.
  if (view.WordAt(0) != mark) return SCRIPT_BAD_BLOCK;
  return SCRIPT_OK;
}

// A float expression on a stack of its own; `out` is written only on success.
template <bool kWithArgs>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline ScriptResult EvalFloatBlock(const CScriptEngine& engine, const CByteArray& code, float& out,
                                   bool uiThread, const COleVariant* args, int argCount) {
  CExpressionStack storage;
  CScriptStack& stack = storage.Stack();
  CScriptTemps temps;
  const ScriptResult r =
      RunExpressionBlock<kWithArgs>(engine, code, SCRIPT_FLOAT_MARK, stack, temps, uiThread, args, argCount);
  if (r != SCRIPT_OK) return r;
  const CScriptValue* top = stack.TopCell();
  out = top ? top->AsFloat() : 0.0f;
  return SCRIPT_OK;
}

}  // namespace

CScriptEngine::CScriptEngine(IScriptDataAccess& data, const CBuiltinTable& builtins,
                             IScriptObjectModel* objectModel)
    : m_data(data), m_directCentre(data.GetDirectCentre()), m_builtins(builtins), m_objectModel(objectModel) {}

ScriptResult CScriptEngine::RunScript(const CCodeView& code, std::uint32_t start, CScriptStack& stack,
                                      CScriptTemps& temps, bool uiThread) const {
  CScriptRunner runner(*this, code, stack, temps, uiThread, nullptr, 0);
  return runner.Run<false>(start);
}

ScriptResult CScriptEngine::RunScriptWithArgs(const CCodeView& code, std::uint32_t start,
                                              CScriptStack& stack, CScriptTemps& temps,
                                              bool uiThread, const COleVariant* args,
                                              int argCount) const {
  CScriptRunner runner(*this, code, stack, temps, uiThread, args, argCount);
  return runner.Run<true>(start);
}

ScriptResult CScriptEngine::EvalExpression(const CByteArray& code, float& out, bool uiThread) const {
  return EvalFloatBlock<false>(*this, code, out, uiThread, nullptr, 0);
}

ScriptResult CScriptEngine::EvalExpressionWithArgs(const CByteArray& code, float& out, bool uiThread,
                                                   const COleVariant* args, int argCount) const {
  return EvalFloatBlock<true>(*this, code, out, uiThread, args, argCount);
}

ScriptResult CScriptEngine::EvalStringExpression(const CByteArray& code, CString& out,
                                                 bool uiThread) const {
  CExpressionStack storage;
  CScriptStack& stack = storage.Stack();
  CScriptTemps temps;
  const ScriptResult r =
      RunExpressionBlock<false>(*this, code, SCRIPT_STRING_MARK, stack, temps, uiThread, nullptr, 0);
  if (r != SCRIPT_OK) return r;
  CScriptValue top;
  const CString* text = stack.Top(top) ? top.AsString() : nullptr;
  // A copy: the popped text is one of the temporaries freed on return.
  out = text ? *text : CString();
  return SCRIPT_OK;
}

ScriptResult CScriptEngine::RunStatementBlock(const CByteArray& code, bool uiThread) const {
  const ScriptResult check = CheckBlock(code);
  if (check == SCRIPT_EMPTY_CODE) return SCRIPT_OK;  // an empty block runs nothing
  if (check != SCRIPT_OK) return check;
  CStatementStack storage;
  CScriptTemps temps;
  // Word 0 is a header the editor writes; execution starts at word 1.
  const CCodeView view(code);
  CScriptRunner runner(*this, view, storage.Stack(), temps, uiThread, nullptr, 0);
  return runner.Run<false>(1);
}

BuiltinResult CScriptEngine::RunEntry(std::int32_t number, std::uint32_t word,
                                      CScriptFrame& frame) const {
  const BuiltinEntry* entry = m_builtins.Find(number);
  if (!entry) return BUILTIN_UNKNOWN;
  CBuiltinCall call{frame, *this, word, number, entry->context};
  return entry->handler(call);
}

BuiltinResult CScriptEngine::CallBuiltin(std::uint32_t word, CScriptFrame& frame) const {
  if (word == kWord800) return RunEntry(800, word, frame);
  if (word == kWord801) return RunEntry(801, word, frame);
  if (word == kWord812) return RunEntry(812, word, frame);
  const std::uint32_t n = word + 0x10000000u;
  if (IsPrimaryBuiltin(n)) {
    if (n == kWaitUntilNumber) return BUILTIN_WAIT_UNTIL;
    return RunEntry(static_cast<std::int32_t>(n), word, frame);
  }
  return CallBuiltinFunctionEx(word, frame);
}

BuiltinResult CScriptEngine::CallBuiltinFunctionEx(std::uint32_t word, CScriptFrame& frame) const {
  const std::uint32_t n = word + 0x10000000u;
  if (n < kFirstExtended || n > kLastExtended || IsPrimaryBuiltin(n)) return BUILTIN_UNKNOWN;
  return RunEntry(static_cast<std::int32_t>(n), word, frame);
}

int CScriptEngine::SetObjectProperty(const CByteArray& path, float f, std::int32_t i,
                                     const CString& text, int type) const {
  if (!m_objectModel) return 1;
  CByteArray copy;
  copy.Copy(path);
  return m_objectModel->SetPropertyByRef(copy, f, i, text, type);
}
