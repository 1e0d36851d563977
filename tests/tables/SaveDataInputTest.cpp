// The stored-data browser's input on the layout of its last draw: cell
// geometry and hits, the selection by a press, the thumbs and the key of
// the vertical thumb, held arrows and tracks on fake ticks, thumb drags,
// clicks on the buttons, and the cursor table.
#include "tables/SaveDataDrawSupport.h"
#include "ui/CursorImages.h"
#include "ui/Window.h"

namespace {

using namespace savedraw;

constexpr std::int32_t kPress = 22222, kRelease = 33333, kClick = 11111;

std::string Text(const COleVariant& value) {
  CString text;
  value.ToText(text);
  return text.str();
}

class SaveDataInputTest : public BrowserFixture {
protected:
  void SetUp() override {
    BrowserFixture::SetUp();
    AddRecords(50);
    browser->Update(nullptr, 0);
    Drawn();
  }
};

TEST_F(SaveDataInputTest, CellsAreHitWhereTheyAreDrawn) {
  struct Case {
    POINT point;
    bool hit;
    std::int32_t row, column;
  };
  const Case cases[] = {{{0, 0}, true, 0, 0},     {{79, 25}, true, 0, 0},    {{80, 26}, true, 1, 1},
                        {{239, 245}, true, 10, 2}, {{240, 30}, false, 0, 0}, {{30, 246}, false, 0, 0},
                        {{-1, 30}, false, 0, 0}};
  for (const Case& c : cases) {
    std::int32_t row = -1, column = -1;
    CRect cell;
    ASSERT_EQ(browser->HitTestCell(c.point, row, column, cell), c.hit) << c.point.x << "," << c.point.y;
    if (!c.hit) continue;
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(cell, browser->GetCellRect(row, column));
  }
  // A scrolled column: column 1 lies left of the shown ones.
  browser->m_nFirstScrollColumn = 2;
  EXPECT_EQ(browser->GetCellRect(1, 2), CRect(80, 26, 160, 48));
  EXPECT_EQ(browser->GetCellRect(1, 1), CRect(0, 26, 80, 48));
  EXPECT_EQ(browser->GetCellRect(11, 1), CRect());
}

TEST_F(SaveDataInputTest, APressOnARecordCellSelectsItAndWritesTheRecord) {
  EXPECT_EQ(At(kPress, 170, 60), 1);
  EXPECT_EQ(browser->m_nSelRow, 2);
  EXPECT_EQ(browser->m_nSelColumn, 2);
  ASSERT_FALSE(data.writes.empty());
  EXPECT_EQ(data.writes.back().id, 5);
  EXPECT_EQ(data.writes.back().kind, 'i');
  EXPECT_EQ(data.writes.back().number, 1.0);
}

TEST_F(SaveDataInputTest, APressOnTheTitleRowOrTheFixedColumnKeepsTheSelection) {
  for (POINT p : {POINT{170, 10}, POINT{10, 60}, POINT{300, 100}}) {
    At(kPress, p.x, p.y);
    EXPECT_EQ(browser->m_nSelRow, 1) << p.x << "," << p.y;
    EXPECT_EQ(browser->m_nSelColumn, 1);
  }
}

TEST_F(SaveDataInputTest, SelectingWithADcMovesTheInvertedCell) {
  MemoryCanvas canvas(420, 320);
  browser->Draw(&canvas.dc, &canvas.dc);
  browser->SelectCell(3, 2, &canvas.dc);
  EXPECT_EQ(canvas.At(85, 30), kBodyBack);
  EXPECT_EQ(canvas.At(230, 73), ~kBodyBack & 0xFFFFFF);
  // Outside the selectable rows and columns nothing changes.
  browser->SelectCell(0, 2, &canvas.dc);
  browser->SelectCell(3, 0, &canvas.dc);
  browser->SelectCell(11, 2, &canvas.dc);
  EXPECT_EQ(browser->m_nSelRow, 3);
  EXPECT_EQ(browser->m_nSelColumn, 2);
}

TEST_F(SaveDataInputTest, ACellRightOfTheTableScrollsIntoView) {
  for (SaveDataColumn& c : browser->Columns()) c.width = 250;
  Drawn();
  browser->SelectCell(1, 2);
  EXPECT_EQ(browser->m_nFirstScrollColumn, 2);
  EXPECT_EQ(browser->GetCellRect(1, 2), CRect(250, 26, 500, 48));
  browser->SelectCell(1, 1);
  EXPECT_EQ(browser->m_nFirstScrollColumn, 1);
}

TEST_F(SaveDataInputTest, ThumbsFollowTheFirstRecordAndColumn) {
  browser->m_nFirstShown = 40;
  browser->m_nFirstScrollColumn = 2;
  browser->UpdateThumbs();
  EXPECT_EQ(browser->m_nVThumb, 230 * 40 / 50);
  EXPECT_EQ(browser->m_nHThumb, 368 * 80 / 160);
  // Scrollable columns of no width keep the horizontal thumb.
  for (SaveDataColumn& c : browser->Columns()) c.width = 0;
  browser->m_nFirstShown = 0;
  browser->UpdateThumbs();
  EXPECT_EQ(browser->m_nHThumb, 184);
  EXPECT_EQ(browser->m_nVThumb, 0);
}

TEST_F(SaveDataInputTest, TheVerticalThumbStandsForAKeyOfEachKind) {
  CSavedDataQuery& q = browser->m_query;
  browser->m_nVThumb = 92;  // 0.4 of the track of 230
  q.timeColumnKind = 2;
  q.firstValue = COleVariant(10.0);
  q.lastValue = COleVariant(35.0);
  browser->ThumbToKey();
  EXPECT_EQ(q.referenceTime, COleVariant(20.0));
  q.timeColumnKind = 1;
  q.firstValue = COleVariant(static_cast<std::int32_t>(100));
  q.lastValue = COleVariant(static_cast<std::int32_t>(0));
  browser->ThumbToKey();
  EXPECT_EQ(q.referenceTime, COleVariant(60.0));
  q.timeColumnKind = 3;
  q.firstValue = COleVariant("alpha");
  browser->ThumbToKey();
  EXPECT_EQ(q.referenceTime, COleVariant("alpha"));
  // Dates from the earlier of the two on, in whole seconds: 0.4 of 101 s.
  q.timeColumnKind = 10;
  q.firstValue = COleVariant(hisq::Dt(2021, 1, 1, 0, 1, 41));
  q.lastValue = COleVariant(hisq::Dt(2021, 1, 1, 0, 0, 0));
  browser->ThumbToKey();
  ASSERT_EQ(q.referenceTime.GetType(), VT_DATE);
  EXPECT_EQ(Text(q.referenceTime), "2021-01-01 00:00:40");
  // Without a track the key stays.
  browser->m_nVTrack = 0;
  q.firstValue = COleVariant(hisq::Dt(2022, 1, 1));
  browser->ThumbToKey();
  EXPECT_EQ(Text(q.referenceTime), "2021-01-01 00:00:40");
}

TEST_F(SaveDataInputTest, AHeldDownArrowStepsAtOnceThenAfterEachGapOfMoreThan150ms) {
  tick = 1000;
  EXPECT_EQ(At(kPress, 396, 250), 1);
  EXPECT_EQ(browser->m_query.pageCommand, 8);
  EXPECT_EQ(browser->m_nFirstShown, 1);
  struct Step {
    std::uint32_t tick;
    std::int32_t first;
  };
  const Step steps[] = {{1100, 1}, {1150, 1}, {1151, 2}, {1250, 2}, {1302, 3}, {1453, 4}};
  for (const Step& s : steps) {
    tick = s.tick;
    browser->Update(ctltest::FakeView(), 0);
    EXPECT_EQ(browser->m_nFirstShown, s.first) << s.tick;
  }
  EXPECT_EQ(At(kRelease, 396, 250), 1);
  EXPECT_EQ(browser->m_query.pageCommand, 0);
  tick = 5000;
  browser->Update(ctltest::FakeView(), 0);
  EXPECT_EQ(browser->m_nFirstShown, 4);
}

TEST_F(SaveDataInputTest, AWrappedTickStepsAtOnce) {
  tick = 0xFFFFFFF0u;
  At(kPress, 396, 4);  // up arrow: nothing above record 0
  browser->ShowFromRecord(10);
  At(kPress, 396, 4);
  EXPECT_EQ(browser->m_nFirstShown, 8);
  tick = 5;
  browser->Update(ctltest::FakeView(), 0);
  EXPECT_EQ(browser->m_nFirstShown, 7);
}

TEST_F(SaveDataInputTest, AScriptStepIsNotRepeatedByThePeriodicUpdate) {
  caller->Call(11, {});  // one record down
  EXPECT_EQ(browser->m_nFirstShown, 1);
  EXPECT_EQ(browser->m_query.pageCommand, 0);
  caller->Call(13, {});  // one column right
  EXPECT_EQ(browser->m_nFirstScrollColumn, 2);
  EXPECT_EQ(browser->m_nHThumb, 184);
  tick = 9000;
  browser->Update(ctltest::FakeView(), 0);
  EXPECT_EQ(browser->m_nFirstShown, 1);
  EXPECT_EQ(browser->m_nFirstScrollColumn, 2);
}

TEST_F(SaveDataInputTest, APressOnEachPartRunsItsAction) {
  struct Case {
    POINT point;
    std::int32_t action, first, column;
  };
  // The vertical thumb at the top, the horizontal one at the left.
  const Case cases[] = {
      {{396, 100}, 7, 10, 1}, {{396, 100}, 7, 20, 1}, {{396, 4}, 5, 19, 1}, {{200, 258}, 3, 19, 2},
      {{388, 258}, 4, 19, 2}, {{4, 258}, 1, 19, 1},   {{396, 250}, 8, 20, 1},
  };
  for (const Case& c : cases) {
    At(kPress, c.point.x, c.point.y);
    EXPECT_EQ(browser->m_query.pageCommand, c.action) << c.point.x << "," << c.point.y;
    EXPECT_EQ(browser->m_nFirstShown, c.first) << c.point.x << "," << c.point.y;
    EXPECT_EQ(browser->m_nFirstScrollColumn, c.column) << c.point.x << "," << c.point.y;
    At(kRelease, c.point.x, c.point.y);
    Drawn();
  }
  // The track above the vertical thumb pages back; left of the horizontal
  // one five columns back, not past the fixed ones.
  browser->m_nFirstScrollColumn = 2;
  browser->UpdateThumbs();
  At(kPress, 396, 30);
  EXPECT_EQ(browser->m_query.pageCommand, 6);
  EXPECT_EQ(browser->m_nFirstShown, 10);
  At(kRelease, 0, 0);
  At(kPress, 100, 258);
  EXPECT_EQ(browser->m_query.pageCommand, 2);
  EXPECT_EQ(browser->m_nFirstScrollColumn, 1);
}

TEST_F(SaveDataInputTest, AVerticalDragAimsAtAKeyAndRefreshesOnRelease) {
  At(kPress, 396, 12);
  EXPECT_EQ(browser->m_nDragState, 2);
  EXPECT_EQ(browser->m_query.pageCommand, 0);
  EXPECT_EQ(browser->GetCursor(10, 10), LoadCursor(219));
  host.scroll = POINT{5, 7};
  browser->OnMouseMove(ctltest::FakeView(), 0, 396, 12 + 115);
  EXPECT_EQ(browser->m_nVThumb, 115);
  ASSERT_EQ(host.invalidated.size(), 1u);
  EXPECT_EQ(host.invalidated[0], CRect(-3 - 5, -3 - 7, 403 - 5, 303 - 7));
  EXPECT_TRUE(host.erased[0]);
  // Half of the 49 minutes from the first record to the last.
  ASSERT_EQ(browser->m_query.timeColumnKind, 10);
  EXPECT_EQ(Text(browser->m_query.referenceTime), "2021-01-01 00:24:30");
  browser->OnMouseMove(ctltest::FakeView(), 0, 396, 1000);
  EXPECT_EQ(browser->m_nVThumb, 230);
  browser->OnMouseMove(ctltest::FakeView(), 0, 396, 12 + 115);
  browser->m_pageTexts[1 * 3 + 0] = "stale";
  At(kRelease, 396, 127);
  EXPECT_EQ(browser->m_nDragState, 0);
  EXPECT_EQ(browser->m_query.positionMode, 1);
  EXPECT_NE(Cell(1, 0), "stale");
}

// A saved group of 460 records, nine pages of them cached: the thumb let go
// half way down shows the page of the record half way through the range.
class SaveDataThumbTest : public BrowserFixture {};

TEST_F(SaveDataThumbTest, AVerticalDragMovesThePageToTheThumbsKey) {
  AddRecords(460);
  browser->Update(nullptr, 0);
  Drawn();
  ASSERT_EQ(browser->m_query.rowTotal, 460);
  ASSERT_EQ(browser->m_nFirstShown, 0);
  At(kPress, 396, 12);
  ASSERT_EQ(browser->m_nDragState, 2);
  browser->OnMouseMove(ctltest::FakeView(), 0, 396, 12 + 115);
  // Half of the 459 minutes from the first record to the last.
  EXPECT_EQ(Text(browser->m_query.referenceTime), "2021-01-01 03:49:30");
  At(kRelease, 396, 127);
  // The first record at or after the key: record 230 (minute 230).
  EXPECT_EQ(browser->m_nFirstShown, 230);
  EXPECT_EQ(Cell(1, 0), "231 ");
  EXPECT_EQ(Cell(10, 0), "240 ");
  // The thumb follows the page; a page step goes on from it.
  EXPECT_EQ(browser->m_nVThumb, 230 * 230 / 460);
  caller->Call(7, {});
  EXPECT_EQ(Cell(1, 0), "241 ");
  // Dragged to the top and to the bottom: the first and the last record.
  Drawn();
  At(kPress, 396, 12 + browser->m_nVThumb);
  browser->OnMouseMove(ctltest::FakeView(), 0, 396, -1000);
  At(kRelease, 396, 12);
  EXPECT_EQ(Cell(1, 0), "1 ");
  Drawn();
  At(kPress, 396, 12);
  browser->OnMouseMove(ctltest::FakeView(), 0, 396, 1000);
  At(kRelease, 396, 300);
  EXPECT_EQ(Cell(1, 0), "460 ");
}

TEST_F(SaveDataInputTest, AHorizontalDragSetsTheFirstScrolledColumn) {
  At(kPress, 12, 258);
  EXPECT_EQ(browser->m_nDragState, 1);
  EXPECT_EQ(browser->GetCursor(300, 100), LoadCursor(218));
  // 200 of the track of 368 stand for 86 of the 160 scrollable pixels.
  browser->OnMouseMove(ctltest::FakeView(), 0, 212, 300);
  EXPECT_EQ(browser->m_nHThumb, 200);
  EXPECT_EQ(host.invalidated.size(), 1u);
  At(kRelease, 212, 300);
  EXPECT_EQ(browser->m_nFirstScrollColumn, 2);
  EXPECT_EQ(browser->m_nHThumb, 184);
  // Back to the start: the first scrollable column.
  At(kPress, 196, 258);
  browser->OnMouseMove(ctltest::FakeView(), 0, 0, 258);
  At(kRelease, 0, 258);
  EXPECT_EQ(browser->m_nFirstScrollColumn, 1);
  // Moves without a drag invalidate nothing.
  host.invalidated.clear();
  browser->OnMouseMove(ctltest::FakeView(), 0, 50, 50);
  EXPECT_TRUE(host.invalidated.empty());
}

TEST_F(SaveDataInputTest, AClickRunsTheButtonUnderThePoint) {
  At(kPress, 280, 270);
  EXPECT_EQ(browser->m_nPressedButton, 1);
  At(kRelease, 280, 270);
  EXPECT_EQ(browser->m_nPressedButton, 0);
  EXPECT_EQ(At(kClick, 280, 270), 1);
  EXPECT_EQ(browser->m_nEditMode, 1);
  At(kClick, 290, 100);
  EXPECT_EQ(browser->m_nEditMode, 1);
  At(kClick, 280, 270);
  EXPECT_EQ(browser->m_nEditMode, 0);
}

TEST_F(SaveDataInputTest, TheCursorTableHolds) {
  browser->m_bPrintButton = 0;
  browser->m_nHThumb = 100;
  browser->m_nVThumb = 100;
  struct Case {
    POINT point;
    UINT cursor;
  };
  const Case cases[] = {
      {{4, 258}, 220},     {{388, 258}, 221},   {{396, 4}, 222},     {{396, 250}, 223},    {{112, 258}, 218},
      {{396, 112}, 219},   {{50, 258}, 228},    {{300, 258}, 227},   {{396, 50}, 226},     {{396, 200}, 224},
      {{280, 270}, 136},   {{330, 270}, 32512}, {{370, 270}, 136},   {{100, 100}, 32512},
  };
  for (const Case& c : cases)
    EXPECT_EQ(browser->GetCursor(c.point.x, c.point.y), LoadCursor(c.cursor)) << c.point.x << "," << c.point.y;
  browser->m_nEditMode = 1;
  EXPECT_EQ(browser->GetCursor(330, 270), LoadCursor(136));
  // Every browser cursor has a picture of ours.
  for (UINT id = 218; id <= 228; ++id) {
    CursorImage image;
    EXPECT_TRUE(GetOwnCursorImage(id, image)) << id;
  }
}

}  // namespace
