// CTableDefRec: the definition of one data-group table, as the run database
// builds it at each run start and every mass-storage table keeps a copy:
// the group's name and, per member in member order, its name, its data type
// (1 integer, 2 float, 3 string, 4 event) and a reserved value (always -1).
#pragma once

#include <cstdint>
#include <vector>

#include "os/Collections.h"
#include "os/CString.h"

class CByteStream;

class CTableDefRec {
public:
  CString name;
  CStringArray memberNames;
  std::vector<std::int32_t> memberTypes;
  std::vector<std::int32_t> reserved;

  int GetMemberCount() const { return memberNames.GetSize(); }
  void AddMember(const CString& memberName, std::int32_t type, std::int32_t reservedValue = -1);

  // Stored form: string name; int32 member count n; n times (string member
  // name, int32 member type, int32 reserved). Writes when the stream is
  // storing, reads otherwise. A read refuses a member count that is negative
  // or larger than the bytes could hold, and a stream that ends early; the
  // definition is then left empty and the result is false.
  bool Serialize(CByteStream& stream);
};
