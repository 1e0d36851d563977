// The history table's run time without storage: geometry of merged spans
// and blocks, hit testing and cursors, the hold-repeat of the scroll
// buttons on a fake clock, when the editor opens, range cells and their
// order, and scaling.
#include <gtest/gtest.h>

#include "graphics/DrawEntryFuzz.h"
#include "tables/DrawGrid.h"
#include "tables/DrawHisGrid.h"
#include "tables/DrawSaveData.h"
#include "tables/TableDrawSupport.h"
#include "tables/HisGridEdit.h"
#include "tables/HisGridTestSupport.h"
#include "tables/TableTestSupport.h"

namespace {

using hisrec::Cell;
using histest::FakeTicks;
using histest::LoadHisTable;
using histest::RangeCode;
using histest::RegularTable;

// 3 x 3, rows 20 high, columns 50 wide, frame at (10, 5). (0,0) heads a
// merged span over (0,1); (1,0) heads a storage block of 2 x 2 with scroll
// buttons; (0,2) is editable.
hisrec::Table SpanTable(std::int32_t recordsDown) {
  return RegularTable(3, 3, 20, 50, 10, 5, [&](int r, int c, Cell& cell) {
    if (r == 0 && c == 0) cell.mergeId = 1;
    if (r == 0 && c == 1) cell.mergeId = -1;
    if (r == 0 && c == 2) cell.editable = 1;
    if (r >= 1 && c <= 1) {
      cell.blockId = (r == 1 && c == 0) ? 2 : -2;
      cell.mode = 4;
    }
    if (r == 1 && c == 0) {
      cell.showButtons = 1;
      cell.recordsDown = recordsDown;
      cell.editable = 1;
    }
  });
}

TEST(HisGridGeometry, SpansByMergeAndByBlockId) {
  CHisGrid grid;
  ASSERT_TRUE(LoadHisTable(grid, SpanTable(0)));
  EXPECT_EQ(grid.GetCellRect(0, 0, false), CRect(10, 5, 110, 25));
  // A covered cell has no rectangle whichever id is asked for.
  EXPECT_EQ(grid.GetCellRect(0, 1, false), CRect(0, 0, 0, 0));
  EXPECT_EQ(grid.GetCellRect(0, 1, true), CRect(0, 0, 0, 0));
  EXPECT_EQ(grid.GetCellRect(1, 0, true), CRect(10, 25, 110, 65));
  // By merge id the block's cells are single cells.
  EXPECT_EQ(grid.GetCellRect(1, 0, false), CRect(10, 25, 60, 45));
  std::int32_t er = 0, ec = 0;
  grid.GetSpanEnd(1, 0, true, er, ec);
  EXPECT_EQ(er, 2);
  EXPECT_EQ(ec, 1);
  grid.GetSpanEnd(2, 2, true, er, ec);
  EXPECT_EQ(er, 2);
  EXPECT_EQ(ec, 2);
}

TEST(HisGridGeometry, HitTestNeverGivesACoveredCell) {
  CHisGrid grid;
  ASSERT_TRUE(LoadHisTable(grid, SpanTable(0)));
  std::int32_t row = -1, column = -1;
  // Inside the covered cell's own area: the span's head answers.
  EXPECT_EQ(grid.HitTestCell(POINT{80, 10}, row, column), grid.GetCell(0, 0));
  EXPECT_EQ(row, 0);
  EXPECT_EQ(column, 0);
  EXPECT_EQ(grid.HitTestCell(POINT{150, 50}, row, column), grid.GetCell(2, 2));
  EXPECT_EQ(grid.HitTestCell(POINT{9, 10}, row, column), nullptr);
  EXPECT_EQ(grid.HitTestCell(POINT{160, 10}, row, column), nullptr);
}

TEST(HisGridCursor, ButtonHalvesAcrossAndDown) {
  struct Case {
    std::int32_t recordsDown;
    POINT at;
    std::int32_t kind;
    UINT cursor;
  };
  // Across: the lower half of the block's last row (y 55..64) is the hit
  // area, its left half goes back. Down: the right half of the last column
  // (x 85..109), its upper half goes back.
  const Case cases[] = {
      {0, {20, 60}, HISGRID_BUTTON_LEFT, IDC_HISGRID_LEFT},   {0, {59, 60}, HISGRID_BUTTON_LEFT, IDC_HISGRID_LEFT},
      {0, {60, 60}, HISGRID_BUTTON_RIGHT, IDC_HISGRID_RIGHT}, {1, {90, 30}, HISGRID_BUTTON_UP, IDC_HISGRID_UP},
      {1, {90, 44}, HISGRID_BUTTON_UP, IDC_HISGRID_UP},       {1, {90, 45}, HISGRID_BUTTON_DOWN, IDC_HISGRID_DOWN},
  };
  for (const Case& c : cases) {
    CHisGrid grid;
    ASSERT_TRUE(LoadHisTable(grid, SpanTable(c.recordsDown)));
    ASSERT_EQ(grid.m_buttons.size(), 1u);
    EXPECT_EQ(GetCursorId(grid.GetCursorAt(c.at.x, c.at.y)), c.cursor) << c.at.x << "," << c.at.y;
    ASSERT_EQ(grid.m_pActiveButton, grid.m_buttons[0].get());
    EXPECT_EQ(grid.m_pActiveButton->kind, c.kind);
  }
}

TEST(HisGridCursor, HandOnEditableCellsArrowElsewhereAndTheActiveButtonIsReset) {
  CHisGrid grid;
  ASSERT_TRUE(LoadHisTable(grid, SpanTable(0)));
  EXPECT_EQ(GetCursorId(grid.GetCursorAt(20, 60)), IDC_HISGRID_LEFT);
  CHisGridScrollButton* button = grid.m_pActiveButton;
  ASSERT_NE(button, nullptr);
  // The block's editable master outside the hit area: the hand.
  EXPECT_EQ(GetCursorId(grid.GetCursorAt(20, 30)), IDC_DRAWOBJ_HAND);
  EXPECT_EQ(grid.m_pActiveButton, nullptr);
  EXPECT_EQ(button->kind, HISGRID_BUTTON_NONE);
  EXPECT_EQ(GetCursorId(grid.GetCursorAt(130, 10)), IDC_DRAWOBJ_HAND);
  EXPECT_EQ(GetCursorId(grid.GetCursorAt(20, 10)), static_cast<UINT>(IDC_ARROW));
  EXPECT_EQ(GetCursorId(grid.GetCursorAt(500, 500)), static_cast<UINT>(IDC_ARROW));
}

// A block whose master holds `rows` statistics-free rows, one per record.
class HoldRepeatTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(LoadHisTable(grid, SpanTable(0)));
    grid.SetData(&data);
    grid.SetHistoryServices(HisQueryServices{});
    grid.SetTickSource(ticks.Source());
    // The first pass queries the block: without a store it stays empty.
    grid.Update(nullptr, 0);
    master = grid.GetCell(1, 0);
    master->statisticsModes = {0};
    for (int i = 0; i < 100; ++i) master->rows.push_back({COleVariant(static_cast<std::int32_t>(i))});
  }
  std::int32_t Press(POINT at) {
    grid.GetCursorAt(at.x, at.y);
    return grid.Update(nullptr, 22222);
  }
  std::int32_t Tick(std::uint32_t now) {
    ticks.now = now;
    return grid.Update(nullptr, 0);
  }

  CHisGrid grid;
  FakeTableData data;
  FakeTicks ticks;
  CHisGridCell* master = nullptr;
};

TEST_F(HoldRepeatTest, OneAtThePressNoneBefore800ThenSinglesThenTriples) {
  ticks.now = 1000;
  EXPECT_EQ(Press({60, 60}), 1);
  EXPECT_EQ(master->scrollPosition, 1);
  EXPECT_EQ(Tick(1500), 0);
  EXPECT_EQ(Tick(1800), 0);
  EXPECT_EQ(master->scrollPosition, 1);
  EXPECT_EQ(Tick(1801), 1);
  EXPECT_EQ(master->scrollPosition, 2);
  // 200 ms after the last step is too soon; 201 is not.
  EXPECT_EQ(Tick(2001), 0);
  EXPECT_EQ(Tick(2002), 1);
  EXPECT_EQ(master->scrollPosition, 3);
  EXPECT_EQ(Tick(4000), 1);
  EXPECT_EQ(master->scrollPosition, 4);
  EXPECT_EQ(Tick(4201), 1);
  EXPECT_EQ(master->scrollPosition, 7);
  grid.Update(nullptr, 33333);
  EXPECT_EQ(Tick(9000), 0);
  EXPECT_EQ(master->scrollPosition, 7);
}

TEST_F(HoldRepeatTest, BackButtonStepsNegativeAndTicksWrapAround) {
  master->scrollPosition = 50;
  ticks.now = 0xFFFFFF00u;
  EXPECT_EQ(Press({20, 60}), 1);
  EXPECT_EQ(master->scrollPosition, 49);
  // 0xFFFFFF00 + 3001 ms wraps past zero: a triple step back.
  EXPECT_EQ(Tick(0xFFFFFF00u + 3001u), 1);
  EXPECT_EQ(master->scrollPosition, 46);
}

TEST_F(HoldRepeatTest, NoRepeatWhenThePressBeganOffTheButton) {
  ticks.now = 1000;
  grid.GetCursorAt(130, 10);
  grid.Update(nullptr, 22222);
  grid.GetCursorAt(60, 60);
  EXPECT_EQ(Tick(9000), 0);
  EXPECT_EQ(master->scrollPosition, 0);
}

TEST_F(HoldRepeatTest, DoubleClickStepsOnce) {
  CDrawHisGrid object;
  ASSERT_TRUE(LoadHisTable(object.m_model, SpanTable(0)));
  object.m_model.SetHistoryServices(HisQueryServices{});
  object.m_model.SetTickSource(ticks.Source());
  object.m_model.Update(nullptr, 0);
  CHisGridCell* cell = object.m_model.GetCell(1, 0);
  cell->statisticsModes = {0};
  for (int i = 0; i < 10; ++i) cell->rows.push_back({COleVariant(static_cast<std::int32_t>(i))});
  object.GetCursor(60, 60);
  POINT at{60, 60};
  object.OnDblClick(nullptr, 0, &at);
  EXPECT_EQ(cell->scrollPosition, 1);
  EXPECT_EQ(object.m_model.m_bPressed, 1);
}

TEST_F(HoldRepeatTest, EditorOpensOnlyOnEditableCellsWithoutAnActiveButton) {
  struct Case {
    POINT mouse;
    bool overButton;
    const CHisGridCell* edited;
  };
  const Case cases[] = {
      {{130, 10}, false, grid.GetCell(0, 2)},  // editable
      {{20, 10}, false, nullptr},              // not editable
      {{60, 60}, true, nullptr},               // over an active button
      {{500, 500}, false, nullptr},            // outside
  };
  for (const Case& c : cases) {
    grid.GetEditor().CommitEdit();
    grid.GetCursorAt(c.overButton ? c.mouse.x : 500, c.overButton ? c.mouse.y : 500);
    grid.m_ptLastMouse = c.mouse;
    // Without an active button a click always asks for a redraw.
    const std::int32_t redraw = grid.Update(nullptr, 11111);
    if (!c.overButton) {
      EXPECT_EQ(redraw, 1);
    }
    EXPECT_EQ(grid.GetEditor().GetCell(), c.edited) << c.mouse.x << "," << c.mouse.y;
  }
}

// ------------------------------------------------------------ range cells

// Range cells in a 3 x 3 table whose top-left 2 x 2 shows 1, 2 / 3, "abc"
// (set as texts once loaded, as a refresh or the storage would).
void FillNumbers(CHisGrid& grid) {
  const char* texts[2][2] = {{"1", "2"}, {"3", "abc"}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) grid.SetCellText(r, c, texts[r][c]);
}

hisrec::Table RangeTable(const std::vector<std::pair<std::pair<int, int>, std::vector<BYTE>>>& ranges,
                         std::int32_t display = 0) {
  return RegularTable(3, 3, 20, 40, 0, 0, [&](int r, int c, Cell& cell) {
    for (const auto& range : ranges) {
      if (range.first.first == r && range.first.second == c) {
        cell.mode = 1;
        cell.code = range.second;
        cell.display = display;
      }
    }
  });
}

TEST(HisGridRange, FunctionsOverNumericCellsClippedAndSwapped) {
  struct Case {
    std::vector<BYTE> code;
    const char* text;
  };
  const Case cases[] = {
      {RangeCode(0, 1, 1, 2, 2), "6"}, {RangeCode(0, 2, 2, 1, 1), "6"},  // swapped corners
      {RangeCode(1, 1, 1, 2, 2), "2"}, {RangeCode(2, 1, 1, 2, 2), "3"},
      {RangeCode(3, 1, 1, 2, 2), "1"}, {RangeCode(0, -5, -5, 1, 99), "3"},  // clipped to row 1
      {RangeCode(9, 1, 1, 2, 2), "0"}, {RangeCode(1, 2, 2, 2, 2), "0"},     // no numbers: 0
      {RangeCode(0, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN), "0"},  // corners at the ends of 32 bits
      {RangeCode(0, INT32_MIN, INT32_MIN, 2, INT32_MAX), "6"},
      {std::vector<BYTE>(19, 0), "0"}, {{}, "0"},                           // short codes: unknown
  };
  for (const Case& c : cases) {
    CHisGrid grid;
    FakeTableData data;
    ASSERT_TRUE(LoadHisTable(grid, RangeTable({{{2, 0}, c.code}})));
    grid.SetData(&data);
    grid.SetHistoryServices(HisQueryServices{});
    FillNumbers(grid);
    EXPECT_EQ(grid.Update(nullptr, 0), 1);
    EXPECT_EQ(grid.GetCell(2, 0)->GetText(), c.text);
    EXPECT_EQ(grid.Update(nullptr, 0), 0) << "a second pass changes nothing";
  }
}

TEST(HisGridRange, DisplayWordMinusOneShowsNothing) {
  CHisGrid grid;
  FakeTableData data;
  ASSERT_TRUE(LoadHisTable(grid, RangeTable({{{2, 0}, RangeCode(0, 1, 1, 2, 2)}}, -1)));
  grid.SetData(&data);
  grid.SetHistoryServices(HisQueryServices{});
  FillNumbers(grid);
  grid.Update(nullptr, 0);
  EXPECT_EQ(grid.GetCell(2, 0)->GetText(), "");
}

TEST(HisGridRange, OrderPutsInnerRangesFirst) {
  CHisGrid grid;
  FakeTableData data;
  // (2,0) sums (2,1), itself the sum of the numbers: the inner cell must
  // come first for one pass to give 6.
  ASSERT_TRUE(LoadHisTable(grid, RangeTable({{{2, 0}, RangeCode(0, 3, 2, 3, 2)}, {{2, 1}, RangeCode(0, 1, 1, 2, 2)}})));
  grid.SetData(&data);
  grid.SetHistoryServices(HisQueryServices{});
  FillNumbers(grid);
  grid.Update(nullptr, 0);
  ASSERT_EQ(grid.m_rangeCells.size(), 2u);
  EXPECT_EQ(grid.m_rangeCells[0], grid.GetCell(2, 1));
  EXPECT_EQ(grid.GetCell(2, 0)->GetText(), "6");
}

TEST(HisGridRange, SelfContainingAndMutualRangesStopTheOrderButAreEvaluated) {
  CHisGrid grid;
  FakeTableData data;
  // (2,2) takes the largest of the whole table, itself included; (2,0) and
  // (2,1) contain each other.
  ASSERT_TRUE(LoadHisTable(grid, RangeTable({{{2, 0}, RangeCode(0, 1, 1, 3, 2)},
                                             {{2, 1}, RangeCode(3, 3, 1, 3, 1)},
                                             {{2, 2}, RangeCode(2, 1, 1, 9, 9)}})));
  grid.SetData(&data);
  grid.SetHistoryServices(HisQueryServices{});
  FillNumbers(grid);
  grid.Update(nullptr, 0);
  EXPECT_EQ(grid.m_rangeCells.size(), 3u);
  for (int pass = 0; pass < 3; ++pass) grid.Update(nullptr, 0);
  // (2,0) = 1 + 2 + 3 + (2,1); (2,1) = (2,0): the pair feeds itself, each
  // pass adds 6 to (2,0); every cell is still evaluated.
  double a = 0, b = 0, m = 0;
  EXPECT_TRUE(grid.GetCell(2, 0)->GetNumber(a));
  EXPECT_TRUE(grid.GetCell(2, 1)->GetNumber(b));
  EXPECT_TRUE(grid.GetCell(2, 2)->GetNumber(m));
  EXPECT_GE(a, 6.0);
  EXPECT_GE(m, a);
}

// ---------------------------------------------------------- expressions

TEST(HisGridExpression, FloatTextAndFormulaCellsAndTheDisplayWord) {
  CHisGrid grid;
  FakeTableData data;
  data.numbers[1] = 2.9f;
  data.texts[2] = "run";
  ASSERT_TRUE(LoadHisTable(grid, RegularTable(1, 5, 20, 40, 0, 0, [](int, int c, Cell& cell) {
                             if (c == 0) cell.code = ExprCode(kFloatExprWord, 1).vec();
                             if (c == 1) cell.code = ExprCode(kFloatExprWord, 1).vec(), cell.text = "off|on|fault";
                             if (c == 2) cell.code = ExprCode(kTextExprWord, 2).vec();
                             if (c == 3) cell.mode = 3, cell.formula = "R1C1*2";
                             if (c == 4)
                               cell.code = ExprCode(kFloatExprWord, 1).vec(), cell.display = -1, cell.text = "keep";
                           })));
  grid.SetData(&data);
  grid.SetHistoryServices(HisQueryServices{});
  EXPECT_EQ(grid.Update(nullptr, 0), 1);
  EXPECT_EQ(grid.GetCell(0, 0)->GetText(), "2.9");
  EXPECT_EQ(grid.GetCell(0, 1)->GetText(), "fault");
  EXPECT_EQ(grid.GetCell(0, 2)->GetText(), "run");
  EXPECT_EQ(grid.GetCell(0, 3)->GetText().Left(3), "5.8");
  EXPECT_EQ(grid.GetCell(0, 4)->GetText(), "keep");
  data.numbers.erase(1);
  EXPECT_EQ(grid.Update(nullptr, 0), 0) << "a failing expression leaves its cell";
  EXPECT_EQ(grid.GetCell(0, 0)->GetText(), "2.9");
}

// A formula is parsed once and kept; a new text is parsed again, and a data
// object that goes missing or comes leaves the cell or fills it as a fresh
// parse would.
TEST(HisGridExpression, KeptFormulasFollowTheirTextAndTheDataObjects) {
  CHisGrid grid;
  FakeTableData data;
  data.numbers[1] = 4.0f;
  data.objects["level"] = 10.0;
  ASSERT_TRUE(LoadHisTable(grid, RegularTable(1, 2, 20, 40, 0, 0, [](int, int c, Cell& cell) {
                             if (c == 0) cell.code = ExprCode(kFloatExprWord, 1).vec();
                             if (c == 1) cell.mode = 3, cell.formula = "R1C1+level";
                           })));
  grid.SetData(&data);
  grid.SetHistoryServices(HisQueryServices{});
  grid.Update(nullptr, 0);
  EXPECT_EQ(grid.GetCell(0, 1)->GetText().Left(2), "14");
  data.numbers[1] = 5.0f;
  grid.Update(nullptr, 0);
  EXPECT_EQ(grid.GetCell(0, 1)->GetText().Left(2), "15") << "the kept cell reference reads the cell anew";
  grid.GetCell(0, 1)->m_strFormula = "c1r1*3";
  grid.Update(nullptr, 0);
  EXPECT_EQ(grid.GetCell(0, 1)->GetText().Left(2), "15") << "5 * 3";
  grid.GetCell(0, 1)->m_strFormula = "R1C1-level";
  grid.Update(nullptr, 0);
  EXPECT_EQ(grid.GetCell(0, 1)->GetText().Left(2), "-5");
  data.objects.erase("level");
  data.numbers[1] = 7.0f;
  grid.Update(nullptr, 0);
  EXPECT_EQ(grid.GetCell(0, 1)->GetText().Left(2), "-5") << "a missing name leaves the cell";
  data.objects["level"] = 1.0;
  grid.Update(nullptr, 0);
  EXPECT_EQ(grid.GetCell(0, 1)->GetText().Left(1), "6");
  grid.GetCell(0, 1)->m_strFormula = "";
  data.numbers[1] = 9.0f;
  grid.Update(nullptr, 0);
  EXPECT_EQ(grid.GetCell(0, 1)->GetText().Left(1), "6") << "an empty formula fills nothing";
}

// -------------------------------------------------------------- scaling

TEST(HisGridScale, EdgesRoundUpOnlyOnARemainderAndButtonsFollow) {
  CDrawHisGrid object;
  hisrec::Table t = RegularTable(2, 2, 5000, 5000, 0, 0, [](int r, int c, Cell& cell) {
    if (r == 0 && c == 0) cell.blockId = 1, cell.mode = 4, cell.showButtons = 1;
    if (r == 0 && c == 1) cell.blockId = -1, cell.mode = 4;
  });
  t.bottoms = {3333, 10000};
  t.columns[0].right = 5000;
  t.columns[1].right = 10000;
  ASSERT_TRUE(LoadHisTable(object.m_model, t));
  object.m_rcPos = CRect(0, 0, 10000, 10000);
  object.ScaleTo(CRect(100, 50, 400, 350));
  // 3333 x 300 / 10000 = 99.99 goes up to 100; 5000 x 300 / 10000 is exact.
  EXPECT_EQ(object.m_model.m_rowBottoms[0], 100);
  EXPECT_EQ(object.m_model.m_rowBottoms[1], 300);
  EXPECT_EQ(object.m_model.m_columns[0]->m_nRight, 150);
  EXPECT_EQ(object.m_rcPos, CRect(100, 50, 400, 350));
  EXPECT_EQ(object.m_model.m_rcFrame, object.m_rcPos);
  EXPECT_EQ(object.m_model.m_buttons[0]->block, CRect(100, 50, 400, 150));
  object.ScaleFrom(CRect(100, 50, 400, 350));
  EXPECT_EQ(object.m_rcPos, CRect(0, 0, 10000, 10000));
  EXPECT_EQ(object.m_model.m_columns[0]->m_nRight, 5000);
}

// ------------------------------------------------------------ the object

TEST(HisGridObject, FactoryBuildsItFromItsCodeAndItFollowsItsPosition) {
  EXPECT_TRUE(RegisterTableControls());
  graphrec::Base base;
  base.Rect(30, 40, 130, 100);
  base.listFlags = 0;
  const CTestBytes record = graphrec::Object(DRAW_CODE_HISTORY_TABLE, base, SpanTable(0).Bytes());
  LoadResult r = LoadRecord(record);
  ASSERT_TRUE(r.obj) << r.fault;
  EXPECT_EQ(static_cast<size_t>(r.position), record.size());
  CDrawHisGrid* table = As<CDrawHisGrid>(r);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->m_bVisible, 1);
  EXPECT_EQ(table->m_nListFlags, 3);
  EXPECT_EQ(table->m_bRedraw, 1);
  EXPECT_EQ(table->GetKindCode(), DRAW_KIND_OBJECT);
  ASSERT_EQ(table->m_model.m_buttons.size(), 1u);
  EXPECT_EQ(table->m_model.m_buttons[0]->block, CRect(10, 25, 110, 65));
  // Drawing at the object's position moves the frame and lays the buttons
  // out again; the mouse point is kept for the click.
  MemoryCanvas canvas(200, 150);
  table->Draw(&canvas.dc, nullptr);
  EXPECT_EQ(table->m_model.m_rcFrame.left, 30);
  EXPECT_EQ(table->m_model.m_rcFrame.top, 40);
  EXPECT_EQ(table->m_model.m_buttons[0]->block, CRect(30, 60, 130, 100));
  table->OnMouseMove(nullptr, 0, 77, 88);
  EXPECT_EQ(table->m_model.m_ptLastMouse.x, 77);
  EXPECT_EQ(table->m_model.m_ptLastMouse.y, 88);
  EXPECT_EQ(GetCursorId(table->GetCursor(40, 95)), IDC_HISGRID_LEFT);
  UnregisterDrawControl(DRAW_CODE_HISTORY_TABLE);
  UnregisterDrawControl(DRAW_CODE_FREE_TABLE);
}

// Damaged copies of the record load or are refused, and what loads draws,
// updates and takes the mouse, at extreme values too. Two by two keeps it
// short: a merged span above a storage block with scroll buttons.
TEST(HisGridObject, DamagedRecordsLoadOrAreRefusedCleanly) {
  EXPECT_TRUE(RegisterTableControls());
  graphrec::Base base;
  base.Rect(30, 40, 130, 100);
  const hisrec::Table table = RegularTable(2, 2, 20, 50, 10, 5, [](int r, int c, Cell& cell) {
    cell.mergeId = r == 0 ? (c == 0 ? 1 : -1) : 0;
    if (r == 1) {
      cell.blockId = c == 0 ? 2 : -2;
      cell.mode = 4;
      cell.showButtons = c == 0 ? 1 : 0;
      cell.recordsDown = 1;
    }
  });
  drawfuzz::FuzzOneRecord("history table", graphrec::Object(DRAW_CODE_HISTORY_TABLE, base, table.Bytes()),
                          0x5EED0403u, 60);
  for (std::uint32_t code : {DRAW_CODE_FREE_TABLE, DRAW_CODE_HISTORY_TABLE, DRAW_CODE_SAVED_DATA})
    UnregisterDrawControl(code);
}

}  // namespace
