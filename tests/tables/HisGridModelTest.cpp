// The history table's model: the cell's 24 stream items with its named
// values and filters, the archive form with object tags, the composite text
// and the hex-dumped nested binding, what loading derives from the pattern
// and the binding, the value operations with write-back, and the cell
// access by row and column.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "graphics/GraphTestSupport.h"
#include "os/Archive.h"
#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "tables/GridExpression.h"
#include "tables/HisGrid.h"
#include "tables/HisGridRecords.h"
#include "tables/TableTestSupport.h"

namespace {

using hisrec::Cell;
using hisrec::Column;
using hisrec::Filter;
using hisrec::Table;

// The position, when asked for, is filled after a failed load too and tells how far the reader
// got.
bool LoadCell(CHisGridCell& cell, const CTestBytes& bytes, std::int32_t* position = nullptr) {
  auto stream = ReadingStream(bytes);
  CGraphReader in(*stream);
  const bool ok = cell.LoadFromStream(in);
  if (position) *position = stream->GetPosition();
  return ok;
}

// The grid stays as the load left it, also after a failure, so a test can check what was kept.
bool LoadTable(CHisGrid& grid, const CTestBytes& bytes) {
  auto stream = ReadingStream(bytes);
  CGraphReader in(*stream);
  return grid.LoadFromStream(in);
}

// The first block holds a zero byte and an 0xFF, so reading it as text would cut or change it. The
// raw field has four characters because the archive writer puts out exactly four, without a
// length.
Filter FullFilter() {
  Filter f;
  f.t1 = "f1", f.t2 = "f2", f.t3 = "f3", f.value = -9, f.t4 = "f4", f.raw = "WXYZ", f.t5 = "f5";
  f.block1 = {0x10, 0x00, 0x00, 0xFF};
  f.block2 = {7};
  return f;
}

// A cell with a distinct value in every item.
Cell FullCell() {
  // Negative numbers check that signs survive, and the numbered texts and words make two swapped
  // items visible in ExpectFullBinding.
  Cell c;
  c.blockId = 3, c.mergeId = -2, c.align = 1, c.textColor = 0x112233, c.backColor = 0x445566, c.display = -1;
  c.outputId = 12, c.outputType = 2;
  // This text is a pattern of two numbers, so loading has to turn it into a number format and show
  // nothing.
  c.text = "2|1", c.note = "memo";
  c.sourceSettings = 17, c.queryDisabled = 1;
  c.source = "Group1";
  for (int i = 0; i < 8; ++i) c.texts1to8[static_cast<size_t>(i)] = "b" + std::to_string(i + 1);
  c.named = {{"alpha", 1}, {"beta", -2}};
  for (int i = 0; i < 8; ++i) c.words1to8[static_cast<size_t>(i)] = 100 + i;
  c.text9 = "b9", c.timeOrder = 1, c.text10 = "b10", c.startObject = "StartObj", c.minutes = 45;
  c.endObject = "EndObj", c.startOffset = 6, c.rangeMode = 2, c.word13 = 13;
  c.texts13to16 = {"b13", "b14", "b15", "b16"};
  c.filters = {FullFilter()};
  c.formula = "R1C1+1";
  c.recordsDown = 1, c.showButtons = 1, c.writeBack = 1, c.editable = 1;
  c.mode = 4;
  c.bottomWidth = 2, c.rightWidth = 3, c.fontHeight = -15;
  // The first mode decides about the added time field: with 7 in front the field is added,
  // although a 0 follows.
  c.statistics = {7, 0};
  c.fields = {"Temp", "Press"};
  c.code = {1, 2, 3, 4, 5, 6, 7, 8};
  return c;
}

// The binding and look fields both stored forms carry.
void ExpectFullBinding(const CHisGridCell& cell) {
  // The stream test and the archive test share these checks. What differs between the two forms,
  // the columns and the condition code, is left to the callers.
  EXPECT_EQ(cell.m_nDataBlockId, 3);
  EXPECT_EQ(cell.m_nMergeId, -2);
  EXPECT_EQ(cell.m_nAlign, 1);
  EXPECT_EQ(cell.m_crText, 0x112233u);
  EXPECT_EQ(cell.m_crBack, 0x445566u);
  EXPECT_EQ(cell.m_nDisplay, -1);
  EXPECT_EQ(cell.m_nSourceSettings, 17);
  // The source kind is not an item of its own; it is derived from the settings value 17.
  EXPECT_EQ(cell.sourceKind, 1);
  EXPECT_EQ(cell.tableName, "Group1");
  for (int i = 0; i < 8; ++i) EXPECT_EQ(cell.m_bindingTexts[static_cast<size_t>(i)], ("b" + std::to_string(i + 1)).c_str());
  ASSERT_EQ(cell.m_namedValues.size(), 2u);
  EXPECT_EQ(cell.m_namedValues[1].text, "beta");
  EXPECT_EQ(cell.m_namedValues[1].value, -2);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(cell.m_bindingWords[static_cast<size_t>(i)], 100 + i);
  // This is the last of the eight words, 100 + 7, which also serves as the period kind of the
  // query range.
  EXPECT_EQ(cell.range.periodKind, 107);
  EXPECT_EQ(cell.m_strBindingText9, "b9");
  EXPECT_EQ(cell.timeOrder, 1);
  EXPECT_EQ(cell.m_strBindingText10, "b10");
  EXPECT_EQ(cell.range.startObjectName, "StartObj");
  EXPECT_EQ(cell.range.minutes, 45);
  EXPECT_EQ(cell.range.endObjectName, "EndObj");
  EXPECT_EQ(cell.range.periodOffset, 6);
  EXPECT_EQ(cell.range.rangeMode, 2);
  EXPECT_EQ(cell.m_nBindingWord13, 13);
  EXPECT_EQ(cell.m_bindingTexts13[3], "b16");
  ASSERT_EQ(cell.m_filters.size(), 1u);
  const CHisGridFilter& f = cell.m_filters[0];
  EXPECT_EQ(f.text1, "f1");
  EXPECT_EQ(f.text2, "f2");
  EXPECT_EQ(f.text3, "f3");
  EXPECT_EQ(f.value, -9);
  EXPECT_EQ(f.text4, "f4");
  EXPECT_EQ(std::string(f.raw.begin(), f.raw.end()), "WXYZ");
  EXPECT_EQ(f.text5, "f5");
  EXPECT_EQ(f.block1.vec(), (std::vector<BYTE>{0x10, 0x00, 0x00, 0xFF}));
  EXPECT_EQ(f.block2.vec(), (std::vector<BYTE>{7}));
  EXPECT_EQ(cell.m_bRecordsDown, 1);
  EXPECT_EQ(cell.m_bShowButtons, 1);
  EXPECT_EQ(cell.m_bWriteBack, 1);
  EXPECT_EQ(cell.m_bEditable, 1);
  EXPECT_EQ(cell.m_nMode, 4);
  EXPECT_EQ(cell.storageMode, 4);
  EXPECT_EQ(cell.m_bottomBorder.lopnWidth.x, 2);
  EXPECT_EQ(cell.m_rightBorder.lopnWidth.x, 3);
  EXPECT_EQ(cell.m_font.lfHeight, -15);
  EXPECT_EQ(cell.statisticsModes, (std::vector<std::int32_t>{7, 0}));
  EXPECT_EQ(cell.m_code.vec(), (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8}));
  // The pattern "2|1": an empty text and a fixed-point format.
  EXPECT_EQ(cell.m_strText, "");
  // The 2 gives the decimals and the 1 the number of trailing blanks.
  EXPECT_EQ(cell.m_strFormat, "%.2f ");
  ASSERT_EQ(cell.m_parts.GetSize(), 2);
}

TEST(HisGridCellStream, EveryItemLoadsFieldByField) {
  const CTestBytes bytes = FullCell().Bytes();
  CHisGridCell cell;
  std::int32_t position = 0;
  ASSERT_TRUE(LoadCell(cell, bytes, &position));
  // The position must match the size exactly. An item read too short or too long would shift
  // whatever follows, in a table the next cells as well.
  EXPECT_EQ(static_cast<size_t>(position), bytes.size());
  ExpectFullBinding(cell);
  EXPECT_EQ(cell.m_nOutputId, 12);
  EXPECT_EQ(cell.m_nOutputType, 2);
  EXPECT_EQ(cell.m_strNote, "memo");
  EXPECT_EQ(cell.m_strFormula, "R1C1+1");
  // One filter: its first block is the condition code; raw records without
  // "VEXO_Time" get it appended.
  EXPECT_EQ(cell.condition.vec(), (std::vector<BYTE>{0x10, 0x00, 0x00, 0xFF}));
  ASSERT_EQ(cell.columns.GetSize(), 3);
  EXPECT_EQ(cell.columns[2], "VEXO_Time");
  EXPECT_EQ(cell.m_bTimeFieldAdded, 1);
}

// The condition code is taken from the filter when there is exactly one; none or two leave it
// empty. The time field is added when the first statistics mode is 7, at least one field exists
// and none is VEXO_Time, whatever its letter case. So {"A"} grows to two fields, {"A",
// "vexo_time"} stays at two with the flag 0, and modes {0, 7} leave the single field alone.
TEST(HisGridCellStream, ConditionAndTimeFieldDerivations) {
  const struct {
    int filters;
    std::vector<std::int32_t> statistics;
    std::vector<std::string> fields;
    bool condition;
    int fieldCount;
    std::int32_t added;
  } rows[] = {
      {1, {7}, {"A"}, true, 2, 1},
      {2, {7}, {"A"}, false, 2, 1},
      {0, {7}, {"A", "vexo_time"}, false, 2, 0},
      {1, {0, 7}, {"A"}, true, 1, 0},
      {1, {}, {"A"}, true, 1, 0},
      {1, {7}, {}, true, 0, 0},
  };
  for (const auto& row : rows) {
    Cell c;
    for (int i = 0; i < row.filters; ++i) c.filters.push_back(FullFilter());
    c.statistics = row.statistics;
    c.fields = row.fields;
    CHisGridCell cell;
    ASSERT_TRUE(LoadCell(cell, c.Bytes()));
    EXPECT_EQ(!cell.condition.IsEmpty(), row.condition) << row.filters;
    EXPECT_EQ(cell.columns.GetSize(), row.fieldCount) << row.fields.size();
    EXPECT_EQ(cell.m_bTimeFieldAdded, row.added);
  }
}

// A single plain part is the cell's text, with %g for numbers. Two parts that start with digits
// give decimals and trailing blanks: "1|4" becomes %.1f and four blanks. Other lists are state
// texts and leave the format empty, also three numbers. A date pattern gives %g and no text. Parts
// are trimmed and empty ones dropped, so " a | | b |" leaves a and b.
TEST(HisGridCellStream, PatternsGiveTheirFormats) {
  // Cell texts are in GBK, so the patterns are converted first and the comparisons below work on
  // GBK bytes.
  const std::string on = GbkFromUtf8("开").str();
  const std::string off = GbkFromUtf8("关").str();
  const std::string date = GbkFromUtf8("YYYY年MM月DD日 HH时mm分SS秒").str();
  const struct {
    std::string pattern;
    std::string text;
    std::string format;
    std::vector<std::string> parts;
  } rows[] = {
      {"abc", "abc", "%g", {"abc"}},
      {"", "", "%g", {}},
      {"2|0", "", "%.2f", {"2", "0"}},
      {"1|4", "", "%.1f    ", {"1", "4"}},
      {off + "|" + on, "", "", {off, on}},
      {" a | | b |", "", "", {"a", "b"}},
      {date, "", "%g", {date}},
      {" " + date + " |", "", "%g", {date}},
      {"1|2|3", "", "", {"1", "2", "3"}},
      // One digit from each part, however long the numbers are.
      {"12|5", "", "%.1f     ", {"12", "5"}},
      {"3|45", "", "%.3f    ", {"3", "45"}},
      {"99999999|99999999", "", "%.9f" + std::string(9, ' '), {"99999999", "99999999"}},
      {"2x|0y", "", "%.2f", {"2x", "0y"}},
  };
  for (const auto& row : rows) {
    Cell c;
    c.text = row.pattern;
    CHisGridCell cell;
    ASSERT_TRUE(LoadCell(cell, c.Bytes()));
    EXPECT_EQ(cell.m_strText.str(), row.text) << row.pattern;
    EXPECT_EQ(cell.m_strFormat.str(), row.format) << row.pattern;
    std::vector<std::string> parts;
    for (int i = 0; i < cell.m_parts.GetSize(); ++i) parts.push_back(cell.m_parts[i].str());
    EXPECT_EQ(parts, row.parts) << row.pattern;
  }
}

// The value picks a part by index and is held inside the list: 0 and -1 give the first part, 1 and
// 7.9 the last.
TEST(HisGridCellValues, StateTextsAndLabelsShowTheirValues) {
  Cell c;
  c.text = GbkFromUtf8("关|开").str();
  CHisGridCell cell;
  ASSERT_TRUE(LoadCell(cell, c.Bytes()));
  EXPECT_EQ(cell.GetPartForValue(0.0), GbkFromUtf8("关"));
  EXPECT_EQ(cell.GetPartForValue(-1.0), GbkFromUtf8("关"));
  EXPECT_EQ(cell.GetPartForValue(1.0), GbkFromUtf8("开"));
  EXPECT_EQ(cell.GetPartForValue(7.9), GbkFromUtf8("开"));

  // A plain text comes with the format %g, so a number set later replaces the label and shows as
  // "2.5", without padding.
  Cell label;
  label.text = "abc";
  CHisGridCell l;
  ASSERT_TRUE(LoadCell(l, label.Bytes()));
  EXPECT_TRUE(l.SetNumber(2.5));
  EXPECT_EQ(l.GetText(), "2.5");
}

class HisGridValueTest : public ::testing::Test {
protected:
  // A 2 x 2 table (column 1 holding one cell only) whose first cell has the
  // pattern and the output binding.
  void Load(const std::string& pattern, std::int32_t writeBack, std::int32_t outputId, std::int32_t outputType) {
    // Column b gets one cell for two rows, so (1, 1) does not exist. The test of cell access
    // relies on that gap.
    Table t;
    t.bottoms = {20, 40};
    Column a, b;
    a.right = 50;
    b.right = 100;
    Cell first;
    first.text = pattern;
    first.writeBack = writeBack;
    first.outputId = outputId;
    first.outputType = outputType;
    a.cells = {first, Cell()};
    b.cells = {Cell()};
    t.columns = {a, b};
    // The data is handed over here and once more after the load, when the cells exist.
    grid.SetData(&data);
    ASSERT_TRUE(LoadTable(grid, t.Bytes()));
    grid.SetData(&data);
  }
  CHisGridCell& First() { return *grid.GetCell(0, 0); }

  FakeTableData data;
  CHisGrid grid;
};

// Text that reads as a number becomes the value and is shown through the cell's format, with
// blanks around it ignored: " -5 " turns into "-5.00". Other text is shown as given, and GetNumber
// then returns false.
TEST_F(HisGridValueTest, SetCellTextShowsNumbersInTheCellFormat) {
  Load("2|0", 0, -1, 0);
  ASSERT_TRUE(grid.SetCellText(0, 0, "12.5"));
  EXPECT_EQ(First().GetText(), "12.50");
  double v = 0.0;
  EXPECT_TRUE(First().GetNumber(v));
  EXPECT_DOUBLE_EQ(v, 12.5);
  ASSERT_TRUE(grid.SetCellText(0, 0, "12a"));
  EXPECT_EQ(First().GetText(), "12a");
  EXPECT_FALSE(First().GetNumber(v));
  EXPECT_DOUBLE_EQ(First().m_dValue, 12.5);  // the old value is kept
  ASSERT_TRUE(grid.SetCellText(0, 0, " -5 "));
  EXPECT_EQ(First().GetText(), "-5.00");
  ASSERT_TRUE(grid.SetCellText(0, 0, "1.2.3"));
  EXPECT_EQ(First().GetText(), "1.2.3");
  EXPECT_FALSE(First().GetNumber(v));
  // An empty text stays empty and does not turn into 0.00.
  ASSERT_TRUE(grid.SetCellText(0, 0, ""));
  EXPECT_EQ(First().GetText(), "");
}

// Type 1 writes a whole number with the fraction cut off, so 3.7 gives 3; type 2 writes the number
// itself and type 3 the text as typed. Type 4 writes nothing. Text that is no number is dropped
// for type 1 but written for type 3. An output id of 0 is a valid target, while -1 stands for
// none.
TEST_F(HisGridValueTest, WriteBackByOutputType) {
  using W = FakeTableData::Write;
  const struct {
    std::int32_t writeBack, id, type;
    const char* text;
    std::vector<W> writes;
  } rows[] = {
      {1, 5, 1, "3.7", {W{'i', 5, 3.0, ""}}},
      {1, 5, 1, "-5", {W{'i', 5, -5.0, ""}}},
      {1, 5, 1, "1.2.3", {}},
      {1, 5, 1, "abc", {}},
      {1, 6, 2, "2.5", {W{'f', 6, 2.5, ""}}},
      {1, 7, 3, "1.2.3", {W{'s', 7, 0.0, "1.2.3"}}},
      {1, 8, 4, "3", {}},
      {0, 5, 1, "3", {}},
      {1, -1, 1, "3", {}},
      {1, 0, 1, "9", {W{'i', 0, 9.0, ""}}},
  };
  for (const auto& row : rows) {
    // Each row gets its own recorder and cell, so writes of one row cannot be counted in the next.
    FakeTableData fresh;
    CHisGridCell cell;
    cell.SetData(&fresh);
    cell.m_bWriteBack = row.writeBack;
    cell.m_nOutputId = row.id;
    cell.m_nOutputType = row.type;
    // The result tells whether the text changed, not whether something was written: rows with an
    // empty list of writes return true as well.
    EXPECT_TRUE(cell.SetText(row.text));
    EXPECT_EQ(fresh.writes, row.writes) << row.text << " type " << row.type;
    // The same text again is no change and writes nothing more.
    EXPECT_FALSE(cell.SetText(row.text));
    EXPECT_EQ(fresh.writes.size(), row.writes.size());
  }
}

// The second call returns true although nothing changes, where the cell's own SetText would return
// false. The output receives 3 while the cell goes on showing 3.7.
TEST_F(HisGridValueTest, WriteBackThroughSetCellTextOnce) {
  Load("abc", 1, 5, 1);
  ASSERT_TRUE(grid.SetCellText(0, 0, "3.7"));
  ASSERT_TRUE(grid.SetCellText(0, 0, "3.7"));
  EXPECT_EQ(data.writes, (std::vector<FakeTableData::Write>{{'i', 5, 3.0, ""}}));
  EXPECT_EQ(First().GetText(), "3.7");
}

// The pair (1, 1) is inside the table's two rows and columns but falls into the gap of the short
// column, and must fail like the others. A failed read empties the text, so the caller is not left
// with an old one.
TEST_F(HisGridValueTest, CellAccessIsBoundedOnEverySide) {
  Load("abc", 0, -1, 0);
  CString text = "x";
  EXPECT_TRUE(grid.GetCellText(0, 0, text));
  EXPECT_EQ(text, "abc");
  const struct {
    std::int32_t row, column;
  } outside[] = {{0, 2}, {0, -1}, {2, 0}, {-1, 0}, {1, 1}};
  for (const auto& o : outside) {
    text = "x";
    EXPECT_FALSE(grid.GetCellText(o.row, o.column, text)) << o.row << "," << o.column;
    EXPECT_EQ(text, "");
    EXPECT_FALSE(grid.SetCellText(o.row, o.column, "1")) << o.row << "," << o.column;
  }
  EXPECT_EQ(grid.GetCell(1, 1), nullptr);
  // 1-based numbers, 0 outside and for the short column's missing cell.
  grid.SetCellText(0, 1, "4.5");
  grid.SetCellText(1, 0, "7");
  EXPECT_DOUBLE_EQ(grid.GetCellNumber(1, 2), 4.5);
  EXPECT_DOUBLE_EQ(grid.GetCellNumber(2, 1), 7.0);
  EXPECT_DOUBLE_EQ(grid.GetCellNumber(2, 2), 0.0);
  EXPECT_DOUBLE_EQ(grid.GetCellNumber(0, 1), 0.0);
  EXPECT_DOUBLE_EQ(grid.GetCellNumber(3, 1), 0.0);
  EXPECT_DOUBLE_EQ(grid.GetCellNumber(1, 3), 0.0);
  // A formula reads what the cells show.
  CGridExpression formula;
  formula.SetOwner(&grid);
  // SetText reports success with -1 and Evaluate with 0. Cell names work in either case, and the
  // absent R9C9 counts as 0: 4.5 * 2 + 7 + 0 = 16.
  ASSERT_EQ(-1, formula.SetText("R1C2*2+r2c1+R9C9"));
  double v = 0.0;
  ASSERT_EQ(0, formula.Evaluate(v));
  EXPECT_DOUBLE_EQ(v, 16.0);
}

TEST(HisGridTable, StreamBuildsColumnsAndScrollButtons) {
  Table t;
  t.bottoms = {20, 40};
  t.left = 5, t.top = 6, t.right = 205, t.bottom = 46;
  t.pen = 1;
  // The word is kept as it was stored and not reduced to 0 or 1.
  t.brush = 0x8001;
  Column a, b;
  a.word = 9;
  a.right = 100;
  b.right = 200;
  // The other three cells copy this one and change one item, to show which cells get scroll
  // buttons. Modes 4 and 2 do; mode 3 does not, nor does a cell with showButtons at 0.
  Cell master;
  master.blockId = 2, master.showButtons = 1, master.mode = 4;
  Cell noButtons = master;
  noButtons.showButtons = 0;
  Cell formula = master;
  formula.mode = 3;
  Cell blockMaster = master;
  blockMaster.mode = 2;
  a.cells = {master, noButtons};
  b.cells = {formula, blockMaster};
  t.columns = {a, b};
  const CTestBytes bytes = t.Bytes();
  CHisGrid grid;
  auto stream = ReadingStream(bytes);
  CGraphReader in(*stream);
  ASSERT_TRUE(grid.LoadFromStream(in));
  EXPECT_EQ(static_cast<size_t>(stream->GetPosition()), bytes.size());
  EXPECT_EQ(grid.m_rowBottoms, (std::vector<std::int32_t>{20, 40}));
  ASSERT_EQ(grid.m_rowRecords.size(), 2u);
  EXPECT_EQ(grid.m_rowRecords[1].lopnStyle, 1u);
  EXPECT_EQ(grid.m_rcFrame, CRect(5, 6, 205, 46));
  EXPECT_EQ(grid.m_bPen, 1);
  EXPECT_EQ(grid.m_bBrush, 0x8001);
  // The brush colour, the font height and the pen values are not set above; they are the defaults
  // of the test records.
  EXPECT_EQ(grid.m_brush.lbColor, 0x00C0C0C0u);
  EXPECT_EQ(grid.m_font.lfHeight, -12);
  ASSERT_EQ(grid.GetColumnCount(), 2);
  EXPECT_EQ(grid.m_columns[0]->m_nWord, 9);
  EXPECT_EQ(grid.m_columns[1]->m_nRight, 200);
  EXPECT_EQ(grid.m_columns[0]->m_pen.lopnWidth.x, 1);
  // Two of the four cells qualify. A record carries the cell's 0-based row and column beside the
  // pointer.
  ASSERT_EQ(grid.m_buttons.size(), 2u);
  EXPECT_EQ(grid.m_buttons[0]->cell, grid.GetCell(0, 0));
  EXPECT_EQ(grid.m_buttons[0]->row, 0);
  EXPECT_EQ(grid.m_buttons[0]->column, 0);
  EXPECT_EQ(grid.m_buttons[0]->pressTick, -1);
  EXPECT_EQ(grid.m_buttons[1]->cell, grid.GetCell(1, 1));
  EXPECT_EQ(grid.m_buttons[1]->row, 1);
  EXPECT_EQ(grid.m_buttons[1]->column, 1);
}

// A load that breaks off returns false but does not empty the grid, so a caller has to go by the
// result and not by whether there are columns.
TEST(HisGridTable, CutStreamKeepsWhatWasReadAndHugeCountsAreRefused) {
  Table t;
  t.bottoms = {20};
  Column a, b;
  Cell first;
  first.text = "kept";
  a.cells = {first};
  b.cells = {Cell()};
  t.columns = {a, b};
  const CTestBytes whole = t.Bytes();
  CTestBytes cut;
  // With 100 bytes missing at the end the load fails, yet both columns and the first cell's text
  // are there.
  cut.Raw(std::vector<BYTE>(whole.vec().begin(), whole.vec().end() - 100));
  CHisGrid grid;
  EXPECT_FALSE(LoadTable(grid, cut));
  ASSERT_EQ(grid.GetColumnCount(), 2);
  EXPECT_EQ(grid.GetCell(0, 0)->GetText(), "kept");

  // Counts far beyond the bytes left: refused before anything is made.
  for (const char* which : {"named", "filters", "statistics", "fields"}) {
    Cell c;
    // In a default cell a text or a list takes just its 4-byte length, so the place of a count can
    // be summed up by hand. A new item in the cell's layout means new sums here.
    CTestBytes b = c.Bytes();
    std::vector<BYTE> bytes = b.vec();
    // Patch the count of the chosen list to 0x7FFFFFFF.
    Cell probe;
    const std::string w = which;
    size_t at = 0;
    // Six look numbers, two output numbers, text, note, two source numbers, then the source name
    // and eight texts: 24 + 8 + 4 + 4 + 8 + 36 = 84.
    if (w == "named") at = 6 * 4 + 2 * 4 + 4 + 4 + 2 * 4 + 9 * 4;
    // After the named count at 84 come the eight words and the texts and numbers up to the last
    // four texts: 4 + 32 + 4 + 4 + 8 + 4 + 4 + 12 + 16 = 88, which puts the filter count at 172.
    if (w == "filters") at = 6 * 4 + 2 * 4 + 4 + 4 + 2 * 4 + 9 * 4 + 4 + 8 * 4 + 4 + 4 + 8 + 4 + 4 + 12 + 16;
    // The cell ends with the three counts of statistics, fields and code, which lie 12, 8 and 4
    // bytes before the end while the lists are empty.
    if (w == "statistics") at = bytes.size() - 12;
    if (w == "fields") at = bytes.size() - 8;
    // The low byte comes first. With 0x7F on top the count stays positive, so refusing negative
    // counts alone would let it through.
    bytes[at] = 0xFF, bytes[at + 1] = 0xFF, bytes[at + 2] = 0xFF, bytes[at + 3] = 0x7F;
    CHisGridCell cell;
    EXPECT_FALSE(LoadCell(cell, CTestBytes().Raw(bytes))) << which;
  }
}

// ------------------------------------------------------------ archive form

void WriteNested(CArchive& ar, const Cell& c) {
  // The binding has no tags or item names, so the reader depends on this order; an item added or
  // moved here would shift whatever follows it.
  ar.WriteInt32(c.sourceSettings);
  ar.WriteInt32(c.queryDisabled);
  ar.WriteString(c.source.c_str());
  for (const std::string& t : c.texts1to8) ar.WriteString(t.c_str());
  ar.WriteInt32(static_cast<std::int32_t>(c.named.size()));
  for (const auto& n : c.named) {
    ar.WriteString(n.first.c_str());
    ar.WriteInt32(n.second);
  }
  for (std::int32_t w : c.words1to8) ar.WriteInt32(w);
  ar.WriteString(c.text9.c_str());
  ar.WriteInt32(c.timeOrder);
  ar.WriteString(c.text10.c_str());
  ar.WriteString(c.startObject.c_str());
  ar.WriteInt32(c.minutes);
  ar.WriteString(c.endObject.c_str());
  ar.WriteInt32(c.startOffset);
  ar.WriteInt32(c.rangeMode);
  ar.WriteInt32(c.word13);
  for (const std::string& t : c.texts13to16) ar.WriteString(t.c_str());
  // Without filters this count is the last item, and the test of huge counts patches it there,
  // counting from the end.
  ar.WriteInt32(static_cast<std::int32_t>(c.filters.size()));
  for (const Filter& f : c.filters) {
    CByteArray b1, b2;
    b1.vec() = f.block1;
    b2.vec() = f.block2;
    ar.WriteByteArray(b1);
    ar.WriteByteArray(b2);
    ar.WriteString(f.t1.c_str());
    ar.WriteString(f.t2.c_str());
    ar.WriteString(f.t3.c_str());
    ar.WriteInt32(f.value);
    ar.WriteString(f.t4.c_str());
    // These four bytes go out without a length, so the raw field must hold at least four
    // characters.
    ar.Write(f.raw.data(), 4);
    ar.WriteString(f.t5.c_str());
  }
}

// Two upper-case digits stand for a byte: 0x10, 0x00, 0xFF gives "1000FF". The third character of
// the buffer is for the terminator that snprintf adds.
std::string HexDump(const std::vector<BYTE>& bytes) {
  std::string hex;
  char pair[3];
  for (BYTE b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    hex += pair;
  }
  return hex;
}

void WriteCell(CArchive& ar, const Cell& c, const std::string& composite, const std::string& formula,
               std::uint32_t flags) {
  // In this form the statistics, fields and code come first, while the stream form has them at the
  // end.
  ar.WriteDWordArray(std::vector<std::uint32_t>(c.statistics.begin(), c.statistics.end()));
  CStringArray fields;
  for (const std::string& f : c.fields) fields.Add(f.c_str());
  ar.WriteStringArray(fields);
  CByteArray code;
  code.vec() = c.code;
  ar.WriteByteArray(code);
  for (std::int32_t v : {c.blockId, c.mergeId, c.align, static_cast<std::int32_t>(c.textColor),
                         static_cast<std::int32_t>(c.backColor), c.display})
    ar.WriteInt32(v);
  ar.WriteString(CString(composite));
  // This string has two uses: in mode 3 it is the formula, in mode 4 the hex dump of the nested
  // binding.
  ar.WriteString(formula.c_str());
  // The four switches, which are separate items in the test record, travel as bits of one number.
  ar.WriteUInt32(flags);
  ar.WriteInt32(c.mode);
  // Two border pens of 16 bytes, with the width as their second number, are followed by a 60-byte
  // font that starts with its height: 92 bytes in all.
  const CTestBytes tail = CTestBytes().I32(0).I32(c.bottomWidth).I32(0).I32(0).I32(0).I32(c.rightWidth).I32(0).I32(0)
                              .I32(c.fontHeight).Fill(0, 56);
  ar.Write(tail.vec().data(), tail.size());
}

TEST(HisGridArchive, TaggedTableWithNestedBindingLoadsTheSameFields) {
  const Cell c = FullCell();
  CArchive nested;
  WriteNested(nested, c);
  CArchive ar;
  ar.WriteCount(1);
  // The addresses of these two locals stand for the objects. The first use of an address writes a
  // new object tag and returns true.
  int column = 0, cell = 0;
  ASSERT_TRUE(ar.WriteObjectTag(&column, "CHisGridCol"));
  ar.WriteCount(1);
  ASSERT_TRUE(ar.WriteObjectTag(&cell, "CHisGridCell"));
  // Note, output id and output type follow the text in one string, divided by 0x02, with blanks
  // around them that loading trims away. The flags 0x0F turn on all four switches.
  WriteCell(ar, c, std::string("2|1") + "\x02" + " memo \x02 12 \x02 2 ", HexDump(nested.GetBytes()), 0x0F);
  ar.WriteInt32(4);    // column word
  ar.WriteInt32(90);   // right edge
  ar.Write(CTestBytes().Fill(0, 16).vec().data(), 16);
  ar.WriteUInt32(1);   // one row
  ar.WriteInt32(30);
  ar.Write(CTestBytes().Fill(0, 16).vec().data(), 16);
  // The table's tail starts with the frame as left, top, right and bottom. A 16-bit word precedes
  // the pen and another the brush, and the font comes last.
  ar.Write(CTestBytes().I32(1).I32(2).I32(91).I32(32).vec().data(), 16);
  ar.WriteWord(1);
  ar.Write(CTestBytes().Fill(0, 16).vec().data(), 16);
  ar.WriteWord(0);
  ar.Write(CTestBytes().Fill(0, 12).vec().data(), 12);
  ar.Write(CTestBytes().I32(-11).Fill(0, 56).vec().data(), 60);

  CArchive in(ar.GetBytes().data(), ar.GetBytes().size());
  CHisGrid grid;
  grid.Serialize(in);
  // No byte may be left over; a wrong size for one record would show here even if the fields
  // checked below came out right.
  EXPECT_EQ(in.GetBytesLeft(), 0u);
  ASSERT_EQ(grid.GetColumnCount(), 1);
  EXPECT_EQ(grid.m_columns[0]->m_nWord, 4);
  EXPECT_EQ(grid.m_columns[0]->m_nRight, 90);
  EXPECT_EQ(grid.m_rowBottoms, (std::vector<std::int32_t>{30}));
  EXPECT_EQ(grid.m_rcFrame, CRect(1, 2, 91, 32));
  EXPECT_EQ(grid.m_font.lfHeight, -11);
  const CHisGridCell* loaded = grid.GetCell(0, 0);
  ASSERT_NE(loaded, nullptr);
  ExpectFullBinding(*loaded);
  EXPECT_EQ(loaded->m_strNote, "memo");
  EXPECT_EQ(loaded->m_nOutputId, 12);
  EXPECT_EQ(loaded->m_nOutputType, 2);
  // The archive form derives no time field and no condition code.
  EXPECT_EQ(loaded->columns.GetSize(), 2);
  EXPECT_TRUE(loaded->condition.IsEmpty());
  // The master cell of a block with buttons gets its record.
  ASSERT_EQ(grid.m_buttons.size(), 1u);
  EXPECT_EQ(grid.m_buttons[0]->cell, loaded);
}

// A note counts when the whole string is more than two characters longer than the text: "abc" with
// 0x02 and "n" loses it, with "no" it keeps it. A missing id gives -1 and a missing type 0, and
// 99999999999 is held at the largest 32-bit number.
TEST(HisGridArchive, CompositeTextSplitsIntoTextNoteAndOutput) {
  const struct {
    std::string composite;
    const char* text;
    const char* note;
    std::int32_t id, type;
  } rows[] = {
      {"abc", "abc", "", -1, 0},
      {"abc\x02", "abc", "", -1, 0},
      {"abc\x02n", "abc", "", -1, 0},  // not more than two longer
      {"abc\x02no", "abc", "no", -1, 0},
      {"abc\x02 note \x02 7 \x02 3", "abc", "note", 7, 3},
      {"abc\x02note\x02 7", "abc", "note", 7, 0},
      {"abc\x02 \x02 7 \x02 3", "abc", "", -1, 0},  // an empty note gives no output
      {"abc\x02note\x02   ", "abc", "note", -1, 0},
      {"abc\x02note\x02 99999999999 \x02 1", "abc", "note", 0x7FFFFFFF, 1},
  };
  for (const auto& row : rows) {
    Cell c;
    CArchive ar;
    WriteCell(ar, c, row.composite, "", 0);
    CArchive in(ar.GetBytes().data(), ar.GetBytes().size());
    CHisGridCell cell;
    cell.Serialize(in);
    EXPECT_EQ(cell.m_strText, row.text) << row.composite;
    EXPECT_EQ(cell.m_strNote, row.note) << row.composite;
    EXPECT_EQ(cell.m_nOutputId, row.id) << row.composite;
    EXPECT_EQ(cell.m_nOutputType, row.type) << row.composite;
  }
}

TEST(HisGridArchive, FlagBitsAndABindingOnlyForModeFour) {
  Cell c = FullCell();
  c.mode = 3;  // a formula: the formula text stays a formula
  CArchive ar;
  // The flags 0x05 turn on RecordsDown and WriteBack and leave ShowButtons and Editable off. In
  // mode 3 the string is not read as hex, so no binding is loaded and the table name stays empty.
  WriteCell(ar, c, "x", "R1C1", 0x05);
  CArchive in(ar.GetBytes().data(), ar.GetBytes().size());
  CHisGridCell cell;
  cell.Serialize(in);
  EXPECT_EQ(cell.m_strFormula, "R1C1");
  EXPECT_EQ(cell.tableName, "");
  EXPECT_EQ(cell.m_bRecordsDown, 1);
  EXPECT_EQ(cell.m_bShowButtons, 0);
  EXPECT_EQ(cell.m_bWriteBack, 1);
  EXPECT_EQ(cell.m_bEditable, 0);
}

TEST(HisGridArchive, ReferencedCellsAndHugeCountsThrow) {
  {
    CArchive ar;
    // Two columns are announced. The first is complete, with no cells, and the second is just a
    // reference to it.
    ar.WriteCount(2);
    int column = 0;
    ASSERT_TRUE(ar.WriteObjectTag(&column, "CHisGridCol"));
    ar.WriteCount(0);
    ar.WriteInt32(0);
    ar.WriteInt32(0);
    ar.Write(CTestBytes().Fill(0, 16).vec().data(), 16);
    // The address is known by now, so a reference to the first column is written instead of a new
    // tag, and the result is false.
    EXPECT_FALSE(ar.WriteObjectTag(&column, "CHisGridCol"));
    // More bytes follow the reference, so the reader is not at the end of the data when it meets
    // it.
    ar.Write(CTestBytes().Fill(0, 100).vec().data(), 100);
    CArchive in(ar.GetBytes().data(), ar.GetBytes().size());
    CHisGrid grid;
    EXPECT_THROW(grid.Serialize(in), CArchiveException);
    // The column read before the exception stays in the grid.
    EXPECT_EQ(grid.GetColumnCount(), 1);
  }
  {
    // A nested binding whose filter count is far beyond its bytes.
    Cell c;
    // The binding is decoded in mode 4, so the damaged count would go unread in mode 3.
    c.mode = 4;
    CArchive nested;
    WriteNested(nested, c);
    std::vector<BYTE> bytes = nested.GetBytes();
    // The last four bytes are the filter count, 0 until now. Three bytes of 0xFF make it
    // 0x00FFFFFF, that is 16,777,215 filters with no byte left to read them from.
    bytes[bytes.size() - 4] = 0xFF, bytes[bytes.size() - 3] = 0xFF, bytes[bytes.size() - 2] = 0xFF;
    CArchive ar;
    WriteCell(ar, c, "x", HexDump(bytes), 0);
    CArchive in(ar.GetBytes().data(), ar.GetBytes().size());
    CHisGridCell cell;
    EXPECT_THROW(cell.Serialize(in), CArchiveException);
  }
}

}  // namespace
