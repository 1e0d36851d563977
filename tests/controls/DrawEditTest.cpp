// The edit box: its stream tail, the write-back by type with the limits and
// the value-changed event, the pop-up input through a fake keypad and
// keyboard, the refresh by type, property 7 and the borders in pixels.
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "ControlRecords.h"
#include "ControlFuzz.h"
#include "controls/DrawEdit.h"
#include "graphics/InputDialogs.h"
#include "graphics/ObjRecords.h"
#include "os/Encoding.h"

using namespace ctltest;

namespace {

// Fixture for the edit box tests. Each loaded box lives in a one-view document, and the fake
// pop-up input answers in place of a user, so a press can be followed from entry to stored value
// and event. The tests queue the answer first and then call Update, because the entry is taken
// inside that call.
class EditTest : public ControlRunTest {
protected:
  // A handler of event 8 that sets g to 1, and one of event 3 that sets i.
  EditRecord WithEvents(EditRecord r) {
    // The handler of event 3 comes first in the list and writes 99 into i. A box that ran the
    // first handler without looking at its event number would be noticed there.
    graphrec::Handler other;
    other.event = 3;
    const CByteArray otherScript = Statements(Code().PushI(99).StoreInt(i));
    other.script.assign(otherScript.GetData(), otherScript.GetData() + otherScript.GetSize());
    graphrec::Handler changed;
    changed.event = 8;
    const CByteArray script = Statements(Code().PushF(1.0f).StoreFloat(g));
    changed.script.assign(script.GetData(), script.GetData() + script.GetSize());
    r.handlers = {other, changed};
    return r;
  }
  std::unique_ptr<CDrawEdit> Load(const EditRecord& r) {
    return LoadAs<CDrawEdit>(r.Record(), &doc);
  }
  // Reads the mark left by the handler of event 8 and puts it back to 0, so a second call reports
  // only what ran since the first. Call it once for each action that is checked.
  bool EventRan() {
    const bool ran = Float(g) == 1.0f;
    EXPECT_EQ(0u, centre.SetFloatValue(g, 0.0f));
    return ran;
  }
  // Must stay declared before popup, which takes the address of doc.run. Members are destroyed in
  // reverse order, so the document also outlives the fake input.
  OneViewDocument doc{&engine, &centre};
  FakePopupInput popup{&run->context, &doc.run};
};

TEST_F(EditTest, LoadsTheTail) {
  EditRecord r;
  r.textColor = 0x112233;
  r.backColor = 0x445566;
  r.border = 2;
  r.hAlign = 0;
  r.dataId = f;
  r.maximum = 5.5f;
  r.minimum = -2.0f;
  r.hotKey = 0x41;
  r.hotKeyMods = 1;
  r.condition = Constant(1.0f);
  auto b = Load(r);
  ASSERT_TRUE(b);
  EXPECT_EQ(0x112233u, b->m_crText);
  EXPECT_EQ(0x445566u, b->m_crBack);
  EXPECT_EQ(2, b->m_nBorder);
  EXPECT_EQ(0, b->m_nHAlign);
  EXPECT_EQ(1, b->m_bBound);
  EXPECT_EQ(f, b->m_nDataId);
  // The test sets no data type, so the 2 comes from the default of EditRecord.
  EXPECT_EQ(2, b->m_nDataType);
  EXPECT_EQ(5.5f, b->m_fMax);
  EXPECT_EQ(-2.0f, b->m_fMin);
  // The key and its modifiers end up in one number: 0x41 in the low byte and the modifier value 1
  // above it give 0x141.
  EXPECT_EQ(0x141, b->m_nHotKey);
  EXPECT_EQ(1, b->m_nCtrlFlag);
  EXPECT_EQ(LIST_REFRESH | LIST_MOUSE, b->m_nListFlags);
  EXPECT_EQ(10, b->m_lfFont.lfHeight);
}

// Drives the write through SetProperty, so no dialog is involved. With limits 0 and 100, "150" is
// stored as 100 and "-5" as 0. Limits of 100 and 0 are reversed and leave 150 alone, while 7 and 7
// force the value to 7. The event is held back only where the write itself fails, as with a float
// type on an integer object; a box that has nothing to write to still runs it.
TEST_F(EditTest, WriteBackByTypeWithLimitsAndTheEvent) {
  // Tells which object the row is checked against. kNone means that neither number may have moved
  // from its starting value.
  enum Kind { kInt, kFloat, kText, kNone };
  const struct {
    const char* name;
    std::int32_t type;
    std::int32_t id;  // -1 none, else i, f, s, e by index below
    std::int32_t bound;
    float minimum, maximum;
    const char* text;
    Kind kind;
    // Holds the expected value for integer rows too, and is converted back to an integer before
    // the comparison.
    float number;
    const char* stored;
    bool event;
  } rows[] = {
      {"float over the maximum", 2, 1, 1, 0, 100, "150", kFloat, 100, "", true},
      {"float under the minimum", 2, 1, 1, 0, 100, "-5", kFloat, 0, "", true},
      {"reversed limits do not limit", 2, 1, 1, 100, 0, "150", kFloat, 150, "", true},
      {"equal limits clamp to them", 2, 1, 1, 7, 7, "150", kFloat, 7, "", true},
      {"blanks around an integer", 1, 0, 1, 0, 100, "  42abc  ", kInt, 42, "", true},
      {"integers are not limited", 1, 0, 1, 0, 100, "-500", kInt, -500, "", true},
      {"no digits is 0", 1, 0, 1, 0, 100, "abc", kInt, 0, "", true},
      {"blanks only is 0", 2, 1, 1, -10, 100, "   ", kFloat, 0, "", true},
      {"string trimmed", 3, 2, 1, 0, 100, "  hi there ", kText, 0, "hi there", true},
      {"event text", 4, 3, 1, 0, 100, "alarm", kText, 0, "alarm", true},
      {"wrong type ends without event", 2, 0, 1, 0, 100, "5", kNone, 0, "", false},
      {"unbound writes nothing but runs the event", 2, 1, 0, 0, 100, "5", kNone, 0, "", true},
      {"no data object runs the event", 2, -1, 1, 0, 100, "5", kNone, 0, "", true},
      {"type 0 runs the event", 0, 1, 1, 0, 100, "5", kNone, 0, "", true},
  };
  const std::int32_t ids[] = {i, f, s, e};
  for (const auto& row : rows) {
    // 1234 is a value that no row enters, so a write that should not have happened can be told
    // from one that stored 0. It is set again for each row because the data centre is shared by
    // all of them.
    ASSERT_EQ(0u, centre.SetIntValue(i, 1234));
    ASSERT_EQ(0u, centre.SetFloatValue(f, 1234.0f));
    EditRecord r = WithEvents(EditRecord());
    r.dataType = row.type;
    // The row holds an index, since the real ids are known only at run time: 1 picks f, and -1
    // stays -1 for no data object.
    r.dataId = row.id < 0 ? -1 : ids[row.id];
    r.bound = row.bound;
    r.minimum = row.minimum;
    r.maximum = row.maximum;
    auto b = Load(r);
    ASSERT_TRUE(b);
    CObjPropRecord rec;
    rec.nPropId = OBJPROP_EDIT_TEXT;
    rec.nType = OBJPROP_TEXT;
    // The control works on GBK bytes, so the text is converted first. The expected strings are
    // plain ASCII, which is the same in both encodings.
    rec.strValue = GbkFromUtf8(row.text);
    EXPECT_TRUE(b->SetProperty(&rec)) << row.name;
    // Handled is expected even in the row whose write fails, so this flag says that the property
    // number was known and not that a value was stored.
    EXPECT_EQ(1, rec.bHandled) << row.name;
    switch (row.kind) {
      case kInt: EXPECT_EQ(static_cast<std::int32_t>(row.number), Int(i)) << row.name; break;
      case kFloat: EXPECT_EQ(row.number, Float(f)) << row.name; break;
      case kText: {
        CString v;
        EXPECT_EQ(0u, centre.GetStringValue(r.dataId, v));
        EXPECT_EQ(row.stored, v.str()) << row.name;
        break;
      }
      case kNone:
        EXPECT_EQ(1234, Int(i)) << row.name;
        EXPECT_EQ(1234.0f, Float(f)) << row.name;
        break;
    }
    EXPECT_EQ(row.event, EventRan()) << row.name;
    // Integer rows change i themselves and are left out by comparing 1234 with itself. In the
    // other rows a 99 here would mean that the wrong handler ran.
    EXPECT_EQ(1234, row.kind == kInt ? 1234 : Int(i)) << "the handler of event 3 never runs: " << row.name;
  }
}

TEST_F(EditTest, PropertySevenReadsTheShownText) {
  EditRecord r;
  r.dataId = f;
  auto b = Load(r);
  ASSERT_TRUE(b);
  ASSERT_EQ(0u, centre.SetFloatValue(f, 12.5f));
  // The property returns the text on show and not the object's value, so a refresh has to bring
  // 12.5 into the box first.
  EXPECT_EQ(1, b->Update(nullptr, 0));
  CObjPropRecord rec;
  rec.nPropId = OBJPROP_EDIT_TEXT;
  // The return value is false although the property was answered. The caller has to look at
  // bHandled, and the getter fills in the type itself.
  EXPECT_FALSE(b->GetProperty(&rec));
  EXPECT_EQ(1, rec.bHandled);
  EXPECT_EQ(OBJPROP_TEXT, rec.nType);
  EXPECT_EQ("12.5", rec.strValue.str());
  // Other numbers go to the base.
  CObjPropRecord left;
  left.nPropId = OBJPROP_LEFT;
  b->GetProperty(&left);
  EXPECT_EQ(OBJPROP_INT, left.nType);
}

TEST_F(EditTest, KeypadEntriesAreLimitedAndOnlyAChangeIsWritten) {
  EditRecord r = WithEvents(EditRecord());
  r.dataId = f;
  auto b = Load(r);
  ASSERT_TRUE(b);
  ASSERT_EQ(0u, centre.SetFloatValue(f, 20.0f));
  // Without this refresh the box would not yet show 20, and the keypad is opened with the shown
  // text.
  b->Update(nullptr, 0);
  popup.Number(150);
  // The record keeps its default limits, so the entry of 150 is cut to 100 before it is stored and
  // shown. The keypad received "20", the text from before the press.
  EXPECT_EQ(1, b->Update(nullptr, kReasonPress));
  ASSERT_EQ(1u, popup.shownNumbers.size());
  EXPECT_EQ("20", popup.shownNumbers[0]);
  EXPECT_EQ(100.0f, Float(f));
  EXPECT_EQ("100", b->m_strText.str());
  EXPECT_TRUE(EventRan());

  popup.Number(100);  // the same value: no write, no event
  // The object moves to 3 behind the box's back, with no refresh, so the box still shows 100. The
  // entry of 100 is compared with that shown text, counts as unchanged, and leaves the 3 in place.
  ASSERT_EQ(0u, centre.SetFloatValue(f, 3.0f));
  b->Update(nullptr, kReasonPress);
  EXPECT_EQ(3.0f, Float(f));
  EXPECT_FALSE(EventRan());

  popup.Cancel();
  b->Update(nullptr, kReasonPress);
  EXPECT_EQ(3.0f, Float(f));
  EXPECT_FALSE(EventRan());
  // The presses did not refresh the text either: the object holds 3 while the box still shows 100.
  EXPECT_EQ("100", b->m_strText.str());
}

TEST_F(EditTest, KeyboardForStringsAndCancelWritesNothing) {
  EditRecord r = WithEvents(EditRecord());
  r.dataId = s;
  r.dataType = 3;
  auto b = Load(r);
  ASSERT_TRUE(b);
  ASSERT_EQ(0u, centre.SetStringValue(s, "old"));
  b->Update(nullptr, 0);
  popup.Cancel();
  b->Update(nullptr, kReasonPress);
  EXPECT_EQ("old", Text(s));
  EXPECT_FALSE(EventRan());
  popup.Text("new");
  b->Update(nullptr, kReasonPress);
  // The cancelled keyboard is counted as well, so the opening that was accepted is entry 1. It was
  // again offered "old", which shows that the cancel did not touch the text.
  ASSERT_EQ(2u, popup.shownTexts.size());
  EXPECT_EQ("old", popup.shownTexts[1]);
  EXPECT_EQ("new", Text(s));
  EXPECT_TRUE(EventRan());
}

TEST_F(EditTest, ABoxWithoutDataObjectKeepsItsEntry) {
  EditRecord r = WithEvents(EditRecord());
  r.dataType = 3;
  auto b = Load(r);
  ASSERT_TRUE(b);
  popup.Text("typed");
  b->Update(nullptr, kReasonPress);
  // With no data object there is nothing to read, so a refresh answers 0 and must not wipe what
  // the user typed.
  EXPECT_EQ(0, b->Update(nullptr, 0));
  EXPECT_EQ("typed", b->m_strText.str());
  EXPECT_TRUE(EventRan());
}

TEST_F(EditTest, HotKeyOpensThePopupButTheClickCodeNever) {
  EditRecord r;
  r.dataType = 3;
  r.hotKey = 0x31;
  auto b = Load(r);
  ASSERT_TRUE(b);
  // Set directly on the box to make the hot key equal to the click code. A plain click must not
  // open the keyboard even then.
  b->m_nHotKey = kReasonClick;
  b->Update(nullptr, kReasonClick);
  EXPECT_TRUE(popup.shownTexts.empty());
  b->m_nHotKey = 0x31;
  popup.Text("x");
  // The answer is 0 although the text has changed to "x"; a press that changes the text answers 1
  // in the keypad test.
  EXPECT_EQ(0, b->Update(nullptr, 0x31));
  EXPECT_EQ(1u, popup.shownTexts.size());
  EXPECT_EQ("x", b->m_strText.str());
}

// A fake of the dialogs themselves: what the box hands them. The
// document's run context hands them to the box while they live.
class RecordingDialogs : public IInputDialogs {
public:
  // Registers itself in the run context, which keeps a bare pointer. The context must therefore
  // outlive this object.
  explicit RecordingDialogs(CRunContext& run) : m_run(run) { m_run.pInputDialogs = this; }
  // Clears the pointer so that the context is not left pointing at a destroyed object. It does not
  // put back whatever was registered before.
  ~RecordingDialogs() override { m_run.pInputDialogs = nullptr; }
  // Copying is ruled out because the end of a copy would clear the registration while the first
  // object is still in use.
  RecordingDialogs(const RecordingDialogs&) = delete;
  RecordingDialogs& operator=(const RecordingDialogs&) = delete;
  ChoiceDialogResult RunChoice(CDrawView*, std::int32_t, std::int32_t, const CString&, const CString&,
                               const CString&) override {
    return {};
  }
  // Keeps the arguments for the test to compare and returns a default result, so no entry is made.
  // The parameters hide members of the same name, hence the this-> in the assignments.
  KeypadDialogResult RunKeypad(CDrawView* owner, std::int32_t id, std::int32_t flag, float value,
                               const CString& title, float a, float b) override {
    this->owner = owner;
    this->id = id;
    this->flag = flag;
    this->value = value;
    this->title = title.str();
    limitA = a;
    limitB = b;
    return {};
  }
  KeyboardDialogResult RunKeyboard(CDrawView*, std::int32_t, std::int32_t, const CString&, const CString&) override {
    return {};
  }
  CDrawView* owner = nullptr;
  std::int32_t id = 0, flag = 0;
  float value = 0, limitA = 0, limitB = 0;
  std::string title;

private:
  CRunContext& m_run;
};

TEST_F(EditTest, TheKeypadGetsTheViewTheLimitsAndTheTitle) {
  RecordingDialogs dialogs(doc.run);
  EditRecord r;
  r.dataId = f;
  r.minimum = -3.0f;
  r.maximum = 9.0f;
  auto b = Load(r);
  ASSERT_TRUE(b);
  // Leading blanks are skipped and reading stops at the first character that is no part of the
  // number, so the keypad starts at 2.5.
  b->m_strText = "  2.5x";
  b->Update(nullptr, kReasonPress);
  // Update was given a null pointer, so the owner of the dialog has to come from the document.
  EXPECT_EQ(FakeView(), dialogs.owner);
  EXPECT_EQ(f, dialogs.id);
  EXPECT_EQ(1, dialogs.flag);
  EXPECT_EQ(2.5f, dialogs.value);
  EXPECT_EQ(GbkFromUtf8("请输入：").str(), dialogs.title);
  // The minimum is passed first and the maximum second. Swapping them would still compile, as both
  // are floats.
  EXPECT_EQ(-3.0f, dialogs.limitA);
  EXPECT_EQ(9.0f, dialogs.limitB);
}

TEST_F(EditTest, RefreshByType) {
  ASSERT_EQ(0u, centre.SetIntValue(i, -7));
  ASSERT_EQ(0u, centre.SetFloatValue(f, 0.25f));
  ASSERT_EQ(0u, centre.SetStringValue(s, "text"));
  ASSERT_EQ(0u, centre.SetEventValue(e, "happened", 0));
  const struct {
    std::int32_t type, id, bound;
    const char* shown;
    std::int32_t answer;
  } rows[] = {
      {1, i, 1, "-7", 1}, {2, f, 1, "0.25", 1}, {3, s, 1, "text", 1}, {4, e, 1, "happened", 1},
      {1, i, 0, "0", 1},  {2, f, 0, "0", 1},    {3, s, 0, "start", 1},
      {1, f, 1, "start", 0},  // the integer read of a float object fails
      {9, f, 1, "start", 1},  // another type shows nothing
  };
  for (const auto& row : rows) {
    EditRecord r;
    r.dataType = row.type;
    r.dataId = row.id;
    r.bound = row.bound;
    auto b = Load(r);
    ASSERT_TRUE(b);
    // A known text makes three outcomes distinct: replaced by a value, emptied, or left as it was
    // after a failed read.
    b->m_strText = "start";
    const std::int32_t answer = b->Update(nullptr, 0);
    // An unbound string empties the text, where unbound numbers show "0". An unknown type empties
    // it too, so both answer 1 for the change away from "start".
    if (row.type == 3 && row.bound == 0) {
      EXPECT_EQ("", b->m_strText.str());
    } else if (row.type == 9) {
      EXPECT_EQ("", b->m_strText.str());
    } else {
      EXPECT_EQ(row.shown, b->m_strText.str()) << row.type << " " << row.bound;
    }
    EXPECT_EQ(row.answer, answer) << row.type << " " << row.bound;
    // The answer reports a change and not success, so a second refresh with the same data gives 0
    // in every row.
    EXPECT_EQ(0, b->Update(nullptr, 0)) << "unchanged";
  }
}

TEST_F(EditTest, TheConditionHidesAndAFailedOneAnswersZero) {
  EditRecord r;
  r.dataId = f;
  r.condition = ReadsFloat(g);
  auto b = Load(r);
  ASSERT_TRUE(b);
  EXPECT_EQ(1, b->m_bVisible);
  // The answer is 1 because the visibility changed, and a hidden box then reports an empty
  // rectangle.
  EXPECT_EQ(1, b->Update(nullptr, 0));  // g is 0: hidden
  EXPECT_EQ(0, b->m_bVisible);
  CRect rc;
  b->GetRect(&rc);
  EXPECT_TRUE(rc.IsRectEmpty());
  // Overwrites the last byte of the loaded condition so that it can no longer be evaluated. The
  // object gets its 5 afterwards, so a refresh that went on regardless would show it.
  b->m_condition[b->m_condition.GetSize() - 1] = 0;
  ASSERT_EQ(0u, centre.SetFloatValue(f, 5.0f));
  EXPECT_EQ(0, b->Update(nullptr, 0));
  EXPECT_NE("5", b->m_strText.str());  // a failed condition stops the refresh too
}

class EditPixelTest : public EditTest {
protected:
  FixedTestFont font;
  // The fill colour is used by neither the text nor the box, so a pixel that still has it was not
  // drawn on. The surface stands before dc, which keeps its address.
  CSurface surface{80, 30, 0x00FF00FF};
  CDC dc{&surface};
};

TEST_F(EditPixelTest, BordersAndTheTextPlace) {
  EditRecord r;
  r.dataType = 3;
  r.textColor = 0x0000FF;
  r.backColor = 0x00FFFF;
  r.hAlign = 0;
  auto b = Load(r);
  ASSERT_TRUE(b);
  b->m_strText = "AB";
  b->Draw(&dc, nullptr);
  EXPECT_EQ(0x000000u, dc.GetPixel(0, 0));  // border 1: black line
  // The box covers 60 by 20 pixels from the origin, so (59, 19) is its last pixel and (60, 20) the
  // first one outside.
  EXPECT_EQ(0x000000u, dc.GetPixel(59, 19));
  EXPECT_EQ(0x00FFFFu, dc.GetPixel(1, 1));
  EXPECT_EQ(0x00FF00FFu, dc.GetPixel(60, 20));
  // Text rectangle: shrunk by 2, moved by 1: starts at (3, 3), cells 5 x 10.
  EXPECT_TRUE(RectIs(BoxOf(dc, 0x0000FF, 80, 30), CRect(3, 3, 12, 13)));

  b->m_nBorder = 0;
  b->m_nHAlign = 2;
  // Resizing to the same size fills the surface afresh, so the next checks see only the next draw.
  surface.Resize(80, 30, 0x00FF00FF);
  b->Draw(&dc, nullptr);
  EXPECT_EQ(0x00FFFFu, dc.GetPixel(0, 0));
  // Without a border the text is neither shrunk nor moved. Two cells of 5 are 10 wide, so right
  // alignment in 60 starts at 50; the last column of a cell stays empty, which puts the right edge
  // at 59.
  EXPECT_TRUE(RectIs(BoxOf(dc, 0x0000FF, 80, 30), CRect(50, 0, 59, 10)));

  b->m_nBorder = 7;  // no background
  surface.Resize(80, 30, 0x00FF00FF);
  b->Draw(&dc, nullptr);
  EXPECT_EQ(0x00FF00FFu, dc.GetPixel(0, 0));
}

// Damaged copies of the record load or are refused, and what loads draws,
// updates and takes the mouse, at extreme values too.
TEST_F(EditTest, DamagedRecordsLoadOrAreRefusedCleanly) {
  FuzzControlRecord("edit", EditRecord().Record(), 0x5EED0202u);
}

}  // namespace
