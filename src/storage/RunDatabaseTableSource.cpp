/*
 * Answers the history clients' queries from the run database, which is looked up anew at each call
 * unless one was given at construction. While there is none, a query returns 1 and leaves the
 * result alone, and IsReady gives false.
 */
#include "storage/RunDatabaseTableSource.h"

#include "storage/RunDatabase.h"

CRunDatabase* CRunDatabaseTableSource::Database() const { return m_pDatabase ? m_pDatabase : GetRunDatabase(); }

int CRunDatabaseTableSource::QueryTable(const CString& tableName, const CStringArray& fields, const COleDateTime& start,
                                        const COleDateTime& end, const HisQueryConditionList&, CQueryResult& result,
                                        QuerySettings& settings) {
  // Kept in a local, so that the test and the call use the same pointer.
  CRunDatabase* database = Database();
  if (!database) return 1;
  return database->QueryTable(tableName, fields, start, end, nullptr, result, settings);
}

double CRunDatabaseTableSource::GetQueryInterval() { return CRunDatabase::GetQueryInterval(); }

bool CRunDatabaseTableSource::IsReady() {
  CRunDatabase* database = Database();
  return database && database->IsReady() != 0;
}
