// Helpers of the script tests: a builder of compiled code words, a fake data
// centre, a fake object model, and a fixture with an engine over them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "os/CString.h"
#include "os/Collections.h"
#include "os/Messages.h"
#include "os/Sync.h"
#include "script/BuiltinTable.h"
#include "script/CodeBlock.h"
#include "script/OpCodes.h"
#include "script/ScriptDataAccess.h"
#include "script/ScriptEngine.h"
#include "script/ScriptFlags.h"
#include "script/ScriptObjectModel.h"
#include "script/ScriptRun.h"
#include "script/NumericBuiltins.h"
#include "script/StandardBuiltins.h"
#include "script/TextBuiltins.h"
#include "support/CodeWords.h"

// A data centre of a few objects with the data centre's result codes.
class FakeScriptData : public IScriptDataAccess {
public:
  struct Object {
    std::int32_t type = 0;
    std::int32_t i = 0;
    float f = 0.0f;
    CString text;
    bool hasAlarm = false;
    std::int32_t alarmBits = 0;
    float limits[7] = {};
  };

  std::int32_t AddInt(std::int32_t v) { return Add(1, v, 0.0f, ""); }
  std::int32_t AddFloat(float f) { return Add(2, 0, f, ""); }
  std::int32_t AddString(const CString& s) { return Add(3, 0, 0.0f, s); }
  std::int32_t AddEvent(const CString& s) { return Add(4, 0, 0.0f, s); }
  std::int32_t Add(std::int32_t type, std::int32_t i, float f, const CString& s) {
    Object o;
    o.type = type;
    o.i = i;
    o.f = f;
    o.text = s;
    objects.push_back(o);
    return static_cast<std::int32_t>(objects.size()) - 1;
  }
  Object& At(std::int32_t id) { return objects.at(static_cast<size_t>(id)); }

  std::uint32_t GetIntValue(std::int32_t id, std::int32_t& v) override {
    ++reads;
    Object* o;
    if (std::uint32_t r = Find(id, 1, o)) return r;
    v = o->i;
    return 0;
  }
  std::uint32_t GetFloatValue(std::int32_t id, float& v) override {
    ++reads;
    if (id == -1) {
      v = 2005.0f;
      return 0;
    }
    Object* o;
    if (std::uint32_t r = Find(id, 2, o)) return r;
    v = o->f;
    return 0;
  }
  std::uint32_t GetStringValue(std::int32_t id, CString& v) override {
    ++reads;
    if (id < 0 || id >= Count()) return 2;
    Object& o = At(id);
    if (o.type != 3 && o.type != 4) return 1;
    v = o.text;
    return 0;
  }
  std::uint32_t GetActiveAlarms(std::int32_t id, std::int32_t& bits) override {
    Object* o;
    if (std::uint32_t r = FindAlarm(id, o)) return r;
    bits = o->alarmBits;
    return 0;
  }
  std::uint32_t GetAlarmLimit(std::int32_t id, std::int32_t sel, float& v) override {
    Object* o;
    if (std::uint32_t r = FindAlarm(id, o)) return r;
    if (sel >= 0 && sel < 7) v = o->limits[sel];
    return 0;
  }
  std::uint32_t SetIntValue(std::int32_t id, std::int32_t v) override {
    Object* o;
    if (std::uint32_t r = Find(id, 1, o)) return r;
    o->i = v;
    ++writes;
    return 0;
  }
  std::uint32_t SetFloatValue(std::int32_t id, float v) override {
    Object* o;
    if (std::uint32_t r = Find(id, 2, o)) return r;
    o->f = v;
    ++writes;
    return 0;
  }
  std::uint32_t SetStringValue(std::int32_t id, const CString& v) override {
    Object* o;
    if (std::uint32_t r = Find(id, 3, o)) return r;
    o->text = v;
    ++writes;
    return 0;
  }
  std::uint32_t SetEventValue(std::int32_t id, const CString& v, std::int32_t stamp) override {
    Object* o;
    if (std::uint32_t r = Find(id, 4, o)) return r;
    o->text = v;
    lastStamp = stamp;
    ++writes;
    return 0;
  }
  std::uint32_t SetActiveAlarms(std::int32_t id, std::int32_t bits) override {
    Object* o;
    if (std::uint32_t r = FindAlarm(id, o)) return r;
    o->alarmBits = bits;
    return 0;
  }
  std::uint32_t SetAlarmLimit(std::int32_t id, float v, std::int32_t sel) override {
    Object* o;
    if (std::uint32_t r = FindAlarm(id, o)) return r;
    if (sel >= 0 && sel < 7) o->limits[sel] = v;
    return 0;
  }
  std::uint32_t GetTypeById(std::int32_t id, std::int32_t& type) override {
    if (id < 0 || id >= Count()) return 2;
    type = At(id).type;
    return 0;
  }
  CEvent& GetStopEvent() override { return stopEvent; }

  std::vector<Object> objects;
  CEvent stopEvent{FALSE, TRUE};
  int reads = 0;
  int writes = 0;
  std::int32_t lastStamp = -1;

private:
  std::int32_t Count() const { return static_cast<std::int32_t>(objects.size()); }
  std::uint32_t Find(std::int32_t id, std::int32_t type, Object*& o) {
    if (id < 0 || id >= Count()) return 2;
    o = &At(id);
    return o->type == type ? 0 : 1;
  }
  std::uint32_t FindAlarm(std::int32_t id, Object*& o) {
    if (id < 0 || id >= Count()) return 2;
    o = &At(id);
    return o->hasAlarm ? 0 : 5;
  }
};

// An object model whose references are the path bytes as text; properties
// live in a map, methods are scripted by the test.
class FakeObjectModel : public IScriptObjectModel {
public:
  struct Property {
    int type = 0;
    float f = 0.0f;
    std::int32_t i = 0;
    CString text;
  };

  static std::string Key(const CByteArray& path) {
    return std::string(reinterpret_cast<const char*>(path.GetData()), static_cast<size_t>(path.GetSize()));
  }

  int SetPropertyByRef(CByteArray& path, float f, std::int32_t i, const CString& text, int type) override {
    auto it = properties.find(Key(path));
    if (it == properties.end()) return 1;
    it->second = Property{type, f, i, text};
    ++sets;
    return 0;
  }
  int GetPropertyByRef(CByteArray& path, float& f, std::int32_t& i, CString& text, int& type) override {
    auto it = properties.find(Key(path));
    if (it == properties.end()) return 1;
    f = it->second.f;
    i = it->second.i;
    text = it->second.text;
    type = it->second.type;
    return 0;
  }
  int CallMethodByRef(CByteArray& path, CScriptFrame& frame) override {
    auto it = methods.find(Key(path));
    if (it == methods.end()) return 1;
    return it->second(frame);
  }

  std::map<std::string, Property> properties;
  std::map<std::string, std::function<int(CScriptFrame&)>> methods;
  int sets = 0;
};

inline std::vector<BYTE> PathBytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

// A window of the test thread that records what is dispatched to it and runs
// the test's code, if any, on each message.
class CountingWindow : public CMessageTarget {
public:
  CountingWindow() { Create(); }
  ~CountingWindow() override { Destroy(); }
  LRESULT OnMessage(UINT message, WPARAM, LPARAM) override {
    seen.push_back(message);
    if (onMessage) onMessage();
    return 0;
  }
  std::function<void()> onMessage;
  std::vector<UINT> seen;
};

// An engine over a fake data centre, a fake object model and the standard
// built-ins. Clears the script exit flag around each test.
class ScriptEngineTest : public ::testing::Test {
protected:
  ScriptEngineTest() : engine(data, builtins, &model) {
    // Only the pure families: the file and program built-ins reach the disk
    // and other processes, which random code must never do.
    RegisterNumericBuiltins(builtins);
    RegisterTextBuiltins(builtins);
    g_bStopScripts = 0;
  }
  ~ScriptEngineTest() override { g_bStopScripts = 0; }

  // Evaluates a float expression; the result code, and the value in `out`.
  ScriptResult Eval(const CByteArray& code, float& out) { return engine.EvalExpression(code, out, false); }
  float EvalF(const Code& body) {
    float out = -12345.0f;
    EXPECT_EQ(SCRIPT_OK, Eval(FloatExpr(body), out));
    return out;
  }
  CString EvalS(const Code& body) {
    CString out("<unset>");
    EXPECT_EQ(SCRIPT_OK, engine.EvalStringExpression(StringExpr(body), out, false));
    return out;
  }

  FakeScriptData data;
  FakeObjectModel model;
  CBuiltinTable builtins;
  CScriptEngine engine;
};
