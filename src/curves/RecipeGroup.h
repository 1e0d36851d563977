// A recipe group: a named table whose columns are bound to data objects and
// whose rows are recipes (a row name and one value text per column), with a
// row cursor. Rows move into the data objects (optionally scaled and
// delayed) and out of them; every change to the table is written back to the
// group's recipe file at once.
#pragma once

#include <cstdint>
#include <vector>

#include "os/CString.h"
#include "os/Collections.h"

class CArchive;
class IRecipeData;

struct CRecipeColumn {
  CString ObjectName;
  CString Caption;
  std::int32_t Delay = 0;
};

class CRecipeGroup {
public:
  explicit CRecipeGroup(IRecipeData& data) : m_data(&data) {}
  CRecipeGroup(const CRecipeGroup&) = default;
  CRecipeGroup& operator=(const CRecipeGroup&) = default;

  // 0 loaded from the recipe file or the project entry, -1 otherwise (the
  // group is then as it was). A recipe file that may exist but could not be
  // read is never passed over for the project entry.
  int Load(const CString& name);
  // 0 written, -1 not (the old file, if any, stays).
  int Save();
  // What a message box says of the last Load or Save that could not use the
  // recipe file: which file and why (GBK). Empty after one that could, and
  // when a Load found the recipe nowhere.
  const CString& GetFileFailure() const { return m_fileFailure; }
  // Reads or writes the stored layout; a read throws CArchiveException on
  // truncated or inconsistent bytes.
  void Serialize(CArchive& ar);

  int SetColumns(const std::vector<std::int32_t>& ids);
  int GetRowCount() const { return static_cast<int>(Rows.size()); }
  int GetCurRow() const { return CurRow; }
  int AppendRow(const CString& name, std::int32_t groupId);
  int InsertRow(const CString& name, std::int32_t groupId);
  int DeleteRow();
  int MoveFirst() { return SetCurRow(0); }
  int MoveLast() { return SetCurRow(GetRowCount() - 1); }
  int MoveNext() { return SetCurRow(CurRow + 1); }
  int MovePrev() { return SetCurRow(CurRow - 1); }
  int SetCurRow(int row);
  int FindRow(const CString& name);
  int SetRowName(const CString& name);
  int GetRowName(CString& name) const;
  int ApplyCurRow();
  int SelectAndApply(int row);
  int FindAndApply(const CString& name);
  int RowToGivenObjects(std::int32_t groupId);
  int ObjectsToRow(std::int32_t groupId);
  int SortByColumn(std::int32_t id, bool descending);
  int CheckCurRow();
  int WriteRowToObjects(bool useDelays);

  // The bare row operations that the script built-ins combine: a new row
  // at the end or at the cursor, made current, with nothing read and nothing
  // saved.
  void AddEmptyRow(const CString& name, bool atCursor);

  std::int32_t Source = 0;
  CString Name;
  std::int32_t Reserved = 0;
  CString Text;
  CByteArray FactorCode;
  std::int32_t CurRow = 0;
  std::vector<CRecipeColumn> Columns;
  std::vector<CStringArray> Rows;

private:
  int GroupTargets(std::int32_t groupId, std::vector<std::int32_t>& members);
  double Factor();
  void WriteText(std::int32_t id, std::int32_t type, const CString& text, double factor);
  void QueueDelayed(const CStringArray& row, size_t column, double factor);
  bool Greater(const CString& a, const CString& b, std::int32_t type) const;
  CString FilePath() const;

  IRecipeData* m_data;
  CString m_fileFailure;
};

// Deletes every file in the recipe folder (a project download starts).
void DeleteRecipeFiles();
