// The built runtime program started as a child process in a program
// directory of its own (the folder of the program file: tests run a copy),
// for the tests that try the real program from outside. The screen is SDL's
// driver of the caller's choice ("x11" under Xvfb, "offscreen" headless);
// standard output and standard error can go to a file, where the tests read
// what the program says.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace runtime_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// The folder of the test program, where the build puts the runtime, the
// link client and the default skin.
inline fs::path BuildDir() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

inline bool WaitFor(const std::function<bool()>& condition, Millis limit) {
  const auto deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(Millis(20));
  }
  return true;
}

class RuntimeProcess {
public:
  RuntimeProcess() = default;
  RuntimeProcess(const RuntimeProcess&) = delete;
  RuntimeProcess& operator=(const RuntimeProcess&) = delete;
  ~RuntimeProcess() {
    if (m_pid > 0) Stop(Millis(5000));
  }

  // Standard output and error go to `outputFile` when one is named.
  bool Start(const fs::path& program, const std::vector<std::string>& args, const char* videoDriver = "x11",
             const fs::path& outputFile = fs::path()) {
    m_pid = fork();
    if (m_pid < 0) return false;
    if (m_pid == 0) {
      setenv("SDL_VIDEODRIVER", videoDriver, 1);
      if (!outputFile.empty()) {
        const int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
          dup2(fd, STDOUT_FILENO);
          dup2(fd, STDERR_FILENO);
        }
      }
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(program.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    return true;
  }
  pid_t Pid() const { return m_pid; }
  bool Running() {
    if (m_pid <= 0 || m_ended) return false;
    const pid_t got = waitpid(m_pid, &m_status, WNOHANG);
    if (got == m_pid) m_ended = true;
    return !m_ended;
  }
  // The exit code once the program has ended by itself within the time;
  // -1 when it is still running or ended by a signal.
  int WaitExit(Millis limit) {
    if (!WaitFor([&] { return !Running(); }, limit)) return -1;
    m_pid = -1;
    return ExitCode();
  }
  // SIGTERM, then the exit code; -1 when it had to be killed.
  int Stop(Millis limit = Millis(10000)) {
    if (m_pid <= 0) return -1;
    if (Running()) kill(m_pid, SIGTERM);
    const bool ended = WaitFor([&] { return !Running(); }, limit);
    if (!ended) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &m_status, 0);
    }
    m_pid = -1;
    return ended ? ExitCode() : -1;
  }
  // The number of threads of the process (0 once it is gone).
  int ThreadCount() const {
    const std::string path = "/proc/" + std::to_string(m_pid) + "/task";
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return 0;
    int count = 0;
    while (const dirent* e = readdir(dir)) count += e->d_name[0] != '.' ? 1 : 0;
    closedir(dir);
    return count;
  }

  // The thread count once it has held still for 400 ms (0 when it did not
  // settle within the time).
  int SettledThreadCount(Millis limit) const {
    const auto deadline = Clock::now() + limit;
    int last = ThreadCount();
    auto since = Clock::now();
    while (Clock::now() < deadline) {
      std::this_thread::sleep_for(Millis(25));
      const int now = ThreadCount();
      if (now != last) {
        last = now;
        since = Clock::now();
      } else if (Clock::now() - since >= Millis(400)) {
        return now;
      }
    }
    return 0;
  }

private:
  int ExitCode() const { return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1; }

  pid_t m_pid = -1;
  int m_status = 0;
  bool m_ended = false;
};

}  // namespace runtime_test
