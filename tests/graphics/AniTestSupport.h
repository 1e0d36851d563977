// The run the animation tests work on: a real data centre with a float, an
// integer and a text object, the real bytecode engine over it in a run
// context that the fixture's objects reach through their document, and
// connections whose code reads the float object.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "graphics/AniObj.h"
#include "graphics/DrawContainers.h"
#include "graphics/DrawShapes.h"
#include "graphics/ScopedGraphicsRun.h"
#include "rtdb/CenterData.h"
#include "script/BuiltinTable.h"
#include "script/CenterDataAccess.h"
#include "script/ScriptEngine.h"
#include "script/ScriptFlags.h"
#include "script/StandardBuiltins.h"
#include "support/CodeWords.h"
#include "support/DataCentreBuilder.h"

// A real data centre and the real engine over it, handed to the graphic
// objects of the test through the run's document; Build fills the centre.
class GraphicsRunTest : public ::testing::Test {
protected:
  GraphicsRunTest() : access(centre), engine(access, builtins) {
    RegisterStandardBuiltins(builtins);
    g_bStopScripts = 0;
    run = std::make_unique<ScopedGraphicsRun>(centre, engine);
  }
  ~GraphicsRunTest() override {
    run.reset();
  }

  CCenterData centre;
  CCenterDataAccess access;
  CBuiltinTable builtins;
  CScriptEngine engine;
  std::unique_ptr<ScopedGraphicsRun> run;

  // The run context the objects of the test see.
  const CRunContext* Run() const { return &run->context; }
};

class AniRunTest : public GraphicsRunTest {
protected:
  AniRunTest() {
    DataCentreBuilder b;
    x = b.AddFloat("x", 0.0f);
    flag = b.AddFloat("flag", 0.0f);
    count = b.AddInteger("count", 5);
    note = b.AddString("note", "hello");
    b.Build(centre);
  }

  void SetX(float v) { ASSERT_EQ(0u, centre.SetFloatValue(x, v)); }
  void SetFlag(float v) { ASSERT_EQ(0u, centre.SetFloatValue(flag, v)); }
  float Float(std::int32_t id) {
    float v = -1.0f;
    EXPECT_EQ(0u, centre.GetFloatValue(id, v));
    return v;
  }
  std::int32_t Int(std::int32_t id) {
    std::int32_t v = -1;
    EXPECT_EQ(0u, centre.GetIntValue(id, v));
    return v;
  }
  CString Text(std::int32_t id) {
    CString s;
    EXPECT_EQ(0u, centre.GetStringValue(id, s));
    return s;
  }

  CByteArray Reads(std::int32_t id) const { return FloatExpr(Code().ReadFloat(id)); }

  // A connection of class T on the owner, reading the data object (the
  // float x by default); not bound yet. An owner without a document joins
  // the run.
  template <class T>
  T* Attach(CDrawObj& owner, std::int32_t id = -1) {
    run->Join(owner);
    auto c = std::make_unique<T>();
    c->m_code = Reads(id < 0 ? x : id);
    T* p = c.get();
    owner.m_arrConnections.push_back(std::move(c));
    return p;
  }

  // A shape of the run.
  template <class T>
  std::unique_ptr<T> Shape(CRect rc) {
    auto obj = std::make_unique<T>();
    obj->m_rcPos = rc;
    run->Join(*obj);
    return obj;
  }

  std::int32_t x = 0, flag = 0, count = 0, note = 0;
};

inline bool SameRect(const CRect& a, const CRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline ::testing::AssertionResult RectIs(const CRect& actual, CRect expected) {
  if (SameRect(actual, expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.left << ", " << actual.top << ", " << actual.right << ", "
                                       << actual.bottom << ") instead of (" << expected.left << ", " << expected.top
                                       << ", " << expected.right << ", " << expected.bottom << ")";
}
