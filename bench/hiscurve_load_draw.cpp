// The history curve loading and drawing a window of four pens over 100,000
// stored records (one a second), from an in-memory table query.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "curves/DrawHisPic.h"
#include "gdi/Dc.h"
#include "gdi/Surface.h"
#include "os/Collections.h"
#include "os/OleDateTime.h"
#include "os/Variant.h"
#include "storage/HisQuerySource.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"

namespace {

// Sizes both the table and the curve's window, so a change here keeps the two matched.
constexpr int kRecords = 100000;

// Records from 2021-01-01 00:00:00, one a second, a float per field.
class MemoryTable : public IHisTableSource {
public:
  MemoryTable() : m_base(static_cast<DATE>(COleDateTime(2021, 1, 1, 0, 0, 0))) {}
  // Fills the result column by column in step: each accepted record adds its time to column 0 and
  // one float to every further field's column, so row n lines up across all columns. The scan
  // stops once maxRecords rows have matched.
  int QueryTable(const CString&, const CStringArray& fields, const COleDateTime& start, const COleDateTime& end,
                 const HisQueryConditionList&, CQueryResult& result, QuerySettings& settings) override {
    settings.matchCount = 0;
    for (int r = 0; r < kRecords && settings.matchCount < settings.maxRecords; ++r) {
      const DATE t = m_base + r / 86400.0;
      // The slack of 1e-7 day, about 9 ms, keeps rounding in the day fractions from dropping a
      // record at either edge, yet is far below the one-second spacing.
      if (t < static_cast<DATE>(start) - 1e-7 || t > static_cast<DATE>(end) + 1e-7) continue;
      COleVariant time;
      time.SetDate(t);
      result[0].AddTail(time);
      // Values stay within 0 to 99, inside the pens' range of 0 to 100; record 30 gives 30, 60, 90
      // and 20 for fields 1 to 4.
      for (int f = 1; f < fields.GetSize(); ++f) result[f].AddTail(COleVariant(static_cast<float>((r * f) % 100)));
      ++settings.matchCount;
    }
    return 1;
  }
  double GetQueryInterval() override { return -1.0; }
  bool IsReady() override { return true; }

private:
  DATE m_base;
};

void Configure(CDrawHisPic& curve, MemoryTable& table) {
  // The curve gets a bare pointer, so the table must outlive it.
  curve.m_query.services.tables = &table;
  curve.m_rcPos = CRect(0, 0, 800, 600);
  curve.m_strGroup = "G";
  curve.m_strTimeField = "VEXO_Time";
  curve.m_nTimeMajor = 6;
  curve.m_nTimeMinor = 2;
  curve.m_nValueMajor = 4;
  curve.m_nValueMinor = 2;
  // 100,000 records one second apart span 99,999 seconds.
  curve.m_nLength = kRecords - 1;
  curve.m_nLengthUnit = 0;
  curve.m_nStartMode = 99;
  curve.m_bButtons = curve.m_bHandles = curve.m_bCursor = 1;
  for (int p = 0; p < 4; ++p) {
    HisCurveItem pen;
    pen.content.Format("F%d", p);
    pen.minText = "0";
    pen.maxText = "100";
    pen.UpdatePenRange();
    // Shifting by four bits per pen gives four distinct colours: 0x0000FF, 0x000FF0, 0x00FF00 and
    // 0x0FF000.
    pen.line.lopnColor = 0x0000FFu << (p * 4);
    curve.m_arrPens.push_back(pen);
  }
  curve.PrepareAxes();
}

void BM_HisCurveLoadAndDraw(benchmark::State& state) {
  MemoryTable table;
  CSurface surface(800, 600);
  CDC dc(&surface);
  for (auto _ : state) {
    // A fresh curve per iteration carries no records over; its configuration is therefore part of
    // the measured time.
    CDrawHisPic curve;
    Configure(curve, table);
    curve.m_tStart = COleDateTime(2021, 1, 1, 0, 0, 0);
    // Ends exactly on the last record, 2021-01-02 03:46:39.
    curve.m_tEnd = hiscurve::AddSeconds(curve.m_tStart, kRecords - 1);
    curve.QueryGridRecords();
    curve.Draw(&dc, nullptr);
    benchmark::DoNotOptimize(curve.m_arrTimes.size());
  }
  // Counts records, not pen values, so the rate is not multiplied by the four pens.
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_HisCurveLoadAndDraw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
