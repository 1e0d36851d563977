/*
 * Loads login masks into a grid of days by hours, reads or flips its cells, and checks the masks
 * that come back out. The weekly mask is one string of 168 characters, 7 columns by 24 rows, and
 * special dates become extra columns after those seven, with 24-character masks of their own.
 * Dates travel as time values but are shown and compared by their local day. The later tests pass
 * the edited dates on to a session's groups and send the whole grid through an archive.
 */
#include "userdlg/HourGridModel.h"

#include <gtest/gtest.h>

#include "os/Archive.h"
#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "os/ScopedTimeZone.h"
#include "os/Time.h"
#include "userdlg/UserDlgTestSupport.h"

namespace {

class HourGridModelTest : public ::testing::Test {
protected:
  // Declared before the grid, so it is constructed first and destroyed last. Day() converts local
  // clock time, so its values depend on the zone in force.
  ScopedTimeZone tz{kTzShanghai};
  CHourGridModel grid;
  // The hour lets a test build a stored time that is not midnight.
  std::int32_t Day(int y, int m, int d, int hour = 0) {
    return static_cast<std::int32_t>(CTime(y, m, d, hour, 0, 0).GetTime());
  }
};

TEST_F(HourGridModelTest, StartsWithTheWeekdaysAndTheHours) {
  ASSERT_EQ(grid.GetColumnCount(), 7);
  ASSERT_EQ(grid.GetRowCount(), 24);
  EXPECT_EQ(grid.GetColumnTitle(0), GbkFromUtf8("星期天"));
  EXPECT_EQ(grid.GetColumnTitle(6), GbkFromUtf8("星期六"));
  EXPECT_STREQ(grid.GetRowTitle(0).c_str(), "00:00:00");
  EXPECT_STREQ(grid.GetRowTitle(23).c_str(), "23:00:00");
}

TEST_F(HourGridModelTest, MasksRoundTripThroughTheCells) {
  CString week('0', 168);
  week.SetAt(0, '1');          // Sunday 00:xx
  week.SetAt(167, '1');        // Saturday 23:xx
  // The weekly mask runs row by row, index = hour * 7 + day. Here 9 * 7 + 3 = 66 is column 3, row
  // 9, and the last index, 167, is 23 * 7 + 6.
  week.SetAt(9 * 7 + 3, '1');  // Wednesday 09:xx
  CStringArray masks;
  // A date mask is indexed by hour alone: eight zeros, then ones for hours 8 to 15, so row 8 is
  // the first allowed cell of column 7.
  masks.Add(CString("000000001111111100000000"));
  const std::vector<std::int32_t> dates = {Day(2026, 5, 1, 10)};
  grid.SetLoginMasks(week, dates, masks);
  ASSERT_EQ(grid.GetColumnCount(), 8);
  EXPECT_STREQ(grid.GetColumnTitle(7).c_str(), "2026-05-01");
  EXPECT_EQ(grid.GetCell(3, 9), 1);
  EXPECT_EQ(grid.GetCell(3, 10), 0);
  EXPECT_EQ(grid.GetCell(7, 8), 1);
  CString outWeek;
  std::vector<std::int32_t> outDates;
  CStringArray outMasks;
  grid.GetLoginMasks(outWeek, outDates, outMasks);
  EXPECT_EQ(outWeek, week);
  // A stored date comes back as it was stored (not moved to midnight).
  EXPECT_EQ(outDates, dates);
  ASSERT_EQ(outMasks.GetSize(), 1);
  EXPECT_EQ(outMasks[0], masks[0]);
}

TEST_F(HourGridModelTest, AnEmptyWeeklyMaskShowsEveryHourAndStillShowsTheDates) {
  CStringArray masks;
  masks.Add(CString('1', 24));
  grid.SetLoginMasks(CString(), {Day(2026, 5, 1)}, masks);
  // The special dates stay: confirming must not wipe every group's dates.
  ASSERT_EQ(grid.GetColumnCount(), 8);
  CString week;
  std::vector<std::int32_t> dates;
  CStringArray outMasks;
  grid.GetLoginMasks(week, dates, outMasks);
  // The empty mask is not handed back as empty: it returns as 168 ones.
  EXPECT_EQ(week, CString('1', 168));
  EXPECT_EQ(dates.size(), 1u);
}

TEST_F(HourGridModelTest, AddedDatesStartAllowedAndAreAddedOnce) {
  EXPECT_TRUE(grid.AddColumn("2026-06-01"));
  // A title already in the grid is refused, and the column count stays at 8.
  EXPECT_FALSE(grid.AddColumn("2026-06-01"));
  EXPECT_EQ(grid.GetColumnCount(), 8);
  for (int h = 0; h < 24; ++h) EXPECT_EQ(grid.GetCell(7, h), 1);
  CString week;
  std::vector<std::int32_t> dates;
  CStringArray masks;
  grid.GetLoginMasks(week, dates, masks);
  ASSERT_EQ(dates.size(), 1u);
  EXPECT_EQ(dates[0], Day(2026, 6, 1));  // the local midnight of the title
  EXPECT_EQ(masks[0], CString('1', 24));
  EXPECT_TRUE(grid.RemoveColumn("2026-06-01"));
  EXPECT_FALSE(grid.RemoveColumn("2026-06-01"));
  grid.GetLoginMasks(week, dates, masks);
  EXPECT_TRUE(dates.empty());
  EXPECT_EQ(grid.GetColumnCount(), 7);
}

TEST_F(HourGridModelTest, TogglingFlipsInsideTheGridOnly) {
  EXPECT_TRUE(grid.ToggleCell(2, 5));
  EXPECT_EQ(grid.GetCell(2, 5), 1);
  EXPECT_TRUE(grid.ToggleCell(2, 5));
  EXPECT_EQ(grid.GetCell(2, 5), 0);
  // Column 7 and row 24 are the first indexes past the end while no date has been added.
  EXPECT_FALSE(grid.ToggleCell(7, 0));
  EXPECT_FALSE(grid.ToggleCell(-1, 0));
  EXPECT_FALSE(grid.ToggleCell(0, 24));
}

TEST_F(HourGridModelTest, DatesOnTheSameDayShareOneColumn) {
  CStringArray masks;
  masks.Add(CString('1', 24));
  masks.Add(CString('0', 24));
  // 01:00 and 05:00 on 1 May give the same title, so the two dates add one column: 7 + 1 = 8.
  grid.SetLoginMasks(CString('1', 168), {Day(2026, 5, 1, 1), Day(2026, 5, 1, 5)}, masks);
  EXPECT_EQ(grid.GetColumnCount(), 8);
}

TEST_F(HourGridModelTest, ADateAddedInOneGroupReachesEveryGroupOnSync) {
  userdlgtest::FakeSession session;
  userdlgtest::FillTwoUsers(session);
  CUserGroupInfo& edited = session.tables.groups[1];
  grid.SetLoginMasks(edited.m_strWeekMask, edited.m_arrDates, edited.m_arrDateMasks);
  grid.AddColumn("2026-07-01");
  // Turns hour 3 of the new date off in the grid only. The sync below is given dates without
  // masks, so every group, the edited one included, still gets 24 ones.
  grid.ToggleCell(7, 3);
  CUserGroupInfo copy = edited;
  grid.GetLoginMasks(copy.m_strWeekMask, copy.m_arrDates, copy.m_arrDateMasks);
  session.SyncAllGroupDates(copy.m_arrDates);
  for (const CUserGroupInfo& g : session.tables.groups) {
    ASSERT_EQ(g.m_arrDates.size(), 1u) << g.m_strName.c_str();
    EXPECT_EQ(g.m_arrDateMasks[0], CString('1', 24));
  }
  // Removing it again takes it from every group.
  grid.RemoveColumn("2026-07-01");
  // Reading into the same copy replaces its old date list, so the sync now receives an empty one.
  grid.GetLoginMasks(copy.m_strWeekMask, copy.m_arrDates, copy.m_arrDateMasks);
  session.SyncAllGroupDates(copy.m_arrDates);
  for (const CUserGroupInfo& g : session.tables.groups) EXPECT_TRUE(g.m_arrDates.empty());
}

TEST_F(HourGridModelTest, TheArchiveFormIsReadBackAndACutRecordChangesNothing) {
  grid.AddColumn("2026-01-02");
  grid.ToggleCell(0, 0);
  CArchive out;
  grid.Store(out, "System", 12);
  const std::vector<std::uint8_t> bytes = out.GetBytes();
  // face "System": length byte 6 and the text; then size 12.
  ASSERT_GE(bytes.size(), 11u);
  // The text fills bytes 1 to 6, so the size starts at byte 7, low byte first. With four bytes for
  // the size, the record has at least 1 + 6 + 4 = 11.
  EXPECT_EQ(bytes[0], 6u);
  EXPECT_EQ(bytes[7], 12u);
  CHourGridModel back;
  // Six columns is a count that neither a new grid (7) nor the stored one (8) has, so a reset or a
  // half-finished load would show.
  back.RemoveColumn(0);
  CArchive cut(bytes.data(), bytes.size() - 3);
  CString face;
  std::int32_t size = 0;
  EXPECT_THROW(back.Load(cut, face, size), CArchiveException);
  EXPECT_EQ(back.GetColumnCount(), 6);
  CArchive in(bytes.data(), bytes.size());
  back.Load(in, face, size);
  EXPECT_STREQ(face.c_str(), "System");
  EXPECT_EQ(size, 12);
  EXPECT_EQ(back.GetColumnCount(), 8);
  // A new grid starts with its weekly cells at 0, so this 1 can only come from the flip made
  // before storing.
  EXPECT_EQ(back.GetCell(0, 0), 1);
  EXPECT_EQ(back.GetCell(7, 23), 1);
}

}  // namespace
