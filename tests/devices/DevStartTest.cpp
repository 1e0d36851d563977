// The run start of device trees on real collection threads, through the run
// scheduler: threads made and initialised one after the other, resumed only
// when all exist, the initialise requests handled in tree order on each.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/DevCollectThread.h"
#include "devices/DevObj.h"
#include "devices/DevTestStreams.h"
#include "os/Messages.h"
#include "script/RunScheduler.h"
#include "script/ScriptFlags.h"
#include "script/StrategyContext.h"
#include "script/ThreadCollect.h"
#include "script/ThreadTimer.h"
#include "support/DeviceStreamBuilder.h"
#include "support/FailingThreadStarter.h"
#include "support/QuietRunHost.h"

namespace {

constexpr std::int32_t kTraceType = 92;

class CTrace {
public:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.push_back(line);
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
  }

private:
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

CTrace* g_trace = nullptr;

// A device that writes its attach and initialisation into the trace.
class CTraceDev : public CDevObj {
public:
  std::int32_t GetDevType() const override { return kTraceType; }
  std::int32_t AttachThread(CThreadCollect* thread) override {
    g_trace->Add("attach " + std::string(GetName().c_str()));
    return CDevObj::AttachThread(thread);
  }
  std::int32_t InitRun() override {
    g_trace->Add("init " + std::string(GetName().c_str()));
    return 0;
  }
};

// Three trees: t0(t0a, t0b), t1, t2(t2a).
class CTraceDeviceDoc final : public IRunDeviceDoc {
public:
  bool LoadDevices() override {
    CDevFactory factory;
    EXPECT_EQ(factory.Register(kTraceType, [] { return std::make_unique<CTraceDev>(); }), CDevFactory::RegisterResult::added);
    CDevLoadContext context(factory);
    const std::vector<std::vector<std::string>> trees = {{"t0", "t0a", "t0b"}, {"t1"}, {"t2", "t2a"}};
    for (const auto& names : trees) {
      TestDeviceBase top;
      top.name = names[0];
      top.period = 0;
      for (size_t i = 1; i < names.size(); ++i) {
        TestDeviceBase child;
        child.name = names[i];
        child.period = 0;
        top.children.emplace_back(kTraceType, child.Bytes());
      }
      auto device = std::make_shared<CTraceDev>();
      auto in = Reading(top.Bytes());
      if (!device->LoadStream(*in, context)) return false;
      m_trees.push_back(device);
    }
    return true;
  }
  int GetTopDeviceCount() const override { return static_cast<int>(m_trees.size()); }
  CWinThread* CreateCollectThread(int index, IRunThreadHost& host) override {
    g_trace->Add("create " + std::to_string(index));
    auto thread = CDevCollectThread::Create(m_trees[static_cast<size_t>(index)], &host, THREAD_PRIORITY_HIGHEST);
    if (thread == nullptr) return nullptr;
    m_threads.push_back(std::move(thread));
    return m_threads.back().get();
  }
  void StopDevices() override {
    for (auto& thread : m_threads) thread->RequestStop();
    for (auto& thread : m_threads) EXPECT_TRUE(thread->WaitForStop(10000));
    m_threads.clear();
  }

private:
  std::vector<std::shared_ptr<CDevObj>> m_trees;
  std::vector<std::unique_ptr<CDevCollectThread>> m_threads;
};

class CStartHost final : public QuietSchedulerHost {
public:
  std::unique_ptr<IRunDeviceDoc> CreateDeviceDocument() override { return std::make_unique<CTraceDeviceDoc>(); }
};

TEST(DevStartTest, TreesStartOneAfterTheOtherAndInitialiseOnlyOnceAllThreadsExist) {
  CTrace trace;
  g_trace = &trace;
  CStartHost host;
  {
    CRunScheduler scheduler(host);
    ASSERT_EQ(1, scheduler.StartRun());
    // Each thread handles its queued initialise requests once resumed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (trace.Lines().size() < 15 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    scheduler.StopRun();
  }
  g_trace = nullptr;
  // The stop leaves the stop flags set; the next tests run devices of their own.
  g_bStopDevices = 0;
  g_bStopScripts = 0;
  const std::vector<std::string> lines = trace.Lines();
  const std::vector<std::string> creation = {"create 0", "attach t0", "attach t0a", "attach t0b",
                                             "create 1", "attach t1",  "create 2",   "attach t2", "attach t2a"};
  ASSERT_GE(lines.size(), creation.size());
  EXPECT_EQ(creation, std::vector<std::string>(lines.begin(), lines.begin() + 9))
      << "each thread is made and initialised before the next";
  // The initialisations follow, each tree in its own order.
  std::vector<std::vector<std::string>> inits(3);
  for (size_t i = 9; i < lines.size(); ++i) {
    ASSERT_EQ(0u, lines[i].rfind("init t", 0)) << lines[i];
    inits[static_cast<size_t>(lines[i][6] - '0')].push_back(lines[i]);
  }
  EXPECT_EQ((std::vector<std::string>{"init t0", "init t0a", "init t0b"}), inits[0]);
  EXPECT_EQ((std::vector<std::string>{"init t1"}), inits[1]);
  EXPECT_EQ((std::vector<std::string>{"init t2", "init t2a"}), inits[2]);
}

// A collection thread is made through the host's starter: one the system
// does not give fails the start before the next tree, with its reason, and
// the stop ends the trees already started.
TEST(DevStartTest, ACollectionThreadThatCannotBeMadeEndsTheStartAtItsTree) {
  class CFailureHost final : public QuietSchedulerHost {
  public:
    std::unique_ptr<IRunDeviceDoc> CreateDeviceDocument() override { return std::make_unique<CTraceDeviceDoc>(); }
    void ReportRunNotStarted(const CRunStartFailure& failure) override { failures.push_back(failure); }
    std::vector<CRunStartFailure> failures;
  };
  CTrace trace;
  g_trace = &trace;
  CFailureHost host;
  CFailingThreadStarter starter;
  {
    CRunScheduler scheduler(host, starter);
    starter.FailStart(2, ENOMEM);
    EXPECT_EQ(0, scheduler.StartRun());
    EXPECT_EQ(2, starter.Starts());
    scheduler.StopRun();
  }
  g_trace = nullptr;
  g_bStopDevices = 0;
  g_bStopScripts = 0;
  ASSERT_EQ(1u, host.failures.size());
  EXPECT_EQ(RunPart::kCollectThread, host.failures[0].part);
  EXPECT_EQ(1, host.failures[0].index);
  EXPECT_EQ(ENOMEM, host.failures[0].error);
  EXPECT_EQ("the collection thread of device 2 (out of memory)", DescribeRunStartFailure(host.failures[0]));
  // Tree 0 was set up and never initialised; tree 2 was never begun.
  EXPECT_EQ((std::vector<std::string>{"create 0", "attach t0", "attach t0a", "attach t0b", "create 1"}),
            trace.Lines());
}

}  // namespace

namespace {

// A device that counts the stops its thread's end makes (a use of the
// device after its tree went shows as a sanitizer report).
class CStopCountDev : public CDevObj {
public:
  explicit CStopCountDev(std::atomic<int>& stops) : m_stops(stops) {}
  std::int32_t GetDevType() const override { return kTraceType; }
  void StopRun() override {
    m_stops.fetch_add(1);
    CDevObj::StopRun();
  }

private:
  std::atomic<int>& m_stops;
};

}  // namespace

TEST(DevCollectThreadTest, DeletingARunningThreadStopsItsDeviceBeforeTheTreeGoes) {
  g_bStopDevices = 0;
  std::atomic<int> stops{0};
  for (int round = 0; round < 20; ++round) {
    // The thread holds the only reference to its tree.
    auto tree = std::make_shared<CStopCountDev>(stops);
    const CStopCountDev* device = tree.get();
    auto thread = CDevCollectThread::Create(std::move(tree), nullptr, THREAD_PRIORITY_NORMAL);
    ASSERT_NE(nullptr, thread);
    thread->ResumeThread();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (device->GetCollectThread() == nullptr && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(nullptr, device->GetCollectThread());
    thread.reset();
  }
  EXPECT_EQ(20, stops.load());
}
