// The run database as the table source of the history query clients (the
// stored-data browser, the history curve and the history table cell).
#pragma once

#include "storage/HisQuerySource.h"

class CRunDatabase;

class CRunDatabaseTableSource final : public IHisTableSource {
public:
  // Without a database the main frame's run database is used at each call.
  explicit CRunDatabaseTableSource(CRunDatabase* database = nullptr) : m_pDatabase(database) {}

  // The run database's table query; the condition list is not looked at.
  int QueryTable(const CString& tableName, const CStringArray& fields, const COleDateTime& start,
                 const COleDateTime& end, const HisQueryConditionList& conditions, CQueryResult& result,
                 QuerySettings& settings) override;
  double GetQueryInterval() override;
  bool IsReady() override;

private:
  CRunDatabase* Database() const;

  CRunDatabase* m_pDatabase;
};
