// The free table: its stream and archive forms, the display rule derived
// from a cell's text, the refresh of expression cells, merged blocks, the
// table lines and their pen insets, and scaling to a window.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "controls/ControlArchive.h"
#include "gdi/Dc.h"
#include "gdi/DcTestUtil.h"
#include "gdi/SoftArc.h"
#include "gdi/TextRenderer.h"
#include "graphics/DrawEntryFuzz.h"
#include "graphics/GraphTestSupport.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "tables/DrawGrid.h"
#include "tables/FreeTableRecords.h"
#include "tables/TableDrawSupport.h"
#include "tables/TableTestSupport.h"

using namespace dctest;

namespace {

using freerec::Cell;
using freerec::Code;
using freerec::Column;
using freerec::Pen;
using freerec::Table;

// Loads the table part alone; false when the reader refused.
bool LoadGrid(CGrid& grid, const CTestBytes& bytes, std::int32_t* position = nullptr) {
  auto stream = ReadingStream(bytes);
  CGraphReader in(*stream);
  const bool ok = grid.LoadFromStream(in);
  // Set after a refused load too, so a caller can see how far the reader came.
  if (position) *position = stream->GetPosition();
  return ok;
}

// A table of rows x columns plain cells, rows 20 high and columns 30 wide,
// at (10, 10).
Table PlainTable(int rows, int columns) {
  // Row bottoms and column rights count from the table's own corner, the rectangle from the
  // surface. For 2 x 2 the rectangle is (10, 10, 70, 50), the bottoms are 20 and 40, the rights 30
  // and 60.
  Table t;
  t.left = 10;
  t.top = 10;
  t.right = 10 + 30 * columns;
  t.bottom = 10 + 20 * rows;
  for (int r = 0; r < rows; ++r) {
    t.bottoms.push_back(20 * (r + 1));
    t.rowPens.push_back(Pen());
  }
  for (int c = 0; c < columns; ++c) {
    Column col;
    col.right = 30 * (c + 1);
    // Default cells have merge id 0, no text, no lines and no code, so a test sets just the fields
    // it is about.
    col.cells.resize(static_cast<size_t>(rows));
    t.columns.push_back(col);
  }
  return t;
}

// The renderer takes the text calls of Draw in place of real text output, and data answers cell
// expressions by tag. A grid sees data only after SetData.
class FreeTableTest : public ::testing::Test {
protected:
  void SetUp() override { SetTextRenderer(&renderer); }
  // The renderer is a member of the fixture, so the global pointer must be cleared before the
  // fixture is destroyed.
  void TearDown() override { SetTextRenderer(nullptr); }
  RecordingRenderer renderer;
  FakeTableData data;
};

// Neighbouring fields get different values where possible, so two fields read in the wrong order
// fail an expectation.
TEST_F(FreeTableTest, StreamFormLoadsEveryField) {
  Table t;
  t.bottoms = {25, 50};
  t.rowPens = {Pen{0, 2, 0x112233}, Pen{2, 3, 0x445566}};
  t.left = 1, t.top = 2, t.right = 301, t.bottom = 52;
  t.frame = 1;
  t.framePen = Pen{0, 4, 0x778899};
  t.fill = 0x0101;  // read as 16 bits, kept whole
  t.fillColor = 0xABCDEF;
  t.fontHeight = -14;
  Column c;
  c.kept = 77;
  c.right = 150;
  c.pen = Pen{1, 1, 0x010203};
  Cell a;
  a.merge = 3, a.bottomLine = 1, a.rightLine = 0xFFFF, a.align = 2, a.textColor = 0x0000FF, a.backColor = 0x00FF00;
  a.mode = -1, a.text = "1|2", a.text2 = "note";
  a.code = Code(kFloatExprWord, 9);
  // The default cell after the filled one shows that the reader ends the first cell, its code
  // bytes included, at the right byte.
  c.cells = {a, Cell()};
  t.columns = {c};
  const CTestBytes bytes = t.Bytes();

  CGrid grid;
  std::int32_t position = 0;
  ASSERT_TRUE(LoadGrid(grid, bytes, &position));
  // The reader must consume the record exactly; a field read too wide or too narrow shifts this
  // position.
  EXPECT_EQ(static_cast<size_t>(position), bytes.size());
  EXPECT_EQ(grid.m_rowBottoms, (std::vector<std::int32_t>{25, 50}));
  ASSERT_EQ(grid.m_rowPens.size(), 2u);
  EXPECT_EQ(grid.m_rowPens[1].lopnStyle, 2u);
  EXPECT_EQ(grid.m_rowPens[1].lopnWidth.x, 3);
  EXPECT_EQ(grid.m_rowPens[1].lopnColor, 0x445566u);
  EXPECT_EQ(grid.m_rcTable, CRect(1, 2, 301, 52));
  EXPECT_EQ(grid.m_bFrame, 1);
  EXPECT_EQ(grid.m_framePen.lopnWidth.x, 4);
  EXPECT_EQ(grid.m_bFill, 0x0101);
  EXPECT_EQ(grid.m_fillBrush.lbColor, 0xABCDEFu);
  EXPECT_EQ(grid.m_font.lfHeight, -14);
  ASSERT_EQ(grid.GetColumnCount(), 1);
  const CGridCol& col = *grid.m_columns[0];
  EXPECT_EQ(col.m_nKept, 77);
  EXPECT_EQ(col.m_nRight, 150);
  EXPECT_EQ(col.m_pen.lopnStyle, 1u);
  ASSERT_EQ(col.m_cells.size(), 2u);
  const CGridCell& cell = *col.m_cells[0];
  EXPECT_EQ(cell.m_nMergeId, 3);
  EXPECT_EQ(cell.m_bBottomLine, 1);
  EXPECT_EQ(cell.m_bRightLine, 0xFFFF);  // high half 0
  EXPECT_EQ(cell.m_nAlign, 2);
  EXPECT_EQ(cell.m_crText, 0x0000FFu);
  EXPECT_EQ(cell.m_crBack, 0x00FF00u);
  EXPECT_EQ(cell.m_nValueMode, -1);
  EXPECT_EQ(cell.m_strText, "1|2");
  EXPECT_EQ(cell.m_strText2, "note");
  // Nothing in the record holds this format: loading derives it from the text "1|2", giving one
  // decimal and 2 + 1 blanks.
  EXPECT_EQ(cell.m_strFormat, "%.1f   ");
  EXPECT_EQ(cell.m_code.vec(), Code(kFloatExprWord, 9));
}

// Numbers on both sides of the bar give decimals and blanks, with one blank more than asked: "2|3"
// ends in four. Two non-empty sides that are not both numbers become the on and off texts,
// trimmed. A missing bar or an empty side falls back to "%g ".
TEST_F(FreeTableTest, DisplayRuleFromTheText) {
  const struct {
    const char* text;
    const char* format;
    const char* on;
    const char* off;
  } rows[] = {
      {"2|3", "%.2f    ", "", ""},
      {" 2 | 3 ", "%.2f    ", "", ""},
      {"0|0", "%.0f ", "", ""},
      {"1|25", "%.1f           ", "", ""},  // ten blanks at most, then one
      {"x|y", "", "x", "y"},
      {" on | off ", "", "on", "off"},
      {"2|y", "", "2", "y"},
      {"|3", "%g ", "", ""},
      {"3|", "%g ", "", ""},
      {"abc", "%g ", "", ""},
      {"", "%g ", "", ""},
      {"99999999999|1", "%.30f  ", "", ""},  // decimals clamped
  };
  for (const auto& row : rows) {
    // A new cell for each row, so no format or text of an earlier rule can carry over.
    CGridCell cell;
    cell.m_strText = row.text;
    cell.DeriveDisplayRule();
    EXPECT_EQ(cell.m_strFormat, row.format) << row.text;
    EXPECT_EQ(cell.m_strOnText, row.on) << row.text;
    EXPECT_EQ(cell.m_strOffText, row.off) << row.text;
  }
}

// A plain non-zero test would not do for on and off texts: 0.5 shows "y", while -1 shows "x". Mode
// -1 and an unknown expression kind empty the cell, and mode -11111 leaves its text alone.
TEST_F(FreeTableTest, RefreshShowsEachValueByItsRule) {
  const struct {
    const char* text;
    std::int32_t mode;
    std::uint32_t kind;
    float value;      // the fake's answer to tag 1 (NaN: fails)
    const char* shown;
  } rows[] = {
      {"2|3", 0, kFloatExprWord, 3.14159f, "3.14    "},
      {"x|y", 0, kFloatExprWord, 2.0f, "x"},
      {"x|y", 0, kFloatExprWord, 0.5f, "y"},
      {"x|y", 0, kFloatExprWord, 0.0f, "y"},
      {"x|y", 0, kFloatExprWord, -1.0f, "x"},
      {"|3", 0, kFloatExprWord, 2.5f, "2.5 "},
      {"abc", 0, kFloatExprWord, 7.0f, "7 "},
      {"2|3", -1, kFloatExprWord, 3.0f, ""},
      {"2|3", -11111, kFloatExprWord, 3.0f, "2|3"},
      {"2|3", 0, 0x12345678, 3.0f, ""},
  };
  for (const auto& row : rows) {
    Table t = PlainTable(1, 1);
    t.columns[0].cells[0].text = row.text;
    t.columns[0].cells[0].mode = row.mode;
    t.columns[0].cells[0].code = Code(row.kind, 1);
    CDrawGrid grid;
    grid.SetData(&data);
    ASSERT_TRUE(LoadGrid(grid.m_grid, t.Bytes()));
    // Every row's code asks for tag 1, so this entry is overwritten for each row before Update
    // reads it.
    data.numbers[1] = row.value;
    // Update reports a change only if the shown text differs from the loaded one, as it does not
    // for mode -11111.
    const bool changes = std::string(row.shown) != row.text;
    EXPECT_EQ(changes ? 1 : 0, grid.Update(nullptr, 0)) << row.text << " " << row.value;
    // The shown value replaces the text, but the rule from loading stays in force. Were it derived
    // again from "3.14    ", which has no bar, the format would become "%g " and the second Update
    // would report a change.
    EXPECT_EQ(grid.m_grid.GetCell(0, 0)->m_strText, row.shown) << row.text << " " << row.value;
    // The same value again changes nothing.
    EXPECT_EQ(0, grid.Update(nullptr, 0));
  }
}

TEST_F(FreeTableTest, FailedEvaluationEmptiesTextAndTextExpressionsShowTheirText) {
  Table t = PlainTable(1, 2);
  t.columns[0].cells[0].text = "2|1";
  // No entry for tag 5 is put into data, which makes the evaluation fail; the old text must not
  // stay visible as if it were a value.
  t.columns[0].cells[0].code = Code(kFloatExprWord, 5);  // no answer: fails
  t.columns[1].cells[0].text = "old";
  t.columns[1].cells[0].code = Code(kTextExprWord, 6);
  // The same mode empties a float cell, so this checks that the mode is not applied to text
  // expressions.
  t.columns[1].cells[0].mode = -1;  // shows the text all the same
  data.texts[6] = "运行";
  CDrawGrid grid;
  grid.SetData(&data);
  ASSERT_TRUE(LoadGrid(grid.m_grid, t.Bytes()));
  // The result is a flag and not a count: both cells change here and it is still 1.
  EXPECT_EQ(1, grid.Update(nullptr, 0));
  EXPECT_EQ(grid.m_grid.GetCell(0, 0)->m_strText, "");
  EXPECT_EQ(grid.m_grid.GetCell(0, 1)->m_strText, "运行");
}

// The head carries the positive id 5 and the cells it covers carry -5. The covered cells have
// code, text and background of their own, so evaluating or drawing any of them would show in the
// counts below.
TEST_F(FreeTableTest, MergedBlockIsEvaluatedAndDrawnOnce) {
  Table t = PlainTable(2, 2);
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 2; ++r) {
      Cell& cell = t.columns[static_cast<size_t>(c)].cells[static_cast<size_t>(r)];
      cell.merge = (r == 0 && c == 0) ? 5 : -5;
      cell.code = Code(kFloatExprWord, 1);
      cell.text = "1|0";
      cell.backColor = kRed;
    }
  data.numbers[1] = 4.0f;
  CDrawGrid grid;
  grid.SetData(&data);
  ASSERT_TRUE(LoadGrid(grid.m_grid, t.Bytes()));
  // Loading m_grid alone does not read the object's base part, so the position that Draw uses is
  // set by hand.
  grid.m_rcPos = CRect(10, 10, 70, 50);
  EXPECT_EQ(1, grid.Update(nullptr, 0));
  // One evaluation for four cells with code: the covered ones are skipped, and the next check
  // finds their text as loaded.
  EXPECT_EQ(1, data.evaluations);
  EXPECT_EQ(grid.m_grid.GetCell(1, 1)->m_strText, "1|0");
  // From the first cell's top-left corner to the lower-right cell's corner.
  EXPECT_EQ(grid.m_grid.GetCellRect(0, 0), CRect(11, 11, 74, 54));
  // A covered cell has no rectangle of its own; the head's rectangle stands for the whole block.
  EXPECT_EQ(grid.m_grid.GetCellRect(1, 1), CRect(0, 0, 0, 0));

  MemoryCanvas canvas(90, 70);
  grid.Draw(&canvas.dc, nullptr);
  ASSERT_EQ(renderer.calls.size(), 1u);
  // The rule "1|0" gives one decimal and 0 + 1 blanks, so 4 is shown as "4.0 ".
  EXPECT_EQ(renderer.calls[0].text, "4.0 ");
  // The block (11, 11, 74, 54) less 5 at the left and right and 3 at the top and bottom.
  EXPECT_EQ(renderer.calls[0].rect, CRect(16, 14, 69, 51));
  EXPECT_EQ(renderer.calls[0].format, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  // The background fills the block shrunk by 1 at the left and top and 2
  // at the right and bottom.
  int red = 0;
  for (int y = 0; y < 70; ++y)
    for (int x = 0; x < 90; ++x) red += canvas.At(x, y) == kRed;
  // The fill runs from 11 + 1 = 12 to 74 - 2 = 72 across and to 54 - 2 = 52 down, so 60 x 40 =
  // 2400 pixels. An exact count also rules out red anywhere else.
  EXPECT_EQ(red, (72 - 12) * (52 - 12));
  EXPECT_EQ(canvas.At(12, 12), kRed);
  EXPECT_EQ(canvas.At(71, 51), kRed);
  EXPECT_EQ(canvas.At(11, 11), kWhite);
}

// Merge ids at the ends of the int range: the block walk compares
// magnitudes, the most negative id included.
TEST_F(FreeTableTest, BlockWalkTakesMergeIdsAtTheEndsOfTheRange) {
  // INT32_MIN has the magnitude 2147483648, which a 32-bit signed integer cannot hold, so negating
  // it in that type would overflow. It must compare as different from INT32_MAX.
  const struct {
    std::int32_t rest;  // the id of the three cells after the head
    CRect block;
  } cases[] = {
      {-INT32_MAX, CRect(11, 11, 74, 54)},  // the head's block
      {INT32_MIN, CRect(11, 11, 44, 34)},   // a magnitude one more: the head alone
  };
  for (const auto& c : cases) {
    Table t = PlainTable(2, 2);
    for (int col = 0; col < 2; ++col)
      for (int r = 0; r < 2; ++r)
        t.columns[static_cast<size_t>(col)].cells[static_cast<size_t>(r)].merge = (r == 0 && col == 0) ? INT32_MAX : c.rest;
    CGrid grid;
    ASSERT_TRUE(LoadGrid(grid, t.Bytes()));
    // The head alone ends at 10 + 30 + 4 = 44 and 10 + 20 + 4 = 34; the full block ends at 10 + 60
    // + 4 = 74 and 10 + 40 + 4 = 54.
    EXPECT_EQ(grid.GetCellRect(0, 0), c.block) << c.rest;
    // In the second case the cell belongs to no block of this head and still has no rectangle: a
    // negative id is enough.
    EXPECT_EQ(grid.GetCellRect(1, 1), CRect(0, 0, 0, 0)) << c.rest;
  }
}

TEST_F(FreeTableTest, AlignmentPicksTheTextFlag) {
  Table t = PlainTable(1, 3);
  for (int c = 0; c < 3; ++c) {
    t.columns[static_cast<size_t>(c)].cells[0].align = c;
    t.columns[static_cast<size_t>(c)].cells[0].text = "t";
  }
  // Replaces the 0 set in the loop: a value outside 0 to 2 falls back to left.
  t.columns[0].cells[0].align = 7;
  CDrawGrid grid;
  ASSERT_TRUE(LoadGrid(grid.m_grid, t.Bytes()));
  grid.m_rcPos = CRect(10, 10, 100, 30);
  MemoryCanvas canvas(120, 40);
  grid.Draw(&canvas.dc, nullptr);
  ASSERT_EQ(renderer.calls.size(), 3u);
  // The mask keeps the two horizontal bits, where left is 0, centre 1 and right 2, and drops
  // DT_VCENTER and DT_SINGLELINE.
  EXPECT_EQ(renderer.calls[0].format & 3u, DT_LEFT);
  EXPECT_EQ(renderer.calls[1].format & 3u, DT_CENTER);
  EXPECT_EQ(renderer.calls[2].format & 3u, DT_RIGHT);
}

// The table's lines against the same lines drawn directly with the pen.
TEST_F(FreeTableTest, WidePensShortenRowLinesByTwoAndColumnLinesByThree) {
  Table t = PlainTable(3, 3);
  // Only row 0 and column 0 get the wide blue pen, as only their cells ask for lines.
  t.rowPens[0] = Pen{0, 5, kBlue};
  t.columns[0].pen = Pen{0, 5, kBlue};
  // Row 0: a run over columns 0 and 1; column 0: a run over rows 0 and 1.
  t.columns[0].cells[0].bottomLine = 1;
  // Neighbouring cells with the flag form one line, shortened at its two ends only. Shortening
  // each cell's piece would leave a gap near x = 42. The third column has no flag, so the line
  // stops before the table's edge.
  t.columns[1].cells[0].bottomLine = 1;
  t.columns[0].cells[0].rightLine = 1;
  t.columns[0].cells[1].rightLine = 1;
  CDrawGrid grid;
  ASSERT_TRUE(LoadGrid(grid.m_grid, t.Bytes()));
  grid.m_rcPos = CRect(10, 10, 100, 70);
  MemoryCanvas canvas(120, 90);
  grid.Draw(&canvas.dc, nullptr);

  MemoryCanvas expected(120, 90);
  CPen pen;
  LOGPEN log;
  log.lopnStyle = 0;
  log.lopnWidth.x = 5;
  log.lopnColor = kBlue;
  ASSERT_TRUE(CreatePenFromLogPen(&pen, &log));
  expected.dc.SelectObject(&pen);
  // y = 10 + 20 + 2, from 10 + 0 + 2 + 2 to 10 + 60 + 2 - 2.
  expected.dc.MoveTo(14, 32);
  expected.dc.LineTo(70, 32);
  // x = 10 + 30 + 2, from 10 + 0 + 2 + 3 to 10 + 40 + 2 - 3.
  expected.dc.MoveTo(42, 15);
  expected.dc.LineTo(42, 49);
  // Comparing the whole surface also catches stray lines and any painting by the plain cells.
  EXPECT_EQ(Rows(canvas.Surface()), Rows(expected.Surface()));
}

// All four cells ask for both lines, yet only the inner ones appear. Lines for the last row and
// column would lie at y = 52 and x = 72.
TEST_F(FreeTableTest, ThinPensAreNotShortenedAndLastRowAndColumnHaveNoLine) {
  Table t = PlainTable(2, 2);
  t.rowPens = {Pen{0, 1, kBlue}, Pen{0, 1, kBlue}};
  t.columns[0].pen = Pen{0, 1, kBlue};
  t.columns[1].pen = Pen{0, 1, kBlue};
  for (auto& col : t.columns)
    for (auto& cell : col.cells) cell.bottomLine = cell.rightLine = 1;
  CDrawGrid grid;
  ASSERT_TRUE(LoadGrid(grid.m_grid, t.Bytes()));
  grid.m_rcPos = CRect(10, 10, 70, 50);
  MemoryCanvas canvas(90, 70);
  grid.Draw(&canvas.dc, nullptr);
  MemoryCanvas expected(90, 70);
  CPen pen(PS_SOLID, 1, kBlue);
  expected.dc.SelectObject(&pen);
  // y = 10 + 20 + 2, from 10 + 0 + 2 to 10 + 60 + 2: the same offset of 2 as for wide pens,
  // without the shortening.
  expected.dc.MoveTo(12, 32);
  expected.dc.LineTo(72, 32);
  // x = 10 + 30 + 2, from 10 + 0 + 2 to 10 + 40 + 2.
  expected.dc.MoveTo(42, 12);
  expected.dc.LineTo(42, 52);
  EXPECT_EQ(Rows(canvas.Surface()), Rows(expected.Surface()));
}

TEST_F(FreeTableTest, FillAndFrameAndDrawsAtTheObjectPosition) {
  Table t = PlainTable(1, 1);
  t.fill = 1;
  t.fillColor = kGreen;
  t.frame = 1;
  t.framePen = Pen{0, 1, kBlack};
  CDrawGrid grid;
  ASSERT_TRUE(LoadGrid(grid.m_grid, t.Bytes()));
  // The object moved by (5, 3): the table follows it.
  grid.m_rcPos = CRect(15, 13, 45, 33);
  CRect rc;
  grid.GetRect(&rc);
  EXPECT_EQ(rc, CRect(15, 13, 45, 33));
  MemoryCanvas canvas(60, 40);
  grid.Draw(&canvas.dc, nullptr);
  EXPECT_EQ(canvas.At(15, 13), kBlack);
  // The right and bottom edges are exclusive, so the frame's last pixel is (45 - 1, 33 - 1).
  EXPECT_EQ(canvas.At(44, 32), kBlack);
  // The single cell has the default background, so the table's fill stays visible through it.
  EXPECT_EQ(canvas.At(20, 20), kGreen);
  EXPECT_EQ(canvas.At(14, 13), kWhite);
  EXPECT_EQ(canvas.At(45, 20), kWhite);
}

TEST_F(FreeTableTest, NothingIsDrawnOutsideTheClip) {
  Table t = PlainTable(1, 1);
  t.fill = 1;
  t.fillColor = kGreen;
  // Without a text, the check for an empty call list would say less about the text output.
  t.columns[0].cells[0].text = "t";
  CDrawGrid grid;
  ASSERT_TRUE(LoadGrid(grid.m_grid, t.Bytes()));
  grid.m_rcPos = CRect(10, 10, 40, 30);
  MemoryCanvas canvas(60, 40);
  MemoryCanvas clip(60, 40);
  // The clip of the second argument's surface decides. (0, 0, 5, 5) does not touch the table at
  // (10, 10, 40, 30).
  clip.dc.IntersectClipRect(0, 0, 5, 5);
  grid.Draw(&canvas.dc, &clip.dc);
  EXPECT_EQ(canvas.At(20, 20), kWhite);
  EXPECT_TRUE(renderer.calls.empty());
  // The same grid with an unrestricted clip does draw, which shows that the clip alone held back
  // the first call.
  grid.Draw(&canvas.dc, &canvas.dc);
  EXPECT_EQ(canvas.At(20, 20), kGreen);
}

TEST_F(FreeTableTest, FactoryLoadShowsATableWhoseBaseWasHidden) {
  // LoadRecord finds the class through the draw code, so the controls must be registered first.
  EXPECT_TRUE(RegisterTableControls());
  Table t = PlainTable(1, 1);
  graphrec::Base base;
  base.Rect(10, 10, 40, 30);
  // The base record says hidden; loading the table must override this, giving visible 1 and list
  // flags 3 below.
  base.listFlags = 0;
  const CTestBytes record = graphrec::Object(DRAW_CODE_FREE_TABLE, base, t.Bytes());
  LoadResult r = LoadRecord(record);
  ASSERT_TRUE(r.obj) << r.fault;
  EXPECT_EQ(static_cast<size_t>(r.position), record.size());
  CDrawGrid* grid = As<CDrawGrid>(r);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->m_bVisible, 1);
  EXPECT_EQ(grid->m_nListFlags, 3);

  // The same rule when loading directly into an object that was already hidden: the base part
  // comes first, then the table.
  CDrawGrid hidden;
  hidden.Hide();
  auto stream = ReadingStream(CTestBytes().Raw(base.Bytes()).Raw(t.Bytes()));
  CGraphReader in(*stream);
  ASSERT_TRUE(hidden.LoadFromStream(in));
  EXPECT_EQ(hidden.m_bVisible, 1);
  // The registration is global and outlives the fixture, so the test takes it back itself.
  UnregisterDrawControl(DRAW_CODE_FREE_TABLE);
}

TEST_F(FreeTableTest, ScaleToRoundsEdgesUpAndScaleFromGoesBack) {
  Table t = PlainTable(2, 2);
  t.bottoms = {1234, 5000};
  t.columns[0].right = 1234;
  t.columns[1].right = 10000;
  CDrawGrid grid;
  ASSERT_TRUE(LoadGrid(grid.m_grid, t.Bytes()));
  // The expected edges below are shares of this 10000 x 10000 area; the table rectangle from the
  // record, 60 x 40, plays no part in them.
  grid.m_rcPos = CRect(0, 0, 10000, 10000);
  const CRect target(20, 30, 420, 330);  // 400 x 300
  grid.ScaleTo(target);
  // 1234 * 300 / 10000 = 37.02 goes up to 38, while 5000 gives exactly 150 and stays.
  EXPECT_EQ(grid.m_grid.m_rowBottoms, (std::vector<std::int32_t>{38, 150}));
  EXPECT_EQ(grid.m_grid.m_columns[0]->m_nRight, 50);  // 49.36 up
  EXPECT_EQ(grid.m_grid.m_columns[1]->m_nRight, 400);
  EXPECT_EQ(grid.m_rcPos, CRect(20, 30, 420, 330));
  EXPECT_EQ(grid.m_grid.m_rcTable, grid.m_rcPos);
  // The round trip does not restore the edges: 38 * 10000 / 300 = 1266.67 comes back as 1267
  // instead of 1234, and 50 * 10000 / 400 as 1250. Edges that scaled exactly do return.
  grid.ScaleFrom(target);
  // No rounding up on the way back.
  EXPECT_EQ(grid.m_grid.m_rowBottoms, (std::vector<std::int32_t>{1267, 5000}));
  EXPECT_EQ(grid.m_grid.m_columns[0]->m_nRight, 1250);
  EXPECT_EQ(grid.m_rcPos, CRect(0, 0, 10000, 10000));
  EXPECT_EQ(grid.m_grid.m_rcTable, grid.m_rcPos);
}

TEST_F(FreeTableTest, CutStreamKeepsWhatWasReadAndHugeCountsAreRefused) {
  Table t = PlainTable(2, 2);
  t.columns[0].cells[0].text = "first";
  t.columns[1].cells[0].text = "second";
  const CTestBytes whole = t.Bytes();
  // Cut inside the second column's first cell text.
  CTestBytes cut;
  // The 60 bytes must reach back past the last cell but stay inside the second column. A change to
  // the size of a cell record moves the cut.
  cut.Raw(std::vector<BYTE>(whole.vec().begin(), whole.vec().end() - 60));
  CGrid grid;
  EXPECT_FALSE(LoadGrid(grid, cut));
  // The second column counts although its cells were not all read, so callers can meet a column
  // shorter than the table after a failed load.
  ASSERT_EQ(grid.GetColumnCount(), 2);
  EXPECT_EQ(grid.GetCell(0, 0)->m_strText, "first");
  EXPECT_EQ(grid.m_rowBottoms.size(), 2u);

  // A row count far beyond the bytes is refused before anything is made.
  CGrid other;
  // One row takes 20 bytes, 4 for the bottom and 16 for the pen, so the 40 bytes that follow could
  // hold two rows at most.
  EXPECT_FALSE(LoadGrid(other, CTestBytes().I32(0x7FFFFFFF).Fill(0, 40)));
  EXPECT_EQ(other.GetRowCount(), 0);
}

TEST_F(FreeTableTest, ColumnWithFewerCellsThanRowsGivesNoCell) {
  Table t = PlainTable(3, 2);
  t.columns[1].cells.resize(1);
  t.columns[1].cells[0].merge = 4;  // a block walk at the short column's edge
  t.columns[0].cells[2].code = Code(kFloatExprWord, 1);
  t.columns[0].cells[2].text = "0|0";
  data.numbers[1] = 1.0f;
  CDrawGrid grid;
  grid.SetData(&data);
  ASSERT_TRUE(LoadGrid(grid.m_grid, t.Bytes()));
  // Three ways to have no cell: a row the short column lacks, a row past the table, and a column
  // past the table.
  EXPECT_EQ(grid.m_grid.GetCell(1, 1), nullptr);
  EXPECT_EQ(grid.m_grid.GetCell(3, 0), nullptr);
  EXPECT_EQ(grid.m_grid.GetCell(0, 2), nullptr);
  EXPECT_EQ(grid.m_grid.GetCellRect(2, 1), CRect(0, 0, 0, 0));
  // The walk for merge id 4 finds no cell below and no column to the right, so the block is the
  // head alone: from 10 + 30 + 1 = 41 to 10 + 60 + 4 = 74.
  EXPECT_EQ(grid.m_grid.GetCellRect(0, 1), CRect(41, 11, 74, 34));
  EXPECT_EQ(1, grid.Update(nullptr, 0));
  grid.m_rcPos = CRect(10, 10, 70, 70);
  MemoryCanvas canvas(90, 90);
  grid.Draw(&canvas.dc, nullptr);
  // Three cells of the first column and one of the second; cells with empty text make a call too,
  // and missing cells make none.
  EXPECT_EQ(renderer.calls.size(), 4u);
}

// The archive form: the columns as an object array first, then the fields.
TEST_F(FreeTableTest, ArchiveFormReadsObjectTagsThenFields) {
  ASSERT_TRUE(RegisterTableControls());
  using namespace archive_bytes;
  const std::vector<BYTE> code = Code(kFloatExprWord, 3);
  // 16 bytes as in the stream form: style, width x, width y, colour. Column, row and frame all use
  // this one.
  const Bytes pen = Cat({Long(0), Long(2), Long(0), Long(0x00FF00)});
  // The cell: merge id, bottom and right line (16 bits each), alignment,
  // text colour, background, value mode, the two texts, the code's length
  // and bytes.
  const Bytes cell = Cat({Long(0), Word(1), Word(0), Long(1), Long(0x0000FF), Long(0xFFFFFFFFu), Long(0),
                          ShortText("x|y"), ShortText("second"), Long(static_cast<std::uint32_t>(code.size())), code});
  // The column: its cell array, the kept value, the right edge, the pen.
  const Bytes column = Cat({Count(1), NewClass("CGridCell"), cell, Long(5), Long(120), pen});
  // The table: its column array, then one row (bottom, pen), the table
  // rectangle, frame flag and pen, fill flag and brush, the font.
  const Bytes whole = Cat({NewClass("CDrawGrid"), ctlarchive::BasePart(), Count(1), NewClass("CGridCol"), column,
                           Long(1), Long(40), pen, Long(1), Long(2), Long(121), Long(42), Word(1), pen, Word(0),
                           Bytes(12, 0), Long(16), Bytes(56, 0)});
  CArchive in(whole.data(), whole.size());
  // The class name in the bytes selects the object to create, so the result is checked by a cast
  // before use.
  std::unique_ptr<CObject> obj = in.ReadObject();
  auto* loaded = dynamic_cast<CDrawGrid*>(obj.get());
  ASSERT_NE(loaded, nullptr);
  CDrawGrid& grid = *loaded;
  // No byte may remain; a field read at the wrong width would leave some over or run out.
  EXPECT_EQ(in.GetBytesLeft(), 0u);
  // The position comes from the base part and differs from the table rectangle checked below, so
  // the two cannot be mixed up unnoticed.
  EXPECT_EQ(grid.m_rcPos, CRect(0, 0, 100, 50));
  EXPECT_EQ(grid.m_bVisible, 1);
  ASSERT_EQ(grid.m_grid.GetColumnCount(), 1);
  EXPECT_EQ(grid.m_grid.m_columns[0]->m_nKept, 5);
  EXPECT_EQ(grid.m_grid.m_columns[0]->m_nRight, 120);
  EXPECT_EQ(grid.m_grid.m_columns[0]->m_pen.lopnColor, 0x00FF00u);
  const CGridCell* c = grid.m_grid.GetCell(0, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_bBottomLine, 1);
  EXPECT_EQ(c->m_nAlign, 1);
  EXPECT_EQ(c->m_crBack, 0xFFFFFFFFu);
  // The display rule is derived after an archive load as well; the bytes hold just the text "x|y".
  EXPECT_EQ(c->m_strOnText, "x");
  EXPECT_EQ(c->m_strOffText, "y");
  EXPECT_EQ(c->m_strText2, "second");
  EXPECT_EQ(c->m_code.vec(), code);
  EXPECT_EQ(grid.m_grid.m_rowBottoms, (std::vector<std::int32_t>{40}));
  EXPECT_EQ(grid.m_grid.m_rcTable, CRect(1, 2, 121, 42));
  EXPECT_EQ(grid.m_grid.m_bFrame, 1);
  EXPECT_EQ(grid.m_grid.m_font.lfHeight, 16);
}

TEST_F(FreeTableTest, ArchiveRefusesAReferencedOrForeignColumn) {
  using namespace archive_bytes;
  {
    // Two columns: an empty one (class index 1, object 2), then object 2
    // again.
    const Bytes bytes = Cat({Count(2), NewClass("CGridCol"), Count(0), Long(0), Long(0), Bytes(16, 0), Word(2),
                             Bytes(200, 0)});
    CArchive in(bytes.data(), bytes.size());
    CGrid grid;
    // Accepting the back reference would put one column object into the array twice.
    EXPECT_THROW(grid.Serialize(in), CArchiveException);
    EXPECT_EQ(grid.GetColumnCount(), 1);  // what was read stays
  }
  {
    // A cell's class where a column is due. The 200 zero bytes keep the archive from ending right
    // after the tag, so the class itself is what gets refused.
    const Bytes bytes = Cat({Count(1), NewClass("CGridCell"), Bytes(200, 0)});
    CArchive in(bytes.data(), bytes.size());
    CGrid grid;
    EXPECT_THROW(grid.Serialize(in), CArchiveException);
  }
}

// Damaged copies of the record load or are refused, and what loads draws,
// updates and takes the mouse, at extreme values too.
TEST_F(FreeTableTest, DamagedRecordsLoadOrAreRefusedCleanly) {
  EXPECT_TRUE(RegisterTableControls());
  graphrec::Base base;
  // The rectangle matches the 2 x 2 plain table, so the record is consistent before it is damaged.
  base.Rect(10, 10, 70, 50);
  drawfuzz::FuzzOneRecord("free table", graphrec::Object(DRAW_CODE_FREE_TABLE, base, PlainTable(2, 2).Bytes()),
                          0x5EED0402u, 60);
  UnregisterDrawControl(DRAW_CODE_FREE_TABLE);
}

}  // namespace
