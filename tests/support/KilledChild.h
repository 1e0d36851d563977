// A writer process killed without warning, for durability tests: the child
// does its work, reports a count through a pipe and waits; the parent reads
// the count, kills the child with SIGKILL and reaps it. Header only.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

struct KilledChild {
  bool reported = false;    // the count came within the wait
  std::int32_t count = -1;  // what the child reported
  bool reaped = false;      // waitpid returned the child
  int status = 0;           // its wait status (WIFSIGNALED after the kill)
};

// The end of a child's work: reports `count` to the parent, then waits for
// the parent's SIGKILL. A child whose report cannot be written ends with
// 120; the parent then kills nothing and sees the status.
[[noreturn]] inline void ReportAndAwaitKill(int reportFd, std::int32_t count) {
  if (::write(reportFd, &count, sizeof count) != static_cast<ssize_t>(sizeof count)) ::_exit(120);
  for (;;) ::pause();
}

// Forks; the child runs `child(reportFd)`, which ends with _exit or
// ReportAndAwaitKill. The child is killed with the parent if that goes
// first. The parent waits up to `limitMs` for the count, then kills the
// child.
template <typename Child>
KilledChild RunAndKill(Child&& child, int limitMs = 60000) {
  KilledChild result;
  int fds[2];
  if (::pipe(fds) != 0) return result;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return result;
  }
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(fds[0]);
    child(fds[1]);
    ::_exit(127);
  }
  ::close(fds[1]);
  pollfd wait{fds[0], POLLIN, 0};
  result.reported = ::poll(&wait, 1, limitMs) == 1 &&
                    ::read(fds[0], &result.count, sizeof result.count) == static_cast<ssize_t>(sizeof result.count);
  ::close(fds[0]);
  ::kill(pid, SIGKILL);
  result.reaped = ::waitpid(pid, &result.status, 0) == pid;
  return result;
}
