// A script device for engine tests: globals, callable procedures, string
// constants, a stop token, and waits that count instead of sleeping.
#pragma once

#include <atomic>
#include <map>
#include <vector>

#include "devscript/DevScriptEngine.h"
#include "devscript/DevScriptGlobals.h"
#include "devscript/DevScriptOwner.h"
#include "script/NumericBuiltins.h"
#include "script/TimeBuiltins.h"
#include "support/DevScriptCode.h"

// Later-stage built-ins for tests: 300 records the stack's depth, its top
// cell (text included) and the run's temporaries without changing the
// stack; 301 sets the owner's stop token once called `stopAt` times; 302
// answers code 3. Other numbers: 1.
struct DsProbe : public IDevScriptBuiltinStage {
  struct Seen {
    int depth;
    CScriptValue top;
    CString text;
    int temps;
    std::vector<CScriptValue> cells;  // from the top down
  };
  int Call(CDevScriptEngine& engine, std::uint32_t word, CScriptStack& stack, CScriptTemps& temps) override;
  std::vector<Seen> seen;
  int visits = 0;
  int stopAt = -1;
};

class DsTestOwner : public IDevScriptOwner {
public:
  DsTestOwner() { services.laterStages = &probe; }

  CDevScriptGlobals& Globals() override { return globals; }
  int CallProcedure(CDevScriptEngine& engine, std::int32_t index, CScriptStack& stack) override {
    ++calls;
    return globals.CallProcedure(engine, procs, index, stack);
  }
  bool GetStringConstant(std::int32_t k, CString& out) const override {
    if (k < 0 || k >= static_cast<std::int32_t>(constants.size())) return false;
    out = constants[static_cast<std::size_t>(k)];
    return true;
  }
  const std::atomic<bool>& StopToken() const override { return stop; }
  bool WaitUnlessStopped(std::uint32_t ms) override {
    waits.push_back(ms);
    if (stopAfterWaits >= 0 && static_cast<int>(waits.size()) >= stopAfterWaits) stop = true;
    return stop.load();
  }
  const CDevScriptServices& Services() const override { return services; }

  // Runs the code on a fresh engine; the run's result.
  int Run(const CByteArray& code, const std::vector<CDevScriptValue>& args = {}) {
    CDevScriptEngine engine(this);
    for (const auto& a : args) {  // copies drop references: set them again
      auto cell = std::make_unique<CDevScriptValue>(a);
      cell->m_pRef = a.m_pRef;
      engine.AddArgument(std::move(cell));
    }
    engine.Run(code);
    steps = engine.LastStepCount();
    return engine.LastResult();
  }
  int Run(const DsCode& code) { return Run(code.Bytes()); }

  // A callable procedure; its index.
  int AddProc(const DsCode& code, std::uint16_t returnType = DS_VT_VOID,
              std::vector<CDevScriptParam> params = {}, const char* name = "Sub") {
    CDevScriptProc p;
    p.m_strName = name;
    p.m_nReturnType = returnType;
    p.m_params = std::move(params);
    p.m_code.Copy(code.Bytes());
    procs.push_back(std::move(p));
    return static_cast<int>(procs.size()) - 1;
  }

  CDevScriptValue& G(int i) { return *globals.Cell(i); }

  CDevScriptGlobals globals;
  std::vector<CDevScriptProc> procs;
  std::vector<CString> constants;
  std::atomic<bool> stop{false};
  int stopAfterWaits = -1;
  std::vector<std::uint32_t> waits;
  int calls = 0;
  std::uint64_t steps = 0;
  CDevScriptServices services;
  DsProbe probe;

  // The top cell seen by the last probe call.
  const DsProbe::Seen& Last() const { return probe.seen.back(); }
};

inline int DsProbe::Call(CDevScriptEngine& engine, std::uint32_t word, CScriptStack& stack, CScriptTemps& temps) {
  switch (word - DEVSCRIPT_BUILTIN_BASE) {
    case 300: {
      Seen s{stack.GetDepth(), stack.Peek(0), CString(), temps.GetCount(), {}};
      for (int i = 0; i < stack.GetDepth(); ++i) s.cells.push_back(stack.Peek(i));
      if (const CString* t = s.top.AsString()) s.text = *t;
      seen.push_back(s);
      return 0;
    }
    case 301: {
      ++visits;
      auto* owner = static_cast<DsTestOwner*>(engine.GetOwner());
      if (visits == stopAt) owner->stop = true;
      return 0;
    }
    case 302: return 3;
    default: return 1;
  }
}

inline CDevScriptParam ByValue(std::uint16_t vt) {
  CDevScriptParam p;
  p.m_nVarType = vt;
  return p;
}
inline CDevScriptParam ByRef(std::uint16_t vt) {
  CDevScriptParam p;
  p.m_nVarType = vt;
  p.m_bByRef = 1;
  return p;
}

// A method list of built-in words.
class DsMethods : public IDevScriptMethodList {
public:
  bool GetMethodWord(std::int32_t index, std::uint32_t& word) const override {
    if (index < 0 || index >= static_cast<std::int32_t>(words.size())) return false;
    word = words[static_cast<std::size_t>(index)];
    return true;
  }
  std::vector<std::uint32_t> words;
};

class FixedRandom : public IScriptRandom {
public:
  int Next() override { return value; }
  int value = 0;
};

class RecordingClock : public ISystemClockSetter {
public:
  void SetLocalTime(int y, int mo, int d, int h, int mi, int s) override { sets.push_back({y, mo, d, h, mi, s}); }
  std::vector<std::vector<int>> sets;
};
