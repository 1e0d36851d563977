// IScriptDataAccess: exactly what the bytecode engine and its built-ins need
// of the data centre: typed get and set of data objects by data id (system
// variables included), the alarm fields that code reads and writes, the type
// query, and the stop event that waiting scripts wait on.
//
// Every operation answers the data centre's result code: 0 success, 1 wrong
// type, 2 bad id, 5 no alarm information. The data centre implements it (an
// adapter over CCenterData); tests install a fake.
#pragma once

#include <cstdint>

class CCenterData;
class CString;
class CEvent;

class IScriptDataAccess {
public:
  virtual ~IScriptDataAccess() = default;

  virtual std::uint32_t GetIntValue(std::int32_t id, std::int32_t& value) = 0;
  virtual std::uint32_t GetFloatValue(std::int32_t id, float& value) = 0;
  // A string object's text, an event object's whole text, or a text system
  // variable.
  virtual std::uint32_t GetStringValue(std::int32_t id, CString& value) = 0;
  // The active alarm bits OR the active deviation bits.
  virtual std::uint32_t GetActiveAlarms(std::int32_t id, std::int32_t& bits) = 0;
  // Selector 0 low-low, 1 low, 2 high, 3 high-high, 4 base, 5 low deviation,
  // 6 high deviation.
  virtual std::uint32_t GetAlarmLimit(std::int32_t id, std::int32_t selector, float& value) = 0;

  virtual std::uint32_t SetIntValue(std::int32_t id, std::int32_t value) = 0;
  virtual std::uint32_t SetFloatValue(std::int32_t id, float value) = 0;
  virtual std::uint32_t SetStringValue(std::int32_t id, const CString& value) = 0;
  // stamp non-zero: the current time stamp goes in front of the text.
  virtual std::uint32_t SetEventValue(std::int32_t id, const CString& value, std::int32_t stamp) = 0;
  virtual std::uint32_t SetActiveAlarms(std::int32_t id, std::int32_t bits) = 0;
  virtual std::uint32_t SetAlarmLimit(std::int32_t id, float value, std::int32_t selector) = 0;

  // 0 with the type code (1 integer, 2 float, 3 string, 4 event, -1 group),
  // 2 for a bad id.
  virtual std::uint32_t GetTypeById(std::int32_t id, std::int32_t& type) = 0;

  // The data centre's manual-reset stop event, set when a run stops.
  virtual CEvent& GetStopEvent() = 0;

  // The data centre this access forwards to unchanged, or none; the same
  // answer for the access's lifetime. The engine asks once, when it is made,
  // and its runs then read numeric data objects from it directly, under one
  // take of its data lock per stretch of reads, instead of one call here
  // per read, and stores numbers with the centre's own typed set; an access
  // that adds to or changes the reads or stores answers none.
  virtual CCenterData* GetDirectCentre() { return nullptr; }
};
