/*
 * Checks how exceptions are sorted by a log mask and a fatal mask, and what follows from the
 * result. LogException ignores kinds that are not fatal; for fatal ones it asks the shell to free
 * cached windows and ends the program if that brings nothing. The log object and its masks, the
 * shell and the termination hook are shared state, so the fixture resets masks and hook around its
 * tests and CShellServicesScope installs a FakeShell per test. Because the hook merely counts,
 * execution returns to the test after a fatal case.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "common/ExceptionPolicy.h"
#include "common/ShellServices.h"
#include "os/Exceptions.h"

namespace {

class FakeShell : public IShellServices {
public:
  bool FreeCachedWindows() override {
    // Counted before the throw, so an attempt that fails still shows up in freeCalls.
    ++freeCalls;
    if (throwOnFree) throw std::runtime_error("freeing failed");
    return freeResult;
  }
  void RequestStopRun() override { ++stopRequests; }
  int MessageBoxRes(UINT, UINT, HWND) override { return 1; }
  int MessageBoxText(const CString& text, UINT, HWND) override {
    boxTexts.push_back(text.str());
    return 1;
  }

  bool freeResult = false;
  bool throwOnFree = false;
  int freeCalls = 0;
  int stopRequests = 0;
  std::vector<std::string> boxTexts;
};

// The hook is a plain function without arguments, so its count has to live outside the fixture.
// SetUp sets it to 0 for the next test.
int g_terminations = 0;
void CountTermination() { ++g_terminations; }

class ExceptionPolicyTest : public ::testing::Test {
protected:
  void SetUp() override {
    g_terminations = 0;
    // GetExceptionLog also stores the masks it is given. This call both fetches the shared object
    // and sets the starting state: log mask 767, nothing marked fatal.
    m_log = GetExceptionLog(767, 0);
    m_previousTerminate = SetExceptionTerminateForTests(&CountTermination);
  }
  // The log object is shared between tests, so masks changed by one test would otherwise leak into
  // the next.
  void TearDown() override {
    SetExceptionTerminateForTests(m_previousTerminate);
    GetExceptionLog(767, 0);
  }

  CExceptionLog* m_log = nullptr;
  FakeShell m_shell;

private:
  ExceptionTerminateFn m_previousTerminate = nullptr;
};

// One kind derived from a known kind, and one known to no mask bit, for ClassifyByMask.
class CDerivedFileException : public CFileException {};
class COtherException : public CException {};

TEST_F(ExceptionPolicyTest, FileExceptionIsIgnored) {
  CShellServicesScope scope(&m_shell);
  LogException(CFileException(CFileException::fileNotFound, 2, "a.dat"));
  EXPECT_EQ(m_shell.freeCalls, 0);
  EXPECT_EQ(g_terminations, 0);
}

TEST_F(ExceptionPolicyTest, OutOfMemoryWithCachedWindowsFreedContinues) {
  CShellServicesScope scope(&m_shell);
  m_shell.freeResult = true;
  LogException(CMemoryException());
  EXPECT_EQ(m_shell.freeCalls, 1);
  EXPECT_EQ(g_terminations, 0);
}

TEST_F(ExceptionPolicyTest, OutOfMemoryWithNothingFreedEndsTheProgram) {
  CShellServicesScope scope(&m_shell);
  m_shell.freeResult = false;
  LogException(CMemoryException());
  EXPECT_EQ(m_shell.freeCalls, 1);
  EXPECT_EQ(g_terminations, 1);
}

TEST_F(ExceptionPolicyTest, OutOfMemoryWithoutAShellEndsTheProgram) {
  // With no shell there is nothing to ask for memory, so the failure goes straight to termination.
  CShellServicesScope scope(nullptr);
  LogException(CMemoryException());
  EXPECT_EQ(g_terminations, 1);
}

// The exception thrown by the shell must not leave LogException. It counts as nothing freed, so
// termination follows once.
TEST_F(ExceptionPolicyTest, FailureWhileFreeingEndsTheProgram) {
  CShellServicesScope scope(&m_shell);
  m_shell.throwOnFree = true;
  LogException(CMemoryException());
  EXPECT_EQ(m_shell.freeCalls, 1);
  EXPECT_EQ(g_terminations, 1);
}

// Classify returns the bit of the exception's kind if the log mask has it, and 0xF000 if not. Out
// of memory gives 0 whatever the mask. A derived file exception gets the bit of its base, 4.
TEST_F(ExceptionPolicyTest, ClassifyByMask) {
  struct Case {
    const CException& e;
    std::uint32_t with767;
    std::uint32_t withMask0;
  };
  const CMemoryException memory;
  const CNotSupportedException notSupported;
  const CArchiveException archive;
  const CFileException file;
  const CDerivedFileException derivedFile;
  const CResourceException resource;
  const COleException ole;
  const COleDispatchException dispatch;
  const CUserException user;
  const COtherException other;
  const Case cases[] = {
      {memory, 0, 0},           {notSupported, 1, 0xF000}, {archive, 2, 0xF000},
      {file, 4, 0xF000},        {derivedFile, 4, 0xF000},  {resource, 8, 0xF000},
      {ole, 16, 0xF000},        {dispatch, 64, 0xF000},    {user, 128, 0xF000},
      {other, 0xF000, 0xF000},
  };
  for (const Case& c : cases) {
    // Called for its effect: m_log points to the same object, so the new masks apply to the next
    // Classify.
    GetExceptionLog(767, 0);
    EXPECT_EQ(m_log->Classify(c.e), c.with767) << typeid(c.e).name();
    GetExceptionLog(0, 0);
    EXPECT_EQ(m_log->Classify(c.e), c.withMask0) << typeid(c.e).name();
  }
  // A mask without the file bit leaves file exceptions unhandled.
  GetExceptionLog(767 & ~4u, 0);
  EXPECT_EQ(m_log->Classify(file), 0xF000u);
}

// With log mask 0 these three kinds classify as 0xF000, and that result is not fatal even though
// the fatal mask has its bits set. The shell is therefore first asked when memory runs out.
TEST_F(ExceptionPolicyTest, WithMaskZeroOnlyOutOfMemoryIsHandled) {
  CShellServicesScope scope(&m_shell);
  GetExceptionLog(0, 0xFFFFFFFF);
  LogException(CFileException());
  LogException(CArchiveException());
  LogException(CUserException());
  EXPECT_EQ(m_shell.freeCalls, 0);
  LogException(CMemoryException());
  EXPECT_EQ(m_shell.freeCalls, 1);
  EXPECT_EQ(g_terminations, 1);
}

// Kind 0, out of memory, is fatal even with fatal mask 0. Other kinds need their bit: mask 4 makes
// file exceptions fatal and leaves 2 alone.
TEST_F(ExceptionPolicyTest, FatalMaskMakesHandledKindsFatal) {
  EXPECT_TRUE(m_log->IsFatal(0));
  EXPECT_FALSE(m_log->IsFatal(4));
  EXPECT_FALSE(m_log->IsFatal(0xF000));
  GetExceptionLog(767, 4);
  EXPECT_TRUE(m_log->IsFatal(4));
  EXPECT_FALSE(m_log->IsFatal(2));

  CShellServicesScope scope(&m_shell);
  m_shell.freeResult = true;
  // A file exception now takes the same way as out of memory: windows are freed, and since that
  // succeeds the program goes on.
  LogException(CFileException());
  EXPECT_EQ(m_shell.freeCalls, 1);
  EXPECT_EQ(g_terminations, 0);
}

TEST_F(ExceptionPolicyTest, GetExceptionLogReturnsOneObjectAndStoresMasks) {
  CExceptionLog* a = GetExceptionLog(1, 2);
  CExceptionLog* b = GetExceptionLog(767, 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b->GetLogMask(), 767u);
  EXPECT_EQ(b->GetFatalMask(), 0u);
}

TEST_F(ExceptionPolicyTest, ReportBoxShowsTheMessageAndStopsTheRun) {
  CShellServicesScope scope(&m_shell);
  ReportExceptionBox(COleDispatchException(std::string(300, 'm')));
  ASSERT_EQ(m_shell.boxTexts.size(), 1u);
  // Of the 300 characters the box shows the first 255.
  EXPECT_EQ(m_shell.boxTexts[0], std::string(255, 'm'));
  EXPECT_EQ(m_shell.stopRequests, 1);
  EXPECT_EQ(g_terminations, 0);
}

// A successful freeing replaces the message: no box and no stop request. A file exception gets
// this attempt although the fatal mask is 0, unlike in LogException.
TEST_F(ExceptionPolicyTest, ReportBoxIsQuietWhenWindowsWereFreed) {
  CShellServicesScope scope(&m_shell);
  m_shell.freeResult = true;
  ReportExceptionBox(CFileException());
  EXPECT_EQ(m_shell.freeCalls, 1);
  EXPECT_TRUE(m_shell.boxTexts.empty());
  EXPECT_EQ(m_shell.stopRequests, 0);
}

TEST(ExceptionPolicyDeathTest, RealTerminationAborts) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The statement runs in a child process, so the abort and the changes to hook and shell do not
  // reach the other tests. The null hook selects the real termination, and the null shell makes
  // sure that freeing cannot avert it.
  EXPECT_DEATH(
      {
        SetExceptionTerminateForTests(nullptr);
        SetShellServices(nullptr);
        LogException(CMemoryException());
      },
      "");
}

}  // namespace
