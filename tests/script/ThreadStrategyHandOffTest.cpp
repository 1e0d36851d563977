// The hand-off of pool runs: only a pool thread takes one. A run-once thread
// (and a thread not yet set up, run-once being its default) ends after its own
// block, so a run handed to it would never be carried out.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "script/StrategyBlocks.h"
#include "script/StrategyContext.h"
#include "script/ThreadHost.h"
#include "script/ThreadStrategy.h"

namespace {

class PoolHost final : public IStrategyThreadHost {
public:
  PoolHost() { m_context.blocks = &m_blocks; }
  void RegisterThread(CThreadStrategy* thread) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_pool.push_back(thread);
  }
  void UnregisterThread(CThreadStrategy* thread) override {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_pool.erase(std::remove(m_pool.begin(), m_pool.end(), thread), m_pool.end());
  }
  void SignalThreadDone(CWinThread*) override {}
  const CStrategyContext& GetStrategyContext() override { return m_context; }
  void KickAnimationClock() override {}

private:
  CStrategyBlocks m_blocks;
  CStrategyContext m_context;
  std::mutex m_mutex;
  std::vector<CThreadStrategy*> m_pool;
};

TEST(ThreadStrategyHandOffTest, OnlyAPoolThreadTakesARun) {
  PoolHost host;
  struct Case {
    const char* name;
    bool setUp;  // false: just constructed (registered, nothing set yet)
    bool runOnce;
    bool cyclic;
    bool interrupt;
    bool takes;
  };
  const Case cases[] = {
      {"not yet set up", false, false, false, false, false},
      {"run-once (start/exit strategy)", true, true, false, false, false},
      {"cyclic", true, false, true, false, false},
      {"interrupt", true, false, false, true, false},
      {"pool", true, false, false, false, true},
  };
  for (const Case& c : cases) {
    CThreadStrategy thread(host);
    if (c.setUp) {
      thread.SetRunOnce(c.runOnce);
      thread.SetCyclic(c.cyclic);
      thread.SetInterrupt(c.interrupt);
    }
    EXPECT_EQ(c.takes, thread.TryAssign(3, nullptr)) << c.name;
    EXPECT_EQ(c.takes, thread.IsBusy()) << c.name;
    EXPECT_EQ(c.takes ? 3 : -1, thread.GetStrategyIndex()) << c.name;
  }
}

}  // namespace
