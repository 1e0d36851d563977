// One refresh pass of a free table of 1,000 expression cells (50 rows of 20
// columns, every cell a numeric expression shown with two decimals), against
// a data face whose values change on every pass so that every text changes.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "os/CString.h"
#include "os/Collections.h"
#include "tables/DrawGrid.h"
#include "tables/TableData.h"

namespace {

class PassData : public ITableData {
public:
  std::uint32_t EvalExpression(const CByteArray&, float& out) override {
    // The pass number plus a quarter step from 0 to 1.5. With 1,000 calls a pass, and 1000 % 7 =
    // 6, the step of a given call position also moves: the first call gives 1.25 in pass 1 and, as
    // call 1001, 2.00 in pass 2. Quarters show fully in two decimals.
    out = static_cast<float>(m_pass) + 0.25f * static_cast<float>(++m_calls % 7);
    return 0;
  }
  std::uint32_t EvalStringExpression(const CByteArray&, CString&) override { return 7; }
  int GetNumberByName(const CString&, double&) override { return 0; }
  std::uint32_t SetIntValue(std::int32_t, std::int32_t) override { return 0; }
  std::uint32_t SetFloatValue(std::int32_t, float) override { return 0; }
  std::uint32_t SetStringValue(std::int32_t, const CString&) override { return 0; }
  std::int32_t GetPageNumber() override { return 0; }
  void NextPass() { ++m_pass; }

private:
  std::int32_t m_pass = 0;
  std::uint32_t m_calls = 0;
};

void BM_FreeTableRefresh(benchmark::State& state) {
  constexpr int kRows = 50, kColumns = 20;
  PassData data;
  CDrawGrid grid;
  // The data is declared before the grid and so destroyed after it, which keeps this pointer valid
  // for the grid's whole life.
  grid.SetData(&data);
  CByteArray code(8);
  // Low byte first this is the word 0xFF000010, which the history table benchmark uses for a float
  // expression. PassData ignores the code itself.
  code[0] = 0x10, code[1] = 0x00, code[2] = 0x00, code[3] = 0xFF;
  // Bottoms are running positions, not heights: 20, 40, up to 1000.
  for (int r = 0; r < kRows; ++r) grid.m_grid.m_rowBottoms.push_back(20 * (r + 1));
  grid.m_grid.m_rowPens.resize(kRows);
  for (int c = 0; c < kColumns; ++c) {
    auto column = std::make_unique<CGridCol>();
    column->m_nRight = 40 * (c + 1);
    for (int r = 0; r < kRows; ++r) {
      auto cell = std::make_unique<CGridCell>();
      cell->m_strText = "2|1";
      // The rule is derived from the text, so the text has to be set first.
      cell->DeriveDisplayRule();
      cell->m_code = code;
      column->m_cells.push_back(std::move(cell));
    }
    grid.m_grid.m_columns.push_back(std::move(column));
  }
  for (auto _ : state) {
    data.NextPass();
    benchmark::DoNotOptimize(grid.Update(nullptr, 0));
  }
  // Counts cells, 1,000 per pass, so the reported rate is cells per second.
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(BM_FreeTableRefresh);

}  // namespace

BENCHMARK_MAIN();
