/*
 * Keeps a table of recipes and moves its rows into and out of data objects through IRecipeData. In
 * a row, text 0 is the recipe number, text 1 the name and text k + 2 the value for Columns[k]. The
 * operations share the cursor CurRow, so where one leaves it decides which row a later write,
 * rename or delete touches. Writing a row scales its numbers by the group's factor; reading
 * objects into a row does not.
 */
#include "curves/RecipeGroup.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "curves/RecipeData.h"
#include "rtdb/RtdbTypes.h"

namespace {

// SortByColumn tests these as one range from kTypeInt to kTypeEvent, so they must stay consecutive
// with those two at the ends.
constexpr std::int32_t kTypeInt = 1;
constexpr std::int32_t kTypeFloat = 2;
constexpr std::int32_t kTypeText = 3;
constexpr std::int32_t kTypeEvent = 4;

// Gives an empty text past the end, since a row read from a file is as long as its own stored
// count and may be shorter than the columns need.
CString Element(const CStringArray& row, size_t index) {
  return index < row.vec().size() ? row.vec()[index] : CString();
}

void SetElement(CStringArray& row, size_t index, const CString& text) {
  if (index < row.vec().size()) row.vec()[index] = text;
}

CStringArray NewRow(size_t columns, const CString& name) {
  CStringArray row;
  row.SetSize(static_cast<int>(columns + 2));
  row[1] = name;
  return row;
}

CString FormatFloat(double value) {
  CString text;
  text.Format("%f", value);
  return text;
}

// True when the whole text (spaces around it aside) reads as a number.
bool ReadsAsNumber(const CString& text, double& value) {
  const char* begin = text;
  while (*begin == ' ' || *begin == '\t') ++begin;
  if (*begin == '\0') return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtod(begin, &end);
  if (end == begin) return false;
  while (*end == ' ' || *end == '\t') ++end;
  return *end == '\0';
}

}  // namespace

// Returns 0 only when the cursor was already on a row. A corrected cursor still gives -1: with 3
// rows, CurRow 5 becomes 2 and the caller is told to stop, while a second call returns 0.
int CRecipeGroup::CheckCurRow() {
  if (Rows.empty()) {
    CurRow = -1;
    return -1;
  }
  if (CurRow < 0) {
    CurRow = 0;
    return -1;
  }
  if (CurRow >= GetRowCount()) {
    CurRow = GetRowCount() - 1;
    return -1;
  }
  return 0;
}

// Uses the check as a range test and puts the old cursor back on failure, so MoveNext on the last
// row returns -1 and stays there.
int CRecipeGroup::SetCurRow(int row) {
  const int old = CurRow;
  CurRow = row;
  if (CheckCurRow() != 0) {
    CurRow = old;
    return -1;
  }
  return 0;
}

int CRecipeGroup::FindRow(const CString& name) {
  for (size_t i = 0; i < Rows.size(); ++i) {
    if (Element(Rows[i], 1).CompareNoCase(name) == 0) {
      CurRow = static_cast<int>(i);
      return 0;
    }
  }
  return -1;
}

int CRecipeGroup::SetRowName(const CString& name) {
  if (CurRow < 0 || CurRow >= GetRowCount()) return -1;
  SetElement(Rows[static_cast<size_t>(CurRow)], 1, name);
  Save();
  return 0;
}

int CRecipeGroup::GetRowName(CString& name) const {
  if (CurRow < 0 || CurRow >= GetRowCount()) return -1;
  name = Element(Rows[static_cast<size_t>(CurRow)], 1);
  return 0;
}

// Falls back to 1.0 for an empty or failing expression, so values are then written unscaled.
double CRecipeGroup::Factor() {
  if (FactorCode.IsEmpty()) return 1.0;
  float value = 1.0f;
  if (!m_data->EvalExpression(FactorCode, value)) return 1.0;
  return value;
}

// A row text written into a data object by the object's type. A text that
// does not read as a number goes into a text object unchanged.
void CRecipeGroup::WriteText(std::int32_t id, std::int32_t type, const CString& text, double factor) {
  switch (type) {
    case kTypeInt: {
      // The text is cut to an integer before scaling and the product again after it: "7" with
      // factor 0.5 gives 3, "2.9" with factor 2 gives 4.
      const double v = static_cast<double>(std::atoi(text)) * factor;
      m_data->SetIntValue(id, static_cast<std::int32_t>(v));
      break;
    }
    case kTypeFloat:
      m_data->SetFloatValue(id, static_cast<float>(std::atof(text) * factor));
      break;
    case kTypeText: {
      double v = 0;
      // A number is reformatted even with factor 1, so "5" arrives as "5.000000".
      m_data->SetStringValue(id, ReadsAsNumber(text, v) ? FormatFloat(v * factor) : text);
      break;
    }
    default:
      break;
  }
}

// Queues column k's value: the first column with the same caption whose
// object is known gives the target and the value text.
void CRecipeGroup::QueueDelayed(const CStringArray& row, size_t column, double factor) {
  const CRecipeColumn& col = Columns[column];
  for (size_t j = 0; j < Columns.size(); ++j) {
    if (!(Columns[j].Caption == col.Caption)) continue;
    const std::int32_t type = m_data->GetDataType(Columns[j].ObjectName);
    if (type == 0) continue;
    const std::int32_t id = m_data->GetDataID(Columns[j].ObjectName, type);
    if (id < 0) continue;
    const CString text = Element(row, j + 2);
    double v = 0;
    const bool number = ReadsAsNumber(text, v);
    if (type == kTypeText && !number) {
      m_data->AddDelayedAssignment(col.Delay, id, text);
    } else {
      // The delay is column k's own, even when object and text come from an earlier column j.
      // Nothing is cut to an integer here: "7" with factor 0.5 is queued as "3.500000".
      m_data->AddDelayedAssignment(col.Delay, id, FormatFloat(std::atof(text) * factor));
    }
    return;
  }
}

int CRecipeGroup::WriteRowToObjects(bool useDelays) {
  if (CurRow < 0 || CurRow >= GetRowCount()) return -1;
  const double factor = Factor();
  // A copy, so that the texts written all come from the row as it was at the start, even if Rows
  // changes meanwhile.
  const CStringArray row = Rows[static_cast<size_t>(CurRow)];
  for (size_t k = 0; k < Columns.size(); ++k) {
    const CRecipeColumn& col = Columns[k];
    if (!useDelays || col.Delay == 0) {
      const std::int32_t type = m_data->GetDataType(col.ObjectName);
      const std::int32_t id = m_data->GetDataID(col.ObjectName, type);
      if (type != 0 && id >= 0) WriteText(id, type, Element(row, k + 2), factor);
    } else {
      QueueDelayed(row, k, factor);
    }
  }
  return 0;
}

int CRecipeGroup::ApplyCurRow() {
  if (CheckCurRow() != 0) return -1;
  return WriteRowToObjects(true);
}

int CRecipeGroup::SelectAndApply(int row) {
  if (SetCurRow(row) != 0) return -1;
  return WriteRowToObjects(true);
}

int CRecipeGroup::FindAndApply(const CString& name) {
  if (FindRow(name) != 0) return -1;
  return WriteRowToObjects(true);
}

// Rebinds the columns by position: those that existed keep their caption and delay, and row texts
// stay at their index. Going from 2 to 3 ids gives rows of 5 texts and a third column captioned
// with its object's name. The first row, if there is one, is then written at once, ignoring
// delays.
int CRecipeGroup::SetColumns(const std::vector<std::int32_t>& ids) {
  if (ids.empty()) return -1;
  const size_t oldCount = Columns.size();
  Columns.resize(ids.size());
  for (size_t k = 0; k < ids.size(); ++k) {
    CString name;
    m_data->GetNameOfId(ids[k], name);
    Columns[k].ObjectName = name;
    if (k >= oldCount) {
      Columns[k].Caption = name;
      Columns[k].Delay = 0;
    }
  }
  for (CStringArray& row : Rows) row.SetSize(static_cast<int>(Columns.size() + 2));
  CurRow = 0;
  if (CheckCurRow() == 0) WriteRowToObjects(false);
  Save();
  return 0;
}

void CRecipeGroup::AddEmptyRow(const CString& name, bool atCursor) {
  CStringArray row = NewRow(Columns.size(), name);
  if (!atCursor) {
    Rows.push_back(std::move(row));
    CurRow = GetRowCount() - 1;
    return;
  }
  CheckCurRow();
  // On an empty table the check leaves -1, which is raised to 0 to give the insert a valid
  // position. Otherwise the new row goes before the cursor's row and takes over its index, which
  // makes it current.
  if (CurRow < 0) CurRow = 0;
  Rows.insert(Rows.begin() + CurRow, std::move(row));
}

int CRecipeGroup::AppendRow(const CString& name, std::int32_t groupId) {
  AddEmptyRow(name, false);
  ObjectsToRow(groupId);
  // ObjectsToRow saves only when the group matches; this save stores the new row with empty values
  // when it does not.
  Save();
  return 0;
}

int CRecipeGroup::InsertRow(const CString& name, std::int32_t groupId) {
  AddEmptyRow(name, true);
  ObjectsToRow(groupId);
  Save();
  return 0;
}

int CRecipeGroup::DeleteRow() {
  if (CurRow >= 0 && CurRow < GetRowCount()) {
    Rows.erase(Rows.begin() + CurRow);
    // The cursor keeps its index and so falls on the following row; past the end it steps back to
    // the last row, and -1 marks an empty table.
    CheckCurRow();
    Save();
  }
  return 0;
}

// Members pair with columns by position, hence the equal count. Failures are -1 for the cursor, -2
// for an id that is not a readable group and -3 for a different count; 0 also assures the callers
// that CurRow indexes a row.
int CRecipeGroup::GroupTargets(std::int32_t groupId, std::vector<std::int32_t>& members) {
  if (CheckCurRow() != 0) return -1;
  std::int32_t type = 0;
  if (!m_data->GetTypeOfId(groupId, type) || type != rtdb::kTypeGroup) return -2;
  members.clear();
  if (!m_data->GetGroupMembers(groupId, members)) return -2;
  if (members.size() != Columns.size()) return -3;
  return 0;
}

int CRecipeGroup::RowToGivenObjects(std::int32_t groupId) {
  std::vector<std::int32_t> members;
  const int r = GroupTargets(groupId, members);
  if (r != 0) return r;
  const double factor = Factor();
  const CStringArray& row = Rows[static_cast<size_t>(CurRow)];
  for (size_t k = 0; k < members.size(); ++k) {
    std::int32_t type = 0;
    if (m_data->GetTypeOfId(members[k], type)) WriteText(members[k], type, Element(row, k + 2), factor);
  }
  return 0;
}

int CRecipeGroup::ObjectsToRow(std::int32_t groupId) {
  std::vector<std::int32_t> members;
  const int r = GroupTargets(groupId, members);
  if (r != 0) return r;
  CStringArray& row = Rows[static_cast<size_t>(CurRow)];
  for (size_t k = 0; k < members.size(); ++k) {
    std::int32_t type = 0;
    if (!m_data->GetTypeOfId(members[k], type)) continue;
    CString text;
    if (type == kTypeInt) {
      std::int32_t v = 0;
      m_data->GetIntValue(members[k], v);
      text.Format("%d", v);
    } else if (type == kTypeFloat) {
      float v = 0;
      m_data->GetFloatValue(members[k], v);
      text = FormatFloat(v);
    } else if (type == kTypeText) {
      m_data->GetStringValue(members[k], text);
    } else {
      // Members of other types leave the row's text as it was.
      continue;
    }
    SetElement(row, k + 2, text);
  }
  Save();
  return 0;
}

// Row a's value greater than row b's by the column's object type; false
// for a column bound to any other type, so that such a sort (either way)
// leaves the order as it is.
bool CRecipeGroup::Greater(const CString& a, const CString& b, std::int32_t type) const {
  // Compared as texts, "10" comes before "9"; compared as numbers, after it.
  if (type == kTypeText || type == kTypeEvent) return CompareNoCaseGbk(a, b) > 0;
  return std::atof(a) > std::atof(b);
}

int CRecipeGroup::SortByColumn(std::int32_t id, bool descending) {
  CString name;
  if (!m_data->GetNameOfId(id, name)) return -1;
  int column = -1;
  for (size_t k = 0; k < Columns.size(); ++k)
    if (Columns[k].ObjectName == name) column = static_cast<int>(k);
  if (column < 0) return -1;
  const std::int32_t type = m_data->GetDataType(name);
  if (type < kTypeInt || type > kTypeEvent) return 0;
  const size_t index = static_cast<size_t>(column) + 2;
  for (size_t i = 0; i < Rows.size(); ++i) {
    for (size_t j = i; j < Rows.size(); ++j) {
      const bool greater = Greater(Element(Rows[i], index), Element(Rows[j], index), type);
      // Descending swaps whenever the left value is not greater: 1, 3, 2 becomes 3, 1, 2 and then
      // 3, 2, 1. That includes equal values, so their order may change. CurRow keeps its index and
      // may afterwards stand on another recipe.
      if (greater != descending) std::swap(Rows[i], Rows[j]);
    }
  }
  return 0;
}
