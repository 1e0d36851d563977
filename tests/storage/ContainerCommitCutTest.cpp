// What a power cut during container commits leaves: every image the device
// may hold (each write landed whole, in part or not at all since the last
// sync, in 512-byte or 4 KiB pieces) starts, and holds the project of one
// of the commits whole.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ContainerTestSupport.h"
#include "storage/StorageDiskSet.h"
#include "support/CommitCrashDisk.h"

namespace {

using namespace container_test;

constexpr std::uint32_t kSectors = 64;

// Entry names and their bytes.
using Project = std::map<std::string, Bytes>;

// One commit: the entries it writes (bytes) or deletes (none), in one batch
// (a delete commits at once, so it is a commit of its own).
struct Commit {
  std::vector<std::pair<std::string, std::optional<Bytes>>> changes;
};

Project Apply(Project project, const Commit& commit) {
  for (const auto& [name, bytes] : commit.changes) {
    if (bytes) project[name] = *bytes;
    else project.erase(name);
  }
  return project;
}

void Store(CStorageDiskSet& set, const Commit& commit) {
  CStorageBatch batch(set);
  for (const auto& [name, bytes] : commit.changes) {
    const int result = bytes ? set.WriteEntry(name.c_str(), ToArray(*bytes), 0) : set.DeleteEntry(name.c_str(), 0);
    ASSERT_EQ(result, 0) << name;
  }
  ASSERT_EQ(batch.Commit(), 0);
}

// The container a restart builds on the image: started, with what it holds
// of the names, or why not.
struct Restart {
  bool started = false;
  std::string why;
  Project project;
};

Restart StartOn(const CommitCrashDisk::Image& image, const std::set<std::string>& names) {
  Restart out;
  CStorageDiskSet set;
  auto owned = std::make_unique<CommitCrashDisk>(0, kSectors, image);
  CommitCrashDisk* disk = owned.get();
  set.AddDisk(std::move(owned), false);
  set.MountAll();
  const std::vector<CString> notices = disk->TakeNotices();
  if (disk->IsRefused() || !disk->HasHeader() || !notices.empty()) {
    out.why = notices.empty() ? "no directory" : notices.front().str();
    return out;
  }
  out.started = true;
  for (const std::string& name : names) {
    CByteArray bytes;
    if (set.ReadEntry(name.c_str(), bytes, 0) == 0) out.project[name] = bytes.vec();
  }
  return out;
}

std::string Describe(const Project& project) {
  std::string text;
  for (const auto& [name, bytes] : project) text += name + "(" + std::to_string(bytes.size()) + ") ";
  return text.empty() ? "nothing" : text;
}

}  // namespace

// The old project is on the device; then the commits run one after another.
// Every image a cut anywhere in them leaves must start and hold the project
// as it was before or after one of the commits.
TEST(ContainerCommitCut, EveryImageACutLeavesStartsWithOneWholeProject) {
  const Commit oldProject{{{"VEXO_CTRLDOC", Pattern(700, 1)}, {"VEXO_WND_1", Pattern(1500, 2)}}};
  const struct {
    const char* what;
    std::vector<Commit> commits;
  } cases[] = {
      {"an entry at a new length and a new entry", {{{{"VEXO_CTRLDOC", Pattern(1400, 3)}, {"VEXO_WND_2", Pattern(300, 4)}}}}},
      // A delete commits on its own; a rewrite in a batch goes to new sectors.
      {"an entry deleted, then one rewritten at its length",
       {{{{"VEXO_WND_1", std::nullopt}}}, {{{"VEXO_CTRLDOC", Pattern(700, 5)}}}}},
      // The second commit takes sectors the first let go, while the first's
      // second boot copy may not have reached the device.
      {"two commits in a row", {{{{"VEXO_WND_1", Pattern(900, 6)}}}, {{{"VEXO_WND_1", Pattern(1600, 7)}}}}},
  };
  for (const size_t piece : {size_t{512}, size_t{4096}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
      CStorageDiskSet set;
      auto owned = std::make_unique<CommitCrashDisk>(0, kSectors);
      CommitCrashDisk* disk = owned.get();
      set.AddDisk(std::move(owned), true);
      Store(set, oldProject);
      disk->FlushFile();  // the old project has long reached the device
      disk->StartRecord();

      std::vector<Project> projects{Apply({}, oldProject)};
      std::set<std::string> names;
      for (const auto& [name, bytes] : projects.front()) names.insert(name);
      for (const Commit& commit : c.commits) {
        Store(set, commit);
        projects.push_back(Apply(projects.back(), commit));
        for (const auto& change : commit.changes) names.insert(change.first);
      }

      std::vector<int> seen(projects.size(), 0);
      int images = 0;
      const bool walked = disk->ForEachCutImage(piece, 14, [&](const CommitCrashDisk::Image& image) {
        ++images;
        const Restart restart = StartOn(image, names);
        if (!restart.started) {
          ADD_FAILURE() << "image " << images << " does not start: " << restart.why;
          return false;
        }
        for (size_t i = 0; i < projects.size(); ++i) {
          if (restart.project == projects[i]) {
            ++seen[i];
            return true;
          }
        }
        ADD_FAILURE() << "image " << images << " holds no whole project: " << Describe(restart.project);
        return false;
      });
      ASSERT_TRUE(walked) << "a stretch between syncs has too many pieces to try, or an image failed";
      // The walk reached the projects before and after every commit.
      for (size_t i = 0; i < projects.size(); ++i) EXPECT_GT(seen[i], 0) << "project " << i;
    }
  }
}
