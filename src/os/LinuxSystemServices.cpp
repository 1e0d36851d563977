#include "os/LinuxSystemServices.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "os/CommandLine.h"
#include "os/Encoding.h"
#include "os/Messages.h"
#include "os/Path.h"

extern char** environ;

namespace {

constexpr UINT kWmKeyDown = 0x0100;
constexpr UINT kWmKeyUp = 0x0101;
constexpr UINT kWmSysKeyDown = 0x0104;
constexpr UINT kWmSysKeyUp = 0x0105;
constexpr BYTE kVkMenu = 18;  // Alt

// How often a wait for a child looks at it.
constexpr auto kPollStep = std::chrono::milliseconds(5);
// How long a killed child is waited for before it is left to the system.
constexpr auto kKillWait = std::chrono::seconds(5);

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasFolderPart(const CString& program) {
  const std::string& s = program.str();
  if (s.size() >= 2 && s[1] == ':') return true;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
      ++i;
    } else if (IsSeparator(s[i])) {
      return true;
    }
  }
  return false;
}

// The name without a ".exe" or ".com" at its end; empty when it has none.
CString WithoutProgramExtension(const CString& name) {
  if (name.GetLength() > 4) {
    const CString ext = name.Right(4);
    if (ext.CompareNoCase(".exe") == 0 || ext.CompareNoCase(".com") == 0) {
      return name.Left(name.GetLength() - 4);
    }
  }
  return CString();
}

bool IsExecutableFile(const std::string& native) {
  struct stat st;
  return !native.empty() && ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(native.c_str(), X_OK) == 0;
}

// The executable for a system path, trying the name without its program
// extension second.
std::string ExecutableFor(const CString& path) {
  std::string native = ToNativePath(path);
  if (IsExecutableFile(native)) return native;
  const CString bare = WithoutProgramExtension(path);
  if (!bare.IsEmpty()) {
    native = ToNativePath(bare);
    if (IsExecutableFile(native)) return native;
  }
  return std::string();
}

// Spawn attributes: a process group of its own, no blocked signals, default
// handling of every signal.
class CSpawnAttributes {
public:
  CSpawnAttributes() {
    m_ok = ::posix_spawnattr_init(&m_attr) == 0;
    if (!m_ok) return;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    m_ok = ::posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                   POSIX_SPAWN_SETSIGDEF) == 0 &&
           ::posix_spawnattr_setpgroup(&m_attr, 0) == 0 && ::posix_spawnattr_setsigmask(&m_attr, &none) == 0 &&
           ::posix_spawnattr_setsigdefault(&m_attr, &all) == 0;
  }
  ~CSpawnAttributes() { ::posix_spawnattr_destroy(&m_attr); }
  CSpawnAttributes(const CSpawnAttributes&) = delete;
  CSpawnAttributes& operator=(const CSpawnAttributes&) = delete;

  bool Ok() const { return m_ok; }
  const posix_spawnattr_t* Get() const { return &m_attr; }

private:
  posix_spawnattr_t m_attr;
  bool m_ok = false;
};

// The child gets standard input, output and error, and no other descriptor
// of the runtime.
class CSpawnFileActions {
public:
  CSpawnFileActions() {
    m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0;
    if (m_ok) m_ok = ::posix_spawn_file_actions_addclosefrom_np(&m_actions, 3) == 0;
  }
  ~CSpawnFileActions() { ::posix_spawn_file_actions_destroy(&m_actions); }
  CSpawnFileActions(const CSpawnFileActions&) = delete;
  CSpawnFileActions& operator=(const CSpawnFileActions&) = delete;

  bool Ok() const { return m_ok; }
  const posix_spawn_file_actions_t* Get() const { return &m_actions; }

private:
  posix_spawn_file_actions_t m_actions;
  bool m_ok = false;
};

// "Name:   1234 kB" lines of /proc/meminfo, in bytes.
bool ReadMemInfo(std::uint64_t& total, std::uint64_t& available, std::uint64_t& swapTotal,
                 std::uint64_t& swapFree) {
  std::FILE* f = std::fopen("/proc/meminfo", "re");
  if (!f) return false;
  int found = 0;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    char name[64];
    unsigned long long kb = 0;
    if (std::sscanf(line, "%63[^:]: %llu", name, &kb) != 2) continue;
    const std::uint64_t bytes = static_cast<std::uint64_t>(kb) * 1024u;
    if (std::strcmp(name, "MemTotal") == 0) {
      total = bytes;
      found |= 1;
    } else if (std::strcmp(name, "MemAvailable") == 0) {
      available = bytes;
      found |= 2;
    } else if (std::strcmp(name, "SwapTotal") == 0) {
      swapTotal = bytes;
    } else if (std::strcmp(name, "SwapFree") == 0) {
      swapFree = bytes;
    }
  }
  std::fclose(f);
  return (found & 3) == 3;
}

// Bytes of address space the process uses now.
std::uint64_t AddressSpaceInUse() {
  std::FILE* f = std::fopen("/proc/self/statm", "re");
  if (!f) return 0;
  unsigned long long pages = 0;
  const bool ok = std::fscanf(f, "%llu", &pages) == 1;
  std::fclose(f);
  return ok ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

}  // namespace

// ------------------------------------------------------------------ keys

void CLinuxSystemServices::SetOwnWindows(IOwnWindows* windows) {
  m_windows.store(windows, std::memory_order_release);
}

void CLinuxSystemServices::SendKeyEvent(BYTE virtualKey, bool keyUp, bool extended) {
  IOwnWindows* windows = m_windows.load(std::memory_order_acquire);
  HWND target = windows ? windows->GetKeyboardWindow() : nullptr;
  if (!target) target = GetMainWindowTarget();
  if (virtualKey == kVkMenu) m_altDown.store(!keyUp, std::memory_order_relaxed);
  const bool alt = m_altDown.load(std::memory_order_relaxed) || virtualKey == kVkMenu;
  if (!target) return;
  // lParam: repeat count 1, scan code 0, the extended-key bit, the context
  // bit while Alt is held, and for a release the previous-state and
  // transition bits.
  std::uint32_t bits = 1;
  if (extended) bits |= 1u << 24;
  if (alt) bits |= 1u << 29;
  if (keyUp) bits |= (1u << 30) | (1u << 31);
  UINT message = keyUp ? kWmKeyUp : kWmKeyDown;
  if (alt) message = keyUp ? kWmSysKeyUp : kWmSysKeyDown;
  PostMessage(target, message, static_cast<WPARAM>(virtualKey),
              static_cast<LPARAM>(static_cast<std::int32_t>(bits)));
}

// ---------------------------------------------------------------- programs

std::string ResolveProgramPath(const CString& program) {
  if (program.IsEmpty()) return std::string();
  if (HasFolderPart(program)) return ExecutableFor(program);
  // A bare name: the program directory first, then PATH.
  std::string found = ExecutableFor(GetProgramDirectory() + "\\" + program);
  if (!found.empty()) return found;
  const char* path = std::getenv("PATH");
  if (!path) return std::string();
  const std::string name = GbkToUtf8(program.str());
  const CString bare = WithoutProgramExtension(program);
  const std::string bareName = bare.IsEmpty() ? std::string() : GbkToUtf8(bare.str());
  std::string dirs(path);
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    const std::string dir = dirs.substr(start, colon - start);
    start = colon + 1;
    // An empty entry would mean the working directory: never searched.
    if (dir.empty() || dir[0] != '/') continue;
    for (const std::string* n : {&name, &bareName}) {
      if (n->empty()) continue;
      const std::string candidate = dir + "/" + *n;
      if (IsExecutableFile(candidate)) return candidate;
    }
  }
  return std::string();
}

bool CLinuxSystemServices::StartProgram(const CString& commandLine, int /*showCommand*/) {
  const std::vector<std::string> args = SplitCommandLine(commandLine.str());
  if (args.empty() || args[0].empty()) return false;
  const CString program(args[0]);
  const std::string path = ResolveProgramPath(program);
  if (path.empty()) return false;

  std::vector<std::string> utf8;
  utf8.reserve(args.size());
  for (const std::string& a : args) utf8.push_back(GbkToUtf8(a));
  std::vector<char*> argv;
  argv.reserve(utf8.size() + 1);
  for (std::string& a : utf8) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  CSpawnAttributes attributes;
  CSpawnFileActions actions;
  if (!attributes.Ok() || !actions.Ok()) return false;
  pid_t pid = 0;
  if (::posix_spawn(&pid, path.c_str(), actions.Get(), attributes.Get(), argv.data(), environ) != 0) {
    return false;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  ReapEndedLocked();
  m_children.push_back(Child{pid, LastPathComponent(program)});
  return true;
}

int CLinuxSystemServices::GetChildCount() {
  std::lock_guard<std::mutex> lock(m_lock);
  ReapEndedLocked();
  return static_cast<int>(m_children.size());
}

void CLinuxSystemServices::ReapEndedLocked() {
  for (size_t i = 0; i < m_children.size();) {
    int status = 0;
    const pid_t r = ::waitpid(m_children[i].pid, &status, WNOHANG);
    // Ended (reaped now), or no longer ours to wait for: in both cases the
    // id must not be signalled any more.
    if (r == m_children[i].pid || (r < 0 && errno == ECHILD)) {
      m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

bool CLinuxSystemServices::IsChildLocked(pid_t pid) const {
  for (const Child& c : m_children) {
    if (c.pid == pid) return true;
  }
  return false;
}

// ----------------------------------------------------------------- closing

BOOL PostCloseToProcessWindow(HWND hwnd, DWORD processId) {
  // Every window of the core belongs to the runtime's own process.
  if (processId == static_cast<DWORD>(::getpid())) PostMessage(hwnd, WM_CLOSE, 0, 0);
  return TRUE;
}

bool CLinuxSystemServices::FindWindowProcess(const CString& title, DWORD& processId) {
  if (IOwnWindows* windows = m_windows.load(std::memory_order_acquire)) {
    if (windows->FindTopLevelWindow(title)) {
      processId = static_cast<DWORD>(::getpid());
      return true;
    }
  }
  if (title.IsEmpty()) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  ReapEndedLocked();
  for (const Child& c : m_children) {
    if (c.program == title || WithoutProgramExtension(c.program) == title) {
      processId = static_cast<DWORD>(c.pid);
      return true;
    }
  }
  return false;
}

void CLinuxSystemServices::CloseOwnWindows() {
  IOwnWindows* windows = m_windows.load(std::memory_order_acquire);
  if (!windows) return;
  std::vector<HWND> all;
  windows->GetTopLevelWindows(all);
  const DWORD self = static_cast<DWORD>(::getpid());
  for (HWND hwnd : all) {
    if (!PostCloseToProcessWindow(hwnd, self)) break;
  }
}

int CLinuxSystemServices::CloseProcessGently(DWORD processId, DWORD timeoutMs) {
  if (processId == 0) return CLOSE_PROCESS_FAILED;
  if (processId == static_cast<DWORD>(::getpid())) {
    // The runtime cannot wait for its own end, and is never killed: its
    // windows are asked to close, which ends it the orderly way.
    CloseOwnWindows();
    return CLOSE_PROCESS_FAILED;
  }
  return CloseChild(static_cast<pid_t>(processId), timeoutMs);
}

int CLinuxSystemServices::CloseChild(pid_t pid, DWORD timeoutMs) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    ReapEndedLocked();
    if (!IsChildLocked(pid)) return CLOSE_PROCESS_FAILED;
    ::kill(pid, SIGTERM);
  }
  // The child counts as ended as soon as it is no longer in the list: this
  // wait, or another thread's reaping, took it.
  auto ended = [&] {
    std::lock_guard<std::mutex> lock(m_lock);
    ReapEndedLocked();
    return !IsChildLocked(pid);
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (ended()) return CLOSE_PROCESS_ENDED;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollStep);
  }
  {
    std::lock_guard<std::mutex> lock(m_lock);
    ReapEndedLocked();
    if (!IsChildLocked(pid)) return CLOSE_PROCESS_ENDED;
    if (::kill(pid, SIGKILL) != 0) return CLOSE_PROCESS_FAILED;
  }
  // Reap it, so that it leaves no zombie behind.
  const auto killDeadline = std::chrono::steady_clock::now() + kKillWait;
  while (!ended() && std::chrono::steady_clock::now() < killDeadline) std::this_thread::sleep_for(kPollStep);
  return CLOSE_PROCESS_TERMINATED;
}

// ------------------------------------------------------------------ memory

bool CLinuxSystemServices::GetMemoryStatus(MemoryStatus& out) {
  std::uint64_t total = 0, available = 0, swapTotal = 0, swapFree = 0;
  if (!ReadMemInfo(total, available, swapTotal, swapFree)) return false;
  MemoryStatus m;
  m.totalPhys = total;
  m.availPhys = available < total ? available : total;
  m.memoryLoad = total ? static_cast<std::uint32_t>((total - m.availPhys) * 100 / total) : 0;
  m.totalPageFile = total + swapTotal;
  m.availPageFile = m.availPhys + swapFree;
  // The address space: the process's limit when it has one, else what the
  // machine can back (physical memory and swap).
  struct rlimit limit {};
  const std::uint64_t inUse = AddressSpaceInUse();
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    m.totalVirtual = static_cast<std::uint64_t>(limit.rlim_cur);
    m.availVirtual = m.totalVirtual > inUse ? m.totalVirtual - inUse : 0;
  } else {
    m.totalVirtual = m.totalPageFile;
    m.availVirtual = m.availPageFile;
  }
  out = m;
  return true;
}

CLinuxSystemServices& GetLinuxSystemServices() {
  static CLinuxSystemServices services;
  return services;
}
