// The built runtime started as a child process on SDL's offscreen driver,
// where it fails to start: a second runtime in the same program directory
// (held by the first through its instance lock, and, with the lock file
// gone, through the locks on its container files), a folder where a
// container file belongs, a damaged container, and containers cut short.
// Each failure is told on standard error and ends the program with 1; the
// container files are never written over.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "RuntimeProcess.h"
#include "os/Collections.h"
#include "os/Path.h"
#include "storage/StorageDiskSet.h"
#include "storage/StorageStartup.h"

namespace {

using namespace runtime_process;

constexpr std::uintmax_t kDisk0Bytes = 8388608;
constexpr std::uintmax_t kDisk1Bytes = 1048576;
constexpr char kNotStarted[] = "vexo_runtime: the program did not start\n";
constexpr char kDiskInitFailed[] = "vexo_runtime: message box: 磁盘初始化失败，请检查磁盘\n";

std::uintmax_t SizeOf(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  return ec ? 0 : size;
}

std::uint64_t AllocatedBytes(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_blocks) * 512u;
}

void WriteWhole(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class RuntimeStartFailureTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!dir.Ready()) GTEST_SKIP() << "vexo_runtime is not built next to the test program";
  }

  // Runs the program until it ends by itself; its exit code (-1 when it
  // did not end within 30 s) and its standard error.
  int RunToEnd(const std::string& errName, std::string* err) {
    RuntimeProcess runtime;
    const fs::path errFile = dir.File(errName);
    if (!runtime.Start(dir.Program(), {}, "offscreen", errFile)) return -1;
    const int code = runtime.WaitExit(Millis(30000));
    *err = ReadMessages(errFile);
    return code;
  }

  // Writes a container with entries on both disks through the storage
  // code, in the program directory, and closes it again.
  void WriteContainer() {
    SetProgramDirectoryForTests(ToSystemPath(dir.Path().string()));
    {
      CStorageDiskSet set;
      ASSERT_TRUE(StartStorageContainer(set));
      CByteArray data;
      data.vec().assign(5000, 0x42);
      ASSERT_EQ(set.WriteEntry(CString("VEXO_CTRLDOC"), data, 0), 0);
      ASSERT_EQ(set.WriteEntry(CString("SaveInfo.bin"), data, 1), 0);
    }
    SetProgramDirectoryForTests(CString());
  }

  ProgramDirectory dir;
};

TEST_F(RuntimeStartFailureTest, ALockFileThatCannotBeMadeIsNamedWithItsReason) {
  // A folder where the lock file belongs stands for any lock file the
  // runtime cannot open (a read-only program directory, another user's file).
  ASSERT_TRUE(fs::create_directory(dir.File("VEXOCE_1.2.lock")));
  std::string err;
  EXPECT_EQ(RunToEnd("lock.err", &err), 1);
  EXPECT_NE(err.find("vexo_runtime: the single-instance lock file " + dir.File("VEXOCE_1.2.lock").string() +
                     " cannot be made or locked: Is a directory\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("vexo_runtime: message box: 不能创建状态指示事件\n"), std::string::npos) << err;
  EXPECT_NE(err.find(kNotStarted), std::string::npos) << err;
}

TEST_F(RuntimeStartFailureTest, SecondRuntimeInTheProgramDirectoryIsRefused) {
  RuntimeProcess first;
  ASSERT_TRUE(first.Start(dir.Program(), {}, "offscreen", dir.File("first.err")));
  // The container files reach their size once the first runtime has them
  // open; its main window is up once it reports its host link. On a busy
  // machine it may still be writing its start-up state after that, so the
  // files are read once two reads a while apart agree: from then on only a
  // second runtime could change them.
  ASSERT_TRUE(WaitFor(
      [&] {
        return SizeOf(dir.File("VexoE.Dat")) == kDisk0Bytes && SizeOf(dir.File("SysInfo.Dat")) == kDisk1Bytes &&
               ReadWhole(dir.File("first.err")).find("vexo_runtime: host link on ") != std::string::npos;
      },
      Millis(30000)));
  ASSERT_TRUE(first.Running());
  std::string disk0;
  std::string disk1;
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string now0 = ReadWhole(dir.File("VexoE.Dat"));
        const std::string now1 = ReadWhole(dir.File("SysInfo.Dat"));
        const bool settled = now0 == disk0 && now1 == disk1;
        disk0 = now0;
        disk1 = now1;
        if (!settled) std::this_thread::sleep_for(Millis(300));
        return settled;
      },
      Millis(30000)));

  std::string err;
  EXPECT_EQ(RunToEnd("second.err", &err), 1);
  EXPECT_NE(err.find("vexo_runtime: message box: RIVAN.exe正在运行!\n"), std::string::npos) << err;
  EXPECT_NE(err.find(kNotStarted), std::string::npos) << err;

  // Without the instance lock file the container files still refuse a
  // second runtime.
  ASSERT_TRUE(fs::remove(dir.File("VEXOCE_1.2.lock")));
  EXPECT_EQ(RunToEnd("third.err", &err), 1);
  EXPECT_NE(err.find(kDiskInitFailed), std::string::npos) << err;
  EXPECT_NE(err.find(kNotStarted), std::string::npos) << err;

  EXPECT_TRUE(first.Running());
  EXPECT_EQ(ReadWhole(dir.File("VexoE.Dat")), disk0);
  EXPECT_EQ(ReadWhole(dir.File("SysInfo.Dat")), disk1);
  EXPECT_EQ(first.Stop(), 0);
  EXPECT_EQ(ReadMessages(dir.File("first.err")), "");
}

// A box short of memory at the start: every allocation of more than 64 KiB
// is refused (std::bad_alloc) by allocation functions preloaded in front of
// the program's. The start ends with its message and the status of a failed
// start, not with an abort.
void RefuseAllocationsOver(RuntimeProcess& runtime, const char* bytes) {
  runtime.SetEnv("LD_PRELOAD", VEXO_NEW_LIMIT_LIBRARY);
  runtime.SetEnv("VEXO_TEST_NEW_LIMIT", bytes);
  // A sanitizer build wants its runtime first among the libraries; the
  // preloaded functions come before it here.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : std::string();
  runtime.SetEnv("ASAN_OPTIONS", asanOptions + "verify_asan_link_order=0");
}

TEST_F(RuntimeStartFailureTest, AnAllocationRefusedAtTheStartEndsItWithAMessageAndStatus1) {
  RuntimeProcess runtime;
  RefuseAllocationsOver(runtime, "65536");
  ASSERT_TRUE(runtime.Start(dir.Program(), {}, "offscreen", dir.File("run.err")));
  EXPECT_EQ(runtime.WaitExit(Millis(30000)), 1);
  EXPECT_EQ(ReadMessages(dir.File("run.err")), "vexo_runtime: the program did not start: out of memory\n");
}

// The shipped skin's picture (1.4 MB) cannot be had while smaller
// allocations can: the start ends as out of memory, not with a window of no
// size whose picture is "too large".
TEST_F(RuntimeStartFailureTest, ASkinPictureThatCannotBeHadEndsTheStartAsOutOfMemory) {
  for (const char* name : {"DefaultSkin.ini", "DefaultSkin.bmp"}) {
    ASSERT_TRUE(fs::copy_file(BuildDir() / name, dir.File(name))) << name;
  }
  RuntimeProcess runtime;
  RefuseAllocationsOver(runtime, "1300000");
  ASSERT_TRUE(runtime.Start(dir.Program(), {"/I:DefaultSkin.ini"}, "offscreen", dir.File("run.err")));
  EXPECT_EQ(runtime.WaitExit(Millis(30000)), 1);
  EXPECT_EQ(ReadMessages(dir.File("run.err")), "vexo_runtime: the program did not start: out of memory\n");
}

TEST_F(RuntimeStartFailureTest, FolderInPlaceOfTheContainerFileIsADiskFailure) {
  fs::create_directory(dir.File("VexoE.Dat"));
  std::string err;
  EXPECT_EQ(RunToEnd("run.err", &err), 1);
  EXPECT_EQ(err, std::string(kDiskInitFailed) + kNotStarted);
  EXPECT_TRUE(fs::is_directory(dir.File("VexoE.Dat")));
}

// A container file whose two boot copies both fail their check: the frames
// of sector 2 and 3 name a directory, but their check bytes are wrong.
std::string DamagedDisk0() {
  std::string bytes(kDisk0Bytes, '\0');
  const std::string boot = std::string("\xFB\xFA\0\0\xFB\xFA\0\0\x18\0\0\0\x01\0\0\0\xFE\x1F\0\0\xFE\x1F\0\0", 24);
  for (int sector : {2, 3}) {
    std::string frame = std::string("\xFA\xFA\0\0\x18\0\0\0\x18\0\0\0", 12);
    frame += sector == 2 ? "\x11\x11" : "\x22\x22";  // the XOR of the payload is 0x19
    frame += boot;
    frame += "\xFB\xFB";
    bytes.replace(static_cast<size_t>(sector) * 1024, frame.size(), frame);
  }
  return bytes;
}

TEST_F(RuntimeStartFailureTest, DamagedContainerIsReportedAndKeptAsItIs) {
  const std::string damaged = DamagedDisk0();
  WriteWhole(dir.File("VexoE.Dat"), damaged);
  for (int start = 0; start < 2; ++start) {
    std::string err;
    EXPECT_EQ(RunToEnd("run.err", &err), 1);
    EXPECT_EQ(err,
              "vexo_runtime: message box: 磁盘0的目录已损坏，无法读出：磁盘内容保持原样，不会被改写或格式化\n" +
                  std::string(kDiskInitFailed) + kNotStarted);
    EXPECT_TRUE(ReadWhole(dir.File("VexoE.Dat")) == damaged);
  }
}

TEST_F(RuntimeStartFailureTest, ContainerCutBeforeItsDirectoryIsRestoredAndRefused) {
  WriteContainer();
  const std::string whole = ReadWhole(dir.File("VexoE.Dat"));
  ASSERT_EQ(whole.size(), kDisk0Bytes);
  // The directory lies in the highest sectors; the boot records stay.
  const std::string head = whole.substr(0, 1048576);
  WriteWhole(dir.File("VexoE.Dat"), head);

  std::string err;
  EXPECT_EQ(RunToEnd("run.err", &err), 1);
  EXPECT_EQ(err,
            "vexo_runtime: message box: 磁盘0的文件VexoE.Dat被截短，已恢复为完整长度，截去的数据已丢失\n"
            "vexo_runtime: message box: 磁盘0的目录已损坏，无法读出：磁盘内容保持原样，不会被改写或格式化\n" +
                std::string(kDiskInitFailed) + kNotStarted);
  const std::string restored = ReadWhole(dir.File("VexoE.Dat"));
  ASSERT_EQ(restored.size(), kDisk0Bytes);
  EXPECT_TRUE(restored.substr(0, head.size()) == head);
  EXPECT_EQ(restored.find_first_not_of('\0', head.size()), std::string::npos);
  EXPECT_GE(AllocatedBytes(dir.File("VexoE.Dat")), kDisk0Bytes);
}

TEST_F(RuntimeStartFailureTest, EmptyContainerFilesAreNewContainersAndTheRuntimeRunsWithoutANotice) {
  // As a first start that failed on a full drive leaves them: both files
  // there, neither holding a byte.
  WriteWhole(dir.File("VexoE.Dat"), std::string());
  WriteWhole(dir.File("SysInfo.Dat"), std::string());
  RuntimeProcess runtime;
  ASSERT_TRUE(runtime.Start(dir.Program(), {}, "offscreen", dir.File("run.err")));
  EXPECT_TRUE(WaitFor(
      [&] {
        return ReadWhole(dir.File("run.err")).find("vexo_runtime: host link on ") != std::string::npos ||
               !runtime.Running();
      },
      Millis(30000)));
  ASSERT_TRUE(runtime.Running());
  EXPECT_EQ(ReadMessages(dir.File("run.err")), "");
  EXPECT_EQ(SizeOf(dir.File("VexoE.Dat")), kDisk0Bytes);
  EXPECT_EQ(SizeOf(dir.File("SysInfo.Dat")), kDisk1Bytes);
  EXPECT_GE(AllocatedBytes(dir.File("VexoE.Dat")), kDisk0Bytes);
  EXPECT_EQ(runtime.Stop(), 0);
}

// A mistyped skin file starts the runtime with the plain panel, and its
// standard error names the file and the reason once.
TEST_F(RuntimeStartFailureTest, AMistypedSkinIsNamedOnceWithTheReason) {
  RuntimeProcess runtime;
  ASSERT_TRUE(runtime.Start(dir.Program(), {"/I:DefaultSkn.ini"}, "offscreen", dir.File("run.err")));
  ASSERT_TRUE(WaitFor(
      [&] {
        return ReadWhole(dir.File("run.err")).find("vexo_runtime: host link on ") != std::string::npos ||
               !runtime.Running();
      },
      Millis(30000)));
  EXPECT_EQ(runtime.Stop(), 0);
  EXPECT_EQ(ReadMessages(dir.File("run.err")),
            "vexo_runtime: the skin file \"" + dir.File("DefaultSkn.ini").string() +
                "\" cannot be read (No such file or directory): the window is a plain 640 x 480 panel without its "
                "picture and without Run, Stop and ShutDown zones (runs start and stop over the host link)\n");
}

}  // namespace
