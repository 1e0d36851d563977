// The stored-data browser's object: the 34-item stream and what loading
// derives from it, the archive form both ways, column formats, the time
// pattern, properties 7 to 13, the selection, column and print methods, and
// the scaling of column widths.
#include <gtest/gtest.h>

#include "controls/ControlArchive.h"
#include "graphics/DrawEntryFuzz.h"
#include "graphics/DrawFactory.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "tables/DrawGrid.h"
#include "tables/DrawHisGrid.h"
#include "tables/DrawSaveData.h"
#include "tables/SaveDataSupport.h"
#include "tables/TableTestSupport.h"

namespace {

using savetest::Gbk;
using savetest::LoadBrowser;
using savetest::Sequence;

// Shared starting spec for most tests here: a sequence, a time and a value column. The single
// filter carries the block 9, 8, 7, which loading turns into the three-byte query condition. It is
// returned by value, so a test can change its copy before loading it.
saverec::Browser ThreeColumns() {
  saverec::Browser b = savetest::SequenceTimeValue("vexo_time", "", "2 | 1", "2 | 1");
  b.columns[2].unit = "m";
  b.filters = {{"f1", {9, 8, 7}}};
  return b;
}

TEST(SaveDataLoad, StreamWithAllItemsLoadsAndDerives) {
  EXPECT_TRUE(RegisterTableControls());
  graphrec::Base base;
  base.Rect(0, 0, 400, 300);
  base.name = "base";
  const CTestBytes record = graphrec::Object(DRAW_CODE_SAVED_DATA, base, ThreeColumns().Bytes());
  LoadResult r = LoadRecord(record);
  ASSERT_TRUE(r.obj) << r.fault;
  // The read position must equal the record size: a loader that took one item too few or too many
  // would leave the next object in a drawing misaligned.
  EXPECT_EQ(static_cast<size_t>(r.position), record.size());
  CDrawSaveData* b = As<CDrawSaveData>(r);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->m_bRedraw, 1);
  EXPECT_EQ(b->m_bVisible, 1);
  EXPECT_EQ(b->m_nListFlags, 3);
  EXPECT_EQ(b->m_strName, "Browser1");
  ASSERT_EQ(b->ColumnCount(), 3);
  // The kinds are derived, not stored with the columns. The sequence column gets 1 although the
  // two field types belong to the time and value columns; those two take 10 and 2 from their
  // entries.
  EXPECT_EQ(b->Columns()[0].kind, 1);
  EXPECT_EQ(b->Columns()[1].kind, 10);
  EXPECT_EQ(b->Columns()[2].kind, 2);
  // The time column shows the time pattern of the display flags.
  EXPECT_EQ(b->Columns()[1].Pattern(), "YYYY-MM-DD HH:mm:SS");
  EXPECT_EQ(b->Columns()[1].OnText(), "YYYY-MM-DD HH:mm:SS");
  // From the pattern "2 | 1": two decimals, then one blank for the 1 and one more that is added to
  // it.
  EXPECT_EQ(b->Columns()[2].NumberFormat(), "%.2f  ");
  EXPECT_EQ(b->Columns()[2].unit, "m");
  EXPECT_EQ(b->Columns()[2].outputId, 5);
  // 0 because a column already shows the time field, so the query need not carry the time
  // separately. The test with the field "Stamp" covers the opposite case.
  EXPECT_EQ(b->m_query.showTime, 0);
  EXPECT_EQ(b->m_query.tableName, "Group1");
  EXPECT_EQ(b->m_sourceTexts[8], "s9");
  EXPECT_EQ(b->m_query.range.endObjectName, "EndText");
  EXPECT_EQ(b->m_query.range.startObjectName, "StartText");
  EXPECT_EQ(b->m_query.range.minutes, 30);
  EXPECT_EQ(b->m_query.range.periodKind, 2);
  EXPECT_EQ(b->m_query.range.periodOffset, 8);
  EXPECT_EQ(b->m_reservedBytes[3], 0xA4);
  EXPECT_EQ(b->m_reserved[5], 6);
  EXPECT_EQ(b->m_nReserved, 77);
  EXPECT_EQ(b->m_titleFont.lfHeight, -16);
  EXPECT_EQ(b->m_bodyFont.lfHeight, -12);
  EXPECT_EQ(b->m_fillColour, 0x00112233u);
  EXPECT_EQ(b->m_bodyColours[3], 0x808080u);
  EXPECT_EQ(b->m_rcTable, CRect(10, 20, 410, 320));
  EXPECT_EQ(b->m_rcSecond, CRect(0, 0, 5, 6));
  EXPECT_EQ(b->RowCount(), 11);
  EXPECT_EQ(b->m_endObjectBlock.GetSize(), 2);
  EXPECT_EQ(b->m_startObjectBlock[2], 0x53);
  ASSERT_EQ(b->m_filters.size(), 1u);
  // The condition is copied from the only filter, so its length is that of the block 9, 8, 7.
  EXPECT_EQ(b->m_query.condition.GetSize(), 3);
  // Page arrays sized, the title row captioned.
  EXPECT_EQ(b->m_pageTexts.GetSize(), 33);
  EXPECT_EQ(b->m_rowStates.size(), 11u);
  // No query has run yet, so a data row refers to no record and holds -1.
  EXPECT_EQ(b->m_rowRecords[4], -1);
  // Page texts lie row by row, 3 columns by 11 rows giving 33. Indexes 0 to 2 are therefore the
  // title row, and index 3 is the first cell of the first data row, still empty.
  EXPECT_EQ(b->m_pageTexts[0], "No");
  EXPECT_EQ(b->m_pageTexts[2], "Level");
  EXPECT_TRUE(b->m_pageTexts[3].IsEmpty());
  // Registration is global and not tied to the loaded object, so the codes are taken out again to
  // keep later tests independent of this one.
  UnregisterDrawControl(DRAW_CODE_SAVED_DATA);
  UnregisterDrawControl(DRAW_CODE_FREE_TABLE);
  UnregisterDrawControl(0x5030);
}

TEST(SaveDataLoad, SequenceKindOnlyWithFieldTypesAndTimeFoundByName) {
  saverec::Browser spec = ThreeColumns();
  // Without field types no column gets a kind, not even the sequence column, and the time column
  // can then be found only by comparing names.
  spec.fieldTypes.clear();
  CDrawSaveData b;
  ASSERT_TRUE(LoadBrowser(b, spec));
  for (const SaveDataColumn& c : b.Columns()) EXPECT_EQ(c.kind, 0);
  CString name;
  // Both start at -1, which is neither result expected below, so the checks show that
  // FindTimeColumn really wrote them.
  std::int32_t kind = -1, index = -1;
  ASSERT_TRUE(b.FindTimeColumn(name, kind, index));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(kind, 0);
  // A time column of kind 0 keeps its own pattern.
  EXPECT_EQ(b.Columns()[1].Pattern(), "2 | 1");
}

TEST(SaveDataLoad, TimeFieldMissingWhenNoColumnShowsIt) {
  saverec::Browser spec = ThreeColumns();
  spec.timeFieldName = "Stamp";
  CDrawSaveData b;
  ASSERT_TRUE(LoadBrowser(b, spec));
  // No column is named "Stamp", so the query is told to fetch the time itself. Cached rows then
  // carry it as an extra last cell, as CachedRowsKeepTheirTimeValueLast shows.
  EXPECT_EQ(b.m_query.showTime, 1);
}

TEST(SaveDataLoad, CutStreamKeepsWhatWasRead) {
  const CTestBytes full = ThreeColumns().Bytes();
  graphrec::Base base;
  CTestBytes bytes;
  // The base part goes in whole, so the cut falls among the browser's own items and the base
  // loader succeeds.
  bytes.Raw(base.Bytes());
  const size_t baseSize = bytes.size();
  // Field types, two columns and part of the third.
  std::vector<BYTE> cut(full.vec().begin(), full.vec().begin() + 150);
  bytes.Raw(cut);
  auto stream = ReadingStream(bytes);
  CGraphReader in(*stream);
  CDrawSaveData b;
  EXPECT_FALSE(b.LoadFromStream(in));
  EXPECT_EQ(b.m_fieldTypes.size(), 2u);
  // Three columns although the third is incomplete: the list keeps the count that was announced,
  // and columns before the cut are fully filled. The filters come later in the stream and stay
  // empty.
  ASSERT_EQ(b.ColumnCount(), 3);
  EXPECT_EQ(b.Columns()[0].name.str(), Sequence());
  EXPECT_EQ(b.Columns()[1].caption, "Time");
  EXPECT_TRUE(b.m_filters.empty());
  EXPECT_EQ(b.m_bVisible, 1);
  EXPECT_GT(stream->GetPosition(), static_cast<std::int32_t>(baseSize));
}

TEST(SaveDataLoad, CountsBeyondTheBytesLeftAreRefusedBeforeAllocating) {
  // Each round puts the huge count one list further on: field types for 0, columns for 1, filters
  // for 2. The lists before it are given a zero count so that the loader gets past them.
  for (int item = 0; item < 3; ++item) {
    graphrec::Base base;
    CTestBytes bytes;
    bytes.Raw(base.Bytes());
    if (item > 0) bytes.I32(0);
    if (item > 1) bytes.I32(0);
    // Only eight bytes follow a count of 200 million, so the count can be rejected by comparing it
    // with what is left. Sizing the list first would ask for a vast amount of memory before the
    // first failed read.
    bytes.I32(200000000).I32(1).I32(2);
    auto stream = ReadingStream(bytes);
    CGraphReader in(*stream);
    CDrawSaveData b;
    EXPECT_FALSE(b.LoadFromStream(in)) << item;
    EXPECT_FALSE(in.Ok()) << item;
    EXPECT_TRUE(b.m_fieldTypes.empty() && b.Columns().empty() && b.m_filters.empty()) << item;
  }
  // A byte block count past the end.
  saverec::Browser spec = ThreeColumns();
  CTestBytes tail = spec.Bytes();
  std::vector<BYTE> bytes = tail.vec();
  // The stream ends with the start object's block, a four-byte count and three bytes, so the count
  // begins seven bytes before the end.
  const size_t at = bytes.size() - (4 + 3);  // the start block's count
  // Little endian, this makes 0x0FFFFFFF: still positive as a signed number, so a check for
  // negative counts alone would let it through.
  bytes[at] = 0xFF, bytes[at + 1] = 0xFF, bytes[at + 2] = 0xFF, bytes[at + 3] = 0x0F;
  graphrec::Base base;
  CTestBytes all;
  all.Raw(base.Bytes()).Raw(bytes);
  auto stream = ReadingStream(all);
  CGraphReader in(*stream);
  CDrawSaveData b;
  EXPECT_FALSE(b.LoadFromStream(in));
  // Items read before the bad count keep their values; the block whose count was refused stays
  // empty.
  EXPECT_EQ(b.RowCount(), 11);
  EXPECT_EQ(b.m_endObjectBlock.GetSize(), 2);
  EXPECT_TRUE(b.m_startObjectBlock.IsEmpty());
}

TEST(SaveDataLoad, AnImpossibleRowCountAllocatesNoPage) {
  saverec::Browser spec = ThreeColumns();
  spec.rowCount = 0x7FFFFFFF;
  CDrawSaveData b;
  ASSERT_TRUE(LoadBrowser(b, spec));
  // The load succeeds with the row count lowered to the limit, rather than being refused. The page
  // is then sized from the lowered count.
  EXPECT_EQ(b.RowCount(), CDrawSaveData::kMaxRowCount);
  EXPECT_EQ(b.m_pageTexts.GetSize(), 3 * CDrawSaveData::kMaxRowCount);
  // The column count grows without a page of 100000 x 10000 texts.
  b.SetHistoryServices(HisQueryServices{});
  // With empty services there is no history source behind this update; it runs before the columns
  // grow, so the resize below meets an object that has already been updated.
  b.Update(nullptr, 0);
  b.SetColumnCount(10000);
  EXPECT_EQ(b.ColumnCount(), 10000);
  // 100000 rows by 10000 columns would be a thousand million texts. The column count is still
  // accepted, but the page is dropped altogether instead of being sized in part.
  EXPECT_TRUE(b.m_pageTexts.IsEmpty());
}

TEST(SaveDataLoad, ArchiveFormRoundTrips) {
  CDrawSaveData a;
  saverec::Browser spec = ThreeColumns();
  spec.rangeMode = 3;
  ASSERT_TRUE(LoadBrowser(a, spec));
  // The stream form has no place for this text, so it is set by hand; without that the archive
  // would carry an empty string and the round trip would prove nothing about it.
  a.m_archiveText = "kept";
  CArchive out;
  a.Serialize(out);
  const std::vector<BYTE>& bytes = out.GetBytes();
  // An empty code block first (a zero count), then the end object's block.
  ASSERT_GT(bytes.size(), 8u);
  // Block counts are 16-bit here: two zero bytes for the code block, then the word 2, then the end
  // object's first byte at offset 4.
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 2);
  EXPECT_EQ(bytes[4], 0xE1);

  // The base part is load only: a whole archive is the base part, then what
  // storing wrote.
  std::vector<BYTE> whole = ctlarchive::BasePart();
  whole.insert(whole.end(), bytes.begin(), bytes.end());
  // Loaded as a whole object by its class name.
  ASSERT_TRUE(RegisterSavedDataBrowser());
  const std::vector<BYTE> tagged = archive_bytes::Cat({archive_bytes::NewClass("CDrawSaveData"), whole});
  CArchive in(tagged.data(), tagged.size());
  std::unique_ptr<CObject> obj = in.ReadObject();
  auto* loaded = dynamic_cast<CDrawSaveData*>(obj.get());
  ASSERT_NE(loaded, nullptr);
  CDrawSaveData& b = *loaded;
  // Nothing may be left over, which shows that loading consumes exactly the base part plus what
  // storing wrote.
  EXPECT_EQ(in.GetBytesLeft(), 0u);
  EXPECT_EQ(b.m_rcPos, CRect(0, 0, 100, 50));
  ASSERT_EQ(b.ColumnCount(), 3);
  EXPECT_EQ(b.Columns()[2].caption, "Level");
  EXPECT_EQ(b.Columns()[2].outputId, 5);
  EXPECT_EQ(b.Columns()[1].kind, 10);
  // The pattern and the page below are derived state, so the archive path has to run the same
  // derivation as the stream path once its items are in.
  EXPECT_EQ(b.Columns()[1].Pattern(), "YYYY-MM-DD HH:mm:SS");
  ASSERT_EQ(b.m_fieldTypes.size(), 2u);
  EXPECT_EQ(b.m_fieldTypes[1].text, "Value");
  ASSERT_EQ(b.m_filters.size(), 1u);
  EXPECT_EQ(b.m_filters[0].text1, "f1");
  EXPECT_EQ(b.m_filters[0].block1.GetSize(), 3);
  EXPECT_EQ(b.m_archiveText, "kept");
  EXPECT_EQ(b.m_query.range.rangeMode, 3);
  EXPECT_EQ(b.m_query.range.startObjectName, "StartText");
  EXPECT_EQ(b.m_query.configuredTimeName, "VEXO_Time");
  EXPECT_EQ(b.m_titleFont.lfHeight, -16);
  EXPECT_EQ(b.m_rcTable, CRect(10, 20, 410, 320));
  EXPECT_EQ(b.RowCount(), 11);
  EXPECT_EQ(b.m_startObjectBlock.GetSize(), 3);
  EXPECT_EQ(b.m_pageTexts.GetSize(), 33);
  // A cut archive throws and keeps what was read.
  std::vector<BYTE> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(ctlarchive::BasePart().size()) + 40);
  CArchive shortIn(cut.data(), cut.size());
  CDrawSaveData c;
  EXPECT_THROW(c.Serialize(shortIn), CArchiveException);
  EXPECT_EQ(c.m_startObjectBlock.GetSize(), 3);
}

// The whole archived browser on bytes spelt out by hand: its class tag, the
// base part, a code block (dropped), the end and start objects' byte
// blocks, the field types, columns and filters (each with a 32-bit count),
// the archive-only text, then stream items 8 to 32 with archive primitives.
archive_bytes::Bytes HandWrittenBrowser() {
  using namespace archive_bytes;
  // Long takes an unsigned value; the cast lets negative ones such as -1 and the font height -16
  // be written as their 32-bit pattern.
  const auto L = [](std::int32_t v) { return Long(static_cast<std::uint32_t>(v)); };
  // Order within a column: width, alignment, name, caption, unit, pattern, note, output type,
  // output id. The time column's pattern is left empty, so whatever pattern it has after loading
  // must have been derived.
  const Bytes column1 = Cat({L(80), L(1), ShortText("vexo_time"), ShortText("Time"), ShortText(""), ShortText(""),
                             ShortText("n1"), L(0), L(-1)});
  const Bytes column2 = Cat({L(120), L(2), ShortText("Value"), ShortText("Level"), ShortText("m"), ShortText("2|1"),
                             ShortText("n2"), L(2), L(5)});
  // The two blocks precede the texts. The first block becomes the query condition, and the last
  // text, f5, shows that the whole filter was read in step.
  const Bytes filter = Cat({ByteArray({9, 8, 7}), ByteArray({}), ShortText("f1"), ShortText("f2"), ShortText("f3"),
                            L(4), ShortText("f4"), Bytes{1, 2, 3, 4}, ShortText("f5")});
  // Value gets type 3 here, unlike the 2 seen in the stream test, so the kind checked after
  // loading must come from these bytes.
  const Bytes lists = Cat({L(2), ShortText("vexo_time"), L(10), ShortText("Value"), L(3), L(2), column1, column2, L(1),
                           filter});
  // Nine different texts, so a swapped or skipped one shows. The first, "Tank", also becomes the
  // query's table name.
  Bytes sourceTexts;
  for (const char* t : {"Tank", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9"})
    sourceTexts = Cat({sourceTexts, ShortText(t)});
  // Neighbouring values differ wherever the field allows it, so reading one item too early or too
  // late changes a checked result. Each font is a four-byte height plus 56 zero bytes, 60 in all,
  // the size of an ANSI LOGFONT.
  const Bytes settings = Cat({
      Bytes{0xA1, 0xA2, 0xA3, 0xA4}, L(11), L(12), L(13), L(14), L(15), L(16),  // reserved block
      L(1), L(0), L(1),                                                          // enables
      L(77),                                                                     // reserved value
      L(0),                                                                      // source kind
      sourceTexts,
      L(1), L(1), L(1), L(1), L(1), L(0), L(0),  // year .. millisecond
      ShortText("EndText"), ShortText("StartText"), ShortText("VEXO_Time"),
      L(1),                                      // key order
      ShortText("vexo_time"),                    // the time field
      L(3), L(45), L(2), L(8),                   // range mode, minutes, period, division hour
      L(1), L(0),                                // button bar flags
      L(1), L(0x00C0C0C0),                       // fill rest, colour
      L(-16), Bytes(56, 0), L(-12), Bytes(56, 0),  // title and body fonts
      L(0x111111), L(0x222222), L(0x333333), L(0x444444), L(0x555555), L(0x666666), L(0x777777), L(0x888888),
      L(1), L(1),                                // fixed rows and columns
      L(10), L(20), L(410), L(320), L(1), L(2), L(3), L(4),
      L(11),                                     // row count
  });
  ctlarchive::Base base;
  base.right = 400;
  base.bottom = 300;
  // The code block holds real bytes although loading drops it: they must still be consumed, or the
  // end object's block would be read from the wrong place.
  return Cat({NewClass("CDrawSaveData"), ctlarchive::BasePart(base), ByteArray({0x10, 0, 0, 0xFF}),
              ByteArray({0xE1, 0xE2}), ByteArray({0xD1, 0xD2, 0xD3}), lists, ShortText("kept"), settings});
}

// The round trip alone would accept an error made alike in storing and loading. Bytes written
// independently of Serialize pin the layout itself.
TEST(SaveDataLoad, ArchiveFormLoadsHandWrittenBytes) {
  ASSERT_TRUE(RegisterSavedDataBrowser());
  const archive_bytes::Bytes whole = HandWrittenBrowser();
  CArchive in(whole.data(), whole.size());
  std::unique_ptr<CObject> obj = in.ReadObject();
  auto* loaded = dynamic_cast<CDrawSaveData*>(obj.get());
  ASSERT_NE(loaded, nullptr);
  const CDrawSaveData& b = *loaded;
  EXPECT_EQ(in.GetBytesLeft(), 0u);
  EXPECT_EQ(b.m_rcPos, CRect(0, 0, 400, 300));
  EXPECT_EQ(b.m_bVisible, 1);
  EXPECT_EQ(b.m_nListFlags, 3);
  EXPECT_EQ(b.m_endObjectBlock.vec(), (std::vector<BYTE>{0xE1, 0xE2}));
  EXPECT_EQ(b.m_startObjectBlock.vec(), (std::vector<BYTE>{0xD1, 0xD2, 0xD3}));
  ASSERT_EQ(b.m_fieldTypes.size(), 2u);
  EXPECT_EQ(b.m_fieldTypes[1].text, "Value");
  EXPECT_EQ(b.m_fieldTypes[1].value, 3);
  ASSERT_EQ(b.ColumnCount(), 2);
  const SaveDataColumn& value = b.Columns()[1];
  EXPECT_EQ(value.width, 120);
  EXPECT_EQ(value.alignment, 2);
  EXPECT_EQ(value.caption, "Level");
  EXPECT_EQ(value.unit, "m");
  EXPECT_EQ(value.note, "n2");
  EXPECT_EQ(value.outputType, 2);
  EXPECT_EQ(value.outputId, 5);
  EXPECT_EQ(value.kind, 3) << "kinds come from the field types";
  EXPECT_EQ(value.NumberFormat(), "%.2f  ") << "one blank, then one more";
  // The time column of kind 10 takes the pattern of the time display flags.
  EXPECT_EQ(b.Columns()[0].kind, 10);
  EXPECT_EQ(b.Columns()[0].Pattern(), b.BuildTimePattern());
  ASSERT_EQ(b.m_filters.size(), 1u);
  EXPECT_EQ(b.m_filters[0].text5, "f5");
  EXPECT_EQ(b.m_query.condition.vec(), (std::vector<BYTE>{9, 8, 7})) << "one filter gives the condition";
  EXPECT_EQ(b.m_archiveText, "kept");
  EXPECT_EQ(b.m_reservedBytes, (std::array<BYTE, 4>{0xA1, 0xA2, 0xA3, 0xA4}));
  EXPECT_EQ(b.m_reserved[5], 16);
  EXPECT_EQ(b.m_bModifyButton, 1);
  EXPECT_EQ(b.m_bPrintButton, 0);
  EXPECT_EQ(b.m_bSettingsButton, 1);
  EXPECT_EQ(b.m_nReserved, 77);
  EXPECT_EQ(b.m_query.tableName, "Tank");
  EXPECT_EQ(b.m_sourceTexts[8], "s9");
  // Flags 4 and 5 lie on either side of the change from 1 to 0, so a shift by one item would be
  // noticed.
  EXPECT_EQ(b.m_timeFlags[4], 1);
  EXPECT_EQ(b.m_timeFlags[5], 0);
  EXPECT_EQ(b.m_query.range.endObjectName, "EndText");
  EXPECT_EQ(b.m_query.range.startObjectName, "StartText");
  EXPECT_EQ(b.m_query.configuredTimeName, "VEXO_Time");
  EXPECT_EQ(b.m_query.order, 1);
  EXPECT_EQ(b.m_query.range.timeFieldName, "vexo_time");
  EXPECT_EQ(b.m_query.range.rangeMode, 3);
  EXPECT_EQ(b.m_query.range.minutes, 45);
  EXPECT_EQ(b.m_query.range.periodKind, 2);
  EXPECT_EQ(b.m_query.range.periodOffset, 8);
  EXPECT_EQ(b.m_barFlags[0], 1);
  EXPECT_EQ(b.m_bFillRest, 1);
  EXPECT_EQ(b.m_fillColour, 0x00C0C0C0u);
  EXPECT_EQ(b.m_titleFont.lfHeight, -16);
  EXPECT_EQ(b.m_bodyFont.lfHeight, -12);
  EXPECT_EQ(b.m_titleColours[3], 0x444444u);
  EXPECT_EQ(b.m_bodyColours[0], 0x555555u);
  EXPECT_EQ(b.m_nFixedRows, 1);
  EXPECT_EQ(b.m_rcTable, CRect(10, 20, 410, 320));
  EXPECT_EQ(b.m_rcSecond, CRect(1, 2, 3, 4));
  EXPECT_EQ(b.RowCount(), 11);
}

// Cut anywhere, the archive is refused; loaded into an object, what was read
// before the cut stays.
TEST(SaveDataLoad, CutArchiveKeepsWhatWasRead) {
  const archive_bytes::Bytes whole = HandWrittenBrowser();
  const size_t tag = archive_bytes::NewClass("CDrawSaveData").size();
  // The length is measured on a default base part, while the archive holds one with another
  // rectangle. This relies on both having the same length.
  const size_t base = ctlarchive::BasePart().size();
  const struct {
    const char* where;
    size_t bytes;  // after the base part
    size_t startBlock;
    size_t columns;
  } cases[] = {
      {"in the start object's block", 6 + 4 + 4, 0, 0},
      {"in the second column", 6 + 4 + 5 + 4 + 2 * (1 + 9) + 4 + 4 + 4 + 40, 3, 2},
      {"in the settings", whole.size() - tag - base - 30, 3, 2},
  };
  ASSERT_TRUE(RegisterSavedDataBrowser());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    const archive_bytes::Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(tag + base + c.bytes));
    CArchive byName(cut.data(), cut.size());
    // Read by class name, the failure reaches the caller as an exception and no object is
    // returned, so the partial state has to be checked on an object of our own below.
    EXPECT_THROW(byName.ReadObject(), CArchiveException);
    // Serialize starts at the base part; the class tag belongs to ReadObject and is skipped here.
    CArchive in(cut.data() + tag, cut.size() - tag);
    CDrawSaveData b;
    EXPECT_THROW(b.Serialize(in), CArchiveException);
    EXPECT_EQ(b.m_rcPos, CRect(0, 0, 400, 300));
    EXPECT_EQ(static_cast<size_t>(b.m_startObjectBlock.GetSize()), c.startBlock);
    EXPECT_EQ(static_cast<size_t>(b.ColumnCount()), c.columns);
  }
}

TEST(SaveDataLoad, ArchiveCountsAreBoundedByTheBytesLeft) {
  using namespace archive_bytes;
  // Empty code and object blocks, then a field type count far beyond the
  // bytes.
  const Bytes bytes = Cat({ctlarchive::BasePart(), Count(0), Count(0), Count(0), Long(100000000), Bytes(64, 0)});
  CArchive in(bytes.data(), bytes.size());
  CDrawSaveData b;
  // The exception type matters: the count is checked against the 64 bytes left, so the failure is
  // an archive error and not one from a huge allocation.
  EXPECT_THROW(b.Serialize(in), CArchiveException);
  EXPECT_TRUE(b.m_fieldTypes.empty());
}

struct FormatCase {
  const char* pattern;
  const char* number;
  const char* on;
  const char* off;
};

TEST(SaveDataColumnFormat, DerivesNumberAndStateTexts) {
  // These strings must outlive the table below, which keeps only pointers into them.
  const std::string kai = Gbk("开"), guan = Gbk("关");
  const std::string both = kai + "|" + guan;
  // Two numbers round a bar give decimals and trailing blanks; two texts give the on and off texts
  // and no number format. With no bar, or with one side empty, the format falls back to "%g " and
  // both state texts are the whole pattern. For "0|25" the blanks stop far short of 26, so their
  // number is limited.
  const FormatCase cases[] = {
      {"2 | 1", "%.2f  ", "2 | 1", "2 | 1"},
      {"12.5", "%g ", "12.5", "12.5"},
      {both.c_str(), "", kai.c_str(), guan.c_str()},
      {"|x", "%g ", "|x", "|x"},
      {"3|", "%g ", "3|", "3|"},
      {"0|25", "%.0f           ", "0|25", "0|25"},
  };
  for (const FormatCase& c : cases) {
    SaveDataColumn column;
    column.Pattern() = c.pattern;
    column.DeriveFormat();
    EXPECT_EQ(column.NumberFormat(), c.number) << c.pattern;
    EXPECT_EQ(column.OnText(), c.on) << c.pattern;
    EXPECT_EQ(column.OffText(), c.off) << c.pattern;
  }
}

TEST(SaveDataColumnFormat, TimePatternFromTheDisplayFlags) {
  struct Case {
    std::array<std::int32_t, 7> flags;
    const char* pattern;
  };
  // Flags run from year to millisecond. Upper-case MM is the month and lower-case mm the minute.
  // Skipped parts leave no separator behind, so month and second give "MM:SS", and a blank parts
  // date from time. The millisecond flag alone gives the lower-case "hh:mm:ss".
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 1}, "hh:mm:ss"},
      {{0, 0, 0, 1, 1, 0, 0}, "HH:mm"},
      {{0, 0, 1, 0, 0, 0, 0}, "DD"},
      {{0, 1, 0, 0, 0, 1, 0}, "MM:SS"},
      {{1, 0, 0, 1, 0, 0, 0}, "YYYY HH"},
  };
  for (const Case& c : cases) {
    CDrawSaveData b;
    b.m_timeFlags = c.flags;
    EXPECT_EQ(b.BuildTimePattern(), c.pattern);
  }
}

// Runs script properties and methods on a loaded browser with 3 columns and 11 rows, one of them
// the title row, and no records. The document is declared before the browser that points to it, so
// it is destroyed later.
class SaveDataScriptTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp makes the test framework skip the test body, so the tests can index
    // columns without checking the load again.
    ASSERT_TRUE(LoadBrowser(browser, ThreeColumns()));
    browser.m_pDocument = &document;
    browser.SetData(&data);
    browser.SetHistoryServices(HisQueryServices{});
  }
  // Type 1 passes the integer and type 2 the float. Calls of type 2 leave the integer at 0, so
  // reading the wrong member gives a different result.
  bool Set(std::uint32_t id, std::int32_t type, std::int32_t i, float f = 0.0f) {
    CObjPropRecord r;
    r.nPropId = id;
    r.nType = type;
    r.nValue = i;
    r.fValue = f;
    return browser.SetProperty(&r);
  }
  std::int32_t Get(std::uint32_t id) {
    CObjPropRecord r;
    r.nPropId = id;
    // GetProperty is expected to return false even though it fills the record; the checks on the
    // record, not the return value, show that the property was answered.
    EXPECT_FALSE(browser.GetProperty(&r));
    EXPECT_EQ(r.nType, 1);
    EXPECT_EQ(r.fValue, static_cast<float>(r.nValue));
    return r.nValue;
  }

  // The browser's document: the test hosts go into its run context.
  ListDocument document;
  CDrawSaveData browser;
  FakeTableData data;
  savetest::MethodCaller caller{browser};
};

TEST_F(SaveDataScriptTest, ColumnCountClampsAndCaptionsNewColumns) {
  EXPECT_TRUE(Set(9, 1, 20000));
  EXPECT_EQ(Get(9), 10000);
  // 0.7 is truncated to 0 and then raised to the one fixed column; 4.9 below is truncated to 4,
  // not rounded to 5.
  EXPECT_TRUE(Set(9, 2, 0, 0.7f));
  EXPECT_EQ(Get(9), 1);  // the fixed column count
  EXPECT_EQ(browser.m_nSelColumn, 0);
  EXPECT_TRUE(Set(9, 2, 0, 4.9f));
  ASSERT_EQ(Get(9), 4);
  const SaveDataColumn& added = browser.Columns()[3];
  // The caption uses the zero-based index, so the fourth column is named with a 3. It gets the
  // default pattern, but its number format stays empty because none has been derived yet.
  EXPECT_EQ(added.caption.str(), Gbk("第3列"));
  EXPECT_EQ(added.width, 50);
  EXPECT_EQ(added.Pattern(), "2 | 1");
  EXPECT_TRUE(added.NumberFormat().IsEmpty());
  EXPECT_EQ(added.outputId, 0);
  // The page follows the new count: 4 columns by 11 rows.
  EXPECT_EQ(browser.m_pageTexts.GetSize(), 44);
  // A text value is not handled.
  CObjPropRecord r;
  r.nPropId = 9;
  r.nType = 3;
  EXPECT_FALSE(browser.SetProperty(&r));
  EXPECT_EQ(Get(9), 4);
}

TEST_F(SaveDataScriptTest, CachedRowsKeepTheirTimeValueLast) {
  browser.m_query.showTime = 1;
  browser.m_query.range.timeFieldName = "Stamp";
  SaveDataRow row;
  // Three column values plus the time, which sits after the last column because no column shows
  // it.
  row.cells = {COleVariant(static_cast<std::int32_t>(1)), COleVariant(static_cast<std::int32_t>(2)),
               COleVariant(static_cast<std::int32_t>(3)), COleVariant("time")};
  browser.m_query.rows = {row};
  Set(9, 1, 5);
  // Going from 3 to 5 columns inserts two empty cells before the time, moving it from index 3 to
  // 5. Going down to 2 removes column values and brings it to index 2; plain resizing would have
  // cut it off.
  ASSERT_EQ(browser.m_query.rows[0].cells.size(), 6u);
  EXPECT_EQ(browser.m_query.rows[0].cells[2].GetLong(), 3);
  EXPECT_TRUE(browser.m_query.rows[0].cells[4].IsEmpty());
  EXPECT_EQ(browser.m_query.rows[0].cells[5].GetString(), "time");
  Set(9, 1, 2);
  ASSERT_EQ(browser.m_query.rows[0].cells.size(), 3u);
  EXPECT_EQ(browser.m_query.rows[0].cells[2].GetString(), "time");
}

TEST_F(SaveDataScriptTest, SelectionPropertiesClamp) {
  // Rows run from 1 to 10, as row 0 is the title: 50 becomes 10, and -3.5 becomes 1. Columns start
  // at 0, so 9 becomes 2.
  EXPECT_TRUE(Set(7, 1, 50));
  EXPECT_EQ(Get(7), 10);
  EXPECT_TRUE(Set(7, 2, 0, -3.5f));
  EXPECT_EQ(Get(7), 1);
  EXPECT_TRUE(Set(8, 1, 9));
  EXPECT_EQ(Get(8), 2);
  EXPECT_EQ(Get(13), 10);
  EXPECT_EQ(Get(10), 0);
  EXPECT_EQ(Get(12), 1);
}

TEST_F(SaveDataScriptTest, GoToAndShowFromClampWithoutRecords) {
  // Set to a value other than the expected one, so the 0 below shows that the property moved the
  // page and did not just leave it.
  browser.m_nFirstShown = 3;
  EXPECT_TRUE(Set(12, 1, 40));
  EXPECT_EQ(browser.m_nFirstShown, 0);
  EXPECT_EQ(browser.m_query.referenceNumber, 0);
  browser.m_nFirstShown = 3;
  EXPECT_TRUE(Set(11, 1, -5));
  EXPECT_EQ(browser.m_nFirstShown, 0);
  EXPECT_EQ(browser.m_query.referenceNumber, 0);
  EXPECT_EQ(browser.m_nSelRow, 1);
  CObjPropRecord r;
  r.nPropId = 11;
  r.nType = 3;
  EXPECT_FALSE(browser.SetProperty(&r));
}

TEST_F(SaveDataScriptTest, SelectionMethodsMoveDownAndUpFromTheLastRow) {
  EXPECT_EQ(caller.Call(0, {1}).AsInt(), 1);
  EXPECT_EQ(caller.Call(0, {2}).AsInt(), 0);
  // Mode 0 on the selected row moves it down.
  EXPECT_EQ(caller.Call(1, {1, 0}).AsFloat(), 1.0f);
  EXPECT_EQ(browser.m_nSelRow, 2);
  EXPECT_EQ(caller.Call(1, {1, 0}).AsFloat(), 0.0f);
  EXPECT_EQ(browser.m_nSelRow, 2);
  EXPECT_EQ(caller.Call(1, {99, 1}).AsFloat(), 0.0f);
  EXPECT_EQ(browser.m_nSelRow, 10);
  EXPECT_EQ(caller.Call(1, {10, 0}).AsFloat(), 1.0f);
  EXPECT_EQ(browser.m_nSelRow, 9);
  // Columns alike: the last column moves left.
  EXPECT_EQ(caller.Call(3, {2, 1}).AsFloat(), 0.0f);
  EXPECT_EQ(caller.Call(3, {2, 0}).AsFloat(), 1.0f);
  EXPECT_EQ(browser.m_nSelColumn, 1);
  EXPECT_EQ(caller.Call(2, {1}).AsInt(), 1);
}

TEST_F(SaveDataScriptTest, ColumnMethodsReadAndSet) {
  // Column indexes are clamped, not refused: 7 reads the last column, and -4 further down reads
  // the first.
  EXPECT_EQ(caller.Text(caller.Call(22, {7})), "Level");
  const CString caption("Depth");
  caller.Call(23, {2}, &caption);
  // Setting a caption must also rewrite the title row of the page, or the old caption would remain
  // visible and be returned by the cell method.
  EXPECT_EQ(browser.m_pageTexts[2], "Depth");
  const CString pattern("1|0");
  caller.Call(17, {2}, &pattern);
  // A new pattern derives the format again: one decimal, no blanks asked for, and the one that is
  // added.
  EXPECT_EQ(browser.Columns()[2].NumberFormat(), "%.1f ");
  EXPECT_EQ(caller.Text(caller.Call(16, {2})), "1|0");
  caller.Call(19, {0, 120});
  EXPECT_EQ(caller.Call(18, {-4}).AsInt(), 120);
  caller.Call(21, {1, 2});
  EXPECT_EQ(caller.Call(20, {1}).AsInt(), 2);
  const CString unit("kg");
  caller.Call(25, {2}, &unit);
  EXPECT_EQ(caller.Text(caller.Call(24, {2})), "kg");
  EXPECT_EQ(caller.Text(caller.Call(4, {0, 2})), "Depth");
  // Cells are written only on a free-table source.
  const CString text("x");
  caller.Call(5, {3, 1}, &text);
  EXPECT_EQ(caller.Text(caller.Call(4, {3, 1})), "");
  browser.m_query.sourceKind = 3;
  caller.Call(5, {3, 1}, &text);
  EXPECT_EQ(caller.Text(caller.Call(4, {3, 1})), "x");
}

TEST_F(SaveDataScriptTest, ColumnMethodsWithoutColumnsDoNothing) {
  // Clears the list directly, so the page still holds "No" at index 0. The empty text expected for
  // cell 0, 0 shows that the methods look at the columns first; clamping to the last of none would
  // give index -1.
  browser.Columns().clear();
  EXPECT_EQ(caller.Call(18, {0}).AsInt(), 0);
  EXPECT_EQ(caller.Text(caller.Call(22, {0})), "");
  EXPECT_EQ(caller.Text(caller.Call(4, {0, 0})), "");
  const CString text("x");
  EXPECT_EQ(caller.Call(23, {0}, &text).AsFloat(), 0.0f);
}

TEST_F(SaveDataScriptTest, PrintSendsTheWindowNumberUnlessTheCountIsBelowOne) {
  savetest::FakeHost host{document.run};
  caller.Call(26, {1, 0});
  EXPECT_TRUE(host.printed.empty());
  // With a count of 0 nothing starts, and the next row and the rows left both keep their idle
  // value -1.
  EXPECT_EQ(browser.m_bPrinting, 0);
  EXPECT_EQ(browser.m_nPrintNext, -1);
  EXPECT_EQ(browser.m_nPrintRowsLeft, -1);
  browser.m_nFirstShown = 20;
  caller.Call(26, {3, 5});
  ASSERT_EQ(host.printed.size(), 1u);
  EXPECT_EQ(host.printed[0], 7);
  EXPECT_EQ(browser.m_bPrinting, 1);
  // The first argument counts from 1 within the shown rows: 20 + 3 - 1 = 22. The second is the
  // number of rows to print.
  EXPECT_EQ(browser.m_nPrintNext, 22);
  EXPECT_EQ(browser.m_nPrintRowsLeft, 5);
}

TEST_F(SaveDataScriptTest, ScalingHalvesTheWidthsAndBack) {
  browser.Columns()[0].width = 81;
  browser.Columns()[1].width = 100;
  // The scale is in parts of 10000 for each direction: 5000 halves the widths and 10000 keeps the
  // heights. 81 gives 40.5, which is rounded up to 41.
  browser.ScaleTo(CRect(0, 0, 5000, 10000));
  EXPECT_EQ(browser.Columns()[0].width, 41);
  EXPECT_EQ(browser.Columns()[1].width, 50);
  EXPECT_EQ(browser.m_rcPos, CRect(0, 0, 200, 300));
  browser.ScaleFrom(CRect(0, 0, 5000, 10000));
  // The column of 100 is checked because it returns exactly; 81 became 41 and would come back as
  // 82.
  EXPECT_EQ(browser.Columns()[1].width, 100);
  EXPECT_EQ(browser.m_rcPos, CRect(0, 0, 400, 300));
}

// Damaged copies of the record load or are refused, and what loads draws,
// updates and takes the mouse, at extreme values too. Short texts and two
// columns keep the record, and so the run, short.
TEST(SaveDataLoad, DamagedRecordsLoadOrAreRefusedCleanly) {
  EXPECT_TRUE(RegisterTableControls());
  saverec::Browser browser = savetest::SequenceTimeValue("vexo_time", "", "2 | 1", "2 | 1");
  // Removes the value column but leaves the field types as they are, so one of them has no
  // matching column.
  browser.columns.pop_back();
  browser.filters = {{"f", {9}}};
  for (std::string& text : browser.sourceTexts) text = "s";
  browser.name = browser.endObject = browser.startObject = "b";
  graphrec::Base base;
  base.Rect(0, 0, 120, 90);
  drawfuzz::FuzzOneRecord("stored-data browser", graphrec::Object(DRAW_CODE_SAVED_DATA, base, browser.Bytes()),
                          0x5EED0404u, 60);
  // FuzzOneRecord needs the controls registered to load its records, so they are removed only
  // after it has finished.
  for (std::uint32_t code : {DRAW_CODE_FREE_TABLE, DRAW_CODE_HISTORY_TABLE, DRAW_CODE_SAVED_DATA})
    UnregisterDrawControl(code);
}

}  // namespace
