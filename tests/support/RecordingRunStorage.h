// A run database storage for tests that keeps the group records written to
// it (table name and bytes, in order) and answers every other call as an
// empty container would. Header only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/CString.h"
#include "os/Collections.h"
#include "storage/RunDatabaseStorage.h"

class CRecordingRunStorage : public IRunDatabaseStorage {
public:
  int CreateDataStore(const CString&, const CTableDefArray&, std::int32_t, int) override { return 0; }
  // 3: the alarm table is not made, so alarm records never reach the list.
  int CreateAlarmTable(const CString&, std::int32_t, std::int32_t, std::int32_t, std::int32_t, int) override {
    return 3;
  }
  void CommitAll() override {}
  int WriteRecord(const CString& tableName, std::int32_t& recordNumber, const CByteArray& record, int) override {
    tables.push_back(tableName.str());
    records.push_back(record.vec());
    recordNumber = static_cast<std::int32_t>(records.size()) - 1;
    return 0;
  }
  int QueryByTime(const CString&, const CStringArray&, const COleDateTime&, const COleDateTime&, CQueryResult&,
                  QuerySettings&, int) override {
    return 0;
  }
  int ClearDataTable(const CString&, int) override { return 0; }
  int ReadEntry(const CString&, CByteArray&, int) override { return 2; }

  std::vector<std::string> tables;
  std::vector<std::vector<std::uint8_t>> records;
};
