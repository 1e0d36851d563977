// The history curve's pixel-column drawing: dense and sparse data, with and
// without gaps, with a one-pixel pen and with pens that keep the per-record
// path, paint exactly the pixels the per-record drawing paints.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "HisPicRecords.h"
#include "controls/ControlHarness.h"
#include "curves/DrawHisPic.h"
#include "curves/RegisterCurves.h"
#include "gdi/Dc.h"
#include "gdi/Surface.h"
#include "os/Clock.h"
#include "os/Time.h"
#include "storage/HisQueryFakes.h"

using namespace ctltest;
using namespace hisrec_test;
using hisq::Dt;

namespace {

struct ColumnCase {
  const char* name;
  int seconds;      // between records
  int wave;         // values repeat every `wave` records
  int gapBreak;     // records missing from 10:20 to 10:25 break the line
  int penWidth;
  int penStyle;
};

class HisPicColumnDrawTest : public ControlRunTest, public ::testing::WithParamInterface<ColumnCase> {
protected:
  // Times are read in UTC on a fixed clock.
  void SetUp() override {
    EXPECT_TRUE(RegisterCurveClasses());
    // The C library picks up a changed TZ only through tzset, so each setenv or unsetenv is
    // followed by it.
    setenv("TZ", "UTC0", 1);
    tzset();
    clock.SetNow(CTime(2021, 6, 16, 12, 0, 0).GetTime());
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }

  FakeClock clock;
  // Members are destroyed in reverse order, so the scope, built on the clock, must stay declared
  // after it.
  ScopedClockForTests scope{clock};
  hisq::FakeTableSource tables;
};

TEST_P(HisPicColumnDrawTest, PaintsThePixelsOfThePerRecordDrawing) {
  const ColumnCase& c = GetParam();
  auto& records = tables.AddTable("G1", {"Temp", "Count"}).records;
  // The fixed seed gives the same noise on each run; the unsigned arithmetic wraps by definition.
  std::uint32_t seed = 7;
  for (int s = 0, k = 0; s <= 3600; s += c.seconds, ++k) {
    // Seconds 1200 to 1499 are skipped while k still advances, so the wave keeps its phase. With a
    // record each second, the hole runs from 10:19:59 to 10:25:00.
    if (c.gapBreak != 0 && s >= 20 * 60 && s < 25 * 60) continue;
    seed = seed * 1664525u + 1013904223u;
    hisq::FakeRecord r;
    r.time = Dt(2021, 6, 16, 10 + s / 3600, (s / 60) % 60, s % 60);
    // A saw wave with noise: runs of a column go up, down and back.
    r.values["Temp"] = COleVariant(static_cast<float>((k % c.wave) * 100 / c.wave + static_cast<int>(seed >> 28)));
    r.values["Count"] = COleVariant(static_cast<std::int32_t>(1000 + (seed >> 24) % 200));
    records.push_back(r);
  }
  HisPicRec rec;
  rec.choices = {"Temp", "Count"};
  for (const std::string& content : rec.choices) {
    rec.pens.emplace_back();
    rec.pens.back().content = content;
  }
  rec.pens[1].minText = "1000";
  rec.pens[1].maxText = "1200";
  rec.gapBreak = c.gapBreak;
  // The limit lies above the widest regular spacing of 60 seconds and below the hole of at least
  // 301.
  rec.gapLimit = 90;
  auto curve = LoadAs<CDrawHisPic>(HisPicRecord(rec, CRect(0, 0, 400, 300)));
  ASSERT_TRUE(curve);
  curve->m_query.services.tables = &tables;
  // The record writer stores a fixed solid pen of width 1, so the case's pen is set after loading.
  for (HisCurveItem& pen : curve->m_arrPens) {
    pen.line.lopnWidth.x = c.penWidth;
    pen.line.lopnStyle = static_cast<UINT>(c.penStyle);
  }
  curve->m_tStart = Dt(2021, 6, 16, 10);
  curve->m_tEnd = Dt(2021, 6, 16, 11);
  curve->QueryGridRecords();
  // Two empty drawings would also match, so enough records must have arrived; the sparse case
  // supplies 61.
  ASSERT_GT(curve->m_arrTimes.size(), 50u);

  // Both surfaces start with the same fill, and only the drawing flag differs between the two
  // passes.
  CSurface perRecord{400, 300, 0x00FF00FF};
  CDC perRecordDc{&perRecord};
  curve->m_bDrawEveryRecord = true;
  curve->Draw(&perRecordDc, nullptr);
  CSurface columns{400, 300, 0x00FF00FF};
  CDC columnsDc{&columns};
  curve->m_bDrawEveryRecord = false;
  curve->Draw(&columnsDc, nullptr);

  int differing = 0;
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) differing += perRecord.GetPixel(x, y) != columns.GetPixel(x, y) ? 1 : 0;
  }
  EXPECT_EQ(differing, 0) << c.name;
}

// At one record a second, 3601 records share at most 400 columns; at one a minute, 61 records
// leave columns without any.
INSTANTIATE_TEST_SUITE_P(
    DenseAndSparse, HisPicColumnDrawTest,
    ::testing::Values(ColumnCase{"dense", 1, 37, 0, 1, PS_SOLID}, ColumnCase{"dense-gaps", 1, 11, 1, 0, PS_SOLID},
                      ColumnCase{"denser", 1, 3, 0, 1, PS_SOLID}, ColumnCase{"sparse", 60, 5, 0, 1, PS_SOLID},
                      ColumnCase{"sparse-gaps", 30, 4, 1, 1, PS_SOLID}, ColumnCase{"wide", 1, 37, 0, 3, PS_SOLID},
                      ColumnCase{"dashed", 1, 37, 0, 1, PS_DASH}),
    [](const ::testing::TestParamInfo<ColumnCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name) {
        // GoogleTest allows no dashes in parameter names, so "dense-gaps" becomes "dense_gaps".
        if (ch == '-') ch = '_';
      }
      return name;
    });

}  // namespace
