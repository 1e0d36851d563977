// The columns of a mass-storage table as its queries see them: "VEXO_Time"
// and "VEXO_TimeMS", then one per member of the data group with the member's
// name and data type. Built from the data centre by the first query.
#pragma once

#include <cstdint>
#include <vector>

#include "os/CString.h"

struct CMassColumn {
  CString name;
  std::int32_t type = 1;  // 1 integer, 2 float, 3 string, 4 event
};

struct CMassColumns {
  CString groupName;
  std::int32_t groupId = -1;
  std::int32_t groupType = 0;
  std::vector<std::int32_t> memberIds;
  std::vector<CMassColumn> columns;
  bool built = false;

  // Number of member columns (the columns after the two time columns).
  int GetMemberCount() const { return columns.size() > 2 ? static_cast<int>(columns.size()) - 2 : 0; }
};
