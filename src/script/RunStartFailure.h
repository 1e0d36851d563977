// What a run start could not make. A start that cannot have a thread of the
// run, or the memory for one, does not go on with the rest: it fails whole,
// its host says what could not be made (on standard error and in a message
// box) and the main frame stops what was started and goes back to idle.
#pragma once

#include <cstdint>
#include <string>

#include "os/CString.h"

enum class RunPart : std::uint8_t {
  kPeriodicCall,        // a periodic call started from outside (the set-point run manager's)
  kDelayedAssignments,  // the data centre's delayed-assignment periodic call
  kCollectThread,       // a top-level device's collection thread (index: its place in the list, from 0)
  kDeviceTimer,         // the device timer thread
  kStartStrategy,       // a start strategy's run-once thread (index: the strategy number)
  kCyclicStrategy,      // a cyclic strategy's thread (index: the strategy number)
  kInterruptStrategy,   // an interrupt strategy's thread (index: the strategy number)
  kTimedStrategies,     // the once-a-second thread of the time-of-day strategies and script timers
  kTimedSaving,         // the once-a-second thread of the timed saving
  kKeepAlive,           // the keep-alive periodic call
  kMemory,              // memory for the run: an allocation of the start failed
};

struct CRunStartFailure {
  RunPart part = RunPart::kMemory;
  std::int32_t index = -1;
  // The error number of the thread start; 0 when the maker did not give one.
  int error = 0;
};

// "the collection thread of device 2 (out of memory)": for standard error.
std::string DescribeRunStartFailure(const CRunStartFailure& failure);
// The message box's text (GBK).
CString RunStartFailureBoxText(const CRunStartFailure& failure);
