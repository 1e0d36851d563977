// Direct calls of the device built-in stages on an engine with a current
// frame of chosen locals: the arguments pushed in their own types, the
// stage's code and the one result cell read back.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "DsDeviceOwner.h"

class DsDirect {
public:
  DsDirect() : engine(&owner) {
    auto f = std::make_unique<CDevScriptFrame>();
    frame = f.get();
    frame->m_locals.reserve(16);  // cells keep their addresses
    engine.PushFrame(std::move(f));
  }

  // A local of the type (and bound for arrays); its index.
  std::int32_t Local(std::int32_t type, std::int32_t bound = 0) {
    frame->m_locals.emplace_back(type);
    frame->m_locals.back().m_nBound = bound;
    frame->m_locals.back().InitStorage();
    return static_cast<std::int32_t>(frame->m_locals.size()) - 1;
  }
  CDevScriptValue& L(std::int32_t k) { return frame->m_locals[static_cast<std::size_t>(k)]; }
  std::int32_t Global(std::int32_t type, std::int32_t bound = 0) {
    const std::int32_t k = owner.globals.Add("g", type, bound);
    owner.globals.InitGlobals();  // sized as at the start of a run
    return k;
  }
  CDevScriptValue& G(std::int32_t k) { return owner.G(k); }

  DsDirect& I(std::int32_t v) {
    engine.Stack().PushInt(v);
    return *this;
  }
  DsDirect& F(float v) {
    engine.Stack().PushFloat(v);
    return *this;
  }
  DsDirect& B(std::uint8_t v) {
    engine.Stack().PushByte(v);
    return *this;
  }
  DsDirect& T(const std::string& s) {
    engine.Stack().PushString(engine.Temps().New(CString(s)));
    return *this;
  }
  DsDirect& Ref(std::int32_t index, std::uint32_t kind) { return I(index).I(static_cast<std::int32_t>(kind)); }
  DsDirect& LocalArray(std::int32_t k) { return Ref(k, DEVSCRIPT_REF_LOCAL); }
  DsDirect& GlobalArray(std::int32_t k) { return Ref(k, DEVSCRIPT_REF_GLOBAL); }
  DsDirect& LocalScalar(std::int32_t k) { return Ref(k, 1); }
  DsDirect& GlobalScalar(std::int32_t k) { return Ref(k, 0); }

  // Calls built-in n on the pushed cells; the one cell it leaves (the stack
  // is then empty again), or an empty cell when it left none.
  CScriptValue Call(std::uint32_t n) {
    code = engine.CallBuiltin2(DEVSCRIPT_BUILTIN_BASE + n, engine.Stack(), engine.Temps());
    depth = engine.Stack().GetDepth();
    fault = engine.Stack().HasFault();
    CScriptValue top;
    if (depth > 0) top = engine.Stack().Peek(0);
    while (!engine.Stack().IsEmpty()) engine.Stack().Drop();
    engine.Stack().ClearFault();
    return top;
  }
  std::int32_t Int(std::uint32_t n) {
    const CScriptValue top = Call(n);
    EXPECT_EQ(depth, 1) << n;
    EXPECT_EQ(top.GetType(), SCRIPT_VT_INT) << n;
    return top.AsInt();
  }
  CString Text(std::uint32_t n) {
    const CScriptValue top = Call(n);
    EXPECT_EQ(depth, 1) << n;
    EXPECT_EQ(top.GetType(), SCRIPT_VT_STRING) << n;
    const CString* s = top.AsString();
    return s ? *s : CString("<none>");
  }

  DsDeviceOwner owner;
  CDevScriptEngine engine;
  CDevScriptFrame* frame = nullptr;
  int code = 0;
  int depth = 0;
  bool fault = false;
};

inline std::vector<BYTE> BytesOf(const CDevScriptValue& v) {
  return std::vector<BYTE>(v.m_arrBytes.GetData(), v.m_arrBytes.GetData() + v.m_arrBytes.GetSize());
}
inline void SetBytes(CDevScriptValue& v, std::initializer_list<BYTE> bytes) {
  v.m_arrBytes.SetSize(static_cast<int>(bytes.size()));
  int i = 0;
  for (BYTE b : bytes) v.m_arrBytes[i++] = b;
  v.m_nBound = static_cast<std::int32_t>(bytes.size());
}
