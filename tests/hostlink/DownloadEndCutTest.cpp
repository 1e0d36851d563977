// What a power cut (or a kill) during a download leaves of disk 0: every
// image the device may hold (each write landed whole, in part or not at all
// since the last sync, in 512-byte or 4 KiB pieces) starts, and holds
// either the project from before or the downloaded one, whole and marked
// "filedownloadok" either way.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "HostLinkTestSupport.h"
#include "support/CommitCrashDisk.h"

using namespace hostlink_test;

namespace {

constexpr std::uint32_t kDisk0Sectors = 128;
constexpr std::uint32_t kDisk1Sectors = 64;
const char* const kNames[] = {"VEXO_CTRLDOC", "VEXO_WND_1", "VEXO_WND_2", "filedownloadok"};

using Project = std::map<std::string, Bytes>;

// The two disks as the shell builds them, disk 0 recording what reaches
// its device.
struct CutContainer {
  explicit CutContainer(CommitCrashDisk::Image image = {}) {
    auto d0 = image.empty() ? std::make_unique<CommitCrashDisk>(0, kDisk0Sectors)
                            : std::make_unique<CommitCrashDisk>(0, kDisk0Sectors, std::move(image));
    auto d1 = std::make_unique<MemoryDisk>(1, kDisk1Sectors);
    disk0 = d0.get();
    d0->Initialize();
    d1->Initialize();
    disks.AddDisk(std::move(d0), false);
    disks.AddDisk(std::move(d1), false);
    disks.MountAll();
  }
  // Disk 0 started with a directory of its own.
  bool Started(std::string& why) {
    const std::vector<CString> notices = disk0->TakeNotices();
    why = notices.empty() ? "no directory" : notices.front().str();
    return !disk0->IsRefused() && disk0->HasHeader() && notices.empty();
  }
  Project Read() {
    Project project;
    for (const char* name : kNames) {
      CByteArray bytes;
      if (disks.ReadEntry(name, bytes, 0) == 0) project[name] = bytes.vec();
    }
    return project;
  }

  CStorageDiskSet disks;
  CommitCrashDisk* disk0 = nullptr;
};

struct DownloadBed {
  ScopedProgramDirectory dir;
  QuietShell shell;
  CShellServicesScope shellScope{&shell};
  CutContainer container;
  FakeLinkHost host{&container.disks};
  CLinkManager manager{&host, CHostLinkSettings()};
  QueueChannel* channel = nullptr;

  DownloadBed() {
    channel = manager.CreateChannel<QueueChannel>();
    channel->SetActive(true);
  }
  // Sends the command and polls once: whether it was acknowledged.
  bool Command(std::uint32_t code, const Bytes& payload = {}) {
    channel->writes.clear();
    channel->Feed(GoodFrame(code, payload));
    manager.PollActive(channel);
    return channel->writes == std::vector<Bytes>({AckFrame(code)});
  }
};

Bytes SettingsBlock() {
  return Cat({Le32(1024), Le32(8192), Le32(65536), Str(""), Le32(1024), Le32(2048), Le32(30), Le32(500), Le32(5)});
}

std::string Describe(const Project& project) {
  std::string text;
  for (const auto& [name, bytes] : project) text += name + "(" + std::to_string(bytes.size()) + ") ";
  return text.empty() ? "nothing" : text;
}

}  // namespace

// The configuration PC's download: a clear, the begin, the entries, the
// end, over a project that is on the device with its marker.
TEST(DownloadEndCut, EveryImageACutInADownloadLeavesTheOldOrTheNewProjectWholeAndMarked) {
  const Project oldProject{{"VEXO_CTRLDOC", Text("old control document")},
                           {"VEXO_WND_1", UnpackableEntry(1500, 1)},
                           {"filedownloadok", {0x4F}}};
  const Project newProject{{"VEXO_CTRLDOC", Text("the new control document")},
                           {"VEXO_WND_2", UnpackableEntry(1200, 2)},
                           {"filedownloadok", {0x4F}}};
  for (const size_t piece : {size_t{512}, size_t{4096}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    SetDownloadPending(false);
    DownloadBed bed;
    for (const auto& [name, bytes] : oldProject) ASSERT_EQ(bed.container.disks.WriteEntry(name.c_str(), ToArray(bytes), 0), 0);
    bed.container.disk0->FlushFile();  // the old project has long reached the device
    bed.container.disk0->StartRecord();

    ASSERT_TRUE(bed.Command(0x10008));
    ASSERT_TRUE(bed.Command(0x1000C, Cat({Str(""), Block(SettingsBlock())})));
    for (const char* name : {"VEXO_CTRLDOC", "VEXO_WND_2"}) {
      ASSERT_TRUE(bed.Command(0x10005, Cat({Str(name), Block(newProject.at(name))}))) << name;
    }
    ASSERT_TRUE(bed.Command(0x1000D, Cat({Str(""), Block({})})));
    ASSERT_EQ(bed.container.Read(), newProject);

    int images = 0;
    int oldSeen = 0;
    int newSeen = 0;
    const bool walked = bed.container.disk0->ForEachCutImage(piece, 14, [&](const CommitCrashDisk::Image& image) {
      ++images;
      CutContainer restart(image);
      std::string why;
      if (!restart.Started(why)) {
        ADD_FAILURE() << "image " << images << " does not start: " << why;
        return false;
      }
      const Project project = restart.Read();
      if (project == oldProject) {
        ++oldSeen;
      } else if (project == newProject) {
        ++newSeen;
      } else {
        ADD_FAILURE() << "image " << images << " holds neither project: " << Describe(project);
        return false;
      }
      return true;
    });
    EXPECT_TRUE(walked) << "a stretch between syncs has too many pieces to try, or an image failed";
    EXPECT_GT(oldSeen, 0);
    EXPECT_GT(newSeen, 0);
  }
  SetDownloadPending(false);
}
