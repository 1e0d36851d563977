// The update pass and the draw of a history table of 20 rows and 6 columns
// without storage blocks: the first column reads a numeric data object per
// row through a compiled expression, the other five hold formulas over the
// row's cells and a data object by name ("R3C1*2+level", ...). Each case
// counts the heap allocations through a counting global operator new of this
// program (allocs/update, allocs/draw) beside the time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "CountingAllocator.h"
#include "gdi/Dc.h"
#include "gdi/FontTextRenderer.h"
#include "gdi/Surface.h"
#include "os/Collections.h"
#include "os/CString.h"
#include "tables/HisGrid.h"
#include "tables/TableData.h"

using benchalloc::g_allocations;

namespace {

constexpr int kRows = 20;
constexpr int kColumns = 6;

// Float expressions answer a value that moves on every pass; one data
// object by name.
class PassData : public ITableData {
public:
  std::uint32_t EvalExpression(const CByteArray&, float& out) override {
    out = m_value;
    m_value += 0.25f;
    return 0;
  }
  std::uint32_t EvalStringExpression(const CByteArray&, CString&) override { return 7; }
  int GetNumberByName(const CString& name, double& value) override {
    if (name != "level") return 0;
    value = 12.5;
    return 1;
  }
  std::uint32_t SetIntValue(std::int32_t, std::int32_t) override { return 0; }
  std::uint32_t SetFloatValue(std::int32_t, float) override { return 0; }
  std::uint32_t SetStringValue(std::int32_t, const CString&) override { return 0; }
  std::int32_t GetPageNumber() override { return 0; }

private:
  float m_value = 1.0f;
};

std::unique_ptr<CHisGrid> FormulaTable(PassData& data) {
  auto grid = std::make_unique<CHisGrid>();
  for (int r = 0; r < kRows; ++r) {
    grid->m_rowBottoms.push_back(20 * (r + 1));
    grid->m_rowRecords.emplace_back();
  }
  for (int c = 0; c < kColumns; ++c) {
    auto column = std::make_unique<CHisGridCol>();
    column->m_nRight = 80 * (c + 1);
    for (int r = 0; r < kRows; ++r) {
      auto cell = std::make_unique<CHisGridCell>();
      cell->m_nDataBlockId = 0;
      cell->m_font.lfHeight = -12;
      cell->m_bottomBorder.lopnWidth.x = 1;
      cell->m_rightBorder.lopnWidth.x = 1;
      if (c == 0) {
        cell->m_nMode = CHisGridCell::kModeExpression;
        cell->m_code.SetSize(8);
        const std::uint32_t word = 0xFF000010;  // a float expression
        for (int k = 0; k < 4; ++k) cell->m_code[k] = static_cast<std::uint8_t>(word >> (8 * k));
      } else {
        cell->m_nMode = CHisGridCell::kModeFormula;
        cell->m_strFormula.Format("R%dC%d*%d+level", r + 1, c, c + 1);
      }
      column->m_cells.push_back(std::move(cell));
    }
    grid->m_columns.push_back(std::move(column));
  }
  grid->m_rcFrame = CRect(0, 0, 80 * kColumns, 20 * kRows);
  grid->m_font.lfHeight = -12;
  grid->SetData(&data);
  return grid;
}

void BM_HistoryTableUpdate(benchmark::State& state) {
  PassData data;
  auto grid = FormulaTable(data);
  for (int k = 0; k < 3; ++k) grid->Update(nullptr, 0);
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(grid->Update(nullptr, 0));
  const double passes = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  state.counters["allocs/update"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before) / passes);
}
BENCHMARK(BM_HistoryTableUpdate)->Unit(benchmark::kMicrosecond);

void BM_HistoryTableDraw(benchmark::State& state) {
  if (!GetTextRenderer()) SetTextRenderer(GetFontTextRenderer());
  PassData data;
  auto grid = FormulaTable(data);
  grid->Update(nullptr, 0);
  CSurface surface(80 * kColumns + 10, 20 * kRows + 10, 0xFFFFFF);
  CDC dc(&surface);
  for (int k = 0; k < 3; ++k) grid->Draw(&dc, nullptr);
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) {
    grid->Draw(&dc, nullptr);
    benchmark::DoNotOptimize(surface);
  }
  const double draws = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
  state.counters["allocs/draw"] = benchmark::Counter(static_cast<double>(g_allocations.load() - before) / draws);
}
BENCHMARK(BM_HistoryTableDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
