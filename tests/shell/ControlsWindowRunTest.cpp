// A run of a project whose window holds a push button, a multi-state display,
// an edit box, a multi-state button and a combo box on five data objects: the run comes
// up on the real frame, the window opens in the frame's view, presses and
// releases injected into the window core change the data objects, and a PNG
// snapshot of the frame shows the new values where the controls stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "WindowRunSupport.h"
#include "controls/ControlRecords.h"
#include "controls/DrawComboBox.h"
#include "controls/DrawMulState.h"
#include "rtdb/CentreTestSupport.h"
#include "shell/FrmMainRunWiring.h"
#include "support/WindowEntryWriter.h"
#include "ui/Input.h"

namespace frm_test {
namespace {

using ctltest::ButtonRecord;
using ctltest::ComboRecord;
using ctltest::EditRecord;

constexpr COLORREF kOff = RGB(200, 0, 0);
constexpr COLORREF kOn = RGB(0, 200, 0);
constexpr COLORREF kStates[3] = {RGB(0, 0, 200), RGB(200, 200, 0), RGB(200, 0, 200)};
constexpr COLORREF kEditText = RGB(0, 0, 0);
constexpr COLORREF kEditBack = RGB(255, 255, 255);

// Data ids in the order of the centre's records.
constexpr std::int32_t kMotor = 0, kSetpoint = 1, kMode = 2, kProduct = 3, kProductIndex = 4;

// Where the controls stand in the window (document coordinates).
const CRect kButton(20, 20, 120, 50);
const CRect kLamp(140, 20, 180, 60);
const CRect kEdit(20, 80, 140, 100);
const CRect kSelector(160, 80, 200, 120);
const CRect kCombo(220, 20, 320, 110);
constexpr COLORREF kComboText = RGB(0, 0, 0);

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
    ComboRecord combo;
    combo.items = {"A", "BB", "CCCC"};
    combo.dataId = kProduct;
    combo.indexId = kProductIndex;
    combo.text = kComboText;
    wndrec::Window w;
    w.id = 1;
    w.name = "Controls";
    w.objects = {button.Record(kButton),
                 MulDisplay(kLamp, kMotor, {kOff, kOn}, {0.0f, 1.0f}),
                 edit.Record(kEdit),
                 MulButton(kSelector, kMode, {kStates[0], kStates[1], kStates[2]}, {0.0f, 1.0f, 2.0f}),
                 combo.Record(kCombo)};
    RunWindow(centre_test::DataCentreEntry(
                  kProductIndex, {DataObject("Motor", kMotor, 2, "0"), DataObject("Setpoint", kSetpoint, 2, "20"),
                                  DataObject("Mode", kMode, 2, "0"), DataObject("Product", kProduct, 3, "A"),
                                  DataObject("ProductIndex", kProductIndex, 2, "0")}),
              w.Bytes());
    m_frame->GetRunWiring().SetPopupInput(&m_popup);
  }
  // The width of a text in a rectangle of the window: from its first to its
  // last column holding a pixel of the text colour.
  int TextWidth(const PngSnapshot& shot, const CRect& rc, COLORREF color) const {
    const POINT o = ViewInFrame();
    int first = -1, last = -1;
    for (int x = rc.left; x < rc.right; ++x) {
      if (shot.Count(color, o.x + x, o.y + rc.top, o.x + x + 1, o.y + rc.bottom) == 0) continue;
      if (first < 0) first = x;
      last = x;
    }
    return first < 0 ? 0 : last - first + 1;
  }

  ctltest::FakePopupInput m_popup;
};

TEST_F(ControlsWindowRunTest, InjectedInputChangesTheDataObjectsAndTheSnapshotShowsThem) {
  ASSERT_NO_FATAL_FAILURE(RunControlsWindow());
  ASSERT_EQ(m_frame->GetCurrentDoc()->GetDrawObjectCount(), 5);
  auto* combo = dynamic_cast<CDrawComboBox*>(m_frame->GetCurrentDoc()->GetDrawObjectAt(4));
  ASSERT_NE(combo, nullptr);

  // Before any input: the lamp off, "20" in the edit box, the first state,
  // "A" in the combo box.
  const PngSnapshot before = Snapshot();
  const int lampArea = kLamp.Width() * kLamp.Height();
  const int selectorArea = kSelector.Width() * kSelector.Height();
  EXPECT_EQ(CountIn(before, kOff, kLamp), lampArea);
  EXPECT_EQ(CountIn(before, kStates[0], kSelector), selectorArea);
  const CRect editText(kEdit.left + 3, kEdit.top + 3, kEdit.right - 3, kEdit.bottom - 3);
  const int twoCells = TextWidth(before, editText, kEditText);
  EXPECT_GT(twoCells, 0);
  const CRect comboText(combo->m_rcText.left + 1, combo->m_rcText.top + 1, combo->m_rcText.right - 1,
                        combo->m_rcText.bottom - 1);
  const int oneCell = TextWidth(before, comboText, kComboText);
  EXPECT_GT(oneCell, 0);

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
  // The combo box's button opens its list; its third row is chosen.
  ClickAt(Centre(combo->m_rcButton));
  ASSERT_EQ(combo->m_bOpen, 1);
  ClickAt(Centre(combo->RowRect(2)));
  EXPECT_EQ(combo->m_bOpen, 0);
  CString product;
  EXPECT_EQ(m_frame->GetCenterData().GetStringValue(kProduct, product), 0u);
  EXPECT_EQ(product.str(), "CCCC");
  EXPECT_EQ(Value(kProductIndex), 2.0f);

  const PngSnapshot after = Snapshot();
  EXPECT_EQ(CountIn(after, kOn, kLamp), lampArea);
  EXPECT_EQ(CountIn(after, kOff, kLamp), 0);
  EXPECT_EQ(CountIn(after, kStates[1], kSelector), selectorArea);
  // "1234.5" is six cells where "20" was two, in the same cell width.
  EXPECT_EQ(TextWidth(after, editText, kEditText), (twoCells + 1) * 3 - 1);
  // "CCCC" is four cells where "A" was one.
  EXPECT_EQ(TextWidth(after, comboText, kComboText), (oneCell + 1) * 4 - 1);

  // A second click on the button toggles the motor back off.
  ClickAt(Centre(kButton));
  EXPECT_EQ(Value(kMotor), 0.0f);
  EXPECT_EQ(CountIn(Snapshot(), kOff, kLamp), lampArea);
}

// A window with one combo box of 150 items, five rows of list under its
// header: the mouse drags the list's thumb through the real view.
class ComboDragRunTest : public ControlsWindowRunTest {
protected:
  void RunComboWindow() {
    ComboRecord combo;
    combo.items.clear();
    for (int k = 0; k < 150; ++k) combo.items.push_back(std::to_string(k));
    wndrec::Window w;
    w.id = 1;
    w.name = "Combo";
    w.objects = {combo.Record(kCombo)};
    RunWindow(centre_test::DataCentreEntry(0, {DataObject("Spare", 0, 2, "0")}), w.Bytes());
    m_combo = dynamic_cast<CDrawComboBox*>(m_frame->GetCurrentDoc()->GetDrawObjectAt(0));
  }
  POINT Screen(POINT doc) const {
    const POINT origin = ViewOnScreen();
    return POINT{origin.x + doc.x, origin.y + doc.y};
  }
  // The pointer moves in steps of 5 pixels to the point, each step seen by
  // a refresh pass.
  void MoveTo(POINT from, POINT to) {
    const int steps = std::max(std::abs(to.y - from.y), std::abs(to.x - from.x)) / 5;
    for (int i = 1; i <= steps; ++i) {
      InjectMouseMove(Screen(POINT{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}));
      Pump(40);
    }
    InjectMouseMove(Screen(to));
    Pump(40);
  }
  void Button(bool down, POINT doc) {
    InjectMouseButton(MouseButton::kLeft, down, Screen(doc));
    Pump(40);
  }
  CDrawComboBox* m_combo = nullptr;
};

TEST_F(ComboDragRunTest, TheThumbFollowsThePointerWhileTheButtonIsHeldAndStopsAtTheRelease) {
  ASSERT_NO_FATAL_FAILURE(RunComboWindow());
  ASSERT_NE(m_combo, nullptr);
  ClickAt(Centre(m_combo->m_rcButton));
  ASSERT_EQ(m_combo->m_bOpen, 1);
  ASSERT_EQ(m_combo->m_nRows, 5);
  ASSERT_EQ(m_combo->m_bScroll, 1);
  ASSERT_EQ(m_combo->m_nFirst, 0);
  // Press on the thumb, drag it 30 pixels down, release: the list follows
  // the drag (145 items over a 45-pixel track), it does not page by 4.
  const POINT grip = Centre(m_combo->m_rcThumb);
  const POINT down{grip.x, grip.y + 30};
  Pump(600);
  InjectMouseMove(Screen(grip));
  Button(true, grip);
  MoveTo(grip, down);
  const std::int32_t dragged = m_combo->m_nFirst;
  EXPECT_GT(dragged, 60);
  Button(false, down);
  EXPECT_EQ(m_combo->m_nFirst, dragged);
  EXPECT_EQ(m_combo->m_bOpen, 1);
  // After the release the pointer moves the list no more.
  MoveTo(down, POINT{grip.x, grip.y - 10});
  EXPECT_EQ(m_combo->m_nFirst, dragged);
  // A tap on the thumb, then the bare pointer moves: nothing scrolls.
  const POINT thumb = Centre(m_combo->m_rcThumb);
  MoveTo(POINT{grip.x, grip.y - 10}, thumb);
  Pump(600);
  Button(true, thumb);
  Button(false, thumb);
  EXPECT_EQ(m_combo->m_nFirst, dragged);
  MoveTo(thumb, POINT{thumb.x, m_combo->m_rcTrack.top + 2});
  EXPECT_EQ(m_combo->m_nFirst, dragged);
  EXPECT_EQ(m_combo->m_bDragging, 0);
}

}  // namespace
}  // namespace frm_test
