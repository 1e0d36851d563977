// Drawing of the history table into a memory DC with a fixed-metrics text
// renderer: text rectangles of one and several lines, trimmed copies of the
// cell text, rules only for pens wider than 0, covered cells, the scroll
// buttons, and the printed pages of a storage block.
#include <gtest/gtest.h>

#include "gdi/SoftArc.h"
#include "storage/HisQueryFakes.h"
#include "tables/DrawHisGrid.h"
#include "tables/HisGridTestSupport.h"
#include "tables/TableDrawSupport.h"
#include "tables/TableTestSupport.h"

namespace {

using namespace dctest;
using hisrec::Cell;
using histest::FakeView;
using histest::LoadHisTable;
using histest::RegularTable;

class HisGridDrawTest : public ::testing::Test {
protected:
  void SetUp() override { SetTextRenderer(&renderer); }
  void TearDown() override { SetTextRenderer(nullptr); }
  void Load(const hisrec::Table& t) {
    ASSERT_TRUE(LoadHisTable(grid, t));
    grid.SetData(&data);
    grid.SetHistoryServices(HisQueryServices{});
  }
  const RecordingRenderer::Call* CallFor(const std::string& text) const {
    for (const auto& call : renderer.calls)
      if (call.text == text) return &call;
    return nullptr;
  }

  RecordingRenderer renderer;
  FakeTableData data;
  CHisGrid grid;
};

TEST_F(HisGridDrawTest, TallTextFillsTheCellAndOneLineIsCentred) {
  // Rows 20 and 40 high, frame at (10, 10).
  hisrec::Table t = RegularTable(2, 1, 20, 60, 10, 10, nullptr);
  t.bottoms = {20, 60};
  Load(t);
  grid.SetCellText(0, 0, "a\nb\nc");
  grid.SetCellText(1, 0, "x");
  MemoryCanvas canvas(100, 100);
  grid.Draw(&canvas.dc, nullptr);
  const auto* tall = CallFor("a\nb\nc");
  ASSERT_NE(tall, nullptr);
  // 3 lines x 12 = 36 > 20: exactly the cell's height.
  EXPECT_EQ(tall->rect, CRect(10, 10, 70, 30));
  EXPECT_EQ(tall->format, static_cast<unsigned>(DT_LEFT));
  const auto* one = CallFor("x");
  ASSERT_NE(one, nullptr);
  // One line 12 high centred on the middle 30 + 20 = 50 of rows 30..70.
  EXPECT_EQ(one->rect, CRect(10, 44, 70, 56));
}

TEST_F(HisGridDrawTest, DrawingTrimsACopyAndFormatsWithBlanksDoNotChurn) {
  data.numbers[1] = 2.5f;
  Load(RegularTable(1, 2, 20, 60, 0, 0, [](int, int c, Cell& cell) {
    cell.align = c == 0 ? 2 : 1;
    if (c == 1) {
      // "2|1": fixed point with two decimals and one blank after it.
      cell.text = "2|1";
      cell.code = ExprCode(kFloatExprWord, 1).vec();
      cell.writeBack = 1, cell.outputId = 4, cell.outputType = 3, cell.note = "n";
    }
  }));
  grid.SetCellText(0, 0, "abc \t\r\n");
  EXPECT_EQ(grid.Update(nullptr, 0), 1);
  ASSERT_EQ(grid.GetCell(0, 1)->GetText(), "2.50 ");
  MemoryCanvas canvas(200, 40);
  for (int pass = 0; pass < 3; ++pass) {
    grid.Draw(&canvas.dc, nullptr);
    EXPECT_EQ(grid.Update(nullptr, 0), 0) << "pass " << pass;
  }
  EXPECT_EQ(grid.GetCell(0, 0)->GetText(), "abc \t\r\n");
  EXPECT_EQ(grid.GetCell(0, 1)->GetText(), "2.50 ");
  ASSERT_NE(CallFor("abc"), nullptr);
  EXPECT_EQ(CallFor("abc")->format, static_cast<unsigned>(DT_RIGHT));
  ASSERT_NE(CallFor("2.50"), nullptr);
  EXPECT_EQ(CallFor("2.50")->format, static_cast<unsigned>(DT_CENTER));
  // The text was written back once, when it first changed.
  EXPECT_EQ(data.writes.size(), 1u);
}

TEST_F(HisGridDrawTest, RulesOnlyForPensWiderThanZeroAndCoveredCellsNotDrawn) {
  Load(RegularTable(2, 3, 20, 30, 0, 0, [](int r, int c, Cell& cell) {
    if (r == 0 && c == 0) cell.bottomWidth = 1, cell.rightWidth = 1;
    if (r == 0 && c == 1) cell.bottomWidth = 0, cell.rightWidth = 0;
    // (0,2) is covered: its border and back colour are never drawn.
    if (r == 0 && c == 1) cell.mergeId = 1;
    if (r == 0 && c == 2) cell.mergeId = -1, cell.bottomWidth = 1, cell.backColor = 0x0000FF;
  }));
  MemoryCanvas canvas(100, 50);
  grid.Draw(&canvas.dc, nullptr);
  EXPECT_EQ(canvas.At(15, 20), kBlack);
  EXPECT_EQ(canvas.At(30, 10), kBlack);
  EXPECT_EQ(canvas.At(45, 20), kWhite);
  EXPECT_EQ(canvas.At(75, 20), kWhite);
  EXPECT_EQ(canvas.At(75, 10), kWhite);
  EXPECT_EQ(canvas.At(60, 10), kWhite) << "no rule inside the merged span";
}

TEST_F(HisGridDrawTest, ScrollButtonsAcrossAndDownAndNoneWhenPrinting) {
  for (std::int32_t down : {0, 1}) {
    CHisGrid table;
    ASSERT_TRUE(LoadHisTable(table, RegularTable(2, 2, 40, 60, 0, 0, [&](int r, int c, Cell& cell) {
                               cell.mode = 4;
                               cell.blockId = (r == 0 && c == 0) ? 1 : -1;
                               if (r == 0 && c == 0) cell.showButtons = 1, cell.recordsDown = down;
                             })));
    table.SetData(&data);
    table.SetHistoryServices(HisQueryServices{});
    MemoryCanvas canvas(130, 90);
    table.Draw(&canvas.dc, nullptr);
    const std::int32_t w = GetSystemMetrics(SM_CYHSCROLL);
    // Block (0, 0, 120, 80): the track between the two buttons is grey, the
    // middle of each button holds its black arrow.
    if (down) {
      EXPECT_EQ(canvas.At(120 - w / 2, 40), static_cast<COLORREF>(0xDDDDDD));
      EXPECT_EQ(canvas.At(120 - w + w / 2, w / 2), kBlack);
      EXPECT_EQ(canvas.At(120 - w + w / 2, 80 - w + w / 2), kBlack);
      EXPECT_EQ(canvas.At(60, 40), kWhite);
    } else {
      EXPECT_EQ(canvas.At(60, 80 - w / 2), static_cast<COLORREF>(0xDDDDDD));
      EXPECT_EQ(canvas.At(w / 2, 80 - w + w / 2), kBlack);
      EXPECT_EQ(canvas.At(120 - w + w / 2, 80 - w + w / 2), kBlack);
      EXPECT_EQ(canvas.At(60, 40), kWhite);
    }
    MemoryCanvas printed(130, 90);
    printed.dc.SetPrinting(true);
    table.Draw(&printed.dc, nullptr);
    EXPECT_EQ(printed.At(60, 80 - w / 2), kWhite);
    EXPECT_EQ(printed.At(120 - w / 2, 40), kWhite);
  }
}

// The group G1 of one object V, stored `count` times a minute apart from
// 1 June 2021 00:00 with the values 0, 1, ...
void StoreMinutes(hisq::FakeTableSource& tables, hisq::FakeDataSource& source, int count) {
  const std::int32_t v = source.Add("V", 1);
  source.Add("G1", -1, CString(), {v});
  auto& stored = tables.AddTable("G1", {"V"});
  for (int i = 0; i < count; ++i) {
    hisq::FakeRecord record;
    record.time = hisq::Dt(2021, 6, 1, i / 60, i % 60, 0);
    record.values["V"] = COleVariant(static_cast<std::int32_t>(i));
    stored.records.push_back(record);
  }
}

// A block of 10 record rows over 25 stored records (values 0 to 24), with a
// range cell summing the block's rows and a formula cell doubling the first
// row, below it.
class HisGridPrintTest : public HisGridDrawTest {
protected:
  void SetUp() override {
    HisGridDrawTest::SetUp();
    StoreMinutes(tables, source, 25);
    Load(RegularTable(12, 1, 10, 40, 0, 0, [](int r, int, Cell& cell) {
      if (r < 10) {
        cell.mode = 4;
        cell.blockId = r == 0 ? 1 : -1;
        if (r == 0)
          cell.source = "G1", cell.recordsDown = 1, cell.showButtons = 1, cell.statistics = {7}, cell.fields = {"V"};
      } else if (r == 10) {
        cell.mode = 1;
        cell.code = histest::RangeCode(0, 1, 1, 10, 1);
      } else {
        cell.mode = 3;
        cell.formula = "R1C1*2";
      }
    }));
    grid.SetHistoryServices(HisQueryServices{&tables, &source});
  }
  CString Text(int row) const { return grid.GetCell(row, 0)->GetText(); }
  // As the view prints a page: the page number, an update pass, the draw.
  void PrintPage(std::int32_t page) {
    data.page = page;
    grid.Update(&view, 0);
    MemoryCanvas canvas(60, 130);
    canvas.dc.SetPrinting(true);
    grid.Draw(&canvas.dc, &view);
  }

  hisq::FakeTableSource tables;
  hisq::FakeDataSource source;
  FakeView view;
};

TEST_F(HisGridPrintTest, ABlockOf25RecordsPrintsThreePagesOf10) {
  grid.Update(nullptr, 0);
  MemoryCanvas canvas(60, 130);
  canvas.dc.SetPrinting(true);
  for (std::int32_t page = 1; page <= 3; ++page) {
    data.page = page;
    grid.Draw(&canvas.dc, &view);
    EXPECT_EQ(view.printModes.size(), static_cast<size_t>(page < 3 ? page : 2)) << "page " << page;
  }
  EXPECT_EQ(grid.GetCell(0, 0)->GetText(), "20");
  EXPECT_EQ(grid.GetCell(5, 0)->GetText(), "");
  EXPECT_EQ(view.printModes, (std::vector<std::int32_t>{1, 1}));
}

TEST_F(HisGridPrintTest, EveryPrintedPageSumsItsOwnRows) {
  grid.Update(&view, 0);
  // On screen the second page: records 10 to 19.
  grid.GetCell(0, 0)->ScrollRows(grid, 10);
  grid.Update(&view, 0);
  ASSERT_EQ(Text(0), "10");
  ASSERT_EQ(Text(10), "145");
  const struct {
    std::int32_t page;
    const char* first;
    const char* sum;
    const char* twice;
  } pages[] = {{1, "0", "45", "0"}, {2, "10", "145", "20"}, {3, "20", "110", "40"}};
  for (const auto& p : pages) {
    PrintPage(p.page);
    EXPECT_EQ(Text(0), p.first) << "page " << p.page;
    EXPECT_EQ(Text(10), p.sum) << "page " << p.page;
    EXPECT_EQ(Text(11), p.twice) << "page " << p.page;
  }
}

TEST_F(HisGridPrintTest, AfterTheJobTheBlockShowsItsOwnPageAgain) {
  grid.Update(&view, 0);
  grid.GetCell(0, 0)->ScrollRows(grid, 10);
  grid.Update(&view, 0);
  for (std::int32_t page = 1; page <= 3; ++page) PrintPage(page);
  ASSERT_EQ(Text(0), "20");
  data.page = 0;
  EXPECT_EQ(grid.Update(&view, 0), 1) << "the screen page must be drawn again";
  EXPECT_EQ(Text(0), "10");
  EXPECT_EQ(Text(9), "19");
  EXPECT_EQ(Text(10), "145");
  EXPECT_EQ(Text(11), "20");
  EXPECT_EQ(grid.GetCell(0, 0)->scrollPosition, 10);
  EXPECT_EQ(grid.Update(&view, 0), 0) << "once";
  // Scrolling goes on from the page shown.
  grid.GetCell(0, 0)->ScrollRows(grid, 1);
  EXPECT_EQ(Text(0), "11");
}

// A block of 10 record rows over 300 stored records (values 0 to 299, a
// minute apart): more than the 90 rows it holds, so paging on screen and
// printing move its held window with follow-up queries.
struct ScreenPageCase {
  const char* name;
  std::int32_t order;
  std::int32_t presses;  // of the block's down button, 10 records each
  const char* first;     // the first row shown before the job
};

class HisGridPrintWindowTest : public HisGridDrawTest, public ::testing::WithParamInterface<ScreenPageCase> {
protected:
  void SetUp() override {
    HisGridDrawTest::SetUp();
    StoreMinutes(tables, source, kRecords);
    const std::int32_t order = GetParam().order;
    Load(RegularTable(10, 1, 10, 40, 0, 0, [order](int r, int, Cell& cell) {
      cell.mode = 4;
      cell.blockId = r == 0 ? 1 : -1;
      if (r == 0) {
        cell.source = "G1", cell.recordsDown = 1, cell.showButtons = 1, cell.statistics = {7}, cell.fields = {"V"};
        cell.timeOrder = order;
      }
    }));
    grid.SetHistoryServices(HisQueryServices{&tables, &source});
    grid.Update(&view, 0);
  }
  std::vector<std::string> Page() const {
    std::vector<std::string> texts;
    for (int r = 0; r < 10; ++r) texts.push_back(grid.GetCell(r, 0)->GetText().str());
    return texts;
  }
  // As the view prints the window: pages from 1 on while the table asks
  // for more, then the job's end (the page number back at 0). The number
  // of pages printed.
  int PrintJob() {
    int pages = 0;
    for (std::int32_t page = 1; page <= 100; ++page) {
      const size_t asked = view.printModes.size();
      data.page = page;
      grid.Update(&view, 0);
      MemoryCanvas canvas(60, 110);
      canvas.dc.SetPrinting(true);
      grid.Draw(&canvas.dc, &view);
      ++pages;
      if (view.printModes.size() == asked) break;
    }
    data.page = 0;
    return pages;
  }

  static constexpr int kRecords = 300;
  hisq::FakeTableSource tables;
  hisq::FakeDataSource source;
  FakeView view;
};

// After a print job the table shows the page it showed before, from the
// rows it held then: no query of the store, whichever page it was.
TEST_P(HisGridPrintWindowTest, AfterTheJobTheScreenPageComesBackWithoutAQuery) {
  for (std::int32_t p = 0; p < GetParam().presses; ++p) grid.GetCell(0, 0)->ScrollRows(grid, 10);
  grid.Update(&view, 0);
  ASSERT_EQ(Page().front(), GetParam().first);
  const std::vector<std::string> shown = Page();
  const std::int32_t position = grid.GetCell(0, 0)->scrollPosition;
  EXPECT_EQ(PrintJob(), kRecords / 10);
  ASSERT_NE(Page(), shown) << "the last printed page is not the screen's";
  const size_t queries = tables.calls.size();
  EXPECT_EQ(grid.Update(&view, 0), 1) << "the screen page must be drawn again";
  EXPECT_EQ(Page(), shown);
  EXPECT_EQ(grid.GetCell(0, 0)->scrollPosition, position);
  EXPECT_EQ(tables.calls.size(), queries) << "the screen page came from a new query";
  EXPECT_EQ(grid.Update(&view, 0), 0) << "once";
  // Paging goes on from the page shown.
  grid.GetCell(0, 0)->ScrollRows(grid, 1);
  EXPECT_EQ(grid.GetCell(0, 0)->scrollPosition, position + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, HisGridPrintWindowTest,
    ::testing::Values(ScreenPageCase{"NewestFirstTheNewestRecord", CHisGridQuery::kOrderNewestFirst, 0, "299"},
                      ScreenPageCase{"NewestFirstPagedBack", CHisGridQuery::kOrderNewestFirst, 15, "149"},
                      ScreenPageCase{"OldestFirstPagedNearTheEnd", CHisGridQuery::kOrderOldestFirst, 28, "280"},
                      ScreenPageCase{"OldestFirstTheFirstRecord", CHisGridQuery::kOrderOldestFirst, 0, "0"}),
    [](const ::testing::TestParamInfo<ScreenPageCase>& info) { return std::string(info.param.name); });

}  // namespace
