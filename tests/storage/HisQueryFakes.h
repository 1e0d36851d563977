// Fakes of the run database's table query and of the data centre for the
// tests of the history clients, and a fixture that fixes the time zone and
// the clock.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "os/Clock.h"
#include "os/Collections.h"
#include "os/OleDateTime.h"
#include "os/Time.h"
#include "os/Variant.h"
#include "storage/HisQuerySource.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"

namespace hisq {

// One stored record of a fake table: its time and its values by field name
// ("VEXO_Time" is answered from the time).
struct FakeRecord {
  COleDateTime time;
  std::map<std::string, COleVariant> values;
};

// One call of the table query as the fake saw it.
struct QueryCall {
  CString table;
  std::vector<CString> fields;
  COleDateTime start;
  COleDateTime end;
  QuerySettings settings;  // as handed in (match count before the query)
  std::vector<CString> conditions;
};

// Answers time-range queries from records held in memory, with the orders
// and the record limit of the mass storage: mode 6 oldest first, 9 newest
// first, 5 the newest ascending, 10 the oldest descending. Bounds are
// inclusive. A field the table has no column for gets no values.
class FakeTableSource : public IHisTableSource {
public:
  struct Table {
    std::vector<std::string> columns;  // besides "VEXO_Time"
    std::vector<FakeRecord> records;
  };

  Table& AddTable(const std::string& name, std::vector<std::string> columns) {
    Table& table = m_tables[name];
    table.columns = std::move(columns);
    return table;
  }

  int QueryTable(const CString& tableName, const CStringArray& fields, const COleDateTime& start,
                 const COleDateTime& end, const HisQueryConditionList& conditions, CQueryResult& result,
                 QuerySettings& settings) override {
    QueryCall call{tableName, fields.vec(), start, end, settings, conditions.items};
    calls.push_back(call);
    if (throwOnCall == static_cast<int>(calls.size())) throw std::runtime_error("query failed");
    settings.matchCount = 0;
    auto found = m_tables.find(tableName.str());
    if (found == m_tables.end()) return 1;
    const Table& table = found->second;

    std::vector<const FakeRecord*> matching;
    for (const FakeRecord& record : table.records) {
      if (record.time >= start && record.time <= end) matching.push_back(&record);
    }
    std::stable_sort(matching.begin(), matching.end(),
                     [](const FakeRecord* a, const FakeRecord* b) { return a->time < b->time; });
    const bool newestFirst = (settings.flags & QuerySettings::kNewestFirst) != 0;
    if (newestFirst) std::reverse(matching.begin(), matching.end());
    const size_t limit = settings.maxRecords < 0 ? 0 : static_cast<size_t>(settings.maxRecords);
    if (matching.size() > limit) matching.resize(limit);
    if (settings.flags == QuerySettings::kModeNewestAscending ||
        settings.flags == QuerySettings::kModeOldestDescending) {
      std::reverse(matching.begin(), matching.end());
    }
    for (const FakeRecord* record : matching) {
      for (int k = 0; k < fields.GetSize() && k < result.GetSize(); ++k) {
        // Field names are matched without regard to case, as the stores do.
        const CString& field = fields[k];
        if (field.CompareNoCase("VEXO_Time") == 0) {
          result[k].AddTail(COleVariant(record->time));
          continue;
        }
        auto column = std::find_if(table.columns.begin(), table.columns.end(), [&](const std::string& c) {
          return field.CompareNoCase(c.c_str()) == 0;
        });
        if (column == table.columns.end()) continue;
        auto value = record->values.find(*column);
        result[k].AddTail(value == record->values.end() ? COleVariant() : value->second);
      }
      ++settings.matchCount;
    }
    return 1;
  }

  double GetQueryInterval() override { return -1.0; }
  bool IsReady() override { return ready; }

  std::vector<QueryCall> calls;
  bool ready = true;
  // The number (from 1) of the call that throws; 0: none.
  int throwOnCall = 0;

private:
  std::map<std::string, Table> m_tables;
};

// Data objects by name: type, text, group members.
class FakeDataSource : public IHisDataSource {
public:
  struct Object {
    std::string name;
    std::int32_t type = 1;
    CString text;
    std::vector<std::int32_t> members;
  };

  std::int32_t Add(const std::string& name, std::int32_t type, const CString& text = CString(),
                   std::vector<std::int32_t> members = {}) {
    objects.push_back(Object{name, type, text, std::move(members)});
    return static_cast<std::int32_t>(objects.size()) - 1;
  }

  std::int32_t FindDataIdAndType(const CString& name, std::int32_t& type) override {
    for (size_t i = 0; i < objects.size(); ++i) {
      if (CString(objects[i].name.c_str()).CompareNoCase(name) == 0) {
        type = objects[i].type;
        return static_cast<std::int32_t>(i);
      }
    }
    return -1;
  }
  std::uint32_t GetStringValue(std::int32_t id, CString& value) override {
    if (id < 0 || id >= static_cast<std::int32_t>(objects.size())) return 2;
    if (objects[static_cast<size_t>(id)].type != 3) return 1;
    value = objects[static_cast<size_t>(id)].text;
    return 0;
  }
  std::int32_t GetGroupMembers(std::int32_t id, std::vector<std::int32_t>& members) override {
    if (id < 0 || id >= static_cast<std::int32_t>(objects.size())) return -1;
    if (objects[static_cast<size_t>(id)].type != -1) return -1;
    members = objects[static_cast<size_t>(id)].members;
    return 0;
  }
  int GetNameById(std::int32_t id, CString& name) override {
    if (id < 0 || id >= static_cast<std::int32_t>(objects.size())) return 0;
    name = objects[static_cast<size_t>(id)].name.c_str();
    return 1;
  }

  std::vector<Object> objects;
};

inline COleDateTime Dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return COleDateTime(y, mo, d, h, mi, s);
}

inline std::string Show(const COleDateTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.GetYear(), t.GetMonth(), t.GetDay(),
                t.GetHour(), t.GetMinute(), t.GetSecond());
  return text;
}

// Fixes the time zone and lets a test set "now" in local time.
class HisQueryClockTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    m_hadTz = tz != nullptr;
    if (m_hadTz) m_oldTz = tz;
    setenv("TZ", "CST-8", 1);
    tzset();
    m_scope = std::make_unique<ScopedClockForTests>(m_clock);
    SetNow(2021, 6, 16, 12, 0, 0);
  }
  void TearDown() override {
    m_scope.reset();
    if (m_hadTz) {
      setenv("TZ", m_oldTz.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  void SetNow(int y, int mo, int d, int h, int mi, int s) { m_clock.SetNow(CTime(y, mo, d, h, mi, s).GetTime()); }

private:
  FakeClock m_clock;
  std::unique_ptr<ScopedClockForTests> m_scope;
  bool m_hadTz = false;
  std::string m_oldTz;
};

}  // namespace hisq
