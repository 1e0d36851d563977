// A call fixture for the service built-ins: an engine over the fake data
// centre and object model, a frame to push arguments on, calls by number that
// check the one result cell, and a main window that records its messages.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "script/DataBuiltinServices.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"

// The sent flag is part of the comparison, so a message that was posted where it should be sent
// does not match.
struct RecordedMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool sent;
  bool operator==(const RecordedMessage& o) const {
    return message == o.message && wParam == o.wParam && lParam == o.lParam && sent == o.sent;
  }
};

// A message is recorded before its callback runs, so the callback already finds it in the list.
// Both callbacks may stay empty, and Send then answers 0.
class FakeMainWindow : public IBuiltinMainWindow {
public:
  void Post(UINT message, WPARAM wParam, LPARAM lParam) override {
    messages.push_back({message, wParam, lParam, false});
    if (onPost) onPost(message, wParam, lParam);
  }
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) override {
    messages.push_back({message, wParam, lParam, true});
    return onSend ? onSend(message, wParam, lParam) : 0;
  }
  std::vector<RecordedMessage> messages;
  std::function<LRESULT(UINT, WPARAM, LPARAM)> onSend;
  std::function<void(UINT, WPARAM, LPARAM)> onPost;
};

// The argument methods push one cell each and return the fixture, so a chain reads in the order a
// script pushes, and a call by number ends it. The frame is built from the stack, the temporaries
// and the resources, which must therefore be declared before it.
class BuiltinCallTest : public ::testing::Test {
public:
  BuiltinCallTest() : engine(data, table, &model), frame{storage.Stack(), temps, resources, false} {
    // The stop flag is global, so it is cleared before and after each test to keep a stop request
    // from reaching the next one.
    g_bStopScripts = 0;
  }
  ~BuiltinCallTest() override { g_bStopScripts = 0; }

  BuiltinCallTest& Text(const std::string& s) {
    frame.stack.PushString(temps.New(CString(s.c_str())));
    return *this;
  }
  BuiltinCallTest& Int(std::int32_t v) {
    frame.stack.PushInt(v);
    return *this;
  }
  BuiltinCallTest& Float(float f) {
    frame.stack.PushFloat(f);
    return *this;
  }
  // An output argument: the variable's value cell, then its path.
  BuiltinCallTest& Out(const std::string& name, int type = SCRIPT_PROP_FLOAT) {
    // A variable that exists keeps its value, so a test can pass it to several calls. A new one
    // starts at -7, which tells "never written" from a written 0.
    if (!model.properties.count(name)) model.properties[name] = FakeObjectModel::Property{type, -7.0f, -7, CString()};
    frame.stack.PushInt(12345);
    CByteArray path;
    for (char c : name) path.Add(static_cast<BYTE>(c));
    frame.stack.PushObjectPath(path);
    return *this;
  }
  const FakeObjectModel::Property& Var(const std::string& name) { return model.properties.at(name); }

  // Expects the stack to have been empty before the arguments, since a leftover cell would break
  // the depth check. The result stays on the stack for Result to pop. It is a void function
  // because ASSERT macros return without a value, and they leave only this function, not the test.
  void Call(std::int32_t n) {
    ASSERT_EQ(BUILTIN_DONE, engine.CallBuiltin(SCRIPT_BUILTIN_BASE + static_cast<std::uint32_t>(n), frame)) << n;
    ASSERT_EQ(1, frame.stack.GetDepth()) << "built-in " << n << " must leave one cell";
    ASSERT_FALSE(frame.stack.HasFault());
  }
  CScriptValue Result(std::int32_t n) {
    Call(n);
    CScriptValue c;
    frame.stack.Pop(c);
    return c;
  }
  std::int32_t CallInt(std::int32_t n) {
    CScriptValue c = Result(n);
    EXPECT_TRUE(c.IsType(SCRIPT_VT_INT)) << "built-in " << n << " pushes an integer";
    return c.AsInt();
  }
  float CallFloat(std::int32_t n) {
    CScriptValue c = Result(n);
    EXPECT_TRUE(c.IsType(SCRIPT_VT_FLOAT)) << "built-in " << n << " pushes a float";
    return c.AsFloat();
  }
  std::string CallText(std::int32_t n) {
    CScriptValue c = Result(n);
    EXPECT_TRUE(c.IsType(SCRIPT_VT_STRING)) << "built-in " << n << " pushes a text";
    CString* s = c.AsString();
    // A null string is shown as "<null>" so that it cannot pass for an empty text.
    return s ? std::string(static_cast<const char*>(*s)) : std::string("<null>");
  }

  FakeScriptData data;
  FakeObjectModel model;
  FakeMainWindow mainWindow;
  CBuiltinTable table;
  CScriptEngine engine;
  CStatementStack storage;
  CScriptTemps temps;
  CScriptRunResources resources;
  CScriptFrame frame;
};
