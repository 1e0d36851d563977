// The rows of the window twin test for this folder's classes (see DocTwin.h):
// the alarm display, the free table, the history table and the stored-data
// browser, each written by hand in both forms from one record of field
// values. The differences between the forms:
// - history table cells: the archive derives no condition code and appends
//   no time field; it sets the shown text through the value operation (a
//   decimal text becomes a number); it carries the binding of a storage
//   block with a query only, as a hex dump in the formula's place;
// - stored-data browser: the archive marks no missing time field and keeps
//   a text of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DocTwin.h"
#include "support/ArchiveBytes.h"
#include "support/DrawArchiveBytes.h"
#include "support/SaveDataRecords.h"
#include "tables/AlarmTestSupport.h"
#include "tables/DrawAlm.h"
#include "tables/DrawGrid.h"
#include "tables/DrawHisGrid.h"
#include "tables/DrawSaveData.h"
#include "tables/FreeTableRecords.h"
#include "tables/HisGridArchiveRecords.h"
#include "tables/HisGridRecords.h"

namespace twin {

namespace tablerows {

inline Bytes L(std::int32_t v) { return ab::Long(static_cast<std::uint32_t>(v)); }

template <class T>
void ExpectSameRaw(const T& s, const T& a, const std::string& what) {
  EXPECT_EQ(0, std::memcmp(&s, &a, sizeof(T))) << what;
}

inline void ExpectSameBrush(const LOGBRUSH& s, const LOGBRUSH& a, const std::string& what) {
  EXPECT_EQ(s.lbStyle, a.lbStyle) << what;
  EXPECT_EQ(s.lbColor, a.lbColor) << what;
  EXPECT_EQ(s.lbHatch, a.lbHatch) << what;
}

inline std::vector<std::string> Texts(const CStringArray& texts) {
  std::vector<std::string> out;
  for (const CString& t : texts.vec()) out.emplace_back(t.c_str());
  return out;
}

// The list elements the history table's binding and the browser share.
inline void ExpectSameNamedValues(const std::vector<CHisGridNamedValue>& s, const std::vector<CHisGridNamedValue>& a,
                                  const std::string& what) {
  ASSERT_EQ(s.size(), a.size()) << what;
  for (size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(s[i].text, a[i].text) << what;
    EXPECT_EQ(s[i].value, a[i].value) << what;
  }
}

inline void ExpectSameFilters(const std::vector<CHisGridFilter>& s, const std::vector<CHisGridFilter>& a,
                              const std::string& what) {
  ASSERT_EQ(s.size(), a.size()) << what;
  for (size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(s[i].text1, a[i].text1) << what;
    EXPECT_EQ(s[i].text2, a[i].text2) << what;
    EXPECT_EQ(s[i].text3, a[i].text3) << what;
    EXPECT_EQ(s[i].value, a[i].value) << what;
    EXPECT_EQ(s[i].text4, a[i].text4) << what;
    EXPECT_EQ(s[i].raw, a[i].raw) << what;
    EXPECT_EQ(s[i].text5, a[i].text5) << what;
    EXPECT_EQ(s[i].block1.vec(), a[i].block1.vec()) << what;
    EXPECT_EQ(s[i].block2.vec(), a[i].block2.vec()) << what;
  }
}

// ------------------------------------------------------------ alarm display

inline almtest::AlarmTail AlarmFields() {
  almtest::AlarmTail t;
  t.dataId = 17;
  t.groupFlag = -1;
  t.colors[0] = 0x102030;
  t.colors[1] = 0x405060;
  t.colors[2] = 0x708090;
  t.dropped1 = "d1";
  t.resizable = 1;
  t.rowLimit = 12;
  t.dropped2 = "d2";
  t.invert = 1;
  t.code = {0x10, 0, 0, 0xFF, 0x36, 0, 0, 0xFF, 0x2A};
  t.widths = {90, 60, 50};
  t.texts = {"a", "b"};
  return t;
}

// The three arrays first, then the stream's fields 1 to 10.
inline Bytes AlarmArchive(const almtest::AlarmTail& t) {
  std::vector<std::uint32_t> widths(t.widths.begin(), t.widths.end());
  return ab::Cat({ab::ByteArray(t.code), ab::LongArray(widths), ab::TextArray(t.texts), L(t.dataId), L(t.groupFlag),
                  L(t.colors[0]), L(t.colors[1]), L(t.colors[2]), ab::ShortText(t.dropped1), L(t.resizable),
                  L(t.rowLimit), ab::ShortText(t.dropped2), L(t.invert)});
}

inline void ExpectSameAlarm(const CDrawObj& so, const CDrawObj& ao, const std::string& what) {
  ExpectSameFrame(so, ao, what);
  const auto& s = dynamic_cast<const CDrawAlm&>(so);
  const auto& a = dynamic_cast<const CDrawAlm&>(ao);
  EXPECT_EQ(s.m_visibilityCode.vec(), a.m_visibilityCode.vec()) << what;
  EXPECT_EQ(s.m_nCtrlFlag, a.m_nCtrlFlag) << what;
  EXPECT_EQ(s.m_nDataId, a.m_nDataId) << what;
  EXPECT_EQ(s.m_nGroupFlag, a.m_nGroupFlag) << what;
  EXPECT_EQ(s.m_bRedrawOnce, a.m_bRedrawOnce) << what;
  EXPECT_EQ(s.m_bRedraw, a.m_bRedraw) << what;
  EXPECT_EQ(s.m_columnWidths, a.m_columnWidths) << what;
  EXPECT_EQ(s.m_columnTexts, a.m_columnTexts) << what;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.m_rowColors[i], a.m_rowColors[i]) << what;
  EXPECT_EQ(s.m_bResizable, a.m_bResizable) << what;
  EXPECT_EQ(s.m_nRowLimit, a.m_nRowLimit) << what;
  EXPECT_EQ(s.m_bInvert, a.m_bInvert) << what;
  EXPECT_EQ(s.m_arrPending.size(), a.m_arrPending.size()) << what;
  // The values the record holds, so that a field both forms skip shows.
  EXPECT_EQ(17, s.m_nDataId) << what;
  EXPECT_EQ(0x708090u, s.m_rowColors[2]) << what;
  EXPECT_EQ(9, s.m_nCtrlFlag) << what;
}

inline Row AlarmRow() {
  const almtest::AlarmTail fields = AlarmFields();
  Row row{0x502C, "CDrawAlm", fields.Bytes(), [fields](Tags&) { return AlarmArchive(fields); }, ExpectSameAlarm};
  return row;
}

// --------------------------------------------------------------- free table

inline freerec::Table FreeTable() {
  freerec::Table t;
  t.bottoms = {300, 700};
  t.rowPens = {{0, 2, 0x010203}, {1, 3, 0x040506}};
  t.left = 11;
  t.top = 21;
  t.right = 611;
  t.bottom = 421;
  t.frame = 1;
  t.framePen = {2, 4, 0x070809};
  t.fill = 1;
  t.fillColor = 0x0A0B0C;
  t.fontHeight = -15;
  freerec::Column first;
  first.kept = 5;
  first.right = 400;
  first.pen = {0, 1, 0x111111};
  first.cells = {{3, 1, 0, 1, 0x0000FF, 0x00FF00, 0, "2|3", "two", freerec::Code(0xFF000010, 7)},
                 {-3, 0, 1, 2, 0x123456, 0xFFFFFFFF, -11111, "kept", "", {}}};
  freerec::Column second;
  second.kept = 6;
  second.right = 900;
  second.pen = {1, 2, 0x222222};
  second.cells = {{0, 1, 1, 0, 0x654321, 0x0F0F0F, -1, "on|off", "t2", freerec::Code(0xFF000011, 9)},
                  {0, 0, 0, 1, 0x0A0A0A, 0x0B0B0B, 0, "|3", "x", freerec::Code(0xFF000010, 2)}};
  t.columns = {first, second};
  return t;
}

inline Bytes FreePen(const freerec::Pen& p) { return ab::Cat({ab::Long(p.style), L(p.width), L(0), ab::Long(p.color)}); }

// A cell's fields 1 to 10 in the stream's order.
inline Bytes FreeCell(const freerec::Cell& c) {
  return ab::Cat({L(c.merge), ab::Word(c.bottomLine), ab::Word(c.rightLine), L(c.align), ab::Long(c.textColor),
                  ab::Long(c.backColor), L(c.mode), ab::ShortText(c.text), ab::ShortText(c.text2),
                  L(static_cast<std::int32_t>(c.code.size())), c.code});
}

// The cells as an object array, then the kept value, right edge and pen.
inline Bytes FreeColumn(const freerec::Column& column, Tags& tags) {
  Bytes b = ab::Count(static_cast<std::uint32_t>(column.cells.size()));
  for (const freerec::Cell& c : column.cells) {
    b = ab::Cat({b, tags.Tag("CGridCell")});
    b = ab::Cat({b, FreeCell(c)});
  }
  return ab::Cat({b, L(column.kept), L(column.right), FreePen(column.pen)});
}

// The columns as an object array, then the table's fields 1 to 8.
inline Bytes FreeTableArchive(const freerec::Table& t, Tags& tags) {
  Bytes b = ab::Count(static_cast<std::uint32_t>(t.columns.size()));
  for (const freerec::Column& column : t.columns) {
    b = ab::Cat({b, tags.Tag("CGridCol")});
    b = ab::Cat({b, FreeColumn(column, tags)});
  }
  b = ab::Cat({b, L(static_cast<std::int32_t>(t.bottoms.size()))});
  for (size_t i = 0; i < t.bottoms.size(); ++i)
    b = ab::Cat({b, L(t.bottoms[i]), FreePen(i < t.rowPens.size() ? t.rowPens[i] : freerec::Pen())});
  return ab::Cat({b, L(t.left), L(t.top), L(t.right), L(t.bottom), ab::Word(t.frame), FreePen(t.framePen),
                  ab::Word(t.fill), L(0), ab::Long(t.fillColor), L(0), L(t.fontHeight), Bytes(56, 0)});
}

inline void ExpectSameFreeCell(const CGridCell& s, const CGridCell& a, const std::string& what) {
  EXPECT_EQ(s.m_nMergeId, a.m_nMergeId) << what;
  EXPECT_EQ(s.m_bBottomLine, a.m_bBottomLine) << what;
  EXPECT_EQ(s.m_bRightLine, a.m_bRightLine) << what;
  EXPECT_EQ(s.m_nAlign, a.m_nAlign) << what;
  EXPECT_EQ(s.m_crText, a.m_crText) << what;
  EXPECT_EQ(s.m_crBack, a.m_crBack) << what;
  EXPECT_EQ(s.m_nValueMode, a.m_nValueMode) << what;
  EXPECT_EQ(s.m_strText, a.m_strText) << what;
  EXPECT_EQ(s.m_strFormat, a.m_strFormat) << what;
  EXPECT_EQ(s.m_strOnText, a.m_strOnText) << what;
  EXPECT_EQ(s.m_strOffText, a.m_strOffText) << what;
  EXPECT_EQ(s.m_strText2, a.m_strText2) << what;
  EXPECT_EQ(s.m_code.vec(), a.m_code.vec()) << what;
}

inline void ExpectSameFreeTable(const CDrawObj& so, const CDrawObj& ao, const std::string& what) {
  ExpectSameFrame(so, ao, what);
  const CGrid& s = dynamic_cast<const CDrawGrid&>(so).m_grid;
  const CGrid& a = dynamic_cast<const CDrawGrid&>(ao).m_grid;
  EXPECT_EQ(s.m_rowBottoms, a.m_rowBottoms) << what;
  ASSERT_EQ(s.m_rowPens.size(), a.m_rowPens.size()) << what;
  for (size_t i = 0; i < s.m_rowPens.size(); ++i) ExpectSameRaw(s.m_rowPens[i], a.m_rowPens[i], what);
  EXPECT_EQ(s.m_rcTable, a.m_rcTable) << what;
  EXPECT_EQ(s.m_bFrame, a.m_bFrame) << what;
  ExpectSameRaw(s.m_framePen, a.m_framePen, what);
  EXPECT_EQ(s.m_bFill, a.m_bFill) << what;
  ExpectSameBrush(s.m_fillBrush, a.m_fillBrush, what);
  ExpectSameRaw(s.m_font, a.m_font, what);
  ASSERT_EQ(s.GetColumnCount(), a.GetColumnCount()) << what;
  for (size_t c = 0; c < s.m_columns.size(); ++c) {
    const CGridCol& sc = *s.m_columns[c];
    const CGridCol& ac = *a.m_columns[c];
    EXPECT_EQ(sc.m_nKept, ac.m_nKept) << what;
    EXPECT_EQ(sc.m_nRight, ac.m_nRight) << what;
    ExpectSameRaw(sc.m_pen, ac.m_pen, what);
    ASSERT_EQ(sc.m_cells.size(), ac.m_cells.size()) << what;
    for (size_t r = 0; r < sc.m_cells.size(); ++r)
      ExpectSameFreeCell(*sc.m_cells[r], *ac.m_cells[r], what + " cell " + std::to_string(r) + "," + std::to_string(c));
  }
  // The record's values, so that a field both forms skip shows.
  ASSERT_EQ(2, s.GetColumnCount()) << what;
  EXPECT_EQ(CRect(11, 21, 611, 421), s.m_rcTable) << what;
  EXPECT_EQ(0x070809u, s.m_framePen.lopnColor) << what;
  EXPECT_EQ(-15, s.m_font.lfHeight) << what;
  EXPECT_EQ(0x222222u, s.m_columns[1]->m_pen.lopnColor) << what;
  EXPECT_EQ("%.2f    ", s.GetCell(0, 0)->m_strFormat) << what;
  EXPECT_EQ("off", s.GetCell(0, 1)->m_strOffText) << what;
  EXPECT_EQ("x", s.GetCell(1, 1)->m_strText2) << what;
}

inline Row FreeTableRow() {
  const freerec::Table table = FreeTable();
  Row row{0x502F, "CDrawGrid", table.Bytes(), [table](Tags& tags) { return FreeTableArchive(table, tags); },
          ExpectSameFreeTable};
  return row;
}

// ------------------------------------------------------------ history table

// A storage block with a query over two rows (records down, scroll
// buttons, write-back and editing on), a decimal label of that block with a
// binding of its own (a block without a query), a formula cell heading a
// merged span over two rows and the range cell it covers.
inline hisrec::Table HistoryTable() {
  hisrec::Cell block;
  block.blockId = 3;
  block.align = 1;
  block.textColor = 0x00FF00;
  block.backColor = 0x0000FF;
  block.display = 2;
  block.outputId = 12;
  block.outputType = 2;
  block.text = "2|1";
  block.note = "memo";
  block.sourceSettings = 7;
  block.queryDisabled = 1;
  block.source = "tank";
  block.texts1to8 = {"b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8"};
  block.named = {{"level", 33}};
  block.words1to8 = {11, 12, 13, 14, 15, 16, 17, 4};
  block.text9 = "b9";
  block.timeOrder = 1;
  block.text10 = "b10";
  block.startObject = "start";
  block.minutes = 90;
  block.endObject = "end";
  block.startOffset = 5;
  block.rangeMode = 2;
  block.word13 = 44;
  block.texts13to16 = {"b13", "b14", "b15", "b16"};
  hisrec::Filter filter;
  filter.t1 = "f1";
  filter.t2 = "f2";
  filter.t3 = "f3";
  filter.value = 77;
  filter.t4 = "f4";
  filter.raw = "\x01\x02\x03\x04";
  filter.t5 = "f5";
  filter.block1 = {0xAA, 0xBB};
  filter.block2 = {0xCC};
  block.filters = {filter};
  block.recordsDown = block.showButtons = block.writeBack = block.editable = 1;
  block.mode = 4;
  block.bottomWidth = 1;
  block.rightWidth = 2;
  block.fontHeight = -14;
  block.statistics = {7};
  block.fields = {"level", "temp"};

  hisrec::Cell label;
  label.blockId = -3;
  label.align = 2;
  label.textColor = 0x333333;
  label.display = -1;
  label.text = "42";
  label.source = "tank2";
  label.minutes = 5;
  label.texts1to8[0] = "s1";
  label.mode = 2;
  label.rightWidth = 3;
  label.fontHeight = -13;
  label.code = {1, 2, 3};

  hisrec::Cell formula;
  formula.mergeId = 2;
  formula.textColor = 0x444444;
  formula.backColor = 0x101010;
  formula.outputId = 7;
  formula.outputType = 1;
  formula.text = "abc";
  formula.note = "n3";
  formula.formula = "R1C1+1";
  formula.showButtons = formula.editable = 1;
  formula.mode = 3;
  formula.bottomWidth = 2;
  formula.fontHeight = -12;
  formula.statistics = {1, 2};
  formula.fields = {"a"};

  hisrec::Cell range;
  range.mergeId = -2;
  range.align = 1;
  range.textColor = 0x555555;
  range.display = 3;
  range.text = "off|on";
  range.recordsDown = 1;
  range.mode = 1;
  range.bottomWidth = 3;
  range.rightWidth = 1;
  range.fontHeight = -11;
  range.code = CTestBytes().I32(0).I32(1).I32(1).I32(2).I32(1).vec();

  hisrec::Table t;
  t.bottoms = {250, 600};
  t.left = 12;
  t.top = 22;
  t.right = 612;
  t.bottom = 422;
  t.pen = 1;
  t.brush = 1;
  t.columns = {{4, 350, {block, label}}, {5, 800, {formula, range}}};
  return t;
}

// The archive form of the stream record: the columns as an object array
// (each its cells as one), then the rows and the table's fields. The row
// records, pens, brush and font are the ones the stream record writes.
inline Bytes HistoryArchive(const hisrec::Table& t, Tags& tags) {
  Bytes b = ab::Count(static_cast<std::uint32_t>(t.columns.size()));
  for (const hisrec::Column& column : t.columns) {
    b = ab::Cat({b, tags.Tag("CHisGridCol"), ab::Count(static_cast<std::uint32_t>(column.cells.size()))});
    for (const hisrec::Cell& c : column.cells) {
      b = ab::Cat({b, tags.Tag("CHisGridCell")});
      b = ab::Cat({b, hisarc::Cell(c).Build()});
    }
    b = ab::Cat({b, L(column.word), L(column.right), hisarc::Pen(0, 1, 0)});
  }
  b = ab::Cat({b, L(static_cast<std::int32_t>(t.bottoms.size()))});
  for (size_t i = 0; i < t.bottoms.size(); ++i)
    b = ab::Cat({b, L(t.bottoms[i]), L(static_cast<std::int32_t>(i)), Bytes(12, 0)});
  return ab::Cat({b, L(t.left), L(t.top), L(t.right), L(t.bottom), ab::Word(t.pen), hisarc::Pen(0, 1, 0),
                  ab::Word(t.brush), L(0), L(0x00C0C0C0), L(0), hisarc::Font(-12)});
}

// The storage binding both forms may carry.
inline void ExpectSameBinding(const CHisGridCell& s, const CHisGridCell& a, const std::string& what) {
  EXPECT_EQ(s.m_nSourceSettings, a.m_nSourceSettings) << what;
  EXPECT_EQ(s.sourceKind, a.sourceKind) << what;
  EXPECT_EQ(s.tableName, a.tableName) << what;
  EXPECT_EQ(s.m_bindingTexts, a.m_bindingTexts) << what;
  ExpectSameNamedValues(s.m_namedValues, a.m_namedValues, what);
  EXPECT_EQ(s.m_bindingWords, a.m_bindingWords) << what;
  EXPECT_EQ(s.m_strBindingText9, a.m_strBindingText9) << what;
  EXPECT_EQ(s.timeOrder, a.timeOrder) << what;
  EXPECT_EQ(s.m_strBindingText10, a.m_strBindingText10) << what;
  EXPECT_EQ(s.range.startObjectName, a.range.startObjectName) << what;
  EXPECT_EQ(s.range.minutes, a.range.minutes) << what;
  EXPECT_EQ(s.range.endObjectName, a.range.endObjectName) << what;
  EXPECT_EQ(s.range.periodOffset, a.range.periodOffset) << what;
  EXPECT_EQ(s.range.rangeMode, a.range.rangeMode) << what;
  EXPECT_EQ(s.range.periodKind, a.range.periodKind) << what;
  EXPECT_EQ(s.range.timeFieldName, a.range.timeFieldName) << what;
  EXPECT_EQ(s.m_nBindingWord13, a.m_nBindingWord13) << what;
  EXPECT_EQ(s.m_bindingTexts13, a.m_bindingTexts13) << what;
  ExpectSameFilters(s.m_filters, a.m_filters, what);
}

// One cell of the history table from both forms; `record` is the record both
// were written from.
inline void ExpectHisCellTwins(const hisrec::Cell& record, const CHisGridCell& s, const CHisGridCell& a,
                               const std::string& what) {
  EXPECT_EQ(s.m_nDataBlockId, a.m_nDataBlockId) << what;
  EXPECT_EQ(s.m_nMergeId, a.m_nMergeId) << what;
  EXPECT_EQ(s.m_nAlign, a.m_nAlign) << what;
  EXPECT_EQ(s.m_crText, a.m_crText) << what;
  EXPECT_EQ(s.m_crBack, a.m_crBack) << what;
  EXPECT_EQ(s.m_nDisplay, a.m_nDisplay) << what;
  EXPECT_EQ(s.m_nOutputId, a.m_nOutputId) << what;
  EXPECT_EQ(s.m_nOutputType, a.m_nOutputType) << what;
  EXPECT_EQ(s.m_strNote, a.m_strNote) << what;
  EXPECT_EQ(s.m_strText, a.m_strText) << what;
  EXPECT_EQ(s.m_strFormat, a.m_strFormat) << what;
  EXPECT_EQ(Texts(s.m_parts), Texts(a.m_parts)) << what;
  EXPECT_EQ(s.m_nMode, a.m_nMode) << what;
  EXPECT_EQ(s.storageMode, a.storageMode) << what;
  EXPECT_EQ(s.m_bRecordsDown, a.m_bRecordsDown) << what;
  EXPECT_EQ(s.m_bShowButtons, a.m_bShowButtons) << what;
  EXPECT_EQ(s.m_bWriteBack, a.m_bWriteBack) << what;
  EXPECT_EQ(s.m_bEditable, a.m_bEditable) << what;
  EXPECT_EQ(s.m_code.vec(), a.m_code.vec()) << what;
  EXPECT_EQ(s.statisticsModes, a.statisticsModes) << what;
  ExpectSameRaw(s.m_bottomBorder, a.m_bottomBorder, what);
  ExpectSameRaw(s.m_rightBorder, a.m_rightBorder, what);
  ExpectSameRaw(s.m_font, a.m_font, what);
  EXPECT_EQ(s.m_bReloadNeeded, a.m_bReloadNeeded) << what;
  EXPECT_EQ(s.firstRow, a.firstRow) << what;
  EXPECT_EQ(s.firstColumn, a.firstColumn) << what;
  // The record's own values, so that a field both forms skip shows.
  EXPECT_EQ(record.note, s.m_strNote.c_str()) << what;
  EXPECT_EQ(record.outputId, s.m_nOutputId) << what;
  EXPECT_EQ(record.fontHeight, s.m_font.lfHeight) << what;
  EXPECT_EQ(record.rightWidth, s.m_rightBorder.lopnWidth.x) << what;
  EXPECT_EQ(record.blockId, s.m_nDataBlockId) << what;
  EXPECT_EQ(record.mergeId, s.m_nMergeId) << what;
  EXPECT_EQ(record.backColor, s.m_crBack) << what;
  EXPECT_EQ(record.display, s.m_nDisplay) << what;
  EXPECT_EQ(record.mode, s.m_nMode) << what;
  EXPECT_EQ(record.editable, s.m_bEditable) << what;
  EXPECT_EQ(record.code, s.m_code.vec()) << what;

  const bool query = record.mode == CHisGridCell::kModeQuery;
  // The archive holds the binding of a storage block with a query only, as
  // the hex dump of a nested archive in the formula's place; the stream
  // holds every cell's binding and formula.
  EXPECT_EQ(record.formula, s.m_strFormula.c_str()) << what;
  EXPECT_EQ(query ? hisarc::Hex(hisarc::Binding(record)) : record.formula, a.m_strFormula.c_str()) << what;
  EXPECT_EQ(record.source, s.tableName.c_str()) << what;
  EXPECT_EQ(record.minutes, s.range.minutes) << what;
  if (query) {
    ExpectSameBinding(s, a, what);
  } else {
    ExpectSameBinding(CHisGridCell(), a, what + " (the archive's binding stays the constructor's)");
  }
  // Only the stream derives the condition code (from a single filter) and
  // appends the time field to a raw-record block.
  const std::vector<BYTE> condition = record.filters.size() == 1 ? record.filters[0].block1 : std::vector<BYTE>();
  EXPECT_EQ(condition, s.condition.vec()) << what;
  EXPECT_TRUE(a.condition.IsEmpty()) << what;
  const bool appends = !record.statistics.empty() && record.statistics[0] == 7 && !record.fields.empty();
  std::vector<std::string> fields = record.fields;
  if (appends) fields.push_back("VEXO_Time");
  EXPECT_EQ(fields, Texts(s.columns)) << what;
  EXPECT_EQ(record.fields, Texts(a.columns)) << what;
  EXPECT_EQ(appends ? 1 : 0, s.m_bTimeFieldAdded) << what;
  EXPECT_EQ(0, a.m_bTimeFieldAdded) << what;
  // The archive sets the shown text through the value operation, which
  // takes a decimal text for a number; the stream only stores the text.
  const bool decimal = !record.text.empty() && record.text.find_first_not_of("0123456789.") == std::string::npos;
  EXPECT_EQ(0, s.m_bIsNumber) << what;
  EXPECT_EQ(0.0, s.m_dValue) << what;
  EXPECT_EQ(decimal ? 1 : 0, a.m_bIsNumber) << what;
  EXPECT_EQ(decimal ? std::strtod(record.text.c_str(), nullptr) : 0.0, a.m_dValue) << what;
}

inline void ExpectSameHistoryTable(const hisrec::Table& record, const CDrawObj& so, const CDrawObj& ao,
                                   const std::string& what) {
  ExpectSameFrame(so, ao, what);
  const auto& sd = dynamic_cast<const CDrawHisGrid&>(so);
  const auto& ad = dynamic_cast<const CDrawHisGrid&>(ao);
  EXPECT_EQ(sd.m_bRedraw, ad.m_bRedraw) << what;
  const CHisGrid& s = sd.m_model;
  const CHisGrid& a = ad.m_model;
  EXPECT_EQ(s.m_rowBottoms, a.m_rowBottoms) << what;
  ASSERT_EQ(s.m_rowRecords.size(), a.m_rowRecords.size()) << what;
  for (size_t i = 0; i < s.m_rowRecords.size(); ++i) ExpectSameRaw(s.m_rowRecords[i], a.m_rowRecords[i], what);
  EXPECT_EQ(s.m_rcFrame, a.m_rcFrame) << what;
  EXPECT_EQ(s.m_bPen, a.m_bPen) << what;
  ExpectSameRaw(s.m_pen, a.m_pen, what);
  EXPECT_EQ(s.m_bBrush, a.m_bBrush) << what;
  ExpectSameBrush(s.m_brush, a.m_brush, what);
  ExpectSameRaw(s.m_font, a.m_font, what);
  EXPECT_EQ(s.m_bFirstUpdate, a.m_bFirstUpdate) << what;
  EXPECT_EQ(s.m_rangeCells.size(), a.m_rangeCells.size()) << what;
  ASSERT_EQ(record.columns.size(), s.m_columns.size()) << what;
  ASSERT_EQ(s.m_columns.size(), a.m_columns.size()) << what;
  for (size_t c = 0; c < s.m_columns.size(); ++c) {
    const CHisGridCol& sc = *s.m_columns[c];
    const CHisGridCol& ac = *a.m_columns[c];
    EXPECT_EQ(record.columns[c].word, sc.m_nWord) << what;
    EXPECT_EQ(sc.m_nWord, ac.m_nWord) << what;
    EXPECT_EQ(sc.m_nRight, ac.m_nRight) << what;
    ExpectSameRaw(sc.m_pen, ac.m_pen, what);
    ASSERT_EQ(record.columns[c].cells.size(), sc.m_cells.size()) << what;
    ASSERT_EQ(sc.m_cells.size(), ac.m_cells.size()) << what;
    for (size_t r = 0; r < sc.m_cells.size(); ++r)
      ExpectHisCellTwins(record.columns[c].cells[r], *sc.m_cells[r], *ac.m_cells[r],
                         what + " cell " + std::to_string(r) + "," + std::to_string(c));
  }
  // The record's values, so that a field both forms skip shows.
  EXPECT_EQ(record.bottoms, s.m_rowBottoms) << what;
  EXPECT_EQ(CRect(12, 22, 612, 422), s.m_rcFrame) << what;
  EXPECT_EQ(0x00C0C0C0u, s.m_brush.lbColor) << what;
  EXPECT_EQ(-12, s.m_font.lfHeight) << what;
  EXPECT_EQ(1, s.m_rowRecords[1].lopnStyle) << what;
  EXPECT_EQ(800, s.m_columns[1]->m_nRight) << what;
  // The block's scroll button, built after either form.
  ASSERT_EQ(1u, s.m_buttons.size()) << what;
  ASSERT_EQ(s.m_buttons.size(), a.m_buttons.size()) << what;
  for (size_t i = 0; i < s.m_buttons.size(); ++i) {
    const CHisGridScrollButton& sb = *s.m_buttons[i];
    const CHisGridScrollButton& abt = *a.m_buttons[i];
    EXPECT_EQ(sb.row, abt.row) << what;
    EXPECT_EQ(sb.column, abt.column) << what;
    EXPECT_EQ(sb.cell, s.GetCell(sb.row, sb.column)) << what;
    EXPECT_EQ(abt.cell, a.GetCell(abt.row, abt.column)) << what;
    EXPECT_EQ(sb.block, abt.block) << what;
    EXPECT_EQ(sb.hit, abt.hit) << what;
    EXPECT_EQ(sb.kind, abt.kind) << what;
    EXPECT_EQ(sb.pressTick, abt.pressTick) << what;
  }
}

inline Row HistoryTableRow() {
  const hisrec::Table table = HistoryTable();
  Row row{0x5030, "CDrawHisGrid", table.Bytes(), [table](Tags& tags) { return HistoryArchive(table, tags); },
          [table](const CDrawObj& s, const CDrawObj& a, const std::string& what) {
            ExpectSameHistoryTable(table, s, a, what);
          }};
  return row;
}

// ------------------------------------------------------ stored-data browser

constexpr const char* kBrowserArchiveText = "kept";

// A time column of kind 10 (named by the source time field), a number
// column with a kind from the field types and a two-state column of no
// kind; one filter; the time field name names no column.
inline saverec::Browser Browser(const std::string& name) {
  saverec::Browser b;
  b.fieldTypes = {{"VEXO_Time", 10}, {"Level", 3}};
  b.columns = {{80, 1, "VEXO_Time", "Time", "", "", "n1", 0, -1},
               {120, 2, "Level", "Level m", "m", "2|1", "n2", 2, 5},
               {60, 0, "Pump", "Pump", "", "on|off", "n3", 1, 6}};
  b.filters = {{"f1", {9, 8, 7}}};
  b.name = name;
  b.modify = 1;
  b.print = 0;
  b.settings = 2;
  b.sourceKind = 3;
  b.timeFlags[5] = 0;
  b.timeFlags[6] = 1;
  b.sourceTimeField = "VEXO_Time";
  b.keyOrder = 1;
  b.timeFieldName = "stamp";
  b.rangeMode = 3;
  b.minutes = 45;
  b.period = 4;
  b.divisionHour = 9;
  b.barFlags[1] = 2;
  b.titleHeight = -17;
  b.bodyHeight = -13;
  b.titleColours[1] = 0x010101;
  b.bodyColours[1] = 0x020202;
  b.fixedRows = 2;
  b.fixedColumns = 1;
  b.table[0] = 15;
  b.second[1] = 7;
  b.rowCount = 9;
  return b;
}

// A LOGFONT as the stream record writes it: the height, the width 0, then
// 52 bytes of zeros.
inline Bytes BrowserFont(std::int32_t height) { return ab::Cat({L(height), L(0), Bytes(52, 0)}); }

// A dropped code block, the end and start objects' byte blocks, the field
// types, columns and filters (32-bit counts), the archive-only text, then
// the stream's items 8 to 32 with archive primitives.
inline Bytes BrowserArchive(const saverec::Browser& b) {
  Bytes out = ab::Cat({ab::ByteArray({0x10, 0, 0, 0xFF}), ab::ByteArray(b.endBlock), ab::ByteArray(b.startBlock),
                       L(static_cast<std::int32_t>(b.fieldTypes.size()))});
  for (const auto& t : b.fieldTypes) out = ab::Cat({out, ab::ShortText(t.first), L(t.second)});
  out = ab::Cat({out, L(static_cast<std::int32_t>(b.columns.size()))});
  for (const saverec::Column& c : b.columns)
    out = ab::Cat({out, L(c.width), L(c.alignment), ab::ShortText(c.field), ab::ShortText(c.caption),
                   ab::ShortText(c.unit), ab::ShortText(c.pattern), ab::ShortText(c.note), L(c.outputType),
                   L(c.outputId)});
  out = ab::Cat({out, L(static_cast<std::int32_t>(b.filters.size()))});
  // The stream record's filters: text 1 and the condition given, the rest
  // its fixed texts, value and raw bytes, and an empty second block.
  for (const auto& f : b.filters)
    out = ab::Cat({out, ab::ByteArray(f.second), ab::ByteArray({}), ab::ShortText(f.first), ab::ShortText("t2"),
                   ab::ShortText("t3"), L(4), ab::ShortText("t4"), Bytes{1, 2, 3, 4}, ab::ShortText("t5")});
  out = ab::Cat({out, ab::ShortText(kBrowserArchiveText), b.reservedBytes});
  for (std::int32_t v : b.reserved) out = ab::Cat({out, L(v)});
  out = ab::Cat({out, L(b.modify), L(b.print), L(b.settings), L(b.reservedValue), L(b.sourceKind)});
  for (const std::string& t : b.sourceTexts) out = ab::Cat({out, ab::ShortText(t)});
  for (std::int32_t v : b.timeFlags) out = ab::Cat({out, L(v)});
  out = ab::Cat({out, ab::ShortText(b.endObject), ab::ShortText(b.startObject), ab::ShortText(b.sourceTimeField),
                 L(b.keyOrder), ab::ShortText(b.timeFieldName), L(b.rangeMode), L(b.minutes), L(b.period),
                 L(b.divisionHour), L(b.barFlags[0]), L(b.barFlags[1]), L(b.fillRest), ab::Long(b.fillColour),
                 BrowserFont(b.titleHeight), BrowserFont(b.bodyHeight)});
  for (std::uint32_t v : b.titleColours) out = ab::Cat({out, ab::Long(v)});
  for (std::uint32_t v : b.bodyColours) out = ab::Cat({out, ab::Long(v)});
  out = ab::Cat({out, L(b.fixedRows), L(b.fixedColumns)});
  for (std::int32_t v : b.table) out = ab::Cat({out, L(v)});
  for (std::int32_t v : b.second) out = ab::Cat({out, L(v)});
  return ab::Cat({out, L(b.rowCount)});
}

inline void ExpectSameColumn(const SaveDataColumn& s, const SaveDataColumn& a, const std::string& what) {
  EXPECT_EQ(s.width, a.width) << what;
  EXPECT_EQ(s.alignment, a.alignment) << what;
  EXPECT_EQ(s.name, a.name) << what;
  EXPECT_EQ(s.kind, a.kind) << what;
  EXPECT_EQ(s.caption, a.caption) << what;
  EXPECT_EQ(s.unit, a.unit) << what;
  EXPECT_EQ(s.note, a.note) << what;
  EXPECT_EQ(s.outputType, a.outputType) << what;
  EXPECT_EQ(s.outputId, a.outputId) << what;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.formats[i], a.formats[i]) << what << " format " << i;
}

inline void ExpectSameBrowserQuery(const CSavedDataQuery& s, const CSavedDataQuery& a, const std::string& what) {
  EXPECT_EQ(s.range.endObjectName, a.range.endObjectName) << what;
  EXPECT_EQ(s.range.startObjectName, a.range.startObjectName) << what;
  EXPECT_EQ(s.range.timeFieldName, a.range.timeFieldName) << what;
  EXPECT_EQ(s.range.rangeMode, a.range.rangeMode) << what;
  EXPECT_EQ(s.range.minutes, a.range.minutes) << what;
  EXPECT_EQ(s.range.periodKind, a.range.periodKind) << what;
  EXPECT_EQ(s.range.periodOffset, a.range.periodOffset) << what;
  EXPECT_EQ(s.sourceKind, a.sourceKind) << what;
  EXPECT_EQ(s.tableName, a.tableName) << what;
  EXPECT_EQ(s.condition.vec(), a.condition.vec()) << what;
  EXPECT_EQ(s.order, a.order) << what;
  EXPECT_EQ(s.configuredTimeName, a.configuredTimeName) << what;
  EXPECT_EQ(s.gridRows, a.gridRows) << what;
  EXPECT_EQ(s.timeColumnKind, a.timeColumnKind) << what;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.timeTexts[i], a.timeTexts[i]) << what;
  ASSERT_EQ(s.columns.size(), a.columns.size()) << what;
  for (size_t i = 0; i < s.columns.size(); ++i)
    ExpectSameColumn(s.columns[i], a.columns[i], what + " column " + std::to_string(i));
}

inline void ExpectSameBrowser(const CDrawObj& so, const CDrawObj& ao, const std::string& what) {
  ExpectSameFrame(so, ao, what);
  const auto& s = dynamic_cast<const CDrawSaveData&>(so);
  const auto& a = dynamic_cast<const CDrawSaveData&>(ao);
  EXPECT_EQ(s.m_bRedraw, a.m_bRedraw) << what;
  ExpectSameBrowserQuery(s.m_query, a.m_query, what);
  ExpectSameNamedValues(s.m_fieldTypes, a.m_fieldTypes, what);
  ExpectSameFilters(s.m_filters, a.m_filters, what);
  EXPECT_EQ(s.m_reservedBytes, a.m_reservedBytes) << what;
  EXPECT_EQ(s.m_reserved, a.m_reserved) << what;
  EXPECT_EQ(s.m_bModifyButton, a.m_bModifyButton) << what;
  EXPECT_EQ(s.m_bPrintButton, a.m_bPrintButton) << what;
  EXPECT_EQ(s.m_bSettingsButton, a.m_bSettingsButton) << what;
  EXPECT_EQ(s.m_nReserved, a.m_nReserved) << what;
  EXPECT_EQ(s.m_sourceTexts, a.m_sourceTexts) << what;
  EXPECT_EQ(s.m_timeFlags, a.m_timeFlags) << what;
  EXPECT_EQ(s.m_endObjectBlock.vec(), a.m_endObjectBlock.vec()) << what;
  EXPECT_EQ(s.m_startObjectBlock.vec(), a.m_startObjectBlock.vec()) << what;
  EXPECT_EQ(s.m_barFlags, a.m_barFlags) << what;
  EXPECT_EQ(s.m_bFillRest, a.m_bFillRest) << what;
  EXPECT_EQ(s.m_fillColour, a.m_fillColour) << what;
  ExpectSameRaw(s.m_titleFont, a.m_titleFont, what);
  ExpectSameRaw(s.m_bodyFont, a.m_bodyFont, what);
  EXPECT_EQ(s.m_titleColours, a.m_titleColours) << what;
  EXPECT_EQ(s.m_bodyColours, a.m_bodyColours) << what;
  EXPECT_EQ(s.m_nFixedRows, a.m_nFixedRows) << what;
  EXPECT_EQ(s.m_nFixedColumns, a.m_nFixedColumns) << what;
  EXPECT_EQ(s.m_rcTable, a.m_rcTable) << what;
  EXPECT_EQ(s.m_rcSecond, a.m_rcSecond) << what;
  EXPECT_EQ(Texts(s.m_pageTexts), Texts(a.m_pageTexts)) << what;
  EXPECT_EQ(s.m_rowStates, a.m_rowStates) << what;
  EXPECT_EQ(s.m_rowRecords, a.m_rowRecords) << what;
  // The record's values, so that a field both forms skip shows.
  ASSERT_EQ(3, s.ColumnCount()) << what;
  EXPECT_EQ(10, s.Columns()[0].kind) << what;
  EXPECT_EQ(s.BuildTimePattern(), s.Columns()[0].Pattern()) << what;
  EXPECT_EQ("YYYY-MM-DD HH:mm", s.BuildTimePattern()) << what;
  EXPECT_EQ(3, s.Columns()[1].kind) << what;
  EXPECT_EQ("%.2f  ", s.Columns()[1].NumberFormat()) << what;
  EXPECT_EQ("off", s.Columns()[2].OffText()) << what;
  EXPECT_EQ((std::vector<BYTE>{9, 8, 7}), s.m_query.condition.vec()) << what;
  EXPECT_EQ("stamp", s.m_query.range.timeFieldName) << what;
  EXPECT_EQ(4, s.m_query.range.periodKind) << what;
  EXPECT_EQ(9, s.RowCount()) << what;
  EXPECT_EQ("Level m", s.m_pageTexts[1]) << what;
  // Only the stream marks the time field missing (no column is named by
  // the time field name); the archive keeps the constructor's 0.
  EXPECT_EQ(1, s.m_query.showTime) << what;
  EXPECT_EQ(0, a.m_query.showTime) << what;
  // The archive carries a text of its own, which the stream has not.
  EXPECT_EQ("", s.m_archiveText) << what;
  EXPECT_EQ(kBrowserArchiveText, a.m_archiveText) << what;
}

inline Row BrowserRow() {
  Row row{0x5033, "CDrawSaveData", {}, [](Tags&) { return BrowserArchive(Browser("")); }, ExpectSameBrowser};
  // The stream names the object again after its lists; written with the
  // base part's name, as the archive (which has no such item) keeps it.
  row.streamTailOf = [](const Common& common) { return Browser(common.name).Bytes(); };
  return row;
}

}  // namespace tablerows

inline std::vector<Row> TableRows() {
  return {tablerows::AlarmRow(), tablerows::FreeTableRow(), tablerows::HistoryTableRow(), tablerows::BrowserRow()};
}

}  // namespace twin
