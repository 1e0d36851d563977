// What the data-object and storage built-ins need of their neighbours: the
// data centre's event, alarm and save operations, the run database's history
// requests and table flags, the automatic-save records, and the main window
// (messages posted or sent to the user-interface thread). The runtime binds
// these to the data centre and the main frame; tests install fakes.
#pragma once

#include <cstdint>

#include "os/WinTypes.h"

class CString;

// The main window as the built-ins reach it: Post returns at once, Send
// blocks until the user-interface thread has handled the request (on the
// user-interface thread itself it runs inside the call).
class IBuiltinMainWindow {
public:
  virtual ~IBuiltinMainWindow() = default;
  virtual void Post(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

class IDataBuiltinServices {
public:
  virtual ~IDataBuiltinServices() = default;

  // The number of data objects; a data id is 0 .. count - 1.
  virtual std::int32_t ObjectCount() = 0;

  // Seconds (with milliseconds) between the event object's previous and
  // current stamps; false when the object is no valid event object.
  virtual bool GetEventInterval(std::int32_t id, double& seconds) = 0;
  // The current stamp in seconds from 1980-01-01 00:00:00 local time; false
  // when the object is no valid event object (nothing written then).
  virtual bool GetEventSeconds(std::int32_t id, double& seconds) = 0;
  // The event text without its stamp; false on failure.
  virtual bool GetEventText(std::int32_t id, CString& text) = 0;

  // Alarm limits by kind 1..7 (low-low, low, high, high-high, low deviation,
  // high deviation, deviation base); false on failure.
  virtual bool SetAlarmLimitByKind(std::int32_t id, std::int32_t kind, float value) = 0;
  virtual bool GetAlarmLimitByKind(std::int32_t id, std::int32_t kind, float& value) = 0;
  // 0 done, 2 invalid id, 5 no alarm information.
  virtual std::uint32_t AckAlarm(std::int32_t id) = 0;
  // Switches the object's alarms; the previous state (false also for an
  // invalid id or an object without alarm information).
  virtual bool EnableAlarm(std::int32_t id, bool on) = 0;

  // Queues the deletion of the group's stored data older than now minus the
  // hours, fractions included (all of it at 0); false when refused (negative
  // hours, invalid id, no storage table).
  virtual bool RequestHistoryDelete(std::int32_t id, float hours) = 0;
  // 1 queued, 0 failed, 2 invalid id (objects that are no group: 1, nothing
  // queued).
  virtual int SaveDataById(std::int32_t id) = 0;
  virtual int SaveDataAtTime(std::int32_t id, std::uint32_t seconds, std::uint32_t milliseconds) = 0;

  // The index of the object whose id field equals `id`, or -1.
  virtual std::int32_t FindIndexById(std::int32_t id) = 0;
  // Switches the writing of the history table of the object at the index.
  virtual void SetHistoryFlag(std::int32_t index, bool on) = 0;
  // The first automatic-save record of the data id gets the time of its last
  // save; nothing when there is none.
  virtual void SetAutoSaveTime(std::int32_t id, std::int64_t seconds) = 0;
};

// A float argument used as an integer: truncated toward zero, held within the
// 32-bit range (NaN gives 0).
inline std::int32_t TruncateArgument(float value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0f) return 2147483647;
  if (value <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<std::int32_t>(value);
}
