// Starts the built runtime program headless in a program directory of its
// own and ends it with SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "RuntimeProcess.h"
#include "support/ScopedTempDir.h"

namespace {

namespace fs = std::filesystem;

fs::path RuntimeBinary() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return self.parent_path() / "vexo_runtime";
}

bool HasSize(const fs::path& file, std::uintmax_t size) {
  std::error_code ec;
  return fs::file_size(file, ec) == size && !ec;
}

TEST(RuntimeAppSmokeTest, StartsHeadlessOpensDisksAndEndsOnSigterm) {
  const fs::path binary = RuntimeBinary();
  if (!fs::exists(binary)) GTEST_SKIP() << "vexo_runtime is not built next to the test program";

  const ScopedTempDir temp("runtimesmoke");
  const fs::path dir = temp.Path();
  // The program directory is the folder of the program file: run a copy.
  const fs::path copy = dir / "vexo_runtime";
  fs::copy_file(binary, copy);
  // The host link on a free port: another runtime may hold the default.
  std::ofstream(dir / "System.ini", std::ios::binary) << "[HostLink]\r\nPort=0\r\n";

  const fs::path output = dir / "output.txt";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) dup2(fd, STDERR_FILENO);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    execl(copy.c_str(), copy.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }

  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  bool ready = false;
  // Ready once the disks have their sizes and the main window is up (the
  // host link is reported right after it is made).
  while (Clock::now() < deadline) {
    if (HasSize(dir / "VexoE.Dat", 8388608u) && HasSize(dir / "SysInfo.Dat", 1048576u) && runtime_process::HostLinkPort(output) != 0) {
      ready = true;
      break;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) break;  // ended early
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(ready);
  kill(pid, SIGTERM);

  int status = 0;
  pid_t ended = 0;
  const auto exitDeadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < exitDeadline && (ended = waitpid(pid, &status, WNOHANG)) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (ended != pid) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "the runtime did not end within 10 s of SIGTERM";
  } else {
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
