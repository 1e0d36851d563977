// The window picture cache on a fake memory provider: keys, eviction while
// adding, the trims that spare the current window, and the UI-thread rule.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "gdi/GdiObjects.h"
#include "os/Messages.h"
#include "os/SystemServices.h"
#include "shell/UserDoc.h"
#include "shell/WndDCCache.h"

namespace {

// Free memory as the test's function says; counts the questions.
class FakeMemory final : public ISystemServices {
public:
  void SendKeyEvent(BYTE, bool, bool) override {}
  bool StartProgram(const CString&, int) override { return false; }
  bool FindWindowProcess(const CString&, DWORD&) override { return false; }
  int CloseProcessGently(DWORD, DWORD) override { return CLOSE_PROCESS_FAILED; }
  // Asks the test's function anew on every call, so the answer can change while the cache is
  // evicting.
  bool GetMemoryStatus(MemoryStatus& out) override {
    ++questions;
    out.availVirtual = free();
    return true;
  }
  // 2^40 bytes by default, so adding a picture evicts nothing until a test lowers the figure.
  std::function<std::uint64_t()> free = [] { return std::uint64_t{1} << 40; };
  int questions = 0;
};

constexpr std::uint64_t kMiB = 1024 * 1024;

// A 100 x 100 picture: 40,000 bytes as the system counts a bitmap.
std::unique_ptr<CBitmap> Picture(int width = 100, int height = 100) {
  auto bitmap = std::make_unique<CBitmap>();
  EXPECT_TRUE(bitmap->CreateBitmap(width, height));
  return bitmap;
}

class WndDCCacheTest : public ::testing::Test {
protected:
  // The cache works only on the UI thread, so the test's thread is made that one before any
  // picture is added.
  void SetUp() override {
    InitUiThread();
    m_scope = std::make_unique<CSystemServicesScope>(&m_memory);
  }
  void TearDown() override {
    // The current document is a global pointer to a fixture member, so it is cleared before that
    // member is destroyed.
    SetCurWindowDoc(nullptr);
    m_scope.reset();
  }
  // Keys in the cache's own order, oldest first, which lets one comparison check both what was
  // kept and its order.
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (int i = 0; i < m_cache.GetCount(); ++i) keys.push_back(m_cache.GetKeyAt(i).str());
    return keys;
  }
  // There is one document for all calls, so a later call renames the current window instead of
  // adding another.
  void MakeCurrent(const char* name) {
    m_doc.m_settings.strName = CString(name);
    SetCurWindowDoc(&m_doc);
  }

  FakeMemory m_memory;
  std::unique_ptr<CSystemServicesScope> m_scope;
  WndDCCache m_cache;
  C0DocUser m_doc;
};

TEST_F(WndDCCacheTest, KeysAreTrimmedNamesWithTheSuffixAndLookUpsIgnoreCase) {
  CBitmap* added = nullptr;
  {
    auto picture = Picture();
    // Taken before the move hands the picture to the cache; the look-up must return this same
    // object.
    added = picture.get();
    m_cache.Add("  Main ", std::move(picture));
  }
  EXPECT_EQ(Keys(), (std::vector<std::string>{"Main_MWNDDC"}));
  CBitmap* found = nullptr;
  EXPECT_TRUE(m_cache.Lookup("MAIN", &found));
  EXPECT_EQ(found, added);
  EXPECT_FALSE(m_cache.Lookup("Mai", &found));
  EXPECT_FALSE(m_cache.Lookup("", &found));
  EXPECT_FALSE(m_cache.Lookup("   ", &found));
}

TEST_F(WndDCCacheTest, ABlankNameIsNeverCached) {
  m_cache.Add("   ", Picture());
  m_cache.Add("", Picture());
  EXPECT_EQ(m_cache.GetCount(), 0);
}

TEST_F(WndDCCacheTest, AddingUnderPressureEvictsTheOldestFirstAndStillKeepsTheNewOne) {
  m_cache.Add("a", Picture());
  m_cache.Add("b", Picture());
  m_cache.Add("c", Picture());
  // Free memory is 5,000,000 + 60,000 bytes: enough beside one picture of
  // 40,000 bytes, not beside two or three.
  m_memory.free = [] { return std::uint64_t{5060000}; };
  // With three old pictures 5,060,000 - 120,000 leaves 4,940,000, with two 4,980,000, both under
  // 5,000,000; with one it is 5,020,000. So "a" and "b" go and "c" stays.
  m_cache.Add("d", Picture());
  EXPECT_EQ(Keys(), (std::vector<std::string>{"c_MWNDDC", "d_MWNDDC"}));
  // No memory at all: every old picture goes, the new one stays.
  m_memory.free = [] { return std::uint64_t{0}; };
  m_cache.Add("e", Picture());
  EXPECT_EQ(Keys(), (std::vector<std::string>{"e_MWNDDC"}));
}

TEST_F(WndDCCacheTest, TwoPicturesOfOneNameAreBothKeptAndTheLookUpFindsTheEarlier) {
  auto first = Picture();
  CBitmap* earlier = first.get();
  m_cache.Add("w", std::move(first));
  // The names differ only in case, so a look-up matches both; the second picture does not replace
  // the first.
  m_cache.Add("W", Picture(10, 10));
  EXPECT_EQ(m_cache.GetCount(), 2);
  CBitmap* found = nullptr;
  ASSERT_TRUE(m_cache.Lookup("w", &found));
  EXPECT_EQ(found, earlier);
}

TEST_F(WndDCCacheTest, ATrimBelowTheThresholdEvictsOldestFirstSparingTheCurrentWindowUntilAboveIt) {
  for (const char* name : {"cur", "a", "b", "c"}) m_cache.Add(name, Picture());
  MakeCurrent("cur");
  // 5 MiB free; each eviction frees 600 KiB: after two evictions 6.17 MiB
  // are free, above the threshold of 6 MiB.
  int evicted = 0;
  m_memory.free = [this, &evicted] {
    // Worked out from the four pictures added at the start, so free memory rises only when a
    // picture has really gone.
    evicted = 4 - m_cache.GetCount();
    return 5 * kMiB + static_cast<std::uint64_t>(evicted) * 600 * 1024;
  };
  EXPECT_TRUE(m_cache.TrimForMemory(6 * kMiB));
  // One eviction gives about 5.59 MiB, still too little, so a second follows. "cur" is the oldest
  // but is passed over, and "a" and "b" go instead.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"cur_MWNDDC", "c_MWNDDC"}));
}

TEST_F(WndDCCacheTest, ATrimAboveTheThresholdClearsAllButTheCurrentWindowAndAnswersFalse) {
  for (const char* name : {"a", "cur", "b"}) m_cache.Add(name, Picture());
  MakeCurrent("cur");
  m_memory.free = [] { return 100 * kMiB; };
  // Memory is above the threshold from the start, so no eviction lifts it across and the trim runs
  // on until only the spared picture is left; that end answers false.
  EXPECT_FALSE(m_cache.TrimForMemory(6 * kMiB));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"cur_MWNDDC"}));
}

TEST_F(WndDCCacheTest, ATrimAboveTheThresholdWithoutTheCurrentPictureEmptiesTheCacheAndAnswersWhetherAbove) {
  for (const char* name : {"a", "b"}) m_cache.Add(name, Picture());
  MakeCurrent("other");
  m_memory.free = [] { return 100 * kMiB; };
  EXPECT_TRUE(m_cache.TrimForMemory(6 * kMiB));
  EXPECT_EQ(m_cache.GetCount(), 0);
  // Free memory is the same as in the call before; only the lack of anything to evict turns the
  // answer to false.
  EXPECT_FALSE(m_cache.TrimForMemory(6 * kMiB));  // an empty cache
}

TEST_F(WndDCCacheTest, TheTrimComparesTheCurrentKeyExactlyAndWithoutACurrentWindowTakesTheFirst) {
  for (const char* name : {"Cur", "a"}) m_cache.Add(name, Picture());
  MakeCurrent("cur");  // differs in case: not spared
  int calls = 0;
  // The first question finds 1 MiB and later ones 7 MiB, so memory crosses the threshold after a
  // single eviction.
  m_memory.free = [&calls] { return ++calls >= 2 ? 7 * kMiB : 1 * kMiB; };
  EXPECT_TRUE(m_cache.TrimForMemory(6 * kMiB));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"a_MWNDDC"}));
  SetCurWindowDoc(nullptr);
  // Starts the low-then-high sequence again; without it the second trim would see 7 MiB from its
  // first question.
  calls = 0;
  EXPECT_TRUE(m_cache.TrimForMemory(6 * kMiB));
  EXPECT_EQ(m_cache.GetCount(), 0);
}

TEST_F(WndDCCacheTest, FreeMemoryReachesGibibytesWithoutTurningNegative) {
  // 3 GiB is 3,221,225,472, more than a signed 32-bit number holds. Read as one it would be
  // negative, look like no memory, and cost "a" its place when "b" is added.
  m_memory.free = [] { return std::uint64_t{3} << 30; };
  m_cache.Add("a", Picture());
  m_cache.Add("b", Picture());
  EXPECT_EQ(m_cache.GetCount(), 2);
}

TEST_F(WndDCCacheTest, AnotherThreadNeitherTrimsNorAdds) {
  m_cache.Add("a", Picture());
  m_memory.free = [] { return std::uint64_t{0}; };
  // Starts as true so that the false checked below can only come from the trim on the worker
  // thread.
  bool trimmed = true;
  std::thread worker([&] {
    trimmed = m_cache.TrimForMemory(6 * kMiB);
    m_cache.Add("b", Picture());
  });
  // The join comes before the checks, so the result and the cache are not read while the worker
  // still uses them.
  worker.join();
  EXPECT_FALSE(trimmed);
  EXPECT_EQ(Keys(), (std::vector<std::string>{"a_MWNDDC"}));
}

}  // namespace
