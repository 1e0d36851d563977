// HisSyncQuery: the history query that the history synchronisation protocol
// of a device runs for its peer, on the device's thread. The query record
// names the table, the fields, a record limit and the time range, and brings
// its own filter; the query carries these settings with it, so that it
// neither sees nor disturbs the settings of any other query running at the
// same time.
#pragma once

#include <cstdint>
#include <memory>

#include "os/CString.h"
#include "os/OleDateTime.h"

class CQueryResult;
class CRunDatabase;
class CStringArray;
class IQueryFilter;

struct HisSyncQueryRecord {
  CString tableName;
  const CStringArray* fields = nullptr;  // not owned
  std::int32_t recordLimit = 0;
  std::int32_t foundCount = 0;           // written by the query
  CQueryResult* result = nullptr;        // not owned; the query appends to it
  IQueryFilter* filter = nullptr;        // the record's own filter; not owned
  COleDateTime start;
  COleDateTime end;
};

class HisSyncQuery {
public:
  // Without a database the query uses the main frame's run database.
  explicit HisSyncQuery(CRunDatabase* database = nullptr) : m_pDatabase(database) {}
  virtual ~HisSyncQuery() = default;

  // Runs the table query with the record's limit and filter (match count
  // from 0) and stores the number of records found in the record.
  virtual void Run(HisSyncQueryRecord& query);
  // Called on the same thread right after Run with the same record.
  virtual void OnQueryDone(HisSyncQueryRecord&) {}

private:
  CRunDatabase* m_pDatabase;
};

// A query handed to the main frame with WMU_HISTORY_QUERY: wParam a request
// made with new (the handler owns and deletes it), lParam its record. The
// request shares the query, so that a query whose requester is gone by the
// time the main frame gets to it still runs on live memory.
struct HisSyncRequest {
  std::shared_ptr<HisSyncQuery> query;
  HisSyncQueryRecord* record = nullptr;  // lives in the query
};
