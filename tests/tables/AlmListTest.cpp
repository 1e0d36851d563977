// The alarm list: the texts of the seven columns, the kept events and row
// limits, follow-ups of raised alarms and the two display modes.
#include <gtest/gtest.h>

#include "tables/AlarmTestSupport.h"
#include "tables/AlmList.h"
#include "tables/DrawAlm.h"
#include "tables/OwnerListSupport.h"

using almtest::Event;

namespace {

// Checks the alarm list at two levels. The text tests hand single events to the static RowTexts
// and compare the returned columns by index; the others feed events through AddAlarmRow or
// ShowRecord and read back rows, kept events, colours and scroll position. The list belongs to a
// CDrawAlm and takes row colours, row limit, stored widths and permission to resize from it. The
// fixture creates the list on first use, so a test with stored widths must set them on the display
// beforehand. Chinese texts are written in UTF-8 and converted to GBK for comparing.
CString G(const char* utf8) { return GbkFromUtf8(utf8); }

// The text renderer is installed globally, so TearDown withdraws it before the renderer member is
// destroyed. Members are destroyed in reverse order, so the display and its list go before the
// view and the owner window they were created on.
class AlmListTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetTextRenderer(&renderer);
    owner.MakeTop(testsupport::Rect(0, 0, 800, 600));
    view = almtest::FakeView(owner.GetSafeHwnd());
    display.m_rowColors[0] = RGB(200, 0, 0);
    display.m_rowColors[1] = RGB(0, 150, 0);
    display.m_rowColors[2] = RGB(0, 0, 180);
  }
  void TearDown() override { SetTextRenderer(nullptr); }
  CAlmList& List() {
    if (!display.m_list.IsCreated()) {
      // Seven columns share 700 pixels, so without stored widths each is 100 wide; the border
      // tests count on this. EXPECT is used because a failing ASSERT returns without a value,
      // which a function returning a reference cannot do.
      EXPECT_TRUE(display.m_list.Create(CRect(0, 0, 700, 300), &view));
    }
    return display.m_list;
  }
  // Reads the item data from top to bottom, so a comparison covers the order of the rows as well
  // as which events are shown.
  std::vector<std::int32_t> RowSerials() {
    std::vector<std::int32_t> serials;
    for (std::int32_t i = 0; i < List().GetRowCount(); ++i) serials.push_back(List().GetItemData(i));
    return serials;
  }
  almtest::ScopedUtc utc;
  listtest::BlockRenderer renderer;
  testsupport::TestWnd owner;
  almtest::FakeView view{nullptr};
  CDrawAlm display;
};

TEST_F(AlmListTest, TimeColumnWritesTheMillisecondsThreeWays) {
  const struct {
    std::uint32_t ms;
    const char* text;
  } rows[] = {{7, "01-05 08:03:09:007"}, {45, "01-05 08:03:09:045"}, {123, "01-05 08:03:09.123"}, {0, "01-05 08:03:09:000"}};
  // The values below 100 are padded to three digits after a colon, while 123 follows a dot.
  for (const auto& row : rows) {
    CAlmEvent e = Event(1, "T", 4, 0);
    e.milliseconds = row.ms;
    EXPECT_EQ(CAlmList::RowTexts(e)[0], CString(row.text)) << row.ms;
  }
}

TEST_F(AlmListTest, AnEventAfter2038ShowsItsOwnTime) {
  // 2040-03-01 12:00:00 UTC is 0x83FA4140 seconds: past the signed 32-bit range.
  CAlmEvent e = Event(1, "T", 4, 0);
  // As a signed 32-bit value this is -2080751296, so the formatting has to read the field as
  // unsigned to arrive in 2040.
  e.time = static_cast<std::int32_t>(0x83FA4140u);
  e.milliseconds = 0;
  EXPECT_EQ(CAlmList::RowTexts(e)[0], CString("03-01 12:00:00:000"));
}

TEST_F(AlmListTest, FloatValueAndLimitByKind) {
  const struct {
    std::uint32_t kind;
    std::int32_t state;
    const char* limit;
  } rows[] = {{16, 0, "50 - 5"}, {32, 1, "50 + 5"}, {4, 0, "5"}, {0, 1, ""}, {16, 2, ""}};
  // A deviation kind writes base and limit with a sign: 50 and 5 give "50 - 5" for kind 16 and "50
  // + 5" for kind 32. Kind 0 and state 2 leave the limit empty, but the value is still written.
  for (const auto& row : rows) {
    CAlmEvent e = Event(1, "F", row.kind, row.state);
    e.base = 50.0f;
    e.floatLimit = 5.0f;
    e.floatValue = 2.5f;
    const std::vector<CString> texts = CAlmList::RowTexts(e);
    EXPECT_EQ(texts[5], CString(row.limit)) << row.kind << " " << row.state;
    EXPECT_EQ(texts[4], CString("2.5"));
  }
}

TEST_F(AlmListTest, IntegerValuesAndLimitTexts) {
  const struct {
    std::int32_t value;
    std::int32_t limit;
    std::int32_t state;
    const char* valueText;
    const char* limitText;
  } rows[] = {{1, -1, 0, "开", "跳变"}, {0, 0, 1, "关", "关"}, {7, 1, 0, "开", "开"},
              {0, 2, 0, "关", ""},     {1, 1, 2, "开", ""}};
  // A nonzero value reads as on, so 7 looks like 1. The limit is matched exactly: -1, 0 and 1 have
  // texts, 2 has none, and state 2 empties the column even for limit 1.
  for (const auto& row : rows) {
    CAlmEvent e = Event(1, "I", 128, row.state);
    e.dataType = 1;
    e.intValue = row.value;
    e.intLimit = row.limit;
    const std::vector<CString> texts = CAlmList::RowTexts(e);
    EXPECT_EQ(texts[4], G(row.valueText)) << row.value;
    EXPECT_EQ(texts[5], G(row.limitText)) << row.limit << " " << row.state;
  }
}

TEST_F(AlmListTest, EventObjectsSplitTheirTextAtTheFirstMarker) {
  CAlmEvent e = Event(1, "E", 4096, 0);
  e.dataType = 4;
  // The space after the escape matters: a hexadecimal escape takes every hex digit that follows,
  // so a d directly behind \x03 would become part of it. The text before the marker goes to the
  // time column; the rest loses its outer spaces and goes to the value column.
  e.valueText = "10:20\x03  door open ";
  e.description = "desc";
  std::vector<CString> texts = CAlmList::RowTexts(e);
  EXPECT_EQ(texts[0], CString("10:20"));
  EXPECT_EQ(texts[4], CString("door open"));
  EXPECT_EQ(texts[5], CString(""));
  EXPECT_EQ(texts[6], CString("desc"));
  e.valueText = "no marker";
  texts = CAlmList::RowTexts(e);
  EXPECT_EQ(texts[0], CString("no marker"));
  EXPECT_EQ(texts[4], CString(""));
  // Another data type shows neither value nor limit.
  e.dataType = 3;
  texts = CAlmList::RowTexts(e);
  EXPECT_EQ(texts[4], CString(""));
  EXPECT_EQ(texts[5], CString(""));
}

TEST_F(AlmListTest, KindAndEventTexts) {
  const struct {
    std::uint32_t kind;
    const char* text;
  } kinds[] = {{0, "报警结束"}, {1, "下下限报警"}, {16, "下偏差报警"}, {128, "开关量报警"},
               {256, "开关量报警"}, {4096, "事件报警"}, {3, ""}, {8192, ""}};
  // Kind 3 combines the bits of 1 and 2 and still gets no text, so kinds are matched as whole
  // values and not bit by bit.
  for (const auto& k : kinds) EXPECT_EQ(CAlmList::RowTexts(Event(1, "K", k.kind, 0))[2], G(k.text)) << k.kind;
  const char* states[] = {"报警产生", "报警结束", "报警应答", ""};
  for (int s = 0; s < 4; ++s) EXPECT_EQ(CAlmList::RowTexts(Event(1, "K", 4, s))[3], G(states[s])) << s;
  const std::vector<CString> titles = CAlmList::Titles();
  ASSERT_EQ(titles.size(), 7u);
  EXPECT_EQ(titles[0], G("时间"));
  EXPECT_EQ(titles[6], G("报警描述"));
}

TEST_F(AlmListTest, KeepsThe301NewestEventsButShowsEveryRow) {
  // One event more than the list keeps: serial 1 is dropped and index 0 of the kept events becomes
  // serial 2. Rows have their own, larger limit, so the row of serial 1 stays.
  for (int s = 1; s <= 302; ++s) List().AddAlarmRow(Event(s, "A", 4, 0), true);
  EXPECT_EQ(List().GetKeptCount(), 301);
  EXPECT_EQ(List().GetKept(0).serial, 2);
  EXPECT_EQ(List().GetRowCount(), 302);
  EXPECT_EQ(List().GetTopRow(), 302 - List().GetPage()) << "scrolled to the last row";
}

TEST_F(AlmListTest, RowsPastTwoThousandDropTheOldest) {
  // Of 2005 rows four are dropped from the top, which leaves serials 5 to 2005, or 2001 rows.
  for (int s = 1; s <= 2005; ++s) List().ShowRecord(Event(s, "A", 4, 0), false);
  EXPECT_EQ(List().GetRowCount(), 2001);
  EXPECT_EQ(List().GetItemData(0), 5);
}

TEST_F(AlmListTest, RowLimitKeepsThatManyRows) {
  // Unlike the built-in limit, which lets 2001 rows stand, this one is exact: the sixth row pushes
  // out the first.
  display.m_nRowLimit = 5;
  for (int s = 1; s <= 6; ++s) List().AddAlarmRow(Event(s, "A", 4, 0), true);
  EXPECT_EQ(RowSerials(), (std::vector<std::int32_t>{2, 3, 4, 5, 6}));
}

TEST_F(AlmListTest, RowColourFollowsTheState) {
  List().AddAlarmRow(Event(1, "A", 4, 0), true);
  List().AddAlarmRow(Event(2, "A", 4, 1), true);
  List().AddAlarmRow(Event(3, "A", 4, 2), true);
  // State 7 has no entry among the three colours and must fall back to black instead of indexing
  // past them.
  List().AddAlarmRow(Event(4, "A", 4, 7), true);
  EXPECT_EQ(List().GetRow(0).color, RGB(200, 0, 0));
  EXPECT_EQ(List().GetRow(1).color, RGB(0, 150, 0));
  EXPECT_EQ(List().GetRow(2).color, RGB(0, 0, 180));
  EXPECT_EQ(List().GetRow(3).color, RGB(0, 0, 0));
}

TEST_F(AlmListTest, EndMarksTheNewestOpenRaisedAlarmOfItsNameAndKind) {
  List().SetDisplayMode(ALMLIST_OPEN_ALARMS);
  List().AddAlarmRow(Event(1, "A", 4, 0), true);
  List().AddAlarmRow(Event(2, "A", 4, 0), true);
  List().AddAlarmRow(Event(3, "B", 4, 0), true);
  // Same name but another kind, so the end in serial 5 must pass over this row, just as it passes
  // over B.
  List().AddAlarmRow(Event(4, "A", 8, 0), true);
  List().AddAlarmRow(Event(5, "A", 4, 1), true);
  EXPECT_EQ(List().GetKept(0).reserved, 0);
  EXPECT_EQ(List().GetKept(1).reserved, 1) << "the second raised event";
  EXPECT_EQ(List().GetKept(4).reserved, 1) << "the end itself";
  EXPECT_EQ(RowSerials(), (std::vector<std::int32_t>{1, 3, 4}));
  // A second end takes the first raised one.
  List().AddAlarmRow(Event(6, "A", 4, 1), true);
  EXPECT_EQ(RowSerials(), (std::vector<std::int32_t>{3, 4}));
  // An acknowledgement after both ends finds nothing open: nothing changes.
  List().AddAlarmRow(Event(7, "A", 4, 2), true);
  EXPECT_EQ(RowSerials(), (std::vector<std::int32_t>{3, 4}));
  EXPECT_EQ(List().GetKeptCount(), 7);
}

TEST_F(AlmListTest, ModeZeroShowsEndsAndAcknowledgementsAsRows) {
  // No mode is set here, so the test also pins mode 0 as the one a new list starts in.
  List().AddAlarmRow(Event(1, "A", 4, 0), true);
  List().AddAlarmRow(Event(2, "A", 4, 1), true);
  List().AddAlarmRow(Event(3, "A", 4, 2), true);
  EXPECT_EQ(RowSerials(), (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(AlmListTest, SwitchingModesRefillsAtMost201Rows) {
  // 250 events are fewer than the 301 that are kept, so the cut to 201 rows comes from the refill
  // itself. Counting down from 250, row 200 holds 250 - 200 = 50.
  for (int s = 1; s <= 250; ++s) List().AddAlarmRow(Event(s, "A", 4, 0), true);
  List().SetDisplayMode(ALMLIST_OPEN_ALARMS);
  ASSERT_EQ(List().GetRowCount(), 201);
  EXPECT_EQ(List().GetItemData(0), 250) << "newest first";
  EXPECT_EQ(List().GetItemData(200), 50);
  List().SetDisplayMode(ALMLIST_ALL_EVENTS);
  ASSERT_EQ(List().GetRowCount(), 201);
  EXPECT_EQ(List().GetItemData(0), 1) << "oldest first";
  // Modes other than 0 and 1 change nothing.
  List().SetDisplayMode(2);
  EXPECT_EQ(List().GetDisplayMode(), ALMLIST_ALL_EVENTS);
  EXPECT_EQ(List().GetRowCount(), 201);
}

TEST_F(AlmListTest, ResetContentEmptiesRowsAndKeptEvents) {
  for (int s = 1; s <= 3; ++s) List().AddAlarmRow(Event(s, "A", 4, 0), true);
  EXPECT_TRUE(List().ResetContent());
  EXPECT_EQ(List().GetRowCount(), 0);
  EXPECT_EQ(List().GetKeptCount(), 0);
}

TEST_F(AlmListTest, StoredColumnWidthsAreGivenToTheList) {
  // The two stored widths replace the first two of the even 100-pixel split, so column 2 starts at
  // 120 + 80 = 200.
  display.m_columnWidths = {120, 80};
  CAlmList& list = List();
  EXPECT_EQ(list.GetColumnWidth(0), 120);
  EXPECT_EQ(list.GetColumnWidth(1), 80);
  EXPECT_EQ(list.GetColumnWidth(2), 100) << "the even split";
  EXPECT_EQ(list.GetColumnLeft(2), 200);
}

TEST_F(AlmListTest, PressesReachTheBordersOnlyWhenTheOwnerAllowsResizing) {
  CAlmList& list = List();
  list.SetResizable(true);
  display.m_bResizable = 0;
  // x 100 is the border of column 0 and y 5 lies in the title row. The list's own flag is set, so
  // the display's flag alone stops this press.
  list.OnMouse(OWNER_MOUSE_DOWN, 100, 5);
  EXPECT_FALSE(list.IsResizing());
  display.m_bResizable = 1;
  list.OnMouse(OWNER_MOUSE_DOWN, 100, 5);
  EXPECT_TRUE(list.IsResizing());
  // During a drag the sizing cursor shows even far below the title row.
  EXPECT_EQ(::GetCursorId(list.GetCursor(300, 200)), IDC_SIZEWE);
  list.OnMouse(OWNER_MOUSE_UP, 110, 5);
  EXPECT_EQ(list.GetColumnWidth(0), 110);
  // Column 0 is now 110 wide, so the border of column 1 has moved from 200 to 210. The next two
  // points are inside a column, and on the border's x but below the title row.
  EXPECT_EQ(::GetCursorId(list.GetCursor(210, 5)), IDC_SIZEWE);
  EXPECT_EQ(::GetCursorId(list.GetCursor(150, 5)), IDC_ARROW);
  EXPECT_EQ(::GetCursorId(list.GetCursor(210, 50)), IDC_ARROW);
}

}  // namespace
