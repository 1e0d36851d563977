/*
 * Runs one table query from a record, with settings local to the call, and hands the match count
 * back in that record.
 */
#include "storage/HistorySync.h"

#include "os/Collections.h"
#include "storage/QueryResult.h"
#include "storage/QuerySettings.h"
#include "storage/RunDatabase.h"

void HisSyncQuery::Run(HisSyncQueryRecord& query) {
  // Zeroed before the early return, so a run without database or result does not leave an older
  // count.
  query.foundCount = 0;
  CRunDatabase* database = m_pDatabase ? m_pDatabase : GetRunDatabase();
  if (!database || !query.result) return;
  QuerySettings settings;
  settings.maxRecords = query.recordLimit;
  settings.matchCount = 0;
  settings.filter = query.filter;
  const CStringArray noFields;
  const CStringArray noConditions;
  database->QueryTable(query.tableName, query.fields ? *query.fields : noFields, query.start, query.end,
                       &noConditions, *query.result, settings);
  query.foundCount = settings.matchCount;
}
