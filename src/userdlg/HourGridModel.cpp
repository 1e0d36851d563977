/*
 * Holds the grid as titles plus one byte per cell, and converts it to and from login masks and an
 * archive. Cells are stored by row, m_rows[row][column], while the methods take the column first.
 * Each row must have one byte per column and each row title one row; the adding, removing and
 * loading methods keep this so, and GetCell's bounds check depends on it. The first kWeekdays
 * columns stand for the weekdays by position, and date columns follow them.
 */
#include "userdlg/HourGridModel.h"

#include <algorithm>
#include <cstdio>

#include "common/TimeFormat.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "os/StringTable.h"
#include "os/Time.h"

namespace {
constexpr unsigned kFirstWeekdayString = 250;  // "星期天" .. "星期六" are 250..256
// Rows or columns beyond this in an archive are taken as a corrupt record.
constexpr std::int32_t kMaxArchiveCount = 100000;

// Checked before the caller sizes a vector with it, so a corrupt count raises an archive exception
// instead of a huge allocation.
std::int32_t ReadCount(CArchive& archive) {
  const std::int32_t n = archive.ReadInt32();
  if (n < 0 || n > kMaxArchiveCount) throw CArchiveException(CArchiveException::badIndex);
  return n;
}
}  // namespace

CHourGridModel::CHourGridModel() { Reset(); }

// Leaves the weekday columns and one row per hour, titled "00:00:00" onwards, with no cell ticked.
void CHourGridModel::Reset() {
  m_columns.clear();
  m_rowTitles.clear();
  m_rows.clear();
  for (int d = 0; d < kWeekdays; ++d) {
    Column c;
    c.title = LoadResString(kFirstWeekdayString + static_cast<unsigned>(d));
    m_columns.push_back(c);
  }
  for (int h = 0; h < kHours; ++h) {
    CString title;
    title.Format("%02d:00:00", h);
    m_rowTitles.push_back(title);
    m_rows.emplace_back(kWeekdays, 0);
  }
}

int CHourGridModel::FindColumn(const CString& title) const {
  for (size_t i = 0; i < m_columns.size(); ++i) {
    if (m_columns[i].title == title) return static_cast<int>(i);
  }
  return -1;
}

int CHourGridModel::FindRow(const CString& title) const {
  auto it = std::find(m_rowTitles.begin(), m_rowTitles.end(), title);
  return it == m_rowTitles.end() ? -1 : static_cast<int>(it - m_rowTitles.begin());
}

// Titles serve as keys for FindColumn, so a duplicate is refused. The new column starts fully
// ticked, unlike a row from AddRow, which starts empty.
bool CHourGridModel::AddColumn(const CString& title) {
  if (FindColumn(title) >= 0) return false;
  Column c;
  c.title = title;
  m_columns.push_back(c);
  for (auto& row : m_rows) row.push_back(1);
  return true;
}

void CHourGridModel::AddRow(const CString& title) {
  m_rowTitles.push_back(title);
  m_rows.emplace_back(m_columns.size(), 0);
}

// An unknown title becomes -1, which the index overload rejects; the row and rename methods use
// the same route.
bool CHourGridModel::RemoveColumn(const CString& title) { return RemoveColumn(FindColumn(title)); }

bool CHourGridModel::RemoveColumn(int column) {
  if (column < 0 || column >= GetColumnCount()) return false;
  m_columns.erase(m_columns.begin() + column);
  for (auto& row : m_rows) row.erase(row.begin() + column);
  return true;
}

bool CHourGridModel::RemoveRow(const CString& title) { return RemoveRow(FindRow(title)); }

bool CHourGridModel::RemoveRow(int row) {
  if (row < 0 || row >= GetRowCount()) return false;
  m_rowTitles.erase(m_rowTitles.begin() + row);
  m_rows.erase(m_rows.begin() + row);
  return true;
}

bool CHourGridModel::SetColumnTitle(int column, const CString& title) {
  if (column < 0 || column >= GetColumnCount()) return false;
  m_columns[static_cast<size_t>(column)].title = title;
  return true;
}

bool CHourGridModel::RenameColumn(const CString& from, const CString& to) {
  return SetColumnTitle(FindColumn(from), to);
}

bool CHourGridModel::SetRowTitle(int row, const CString& title) {
  if (row < 0 || row >= GetRowCount()) return false;
  m_rowTitles[static_cast<size_t>(row)] = title;
  return true;
}

bool CHourGridModel::RenameRow(const CString& from, const CString& to) { return SetRowTitle(FindRow(from), to); }

// The -1 for a position outside the grid is distinct from the cell values 0 and 1, and SetCell and
// ToggleCell use it as their range check.
int CHourGridModel::GetCell(int column, int row) const {
  if (column < 0 || row < 0 || row >= GetRowCount() || column >= GetColumnCount()) return -1;
  return m_rows[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

bool CHourGridModel::SetCell(int column, int row, bool ticked) {
  if (GetCell(column, row) < 0) return false;
  m_rows[static_cast<size_t>(row)][static_cast<size_t>(column)] = ticked ? 1 : 0;
  return true;
}

bool CHourGridModel::ToggleCell(int column, int row) {
  const int cell = GetCell(column, row);
  return cell >= 0 && SetCell(column, row, cell == 0);
}

CString CHourGridModel::DateTitle(const CTime& time) {
  CString out;
  FormatTime(out, time, "%Y-%m-%d");
  return out;
}

bool CHourGridModel::ParseDateTitle(const CString& title, std::int32_t* date) {
  int year = 0;
  int month = 0;
  int day = 0;
  char extra = 0;
  // The trailing %c catches leftovers: "2030-03-05x" yields four conversions and is refused, while
  // "2030-3-5" yields three and passes.
  if (std::sscanf(title.c_str(), "%d-%d-%d%c", &year, &month, &day, &extra) != 3) return false;
  // The year limits keep the seconds within a signed 32-bit value, which runs out in January 2038.
  if (year < 1970 || year > 2037 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  *date = static_cast<std::int32_t>(CTime(year, month, day, 0, 0, 0).GetTime());
  return true;
}

void CHourGridModel::SetLoginMasks(const CString& weekMask, const std::vector<std::int32_t>& dates,
                                   const CStringArray& dateMasks) {
  // Brings back the plain weekday grid first, so that date columns land behind the weekdays and
  // earlier ones do not pile up.
  Reset();
  // A mask of another length, an empty one included, counts as no restriction: all weekday cells
  // are ticked.
  const bool weekly = weekMask.GetLength() == 168;
  // The special dates are shown whatever the weekly mask: leaving them out
  // would give no dates back and wipe the dates of every group on OK.
  for (size_t j = 0; j < dates.size(); ++j) {
    const CString title = DateTitle(CTime(dates[j]));
    // When two dates fall on the same day, the first one and its mask win.
    if (FindColumn(title) >= 0) continue;  // one column per day
    Column c;
    c.title = title;
    c.hasDate = true;
    c.date = dates[j];
    m_columns.push_back(c);
    // A date without a mask gets an empty one, and hours past the end of a mask are left unticked.
    const CString mask = static_cast<int>(j) < dateMasks.GetSize() ? dateMasks[static_cast<int>(j)] : CString();
    for (int h = 0; h < kHours; ++h) {
      m_rows[static_cast<size_t>(h)].push_back(h < mask.GetLength() && mask[h] == '1' ? 1 : 0);
    }
  }
  for (int h = 0; h < kHours; ++h) {
    for (int d = 0; d < kWeekdays; ++d) {
      // The mask runs hour by hour, seven days each: hour 3 of weekday column 2 is character 3 * 7
      // + 2 = 23. It is indexed only when its length was right.
      m_rows[static_cast<size_t>(h)][static_cast<size_t>(d)] = !weekly || weekMask[h * 7 + d] == '1' ? 1 : 0;
    }
  }
}

void CHourGridModel::GetLoginMasks(CString& weekMask, std::vector<std::int32_t>& dates,
                                   CStringArray& dateMasks) const {
  dates.clear();
  dateMasks.RemoveAll();
  weekMask = CString('0', 168);
  for (int h = 0; h < kHours; ++h) {
    for (int d = 0; d < kWeekdays; ++d) {
      // A cell missing because its row was removed reads as -1 and so stays '0'.
      if (GetCell(d, h) == 1) weekMask.SetAt(h * 7 + d, '1');
    }
  }
  for (int j = kWeekdays; j < GetColumnCount(); ++j) {
    const Column& c = m_columns[static_cast<size_t>(j)];
    std::int32_t date = c.date;
    // A column set by SetLoginMasks returns its original value, time of day included. One that was
    // added by title or loaded has only its title to go by, which gives midnight of that day.
    if (!c.hasDate && !ParseDateTitle(c.title, &date)) continue;  // not a date column
    CString mask('0', kHours);
    for (int h = 0; h < kHours; ++h) {
      if (GetCell(j, h) == 1) mask.SetAt(h, '1');
    }
    // Date and mask are appended together, so equal indexes in both lists belong to the same
    // column even when other columns were skipped.
    dates.push_back(date);
    dateMasks.Add(mask);
  }
}

// The order of the writes is the format that Load reads back. Of a column only the title is
// written, not its date value.
void CHourGridModel::Store(CArchive& archive, const CString& fontFace, std::int32_t fontSize) const {
  archive.WriteString(fontFace);
  archive.WriteInt32(fontSize);
  archive.WriteInt32(GetRowCount());
  for (const CString& t : m_rowTitles) archive.WriteString(t);
  archive.WriteInt32(GetColumnCount());
  for (const Column& c : m_columns) archive.WriteString(c.title);
  archive.WriteInt32(static_cast<std::int32_t>(m_rows.size()));
  for (const auto& row : m_rows) {
    archive.WriteInt32(static_cast<std::int32_t>(row.size()));
    if (!row.empty()) archive.Write(row.data(), row.size());
  }
}

// Everything is read into locals and taken over only at the end, so an exception midway leaves the
// model and the caller's font values as they were.
void CHourGridModel::Load(CArchive& archive, CString& fontFace, std::int32_t& fontSize) {
  const CString face = archive.ReadString();
  const std::int32_t size = archive.ReadInt32();
  std::vector<CString> rowTitles(static_cast<size_t>(ReadCount(archive)));
  for (CString& t : rowTitles) t = archive.ReadString();
  std::vector<Column> columns(static_cast<size_t>(ReadCount(archive)));
  for (Column& c : columns) c.title = archive.ReadString();
  std::vector<std::vector<std::uint8_t>> rows(static_cast<size_t>(ReadCount(archive)));
  for (auto& row : rows) {
    row.resize(static_cast<size_t>(ReadCount(archive)));
    if (!row.empty()) archive.Read(row.data(), row.size());
  }
  // Keep the invariant: one row per row title, one byte per column.
  rows.resize(rowTitles.size());
  // Short rows are filled with unticked cells and long ones cut, for example when a record has 8
  // columns but rows of 7 bytes.
  for (auto& row : rows) row.resize(columns.size(), 0);
  fontFace = face;
  fontSize = size;
  m_rowTitles = std::move(rowTitles);
  m_columns = std::move(columns);
  // No date value came from the archive, so GetLoginMasks must parse the title instead.
  for (Column& c : m_columns) c.hasDate = false;
  m_rows = std::move(rows);
}
