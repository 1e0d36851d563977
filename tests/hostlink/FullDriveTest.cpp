// A full drive named once a spell: one file seam answers ENOSPC for the
// writes of a history record, of a download begin's settings and of a
// driver file; each says on standard error which drive is full and what is
// not stored, once however often it is refused, and once more when storing
// goes on again.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "HostLinkTestSupport.h"
#include "hostlink/LinkMsgCommands.h"
#include "os/FileFaults.h"
#include "os/FileSystem.h"
#include "storage/MassTableDef.h"
#include "storage/StorageManager.h"

using namespace hostlink_test;

namespace {

// Every drive has room by its figures: only the seam makes it full.
class RoomyDrive : public IDiskSpaceProvider {
public:
  RoomyDrive() { SetDiskSpaceProvider(this); }
  ~RoomyDrive() override { SetDiskSpaceProvider(nullptr); }
  bool Query(const std::string&, DiskSpace& out) override {
    out.totalBytes = 1ull << 34;
    out.totalFreeBytes = out.freeBytesAvailable = 1ull << 33;
    return true;
  }
};

class FullDriveTest : public ::testing::Test, protected LinkTestBed {
protected:
  void SetUp() override {
    SetDownloadPending(false);
    manager = std::make_unique<CLinkManager>(&host, CHostLinkSettings());
    channel = manager->CreateChannel<QueueChannel>();
    channel->SetActive(true);
    CTableDefRec group;
    group.name = CString("G");
    group.AddMember(CString("msg"), 3, -1);
    ASSERT_EQ(0, store.SetUp({group}, &container.disks));
  }
  void TearDown() override { SetDownloadPending(false); }

  // One command; true when it was acknowledged.
  bool Acknowledged(std::uint32_t code, const Bytes& payload) {
    channel->writes.clear();
    channel->Feed(GoodFrame(code, payload));
    manager->PollActive(channel);
    return channel->writes == std::vector<Bytes>({AckFrame(code)});
  }

  bool StoreRecord() {
    const Bytes record = Cat({Le32(1700000000 + m_next), Le32(0), Str("value")});
    ++m_next;
    return store.WriteTableRecord(CString("G"), ToArray(record)) == 0;
  }

  RoomyDrive drive;
  CStorageManager store{nullptr};
  std::unique_ptr<CLinkManager> manager;
  QueueChannel* channel = nullptr;

private:
  int m_next = 0;
};

// What stderr took while `step` ran.
std::string Said(const std::function<void()>& step) {
  testing::internal::CaptureStderr();
  step();
  return testing::internal::GetCapturedStderr();
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(FullDriveTest, AFullDriveIsSaidOncePerSpellAndOnceWhenStoringGoesOnAgain) {
  const Bytes settings = Cat({Le32(1024), Le32(8192), Le32(65536), Str(""), Le32(1024), Le32(2048), Le32(30),
                              Le32(500), Le32(5)});
  const struct {
    const char* name;
    const char* seamPath;  // a part of the POSIX path of the file whose writes fail
    std::function<bool()> store;
    std::string drive;
    std::string what;
  } cases[] = {
      {"history record", "/Data/G/", [&] { return StoreRecord(); }, dir.Path() + "/Data/G",
       "history records of the data groups are not stored (first refused: group \"G\")"},
      {"download begin", "VexoE.ini", [&] { return Acknowledged(0x1000C, Cat({Str(""), Block(settings)})); },
       dir.Path(), "the storage settings of download begins (VexoE.ini) are not stored"},
      {"driver file", "MY.DRV", [&] { return Acknowledged(0x10007, Cat({Str("my.drv"), Block(Text("driver"))})); },
       dir.Path() + "/Drivers", "program and driver files from the host link are not stored (first refused: MY.DRV)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileFault fault;
    fault.op = FileOp::Write;
    fault.pathPart = c.seamPath;
    fault.times = 0;
    fault.error = ENOSPC;
    const std::string full = "vexo_runtime: no space left on the drive of \"" + c.drive + "\": " + c.what +
                             "; said once until they are stored again\n";
    const std::string again = "vexo_runtime: the drive of \"" + c.drive + "\" has room again: ";

    std::string said;
    {
      ScopedFileFaults seam(fault);
      said = Said([&] {
        EXPECT_FALSE(c.store());
        EXPECT_FALSE(c.store());
      });
    }
    EXPECT_EQ(1u, CountOf(said, full)) << said;
    EXPECT_EQ(1u, CountOf(said, "no space left")) << said;

    said = Said([&] {
      EXPECT_TRUE(c.store());
      EXPECT_TRUE(c.store());
    });
    EXPECT_EQ(1u, CountOf(said, again)) << said;
    EXPECT_EQ(0u, CountOf(said, "no space left")) << said;

    // A new spell is said again.
    ScopedFileFaults seam(fault);
    said = Said([&] { EXPECT_FALSE(c.store()); });
    EXPECT_EQ(1u, CountOf(said, full)) << said;
  }
}

}  // namespace
