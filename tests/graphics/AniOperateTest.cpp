// The click and input connections: slot order and requests seen by a fake
// main window, the system commands, the data operations on a real data
// centre, the input dialogs through a fake, and the stand-ins the run uses
// until the real dialogs are installed.
#include <cstring>
#include <vector>

#include "AniTestSupport.h"
#include "GraphTestSupport.h"
#include "common/MainWindowMessages.h"
#include "graphics/InputDialogs.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "os/Messages.h"
#include "widgets/PopupInput.h"

namespace {

// The main window as the click sees it: records every request, whether it
// was sent (handled during the click) or posted (handled when pumped), and,
// for the sent print request, the request that was queued first at that
// moment.
class FakeMainWindow : public CMessageTarget {
public:
  // One recorded request. The lParam is not kept, because OnMessage already checks that it is 0.
  struct Seen {
    UINT message;
    WPARAM wParam;
    bool sent;
    // Lets EXPECT_EQ compare whole vectors, so order, number and delivery of the requests are
    // checked in one step.
    bool operator==(const Seen& o) const { return message == o.message && wParam == o.wParam && sent == o.sent; }
  };
  // Takes the place of the main window for as long as the object lives.
  FakeMainWindow() { SetMainWindowTarget(Create()); }
  // The target is cleared before the window is destroyed, so no request can go to a handle that is
  // gone.
  ~FakeMainWindow() override {
    SetMainWindowTarget(nullptr);
    Destroy();
  }
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    EXPECT_EQ(0, lParam);
    // A message that arrives while Pump is not running can only have been sent directly, which is
    // how sent and posted are told apart.
    seen.push_back({message, wParam, !pumping});
    if (message == WMU_PRINT_WINDOW) {
      // PM_NOREMOVE leaves the request in the queue for Pump to deliver later. An empty queue is
      // recorded as 0.
      MSG m{};
      queuedAtPrint.push_back(PeekMessage(&m, GetSafeHwnd(), 0, 0, PM_NOREMOVE) ? m.message : 0);
    }
    return 0;
  }
  // Handles what the click posted.
  void Pump() {
    // The flag must cover exactly the pumping; left set, it would make a later sent request look
    // posted.
    pumping = true;
    PumpMessages(100);
    pumping = false;
  }
  std::vector<Seen> seen;
  std::vector<UINT> queuedAtPrint;
  bool pumping = false;
};

using Seen = FakeMainWindow::Seen;

// Builds a click without an owner from its three parallel arrays, in which one index stands for
// one slot. Lengths are not checked, so a test can pass arrays that are too short.
std::unique_ptr<CAniClick> Click(std::vector<std::int32_t> flags, std::vector<std::int32_t> args,
                                 std::vector<CString> texts = {}) {
  auto c = std::make_unique<CAniClick>();
  c->m_arrFlags = std::move(flags);
  c->m_arrArgs = std::move(args);
  c->m_arrTexts = std::move(texts);
  return c;
}

class ClickTest : public AniRunTest {
protected:
  // A click owned by a shape of the run.
  std::unique_ptr<CAniClick> Click(std::vector<std::int32_t> flags, std::vector<std::int32_t> args,
                                   std::vector<CString> texts = {}) {
    // The qualifier picks the free function. Without it the name finds this member and the call
    // would recurse.
    auto c = ::Click(std::move(flags), std::move(args), std::move(texts));
    // A plain pointer: the owner is a fixture member and outlives the clicks, which are locals of
    // the test bodies.
    c->m_pOwner = owner.get();
    return c;
  }
  // Loads into the run's document.
  LoadResult LoadRecord(const CTestBytes& bytes) { return ::LoadRecord(bytes, &*run); }

  // Declared before owner, so the window is there first and goes last.
  FakeMainWindow main;
  std::unique_ptr<CDrawRect> owner = Shape<CDrawRect>(CRect(0, 0, 10, 10));
};

TEST_F(ClickTest, TheSlotsRunInTheirOrderAndOnlyThePrintIsSent) {
  // Slot 0 runs strategy 0x10005, which arrives as 5 because the upper bits are dropped. Slots 1,
  // 2, 3 and 4 open 3, close 3, hide 4 and print 6. Slot 5 with 99 produces no request, nor does
  // slot 6 without a text.
  auto c = Click({1, 1, 1, 1, 1, 1, 1, 0}, {0x10005, 3, 3, 4, 6, 99, 0, -1});
  // A click answers 0 even when its actions ran, so the recorded requests are the evidence and not
  // the answer.
  EXPECT_EQ(0, c->Apply(11111));
  main.Pump();
  const std::vector<Seen> expected = {
      {WMU_PRINT_WINDOW, 6, true},  // sent during the click, after slots 0 and 1 were posted
      {WMU_RUN_STRATEGY, 5, false}, {WMU_OPEN_WINDOW, 3, false}, {WMU_HIDE_WINDOW, 4, false},
      {WMU_CLOSE_WINDOW, 3, false},
  };
  // The print comes first because it is handled inside Apply, while the rest wait for Pump. Hiding
  // is posted before closing although its slot number is higher, so the running order is not
  // simply the index order.
  EXPECT_EQ(expected, main.seen);
  EXPECT_EQ((std::vector<UINT>{WMU_RUN_STRATEGY}), main.queuedAtPrint);
}

TEST_F(ClickTest, OnlyTheClickAndTheMergedHotKeyRunTheActions) {
  auto c = Click({0, 1}, {0, 8});
  // The modifier goes into the high byte and the key into the low one: 2 * 256 + 83 = 595, the
  // reason used further down.
  c->m_nHotKey = 2 * 256 + 0x53;
  // The list includes the bare key 0x53 without its modifier and 596, one past the merged key;
  // neither may start the actions.
  for (std::int32_t reason : {0, -1, 22222, 33333, 55555, 0x53, 0x253 + 1}) EXPECT_EQ(0, c->Apply(reason));
  main.Pump();
  EXPECT_TRUE(main.seen.empty());
  EXPECT_EQ(0, c->Apply(595));
  EXPECT_EQ(0, c->Apply(11111));
  main.Pump();
  EXPECT_EQ((std::vector<Seen>{{WMU_OPEN_WINDOW, 8, false}, {WMU_OPEN_WINDOW, 8, false}}), main.seen);
  // Without a hot key, reason 0 never matches.
  c->m_nHotKey = 0;
  // Zero stands for no hot key. If it matched, every ordinary Update, which runs with reason 0,
  // would fire the click.
  EXPECT_FALSE(c->MatchesHotKey(0));
}

TEST_F(ClickTest, NegativeArgumentsAndMissingSlotsDoNothing) {
  // Slots 0 to 4 with -1; a flag array of three entries with eight args.
  auto a = Click({1, 1, 1, 1, 1, 0, 0, 0}, {-1, -1, -1, -1, -1, 0, 0, 0});
  a->Apply(11111);
  // Three flags against eight arguments: slot 2 is on and closes window 7, and the slots past the
  // end of the flags count as off.
  auto b = Click({0, 0, 1}, {0, 0, 7, 7, 7, 7, 7, 7});
  b->Apply(11111);
  auto none = Click({}, {}, {});
  none->Apply(11111);
  // Flags for all slots, arguments for none: only the tests that need no argument could run.
  auto noArgs = Click({1, 1, 1, 1, 1, 1, 1, 1}, {}, {});
  noArgs->Apply(11111);
  main.Pump();
  // One request from four clicks, the close from the short flag array.
  EXPECT_EQ((std::vector<Seen>{{WMU_CLOSE_WINDOW, 7, false}}), main.seen);
}

TEST_F(ClickTest, TheSystemCommandsAreComparedWithoutRegardToCase) {
  struct Case {
    const char* utf8;
    UINT message;
    WPARAM wParam;
  };
  // The whole text has to match: the bare beginning of a command, a trailing space and an empty
  // text do nothing. Shutdown and restart share one message and differ in wParam, 0 against 1. A
  // message of 0 marks a row that must post nothing.
  const Case cases[] = {
      {"退出运行环境", WMU_STOP_RUN, 0},   {"退出VEXO系统", WMU_STOP_RUN, 0}, {"退出vexo系统", WMU_STOP_RUN, 0},
      {"退出操作系统", WMU_SHUTDOWN, 0},   {"重新启动操作系统", WMU_SHUTDOWN, 1}, {"退出", 0, 0},
      {"退出运行环境 ", 0, 0},             {"", 0, 0},
  };
  for (const Case& k : cases) {
    // The window is shared by all rows, so what the previous one left has to go first.
    main.seen.clear();
    std::vector<CString> texts(8);
    // Slot 6 takes its command from the text at its own index. The table is UTF-8, while the
    // comparison expects GBK.
    texts[6] = GbkFromUtf8(k.utf8);
    auto c = Click({0, 0, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, texts);
    EXPECT_EQ(0, c->Apply(11111));
    main.Pump();
    if (k.message == 0) {
      EXPECT_TRUE(main.seen.empty()) << k.utf8;
    } else {
      EXPECT_EQ((std::vector<Seen>{{k.message, k.wParam, false}}), main.seen) << k.utf8;
    }
  }
}

TEST_F(ClickTest, SlotSevenSetsClearsAndTogglesIntegerAndFloatObjects) {
  struct Case {
    std::int32_t flag;
    float floatBefore, floatAfter;
    std::int32_t intBefore, intAfter;
  };
  // The flag's low byte selects the operation; a flag of 0 is off, so "set
  // to 1" (operation 0) needs a higher bit.
  const Case cases[] = {
      {0x100, 5.0f, 1.0f, 5, 1},  // set to 1
      {1, 5.0f, 0.0f, 5, 0},      // set to 0
      {0x101, 5.0f, 0.0f, 5, 0},
      {2, 0.0f, 1.0f, 5, 0},      // toggle
      {2, 2.5f, 0.0f, 0, 1},
      {3, 2.5f, 2.5f, 7, 7},      // other operations: nothing
  };
  // All three objects are set anew for each row, because the rows before have changed them.
  for (const Case& k : cases) {
    SetX(k.floatBefore);
    ASSERT_EQ(0u, centre.SetIntValue(count, k.intBefore));
    ASSERT_EQ(0u, centre.SetStringValue(note, "keep"));
    // The same click is aimed at a float, an integer and a text object in turn. The text must come
    // through unchanged under every operation.
    for (std::int32_t id : {x, count, note}) {
      auto c = Click({0, 0, 0, 0, 0, 0, 0, k.flag}, {0, 0, 0, 0, 0, 0, 0, id});
      EXPECT_EQ(0, c->Apply(11111));
    }
    EXPECT_EQ(k.floatAfter, Float(x)) << k.flag;
    EXPECT_EQ(k.intAfter, Int(count)) << k.flag;
    EXPECT_EQ(CString("keep"), Text(note)) << k.flag;
  }
  // Id -1 is off; an id beyond the table is left alone.
  SetX(3.0f);
  auto off = Click({0, 0, 0, 0, 0, 0, 0, 2}, {0, 0, 0, 0, 0, 0, 0, -1});
  off->Apply(11111);
  auto beyond = Click({0, 0, 0, 0, 0, 0, 0, 2}, {0, 0, 0, 0, 0, 0, 0, 1000});
  beyond->Apply(11111);
  // Neither the switched-off id nor the one past the end may toggle x; a toggle would have turned
  // 3 into 0.
  EXPECT_EQ(3.0f, Float(x));
}

TEST_F(ClickTest, ALoadedObjectRunsItsClickByTheMergedHotKeyOnly) {
  graphrec::Connection conn;
  conn.code = 0x3003;
  conn.source = "click";
  // Texts, flags and arguments are stored one after the other, each as a count followed by its
  // entries. The hot key and its modifier close the record.
  conn.fields.I32(8);
  for (int i = 0; i < 8; ++i) conn.fields.Str("");
  conn.fields.I32(8);
  // Slot 0 runs strategy 9 and slot 7 toggles count, so one key press shows both a request to the
  // window and a write to the data.
  for (std::int32_t f : {1, 0, 0, 0, 0, 0, 0, 2}) conn.fields.I32(f);
  conn.fields.I32(8);
  for (std::int32_t a : {9, 0, 0, 0, 0, 0, 0, count}) conn.fields.I32(a);
  conn.fields.I32(0x153).I32(2);  // key 0x53 (the high byte dropped), Ctrl
  graphrec::Base base;
  base.Rect(0, 0, 10, 10);
  base.connections = {conn};
  LoadResult r = LoadRecord(graphrec::Object(0x5004, base));
  ASSERT_NE(nullptr, r.obj) << r.fault;
  r.obj->BindConnections();
  // The loaded hot key is 2 * 256 + 0x53 = 595. Neither the bare key nor the 0x153 as stored in
  // the record may match it.
  EXPECT_EQ(0, r.obj->Update(nullptr, 0x53));
  EXPECT_EQ(0, r.obj->Update(nullptr, 0x153));
  EXPECT_EQ(5, Int(count));
  EXPECT_EQ(0, r.obj->Update(nullptr, 595));
  // The toggle turns the 5 into 0, and since it ran once the value does not flip on to 1.
  EXPECT_EQ(0, Int(count));
  main.Pump();
  EXPECT_EQ((std::vector<Seen>{{WMU_RUN_STRATEGY, 9, false}}), main.seen);
}

// The dialogs as a test drives them: every call recorded, answers scripted.
class FakeDialogs : public IInputDialogs {
public:
  // One record for all three dialogs: kind is 'c' for choice, 'k' for keypad and 't' for keyboard.
  // Members that a dialog does not receive stay empty or 0.
  struct Call {
    char kind;
    std::int32_t dataId, flag;
    CString title, first, second, text;
    float value = 0.0f, a = 0.0f, b = 0.0f;
  };
  ChoiceDialogResult RunChoice(CDrawView* pOwner, std::int32_t nDataId, std::int32_t nFlag, const CString& title,
                               const CString& first, const CString& second) override {
    owners.push_back(pOwner);
    calls.push_back({'c', nDataId, nFlag, title, first, second, CString()});
    ChoiceDialogResult r;
    // The id and flag are handed back as they came in, like in the other two dialogs; only the
    // answer is scripted.
    r.nDataId = nDataId;
    r.nCallerFlag = nFlag;
    r.nChoice = choice;
    r.bClosedByButton = byButton;
    return r;
  }
  KeypadDialogResult RunKeypad(CDrawView* pOwner, std::int32_t nDataId, std::int32_t nFlag, float value,
                               const CString& title, float limitA, float limitB) override {
    owners.push_back(pOwner);
    Call c{'k', nDataId, nFlag, title, CString(), CString(), CString()};
    c.value = value;
    c.a = limitA;
    c.b = limitB;
    calls.push_back(c);
    KeypadDialogResult r;
    r.nAnswer = answer;
    r.nDataId = nDataId;
    r.nCallerFlag = nFlag;
    // The scripted number goes back as it is, without applying the limits. Clamping is covered by
    // a test of its own.
    r.fValue = number;
    return r;
  }
  KeyboardDialogResult RunKeyboard(CDrawView* pOwner, std::int32_t nDataId, std::int32_t nFlag, const CString& text,
                                   const CString& title) override {
    owners.push_back(pOwner);
    calls.push_back({'t', nDataId, nFlag, title, CString(), CString(), text});
    KeyboardDialogResult r;
    r.nAnswer = answer;
    r.nDataId = nDataId;
    r.nCallerFlag = nFlag;
    r.strResult = result;
    return r;
  }
  std::vector<Call> calls;
  std::vector<CDrawView*> owners;
  // By default each dialog is confirmed, so a test sets just the answer it wants to differ.
  std::int32_t choice = 1, byButton = 1, answer = IDOK;
  float number = 0.0f;
  CString result;
};

class InputTest : public AniRunTest {
protected:
  InputTest() {
    // The document needs the fake dialogs, the engine and the data centre before an input can run.
    // These are plain pointers to fixture members.
    doc.run.pInputDialogs = &dialogs;
    doc.run.pEngine = &engine;
    doc.run.pCenterData = &centre;
    doc.view = View();
    owner = doc.Add<CDrawRect>(CRect(0, 0, 10, 10));
  }

  // The view is only handed on to the dialog: any address stands for it.
  CDrawView* View() { return reinterpret_cast<CDrawView*>(&viewStandIn); }

  // Puts one input on the owner in place of what it had, then binds. Kind 0 is the choice, 1 the
  // keypad and 2 the keyboard. Clearing the list destroys the previous connection, so a pointer
  // from an earlier call must not be used after this.
  CAniInput* Input(std::int32_t kind, std::int32_t id, std::int32_t noWrite = 0) {
    auto c = std::make_unique<CAniInput>();
    c->m_nKind = kind;
    c->m_nDataId = id;
    c->m_bNoWrite = noWrite;
    c->m_strPrompt = "Enter";
    // Taken before the move, which leaves c empty.
    CAniInput* p = c.get();
    owner->m_arrConnections.clear();
    owner->m_arrConnections.push_back(std::move(c));
    owner->BindConnections();
    return p;
  }

  FakeDialogs dialogs;
  ListDocument doc;
  CDrawRect* owner = nullptr;
  int viewStandIn = 0;
};

TEST_F(InputTest, TheChoiceOffersItsDefaultTextsAndWritesTheChoice) {
  CAniInput* in = Input(0, count);
  EXPECT_EQ(1, in->Apply(11111));
  ASSERT_EQ(1u, dialogs.calls.size());
  EXPECT_EQ(View(), dialogs.owners[0]);
  EXPECT_EQ(CString("Enter"), dialogs.calls[0].title);
  // With both texts left empty the dialog is offered the built-in labels for writing 1 and 0.
  EXPECT_EQ(GbkFromUtf8("置1"), dialogs.calls[0].first);
  EXPECT_EQ(GbkFromUtf8("置0"), dialogs.calls[0].second);
  EXPECT_EQ(1, Int(count));
  dialogs.choice = 0;
  // The texts are read when the dialog opens, so they can change after binding.
  in->m_strText1 = "On";
  in->m_strText0 = "Off";
  EXPECT_EQ(1, in->Apply(11111));
  EXPECT_EQ(CString("On"), dialogs.calls[1].first);
  EXPECT_EQ(CString("Off"), dialogs.calls[1].second);
  EXPECT_EQ(0, Int(count));
}

TEST_F(InputTest, DismissingOrNoWriteWritesNothingAndStillAnswersOne) {
  CAniInput* in = Input(0, count);
  dialogs.byButton = 0;
  // The fake still reports choice 1, but it was not closed by a button and so the choice is
  // ignored. The answer 1 tells that a dialog was opened, not that a value was written.
  EXPECT_EQ(1, in->Apply(11111));
  EXPECT_EQ(5, Int(count));
  dialogs.byButton = 1;
  in->m_bNoWrite = 1;
  EXPECT_EQ(1, in->Apply(11111));
  // The no-write setting is passed on to the dialog as its flag, in addition to holding back the
  // write.
  EXPECT_EQ(1, dialogs.calls.back().flag);
  EXPECT_EQ(5, Int(count));
}

TEST_F(InputTest, TheKeypadOpensOnlyOnAFloatObjectWithItsValueAndLimits) {
  SetX(2.5f);
  CAniInput* in = Input(1, x);
  in->m_fLimitA = 10.0f;
  in->m_fLimitB = -10.0f;
  dialogs.number = 7.5f;
  EXPECT_EQ(1, in->Apply(11111));
  ASSERT_EQ(1u, dialogs.calls.size());
  EXPECT_EQ('k', dialogs.calls[0].kind);
  EXPECT_EQ(2.5f, dialogs.calls[0].value);
  EXPECT_EQ(-10.0f, dialogs.calls[0].a);  // limit B first
  EXPECT_EQ(10.0f, dialogs.calls[0].b);
  EXPECT_EQ(7.5f, Float(x));
  dialogs.answer = IDCANCEL;
  dialogs.number = 1.0f;
  // The 1.0 that comes with the cancel is dropped and 7.5 stays.
  EXPECT_EQ(1, in->Apply(11111));
  EXPECT_EQ(7.5f, Float(x));
  // An integer, a text or a missing object: no keypad.
  for (std::int32_t id : {count, note, 1000}) {
    // The kind of object is checked before the dialog opens, hence the answer 0 and the unchanged
    // call count below.
    CAniInput* other = Input(1, id);
    EXPECT_EQ(0, other->Apply(11111)) << id;
  }
  EXPECT_EQ(2u, dialogs.calls.size());
  // Not reading: opens with 0 on any id and writes nothing.
  dialogs.answer = IDOK;
  // With no-write set the object is not read, so its type does not matter, and count stays 5
  // despite the OK.
  CAniInput* blind = Input(1, count, 1);
  EXPECT_EQ(1, blind->Apply(11111));
  ASSERT_EQ(3u, dialogs.calls.size());
  EXPECT_EQ(0.0f, dialogs.calls[2].value);
  EXPECT_EQ(5, Int(count));
}

TEST_F(InputTest, TheKeyboardEditsTheTextOfATextObject) {
  CAniInput* in = Input(2, note);
  dialogs.result = "typed";
  EXPECT_EQ(1, in->Apply(11111));
  EXPECT_EQ(CString("hello"), dialogs.calls[0].text);
  EXPECT_EQ(CString("typed"), Text(note));
  dialogs.answer = IDCANCEL;
  dialogs.result = "no";
  EXPECT_EQ(1, in->Apply(11111));
  EXPECT_EQ(CString("typed"), Text(note));
  dialogs.answer = IDOK;
  in->m_bNoWrite = 1;
  EXPECT_EQ(1, in->Apply(11111));
  // In no-write mode the present text is not offered either, although the object holds "typed".
  EXPECT_EQ(CString(""), dialogs.calls[2].text);
  EXPECT_EQ(CString("typed"), Text(note));
  // A float object has no text: the keyboard starts empty.
  CAniInput* onFloat = Input(2, x);
  EXPECT_EQ(1, onFloat->Apply(11111));
  EXPECT_EQ(CString(""), dialogs.calls[3].text);
}

TEST_F(InputTest, OtherReasonsKindsAndAMissingViewOpenNothing) {
  CAniInput* in = Input(0, count);
  // Merged with its modifier the key is 512 + 13 = 525; the bare 13 in the list below must not
  // open the dialog.
  in->m_nHotKey = 512 + 0x0D;
  for (std::int32_t reason : {0, -1, 22222, 33333, 55555, 0x0D}) EXPECT_EQ(0, owner->Update(nullptr, reason));
  EXPECT_TRUE(dialogs.calls.empty());
  // Update passes the reason on to the connection and returns its answer, here 1 for the opened
  // dialog.
  EXPECT_EQ(1, owner->Update(nullptr, 512 + 0x0D));
  EXPECT_EQ(1u, dialogs.calls.size());
  CAniInput* odd = Input(3, count);
  EXPECT_EQ(0, odd->Apply(11111));
  doc.view = nullptr;
  CAniInput* noView = Input(0, count);
  EXPECT_EQ(0, noView->Apply(11111));
  // The document itself may be missing too; that has to answer 0 just like a document without a
  // view.
  owner->m_pDocument = nullptr;
  EXPECT_EQ(0, noView->Apply(11111));
  EXPECT_EQ(1u, dialogs.calls.size());
}

TEST(KeypadRuleTest, TheEnteredValueIsClampedIntoTheOrderedLimits) {
  struct Case {
    float value, a, b, out;
  };
  // Limits given in reverse order clamp the same way: 150 against 100 and 0 gives 100. Two equal
  // limits mean no limit, so 7 passes 5 and 5 unchanged.
  const Case cases[] = {{150.0f, 0.0f, 100.0f, 100.0f}, {-5.0f, 0.0f, 100.0f, 0.0f}, {42.0f, 0.0f, 100.0f, 42.0f},
                        {150.0f, 100.0f, 0.0f, 100.0f}, {-5.0f, 100.0f, 0.0f, 0.0f}, {7.0f, 5.0f, 5.0f, 7.0f}};
  for (const Case& c : cases) EXPECT_EQ(c.out, ClampKeypadValue(c.value, c.a, c.b)) << c.value;
}

// A pop-up input that answers as the operator would.
class ScriptedPopupInput : public IPopupInput {
public:
  bool EditText(HWND, const CString& text, bool, CString& result) override {
    shown = text;
    // On a dismissed input the result is left untouched, so a caller may rely on the return value
    // alone. EditNumber does the same.
    if (!ok) return false;
    result = reply;
    return true;
  }
  bool EditNumber(HWND, const CString& text, double& value) override {
    shown = text;
    if (!ok) return false;
    value = number;
    return true;
  }
  // Starts as dismissed, so a test has to switch to OK before anything is written.
  bool ok = false;
  CString shown, reply;
  double number = 0.0;
};

class StandInTest : public InputTest {
protected:
  StandInTest() {
    doc.run.pInputDialogs = nullptr;
    doc.run.pPopupInput = &popup;
    // The message box store is global, so answers and records left by another test would count
    // here.
    GetHeadlessMessageBoxes().Reset();
  }
  ~StandInTest() override {
    // The popup belongs to this derived class and is destroyed before the document in the base, so
    // the pointer to it is cleared first.
    doc.run.pPopupInput = nullptr;
    GetHeadlessMessageBoxes().Reset();
  }
  ScriptedPopupInput popup;
};

TEST_F(StandInTest, TheChoiceIsAYesNoBoxWhoseDefaultAndEscapeWriteNothing) {
  CAniInput* in = Input(0, count);
  EXPECT_EQ(1, in->Apply(11111));  // nobody answers: Cancel
  EXPECT_EQ(5, Int(count));
  GetHeadlessMessageBoxes().QueueAnswer(IDCANCEL);  // Escape
  EXPECT_EQ(1, in->Apply(11111));
  EXPECT_EQ(5, Int(count));
  // No stands for 0 and Yes for 1. Asked in this order, count goes from 5 to 0 and then to 1, so
  // both writes are visible.
  GetHeadlessMessageBoxes().QueueAnswer(IDNO);
  EXPECT_EQ(1, in->Apply(11111));
  EXPECT_EQ(0, Int(count));
  GetHeadlessMessageBoxes().QueueAnswer(IDYES);
  EXPECT_EQ(1, in->Apply(11111));
  EXPECT_EQ(1, Int(count));
  const auto records = GetHeadlessMessageBoxes().GetRecords();
  ASSERT_EQ(4u, records.size());
  // The mask picks out the set of buttons, so the icon or default button in the style does not
  // matter.
  EXPECT_EQ(static_cast<UINT>(MB_YESNOCANCEL), records[0].style & MB_TYPEMASK);
  EXPECT_NE(std::string::npos, std::string(records[0].text.c_str()).find(GbkFromUtf8("置1").c_str()));
}

TEST_F(StandInTest, TheKeypadAndKeyboardStandInsWriteOnlyOnOk) {
  SetX(0.5f);
  CAniInput* pad = Input(1, x);
  pad->m_fLimitA = 100.0f;
  pad->m_fLimitB = 0.0f;
  EXPECT_EQ(1, pad->Apply(11111));  // Escape
  EXPECT_EQ(CString("0.5"), popup.shown);
  EXPECT_EQ(0.5f, Float(x));
  popup.ok = true;
  popup.number = 150.0;
  EXPECT_EQ(1, pad->Apply(11111));
  // The limits 100 and 0 are in force here: the 150 typed in is written as 100.
  EXPECT_EQ(100.0f, Float(x));
  // Back to dismissed, so the keyboard first shows its text without writing it.
  popup.ok = false;
  CAniInput* keys = Input(2, note);
  EXPECT_EQ(1, keys->Apply(11111));
  EXPECT_EQ(CString("hello"), popup.shown);
  EXPECT_EQ(CString("hello"), Text(note));
  popup.ok = true;
  popup.reply = "new";
  EXPECT_EQ(1, keys->Apply(11111));
  EXPECT_EQ(CString("new"), Text(note));
}

}  // namespace
