// The multi-state button and display: their stream tails, the state rule,
// stepping on integer and float objects, the animation on its phase and
// the picture drawn for the state.
#include <vector>

#include "ControlHarness.h"
#include "ControlRecords.h"
#include "ControlFuzz.h"
#include "controls/DrawMulState.h"

using namespace ctltest;

namespace {

// Builds a whole button record. Picture and state lists get the same length, so state k belongs to
// picture k. The calls follow the tail's field order; the condition block stands before the
// pictures, and an empty condition leaves the button visible from the start.
CTestBytes MulButtonRecord(std::int32_t id, std::int32_t type, const std::vector<float>& states,
                        const CByteArray& condition = CByteArray(), std::int32_t unscaled = 0) {
  CTestBytes b;
  b.I32(id).I32(type).Str("x").I32(unscaled).Str("y").I32(0).Raw(Block(condition));
  std::vector<COLORREF> colors;
  // Each picture gets its own colour, so a pixel tells which state was drawn: three states give
  // 0x10, 0x20 and 0x30.
  for (std::size_t k = 0; k < states.size(); ++k) colors.push_back(0x000010 * static_cast<COLORREF>(k + 1));
  b.Raw(Pictures(colors)).Raw(States(states));
  graphrec::Base base;
  base.Rect(0, 0, 20, 20);
  return graphrec::Object(DRAW_CODE_MULBTN, base, b);
}

// Unlike the button, the display names no data object: its value comes from the expression block,
// which closes the tail after the states. All pictures share one colour, since the display tests
// check the state number and not pixels.
CTestBytes DisplayRecord(std::int32_t animate, std::int32_t speed, const std::vector<float>& states,
                         const CByteArray& expr, const CByteArray& condition = CByteArray()) {
  CTestBytes b;
  b.Str("x").I32(animate).I32(speed).I32(0).Str("y").I32(0).Raw(Block(condition));
  std::vector<COLORREF> colors(states.size(), 0x0000FF);
  b.Raw(Pictures(colors)).Raw(States(states)).Raw(Block(expr));
  graphrec::Base base;
  base.Rect(0, 0, 20, 20);
  return graphrec::Object(DRAW_CODE_MULDIS, base, b);
}

// With states 0, 1, 2 the value 1.5 passes over 0 and 1, which are below it, and stops at index 2.
// For 5.0 every state is below, so the last index is taken.
TEST(StateRule, FirstValueNotBelowElseTheLast) {
  const std::vector<float> states = {0.0f, 1.0f, 2.0f};
  const struct {
    float value;
    std::int32_t state;
  } rows[] = {{1.5f, 2}, {5.0f, 2}, {-3.0f, 0}, {1.0f, 1}, {0.0f, 0}, {0.5f, 1}};
  for (const auto& row : rows) EXPECT_EQ(row.state, PickState(states, row.value)) << row.value;
  // An empty list has no valid index, hence -1; a single state is picked even for a value far
  // above it.
  EXPECT_EQ(-1, PickState({}, 1.0f));
  EXPECT_EQ(0, PickState({7.0f}, 100.0f));
}

class MulStateTest : public ControlRunTest {};

TEST_F(MulStateTest, ButtonLoadsAndStepsThroughItsStates) {
  auto b = LoadAs<CDrawMulBtn>(MulButtonRecord(f, 2, {0.0f, 1.0f, 2.0f}));
  ASSERT_TRUE(b);
  EXPECT_EQ(3u, b->m_arrPictures.size());
  EXPECT_EQ(LIST_REFRESH | LIST_MOUSE, b->m_nListFlags);
  EXPECT_EQ(1, b->m_bVisible);
  ASSERT_EQ(0u, centre.SetFloatValue(f, 1.5f));
  EXPECT_EQ(1, b->Update(nullptr, 0));
  EXPECT_EQ(2, b->m_nState);
  EXPECT_EQ(0, b->Update(nullptr, 0));  // unchanged
  // The button stands on the last state, so the click wraps to index 0 and writes that state's
  // value, 0.0, to the object.
  EXPECT_EQ(1, b->Update(nullptr, kReasonClick));
  EXPECT_EQ(0, b->m_nState);
  EXPECT_EQ(0.0f, Float(f));
  EXPECT_EQ(1, b->Update(nullptr, kReasonClick));
  EXPECT_EQ(1.0f, Float(f));
}

TEST_F(MulStateTest, IntegerObjectWithAFractionalState) {
  auto b = LoadAs<CDrawMulBtn>(MulButtonRecord(i, 1, {0.0f, 2.7f, 5.0f}));
  ASSERT_TRUE(b);
  EXPECT_EQ(0, b->Update(nullptr, 0));  // 0 equals the start value
  // The click moves to index 1 and writes 2.7, which the integer object holds as 2.
  EXPECT_EQ(1, b->Update(nullptr, kReasonClick));
  EXPECT_EQ(1, b->m_nState);
  EXPECT_EQ(2, Int(i));
  EXPECT_EQ(1, b->Update(nullptr, 0));  // reads 2.0, not 2.7
  EXPECT_EQ(2.0f, b->m_fValue);
  EXPECT_EQ(1, b->m_nState);
  // The next click goes on from index 1 to 2 although the object holds 2 and not 2.7, so
  // truncation does not trap the button on one state.
  EXPECT_EQ(1, b->Update(nullptr, kReasonClick));
  EXPECT_EQ(2, b->m_nState);
  EXPECT_EQ(5, Int(i));
}

TEST_F(MulStateTest, StringTypesAndEmptyListsAreRefused) {
  // The condition is constantly true, so a button that evaluated it would become visible; staying
  // hidden proves that the string type ends the update first.
  auto b = LoadAs<CDrawMulBtn>(MulButtonRecord(s, 3, {0.0f, 1.0f}, Constant(1.0f)));
  ASSERT_TRUE(b);
  EXPECT_EQ(0, b->m_bVisible);
  EXPECT_EQ(0, b->Update(nullptr, kReasonClick));
  EXPECT_EQ(0, b->Update(nullptr, 0));
  EXPECT_EQ(0, b->m_bVisible);  // the condition is never reached
  auto e = LoadAs<CDrawMulBtn>(MulButtonRecord(f, 2, {}));
  ASSERT_TRUE(e);
  EXPECT_EQ(0, e->Update(nullptr, kReasonClick));
  // A button without data object only follows its condition.
  auto c = LoadAs<CDrawMulBtn>(MulButtonRecord(-1, 2, {0.0f}, Constant(1.0f)));
  ASSERT_TRUE(c);
  // The change from hidden to shown counts as a redraw; the second update finds the visibility
  // unchanged and answers 0.
  EXPECT_EQ(1, c->Update(nullptr, 0));
  EXPECT_EQ(1, c->m_bVisible);
  EXPECT_EQ(0, c->Update(nullptr, 0));
}

TEST_F(MulStateTest, DisplayAnimatesOnItsPhaseWhileTheExpressionIsNonZero) {
  auto d = LoadAs<CDrawMulDis>(DisplayRecord(1, 1, {0.0f, 1.0f, 2.0f}, ReadsFloat(f)));
  ASSERT_TRUE(d);
  EXPECT_EQ(LIST_PHASE2, d->m_nListFlags);
  // The expression still reads 0, so the animation stands on state 0.
  EXPECT_EQ(0, d->Update(nullptr, 0));
  EXPECT_EQ(0, d->m_nState);
  ASSERT_EQ(0u, centre.SetFloatValue(f, 3.0f));
  // The value 3.0 only switches the animation on. Picked by value it would give state 2 each time;
  // instead the state advances by one per update and wraps after the third.
  const std::int32_t expected[] = {1, 2, 0, 1};
  for (std::int32_t state : expected) {
    EXPECT_EQ(1, d->Update(nullptr, 0));
    EXPECT_EQ(state, d->m_nState);
  }
}

TEST_F(MulStateTest, DisplayListFlagsByModeAndSpeed) {
  const struct {
    std::int32_t animate, speed, flags;
  } rows[] = {{0, 2, LIST_REFRESH}, {1, 0, LIST_PHASE1}, {1, 1, LIST_PHASE2}, {5, 2, LIST_PHASE3}};
  for (const auto& row : rows) {
    auto d = LoadAs<CDrawMulDis>(DisplayRecord(row.animate, row.speed, {0.0f}, Constant(0.0f)));
    ASSERT_TRUE(d);
    EXPECT_EQ(row.flags, d->m_nListFlags) << row.animate << " " << row.speed;
  }
}

TEST_F(MulStateTest, DisplayByValueAndItsCondition) {
  auto d = LoadAs<CDrawMulDis>(DisplayRecord(0, 0, {0.0f, 1.0f, 2.0f}, ReadsFloat(f), ReadsFloat(g)));
  ASSERT_TRUE(d);
  EXPECT_EQ(0, d->m_bVisible);
  ASSERT_EQ(0u, centre.SetFloatValue(f, 1.5f));
  // While hidden, the display does not take the value: 1.5 would pick state 2, yet the state stays
  // 0.
  EXPECT_EQ(0, d->Update(nullptr, 0));  // stays hidden
  EXPECT_EQ(0, d->m_nState);
  ASSERT_EQ(0u, centre.SetFloatValue(g, 1.0f));
  // Showing takes an update of its own, so the new state appears only on the following one.
  EXPECT_EQ(1, d->Update(nullptr, 0));  // shown
  EXPECT_EQ(1, d->Update(nullptr, 0));  // picks state 2
  EXPECT_EQ(2, d->m_nState);
  EXPECT_EQ(0, d->Update(nullptr, 0));  // the value kept: nothing to redraw
}

TEST_F(MulStateTest, DrawsThePictureOfTheState) {
  auto b = LoadAs<CDrawMulBtn>(MulButtonRecord(f, 2, {0.0f, 1.0f}));
  ASSERT_TRUE(b);
  CSurface surface(30, 30, 0x00FF00FF);
  CDC dc(&surface);
  // The state is set directly, so drawing is tested apart from Update and the data object.
  b->m_nState = 1;
  b->Draw(&dc, nullptr);
  EXPECT_TRUE(RectIs(BoxOf(dc, 0x000020, 30, 30), CRect(0, 0, 20, 20)));  // stretched
  b->m_bUnscaled = 1;
  b->m_nState = 0;
  // Refilling the surface removes the previous picture, whose pixels would otherwise count in the
  // next check.
  surface.Resize(30, 30, 0x00FF00FF);
  b->Draw(&dc, nullptr);
  // Its own size, copied from the bitmap's origin, its lower-left corner.
  EXPECT_TRUE(RectIs(BoxOf(dc, 0x000010, 30, 30), CRect(0, 16, 4, 20)));
  b->m_nState = 5;  // no such picture: nothing
  surface.Resize(30, 30, 0x00FF00FF);
  b->Draw(&dc, nullptr);
  EXPECT_EQ(0x00FF00FFu, dc.GetPixel(1, 1));
}

TEST_F(MulStateTest, APictureCountBeyondTheBytesIsRefused) {
  CTestBytes b;
  // The fields run as in MulButtonRecord up to the picture count, but the tail ends right after
  // it, with no picture bytes behind the 100000.
  b.I32(f).I32(2).Str("x").I32(0).Str("y").I32(0).I32(0).I32(100000);
  graphrec::Base base;
  Loaded l = LoadControl(graphrec::Object(DRAW_CODE_MULBTN, base, b));
  EXPECT_EQ(nullptr, l.obj);
  EXPECT_NE("", l.fault);
}

// Damaged copies of the record load or are refused, and what loads draws,
// updates and takes the mouse, at extreme values too.
TEST_F(MulStateTest, DamagedRecordsLoadOrAreRefusedCleanly) {
  // Both starting records are well formed, with pictures and states filled in; the display adds an
  // expression block and runs animated.
  FuzzControlRecord("multi-state button", MulButtonRecord(f, 2, {0.0f, 1.0f, 2.0f}), 0x5EED0206u);
  FuzzControlRecord("multi-state display", DisplayRecord(1, 1, {0.0f, 1.0f}, ReadsFloat(f)), 0x5EED0207u);
}

}  // namespace
