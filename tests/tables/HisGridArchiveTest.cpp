// The history table as a whole archived object, on bytes spelt out by hand:
// its class tag, the graphic base part, then the model (the column array
// with their cell arrays, the rows, frame, pen, brush and font), loaded by
// class name as a document loads its objects. A cut archive keeps what was
// read and reports it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "controls/ArchiveLoadFuzz.h"
#include "controls/ControlArchive.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "support/ArchiveBytes.h"
#include "support/DrawArchiveBytes.h"
#include "tables/DrawHisGrid.h"
#include "tables/HisGridArchiveRecords.h"
#include "tables/HisGrid.h"
#include "tables/HisGridCell.h"

namespace {

using archive_bytes::Bytes;
using archive_bytes::ByteArray;
using archive_bytes::Cat;
using archive_bytes::ClassRef;
using archive_bytes::Count;
using archive_bytes::Long;
using archive_bytes::NewClass;
using archive_bytes::ShortText;
using archive_bytes::Word;

using hisarc::CellBytes;
using hisarc::Font;
using hisarc::Hex;
using hisarc::Pen;
using hisarc::Zeros;

// The nested binding of a storage block with a query: settings, the
// query-disabled word, the source name and texts 1 to 8, one named value,
// words 1 to 8, text 9, the time order, text 10, the start object, minutes,
// the end object, the offset, the range mode, word 13, texts 13 to 16 and
// one filter (its two byte blocks first).
Bytes Binding() {
  return Cat({Long(7), Long(1), ShortText("tank"), ShortText("b1"), ShortText("b2"), ShortText("b3"),
              ShortText("b4"), ShortText("b5"), ShortText("b6"), ShortText("b7"), ShortText("b8"), Long(1),
              ShortText("level"), Long(33), Long(11), Long(12), Long(13), Long(14), Long(15), Long(16), Long(17),
              Long(18), ShortText("b9"), Long(1), ShortText("b10"), ShortText("start"), Long(90), ShortText("end"),
              Long(5), Long(2), Long(44), ShortText("b13"), ShortText("b14"), ShortText("b15"), ShortText("b16"),
              Long(1), ByteArray({0xAA, 0xBB}), ByteArray({0xCC}), ShortText("f1"), ShortText("f2"),
              ShortText("f3"), Long(77), ShortText("f4"), Bytes{1, 2, 3, 4}, ShortText("f5")});
}

CellBytes BlockCell() {
  CellBytes c;
  c.statistics = {7};
  c.fields = {"level", "temp"};
  c.blockId = 3;
  c.mergeId = 3;
  c.align = 1;
  c.textColor = 0x00FF00;
  c.backColor = 0x0000FF;
  c.display = 2;
  c.composite = std::string("2|1") + "\x02" + " memo \x02 12 \x02 2 ";
  c.formula = Hex(Binding());
  c.flags = 0x0F;  // records down, buttons, write back, editable
  c.mode = 4;
  c.fontHeight = -14;
  return c;
}

CellBytes LabelCell(const std::string& text) {
  CellBytes c;
  c.composite = text;
  return c;
}

// Indices: the table's class 1 and object 2, the column class 3 and the
// first column 4, the cell class 5 and the first cell 6.
constexpr std::uint16_t kColumnClass = 3, kCellClass = 5;

Bytes Model(std::uint32_t frameRight = 190) {
  const Bytes column1 = Cat({Count(2), NewClass("CHisGridCell"), BlockCell().Build(), ClassRef(kCellClass),
                             LabelCell("left").Build(), Long(4), Long(90), Pen(0, 1, 0x0A0B0C)});
  const Bytes column2 = Cat({Count(2), ClassRef(kCellClass), LabelCell("top").Build(), ClassRef(kCellClass),
                             LabelCell("R1C1").Build(), Long(5), Long(180), Pen(0, 1, 0)});
  return Cat({Count(2), NewClass("CHisGridCol"), column1, ClassRef(kColumnClass), column2,
              // two rows: bottom, then the 16-byte row record
              Long(2), Long(30), Zeros(16), Long(60), Zeros(16),
              // frame, pen flag and pen, brush flag and brush, font
              Long(10), Long(20), Long(frameRight), Long(80), Word(1), Pen(0, 3, 0x123456), Word(1),
              Cat({Long(0), Long(0x00ABCDEF), Long(0)}), Font(-11)});
}

Bytes WholeTable(std::uint32_t frameRight = 190) {
  ctlarchive::Base base;
  base.left = 10;
  base.top = 20;
  base.right = 190;
  base.bottom = 80;
  return Cat({NewClass("CDrawHisGrid"), ctlarchive::BasePart(base), Model(frameRight)});
}

class HisGridArchiveTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(RegisterHistoryTable()); }
};

TEST_F(HisGridArchiveTest, WholeTableLoadsByClassName) {
  const Bytes bytes = WholeTable();
  CArchive in(bytes.data(), bytes.size());
  std::unique_ptr<CObject> obj = in.ReadObject();
  auto* table = dynamic_cast<CDrawHisGrid*>(obj.get());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(in.GetBytesLeft(), 0u);
  // The base part, then what every control sets after loading.
  EXPECT_EQ(table->m_rcPos, CRect(10, 20, 190, 80));
  EXPECT_EQ(table->m_bVisible, 1);
  EXPECT_EQ(table->m_nListFlags, 3);

  const CHisGrid& grid = table->m_model;
  ASSERT_EQ(grid.GetColumnCount(), 2);
  EXPECT_EQ(grid.m_columns[0]->m_nWord, 4);
  EXPECT_EQ(grid.m_columns[0]->m_nRight, 90);
  EXPECT_EQ(grid.m_columns[0]->m_pen.lopnColor, 0x0A0B0Cu);
  EXPECT_EQ(grid.m_columns[1]->m_nWord, 5);
  EXPECT_EQ(grid.m_columns[1]->m_nRight, 180);
  EXPECT_EQ(grid.m_rowBottoms, (std::vector<std::int32_t>{30, 60}));
  EXPECT_EQ(grid.m_rcFrame, CRect(10, 20, 190, 80));
  EXPECT_EQ(grid.m_bPen, 1);
  EXPECT_EQ(grid.m_pen.lopnWidth.x, 3);
  EXPECT_EQ(grid.m_pen.lopnColor, 0x123456u);
  EXPECT_EQ(grid.m_bBrush, 1);
  EXPECT_EQ(grid.m_brush.lbColor, 0x00ABCDEFu);
  EXPECT_EQ(grid.m_font.lfHeight, -11);

  // The block cell: its arrays, numbers, composite text and flags.
  const CHisGridCell* block = grid.GetCell(0, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->statisticsModes, (std::vector<std::int32_t>{7}));
  ASSERT_EQ(block->columns.GetSize(), 2) << "the archive form appends no time field";
  EXPECT_EQ(block->columns[1], "temp");
  EXPECT_EQ(block->m_nDataBlockId, 3);
  EXPECT_EQ(block->m_nMergeId, 3);
  EXPECT_EQ(block->m_nAlign, 1);
  EXPECT_EQ(block->m_crText, 0x00FF00u);
  EXPECT_EQ(block->m_crBack, 0x0000FFu);
  EXPECT_EQ(block->m_nDisplay, 2);
  EXPECT_EQ(block->m_strText, "") << "a '2|1' pattern empties the text";
  EXPECT_EQ(block->m_strFormat, "%.2f ");
  EXPECT_EQ(block->m_strNote, "memo");
  EXPECT_EQ(block->m_nOutputId, 12);
  EXPECT_EQ(block->m_nOutputType, 2);
  EXPECT_EQ(block->m_bRecordsDown, 1);
  EXPECT_EQ(block->m_bShowButtons, 1);
  EXPECT_EQ(block->m_bWriteBack, 1);
  EXPECT_EQ(block->m_bEditable, 1);
  EXPECT_EQ(block->m_nMode, CHisGridCell::kModeQuery);
  EXPECT_EQ(block->m_bottomBorder.lopnWidth.x, 1);
  EXPECT_EQ(block->m_rightBorder.lopnColor, 0x222222u);
  EXPECT_EQ(block->m_font.lfHeight, -14);
  EXPECT_TRUE(block->condition.IsEmpty()) << "the archive form derives no condition code";

  // Its nested binding, item by item.
  EXPECT_EQ(block->m_nSourceSettings, 7);
  EXPECT_EQ(block->sourceKind, 1);
  EXPECT_EQ(block->tableName, "tank");
  EXPECT_EQ(block->m_bindingTexts[0], "b1");
  EXPECT_EQ(block->m_bindingTexts[7], "b8");
  ASSERT_EQ(block->m_namedValues.size(), 1u);
  EXPECT_EQ(block->m_namedValues[0].text, "level");
  EXPECT_EQ(block->m_namedValues[0].value, 33);
  EXPECT_EQ(block->m_bindingWords[0], 11);
  EXPECT_EQ(block->m_bindingWords[7], 18);
  EXPECT_EQ(block->m_strBindingText9, "b9");
  EXPECT_EQ(block->timeOrder, 1);
  EXPECT_EQ(block->m_strBindingText10, "b10");
  EXPECT_EQ(block->range.startObjectName, "start");
  EXPECT_EQ(block->range.minutes, 90);
  EXPECT_EQ(block->range.endObjectName, "end");
  EXPECT_EQ(block->range.periodOffset, 5);
  EXPECT_EQ(block->range.rangeMode, 2);
  EXPECT_EQ(block->m_nBindingWord13, 44);
  EXPECT_EQ(block->m_bindingTexts13[0], "b13");
  EXPECT_EQ(block->m_bindingTexts13[3], "b16");
  ASSERT_EQ(block->m_filters.size(), 1u);
  const CHisGridFilter& filter = block->m_filters[0];
  EXPECT_EQ(filter.block1.vec(), (std::vector<BYTE>{0xAA, 0xBB}));
  EXPECT_EQ(filter.block2.vec(), (std::vector<BYTE>{0xCC}));
  EXPECT_EQ(filter.text1, "f1");
  EXPECT_EQ(filter.text3, "f3");
  EXPECT_EQ(filter.value, 77);
  EXPECT_EQ(filter.text4, "f4");
  EXPECT_EQ(filter.raw, (std::array<BYTE, 4>{1, 2, 3, 4}));
  EXPECT_EQ(filter.text5, "f5");

  // The label cells keep their texts; the formula of a mode other than 4
  // stays a formula.
  ASSERT_NE(grid.GetCell(1, 0), nullptr);
  EXPECT_EQ(grid.GetCell(1, 0)->m_strText, "left");
  ASSERT_NE(grid.GetCell(0, 1), nullptr);
  EXPECT_EQ(grid.GetCell(0, 1)->m_strText, "top");
  ASSERT_NE(grid.GetCell(1, 1), nullptr);
  EXPECT_EQ(grid.GetCell(1, 1)->m_strText, "R1C1");
  EXPECT_EQ(grid.GetCell(1, 1)->m_nOutputId, -1);

  // The block with buttons gets its scroll button.
  ASSERT_EQ(grid.m_buttons.size(), 1u);
  EXPECT_EQ(grid.m_buttons[0]->cell, block);
}

// Cuts at the places that matter: inside the base part, inside the first
// cell, between the two columns, inside the rows. Loading by class name
// refuses every cut; loading into an object keeps what was read.
TEST_F(HisGridArchiveTest, DamagedArchivesLoadOrAreRefusedCleanly) {
  archfuzz::FuzzArchivedObject("CDrawHisGrid", WholeTable(), 0x5EED0C03u);
}

// A stored frame edge at the 32-bit limit is kept as stored and drawn cut to
// the device range (its inner edge, one short of it, overflowed before).
TEST_F(HisGridArchiveTest, AFrameAtTheLimitLoadsAndDraws) {
  const Bytes bytes = WholeTable(0x80000000u);
  EXPECT_TRUE(archfuzz::LoadAndDrive(bytes));
  CArchive in(bytes.data(), bytes.size());
  std::unique_ptr<CObject> obj = in.ReadObject();
  auto* table = dynamic_cast<CDrawHisGrid*>(obj.get());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->m_model.m_rcFrame.right, INT32_MIN);
}

TEST_F(HisGridArchiveTest, CutArchiveKeepsWhatWasRead) {
  const Bytes whole = WholeTable();
  const size_t tag = NewClass("CDrawHisGrid").size();
  const size_t base = ctlarchive::BasePart(ctlarchive::Base()).size();
  const size_t model = whole.size() - tag - base;
  const size_t firstCell = 2 + NewClass("CHisGridCol").size() + 2 + NewClass("CHisGridCell").size();
  const size_t firstColumnEnd =
      2 + NewClass("CHisGridCol").size() + 2 + NewClass("CHisGridCell").size() + BlockCell().Build().size() + 2 +
      LabelCell("left").Build().size() + 4 + 4 + 16;
  const size_t rowsStart = model - (4 + 2 * 20 + 16 + 2 + 16 + 2 + 12 + 60);
  const struct {
    const char* where;
    size_t modelBytes;  // bytes of the model left in the archive
    std::int32_t columns;
    bool firstCellThere;
  } cases[] = {
      // too few bytes left for a cell: refused before it is made
      {"inside the first cell", firstCell + 10, 1, false},
      {"after the first column", firstColumnEnd, 1, true},
      {"inside the rows", rowsStart + 10, 2, true},
      {"before the font", model - 30, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(tag + base + c.modelBytes));
    CArchive byName(cut.data(), cut.size());
    try {
      byName.ReadObject();
      ADD_FAILURE() << "a cut archive loaded";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }

    // The same load into an object of our own: the tag read as ReadObject
    // reads it (so that the class indices count), then the object's part.
    CArchive in(cut.data(), cut.size());
    ASSERT_EQ(in.ReadObjectTag().className, "CDrawHisGrid");
    CDrawHisGrid table;
    EXPECT_THROW(table.Serialize(in), CArchiveException);
    EXPECT_EQ(table.m_rcPos, CRect(10, 20, 190, 80)) << "the base part stays";
    EXPECT_EQ(table.m_model.GetColumnCount(), c.columns);
    ASSERT_FALSE(table.m_model.m_columns.empty());
    EXPECT_EQ(!table.m_model.m_columns[0]->m_cells.empty(), c.firstCellThere);
  }
}

TEST_F(HisGridArchiveTest, OversizedCountsAndForeignClassesAreRefused) {
  const size_t tag = NewClass("CDrawHisGrid").size();
  const size_t base = ctlarchive::BasePart(ctlarchive::Base()).size();
  const Bytes whole = WholeTable();
  const Bytes head(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(tag + base));
  const struct {
    const char* what;
    Bytes model;
    CArchiveException::Cause cause;
  } cases[] = {
      {"a column count beyond the bytes", Cat({Count(0x7FFFFFFF), Zeros(40)}), CArchiveException::endOfFile},
      {"a cell of another class", Cat({Count(1), NewClass("CHisGridCell"), BlockCell().Build()}),
       CArchiveException::badClass},
      {"a column referenced again", Cat({Count(2), NewClass("CHisGridCol"), Count(0), Long(0), Long(0), Zeros(16),
                                         Word(4), Zeros(100)}),
       CArchiveException::badIndex},
      {"a row count beyond the bytes", Cat({Count(0), Long(0x10000000), Zeros(200)}), CArchiveException::endOfFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes bytes = Cat({head, c.model});
    CArchive in(bytes.data(), bytes.size());
    try {
      in.ReadObject();
      ADD_FAILURE() << "loaded";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, c.cause);
    }
  }
}

}  // namespace
