// Shared pieces of the user-window tests: a run's engine over a small data
// centre in a run context handed to the test's documents, a fake source of window entries,
// an object whose update the test scripts, and a document built from a
// hand-written window entry.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/ByteStream.h"
#include "common/ShellServices.h"
#include "graphics/DrawShapes.h"
#include "graphics/ScopedGraphicsRun.h"
#include "os/MessageBox.h"
#include "rtdb/CenterData.h"
#include "script/BuiltinTable.h"
#include "script/CenterDataAccess.h"
#include "script/ScriptEngine.h"
#include "script/ScriptFlags.h"
#include "script/StandardBuiltins.h"
#include "shell/UserDoc.h"
#include "shell/UserWindowSource.h"
#include "support/CodeWords.h"
#include "support/DataCentreBuilder.h"
#include "support/WindowEntryWriter.h"

namespace uw_test {

// The engine and data centre the window scripts run on.
struct RunEnvironment {
  // `more` adds the test's own data objects after the counter.
  explicit RunEnvironment(const std::function<void(DataCentreBuilder&)>& more = {})
      : access(centre), engine(access, builtins) {
    RegisterStandardBuiltins(builtins);
    g_bStopScripts = 0;
    DataCentreBuilder b;
    counter = b.AddInteger("counter", 0);
    if (more) more(b);
    b.Build(centre);
    run = std::make_unique<ScopedGraphicsRun>(centre, engine);
  }
  ~RunEnvironment() {
    run.reset();
  }
  // The run context the test's documents are handed.
  const CRunContext* Context() const { return &run->context; }
  std::int32_t Counter() {
    std::int32_t v = 0;
    centre.GetIntValue(counter, v);
    return v;
  }
  // A statement block adding `by` to the counter.
  CByteArray AddToCounter(std::int32_t by) {
    Code body;
    body.Op(OP_ModeInt).ReadInt(counter).PushConst(by).Op(OP_Add).StoreInt(counter);
    return Statements(body);
  }

  CCenterData centre;
  CCenterDataAccess access;
  CBuiltinTable builtins;
  CScriptEngine engine;
  std::unique_ptr<ScopedGraphicsRun> run;
  std::int32_t counter = 0;
};

inline std::vector<BYTE> Bytes(const CByteArray& a) { return a.vec(); }

// Window entries by entry name, and the window table's names by id.
class FakeWindowSource final : public IUserWindowSource {
public:
  FakeWindowSource() { SetUserWindowSource(this); }
  ~FakeWindowSource() override { SetUserWindowSource(nullptr); }
  CString GetWindowEntryName(std::int32_t id) const override {
    auto it = names.find(id);
    return it != names.end() ? CString(it->second) : CString();
  }
  void ReadCachedEntry(const CString& entry, CByteArray& out) override {
    ++reads;
    lastEntry = entry.str();
    out.RemoveAll();
    auto it = entries.find(entry.str());
    if (it != entries.end()) out = it->second;
  }
  std::map<std::int32_t, std::string> names;
  std::map<std::string, CByteArray> entries;
  int reads = 0;
  std::string lastEntry;
};

// Counts the exception boxes and stop requests of a failed load.
class CountingShell final : public IShellServices {
public:
  bool FreeCachedWindows() override { return false; }
  void RequestStopRun() override { ++stops; }
  int MessageBoxRes(UINT, UINT, HWND) override { return IDOK; }
  int MessageBoxText(const CString& text, UINT, HWND) override {
    texts.push_back(text.str());
    return IDOK;
  }
  std::vector<std::string> texts;
  int stops = 0;
};

// A filled rectangle whose update runs the test's function.
class ScriptedRect final : public CDrawRect {
public:
  std::int32_t Update(CDrawView* view, std::int32_t reason) override {
    reasons.push_back(reason);
    lastView = view;
    return onUpdate ? onUpdate(*this, reason) : 0;
  }
  std::function<std::int32_t(ScriptedRect&, std::int32_t)> onUpdate;
  std::vector<std::int32_t> reasons;
  CDrawView* lastView = nullptr;
};

inline std::unique_ptr<ScriptedRect> MakeRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b,
                                              COLORREF colour, std::int32_t listFlags = 0) {
  auto rect = std::make_unique<ScriptedRect>();
  rect->m_rcPos = CRect(l, t, r, b);
  rect->m_bUseBrush = 1;
  rect->m_logBrush.lbStyle = BS_SOLID;
  rect->m_logBrush.lbColor = colour;
  rect->m_bUsePen = 0;
  rect->m_nListFlags = listFlags;
  return rect;
}

// Puts an object into the document as the loader would.
inline ScriptedRect* Place(C0DocUser& doc, std::unique_ptr<ScriptedRect> obj) {
  ScriptedRect* raw = obj.get();
  raw->m_nIndex = doc.GetDrawObjectCount();
  raw->m_pDocument = &doc;
  doc.m_arrDraw.push_back(std::move(obj));
  doc.FileObject(raw);
  return raw;
}

inline bool LoadEntry(C0DocUser& doc, const CTestBytes& entry) {
  CByteStream stream;
  const CByteArray bytes = entry.Array();
  stream.WriteBytes(bytes);
  stream.Finish().SetMode(0);
  return doc.LoadFromStream(stream);
}

}  // namespace uw_test
