// Fixtures of the stored-data browser tests: a browser loaded from
// hand-written stream bytes, a script-method call and a fake shell host.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "support/GraphRecordWriter.h"
#include "graphics/GraphReader.h"
#include "graphics/GraphTestSupport.h"
#include "graphics/ObjRecords.h"
#include "os/Encoding.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"
#include "tables/DrawSaveData.h"
#include "support/SaveDataRecords.h"

namespace savetest {

inline std::string Gbk(const char* utf8) { return GbkFromUtf8(utf8).str(); }
inline std::string Sequence() { return Gbk("VEXO序号"); }

// Three columns (sequence number, time, value written to data object 5)
// with field types for the time and the value; the patterns are the
// caller's.
inline saverec::Browser SequenceTimeValue(const char* timeField, const char* seqPattern, const char* timePattern,
                                          const char* valuePattern) {
  saverec::Browser b;
  b.fieldTypes = {{"VEXO_Time", 10}, {"Value", 2}};
  saverec::Column seq;
  seq.field = Sequence();
  seq.caption = "No";
  seq.pattern = seqPattern;
  saverec::Column time;
  time.field = timeField;
  time.caption = "Time";
  time.pattern = timePattern;
  saverec::Column value;
  value.field = "Value";
  value.caption = "Level";
  value.pattern = valuePattern;
  value.outputType = 1;
  value.outputId = 5;
  b.columns = {seq, time, value};
  return b;
}

// Loads the browser's record (base part, then the browser's items).
inline bool LoadBrowser(CDrawSaveData& browser, const saverec::Browser& spec, std::int32_t* position = nullptr) {
  graphrec::Base base;
  base.Rect(0, 0, 400, 300);
  base.name = "base";
  CTestBytes bytes;
  bytes.Raw(base.Bytes()).Raw(spec.Bytes());
  auto stream = ReadingStream(bytes);
  CGraphReader in(*stream);
  const bool ok = browser.LoadFromStream(in);
  if (position) *position = stream->GetPosition();
  return ok;
}

// Put into a run context for its life: the browsers of the documents
// carrying it reach it.
class FakeHost : public ISaveDataHost {
public:
  explicit FakeHost(CRunContext& run) : m_run(run) { EXPECT_TRUE(m_run.faces.Set<ISaveDataHost>(this)); }
  ~FakeHost() override {
    if (m_run.faces.Get<ISaveDataHost>() == this) m_run.faces.Remove<ISaveDataHost>();
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  std::int32_t WindowNumberOf(const CDrawObj&) override { return window; }
  void SendPrintWindow(std::int32_t w) override { printed.push_back(w); }
  bool RunRangeDialog(SaveDataRangeChoice& choice) override {
    shown.push_back(choice);
    if (!answerOk) return false;
    choice.choice = answerChoice;
    return true;
  }

  std::int32_t window = 7;
  std::vector<std::int32_t> printed;
  std::vector<SaveDataRangeChoice> shown;
  bool answerOk = true;
  std::int32_t answerChoice = 3;

private:
  CRunContext& m_run;
};

// Runs a method with integer arguments pushed in order (and a text last);
// the result cell.
class MethodCaller {
public:
  explicit MethodCaller(CDrawSaveData& browser) : m_browser(browser) {}
  CScriptValue Call(std::int32_t method, std::initializer_list<std::int32_t> args, const CString* text = nullptr) {
    CScriptStack& stack = m_storage.Stack();
    for (std::int32_t a : args) stack.PushInt(a);
    if (text) stack.PushString(const_cast<CString*>(text));
    CObjMethodRecord record;
    record.nMethod = method;
    record.pStack = &stack;
    record.pTemps = &m_temps;
    EXPECT_TRUE(m_browser.CallMethod(&record));
    EXPECT_EQ(record.bHandled, 1);
    CScriptValue result;
    stack.Pop(result);
    EXPECT_TRUE(stack.IsEmpty());
    return result;
  }
  std::string Text(const CScriptValue& v) {
    const CString* text = v.AsString();
    return text ? text->str() : std::string("<none>");
  }

private:
  CDrawSaveData& m_browser;
  CScriptStackStorage<64, 2> m_storage;
  CScriptTemps m_temps;
};

}  // namespace savetest
