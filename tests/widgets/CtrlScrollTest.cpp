/*
 * Sends mouse and key messages to a scroll bar control and compares the WM_VSCROLL and WM_HSCROLL
 * messages that reach its parent window. The fixture owns both windows: the parent records what it
 * receives, and Scrolls() turns that record into comparable values and empties it, so one check
 * does not see what an earlier one has read. The bar reports what the user asks for but leaves its
 * own position alone until SetScrollPos or SetScrollInfo is called, which is why several tests
 * check both the messages and the position. Pixel values in the tests follow from the 17 x 117 bar
 * that MakeVertical() builds.
 */
#include "widgets/CtrlScroll.h"

#include <gtest/gtest.h>

#include <vector>

#include "os/Clock.h"
#include "widgets/CtrlCommon.h"
#include "gdi/GdiObjects.h"
#include "widgets/DlgTestSupport.h"
#include "gdi/Surface.h"
#include "ui/VirtualKeys.h"

using dlgtest::At;
using testsupport::Rect;
using testsupport::TestWnd;

namespace {

struct Scroll {
  UINT message;
  int code;
  int pos;
  bool operator==(const Scroll& o) const { return message == o.message && code == o.code && pos == o.pos; }
};

class CtrlScrollTest : public dlgtest::UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    parent.MakeTop(Rect(0, 0, 300, 200));
  }
  // A vertical bar 17 x 117: arrows of 17, a track of 83 pixels.
  void MakeVertical(DWORD style = 0) {
    // Mouse positions in the tests are relative to the bar, so its place at (10, 10) in the parent
    // matters just to the test that reads pixels.
    bar.Create(WS_VISIBLE | SBS_VERT | style, Rect(10, 10, 27, 127), parent.GetSafeHwnd(), 77);
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    // nMax is inclusive: 0..99 is 100 positions, and a page of 20 leaves 99 - 20 + 1 = 80 as the
    // last position that can be set.
    info.nMax = 99;
    info.nPage = 20;
    info.nPos = 0;
    bar.SetScrollInfo(info);
  }
  // Reading empties the parent's whole record, so a call whose result is dropped serves to forget
  // the messages of a preparing step.
  std::vector<Scroll> Scrolls() {
    std::vector<Scroll> out;
    for (const testsupport::WindowMessage& m : parent.messages) {
      if (m.message != WM_VSCROLL && m.message != WM_HSCROLL) continue;
      // A scroll bar control names itself in lParam, which lets a parent tell several bars apart.
      EXPECT_EQ(reinterpret_cast<HWND>(m.lParam), bar.GetSafeHwnd());
      // The position travels in the upper 16 bits of wParam, and the signed cast keeps a negative
      // one negative: 0xFFFD reads as -3, not 65533.
      out.push_back({m.message, LOWORD(m.wParam), static_cast<std::int16_t>(HIWORD(m.wParam))});
    }
    parent.messages.clear();
    return out;
  }
  void Down(int x, int y) { bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(x, y)); }
  // The move carries MK_LBUTTON because the bar takes a move without it as the end of a drag.
  void Move(int x, int y) { bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(x, y)); }
  void Up(int x, int y) { bar.SendMessage(WM_LBUTTONUP, 0, At(x, y)); }

  TestWnd parent;
  CScrollBar bar;
};

TEST_F(CtrlScrollTest, TheThumbIsSizedByThePageAndPlacedByThePosition) {
  MakeVertical();
  // Track 17..100 (83 pixels), thumb 83 * 20 / 100 = 16 pixels.
  RECT thumb = bar.GetPartRect(CScrollBar::Part::kThumb);
  EXPECT_EQ(thumb.top, 17);
  EXPECT_EQ(thumb.bottom, 33);
  EXPECT_EQ(bar.GetScrollLimit(), 80);
  bar.SetScrollPos(80);
  thumb = bar.GetPartRect(CScrollBar::Part::kThumb);
  EXPECT_EQ(thumb.bottom, 100);  // the last position puts the thumb at the track's end
  bar.SetScrollPos(40);
  // The thumb's top has 83 - 16 = 67 free pixels for 80 positions. Position 40 gives 40 * 67 / 80
  // = 33 in whole numbers, so the thumb covers 50..66 and y = 20 below lies in the trough above
  // it.
  EXPECT_EQ(bar.GetPartRect(CScrollBar::Part::kThumb).top, 17 + 40 * 67 / 80);
  EXPECT_EQ(bar.HitTest(testsupport::Pt(8, 5)), CScrollBar::Part::kLineUp);
  EXPECT_EQ(bar.HitTest(testsupport::Pt(8, 20)), CScrollBar::Part::kPageUp);
  EXPECT_EQ(bar.HitTest(testsupport::Pt(8, 110)), CScrollBar::Part::kLineDown);
}

TEST_F(CtrlScrollTest, PositionsAreClampedToTheRangeLessOnePage) {
  MakeVertical();
  // The return value is the position before the call, here the 0 from MakeVertical(), not the
  // clamped new one.
  EXPECT_EQ(bar.SetScrollPos(500), 0);
  EXPECT_EQ(bar.GetScrollPos(), 80);
  bar.SetScrollPos(-3);
  EXPECT_EQ(bar.GetScrollPos(), 0);
  SCROLLINFO info;
  info.fMask = SIF_PAGE | SIF_POS;
  info.nPage = 1000;  // more than the range: cut to it
  info.nPos = 50;
  // A page cut to all 100 positions leaves a limit of 99 - 100 + 1 = 0, so the requested 50 ends
  // at 0 and there is nothing to scroll.
  EXPECT_EQ(bar.SetScrollInfo(info), 0);
  EXPECT_EQ(bar.GetPage(), 100u);
  EXPECT_FALSE(bar.CanScroll());
  SCROLLINFO out;
  ASSERT_TRUE(bar.GetScrollInfo(&out));
  EXPECT_EQ(out.nMax, 99);
  EXPECT_EQ(out.nPage, 100u);
}

TEST_F(CtrlScrollTest, ArrowAndTroughClicksAreReportedToTheParentAndTheBarDoesNotMoveItself) {
  MakeVertical();
  bar.SetScrollPos(40);
  Down(8, 110);
  Up(8, 110);
  Down(8, 5);
  Up(8, 5);
  Down(8, 95);  // the trough below the thumb
  Up(8, 95);
  Down(8, 18);  // above it
  Up(8, 18);
  // Arrow and trough messages carry 0 instead of the position 40; the owner works out the new
  // position itself. Each press is closed by its own SB_ENDSCROLL.
  const std::vector<Scroll> expected = {
      {WM_VSCROLL, SB_LINEDOWN, 0}, {WM_VSCROLL, SB_ENDSCROLL, 0}, {WM_VSCROLL, SB_LINEUP, 0},
      {WM_VSCROLL, SB_ENDSCROLL, 0}, {WM_VSCROLL, SB_PAGEDOWN, 0}, {WM_VSCROLL, SB_ENDSCROLL, 0},
      {WM_VSCROLL, SB_PAGEUP, 0},    {WM_VSCROLL, SB_ENDSCROLL, 0}};
  EXPECT_EQ(Scrolls(), expected);
  EXPECT_EQ(bar.GetScrollPos(), 40);
}

TEST_F(CtrlScrollTest, AHorizontalBarReportsWmHscroll) {
  bar.Create(WS_VISIBLE | SBS_HORZ, Rect(0, 0, 200, 17), parent.GetSafeHwnd(), 5);
  bar.SetScrollRange(0, 10);
  // On a bar 200 pixels wide, x = 195 falls in the arrow at the right end.
  Down(195, 8);
  Up(195, 8);
  const std::vector<Scroll> expected = {{WM_HSCROLL, SB_LINERIGHT, 0}, {WM_HSCROLL, SB_ENDSCROLL, 0}};
  EXPECT_EQ(Scrolls(), expected);
}

TEST_F(CtrlScrollTest, AHeldArrowRepeatsAfterTheDelayWhileThePointerStaysOnIt) {
  FakeClock clock(0, 0, 1000);
  // The fake clock has to be in place before the press, as the repeat delay is counted from there.
  ScopedClockForTests scoped(clock);
  MakeVertical();
  Down(8, 110);
  dlgtest::PumpAll();
  clock.Advance(CScrollBar::kRepeatDelay - 1);
  dlgtest::PumpAll();
  EXPECT_EQ(Scrolls().size(), 1u);  // not yet
  clock.Advance(1);
  dlgtest::PumpAll();
  // The delay has just run out and given the first repeat; one more interval gives the second. The
  // press itself was already read above, so two messages remain.
  clock.Advance(CScrollBar::kRepeatRate);
  dlgtest::PumpAll();
  EXPECT_EQ(Scrolls().size(), 2u);
  Move(8, 60);  // off the arrow: the repeats pause
  clock.Advance(CScrollBar::kRepeatRate);
  dlgtest::PumpAll();
  EXPECT_TRUE(Scrolls().empty());
  Up(8, 60);
  const std::vector<Scroll> expected = {{WM_VSCROLL, SB_ENDSCROLL, 0}};
  EXPECT_EQ(Scrolls(), expected);
  clock.Advance(1000);
  dlgtest::PumpAll();
  EXPECT_TRUE(Scrolls().empty());  // the timer is gone
}

TEST_F(CtrlScrollTest, DraggingTheThumbTracksPositionsAndEndsWithThumbPosition) {
  MakeVertical();
  Down(8, 20);  // on the thumb (17..33), 3 pixels below its top
  EXPECT_EQ(bar.GetPressedPart(), CScrollBar::Part::kThumb);
  // 34 * 80 / 67 is 40.6, which rounds to 41.
  Move(8, 20 + 34);  // 34 of the 67 free pixels: 40.6 positions, rounded
  EXPECT_EQ(bar.GetTrackPos(), 41);
  Move(8, 500);  // beyond the end: the last position
  Up(8, 500);
  const std::vector<Scroll> expected = {{WM_VSCROLL, SB_THUMBTRACK, 41},
                                        {WM_VSCROLL, SB_THUMBTRACK, 80},
                                        {WM_VSCROLL, SB_THUMBPOSITION, 80},
                                        {WM_VSCROLL, SB_ENDSCROLL, 0}};
  EXPECT_EQ(Scrolls(), expected);
  EXPECT_EQ(bar.GetScrollPos(), 0);  // until the owner sets it
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(CtrlScrollTest, LosingTheCaptureEndsADragWithoutAPosition) {
  MakeVertical();
  Down(8, 20);
  Move(8, 40);
  Scrolls();
  // Taking the capture away abandons the drag: the owner gets SB_ENDSCROLL but no
  // SB_THUMBPOSITION, so no final position is reported.
  ReleaseCapture();
  const std::vector<Scroll> expected = {{WM_VSCROLL, SB_ENDSCROLL, 0}};
  EXPECT_EQ(Scrolls(), expected);
  EXPECT_EQ(bar.GetPressedPart(), CScrollBar::Part::kNone);
}

// A release the bar never saw: the first move without the button ends the
// drag where the thumb was, and the bare pointer tracks nothing after it.
TEST_F(CtrlScrollTest, AMoveWithoutTheButtonEndsADragAndTracksNothing) {
  MakeVertical();
  Down(8, 20);
  Move(8, 20 + 34);
  Scrolls();
  bar.SendMessage(WM_MOUSEMOVE, 0, At(8, 90));
  bar.SendMessage(WM_MOUSEMOVE, 0, At(8, 30));
  // The reported 41 comes from the last move with the button held, 34 pixels down; neither y = 90
  // nor y = 30 counts. Unlike a lost capture, this end does report a position.
  const std::vector<Scroll> expected = {{WM_VSCROLL, SB_THUMBPOSITION, 41}, {WM_VSCROLL, SB_ENDSCROLL, 0}};
  EXPECT_EQ(Scrolls(), expected);
  EXPECT_EQ(bar.GetPressedPart(), CScrollBar::Part::kNone);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(CtrlScrollTest, KeysOfAFocusedBarScrollAndTheKeyUpEndsTheScroll) {
  MakeVertical(WS_TABSTOP);
  Down(8, 110);
  Up(8, 110);
  EXPECT_EQ(GetFocus(), bar.GetSafeHwnd());  // a tab stop takes the focus on a click
  Scrolls();
  // Four key presses are followed by a single key-up, so one SB_ENDSCROLL closes them all.
  for (UINT vk : {VK_NEXT, VK_HOME, VK_END, VK_UP}) bar.SendMessage(WM_KEYDOWN, vk);
  bar.SendMessage(WM_KEYUP, VK_UP);
  const std::vector<Scroll> expected = {{WM_VSCROLL, SB_PAGEDOWN, 0}, {WM_VSCROLL, SB_TOP, 0},
                                        {WM_VSCROLL, SB_BOTTOM, 0},   {WM_VSCROLL, SB_LINEUP, 0},
                                        {WM_VSCROLL, SB_ENDSCROLL, 0}};
  EXPECT_EQ(Scrolls(), expected);
  // By asking for the arrow keys the bar keeps a dialog from using them to move the focus.
  EXPECT_EQ(bar.SendMessage(WM_GETDLGCODE), DLGC_WANTARROWS);
}

TEST_F(CtrlScrollTest, ADisabledBarOrArrowAndABarWithNothingToScrollReportNothing) {
  MakeVertical();
  bar.EnableScrollBar(ESB_DISABLE_DOWN);
  Down(8, 110);
  Up(8, 110);
  EXPECT_TRUE(Scrolls().empty());
  Down(8, 5);  // the other arrow still works
  Up(8, 5);
  EXPECT_EQ(Scrolls().size(), 2u);
  bar.EnableScrollBar(ESB_ENABLE_BOTH);
  bar.EnableWindow(FALSE);
  Down(8, 110);
  bar.SendMessage(WM_KEYDOWN, VK_DOWN);
  EXPECT_TRUE(Scrolls().empty());
  EXPECT_EQ(bar.GetPartRect(CScrollBar::Part::kThumb).bottom, 0);  // no thumb
  bar.EnableWindow(TRUE);
  bar.SetScrollRange(0, 5);
  SCROLLINFO info;
  info.fMask = SIF_PAGE;
  // 0..5 is six positions, so a page of 6 shows them all and the limit is 5 - 6 + 1 = 0.
  info.nPage = 6;
  bar.SetScrollInfo(info);
  Down(8, 110);
  Up(8, 110);
  EXPECT_TRUE(Scrolls().empty());
}

// The thumb's dark lower edge is drawn where the position puts it, and
// nowhere else in the track.
TEST_F(CtrlScrollTest, TheThumbIsDrawnAtItsPosition) {
  MakeVertical();
  auto darkRows = [&]() {
    dlgtest::PumpAll();
    CSurface picture;
    EXPECT_TRUE(GetWindowPicture(parent.GetSafeHwnd(), &picture));
    std::vector<int> rows;
    // Scans one column through the middle of the bar, over the track rows 17..99. The picture is
    // the parent's, hence the 10 added to both coordinates.
    for (int y = 17; y < 100; ++y) {
      if (picture.GetPixel(10 + 8, 10 + y) == GetSysColor(COLOR_3DDKSHADOW)) rows.push_back(y);
    }
    return rows;
  };
  // The thumb covers 17..33 with the bottom excluded, so its last row is 32; at position 80 it
  // covers 84..100 and ends on row 99.
  EXPECT_EQ(darkRows(), std::vector<int>{32});
  bar.SetScrollPos(80);
  EXPECT_EQ(darkRows(), std::vector<int>{99});
  bar.EnableWindow(FALSE);
  EXPECT_TRUE(darkRows().empty());
}

}  // namespace
