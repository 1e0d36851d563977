// A list box of 60 rows in a window on a real X server (run under
// xvfb-run): the screen shows its vertical scroll bar, the pointer, moved
// and pressed through the X test extension, drags the bar's thumb to the
// bottom, and a click then selects the last row.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gdi/Dc.h"
#include "gdi/GdiObjects.h"
#include "gdi/PngWriter.h"
#include "widgets/CtrlCommon.h"
#include "widgets/CtrlList.h"

// Last: the X headers define macros (True, None, Status ...).
#include "widgets/SdlWindowXvfbSupport.h"

using testsupport::Rect;
using testsupport::TestWnd;

namespace {

constexpr int kLeft = 120;
constexpr int kTop = 90;
// The list in the window, its rows and its bar (17 pixels wide inside the
// list's 2-pixel frame).
constexpr int kListX = 20;
constexpr int kListY = 20;
constexpr int kWidth = 160;
constexpr int kHeight = 204;  // ten whole rows
constexpr int kRow = 20;
constexpr int kFrame = 2;
constexpr int kBar = 17;
constexpr int kBarX = kListX + kWidth - kFrame - kBar / 2;
constexpr int kTrackTop = kListY + kFrame + kBar;
constexpr int kTrackBottom = kListY + kHeight - kFrame - kBar;

class ListScrollXvfbTest : public xvfbwnd::SdlWindowTest {
protected:
  void TearDown() override {
    list.reset();
    wnd.reset();
    SdlWindowTest::TearDown();
  }
  // A pixel of the window on the screen (window coordinates).
  COLORREF Pixel(int wx, int wy) { return ScreenPixel(kLeft + wx, kTop + wy); }
  void MoveTo(int wx, int wy) { x.Move(kLeft + wx, kTop + wy); }

  std::unique_ptr<TestWnd> wnd;
  std::unique_ptr<CListBox> list;
};

TEST_F(ListScrollXvfbTest, TheLastOfSixtyRowsIsSelectedByMouseThroughTheScrollBar) {
  wnd = std::make_unique<TestWnd>();
  const HWND top = wnd->MakeTop(Rect(kLeft, kTop, kLeft + 220, kTop + 250));
  list = std::make_unique<CListBox>();
  list->Create(nullptr, "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | WS_VSCROLL | WS_BORDER,
               Rect(kListX, kListY, kListX + kWidth, kListY + kHeight), top, 1068);
  list->SetItemHeight(kRow);
  for (int i = 0; i < 60; ++i) list->AddString(("recipe " + std::to_string(i)).c_str());
  ASSERT_TRUE(PumpUntil([&] { return backend->HasNativeWindow(top); }));

  // The bar's track, below the thumb, on the screen.
  const COLORREF track = GetSysColor(COLOR_SCROLLBAR);
  ASSERT_NE(track, GetSysColor(COLOR_WINDOW));
  const bool barShown = PumpUntil([&] { return Pixel(kBarX, kTrackBottom - 4) == track; });
  if (!barShown && xvfbwnd::KeepPath() != nullptr) WriteSurfacePng(screen, xvfbwnd::KeepPath());
  ASSERT_TRUE(barShown) << "no scroll bar on the screen";

  // The thumb at the track's top, dragged past the track's bottom.
  MoveTo(kBarX, kTrackTop + 3);
  Pump(50);
  x.Button(true);
  ASSERT_TRUE(PumpUntil([&] { return GetCapture() != nullptr; }));
  for (int y = kTrackTop + 3; y <= kTrackBottom + 12; y += 6) {
    MoveTo(kBarX, y);
    Pump(15);
  }
  x.Button(false);
  ASSERT_TRUE(PumpUntil([&] { return GetCapture() == nullptr && list->GetTopIndex() == 50; }))
      << "the list stands at row " << list->GetTopIndex();

  // Row 59, the tenth row shown, is clicked: it turns the highlight colour.
  const int lastRowY = kListY + kFrame + 9 * kRow + kRow / 2;
  x.Click(kLeft + kListX + 100, kTop + lastRowY);
  ASSERT_TRUE(PumpUntil([&] { return list->GetCurSel() == 59; })) << "selected " << list->GetCurSel();
  EXPECT_TRUE(PumpUntil([&] { return Pixel(kListX + 120, lastRowY) == GetSysColor(COLOR_HIGHLIGHT); }));
  if (xvfbwnd::KeepPath() != nullptr) WriteSurfacePng(screen, xvfbwnd::KeepPath());
}

}  // namespace
