// The cells of the hour-by-day grid of the login-time settings: one row per
// hour title, one column per weekday title and per special date, one tick
// byte per cell (1 = login allowed). It turns a group's weekly hour mask and
// per-date hour masks into cells and back, and keeps the grid's editing
// operations; the window (HourGrid.h) draws it and takes the clicks.
//
// Every column remembers the date it stands for: a special date read from
// the group keeps its stored value when it is given back, so that the
// synchronisation of the dates over all groups finds it again; a date
// column added by the user stands for the local midnight of its title.
#pragma once

#include <cstdint>
#include <vector>

#include "os/CString.h"
#include "os/Collections.h"

class CArchive;
class CTime;

class CHourGridModel {
public:
  static constexpr int kWeekdays = 7;
  static constexpr int kHours = 24;

  // Seven weekday columns and 24 hour rows, every cell 0.
  CHourGridModel();

  int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
  int GetRowCount() const { return static_cast<int>(m_rowTitles.size()); }
  const CString& GetColumnTitle(int column) const { return m_columns[static_cast<size_t>(column)].title; }
  const CString& GetRowTitle(int row) const { return m_rowTitles[static_cast<size_t>(row)]; }
  int FindColumn(const CString& title) const;
  int FindRow(const CString& title) const;

  // Appends a column whose cells are all 1; false when the title exists.
  bool AddColumn(const CString& title);
  // Appends a row of zeros.
  void AddRow(const CString& title);
  bool RemoveColumn(const CString& title);
  bool RemoveColumn(int column);
  bool RemoveRow(const CString& title);
  bool RemoveRow(int row);
  bool SetColumnTitle(int column, const CString& title);
  bool RenameColumn(const CString& from, const CString& to);
  bool SetRowTitle(int row, const CString& title);
  bool RenameRow(const CString& from, const CString& to);
  // The cell byte; -1 outside the grid.
  int GetCell(int column, int row) const;
  bool SetCell(int column, int row, bool ticked);
  // Flips the cell; false outside the grid.
  bool ToggleCell(int column, int row);

  // From a group record. A weekly mask of other than 168 characters shows
  // every weekday hour ticked; the special dates are shown in either case.
  void SetLoginMasks(const CString& weekMask, const std::vector<std::int32_t>& dates,
                     const CStringArray& dateMasks);
  // Back into a group record: a weekly mask of 168 characters, and one date
  // and one 24-character mask per date column.
  void GetLoginMasks(CString& weekMask, std::vector<std::int32_t>& dates, CStringArray& dateMasks) const;

  // The archive form: font face, font size, row titles, column titles, then
  // the rows, each as its byte count and bytes. Load reads the whole record
  // first and throws CArchiveException on a short or malformed one, leaving
  // the grid as it was; rows not as wide as the titles are cut or padded.
  void Store(CArchive& archive, const CString& fontFace, std::int32_t fontSize) const;
  void Load(CArchive& archive, CString& fontFace, std::int32_t& fontSize);

  // "%Y-%m-%d" of a time, and the local midnight of such a title (false
  // when the title is not a date).
  static CString DateTitle(const CTime& time);
  static bool ParseDateTitle(const CString& title, std::int32_t* date);

private:
  struct Column {
    CString title;
    bool hasDate = false;
    std::int32_t date = 0;
  };
  void Reset();

  std::vector<Column> m_columns;
  std::vector<CString> m_rowTitles;
  std::vector<std::vector<std::uint8_t>> m_rows;
};
