// CTimeRangeCursor: the time filter of a history query (a device history
// query hands one to the table query). It accepts the records whose time lies
// in [start, end]; with the milliseconds flag the bounds and the record time
// are compared with their milliseconds as well. Its row test accepts every
// row.
#pragma once

#include <cstdint>

#include "os/OleDateTime.h"
#include "storage/QuerySettings.h"

class CTimeRangeCursor : public IQueryFilter {
public:
  // Bit of the flags: compare with milliseconds.
  static constexpr std::int32_t kWithMilliseconds = 128;

  CTimeRangeCursor(const COleDateTime& start, const COleDateTime& end, std::int32_t startMs,
                   std::int32_t endMs, std::int32_t flags);

  bool Accept(const COleDateTime& time, std::int32_t milliseconds) override;
  bool AcceptRow(const COleVariant* row, int count) override;

  const COleDateTime& GetStart() const { return m_start; }
  const COleDateTime& GetEnd() const { return m_end; }
  const COleDateTime& GetLastAccepted() const { return m_lastAccepted; }
  std::int32_t GetFlags() const { return m_flags; }

private:
  COleDateTime m_start;
  COleDateTime m_end;
  std::int32_t m_startMs;
  std::int32_t m_endMs;
  COleDateTime m_lastAccepted;
  std::int32_t m_flags;
};
