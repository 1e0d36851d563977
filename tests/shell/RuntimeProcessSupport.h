// The built runtime program as a child process, for the tests that try the
// program as a user starts it: where the build put it, a program directory
// of its own holding a copy of it, and the child started, watched and
// ended with SIGTERM. Every wait is bounded.
#pragma once

#include <dirent.h>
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
#include <utility>
#include <vector>

namespace runtime_process {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// The folder of the test program, where the build puts the runtime and the
// default skin.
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

// A fresh folder under /tmp holding a copy of the built runtime: the program
// directory is the folder of the program file. Removed with everything in
// it at the end.
class ProgramFolder {
public:
  ProgramFolder() {
    char pattern[] = "/tmp/vexoprogramXXXXXX";
    if (mkdtemp(pattern) != nullptr) m_dir = pattern;
  }
  ~ProgramFolder() {
    std::error_code ec;
    if (!m_dir.empty()) fs::remove_all(m_dir, ec);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  // False when the build has no runtime beside the test program or the
  // copy fails.
  bool CopyRuntime() {
    const fs::path built = BuildDir() / "vexo_runtime";
    std::error_code ec;
    if (m_dir.empty() || !fs::exists(built, ec)) return false;
    return fs::copy_file(built, Program(), fs::copy_options::overwrite_existing, ec) && !ec;
  }
  const fs::path& Path() const { return m_dir; }
  fs::path Program() const { return m_dir / "vexo_runtime"; }

private:
  fs::path m_dir;
};

// The runtime as a child process, on the SDL video driver given (offscreen:
// no display needed).
class RuntimeProcess {
public:
  explicit RuntimeProcess(std::string videoDriver = "offscreen") : m_videoDriver(std::move(videoDriver)) {}
  RuntimeProcess(const RuntimeProcess&) = delete;
  RuntimeProcess& operator=(const RuntimeProcess&) = delete;
  ~RuntimeProcess() {
    if (m_pid > 0) Stop(Millis(5000));
  }

  bool Start(const fs::path& program, const std::vector<std::string>& args) {
    m_pid = fork();
    if (m_pid < 0) return false;
    if (m_pid == 0) {
      setenv("SDL_VIDEODRIVER", m_videoDriver.c_str(), 1);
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

private:
  int ExitCode() const { return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1; }

  std::string m_videoDriver;
  pid_t m_pid = -1;
  int m_status = 0;
  bool m_ended = false;
};

}  // namespace runtime_process
