// Event handlers: the stream form, the lookup by event number, the writing
// of the parameters into a real data centre and the run of the script on
// the real engine.
#include "AniTestSupport.h"
#include "GraphTestSupport.h"
#include "graphics/EventDispatch.h"
#include "graphics/GraphicsServices.h"
#include "rtdb/CenterData.h"
#include "script/BuiltinTable.h"
#include "script/CenterDataAccess.h"
#include "script/ScriptEngine.h"
#include "script/ScriptFlags.h"
#include "script/StandardBuiltins.h"
#include "support/CodeWords.h"
#include "support/DataCentreBuilder.h"

namespace {

// Checks event handlers in two stages: reading them from a stream, and using them against a data
// centre and a script engine. The stream tests use this helper or a reader of their own; it
// returns null when the load fails, but hands out the position and the fault in either case. The
// run tests share a fixture that fills the centre with known values, build handlers directly in
// memory, and then read the centre back to see what was written. A refused script is recognised
// both by its false result and by a centre entry that has not changed.
std::unique_ptr<CEventDispatch> LoadHandler(const graphrec::Handler& h, std::int32_t* position = nullptr,
                                            std::string* fault = nullptr) {
  auto stream = ReadingStream(h.Bytes());
  CGraphReader in(*stream);
  auto handler = std::make_unique<CEventDispatch>();
  const bool ok = handler->LoadFromStream(in);
  if (position) *position = stream->GetPosition();
  if (fault) *fault = in.Fault();
  return ok ? std::move(handler) : nullptr;
}

TEST(EventDispatchTest, TheStreamFormFillsEveryField) {
  graphrec::Handler h;
  h.header = 0x11;
  h.name = "onPress";
  h.event = 3;
  h.title = "Press";
  h.reserved = 0x22;
  h.script = {1, 2, 3, 4, 0x36, 0, 0, 0xFF};
  h.paramNames = {"buttons", "keys"};
  h.paramIds = {5, -1};
  h.paramTypes = {1, 2};
  std::int32_t position = 0;
  auto e = LoadHandler(h, &position);
  ASSERT_NE(nullptr, e);
  // The handler must end exactly at its last byte, since in an object record the next handler or
  // the connections follow directly.
  EXPECT_EQ(static_cast<std::int32_t>(h.Bytes().size()), position);
  EXPECT_EQ(0x11, e->m_nHeader);
  EXPECT_EQ(CString("onPress"), e->m_strName);
  EXPECT_EQ(3, e->m_nEvent);
  EXPECT_EQ(CString("Press"), e->m_strTitle);
  EXPECT_EQ(0x22, e->m_nReserved);
  EXPECT_EQ(h.script, e->m_script.vec());
  ASSERT_EQ(2u, e->m_arrParamNames.size());
  EXPECT_EQ(CString("keys"), e->m_arrParamNames[1]);
  EXPECT_EQ((std::vector<std::int32_t>{5, -1}), e->m_arrParamIds);
  EXPECT_EQ((std::vector<std::int32_t>{1, 2}), e->m_arrParamTypes);
}

TEST(EventDispatchTest, AStreamInWritingModeLeavesTheHandlerAsBuilt) {
  CByteStream s(1);
  CGraphReader in(s);
  CEventDispatch e;
  EXPECT_TRUE(e.LoadFromStream(in));
  EXPECT_EQ(-1, e.m_nEvent);
  EXPECT_EQ(-1, e.m_nHeader);
  EXPECT_EQ(-1, e.m_nReserved);
}

// Cuts the record at every length from 0 up to one byte short of the whole. Each cut must fail and
// leave a fault text, so no field may quietly fall back to a default when the bytes run out.
TEST(EventDispatchTest, EveryTruncationOfAHandlerIsRefused) {
  graphrec::Handler h;
  h.name = "n";
  h.script = {0, 0, 0, 0, 0x36, 0, 0, 0xFF};
  h.paramNames = {"a"};
  h.paramIds = {1};
  h.paramTypes = {1};
  const std::vector<BYTE> full = h.Bytes().vec();
  for (size_t n = 0; n < full.size(); ++n) {
    CTestBytes cut;
    cut.Raw(std::vector<BYTE>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
    auto stream = ReadingStream(cut);
    CGraphReader in(*stream);
    CEventDispatch e;
    EXPECT_FALSE(e.LoadFromStream(in)) << "cut at " << n;
    EXPECT_FALSE(in.Fault().empty());
  }
}

// With the numbers 3, 5, 3 the search for 3 stops at the first entry. A number that is not there,
// or an empty array, gives null.
TEST(EventDispatchTest, FindEventHandlerTakesTheFirstOfItsNumber) {
  CEventArray handlers;
  for (std::int32_t n : {3, 5, 3}) {
    handlers.push_back(std::make_unique<CEventDispatch>());
    handlers.back()->m_nEvent = n;
  }
  EXPECT_EQ(handlers[0].get(), FindEventHandler(handlers, 3));
  EXPECT_EQ(handlers[1].get(), FindEventHandler(handlers, 5));
  EXPECT_EQ(nullptr, FindEventHandler(handlers, 4));
  // The overload for plain pointers follows the order of its own list: with the third handler
  // placed first, that one is found.
  std::vector<CEventDispatch*> keyList = {handlers[2].get(), handlers[0].get()};
  EXPECT_EQ(handlers[2].get(), FindEventHandler(keyList, 3));
  EXPECT_EQ(nullptr, FindEventHandler(CEventArray(), 0));
}

// Fills the centre with starting values that the tests rely on to tell a written entry from an
// untouched one, such as 77 for unused and 5 for count. The members hold the ids the builder
// handed out.
class EventRunTest : public GraphicsRunTest {
protected:
  EventRunTest() {
    DataCentreBuilder b;
    buttons = b.AddInteger("buttons", 0);
    mods = b.AddFloat("mods", 0.0f);
    unused = b.AddInteger("unused", 77);
    text = b.AddString("text", "before");
    count = b.AddInteger("count", 5);
    b.Build(centre);
  }

  // Reads an integer entry and reports a test failure if the centre returns an error, so a bad id
  // does not pass as the value 0.
  std::int32_t Int(std::int32_t id) {
    std::int32_t v = 0;
    EXPECT_EQ(0u, centre.GetIntValue(id, v));
    return v;
  }

  std::int32_t buttons = 0, mods = 0, unused = 0, text = 0, count = 0;
};

// The position of a binding picks its value from both sets: types 1 and 2 take the number, type 3
// takes the text. The second binding has id -1 and so no entry to write to.
TEST_F(EventRunTest, BindingsWriteTheirEntriesOfTheSet) {
  CEventDispatch e;
  e.m_arrParamNames = {"a", "b", "c", "d"};
  e.m_arrParamIds = {buttons, -1, unused, text};
  e.m_arrParamTypes = {1, 2, 0, 3};
  const std::vector<CString> texts = {"t0", "t1", "t2", ""};
  e.SetParameters(Run(), texts, {1.0f, 2.0f, 40.7f, 30.0f});
  EXPECT_EQ(1, Int(buttons));
  EXPECT_EQ(77, Int(unused));  // type 0 writes nothing
  CString s;
  ASSERT_EQ(0u, centre.GetStringValue(text, s));
  // The entry held "before", so an empty result proves that an empty text is written and not
  // skipped.
  EXPECT_EQ(CString(""), s);  // the fourth text of the set
}

// The fraction is dropped, so 40.7 gives 40 and -2.5 gives -2. A number beyond 32 bits and a NaN
// both give 0x80000000; in C++ a plain cast of such values is undefined, so the range has to be
// checked first.
TEST_F(EventRunTest, IntegerBindingsTruncateTowardZeroAndCheckTheRange) {
  CEventDispatch e;
  e.m_arrParamNames = {"x"};
  e.m_arrParamIds = {buttons};
  e.m_arrParamTypes = {1};
  struct Case {
    float in;
    std::int32_t out;
  };
  const Case cases[] = {{40.7f, 40}, {-2.5f, -2}, {3.0e10f, static_cast<std::int32_t>(0x80000000u)},
                        {std::numeric_limits<float>::quiet_NaN(), static_cast<std::int32_t>(0x80000000u)}};
  for (const Case& c : cases) {
    e.SetParameters(Run(), {""}, {c.in});
    EXPECT_EQ(c.out, Int(buttons)) << c.in;
  }
}

// The number of bindings written is the shortest of the three arrays and the set. Two names
// against three ids and three types write two entries; later a set of one value writes only the
// first, and count keeps its 8.
TEST_F(EventRunTest, OnlyBindingsPresentInAllArraysAndInTheSetAreWritten) {
  CEventDispatch e;
  e.m_arrParamNames = {"a", "b"};
  e.m_arrParamIds = {buttons, count, unused};
  e.m_arrParamTypes = {1, 1, 1};
  e.SetParameters(Run(), {"", "", ""}, {9.0f, 8.0f, 7.0f});
  EXPECT_EQ(9, Int(buttons));
  EXPECT_EQ(8, Int(count));
  EXPECT_EQ(77, Int(unused));  // no name for the third binding
  e.m_arrParamNames = {"a", "b", "c"};
  e.SetParameters(Run(), {""}, {1.0f});  // a set shorter than the bindings
  EXPECT_EQ(1, Int(buttons));
  EXPECT_EQ(8, Int(count));
  EXPECT_EQ(77, Int(unused));
  float f = -1.0f;
  // Three names remain from before, but one id and one type limit the run to a single binding.
  // Being of type 2, it keeps the fraction of 2.5.
  e.m_arrParamIds = {mods};
  e.m_arrParamTypes = {2};
  e.SetParameters(Run(), {""}, {2.5f});
  ASSERT_EQ(0u, centre.GetFloatValue(mods, f));
  EXPECT_EQ(2.5f, f);
}

TEST_F(EventRunTest, TheScriptRunsOnTheEngineFromItsSecondWord) {
  Code body;
  // Reads count, adds 3 and stores the result, so 5 becomes 8 after one run. A second run of the
  // same script would show as 11.
  body.Op(OP_ModeInt).ReadInt(count).PushConst(3).Op(OP_Add).StoreInt(count);
  body.NewString().Op(OP_AppendText).Text("after").StoreString(text);
  CEventDispatch e;
  e.m_script = Statements(body);
  EXPECT_TRUE(e.RunEventScript(Run()));
  EXPECT_EQ(8, Int(count));
  CString s;
  ASSERT_EQ(0u, centre.GetStringValue(text, s));
  EXPECT_EQ(CString("after"), s);
  // Header and end word alone: runs and does nothing.
  e.m_script = Statements(Code());
  ASSERT_EQ(8, e.m_script.GetSize());
  EXPECT_TRUE(e.RunEventScript(Run()));
  EXPECT_EQ(8, Int(count));
}

// The script used here would raise count from 5 to 8, so a count still at 5 shows that nothing of
// it ran, not even the part before the defect.
TEST_F(EventRunTest, AMalformedScriptDoesNotRun) {
  Code body;
  body.Op(OP_ModeInt).ReadInt(count).PushConst(3).Op(OP_Add).StoreInt(count);
  const CByteArray good = Statements(body);
  CEventDispatch e;
  // Empty.
  EXPECT_FALSE(e.RunEventScript(Run()));
  // Not whole words.
  e.m_script = good;
  e.m_script.Add(0);
  e.m_script.Add(0);
  EXPECT_FALSE(e.RunEventScript(Run()));
  // No end word.
  e.m_script = good;
  // Drops the last four bytes, which are the end word. The length is still a whole number of
  // words, so this case differs from the one before.
  e.m_script.SetSize(good.GetSize() - 4);
  EXPECT_FALSE(e.RunEventScript(Run()));
  EXPECT_EQ(5, Int(count));
  // Without an engine nothing runs either.
  run->End();
  e.m_script = good;
  EXPECT_FALSE(e.RunEventScript(Run()));
  EXPECT_EQ(5, Int(count));
}

}  // namespace
