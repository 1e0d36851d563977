// System threads with a stack of a chosen size, and the seam through which
// they are made.
//
// std::thread gives every thread the platform's default stack, 8 MiB of
// address space each (the stack limit of the shell): a run of 500 strategies
// would reserve 4 GiB, and a box whose address space is limited runs out of
// threads long before it runs out of memory. Every thread of this program is
// made here instead, with the stack it needs.
//
// How a thread is made goes through IThreadStarter: the platform's starter
// by default; the owner of a group of threads (the run scheduler) can be
// handed another, which a test uses to make a chosen start fail.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

// The stack of a thread whose maker names no size, for threads that run no
// script code (periodic calls, the once-a-second threads, the device timer,
// the ticker and the watchers). Measured, not guessed: the test programs of
// the folders whose code such threads run (os, storage, rtdb, devices,
// ports: the alarm and history saving, the delayed assignments, the device
// ticks, the loaders at their depth bounds) pass with every thread, the main
// thread included, limited to 64 KiB in the optimised build (the object
// model's loader at its depth bound overflows at 48 KiB) and to 192 KiB in
// the debug build with AddressSanitizer (128 KiB overflows). 256 KiB is four
// times the first figure. Classes whose code nests deeper say so
// (CWinThread::GetDefaultStackBytes): the strategy threads (ScriptNesting.h)
// and the collection threads (below).
constexpr std::size_t kThreadStackBytes = 256 * 1024;
// The stack of a thread that runs code of other makers: the collection
// threads, where the driver, processing-method and port I/O libraries run
// beside the device-script engine (which needs 96 KiB at its call depth in
// the optimised build; 64 KiB overflows). The libraries' depth is not ours
// to measure, so they get the default stack of a thread of the desktop
// platform they were first written for, 1 MiB.
constexpr std::size_t kForeignCodeStackBytes = 1024 * 1024;

class IThreadStarter {
public:
  virtual ~IThreadStarter() = default;
  // Starts entry(arg) on a new joinable thread with a stack of stackBytes;
  // 0, or the error number when no thread was made (EAGAIN: no thread or no
  // memory for its stack), in which case entry is never called.
  virtual int StartThread(void* (*entry)(void*), void* arg, std::size_t stackBytes, pthread_t& thread) = 0;
};

// The platform's starter (pthread_create with the stack size; in a
// sanitizer build, whose frames are larger, with twice the size asked for).
IThreadStarter& GetPlatformThreadStarter();

// A description of a failed start's error number for messages: the
// system's text, "out of memory" for ENOMEM.
const char* DescribeThreadStartError(int error);

// One system thread, joined (or detached) by its owner; a thread still
// joinable when the object goes is joined then (detached when the object
// goes on the thread itself).
class CSystemThread {
public:
  CSystemThread() = default;
  ~CSystemThread();
  CSystemThread(const CSystemThread&) = delete;
  CSystemThread& operator=(const CSystemThread&) = delete;

  // Runs body on a new thread with a stack of stackBytes; 0, or the error
  // number (ENOMEM when the body could not be kept, EINVAL when a thread
  // was started already), and body is then never run.
  int Start(std::function<void()> body, std::size_t stackBytes = kThreadStackBytes,
            IThreadStarter& starter = GetPlatformThreadStarter());
  bool Joinable() const { return m_joinable; }
  // True when called on this thread.
  bool IsCurrent() const;
  void Join();
  void Detach();
  pthread_t NativeHandle() const { return m_handle; }

private:
  pthread_t m_handle{};
  bool m_joinable = false;
};
