// The built runtime program as a child process of a test: started with a
// video driver of the test's choice (the X display, or SDL's offscreen
// driver), its standard output and error optionally going to a file where
// the test reads what the program says, and ended by the test or by itself. BuildDir is where the build puts the runtime and the
// default skin; a program directory of its own is a fresh folder holding a
// copy of the program (the program directory is the program file's folder).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "support/ScopedTempDir.h"

namespace runtime_process {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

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

inline std::string ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the program said, less the line naming where its host link listens
// (its port is the system's choice in a program directory of the tests).
inline std::string WithoutLinkAddress(const std::string& output) {
  static const std::string kLinkLine = "vexo_runtime: host link on ";
  std::string kept;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    end = end == std::string::npos ? output.size() : end + 1;
    if (output.compare(at, kLinkLine.size(), kLinkLine) != 0) kept.append(output, at, end - at);
    at = end;
  }
  return kept;
}

inline std::string ReadMessages(const fs::path& file) { return WithoutLinkAddress(ReadWhole(file)); }

// The port of the line "vexo_runtime: host link on TCP 127.0.0.1:<port>"
// in the program's output; 0 while there is none.
inline std::uint16_t HostLinkPort(const fs::path& output) {
  const std::string text = ReadWhole(output);
  const std::string mark = "host link on TCP 127.0.0.1:";
  const size_t at = text.find(mark);
  if (at == std::string::npos) return 0;
  return static_cast<std::uint16_t>(std::atoi(text.c_str() + at + mark.size()));
}

// A fresh folder with a copy of the built runtime, removed again at the end.
// Its "System.ini" lets the system choose the host link's port, so that
// runtimes of tests running side by side never meet on one port.
class ProgramDirectory {
public:
  ProgramDirectory() : m_dir(m_temp.Path()) {
    std::error_code ec;
    fs::copy_file(BuildDir() / "vexo_runtime", m_dir / "vexo_runtime", ec);
    std::ofstream(m_dir / "System.ini", std::ios::binary) << "[HostLink]\r\nPort=0\r\n";
    m_ready = !ec;
  }
  ProgramDirectory(const ProgramDirectory&) = delete;
  ProgramDirectory& operator=(const ProgramDirectory&) = delete;

  // False when the runtime is not built beside the test program.
  bool Ready() const { return m_ready; }
  const fs::path& Path() const { return m_dir; }
  fs::path Program() const { return m_dir / "vexo_runtime"; }
  fs::path File(const std::string& name) const { return m_dir / name; }

private:
  ScopedTempDir m_temp{"vexo_runtime_dir_"};
  fs::path m_dir;
  bool m_ready = false;
};

class RuntimeProcess {
public:
  RuntimeProcess() = default;
  RuntimeProcess(const RuntimeProcess&) = delete;
  RuntimeProcess& operator=(const RuntimeProcess&) = delete;
  ~RuntimeProcess() {
    if (m_pid > 0) Stop(Millis(5000));
  }

  // An environment variable the program is started with (before Start).
  void SetEnv(const std::string& name, const std::string& value) { m_env.emplace_back(name, value); }

  // Starts the program with SDL's video driver `driver`; with a file named,
  // its standard output and error go there.
  bool Start(const fs::path& program, const std::vector<std::string>& args, const char* driver = "x11",
             const fs::path& stderrFile = fs::path()) {
    // The file is emptied before the child exists, so that a caller reading
    // it at once never sees what an earlier process wrote there.
    if (!stderrFile.empty()) {
      const int fd = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0) ::close(fd);
    }
    m_pid = fork();
    if (m_pid < 0) return false;
    if (m_pid == 0) {
      setenv("SDL_VIDEODRIVER", driver, 1);
      for (const auto& variable : m_env) setenv(variable.first.c_str(), variable.second.c_str(), 1);
      if (!stderrFile.empty()) {
        const int fd = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
          ::dup2(fd, STDOUT_FILENO);
          ::dup2(fd, STDERR_FILENO);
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
  std::vector<std::pair<std::string, std::string>> m_env;
};

}  // namespace runtime_process
