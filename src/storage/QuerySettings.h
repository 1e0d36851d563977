// The settings of one time-range query of stored history: the scan order and
// result order, the record limit, the running match count, the sampling
// interval, an optional filter object and an optional compiled condition.
//
// Every query carries its own settings: the caller builds a QuerySettings
// value, sets what it needs and hands it to the table query, which reads it
// and writes the match count back into it. No query can see the settings of
// another one, whatever thread it runs on.
#pragma once

#include <cstdint>

#include "os/Collections.h"

class COleDateTime;
class COleVariant;

// A filter object: when a query has one, it replaces the query's own
// time-range and interval tests. Accept is asked first with the record time
// (local date-time) and milliseconds; AcceptRow afterwards with the decoded
// row of the record (one value per column of the table).
class IQueryFilter {
public:
  virtual ~IQueryFilter() = default;
  virtual bool Accept(const COleDateTime& time, std::int32_t milliseconds) = 0;
  virtual bool AcceptRow(const COleVariant* row, int count) = 0;
};

struct QuerySettings {
  // Flag bits and the mode values callers use.
  static constexpr std::uint16_t kNewestFirst = 1;     // scan files and pages newest first
  static constexpr std::uint16_t kPrepend = 4;         // with kNewestFirst: add each row at the head
  static constexpr std::uint16_t kDeleteInRange = 32;  // delete the files inside the range instead
  static constexpr std::uint16_t kModeOldestFirst = 6;       // oldest first, ascending result
  static constexpr std::uint16_t kModeNewestFirst = 9;       // newest first, descending result
  static constexpr std::uint16_t kModeNewestAscending = 5;   // keeps the newest, gives them ascending
  static constexpr std::uint16_t kModeOldestDescending = 10; // keeps the oldest, gives them descending
  static constexpr std::uint16_t kModeDelete = 32;

  static constexpr std::uint16_t kDefaultFlags = kModeOldestFirst;
  static constexpr std::int32_t kDefaultMaxRecords = 1000000;

  std::uint16_t flags = kDefaultFlags;
  std::int32_t maxRecords = kDefaultMaxRecords;
  // Records delivered so far by the running query; the table query sets it
  // to 0 at its start and leaves the final count here.
  std::int32_t matchCount = 0;
  // Sampling interval in seconds: a record closer than this to the record
  // accepted before it (in the same page) is left out.
  float interval = 0.0f;
  // Non-zero switches the sampling interval off.
  std::int32_t noInterval = 0;
  // Not owned; lives as long as the query call.
  IQueryFilter* filter = nullptr;
  // Compiled condition; when not empty a record whose row makes it evaluate
  // to 0 is left out.
  CByteArray condition;

  // Flags, record limit, match count, interval and the interval switch back
  // to their defaults; filter and condition stay.
  void ResetDefaults();

  bool ScansNewestFirst() const { return (flags & kNewestFirst) != 0; }
  // Pages collect their rows first and deliver them in the mode's order.
  bool SortsPages() const { return ScansNewestFirst() || flags == kModeOldestDescending; }
  // Delivered page rows go to the head of the result lists.
  bool DeliversAtHead() const { return flags == kModeOldestDescending || (flags & kPrepend) != 0; }
  bool DeletesInRange() const { return (flags & kDeleteInRange) != 0; }
};

// True when the query has delivered as many records as it may.
inline bool QueryLimitReached(const QuerySettings& settings) {
  return settings.matchCount >= settings.maxRecords;
}
