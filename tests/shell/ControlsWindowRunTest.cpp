// A run of a project whose window holds a push button, a multi-state display,
// an edit box and a multi-state button on three data objects: the run comes
// up on the real frame, the window opens in the frame's view, presses and
// releases injected into the window core change the data objects, and a PNG
// snapshot of the frame shows the new values where the controls stand.
#include <gtest/gtest.h>

#include <vector>

#include "WindowRunSupport.h"
#include "controls/ControlRecords.h"
#include "controls/DrawMulState.h"
#include "rtdb/CentreTestSupport.h"
#include "support/WindowEntryWriter.h"

namespace frm_test {
namespace {

using ctltest::ButtonRecord;
using ctltest::EditRecord;

constexpr COLORREF kOff = RGB(200, 0, 0);
constexpr COLORREF kOn = RGB(0, 200, 0);
constexpr COLORREF kStates[3] = {RGB(0, 0, 200), RGB(200, 200, 0), RGB(200, 0, 200)};
constexpr COLORREF kEditText = RGB(0, 0, 0);
constexpr COLORREF kEditBack = RGB(255, 255, 255);

// Data ids in the order of the centre's records.
constexpr std::int32_t kMotor = 0, kSetpoint = 1, kMode = 2;

// Where the controls stand in the window (document coordinates).
const CRect kButton(20, 20, 120, 50);
const CRect kLamp(140, 20, 180, 60);
const CRect kEdit(20, 80, 140, 100);
const CRect kSelector(160, 80, 200, 120);

CTestBytes MulDisplay(const CRect& rc, std::int32_t dataId, const std::vector<COLORREF>& colors,
                      const std::vector<float>& states) {
  CTestBytes t;
  t.Str("lamp").I32(0).I32(0).I32(0).Str("").I32(0).Raw(ctltest::Block(CByteArray()));
  t.Raw(ctltest::Pictures(colors)).Raw(ctltest::States(states));
  t.Raw(ctltest::Block(FloatExpr(Code().ReadFloat(dataId))));
  graphrec::Base base;
  base.Rect(rc.left, rc.top, rc.right, rc.bottom);
  return graphrec::Object(DRAW_CODE_MULDIS, base, t);
}

CTestBytes MulButton(const CRect& rc, std::int32_t dataId, const std::vector<COLORREF>& colors,
                     const std::vector<float>& states) {
  CTestBytes t;
  t.I32(dataId).I32(2).Str("selector").I32(0).Str("").I32(0).Raw(ctltest::Block(CByteArray()));
  t.Raw(ctltest::Pictures(colors)).Raw(ctltest::States(states));
  graphrec::Base base;
  base.Rect(rc.left, rc.top, rc.right, rc.bottom);
  return graphrec::Object(DRAW_CODE_MULBTN, base, t);
}

centre_test::ObjectRecordSpec FloatObject(const char* name, std::int32_t id, const char* initial) {
  centre_test::ObjectRecordSpec r;
  r.name = name;
  r.type = 2;
  r.dataId = id;
  r.databaseId = 100 + id;
  r.initialText = initial;
  r.bound1 = -100000.0f;
  r.bound2 = 100000.0f;
  return r;
}

class ControlsWindowRunTest : public WindowRunFixture {
protected:
  void RunControlsWindow() {
    ButtonRecord button;
    button.text = "Motor";
    button.kinds[7] = 2;  // toggle
    button.params[7] = kMotor;
    EditRecord edit;
    edit.textColor = kEditText;
    edit.backColor = kEditBack;
    edit.dataId = kSetpoint;
    edit.minimum = 0.0f;
    edit.maximum = 10000.0f;
    wndrec::Window w;
    w.id = 1;
    w.name = "Controls";
    w.objects = {button.Record(kButton), MulDisplay(kLamp, kMotor, {kOff, kOn}, {0.0f, 1.0f}),
                 edit.Record(kEdit), MulButton(kSelector, kMode, {kStates[0], kStates[1], kStates[2]}, {0.0f, 1.0f, 2.0f})};
    RunWindow(centre_test::DataCentreEntry(kMode, {FloatObject("Motor", kMotor, "0"),
                                                   FloatObject("Setpoint", kSetpoint, "20"),
                                                   FloatObject("Mode", kMode, "0")}),
              w.Bytes());
  }
  // The width of the edit box's text: from its first to its last column
  // holding a text pixel.
  int TextWidth(const PngSnapshot& shot) const {
    const POINT o = ViewInFrame();
    int first = -1, last = -1;
    for (int x = kEdit.left + 3; x < kEdit.right - 3; ++x) {
      if (shot.Count(kEditText, o.x + x, o.y + kEdit.top + 3, o.x + x + 1, o.y + kEdit.bottom - 3) == 0) continue;
      if (first < 0) first = x;
      last = x;
    }
    return first < 0 ? 0 : last - first + 1;
  }

  ctltest::FakePopupInput m_popup;
};

TEST_F(ControlsWindowRunTest, InjectedInputChangesTheDataObjectsAndTheSnapshotShowsThem) {
  ASSERT_NO_FATAL_FAILURE(RunControlsWindow());
  ASSERT_EQ(m_frame->GetCurrentDoc()->GetDrawObjectCount(), 4);

  // Before any input: the lamp off, "20" in the edit box, the first state.
  const PngSnapshot before = Snapshot();
  const int lampArea = kLamp.Width() * kLamp.Height();
  const int selectorArea = kSelector.Width() * kSelector.Height();
  EXPECT_EQ(CountIn(before, kOff, kLamp), lampArea);
  EXPECT_EQ(CountIn(before, kStates[0], kSelector), selectorArea);
  const int twoCells = TextWidth(before);
  EXPECT_GT(twoCells, 0);

  // The button toggles the motor; the edit box's press opens the keypad,
  // answered with a new set-point; the selector steps to its next state.
  ClickAt(Centre(kButton));
  m_popup.Number(1234.5);
  ClickAt(Centre(kEdit));
  ClickAt(Centre(kSelector));
  EXPECT_EQ(Value(kMotor), 1.0f);
  EXPECT_EQ(Value(kSetpoint), 1234.5f);
  EXPECT_EQ(Value(kMode), 1.0f);
  ASSERT_EQ(m_popup.shownNumbers.size(), 1u);
  EXPECT_EQ(m_popup.shownNumbers[0], "20");

  const PngSnapshot after = Snapshot();
  EXPECT_EQ(CountIn(after, kOn, kLamp), lampArea);
  EXPECT_EQ(CountIn(after, kOff, kLamp), 0);
  EXPECT_EQ(CountIn(after, kStates[1], kSelector), selectorArea);
  // "1234.5" is six cells where "20" was two, in the same cell width.
  EXPECT_EQ(TextWidth(after), (twoCells + 1) * 3 - 1);

  // A second click on the button toggles the motor back off.
  ClickAt(Centre(kButton));
  EXPECT_EQ(Value(kMotor), 0.0f);
  EXPECT_EQ(CountIn(Snapshot(), kOff, kLamp), lampArea);
}

}  // namespace
}  // namespace frm_test
