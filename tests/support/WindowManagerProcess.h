// A window manager (openbox, as a desktop runs one) on the test's X display,
// started as a child process by a real-window test and ended with it, so
// that the test sees the runtime's windows as a managed desktop shows them:
// a click raises the clicked window and gives it the keyboard. Include it
// last: it brings the X headers (XClient.h), which define macros.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "support/WaitUntil.h"
#include "support/XClient.h"

class WindowManagerProcess {
public:
  // The program is looked for on the PATH.
  static constexpr const char* kProgram = "openbox";

  WindowManagerProcess() = default;
  WindowManagerProcess(const WindowManagerProcess&) = delete;
  WindowManagerProcess& operator=(const WindowManagerProcess&) = delete;
  ~WindowManagerProcess() { Stop(); }

  // Whether the program is installed.
  static bool Installed() {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t at = 0;
    while (at <= dirs.size()) {
      size_t end = dirs.find(':', at);
      if (end == std::string::npos) end = dirs.size();
      const std::string file = dirs.substr(at, end - at) + "/" + kProgram;
      if (end > at && access(file.c_str(), X_OK) == 0) return true;
      at = end + 1;
    }
    return false;
  }

  // Starts the manager on the display of DISPLAY and waits (up to the
  // limit) until it manages the screen; false when it did not.
  bool Start(XClient& x, std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) {
    if (m_pid > 0 || !x.Ready()) return false;
    m_pid = fork();
    if (m_pid < 0) return false;
    if (m_pid == 0) {
      // Nothing of the test process goes with it: no signal it blocks, no
      // descriptor it holds (its display connections among them), and no
      // output into the test's.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      // It ends with the test process, should that end without stopping it,
      // so that the next test on the display meets no manager.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int quiet = ::open("/dev/null", O_RDWR);
      if (quiet >= 0) {
        ::dup2(quiet, STDIN_FILENO);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
      }
      for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) ::close(fd);
      // No session manager: the test's display has none.
      execlp(kProgram, kProgram, "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The manager takes the selection first and sets up its screen after
    // it; a window mapped in between may stay unmapped. Its desktop
    // geometry on the root window is published once that set-up is done.
    return WaitUntil([&] { return !Running() || (x.HasWindowManager() && x.PropertyItem(x.Root(), "_NET_DESKTOP_GEOMETRY") != 0); },
                     static_cast<int>(limit.count())) &&
           Running();
  }

  bool Running() {
    if (m_pid <= 0) return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) m_pid = -1;
    return m_pid > 0;
  }

  // Ends the manager (SIGTERM, SIGKILL after five seconds) and waits until
  // the screen is unmanaged, so that the next test meets a bare display.
  void Stop(XClient* x = nullptr) {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      if (!WaitUntil([&] { return !Running(); }, 5000) && m_pid > 0) {
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
      }
    }
    if (x != nullptr && x->Ready()) WaitUntil([&] { return !x->HasWindowManager(); }, 5000);
  }

private:
  pid_t m_pid = -1;
};
