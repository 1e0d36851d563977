// The built runtime on a real X server (run under xvfb-run) with the default
// skin, on a program directory whose container already holds an empty but
// complete project (written into the disk files before the start, marker
// last, as a download leaves it). Real pointer clicks through the X test
// extension on the skin's zones start a run, stop it and close the program.
//
// The runtime has no command that only reports its run state, so the test
// watches what a run visibly does from outside:
//   - a run starts the scheduler's worker threads (device timer, the two
//     once-a-second threads, the periodic calls) and a stop ends them: the
//     number of threads of the process rises above its idle count and comes
//     back to it;
//   - the host link's stop command answers with an empty stop frame only when
//     the main frame is idle once the request is made (while a run is active
//     the stop is only posted): asked once before the Run click and once after
//     the Stop click, it tells that the frame was idle both times. It is never
//     sent while the run is up, so the stop under test is the click's.
// The X client libraries are loaded at run time.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "FrmMainTestSupport.h"
#include "platform/GdiTypes.h"
#include "platform/Path.h"
#include "platform/Surface.h"
#include "rtdb/CentreTestSupport.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageStartup.h"
#include "support/HostLinkClient.h"
#include "support/StrategyImageWriter.h"

// Last: the X headers define macros (True, None, Status ...).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// Colours and zones of the default skin (scripts/make-skin.py,
// resources/skin/DefaultSkin.ini): the zone centres in window coordinates.
constexpr COLORREF kPlate = RGB(58, 66, 78);
constexpr int kSkinWidth = 800;
constexpr int kSkinHeight = 600;
constexpr int kRim = 3;
constexpr POINT kShutDownZone = {80 + 65, 536 + 22};
constexpr POINT kRunZone = {250 + 65, 536 + 22};
constexpr POINT kStopZone = {420 + 65, 536 + 22};

// The X calls the test makes: the root window's pixels and pointer input
// through the test extension.
class XClient {
public:
  XClient() {
    m_x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    m_xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (m_x11 == nullptr) return;
    Load(m_x11, "XOpenDisplay", &m_open);
    Load(m_x11, "XCloseDisplay", &m_close);
    Load(m_x11, "XGetImage", &m_getImage);
    Load(m_x11, "XDefaultRootWindow", &m_root);
    Load(m_x11, "XDisplayWidth", &m_width);
    Load(m_x11, "XDisplayHeight", &m_height);
    Load(m_x11, "XSync", &m_sync);
    if (m_xtst != nullptr) {
      Load(m_xtst, "XTestFakeMotionEvent", &m_fakeMotion);
      Load(m_xtst, "XTestFakeButtonEvent", &m_fakeButton);
    }
    if (m_open != nullptr && m_getImage != nullptr && m_root != nullptr && m_width != nullptr &&
        m_height != nullptr && m_sync != nullptr) {
      m_display = m_open(nullptr);
    }
  }
  ~XClient() {
    if (m_display != nullptr) m_close(m_display);
    if (m_xtst != nullptr) dlclose(m_xtst);
    if (m_x11 != nullptr) dlclose(m_x11);
  }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool Ready() const { return m_display != nullptr; }
  bool HasTestExtension() const { return m_fakeMotion != nullptr && m_fakeButton != nullptr; }

  bool Shot(CSurface* out) {
    const int width = m_width(m_display, 0);
    const int height = m_height(m_display, 0);
    XImage* image = m_getImage(m_display, m_root(m_display), 0, 0, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    out->Resize(width, height, 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        out->Row(y)[x] = static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0x00FFFFFFul);
      }
    }
    XDestroyImage(image);
    return true;
  }

  // The pointer goes there first and is then pressed and released without
  // moving: a press followed by motion would drag the panel instead.
  void Click(int x, int y) {
    m_fakeMotion(m_display, -1, x, y, 0);
    m_sync(m_display, False);
    m_fakeButton(m_display, 1, True, 0);
    m_sync(m_display, False);
    m_fakeButton(m_display, 1, False, 0);
    m_sync(m_display, False);
  }

private:
  template <class F>
  static void Load(void* library, const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(library, name));
  }

  void* m_x11 = nullptr;
  void* m_xtst = nullptr;
  Display* m_display = nullptr;
  Display* (*m_open)(const char*) = nullptr;
  int (*m_close)(Display*) = nullptr;
  XImage* (*m_getImage)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
  Window (*m_root)(Display*) = nullptr;
  int (*m_width)(Display*, int) = nullptr;
  int (*m_height)(Display*, int) = nullptr;
  int (*m_sync)(Display*, Bool) = nullptr;
  int (*m_fakeMotion)(Display*, int, int, int, unsigned long) = nullptr;
  int (*m_fakeButton)(Display*, unsigned, Bool, unsigned long) = nullptr;
};

// Where the panel lies on the screen: the bounding box of its plate colour,
// which starts inside a rim of kRim pixels.
bool FindPanel(const CSurface& screen, POINT* origin) {
  int left = screen.Width();
  int top = screen.Height();
  int right = -1;
  int bottom = -1;
  for (int y = 0; y < screen.Height(); ++y) {
    for (int x = 0; x < screen.Width(); ++x) {
      if (screen.GetPixel(x, y) != kPlate) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  if (right - left + 1 != kSkinWidth - 2 * kRim || bottom - top + 1 != kSkinHeight - 2 * kRim) return false;
  origin->x = left - kRim;
  origin->y = top - kRim;
  return true;
}

fs::path BuildDir() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

bool WaitFor(const std::function<bool()>& condition, Millis limit) {
  const auto deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(Millis(20));
  }
  return true;
}

class RuntimeProcess {
public:
  ~RuntimeProcess() {
    if (m_pid > 0) Terminate();
  }
  bool Start(const fs::path& program, const std::vector<std::string>& args) {
    m_pid = fork();
    if (m_pid < 0) return false;
    if (m_pid == 0) {
      setenv("SDL_VIDEODRIVER", "x11", 1);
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
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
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
  // Only for a test that failed on the way: SIGTERM, then SIGKILL.
  void Terminate() {
    if (Running()) kill(m_pid, SIGTERM);
    if (!WaitFor([&] { return !Running(); }, Millis(5000))) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &m_status, 0);
    }
    m_pid = -1;
  }

  pid_t m_pid = -1;
  int m_status = 0;
  bool m_ended = false;
};

// The thread count once it has held still for a while (0 when it did not
// settle within the time).
int SettledThreadCount(const RuntimeProcess& runtime, Millis limit) {
  const auto deadline = Clock::now() + limit;
  int last = runtime.ThreadCount();
  auto since = Clock::now();
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(Millis(25));
    const int now = runtime.ThreadCount();
    if (now != last) {
      last = now;
      since = Clock::now();
    } else if (Clock::now() - since >= Millis(400)) {
      return now;
    }
  }
  return 0;
}

CByteArray ToArray(const StgyByteVector& v) {
  CByteArray a;
  a.vec().assign(v.begin(), v.end());
  return a;
}

// An empty project as the builders leave it after a complete download: the
// control entry without windows (no login at the start), no devices, no data
// objects, no strategies, and the download marker last.
std::vector<std::pair<const char*, CByteArray>> EmptyProject() {
  return {{"VEXO_CTRLDOC", frm_test::CtrlDocEntry(frm_test::CtrlDocSpec())},
          {"VEXO_DEV", CTestBytes().I32(0).I32(0).Array()},
          {"VEXO_DATACENTRE", centre_test::DataCentreEntry(0, {})},
          {"VEXO_STGY", ToArray(StrategyImageWriter().Build())},
          {C0FrmMain::kDownloadMarkerEntry, CTestBytes().Byte(C0FrmMain::kDownloadMarkerByte).Array()}};
}

// Writes the project into the container files of the program directory
// through the storage facade and reads the marker back from a second opening.
void WriteProjectFiles(const fs::path& dir) {
  SetProgramDirectoryForTests(ToSystemPath(dir.string()));
  {
    CStorageDiskSet disks;
    ASSERT_TRUE(StartStorageContainer(disks));
    for (const auto& entry : EmptyProject()) {
      ASSERT_EQ(0, disks.WriteEntry(CString(entry.first), entry.second, 0)) << entry.first;
    }
    disks.CommitAll();
  }
  {
    CStorageDiskSet disks;
    ASSERT_TRUE(StartStorageContainer(disks));
    CByteArray marker;
    ASSERT_EQ(0, disks.ReadEntry(CString(C0FrmMain::kDownloadMarkerEntry), marker, 0));
    ASSERT_EQ(marker.GetSize(), 1);
    EXPECT_EQ(marker[0], C0FrmMain::kDownloadMarkerByte);
  }
  SetProgramDirectoryForTests(CString());
}

class RunZoneXvfbTest : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/runzonexvfbXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    SetProgramDirectoryForTests(CString());
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }

  fs::path m_dir;
};

TEST_F(RunZoneXvfbTest, RunAndStopZoneClicksStartAndStopARunOfTheProjectInTheContainer) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  const fs::path build = BuildDir();
  if (!fs::exists(build / "vexo_runtime")) GTEST_SKIP() << "vexo_runtime is not built next to the test program";
  XClient x;
  ASSERT_TRUE(x.Ready()) << "no X connection";
  ASSERT_TRUE(x.HasTestExtension()) << "libXtst.so.6 with the X test extension is needed for real clicks";

  // The program directory is the folder of the program file: a copy of the
  // runtime with the skin and the container beside it.
  for (const char* name : {"vexo_runtime", "DefaultSkin.ini", "DefaultSkin.bmp"}) {
    fs::copy_file(build / name, m_dir / name);
  }
  WriteProjectFiles(m_dir);
  if (HasFatalFailure()) return;

  RuntimeProcess runtime;
  // The host link over the local copy-data channel: its socket file lies in
  // this program directory, so nothing outside the test can reach it.
  ASSERT_TRUE(runtime.Start(m_dir / "vexo_runtime", {"/I:DefaultSkin.ini", "/CE"}));

  CSurface screen;
  POINT origin{0, 0};
  ASSERT_TRUE(WaitFor([&] { return !runtime.Running() || (x.Shot(&screen) && FindPanel(screen, &origin)); },
                      Millis(15000)));
  ASSERT_TRUE(runtime.Running()) << "the runtime ended early";
  const auto click = [&](POINT zone) { x.Click(origin.x + zone.x, origin.y + zone.y); };

  std::unique_ptr<CHostLinkClient> link;
  const CString socketFile = ToSystemPath((m_dir / "VexoLink.sock").string());
  ASSERT_TRUE(WaitFor(
      [&] {
        if (fs::exists(m_dir / "VexoLink.sock")) link = CHostLinkClient::ConnectLocal(socketFile);
        return link != nullptr;
      },
      Millis(5000)))
      << "the host link's local channel did not open";

  // Idle: the stop command finds the frame idle and says so.
  bool idleReply = false;
  ASSERT_TRUE(link->StopRun(&idleReply));
  EXPECT_TRUE(idleReply) << "the frame is not idle before the Run click";
  const int idleThreads = SettledThreadCount(runtime, Millis(3000));
  ASSERT_GT(idleThreads, 0) << "the thread count of the idle runtime did not settle";

  // Run: the run's worker threads come up.
  click(kRunZone);
  ASSERT_TRUE(WaitFor([&] { return runtime.ThreadCount() > idleThreads; }, Millis(5000)))
      << "no run started after the Run click (threads stayed at " << idleThreads << ")";
  const int runThreads = SettledThreadCount(runtime, Millis(3000));
  EXPECT_GT(runThreads, idleThreads) << "the run's threads did not stay up";
  ASSERT_TRUE(runtime.Running());

  // Stop: the run's threads end, and the frame is idle again.
  click(kStopZone);
  ASSERT_TRUE(WaitFor([&] { return runtime.ThreadCount() <= idleThreads; }, Millis(5000)))
      << "the run's threads did not end after the Stop click (" << runtime.ThreadCount() << " threads, "
      << idleThreads << " when idle)";
  ASSERT_TRUE(runtime.Running()) << "the runtime ended instead of stopping the run";
  EXPECT_EQ(SettledThreadCount(runtime, Millis(3000)), idleThreads);
  idleReply = false;
  ASSERT_TRUE(link->StopRun(&idleReply));
  EXPECT_TRUE(idleReply) << "the frame is not idle after the Stop click";
  EXPECT_EQ(link->GetBadFrameCount(), 0);
  link.reset();

  // The ShutDown zone closes the main window; the program ends by itself.
  click(kShutDownZone);
  EXPECT_EQ(runtime.WaitExit(Millis(10000)), 0) << "the runtime did not close cleanly";
}

}  // namespace
