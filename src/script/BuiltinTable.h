// The table of built-in functions: built-in number -> handler. The engine's
// dispatcher (CScriptEngine::CallBuiltin) selects an entry in constant time;
// each family of built-ins registers its own handlers into a table
// (RegisterNumericBuiltins, RegisterTextBuiltins, ...), so adding a family
// never touches the engine. A number with no handler answers "unknown".
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "script/ScriptResults.h"
#include "script/ScriptRun.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"

class CScriptEngine;

// One call of a built-in: the run's frame, the engine (data access, object
// model, output arguments), the code word and number, and the context the
// handler was registered with.
struct CBuiltinCall {
  CScriptFrame& frame;
  const CScriptEngine& engine;
  std::uint32_t word;
  std::int32_t number;
  void* context;

  CScriptStack& Stack() { return frame.stack; }

  // Arguments, popped last first (kinds I, F, S, P, V).
  std::int32_t PopInt() { return frame.stack.PopInt(); }
  float PopFloat() { return frame.stack.PopFloat(); }
  CString* PopString() { return frame.stack.PopString(); }
  void PopObjectPath(CByteArray& path) { frame.stack.PopObjectPath(path); }
  CScriptValue Pop() {
    CScriptValue c;
    frame.stack.Pop(c);
    return c;
  }

  void PushInt(std::int32_t v) { frame.stack.PushInt(v); }
  void PushFloat(float f) { frame.stack.PushFloat(f); }
  // A new result text: made in the run's temporaries, then pushed.
  CString* PushNewString(const CString& text) {
    CString* s = frame.temps.New(text);
    frame.stack.PushString(s);
    return s;
  }
  // An in-place result: the argument text itself. A text argument that was no
  // text cell is replaced by a new empty text, so a text result is pushed on
  // every path.
  CString& InPlaceText(CString*& text) {
    if (!text) text = frame.temps.New();
    return *text;
  }
  void PushInPlace(CString* text) { frame.stack.PushString(text); }
};

using BuiltinHandler = BuiltinResult (*)(CBuiltinCall& call);

struct BuiltinEntry {
  BuiltinHandler handler = nullptr;
  void* context = nullptr;
  // A leaf only pops its arguments and pushes its result: it calls nothing
  // outside the run's stack, never blocks and runs no code, so the run loop
  // calls it in place, with the data lock of its stretch of reads kept.
  bool leaf = false;
  // For a leaf of one float argument and one float result: the function it
  // applies, so that the run loop can compute it on the top cell itself.
  double (*floatFunction)(double) = nullptr;
};

// A table the program cannot run with (a refused registration, named in
// `fault`): says so on standard error and stops.
[[noreturn]] void StopOnIncompleteBuiltins(const std::string& fault);

class CBuiltinTable {
public:
  // Numbers 0 .. kDirectCount - 1 are held directly; 800, 801 and 812 beside
  // them.
  static constexpr int kDirectCount = 313;

  // False, and the table unchanged, for a number the table cannot hold and
  // for a number already registered: a later registration never replaces an
  // earlier one unnoticed. Each refusal is kept (Refusals), so that the one
  // who assembles a table can check all of it at once (CheckComplete).
  bool Register(std::int32_t number, BuiltinHandler handler, void* context = nullptr);
  // Puts the handler in place of the number's entry, whether there was one
  // or not: for the one who means to override (the stand-ins of an absent
  // service). False only for a number the table cannot hold (kept as a
  // refusal).
  bool Replace(std::int32_t number, BuiltinHandler handler, void* context = nullptr, bool leaf = false);
  // The same for a leaf handler (see BuiltinEntry).
  bool RegisterLeaf(std::int32_t number, BuiltinHandler handler);
  // A leaf whose handler pops one float, applies `function` in double
  // precision and pushes the result as a float.
  bool RegisterFloatLeaf(std::int32_t number, BuiltinHandler handler, double (*function)(double));
  // The entry of the number, or none.
  const BuiltinEntry* Find(std::int32_t number) const {
    if (number >= 0 && number < kDirectCount) {
      const BuiltinEntry& e = m_direct[static_cast<std::size_t>(number)];
      return e.handler ? &e : nullptr;
    }
    return FindHigh(number);
  }

  // The numbers refused so far, in order.
  const std::vector<std::int32_t>& Refusals() const { return m_refused; }
  // True when no registration was refused; else false with the refused
  // numbers named in *fault ("built-in 5 refused: already registered; ...").
  [[nodiscard]] bool CheckComplete(std::string* fault = nullptr) const;

private:
  bool Store(std::int32_t number, const BuiltinEntry& entry);
  const BuiltinEntry* FindHigh(std::int32_t number) const;
  BuiltinEntry* HighSlot(std::int32_t number);

  std::array<BuiltinEntry, kDirectCount> m_direct{};
  BuiltinEntry m_800{};
  BuiltinEntry m_801{};
  BuiltinEntry m_812{};
  std::vector<std::int32_t> m_refused;
  // Per refusal: true for a number already registered, false for one
  // outside the table.
  std::vector<bool> m_refusedAsTaken;
};
