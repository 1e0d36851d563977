// What a running panel costs while nobody touches it, and how quickly it
// answers when somebody does.
//
// The panel: the built runtime program as a child process on SDL's
// offscreen driver, in a program directory of its own (the runtime, the
// default skin, the curve icons and the example's simulated field device),
// with the example project of examples/demo downloaded over its host link
// and its run started. Once the run has settled it is left alone for ten
// seconds, and the process's wake-ups per second (the voluntary and
// involuntary context switches of all its threads, from /proc) and its
// processor time per second (the scheduler's run time of all its threads,
// /proc/<pid>/task/*/schedstat; the tick-based user and system time beside
// it) are reported beside the wake-ups that the run's
// own periods ask for: one per period of every thread that keeps one (the
// ticker's 100 ms and the 100 ms tick it posts to the UI thread, the four
// animation timers and the 1-second timer of the UI thread, the set-point
// run manager's 100 ms tick, the two once-a-second threads, the device's
// collection period on the device timer and on the collection thread, and
// the cyclic strategy's period). The animation periods are read from the
// example's control entry by the runtime's own reader.
//
// VEXO_BENCH_RUNTIME_DIR names another folder to take the runtime from.
//
// The answer: a host-link command (the CPU type query) from a client on
// loopback until its reply, against the same child; and, in this process, a
// click (an SDL mouse-button event pushed by another thread) and a posted
// request (a message posted by another thread) until the handler of an idle
// UI thread runs it, the UI thread pumping with the example's animation
// timers set and the SDL backend on the offscreen driver.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ByteStream.h"
#include "hostlink/HostLinkClient.h"
#include "hostlink/LinkClientTool.h"
#include "os/Messages.h"
#include "os/Sync.h"
#include "os/Thread.h"
#include "shell/CtrlDoc.h"
#include "ui/Input.h"
#include "ui/SdlBackend.h"
#include "ui/Window.h"

namespace {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

constexpr int kIdleSeconds = 10;
// The run's fixed periods (ms): the ticker and the tick it posts to the UI
// thread, the frame's 1-second timer, the set-point run manager's tick and
// the two once-a-second threads.
constexpr double kTickerMs = 100.0;
constexpr double kSecondTimerMs = 1000.0;
constexpr double kSetPointTickMs = 100.0;
constexpr double kOnceASecondMs = 1000.0;
constexpr int kOnceASecondThreads = 2;

std::string ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WaitFor(const std::function<bool()>& condition, Millis limit) {
  const auto deadline = Steady::now() + limit;
  while (!condition()) {
    if (Steady::now() > deadline) return false;
    std::this_thread::sleep_for(Millis(20));
  }
  return true;
}

// ---- /proc ---------------------------------------------------------------------

struct ProcessSample {
  Steady::time_point at;
  std::uint64_t cpuTicks = 0;                     // user and system, all threads
  std::uint64_t runNanoseconds = 0;               // on a processor, all threads (schedstat)
  std::map<int, std::uint64_t> switchesByThread;  // voluntary and involuntary
  std::uint64_t Switches() const {
    std::uint64_t sum = 0;
    for (const auto& t : switchesByThread) sum += t.second;
    return sum;
  }
};

std::uint64_t FieldAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  return at == std::string::npos ? 0 : std::strtoull(text.c_str() + at + key.size(), nullptr, 10);
}

bool SampleProcess(pid_t pid, ProcessSample* out) {
  out->at = Steady::now();
  const std::string base = "/proc/" + std::to_string(pid);
  const std::string stat = ReadWhole(base + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  // After the name: state, then fields 4 on; utime and stime are 14 and 15.
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  std::uint64_t utime = 0;
  std::uint64_t stime = 0;
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (n == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  out->cpuTicks = utime + stime;
  out->switchesByThread.clear();
  out->runNanoseconds = 0;
  DIR* dir = opendir((base + "/task").c_str());
  if (dir == nullptr) return false;
  while (const dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string task = base + "/task/" + e->d_name;
    out->runNanoseconds += std::strtoull(ReadWhole(task + "/schedstat").c_str(), nullptr, 10);
    const std::string status = ReadWhole(task + "/status");
    out->switchesByThread[std::atoi(e->d_name)] =
        FieldAfter(status, "voluntary_ctxt_switches:") + FieldAfter(status, "nonvoluntary_ctxt_switches:");
  }
  closedir(dir);
  return true;
}

// ---- what the run's periods ask for ----------------------------------------------

double PerSecond(double periodMs) { return periodMs > 0.0 ? 1000.0 / periodMs : 0.0; }

// The four animation periods through the runtime's own reader of the
// control entry, with the run start's correction.
double AnimationWakeups(const fs::path& project) {
  const std::string bytes = ReadWhole(project / C0DocCtrl::kEntryName);
  CByteStream stream;
  stream.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  stream.Finish();
  stream.SetMode(0);
  C0DocCtrl doc;
  doc.LoadFromStream(stream);
  doc.CorrectPeriods();
  return PerSecond(doc.m_nRefreshPeriod) + PerSecond(doc.m_nBlinkPeriod1) + PerSecond(doc.m_nBlinkPeriod2) +
         PerSecond(doc.m_nBlinkPeriod3);
}

struct RunPeriods {
  double animation = 0.0;
  double devicePeriodMs = 0.0;
  std::vector<double> strategyPeriodsMs;

  double AskedPerSecond() const {
    double sum = 2 * PerSecond(kTickerMs) + PerSecond(kSecondTimerMs) + PerSecond(kSetPointTickMs) +
                 kOnceASecondThreads * PerSecond(kOnceASecondMs) + animation;
    // The device timer and the collection thread, each once a period.
    sum += 2 * PerSecond(devicePeriodMs);
    for (double p : strategyPeriodsMs) sum += PerSecond(p);
    return sum;
  }
};

// The animation periods come from the example's control entry; its one
// device collects every 200 ms and its one cyclic strategy runs every
// second (scripts/make-example.cpp writes both entries).
RunPeriods ReadRunPeriods(const fs::path& project) {
  RunPeriods periods;
  periods.animation = AnimationWakeups(project);
  periods.devicePeriodMs = 200.0;
  periods.strategyPeriodsMs = {1000.0};
  return periods;
}

// ---- the child runtime -------------------------------------------------------------

class ExampleRun {
public:
  ExampleRun() = default;
  ExampleRun(const ExampleRun&) = delete;
  ExampleRun& operator=(const ExampleRun&) = delete;
  ~ExampleRun() { Stop(); }

  bool Start(std::string* why) {
    // VEXO_BENCH_RUNTIME_DIR names another folder with the runtime, its
    // skin, icons and the example's driver (to compare two builds).
    const char* other = std::getenv("VEXO_BENCH_RUNTIME_DIR");
    const fs::path build = other != nullptr && *other != '\0' ? fs::path(other) : fs::path(VEXO_BENCH_BUILD_DIR);
    char pattern[] = "/tmp/vexo_idle_panel_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return Fail(why, "no temporary folder");
    m_dir = pattern;
    std::error_code ec;
    for (const char* file : {"vexo_runtime", "DefaultSkin.ini", "DefaultSkin.bmp"}) {
      fs::copy_file(build / file, m_dir / file, ec);
      if (ec) return Fail(why, std::string("missing ") + (build / file).string());
    }
    fs::copy(build / "CurveIcons", m_dir / "CurveIcons", fs::copy_options::recursive, ec);
    fs::create_directories(m_dir / "Drivers", ec);
    fs::copy_file(build / "demodriver.so", m_dir / "Drivers" / "DemoDriver.drv", ec);
    if (ec) return Fail(why, "the example's driver (vexo_demodriver) is not built");
    std::ofstream(m_dir / "System.ini", std::ios::binary) << "[HostLink]\r\nPort=0\r\n";
    const fs::path output = m_dir / "output.txt";
    m_pid = fork();
    if (m_pid < 0) return Fail(why, "fork failed");
    if (m_pid == 0) {
      setenv("SDL_VIDEODRIVER", "offscreen", 1);
      const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0) {
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
      }
      const std::string program = (m_dir / "vexo_runtime").string();
      const char* argv[] = {program.c_str(), "/I:DefaultSkin.ini", nullptr};
      execv(program.c_str(), const_cast<char* const*>(argv));
      _exit(127);
    }
    const std::string mark = "host link on TCP 127.0.0.1:";
    if (!WaitFor(
            [&] {
              const std::string text = ReadWhole(output);
              const size_t at = text.find(mark);
              if (at != std::string::npos) m_port = std::atoi(text.c_str() + at + mark.size());
              return m_port != 0 || !Running();
            },
            Millis(30000)) ||
        m_port == 0) {
      return Fail(why, "the runtime's host link did not come up: " + ReadWhole(output));
    }
    const std::string port = std::to_string(m_port);
    const std::string project = (fs::path(VEXO_BENCH_SOURCE_DIR) / "examples" / "demo").string();
    if (!LinkTool({"download", project}) || !LinkTool({"start"})) {
      return Fail(why, "the example could not be downloaded and started: " + ReadWhole(output));
    }
    // The run has started its threads and opened its start-up window once
    // the thread count holds still; the first passes are left to end.
    int last = -1;
    auto since = Steady::now();
    WaitFor(
        [&] {
          const int now = ThreadCount();
          if (now != last) {
            last = now;
            since = Steady::now();
          }
          return Steady::now() - since >= Millis(1000);
        },
        Millis(30000));
    std::this_thread::sleep_for(Millis(2000));
    return Running() || Fail(why, "the runtime ended: " + ReadWhole(output));
  }

  void Stop() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      int status = 0;
      if (!WaitFor([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, Millis(10000))) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
      }
      m_pid = -1;
    }
    if (!m_dir.empty()) {
      std::error_code ec;
      fs::remove_all(m_dir, ec);
      m_dir.clear();
    }
  }

  bool Running() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }
  pid_t Pid() const { return m_pid; }
  int Port() const { return m_port; }

  int ThreadCount() const {
    DIR* dir = opendir(("/proc/" + std::to_string(m_pid) + "/task").c_str());
    if (dir == nullptr) return 0;
    int count = 0;
    while (const dirent* e = readdir(dir)) count += e->d_name[0] != '.' ? 1 : 0;
    closedir(dir);
    return count;
  }

private:
  static bool Fail(std::string* why, const std::string& text) {
    *why = text;
    return false;
  }

  bool LinkTool(std::vector<std::string> args) const {
    std::vector<std::string> all = {"vexo_link", "--port", std::to_string(m_port)};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const std::string& a : all) argv.push_back(a.c_str());
    std::ostringstream out;
    std::ostringstream err;
    return RunLinkClientTool(static_cast<int>(argv.size()), argv.data(), out, err) == 0;
  }

  fs::path m_dir;
  pid_t m_pid = -1;
  int m_port = 0;
};

ExampleRun* SharedRun(std::string* why) {
  static std::unique_ptr<ExampleRun> run;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    run = std::make_unique<ExampleRun>();
    if (!run->Start(&failure)) run.reset();
  }
  *why = failure;
  return run.get();
}

double g_wakeupsPerSecond = 0.0;
double g_askedPerSecond = 0.0;

void BM_IdlePanel(benchmark::State& state) {
  std::string why;
  ExampleRun* run = SharedRun(&why);
  if (run == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  const RunPeriods periods = ReadRunPeriods(fs::path(VEXO_BENCH_SOURCE_DIR) / "examples" / "demo");
  ProcessSample before;
  ProcessSample after;
  for (auto _ : state) {
    if (!SampleProcess(run->Pid(), &before)) {
      state.SkipWithError("the runtime's /proc entries cannot be read");
      return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    SampleProcess(run->Pid(), &after);
    state.SetIterationTime(std::chrono::duration<double>(after.at - before.at).count());
  }
  const double seconds = std::chrono::duration<double>(after.at - before.at).count();
  const double wakeups = static_cast<double>(after.Switches() - before.Switches()) / seconds;
  // The scheduler's own account of the time on a processor; the tick-based
  // user and system times of /proc/<pid>/stat, which tools like top show,
  // beside it.
  const double cpu = static_cast<double>(after.runNanoseconds - before.runNanoseconds) * 1e-9 / seconds;
  const double ticked = static_cast<double>(after.cpuTicks - before.cpuTicks) / sysconf(_SC_CLK_TCK) / seconds;
  g_wakeupsPerSecond = wakeups;
  g_askedPerSecond = periods.AskedPerSecond();
  state.counters["wakeups_per_s"] = wakeups;
  state.counters["asked_per_s"] = g_askedPerSecond;
  state.counters["cpu_pct_of_core"] = 100.0 * cpu;
  state.counters["cpu_ticks_pct"] = 100.0 * ticked;
  state.counters["threads"] = static_cast<double>(after.switchesByThread.size());
  // The threads that woke most, for the profile.
  std::vector<std::pair<double, int>> busiest;
  for (const auto& t : after.switchesByThread) {
    const auto was = before.switchesByThread.find(t.first);
    const std::uint64_t start = was == before.switchesByThread.end() ? 0 : was->second;
    busiest.emplace_back(static_cast<double>(t.second - start) / seconds, t.first);
  }
  std::sort(busiest.rbegin(), busiest.rend());
  std::printf("idle panel: wake-ups per second by thread:");
  for (const auto& b : busiest) std::printf(" %d:%.1f", b.second, b.first);
  std::printf("\n");
}
BENCHMARK(BM_IdlePanel)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A host-link command from a client on loopback until its reply.
void BM_HostLinkCommandAnswer(benchmark::State& state) {
  std::string why;
  ExampleRun* run = SharedRun(&why);
  if (run == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  std::unique_ptr<CHostLinkClient> client = CHostLinkClient::ConnectTcp("127.0.0.1", static_cast<std::uint16_t>(run->Port()));
  if (!client) {
    state.SkipWithError("no connection to the runtime's host link");
    return;
  }
  client->SetAnswerTimeout(5000);
  CString cpu;
  for (auto _ : state) {
    if (!client->GetCpuType(cpu)) {
      state.SkipWithError("the runtime did not answer the CPU type query");
      return;
    }
  }
}
BENCHMARK(BM_HostLinkCommandAnswer)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- in this process: an idle UI thread -------------------------------------------

// A top-level window that records when its click and its posted request
// were handled.
class AnswerWnd final : public CWnd {
public:
  static constexpr UINT kRequest = WM_USER + 1;
  std::atomic<std::int64_t> handledAt{0};
  CEvent handled{FALSE, FALSE};

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Clicks close together on one place come as double clicks.
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == kRequest) {
      handledAt.store(Steady::now().time_since_epoch().count());
      handled.SetEvent();
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// The UI thread: the SDL backend on the offscreen driver, a shown window,
// the example's four animation timers, and GetMessage until WM_QUIT.
class IdleUiThread {
public:
  IdleUiThread() {
    m_thread = std::thread([this] { Run(); });
    m_ready.Wait(30000);
  }
  ~IdleUiThread() {
    if (m_uiThreadId != 0) PostThreadMessage(m_uiThreadId, WM_QUIT, 0, 0);
    m_thread.join();
  }
  IdleUiThread(const IdleUiThread&) = delete;
  IdleUiThread& operator=(const IdleUiThread&) = delete;

  bool Ready() const { return m_ok; }
  AnswerWnd& Window() { return m_wnd; }
  std::uint32_t NativeWindowId() const { return m_nativeId; }

private:
  void Run() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    InitUiThread();
    m_uiThreadId = GetCurrentThreadId();
    std::string error;
    std::unique_ptr<CSdlBackend> backend = CSdlBackend::Create(&error);
    if (backend) {
      backend->Install();
      const RECT rc = {0, 0, 200, 100};
      m_wnd.CreateEx(0, nullptr, CString(), WS_POPUP | WS_VISIBLE, rc, nullptr, 0);
      m_nativeId = backend->NativeWindowId(m_wnd.GetSafeHwnd());
      const HWND hwnd = m_wnd.GetSafeHwnd();
      UINT_PTR id = 1;
      for (UINT period : {200u, 600u, 1000u, 800u}) ::SetTimer(hwnd, id++, period);
      m_ok = m_nativeId != 0;
    }
    m_ready.SetEvent();
    MSG msg;
    while (backend && ::GetMessage(&msg, nullptr, 0, 0)) ::DispatchMessage(&msg);
    m_wnd.DestroyWindow();
    backend.reset();
  }

  std::thread m_thread;
  CEvent m_ready{FALSE, TRUE};
  DWORD m_uiThreadId = 0;
  bool m_ok = false;
  std::uint32_t m_nativeId = 0;
  AnswerWnd m_wnd;
};

IdleUiThread& SharedUiThread() {
  static IdleUiThread thread;
  return thread;
}

// Waits a little, off any timer's beat, then starts the request; the time
// from the start to the handler's run is the iteration's.
template <typename Send>
void MeasureAnswer(benchmark::State& state, Send send) {
  IdleUiThread& ui = SharedUiThread();
  if (!ui.Ready()) {
    state.SkipWithError("the SDL backend does not start on the offscreen driver");
    return;
  }
  unsigned seed = 12345;
  double worst = 0.0;
  for (auto _ : state) {
    seed = seed * 1103515245u + 12345u;
    std::this_thread::sleep_for(std::chrono::microseconds(3000 + (seed >> 16) % 7000));
    const auto start = Steady::now();
    send(ui);
    if (ui.Window().handled.Wait(5000) != WAIT_OBJECT_0) {
      state.SkipWithError("the request was not handled");
      return;
    }
    const Steady::time_point at{Steady::duration(ui.Window().handledAt.load())};
    const double took = std::chrono::duration<double>(at - start).count();
    worst = std::max(worst, took);
    state.SetIterationTime(took);
  }
  state.counters["worst_us"] = worst * 1e6;
}

// A click: the mouse-button event arrives in SDL from another thread.
void BM_ClickToHandler(benchmark::State& state) {
  MeasureAnswer(state, [](IdleUiThread& ui) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = ui.NativeWindowId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 1;
    e.button.x = 10;
    e.button.y = 10;
    SDL_PushEvent(&e);
    SDL_Event up = e;
    up.type = SDL_MOUSEBUTTONUP;
    up.button.state = SDL_RELEASED;
    SDL_PushEvent(&up);
  });
}
BENCHMARK(BM_ClickToHandler)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A request that another thread posts to the window.
void BM_PostedRequestToHandler(benchmark::State& state) {
  MeasureAnswer(state, [](IdleUiThread& ui) { ::PostMessage(ui.Window().GetSafeHwnd(), AnswerWnd::kRequest, 0, 0); });
}
BENCHMARK(BM_PostedRequestToHandler)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (g_askedPerSecond > 0.0) {
    std::printf("  %-32s %6.2fx  (target <= 1.5x; %.1f wake-ups/s against %.1f asked)\n", "idle wake-ups vs periods",
                g_wakeupsPerSecond / g_askedPerSecond, g_wakeupsPerSecond, g_askedPerSecond);
  } else {
    std::printf("  %-32s not measured (missing or filtered out)\n", "idle wake-ups vs periods");
  }
  benchmark::Shutdown();
  return 0;
}
