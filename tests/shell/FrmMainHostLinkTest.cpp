// The host link wired into the main frame: the configuration PC downloads a
// project over the local copy-data channel, which the frame's 100 ms tick
// polls, starts a run and stops it again.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FrmMainTestSupport.h"
#include "hostlink/HostLinkClient.h"

namespace frm_test {
namespace {

class FrmMainHostLinkTest : public FrameFixture {};

TEST_F(FrmMainHostLinkTest, DownloadStartAndStopOverTheFramesOwnLink) {
  CreateFrame(/*useOwnScheduler=*/true);
  const CString socketPath = GetAppFilePath(CString("VexoLink.sock"));
  // The first tick opens the channel.
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(ToNativePath(socketPath)); }));

  std::atomic<int> step{0};
  std::atomic<bool> ok{true};
  std::thread peer([&] {
    std::unique_ptr<CHostLinkClient> client = CHostLinkClient::ConnectLocal(socketPath);
    if (!client) {
      ok = false;
      step = 99;
      return;
    }
    ok = ok && client->BeginDownload(HostLinkStorageSettings());
    ok = ok && client->SendEntry(CString("VEXO_CTRLDOC"), CtrlDocEntry(CtrlDocSpec{}));
    ok = ok && client->SendEntry(CString("VEXO_DEV"), CTestBytes().I32(0).I32(0).Array());
    ok = ok && client->EndDownload();
    ok = ok && client->StartRun();
    step = 1;
    while (step.load() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    bool idle = false;
    ok = ok && client->StopRun(&idle);
    step = 3;
  });

  const bool started = PumpUntil([&] { return step.load() >= 1 && m_frame->GetRunState() == C0FrmMain::kRunning; });
  EXPECT_TRUE(started);
  // The download left its marker: a complete project.
  EXPECT_TRUE(m_frame->IsProjectComplete());
  step = 2;
  EXPECT_TRUE(PumpUntil([&] { return step.load() == 3 && m_frame->GetRunState() == C0FrmMain::kIdle; }));
  if (step.load() != 3) step = 2;
  peer.join();
  EXPECT_TRUE(ok.load());
  EXPECT_EQ(m_parts->calls, (Calls{"LoadProject", "LoadCenterData", "StartScheduler", "Logout(quiet)",
                                   "StopScheduler", "CloseCenterData", "CloseRunDatabase"}));
}

// The link asks the frame to clean up when a download has ended well: the
// set-point folder goes, the recipe folder stays but is emptied.
TEST_F(FrmMainHostLinkTest, ADownloadThatEndsWellCleansTheProjectFolders) {
  fs::create_directories(m_dir + "/data/recipe");
  fs::create_directories(m_dir + "/DATA/PlanPic/sub");
  WriteFile("data/recipe/old.rcp", "recipe");
  WriteFile("DATA/PlanPic/run.log", "log");
  WriteFile("DATA/PlanPic/sub/deep.bin", "deep");
  CreateFrame();
  const CString socketPath = GetAppFilePath(CString("VexoLink.sock"));
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(ToNativePath(socketPath)); }));

  std::atomic<int> step{0};
  std::atomic<bool> ok{true};
  std::thread peer([&] {
    std::unique_ptr<CHostLinkClient> client = CHostLinkClient::ConnectLocal(socketPath);
    ok = client && client->BeginDownload(HostLinkStorageSettings());
    step = 1;
    while (step.load() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ok = ok && client->EndDownload();
    step = 3;
  });

  EXPECT_TRUE(PumpUntil([&] { return step.load() >= 1; }));
  EXPECT_TRUE(fs::exists(m_dir + "/data/recipe/old.rcp"));  // not at the begin
  step = 2;
  EXPECT_TRUE(PumpUntil([&] { return step.load() == 3; }));
  if (step.load() != 3) step = 2;
  peer.join();
  EXPECT_TRUE(ok.load());
  EXPECT_FALSE(fs::exists(m_dir + "/data/recipe/old.rcp"));
  EXPECT_TRUE(fs::exists(m_dir + "/data/recipe"));
  EXPECT_FALSE(fs::exists(m_dir + "/DATA/PlanPic"));
}

}  // namespace
}  // namespace frm_test
