// What the history query clients (the stored-data browser, the history curve
// and the history table cell) need of the code around them: the run
// database's table query, which is the entry of every read of stored history,
// and a few look-ups in the data centre (the texts of the two data objects
// that can bound a time range, and the members of a data group). Both lie
// elsewhere: the run database implements IHisTableSource through a thin
// adapter, the data centre implements IHisDataSource, and tests install
// fakes.
#pragma once

#include <cstdint>
#include <vector>

#include "os/CString.h"

class CByteArray;
class COleDateTime;
class CQueryResult;
class CStringArray;
struct QuerySettings;

// The condition list that a browser or a cell hands to the table query with
// every call. The table query carries it and does not look at it; it is kept
// so that what the display objects configure reaches the query unchanged.
struct HisQueryConditionList {
  std::vector<CString> items;
};

// The table query of the run database, as the history clients call it.
class IHisTableSource {
public:
  virtual ~IHisTableSource() = default;

  // Appends to the result lists (one per field, made by the caller) the
  // values of the records of the table whose time lies in [start, end],
  // under the given settings of this one query; the match count is written
  // back into them. A table that does not exist leaves the lists empty.
  // Always 1.
  virtual int QueryTable(const CString& tableName, const CStringArray& fields, const COleDateTime& start,
                         const COleDateTime& end, const HisQueryConditionList& conditions,
                         CQueryResult& result, QuerySettings& settings) = 0;
  // The sampling interval of history curves, in seconds (-1.0: none).
  virtual double GetQueryInterval() = 0;
  // True once the run database is set up for the run.
  virtual bool IsReady() = 0;
};

// The data centre, as the history clients see it.
class IHisDataSource {
public:
  virtual ~IHisDataSource() = default;

  // The id of the data object of that name and its type code (3 string,
  // -1 group, ...); -1 (type untouched) for an unknown or empty name.
  virtual std::int32_t FindDataIdAndType(const CString& name, std::int32_t& type) = 0;
  // 0 with the text of a string object; non-zero otherwise.
  virtual std::uint32_t GetStringValue(std::int32_t id, CString& value) = 0;
  // 0 with the member ids of a group in member order; -1 for a bad id or a
  // data object that is no group.
  virtual std::int32_t GetGroupMembers(std::int32_t id, std::vector<std::int32_t>& members) = 0;
  // 1 with the name for a valid id, 0 otherwise.
  virtual int GetNameById(std::int32_t id, CString& name) = 0;
};

// The two services a history client works with. Not owned; either may be
// null: without a table source nothing is queried (the result lists stay
// empty), without a data source no data object is found.
struct HisQueryServices {
  IHisTableSource* tables = nullptr;
  IHisDataSource* data = nullptr;
};
