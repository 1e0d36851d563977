// The push button: its stream tail, the actions of press, release, click and
// hot key as a fake main window and a real data centre see them, the
// condition, hover, and pixels of both frames and of the picture placement.
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "ControlRecords.h"
#include "ControlFuzz.h"
#include "common/MainWindowMessages.h"
#include "controls/DrawButton.h"
#include "os/Encoding.h"

using namespace ctltest;

namespace {

// Loads a push button from a record built in memory, drives it through Update, OnMouseMove and
// Draw, and checks the effects. Messages are read from the fake main window with Pump, repaint
// requests gather in the fake host, and data objects are set and read through the data centre. The
// reason given to Update is a press, a release, a click or a hot key code, with 0 for a refresh
// pass. The press latch and m_nState live on between calls, so the order of calls within a test
// matters. The pixel tests draw on a memory surface.
class ButtonTest : public ControlRunTest {
protected:
  // The default rectangle is 80 by 30 at (10, 10); the repaint, condition and hover tests compare
  // against these numbers, so changing it breaks them.
  std::unique_ptr<CDrawButton> Load(const ButtonRecord& r, CRect rc = CRect(10, 10, 90, 40)) {
    return LoadAs<CDrawButton>(r.Record(rc));
  }
  FakeMainWindow main;
  FakeHost host{&run->context};
};

using Seen = FakeMainWindow::Seen;

TEST_F(ButtonTest, LoadsTheTailAndMergesTheHotKey) {
  ButtonRecord r;
  // Ten thousand is a flag added to the style: 10001 loads as style 1 with natural size off, while
  // a value below it is kept whole with natural size on.
  r.frameStyle = 10001;
  r.textColor = 0x123456;
  r.text = "Go";
  r.hAlign = 2;
  r.vAlign = 0;
  r.hotKey = 0x171;  // only the low byte is the key
  r.hotKeyMods = 0x302;
  r.condition = Constant(1.0f);
  r.kinds = {1, 2, 3, 4, 5, 6, 7, 8};
  r.params = {10, 11, 12, 13, 14, 15, 16, 17};
  r.texts = {"a", "b", "c", "d", "e", "f", "g", "h"};
  auto b = Load(r);
  ASSERT_TRUE(b);
  EXPECT_EQ(1, b->m_nFrameStyle);
  EXPECT_EQ(0, b->m_bNaturalSize);
  EXPECT_EQ(0x123456u, b->m_crText);
  EXPECT_EQ("Go", b->m_strText.str());
  EXPECT_EQ(2, b->m_nHAlign);
  EXPECT_EQ(0, b->m_nVAlign);
  EXPECT_EQ(12, b->m_lfFont.lfHeight);
  // The low byte of the modifiers goes above the key byte: 0x302 gives 0x02 and 0x171 gives 0x71,
  // together 0x0271. The modifier field itself keeps its full 0x302.
  EXPECT_EQ(0x271, b->m_nHotKey);
  EXPECT_EQ(0x302, b->m_nHotKeyMods);
  EXPECT_EQ(LIST_REFRESH | LIST_MOUSE, b->m_nListFlags);
  EXPECT_EQ(1, b->m_nCtrlFlag);
  EXPECT_EQ(0, b->m_bVisible);  // hidden until the first refresh
  EXPECT_EQ(8, b->m_arrKinds[7]);
  EXPECT_EQ(17, b->m_arrParams[7]);
  EXPECT_EQ("g", b->m_arrTexts[6].str());
  EXPECT_EQ(-1, b->m_nState);
}

TEST_F(ButtonTest, FrameStyleBelowTenThousandKeepsNaturalSizeAndNoConditionStaysVisible) {
  ButtonRecord r;
  r.frameStyle = 9999;
  auto b = Load(r);
  ASSERT_TRUE(b);
  EXPECT_EQ(9999, b->m_nFrameStyle);
  EXPECT_EQ(1, b->m_bNaturalSize);
  EXPECT_EQ(0, b->m_nCtrlFlag);
  EXPECT_EQ(1, b->m_bVisible);
}

// A kind missing from the record loads as 0, which is off, and a missing parameter loads as -1.
// Slot 2 therefore stays silent although its parameter 5 is there, and only slots 0 and 1 send
// messages.
TEST_F(ButtonTest, ShortActionArraysLeaveTheMissingSlotsOff) {
  ButtonRecord r;
  r.kinds = {1, 1};       // slots 0 and 1 on
  r.params = {3, 4, 5};   // slot 2's parameter without its kind
  r.texts = {};
  auto b = Load(r);
  ASSERT_TRUE(b);
  for (std::size_t slot = 2; slot < 8; ++slot) EXPECT_EQ(0, b->m_arrKinds[slot]) << slot;
  EXPECT_EQ(-1, b->m_arrParams[3]);
  // The null view does not stop the actions. The window opens before the strategy runs, although
  // the strategy has the lower slot.
  b->Update(nullptr, kReasonClick);
  const std::vector<Seen> expected = {{WMU_OPEN_WINDOW, 4, false}, {WMU_RUN_STRATEGY, 3, false}};
  EXPECT_EQ(expected, main.Pump());
}

TEST_F(ButtonTest, CountsBeyondTheBytesLeftAreRefused) {
  ButtonRecord r;
  CTestBytes tail = r.Tail();
  // The last count (action kinds) claims far more integers than follow.
  std::vector<BYTE> bytes = tail.vec();
  // The tail ends with the count and its eight 4-byte integers, so the count starts 36 bytes
  // before the end. Its low three bytes become FF FF 0F and the high byte stays 0, which reads as
  // 0x000FFFFF, or 1048575 kinds.
  const size_t at = bytes.size() - 4 * 8 - 4;
  bytes[at] = 0xFF;
  bytes[at + 1] = 0xFF;
  bytes[at + 2] = 0x0F;
  CTestBytes broken;
  broken.Raw(bytes);
  graphrec::Base base;
  // The base is left intact, so the refusal can come only from the tail's count.
  Loaded l = LoadControl(graphrec::Object(DRAW_CODE_BUTTON, base, broken));
  EXPECT_EQ(nullptr, l.obj);
  EXPECT_NE("", l.fault);
}

TEST_F(ButtonTest, ATruncatedTailIsRefused) {
  ButtonRecord r;
  CTestBytes full = r.Record();
  std::vector<BYTE> bytes = full.vec();
  // Three bytes are fewer than one 4-byte integer, so the data ends inside a value and not neatly
  // between two.
  bytes.resize(bytes.size() - 3);
  CTestBytes cut;
  cut.Raw(bytes);
  Loaded l = LoadControl(cut);
  EXPECT_EQ(nullptr, l.obj);
  EXPECT_NE("", l.fault);
}

// Slots 1 (open 3), 2 (close 4), 4 (print 6), 0 (strategy 0x10007 -> 7),
// 3 (hide 5) and slot 7 with operation 3 on the integer object.
ButtonRecord AllSlots(std::int32_t dataId) {
  ButtonRecord r;
  // The position in the list is the slot, and a kind other than 0 switches it on. In slot 7 the
  // kind also names the operation: 3 writes 1 on the press and 0 on the release, and 4 does the
  // reverse.
  r.kinds = {1, 1, 1, 1, 1, 0, 0, 3};
  r.params = {0x10007, 3, 4, 5, 6, -1, -1, dataId};
  return r;
}

TEST_F(ButtonTest, PressReleaseClickGiveTheRequestOrderAndTheLatch) {
  auto b = Load(AllSlots(i));
  ASSERT_TRUE(b);
  EXPECT_EQ(1, b->Update(FakeView(), kReasonPress));
  EXPECT_EQ(1, b->m_nState);
  EXPECT_EQ(1, Int(i));
  EXPECT_EQ(1, b->m_bPressLatch);
  EXPECT_TRUE(main.Pump().empty());  // the press phase only sets the data

  EXPECT_EQ(1, b->Update(FakeView(), kReasonRelease));
  EXPECT_EQ(0, b->m_nState);
  EXPECT_EQ(0, Int(i));
  EXPECT_EQ(0, b->m_bPressLatch);
  // Press and release together ask for a single repaint, covering the button's whole rectangle.
  ASSERT_EQ(1u, host.invalidated.size());
  EXPECT_TRUE(RectIs(host.invalidated[0], CRect(10, 10, 90, 40)));
  EXPECT_TRUE(host.erased[0]);

  // 7 is neither of the values the button writes, so a stray write by the click would show.
  ASSERT_EQ(0u, centre.SetIntValue(i, 7));
  EXPECT_EQ(1, b->Update(FakeView(), kReasonClick));
  EXPECT_EQ(7, Int(i));  // the latch was low: the click writes nothing
  const std::vector<Seen> expected = {
      {WMU_PRINT_WINDOW, 6, true},  // sent while the click runs
      {WMU_OPEN_WINDOW, 3, false},  {WMU_HIDE_WINDOW, 5, false},
      {WMU_RUN_STRATEGY, 7, false}, {WMU_CLOSE_WINDOW, 4, false},
  };
  // The order is not that of the slots: print, open, hide, strategy, close come from slots 4, 1,
  // 3, 0 and 2. The close request comes last, after everything else the click asks for.
  EXPECT_EQ(expected, main.Pump());
  EXPECT_EQ(0, b->m_nState);  // frame style 0
}

TEST_F(ButtonTest, AReleaseWithoutAPressDoesNothing) {
  auto b = Load(AllSlots(i));
  ASSERT_TRUE(b);
  ASSERT_EQ(0u, centre.SetIntValue(i, 5));
  // With the latch down a release is not taken: it returns 0, leaves the 5 in place and asks for
  // no repaint.
  EXPECT_EQ(0, b->Update(FakeView(), kReasonRelease));
  EXPECT_EQ(5, Int(i));
  EXPECT_TRUE(host.invalidated.empty());
}

TEST_F(ButtonTest, ReleaseOverAnotherObjectStillLowersTheLatch) {
  // The view sends 33333 to every object of the input list, then no click.
  auto b = Load(AllSlots(i));
  ASSERT_TRUE(b);
  b->Update(FakeView(), kReasonPress);
  EXPECT_EQ(1, Int(i));
  b->Update(FakeView(), kReasonRelease);
  EXPECT_EQ(0, Int(i));
  EXPECT_EQ(0, b->m_bPressLatch);
  EXPECT_TRUE(main.Pump().empty());
}

TEST_F(ButtonTest, AClickWithoutReleaseWritesTheReleaseValueOnce) {
  ButtonRecord r;
  r.kinds[7] = 0x104;  // only the low byte is the operation: 4
  r.params[7] = i;
  auto b = Load(r);
  ASSERT_TRUE(b);
  // Operation 4 writes 0 here and raises the latch. The first click finds it still up, makes up
  // for the missing release by writing 1 and lowers it, so the second click leaves the 9 alone.
  b->Update(nullptr, kReasonPress);
  EXPECT_EQ(0, Int(i));
  ASSERT_EQ(0u, centre.SetIntValue(i, 9));
  b->Update(nullptr, kReasonClick);
  EXPECT_EQ(1, Int(i));
  ASSERT_EQ(0u, centre.SetIntValue(i, 9));
  b->Update(nullptr, kReasonClick);
  EXPECT_EQ(9, Int(i));
}

TEST_F(ButtonTest, AFloatObjectTakesTheValuesAsFloats) {
  ButtonRecord r;
  r.kinds[7] = 4;
  r.params[7] = f;
  auto b = Load(r);
  ASSERT_TRUE(b);
  // 0.5 differs from both 0 and 1, so the write on the press and the one on the release can each
  // be seen.
  ASSERT_EQ(0u, centre.SetFloatValue(f, 0.5f));
  b->Update(nullptr, kReasonPress);
  EXPECT_EQ(0.0f, Float(f));
  b->Update(nullptr, kReasonRelease);
  EXPECT_EQ(1.0f, Float(f));
}

// Operation 0 sets 1, operation 1 sets 0 and operation 2 toggles. For the toggle any value other
// than 0 counts as on, so 3 becomes 0 and not 1.
TEST_F(ButtonTest, ClickOperationsSetResetAndToggle) {
  const struct {
    std::int32_t op;
    float before;
    float after;
  } rows[] = {{0, 0.0f, 1.0f}, {1, 1.0f, 0.0f}, {2, 0.0f, 1.0f}, {2, 3.0f, 0.0f}};
  for (const auto& row : rows) {
    for (std::int32_t id : {i, f}) {
      ButtonRecord r;
      // A kind of 0 would switch the slot off, so operation 0 needs a bit above the low byte:
      // 0x100 is non-zero and its low byte is still 0.
      r.kinds[7] = row.op == 0 ? 0x100 : row.op;  // kind non-zero, operation 0
      r.params[7] = id;
      auto b = Load(r);
      ASSERT_TRUE(b);
      if (id == i) {
        ASSERT_EQ(0u, centre.SetIntValue(i, static_cast<std::int32_t>(row.before)));
      } else {
        ASSERT_EQ(0u, centre.SetFloatValue(f, row.before));
      }
      b->Update(nullptr, kReasonPress);  // the press phase leaves 0 to 2 alone
      const float pressed = id == i ? static_cast<float>(Int(i)) : Float(f);
      EXPECT_EQ(row.before, pressed) << row.op;
      b->Update(nullptr, kReasonClick);
      const float now = id == i ? static_cast<float>(Int(i)) : Float(f);
      EXPECT_EQ(row.after, now) << "operation " << row.op << (id == i ? " integer" : " float");
    }
  }
}

TEST_F(ButtonTest, ToggleOnAStringObjectWritesNothing) {
  ButtonRecord r;
  r.kinds[7] = 2;
  r.params[7] = s;
  auto b = Load(r);
  ASSERT_TRUE(b);
  ASSERT_EQ(0u, centre.SetStringValue(s, "keep"));
  b->Update(nullptr, kReasonClick);
  EXPECT_EQ("keep", Text(s));
}

// The whole text has to match: the last row holds just the beginning of the others and sends
// nothing. Shutdown and restart share one message and differ in its parameter, 0 or 1.
TEST_F(ButtonTest, SystemCommandTextsWithoutRegardToCase) {
  const struct {
    const char* text;
    std::vector<Seen> expected;
  } rows[] = {
      {"退出运行环境", {{WMU_STOP_RUN, 0, false}}},
      {"退出vexo系统", {{WMU_STOP_RUN, 0, false}}},
      {"退出VeXo系统", {{WMU_STOP_RUN, 0, false}}},
      {"退出操作系统", {{WMU_SHUTDOWN, 0, false}}},
      {"重新启动操作系统", {{WMU_SHUTDOWN, 1, false}}},
      {"退出", {}},
  };
  for (const auto& row : rows) {
    ButtonRecord r;
    r.kinds[6] = 1;
    // The literals here are UTF-8 but the record holds GBK text, so without the conversion no
    // command would match.
    r.texts[6] = GbkFromUtf8(row.text).str();
    auto b = Load(r);
    ASSERT_TRUE(b);
    b->Update(nullptr, kReasonClick);
    EXPECT_EQ(row.expected, main.Pump()) << row.text;
  }
}

TEST_F(ButtonTest, TheClickScriptRunsOnlyWhenWellFormed) {
  ButtonRecord r;
  r.clickScript = Statements(Code().PushI(41).StoreInt(i));
  auto b = Load(r);
  ASSERT_TRUE(b);
  b->Update(nullptr, kReasonPress);
  EXPECT_EQ(0, Int(i));  // only the click runs it
  b->Update(nullptr, kReasonClick);
  EXPECT_EQ(41, Int(i));

  ButtonRecord bad = r;
  // The button still loads with the damaged script. The click then runs none of it, not even the
  // store that stands before the missing end, so the object stays 0.
  bad.clickScript[bad.clickScript.GetSize() - 1] = 0;  // no end word
  ASSERT_EQ(0u, centre.SetIntValue(i, 0));
  auto c = Load(bad);
  ASSERT_TRUE(c);
  c->Update(nullptr, kReasonClick);
  EXPECT_EQ(0, Int(i));
}

TEST_F(ButtonTest, HotKeysMatchWithTheirModifiersOnly) {
  ButtonRecord r;
  r.hotKey = 0x71;
  r.hotKeyMods = 2;  // Ctrl+F2
  r.kinds[1] = 1;
  r.params[1] = 9;
  auto b = Load(r);
  ASSERT_TRUE(b);
  // The reason is the key code with the modifiers in the byte above it. 0x0071 has no modifier and
  // 0x0171 has a different one, so both return 0; only 0x0271 equals the merged hot key.
  EXPECT_EQ(0, b->Update(nullptr, 0x0071));
  EXPECT_EQ(0, b->Update(nullptr, 0x0171));
  EXPECT_TRUE(main.Pump().empty());
  EXPECT_EQ(1, b->Update(nullptr, 0x0271));
  const std::vector<Seen> expected = {{WMU_OPEN_WINDOW, 9, false}};
  EXPECT_EQ(expected, main.Pump());
  // Pressed: hot keys are ignored.
  b->Update(nullptr, kReasonPress);
  EXPECT_EQ(0, b->Update(nullptr, 0x0271));
  EXPECT_TRUE(main.Pump().empty());
}

// The condition's value is cut to an integer and anything but 0 shows the button: 0.7 becomes 0
// and hides, 2.0 shows. Update returns 1 when the visibility changes and 0 when it stays as it
// was.
TEST_F(ButtonTest, TheConditionShowsAndHidesAndAFailureChangesNothing) {
  ButtonRecord r;
  r.condition = ReadsFloat(f);
  auto b = Load(r);
  ASSERT_TRUE(b);
  EXPECT_EQ(0, b->m_bVisible);
  EXPECT_EQ(0, b->Update(nullptr, 0));  // 0: stays hidden
  ASSERT_EQ(0u, centre.SetFloatValue(f, 0.7f));
  EXPECT_EQ(0, b->Update(nullptr, 0));  // truncated to 0
  ASSERT_EQ(0u, centre.SetFloatValue(f, 2.0f));
  EXPECT_EQ(1, b->Update(nullptr, 0));
  EXPECT_EQ(1, b->m_bVisible);
  CRect rc;
  b->GetRect(&rc);
  EXPECT_TRUE(RectIs(rc, CRect(10, 10, 90, 40)));
  // A condition that cannot be evaluated leaves it visible.
  b->m_condition[b->m_condition.GetSize() - 1] = 0;
  // A working condition would now hide the button, so its staying visible is due to the failed
  // evaluation.
  ASSERT_EQ(0u, centre.SetFloatValue(f, 0.0f));
  EXPECT_EQ(0, b->Update(nullptr, 0));
  EXPECT_EQ(1, b->m_bVisible);

  ButtonRecord inv = r;
  inv.invert = 1;
  // The damage above was done to the first button's own copy, so the record still carries a sound
  // condition.
  auto c = Load(inv);
  ASSERT_TRUE(c);
  EXPECT_EQ(1, c->Update(nullptr, 0));  // f is 0: visible with invert
  c->GetRect(&rc);
  EXPECT_FALSE(rc.IsRectEmpty());
  // A hidden button reports an empty rectangle in place of its position.
  c->SetVisible(0);
  c->GetRect(&rc);
  EXPECT_TRUE(rc.IsRectEmpty());
}

TEST_F(ButtonTest, HoverOnlyForFrameStyleOne) {
  for (std::int32_t style : {0, 1, 2}) {
    ButtonRecord r;
    r.frameStyle = style;
    auto b = Load(r);
    ASSERT_TRUE(b);
    // The host outlives the loop's buttons, so requests left from the previous style must go
    // before counting.
    host.invalidated.clear();
    host.scroll = POINT{5, 7};
    b->OnMouseMove(FakeView(), 0, 20, 20);
    if (style == 1) {
      EXPECT_EQ(0, b->m_nState);
      ASSERT_EQ(1u, host.invalidated.size());
      // The repaint area is the rectangle grown by 3 on each side and moved back by the scroll
      // offset: 10..90 becomes 7..93 and then 2..88, and 10..40 becomes 7..43 and then 0..36.
      EXPECT_TRUE(RectIs(host.invalidated[0], CRect(7 - 5, 7 - 7, 93 - 5, 43 - 7)));
      b->OnMouseMove(FakeView(), 1, 200, 200);  // a button held: no hover
      EXPECT_EQ(0, b->m_nState);
      b->OnMouseMove(FakeView(), 0, 200, 200);
      EXPECT_EQ(-1, b->m_nState);
      // Two requests for three moves: entering and leaving repaint, while the move with a button
      // held does not.
      EXPECT_EQ(2u, host.invalidated.size());
    } else {
      EXPECT_EQ(-1, b->m_nState) << style;
      EXPECT_TRUE(host.invalidated.empty()) << style;
    }
  }
}

// Gives the drawing tests a fixed font and a 100 by 60 surface filled with a marker colour, so
// pixels the button has not touched can be recognised. The dc points at the surface, which must
// stay declared before it.
class ButtonPixelTest : public ButtonTest {
protected:
  FixedTestFont font;
  CSurface surface{100, 60, 0x00FF00FF};
  CDC dc{&surface};
};

TEST_F(ButtonPixelTest, FrameStyleZeroReleasedAndPressed) {
  ButtonRecord r;
  auto b = Load(r, CRect(0, 0, 40, 30));
  ASSERT_TRUE(b);
  b->Draw(&dc, nullptr);
  EXPECT_EQ(0x000000u, dc.GetPixel(0, 0));
  EXPECT_EQ(0x000000u, dc.GetPixel(39, 29));
  EXPECT_EQ(0xC0C0C0u, dc.GetPixel(20, 15));
  // The right and bottom edges are exclusive: a rectangle of 40 by 30 at the origin ends at pixel
  // (39, 29).
  EXPECT_EQ(0x00FF00FFu, dc.GetPixel(40, 30));  // nothing outside the rectangle
  const COLORREF raisedTopLeft = dc.GetPixel(1, 1);
  const COLORREF raisedBottomRight = dc.GetPixel(38, 28);
  EXPECT_NE(raisedTopLeft, raisedBottomRight);
  // The state is set directly, without Update, so that only the drawing is under test.
  b->m_nState = 1;
  b->Draw(&dc, nullptr);
  EXPECT_EQ(0x000000u, dc.GetPixel(0, 0));
  // Flat while pressed: both sides alike.
  EXPECT_EQ(dc.GetPixel(1, 1), dc.GetPixel(38, 28));
}

TEST_F(ButtonPixelTest, FrameStyleOneByState) {
  ButtonRecord r;
  r.frameStyle = 1;
  auto b = Load(r, CRect(0, 0, 40, 30));
  ASSERT_TRUE(b);
  // A pressed button has a dark upper left and a light lower right edge, hover swaps the two, and
  // the idle state -1 draws the edges in the face colour, so no frame shows.
  const struct {
    std::int32_t state;
    COLORREF topLeft, bottomRight;
  } rows[] = {{1, 0x000000, 0xFFFFFF}, {0, 0xFFFFFF, 0x000000}, {-1, 0xC0C0C0, 0xC0C0C0}};
  for (const auto& row : rows) {
    b->m_nState = row.state;
    b->Draw(&dc, nullptr);
    EXPECT_EQ(row.topLeft, dc.GetPixel(0, 0)) << row.state;
    EXPECT_EQ(row.topLeft, dc.GetPixel(20, 0)) << row.state;
    EXPECT_EQ(row.bottomRight, dc.GetPixel(39, 29)) << row.state;
    EXPECT_EQ(row.bottomRight, dc.GetPixel(39, 15)) << row.state;
    EXPECT_EQ(0xC0C0C0u, dc.GetPixel(1, 1)) << row.state;  // the face
  }
}

TEST_F(ButtonPixelTest, TheCaptionMovesByOneWhilePressed) {
  ButtonRecord r;
  r.frameStyle = 2;  // no frame: the face starts at the rectangle
  r.text = "AB";
  // A COLORREF keeps red in its low byte, so this is red and not blue.
  r.textColor = 0x0000FF;
  r.hAlign = 0;
  r.vAlign = 2;
  r.fontHeight = 10;
  auto b = Load(r, CRect(0, 0, 40, 30));
  ASSERT_TRUE(b);
  b->Draw(&dc, nullptr);
  // Face 2..38 x 2..28: two 5-pixel cells at the left, bottom aligned.
  EXPECT_TRUE(RectIs(BoxOf(dc, 0x0000FF, 100, 60), CRect(2, 18, 11, 28)));
  b->m_nState = 1;
  b->Draw(&dc, nullptr);
  // The surface is not cleared between the two draws. A box starting at 3 therefore also shows
  // that the face is painted over the old caption, which began at 2.
  EXPECT_TRUE(RectIs(BoxOf(dc, 0x0000FF, 100, 60), CRect(3, 19, 12, 29)));
}

TEST_F(ButtonPixelTest, APictureWiderThanTheFaceWidensTheObjectOnBothSides) {
  ButtonRecord r;
  r.frameStyle = 2;
  r.picture = SolidBmp(40, 10, 0x00FF0000);
  auto b = Load(r, CRect(30, 10, 54, 40));  // face 32..52: 20 wide
  ASSERT_TRUE(b);
  b->Draw(&dc, nullptr);
  // Centre 42: 22 .. 63 (one more to the right), vertical centre 25: 20 .. 31.
  EXPECT_TRUE(RectIs(BoxOf(dc, 0x00FF0000, 100, 60), CRect(22, 20, 63, 31)));
  // The picture's 22..63 plus the 2-pixel margin on either side gives 20..65. Drawing thus changes
  // m_rcPos itself, but only across: top and bottom stay at 10 and 40.
  EXPECT_TRUE(RectIs(b->m_rcPos, CRect(20, 10, 65, 40)));
}

TEST_F(ButtonPixelTest, WithoutNaturalSizeThePictureFillsTheFace) {
  ButtonRecord r;
  // 10002 is style 2 with natural size off, so the 4 by 4 picture is stretched to the face of 36
  // by 26.
  r.frameStyle = 10002;
  r.picture = SolidBmp(4, 4, 0x0000FF00);
  auto b = Load(r, CRect(0, 0, 40, 30));
  ASSERT_TRUE(b);
  b->Draw(&dc, nullptr);
  EXPECT_TRUE(RectIs(BoxOf(dc, 0x0000FF00, 100, 60), CRect(2, 2, 38, 28)));
  b->m_nState = 1;  // a small picture moves by 2 while pressed
  b->Draw(&dc, nullptr);
  // The shifted picture keeps its size and now reaches the edge of the rectangle: 38 + 2 = 40 and
  // 28 + 2 = 30.
  EXPECT_TRUE(RectIs(BoxOf(dc, 0x0000FF00, 100, 60), CRect(4, 4, 40, 30)));
}

// The face is 2..38 by 2..28. For a caption at the left and top the 10 by 6 picture starts at 38 -
// 10 = 28 and 28 - 6 = 22; for one at the right and bottom it starts at (2, 2).
TEST_F(ButtonPixelTest, NaturalSizeAlignmentsPutThePictureOppositeTheCaption) {
  const struct {
    std::int32_t h, v;
    CRect expected;
  } rows[] = {
      {0, 0, CRect(28, 22, 38, 28)},  // caption left/top: picture right/bottom
      {2, 2, CRect(2, 2, 12, 8)},
  };
  for (const auto& row : rows) {
    ButtonRecord r;
    r.frameStyle = 2;
    r.hAlign = row.h;
    r.vAlign = row.v;
    r.picture = SolidBmp(10, 6, 0x00FF0000);
    auto b = Load(r, CRect(0, 0, 40, 30));
    ASSERT_TRUE(b);
    // Gives each row a fresh surface, since the box is taken over all pixels of the picture's
    // colour and leftovers would widen it.
    surface.Resize(100, 60, 0x00FF00FF);
    b->Draw(&dc, nullptr);
    EXPECT_TRUE(RectIs(BoxOf(dc, 0x00FF0000, 100, 60), row.expected)) << row.h << row.v;
    // The picture is narrower than the face, so here drawing leaves the position alone.
    EXPECT_TRUE(RectIs(b->m_rcPos, CRect(0, 0, 40, 30)));
  }
}

// Damaged copies of the record load or are refused, and what loads draws,
// updates and takes the mouse, at extreme values too.
TEST_F(ButtonTest, DamagedRecordsLoadOrAreRefusedCleanly) {
  ButtonRecord r;
  // A caption and a picture give the record parts of variable length, so the damaged copies are
  // not limited to plain fields.
  r.text = "Go";
  r.picture = SolidBmp(4, 4, RGB(0, 0, 255));
  FuzzControlRecord("button", r.Record(), 0x5EED0201u);
}

}  // namespace
