// A dial gauge in a window of a non-default background colour, on the real
// frame: the gauge's face image is filled with the window's background, so
// the corners of its rectangle outside the round scale show that colour.
#include <gtest/gtest.h>

#include "WindowRunSupport.h"
#include "controls/ControlRecords.h"
#include "rtdb/CentreTestSupport.h"
#include "support/CodeWords.h"
#include "support/WindowEntryWriter.h"

namespace frm_test {
namespace {

constexpr COLORREF kWindowBack = RGB(0, 90, 160);
constexpr COLORREF kNeedle = RGB(0, 0, 255);
constexpr COLORREF kSector = RGB(0, 255, 0);
const CRect kGauge(20, 20, 120, 120);

class DialWindowRunTest : public WindowRunFixture {};

TEST_F(DialWindowRunTest, TheDialsFaceTakesTheWindowsBackgroundColour) {
  wndrec::Window w;
  w.id = 1;
  w.name = "Dial";
  w.background = kWindowBack;
  w.objects = {ctltest::GaugeRecord(kGauge, kNeedle, kSector, FloatExpr(Code().ReadFloat(0)))};
  RunWindow(centre_test::DataCentreEntry(0, {DataObject("Level", 0, 2, "40")}), w.Bytes());

  const PngSnapshot shot = Snapshot();
  // The four corners of the gauge lie outside its circle.
  const CRect corners[] = {CRect(kGauge.left, kGauge.top, kGauge.left + 6, kGauge.top + 6),
                           CRect(kGauge.right - 6, kGauge.top, kGauge.right, kGauge.top + 6),
                           CRect(kGauge.left, kGauge.bottom - 6, kGauge.left + 6, kGauge.bottom),
                           CRect(kGauge.right - 6, kGauge.bottom - 6, kGauge.right, kGauge.bottom)};
  for (const CRect& corner : corners) {
    EXPECT_EQ(CountIn(shot, kWindowBack, corner), 36) << corner.left << "," << corner.top;
    EXPECT_EQ(CountIn(shot, RGB(255, 255, 255), corner), 0) << corner.left << "," << corner.top;
  }
  // The gauge itself is drawn over the face: its scale covers part of it.
  EXPECT_LT(CountIn(shot, kWindowBack, kGauge), kGauge.Width() * kGauge.Height());
}

}  // namespace
}  // namespace frm_test
