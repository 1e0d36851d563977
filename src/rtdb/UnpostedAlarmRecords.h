// CUnpostedAlarmRecords: the alarm informations that hold alarm records whose
// request to the main window could not be posted (its queue full, or no main
// window). The main window writes their pending records itself, at the end of
// its record pass and on its 1-second timer.
//
// Note is called by the alarm evaluation on any thread; it allocates nothing:
// the data ids go into a small fixed list, and once that is full the list
// stands for every object with alarm information. Take is the main window's.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "os/Sync.h"

class CUnpostedAlarmRecords {
public:
  static constexpr int kMaxIds = 64;

  struct Taken {
    std::array<std::int32_t, kMaxIds> ids{};
    int count = 0;
    // More alarm informations than the list holds: all are to be looked at.
    bool all = false;
  };

  // The alarm information of the data id holds a record that was not posted.
  void Note(std::int32_t dataId);
  // Cheap look for the main window's passes: something was noted.
  bool Any() const { return m_any.load(std::memory_order_acquire); }
  // Hands out what was noted and empties the list.
  void Take(Taken& out);

private:
  mutable CCriticalSection m_lock;
  std::atomic<bool> m_any{false};
  std::array<std::int32_t, kMaxIds> m_ids{};
  int m_count = 0;
  bool m_all = false;
};
