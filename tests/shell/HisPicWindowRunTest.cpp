// A run of a project whose data group is saved to the run database, with two
// hours of stored records a minute apart, and a window holding a history
// curve of the group's last hour: the curve shows the stored values in a PNG
// snapshot of the frame, and a click on its "back a whole window" button
// reloads the hour before, which the snapshot shows lower on the plot.
#include <gtest/gtest.h>

#include <ctime>

#include "WindowRunSupport.h"
#include "curves/DrawHisPic.h"
#include "curves/HisPicRecords.h"
#include "rtdb/CentreTestSupport.h"
#include "rtdb/RtdbTypes.h"
#include "storage/MassDataCentre.h"
#include "storage/RunDatabase.h"
#include "storage/RunDatabaseStorage.h"
#include "support/WindowEntryWriter.h"

namespace frm_test {
namespace {

constexpr COLORREF kPen = RGB(0, 0, 255);
constexpr std::int32_t kGroup = 0, kLevel = 1, kCount = 2;
const CRect kCurve(10, 10, 610, 450);
constexpr int kStoredMinutes = 120;

CByteArray SavedGroupCentre() {
  centre_test::ObjectRecordSpec group;
  group.dataId = kGroup;
  group.type = rtdb::kTypeGroup;
  group.name = "Tank";
  group.saveMode = 1;
  group.savePeriod = 3600;
  group.members = {kLevel, kCount};
  centre_test::ObjectRecordSpec level;
  level.dataId = kLevel;
  level.type = rtdb::kTypeFloat;
  level.name = "level";
  centre_test::ObjectRecordSpec count;
  count.dataId = kCount;
  count.type = rtdb::kTypeInteger;
  count.name = "count";
  return centre_test::DataCentreEntry(kCount, {group, level, count}, 1);
}

// The curve of the group's level over the last hour (start mode 1), with the
// paging buttons and neither cursor nor handles.
CTestBytes CurveWindow() {
  hisrec_test::HisPicRec rec;
  rec.group = "Tank";
  rec.startMode = 1;
  rec.length = 1;
  rec.unit = 2;
  rec.cursor = 0;
  rec.handles = 0;
  hisrec_test::PenRec pen;
  pen.content = "level";
  pen.color = kPen;
  rec.pens = {pen};
  rec.choices = {"level", "count"};  // a pen of no choice is hidden
  wndrec::Window w;
  w.id = 1;
  w.name = "Trend";
  w.objects = {hisrec_test::HisPicRecord(rec, kCurve)};
  return w.Bytes();
}

class HisPicWindowRunTest : public WindowRunFixture {
protected:
  // Records from two hours ago up to now, one a minute: level m / 2 at
  // minute m, count 1000 + m.
  void StoreHistory() {
    IRunDatabaseStorage* storage = m_frame->GetRunDatabaseMember().GetStorage();
    ASSERT_NE(storage, nullptr);
    for (int m = 0; m <= kStoredMinutes; ++m) {
      const auto seconds = static_cast<std::int32_t>(m_now - (kStoredMinutes - m) * 60);
      const CByteArray record = CTestBytes().I32(seconds).I32(0).F32(m / 2.0f).I32(1000 + m).Array();
      std::int32_t number = 0;
      ASSERT_EQ(0, storage->WriteRecord(CString("Tank"), number, record, 0)) << m;
    }
  }
  CDrawHisPic* Curve() const { return dynamic_cast<CDrawHisPic*>(m_frame->GetCurrentDoc()->GetDrawObjectAt(0)); }
  // The mean row of the pen's pixels inside the plot; -1 without any.
  double MeanPenRow(const PngSnapshot& shot, const CRect& plot) const {
    const POINT o = ViewInFrame();
    double sum = 0;
    int n = 0;
    for (int y = plot.top; y < plot.bottom; ++y)
      for (int x = plot.left; x < plot.right; ++x)
        if (shot.At(o.x + x, o.y + y) == kPen) {
          sum += y;
          ++n;
        }
    return n == 0 ? -1.0 : sum / n;
  }
  // The row of a level on the plot (0 at the bottom, 100 at the top).
  static double RowOf(const CRect& plot, double level) { return plot.bottom - (plot.Height() * level / 100.0); }

  std::time_t m_now = std::time(nullptr);
};

TEST_F(HisPicWindowRunTest, TheStoredHistoryShowsAndTheBackButtonReloadsTheHourBefore) {
  m_beforeOpen = [this] { StoreHistory(); };
  ASSERT_NO_FATAL_FAILURE(RunWindow(SavedGroupCentre(), CurveWindow()));
  CDrawHisPic* curve = Curve();
  ASSERT_NE(curve, nullptr);

  // The last hour: the records of minutes 60 to 120, levels 30 to 60.
  const PngSnapshot first = Snapshot();
  ASSERT_GE(curve->m_arrTimes.size(), 59u);
  ASSERT_LE(curve->m_arrTimes.size(), 61u);
  ASSERT_EQ(curve->m_arrValues.size(), 1u);
  ASSERT_EQ(curve->m_arrValues[0].size(), curve->m_arrTimes.size());
  EXPECT_GE(curve->m_arrValues[0].front(), 30.0f);
  EXPECT_EQ(curve->m_arrValues[0].back(), 60.0f);
  const CRect plot = curve->m_rcPlot;
  ASSERT_FALSE(plot.IsRectEmpty());
  const double shownRow = MeanPenRow(first, plot);
  ASSERT_GT(shownRow, 0.0) << "no pen pixels in the plot";
  // The line from level 30 to 60 lies around level 45 on average.
  EXPECT_NEAR(shownRow, RowOf(plot, 45.0), plot.Height() * 0.05);
  const DATE firstShown = curve->m_arrTimes.front();

  // The first button of the strip pages back by the whole hour.
  ASSERT_GT(curve->m_nButtonSize, 0);
  ClickAt(Centre(curve->m_rcButton));
  ASSERT_GE(curve->m_arrTimes.size(), 59u);
  ASSERT_EQ(curve->m_arrValues[0].size(), curve->m_arrTimes.size());
  // About an hour earlier (a day is 1.0).
  EXPECT_NEAR(firstShown - curve->m_arrTimes.front(), 1.0 / 24.0, 2.0 / 1440.0);
  EXPECT_LE(curve->m_arrValues[0].back(), 30.0f);
  EXPECT_LE(curve->m_arrValues[0].front(), 1.0f);

  const PngSnapshot paged = Snapshot();
  const double pagedRow = MeanPenRow(paged, plot);
  ASSERT_GT(pagedRow, 0.0) << "no pen pixels after paging";
  // Levels 0 to 30: around 15, lower on the plot.
  EXPECT_NEAR(pagedRow, RowOf(plot, 15.0), plot.Height() * 0.05);

  // The storage's view of the data centre goes with the run.
  EXPECT_NE(GetMassDataCentre(), nullptr);
  EXPECT_EQ(m_frame->OnStopRun(), 0);
  EXPECT_EQ(GetMassDataCentre(), nullptr);
}

}  // namespace
}  // namespace frm_test
