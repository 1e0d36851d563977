// The system variables and the data centre's operations on event texts.
#include <ctime>

#include "common/TimeFormat.h"
#include "os/Clock.h"
#include "os/Time.h"
#include "rtdb/CenterData.h"
#include "rtdb/DataObj.h"
#include "rtdb/ValueText.h"

using namespace rtdb;

namespace {

// An event text starts with a 17-character stamp: year, month, day, hour,
// minute, second (14 digits) and milliseconds (3 digits).
constexpr int kStampLength = 17;

struct EventStamp {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int milliseconds = 0;
};

// Needs first + count to lie within the text, which ReadStamp checks beforehand. The buffer starts
// zeroed so the copied digits are terminated, which limits count to 7. With first 4 and count 2,
// "20240315..." yields "03" and so 3.
int StampField(const CString& text, int first, int count) {
  char field[8] = {};
  for (int i = 0; i < count; ++i) field[i] = text.GetAt(first + i);
  return ParseDecimalInt(field);
}

// Reads the stamp of an event text; false when the text is too short or a
// field is out of range.
bool ReadStamp(const CString& text, EventStamp& stamp) {
  // This must come before the fields are read, as they reach up to index 16. On a false result
  // after this point the stamp already holds the values read, so callers must not use it.
  if (text.GetLength() < kStampLength) return false;
  stamp.year = StampField(text, 0, 4);
  stamp.month = StampField(text, 4, 2);
  stamp.day = StampField(text, 6, 2);
  stamp.hour = StampField(text, 8, 2);
  stamp.minute = StampField(text, 10, 2);
  stamp.second = StampField(text, 12, 2);
  stamp.milliseconds = StampField(text, 14, 3);
  // Each field is checked by itself with inclusive bounds. The day is not compared with the month,
  // so 31 passes for any month.
  return stamp.year >= 1969 && stamp.year <= 2039 && stamp.month >= 1 && stamp.month <= 12 && stamp.day >= 1 &&
         stamp.day <= 31 && stamp.hour >= 0 && stamp.hour <= 24 && stamp.minute >= 0 && stamp.minute <= 60 &&
         stamp.second >= 0 && stamp.second <= 60 && stamp.milliseconds >= 0 && stamp.milliseconds <= 1000;
}

// The local point in time of a stamp's fields, daylight saving as the zone
// rules decide.
std::int64_t StampTime(const EventStamp& s) {
  // Whole seconds only; the callers add the milliseconds themselves.
  return CTime(s.year, s.month, s.day, s.hour, s.minute, s.second, -1).GetTime();
}

}  // namespace

// --- System variables ---------------------------------------------------------

void CCenterData::SetRunStartTime(std::int64_t seconds) {
  m_runStartTime.store(seconds, std::memory_order_relaxed);
  // The start is carried over to the steady clock, so later changes of the system time do not
  // alter the run time. With clock 1000, start 940 and steady 500 it stores 440; at steady 510
  // GetRunSeconds then gives 70.
  m_runStartSteady.store(GetSteadySeconds() - (GetClockSeconds() - seconds), std::memory_order_relaxed);
}

std::int64_t CCenterData::GetRunSeconds() const {
  return GetSteadySeconds() - m_runStartSteady.load(std::memory_order_relaxed);
}

void CCenterData::ComputeNumericSystemVariable(std::int32_t id, float& value) const {
  const CTime now = CTime::GetCurrentTime();
  double result = 0.0;
  switch (id) {
    case kSysYear: result = now.GetYear(); break;
    case kSysMonth: result = now.GetMonth(); break;
    case kSysDay: result = now.GetDay(); break;
    case kSysHour: result = now.GetHour(); break;
    case kSysMinute: result = now.GetMinute(); break;
    case kSysSecond: result = now.GetSecond(); break;
    // CTime counts the days of the week from 1 for Sunday, so the variable runs from 0 for Sunday
    // to 6 for Saturday.
    case kSysWeek: result = now.GetDayOfWeek() - 1; break;
    case kSysTimer: {
      // Real elapsed seconds since local midnight. On a day when the clocks went forward one hour
      // in the night, noon gives 39600 instead of 43200.
      const CTime midnight(now.GetYear(), now.GetMonth(), now.GetDay(), 0, 0, 0, -1);
      result = static_cast<double>((now - midnight).GetTotalSeconds());
      break;
    }
    case kSysRunTime: result = static_cast<double>(GetRunSeconds()); break;
    case kSysPageNum: result = GetPageNumber(); break;
    default: break;
  }
  // Written for unknown ids too, which therefore read as 0. The float is exact only up to
  // 16777216, so a run time beyond about 194 days is rounded.
  value = static_cast<float>(result);
}

void CCenterData::ComputeTextSystemVariable(std::int32_t id, CString& value) const {
  switch (id) {
    case kSysDate: FormatTime(value, CTime::GetCurrentTime(), "%Y-%m-%d"); break;
    case kSysTime: FormatTime(value, CTime::GetCurrentTime(), "%H:%M:%S"); break;
    case kSysUserName: value = GetCurrentUserName(); break;
    // An unknown id leaves the text as the caller passed it, unlike the numeric variant, which
    // writes 0.
    default: break;
  }
}

// --- Event texts --------------------------------------------------------------

std::uint32_t CCenterData::GetEventText(std::int32_t id, CString& text) {
  CSingleLock guard(&m_dataLock, TRUE);
  const CDataObj* object = ObjectAt(id);
  if (object == nullptr) return kResultBadId;
  if (object->GetType() != kTypeEvent) return kResultWrongType;
  const CString* value = object->ValueText();
  // Only the length of the stamp is checked, not its digits. A text of exactly 17 characters is
  // accepted and yields an empty event text.
  if (value == nullptr || value->GetLength() < kStampLength) return kResultWrongType;
  text = value->Mid(kStampLength);
  return kResultOk;
}

std::uint32_t CCenterData::GetEventInterval(std::int32_t id, float& seconds) {
  CSingleLock guard(&m_dataLock, TRUE);
  const CDataObj* object = ObjectAt(id);
  if (object == nullptr) return kResultBadId;
  if (object->GetType() != kTypeEvent) return kResultWrongType;
  const CString* current = object->ValueText();
  const CString* previous = object->PreviousText();
  EventStamp now;
  EventStamp before;
  // Both the current and the previous text must carry a valid stamp; otherwise seconds is left
  // untouched.
  if (current == nullptr || previous == nullptr || !ReadStamp(*current, now) || !ReadStamp(*previous, before))
    return kResultWrongType;
  const std::int64_t whole = StampTime(now) - StampTime(before);
  // The millisecond part may be negative and then corrects the whole seconds: from 10:00:03.900 to
  // 10:00:05.250 it is 2 + (250 - 900) / 1000 = 1.35. The result is negative when the current
  // stamp is the earlier one.
  seconds = static_cast<float>(static_cast<double>(whole) + (now.milliseconds - before.milliseconds) / 1000.0);
  return kResultOk;
}

std::uint32_t CCenterData::GetEventSeconds(std::int32_t id, float& seconds) {
  CSingleLock guard(&m_dataLock, TRUE);
  const CDataObj* object = ObjectAt(id);
  if (object == nullptr) return kResultBadId;
  if (object->GetType() != kTypeEvent) return kResultWrongType;
  const CString* current = object->ValueText();
  EventStamp stamp;
  if (current == nullptr || !ReadStamp(*current, stamp)) return kResultWrongType;
  // Every second and the milliseconds count; the float result then rounds
  // (to 128 s for stamps of this century).
  const std::int64_t epoch = CTime(1980, 1, 1, 0, 0, 0, -1).GetTime();
  // Counted from local midnight on 1 January 1980, so ten and a half seconds into that day gives
  // 10.5 and earlier stamps give negative values. The sum is formed in double, so rounding happens
  // only once, in the final cast.
  seconds = static_cast<float>(static_cast<double>(StampTime(stamp) - epoch) + stamp.milliseconds / 1000.0);
  return kResultOk;
}
