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
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>
#include <memory>

#include "EmptyProjectSupport.h"
#include "FrmMainTestSupport.h"
#include "support/ScopedTempDir.h"
#include "os/GdiTypes.h"
#include "os/Path.h"
#include "gdi/Surface.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageStartup.h"
#include "hostlink/HostLinkClient.h"

// Last: it brings the X headers, which define macros.
#include "XvfbRuntimeSupport.h"

namespace {

using namespace xvfb_test;

// The zones of the default skin (resources/skin/DefaultSkin.ini): their
// centres in window coordinates.
constexpr POINT kShutDownZone = {80 + 65, 536 + 22};
constexpr POINT kRunZone = {250 + 65, 536 + 22};
constexpr POINT kStopZone = {420 + 65, 536 + 22};

// An empty project as the builders leave it after a complete download: its
// entries and the download marker last.
std::vector<std::pair<const char*, CByteArray>> EmptyProject() {
  std::vector<std::pair<const char*, CByteArray>> entries = empty_project::Entries();
  entries.emplace_back(C0FrmMain::kDownloadMarkerEntry, CTestBytes().Byte(C0FrmMain::kDownloadMarkerByte).Array());
  return entries;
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
    m_temp = std::make_unique<ScopedTempDir>("runzonexvfb");
    m_dir = m_temp->String();
  }
  void TearDown() override {
    SetProgramDirectoryForTests(CString());
    m_temp.reset();
  }

  fs::path m_dir;
  std::unique_ptr<ScopedTempDir> m_temp;
};

TEST_F(RunZoneXvfbTest, RunAndStopZoneClicksStartAndStopARunOfTheProjectInTheContainer) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  const fs::path build = BuildDir();
  if (!fs::exists(build / "vexo_runtime")) GTEST_SKIP() << "vexo_runtime is not built next to the test program";
  XClient x;
  ASSERT_TRUE(x.Ready()) << "no X connection";
  ASSERT_TRUE(x.HasTestExtension()) << "libXtst.so.6 with the X test extension is needed for real clicks";

  // The skin and the container beside a copy of the runtime.
  CopyRuntimeWithSkin(build, m_dir);
  WriteProjectFiles(m_dir);
  if (HasFatalFailure()) return;

  RuntimeProcess runtime;
  // The host link over the local copy-data channel: its socket file lies in
  // this program directory, so nothing outside the test can reach it.
  ASSERT_TRUE(runtime.Start(m_dir / "vexo_runtime", {"/I:DefaultSkin.ini", "/CE"}));

  CSurface screen;
  POINT origin{0, 0};
  ASSERT_TRUE(WaitForPanel(x, runtime, &screen, &origin)) << "the panel did not show";
  const auto click = [&](POINT zone) { x.Click(origin.x + zone.x, origin.y + zone.y); };

  std::unique_ptr<CHostLinkClient> link = ConnectLocalLink(m_dir);
  ASSERT_NE(link, nullptr) << "the host link's local channel did not open";

  // Idle: the stop command finds the frame idle and says so.
  bool idleReply = false;
  ASSERT_TRUE(link->StopRun(&idleReply));
  EXPECT_TRUE(idleReply) << "the frame is not idle before the Run click";
  const int idleThreads = runtime.SettledThreadCount(Millis(3000));
  ASSERT_GT(idleThreads, 0) << "the thread count of the idle runtime did not settle";

  // Run: the run's worker threads come up.
  click(kRunZone);
  ASSERT_TRUE(WaitFor([&] { return runtime.ThreadCount() > idleThreads; }, Millis(5000)))
      << "no run started after the Run click (threads stayed at " << idleThreads << ")";
  const int runThreads = runtime.SettledThreadCount(Millis(3000));
  EXPECT_GT(runThreads, idleThreads) << "the run's threads did not stay up";
  ASSERT_TRUE(runtime.Running());

  // Stop: the run's threads end, and the frame is idle again.
  click(kStopZone);
  ASSERT_TRUE(WaitFor([&] { return runtime.ThreadCount() <= idleThreads; }, Millis(5000)))
      << "the run's threads did not end after the Stop click (" << runtime.ThreadCount() << " threads, "
      << idleThreads << " when idle)";
  ASSERT_TRUE(runtime.Running()) << "the runtime ended instead of stopping the run";
  EXPECT_EQ(runtime.SettledThreadCount(Millis(3000)), idleThreads);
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
