/*
 * Sorts a caught exception into a kind and, when that kind is fatal, tries to win back memory
 * through the shell before ending the program. LogException passes the exception to one shared
 * log, whose Handle goes from Classify to IsFatal and then to the shell. GetExceptionLog sets the
 * masks of that same log; until then both are 0 and only out of memory is recognised.
 * ReportExceptionBox consults neither log nor masks.
 */
#include "common/ExceptionPolicy.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/ShellServices.h"
#include "os/CString.h"
#include "os/Exceptions.h"

namespace {

constexpr UINT kReportBoxStyle = 0;  // an OK button only
constexpr size_t kMaxReportLength = 255;

// Test seam for the program's end; null means the real one.
std::atomic<ExceptionTerminateFn> g_terminateOverride{nullptr};

[[noreturn]] void WaitAndAbort() {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::abort();
}

// Returns to the caller when a replacement is installed, so code after a call can still run.
void TerminateProgram() {
  if (ExceptionTerminateFn fn = g_terminateOverride.load()) {
    fn();
    return;
  }
  WaitAndAbort();
}

// Without a shell this answers false, which Handle treats as nothing freed.
bool FreeCachedWindows() {
  IShellServices* shell = GetShellServices();
  return shell != nullptr && shell->FreeCachedWindows();
}

template <class T>
bool Is(const CException& e) {
  return dynamic_cast<const T*>(&e) != nullptr;
}

CExceptionLog& Instance() {
  static CExceptionLog log;
  return log;
}

}  // namespace

void CExceptionLog::SetMasks(std::uint32_t logMask, std::uint32_t fatalMask) {
  m_logMask.store(logMask, std::memory_order_relaxed);
  m_fatalMask.store(fatalMask, std::memory_order_relaxed);
}

std::uint32_t CExceptionLog::Classify(const CException& e) const {
  // One snapshot of the mask serves every test below. With 767 (0x2FF) all the single-bit kinds
  // pass.
  const std::uint32_t mask = GetLogMask();
  auto handled = [mask](std::uint32_t kind) { return (mask & kind) != 0; };
  if (Is<CMemoryException>(e)) return kindMemory;
  if (Is<CNotSupportedException>(e)) return handled(kindNotSupported) ? kindNotSupported : kindNotHandled;
  if (Is<CArchiveException>(e)) return handled(kindArchive) ? kindArchive : kindNotHandled;
  if (Is<CFileException>(e)) return handled(kindFile) ? kindFile : kindNotHandled;
  if (Is<CResourceException>(e)) return handled(kindResource) ? kindResource : kindNotHandled;
  if (Is<COleException>(e)) return handled(kindOle) ? kindOle : kindNotHandled;
  if (Is<COleDispatchException>(e)) return handled(kindOleDispatch) ? kindOleDispatch : kindNotHandled;
  if (Is<CUserException>(e)) return handled(kindUser) ? kindUser : kindNotHandled;
  return kindNotHandled;
}

bool CExceptionLog::IsFatal(std::uint32_t kind) const {
  // kindMemory is 0, so no mask could ever select it; it needs its own comparison.
  return kind == kindMemory || (kind & GetFatalMask()) != 0;
}

void CExceptionLog::Handle(const CException& e) {
  const std::uint32_t kind = Classify(e);
  // kindNotHandled must be ruled out first, since its bits 0xF000 could overlap a fatal mask.
  if (kind == kindNotHandled || !IsFatal(kind)) return;
  bool freed = false;
  try {
    freed = FreeCachedWindows();
  } catch (...) {
    // Failing while recovering leaves nothing to try.
    freed = false;
  }
  if (!freed) TerminateProgram();
}

CExceptionLog* GetExceptionLog(std::uint32_t logMask, std::uint32_t fatalMask) {
  CExceptionLog& log = Instance();
  log.SetMasks(logMask, fatalMask);
  return &log;
}

void LogException(const CException& e) { Instance().Handle(e); }

void ReportExceptionBox(const CException& e) {
  IShellServices* shell = GetShellServices();
  if (shell == nullptr) return;
  // Once windows were freed, no message appears and the run goes on.
  if (shell->FreeCachedWindows()) return;
  shell->MessageBoxText(CString(e.GetErrorMessage(kMaxReportLength)), kReportBoxStyle, nullptr);
  shell->RequestStopRun();
}

ExceptionTerminateFn SetExceptionTerminateForTests(ExceptionTerminateFn fn) {
  return g_terminateOverride.exchange(fn);
}
