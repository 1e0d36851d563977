// What a run start tells the operator of the project it loaded: saved groups
// whose save record passes its limit are named in one message box, shown
// once the run is up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrmMainTestSupport.h"
#include "rtdb/CentreTestSupport.h"

namespace frm_test {
namespace {

// Boxes through the headless backend, noting how far the start was when
// each came.
class StartStateShell final : public IShellServices {
public:
  explicit StartStateShell(const FakeScheduler& scheduler) : m_scheduler(scheduler) {}
  bool FreeCachedWindows() override { return false; }
  void RequestStopRun() override {}
  int MessageBoxRes(UINT stringId, UINT style, HWND owner) override {
    return MessageBoxText(LoadResString(stringId), style, owner);
  }
  int MessageBoxText(const CString& text, UINT style, HWND owner) override {
    return MessageBoxCaptioned(text, CString(), style, owner);
  }
  int MessageBoxCaptioned(const CString& text, const CString& caption, UINT style, HWND owner) override {
    runState.push_back(frame != nullptr ? frame->GetRunState() : -1);
    schedulerStarts.push_back(m_scheduler.starts);
    return ShowMessageBox(text, caption, style, owner);
  }

  C0FrmMain* frame = nullptr;
  std::vector<int> runState;
  std::vector<int> schedulerStarts;

private:
  const FakeScheduler& m_scheduler;
};

// A saved group of `count` float members, the members first.
void AddFloatGroup(std::vector<centre_test::ObjectRecordSpec>& records, const std::string& name, int count) {
  centre_test::ObjectRecordSpec group;
  group.type = -1;
  group.name = name;
  group.saveMode = 1;
  group.savePeriod = 1;
  for (int i = 0; i < count; ++i) {
    centre_test::ObjectRecordSpec member;
    member.dataId = static_cast<std::int32_t>(records.size());
    member.type = 2;
    member.name = name + "_" + std::to_string(i);
    records.push_back(member);
    group.members.push_back(member.dataId);
  }
  group.dataId = static_cast<std::int32_t>(records.size());
  records.push_back(group);
}

class FrmMainStartNoticeTest : public FrameFixture {};

TEST_F(FrmMainStartNoticeTest, GroupsPastTheirLimitAreNamedInOneBoxOnceTheRunIsUp) {
  StartStateShell shell(m_scheduler);
  CShellServicesScope scope(&shell);
  CreateFrame();
  shell.frame = m_frame.get();
  std::vector<centre_test::ObjectRecordSpec> records;
  AddFloatGroup(records, "LineA", 683);
  AddFloatGroup(records, "Small", 3);
  AddFloatGroup(records, "LineB", 700);
  Put("VEXO_DATACENTRE", centre_test::DataCentreEntry(static_cast<std::int32_t>(records.size()) - 1, records, 3));
  PutProject(CtrlDocSpec());

  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE(start);
    GetHeadlessMessageBoxes().Reset();
    m_frame->OnStartRun();
    ASSERT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const std::string text = Utf8FromGbk(boxes[0].text);
    EXPECT_NE(text.find("“LineA”：683个成员，最多可有682个成员"), std::string::npos) << text;
    EXPECT_NE(text.find("“LineB”：700个成员，最多可有682个成员"), std::string::npos) << text;
    EXPECT_EQ(text.find("Small"), std::string::npos) << text;
    EXPECT_EQ(boxes[0].style & MB_ICONMASK, MB_ICONWARNING);
    // The box came when the run was up: its scheduler had started.
    ASSERT_EQ(shell.runState.size(), static_cast<size_t>(start));
    EXPECT_EQ(shell.runState.back(), C0FrmMain::kRunning);
    EXPECT_EQ(shell.schedulerStarts.back(), start);
    EXPECT_EQ(m_frame->OnStopRun(), 0);
  }
}

// A control entry cut inside its settings and a data-object entry cut
// inside its counts both still load: the run starts with what was read,
// standard error names each entry at the start, and one box names both once
// the run is up.
TEST_F(FrmMainStartNoticeTest, DamagedEntriesThatStillLoadAreSaidAndNamedInOneBoxOnceTheRunIsUp) {
  StartStateShell shell(m_scheduler);
  CShellServicesScope scope(&shell);
  CreateFrame();
  shell.frame = m_frame.get();
  PutProject(CtrlDocSpec());
  const CByteArray whole = CtrlDocEntry(CtrlDocSpec());
  CByteArray cut;
  for (int i = 0; i < 20; ++i) cut.Add(whole[i]);
  Put("VEXO_CTRLDOC", cut);
  Put("VEXO_DATACENTRE", CTestBytes().I32(1).I32(0).Array());

  ::testing::internal::CaptureStderr();
  m_frame->OnStartRun();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
  EXPECT_NE(err.find("vexo_runtime: the project entry VEXO_CTRLDOC is damaged: its settings cannot be read whole; "
                     "the run goes on with what could be read and the defaults of what could not (0 windows"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("vexo_runtime: the project entry VEXO_DATACENTRE is damaged: its counts cannot be read; the "
                     "run goes on without data objects; download the project again\n"),
            std::string::npos)
      << err;
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const std::string text = Utf8FromGbk(boxes[0].text);
  EXPECT_EQ(text.find("工程数据VEXO_CTRLDOC已损坏，其设置无法完整读出"), 0u) << text;
  EXPECT_NE(text.find("\n工程数据VEXO_DATACENTRE已损坏：其计数无法读出"), std::string::npos) << text;
  EXPECT_EQ(boxes[0].style & MB_ICONMASK, MB_ICONWARNING);
  ASSERT_EQ(shell.runState.size(), 1u);
  EXPECT_EQ(shell.runState.back(), C0FrmMain::kRunning);
  EXPECT_EQ(m_frame->OnStopRun(), 0);

  // A whole project says nothing at its start.
  PutProject(CtrlDocSpec());
  Put("VEXO_DATACENTRE", centre_test::DataCentreEntry(0, {}));
  GetHeadlessMessageBoxes().Reset();
  ::testing::internal::CaptureStderr();
  m_frame->OnStartRun();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(m_frame->GetRunState(), C0FrmMain::kRunning);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(m_frame->OnStopRun(), 0);
}

}  // namespace
}  // namespace frm_test
