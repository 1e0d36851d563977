// The exception policy: catch sites all over the system hand each caught
// platform exception to one application-wide CExceptionLog, which decides
// what it means for the program. Everything but running out of memory is
// ignored; out of memory first asks the shell to free its cached user-window
// documents and, when nothing could be freed, ends the program half a second
// later. Nothing is recorded on disk.
#pragma once

#include <atomic>
#include <cstdint>

class CException;

class CExceptionLog {
public:
  // Exception kinds, each a single bit of the masks (tested in this order).
  enum Kind : std::uint32_t {
    kindMemory = 0,
    kindNotSupported = 1,
    kindArchive = 2,
    kindFile = 4,
    kindResource = 8,
    kindOle = 16,
    kindOleDispatch = 64,
    kindUser = 128,
    kindNotHandled = 0xF000,
  };

  CExceptionLog() = default;
  virtual ~CExceptionLog() = default;
  CExceptionLog(const CExceptionLog&) = delete;
  CExceptionLog& operator=(const CExceptionLog&) = delete;

  void SetMasks(std::uint32_t logMask, std::uint32_t fatalMask);
  std::uint32_t GetLogMask() const { return m_logMask.load(std::memory_order_relaxed); }
  std::uint32_t GetFatalMask() const { return m_fatalMask.load(std::memory_order_relaxed); }

  // The kind of the exception: out of memory always; any other known class
  // only when its bit is in the log mask; kindNotHandled otherwise.
  std::uint32_t Classify(const CException& e) const;
  // True for out of memory and for kinds with a bit in the fatal mask.
  bool IsFatal(std::uint32_t kind) const;

  // The handling behind LogException.
  void Handle(const CException& e);

private:
  // Written at start-up, read by catch sites on any thread.
  std::atomic<std::uint32_t> m_logMask{0};
  std::atomic<std::uint32_t> m_fatalMask{0};
};

// The single exception log: built by the first call (and destroyed at program
// exit); every call stores the two masks. Start-up calls it with 767 and 0.
CExceptionLog* GetExceptionLog(std::uint32_t logMask, std::uint32_t fatalMask);

// Called by catch sites with the caught exception; the caller keeps it.
void LogException(const CException& e);

// Used where a failure must be shown: frees cached user windows when it can;
// otherwise shows the exception's message (at most 255 characters) and asks
// the shell to stop the run. The exception is the caller's catch object and
// is freed when the catch block ends.
void ReportExceptionBox(const CException& e);

// The program's end after an unrecoverable out-of-memory: by default waits
// 500 ms and aborts at once (no further clean-up). Tests replace it; null
// restores the default. Returns the previous replacement (null for none).
using ExceptionTerminateFn = void (*)();
ExceptionTerminateFn SetExceptionTerminateForTests(ExceptionTerminateFn fn);
