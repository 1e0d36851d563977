// The data export (812): its checks, the index file byte for byte, the tree
// copy, the stop switch and a full disk.
#include <zlib.h>

#include "FileBuiltinTestSupport.h"
#include "rtdb/CenterData.h"
#include "script/CenterDataExportSource.h"
#include "storage/ContainerTestSupport.h"
#include "support/DataCentreBuilder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Least significant byte first: 258 becomes 02 01 00 00. The shifts work on the unsigned copy, so
// a negative value keeps its two's complement bytes, and -1 gives four times FF.
Bytes I32(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
          static_cast<std::uint8_t>(u >> 24)};
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// A four-byte length and then the characters without a terminator: "G1" becomes 02 00 00 00 'G'
// '1'.
Bytes Str(const std::string& s) {
  return Cat({I32(static_cast<std::int32_t>(s.size())), Bytes(s.begin(), s.end())});
}
CByteArray Array(const Bytes& b) {
  CByteArray a;
  a.vec() = b;
  return a;
}
// Built from the byte range, so zero bytes stay in and the result can be compared with what Read()
// returns.
std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// An index as the mass storage writes it: latest, earliest, the files.
Bytes Index(std::int32_t latest, std::int32_t earliest, const std::vector<std::string>& files) {
  // The header has latest before earliest, but each file record has earliest before latest.
  // Index(100, 50, {"f1.dat"}) therefore gives 100, 50, 1, "f1.dat", 50, 100.
  Bytes b = Cat({I32(latest), I32(earliest), I32(static_cast<std::int32_t>(files.size()))});
  for (const std::string& f : files) b = Cat({b, Str(f), I32(earliest), I32(latest)});
  return b;
}
// The second packing: a 0, the unpacked length, zlib data.
Bytes Packed(const Bytes& plain, std::int32_t statedLength = -1) {
  // compressBound gives the largest size the packed data can take. compress2 then puts the real
  // size into `n`, and the buffer is cut to it. A statedLength of 0 or more replaces the true
  // length, which lets a test build an entry whose header does not fit its data.
  uLongf n = compressBound(static_cast<uLong>(plain.size()));
  Bytes z(n);
  compress2(z.data(), &n, plain.data(), static_cast<uLong>(plain.size()), Z_DEFAULT_COMPRESSION);
  z.resize(n);
  return Cat({I32(0), I32(statedLength < 0 ? static_cast<std::int32_t>(plain.size()) : statedLength), z});
}

// Serves groups and index entries from memory and records the calls, so a test can tell which
// steps an export reached as well as what it wrote.
class FakeExportSource : public IDataExportSource {
public:
  void GetGroups(std::vector<CExportGroup>& out) override {
    ++groupCalls;
    out = groups;
  }
  void FlushDataDisk() override { ++flushes; }
  int ReadIndexEntry(const CString& name, CByteArray& out) override {
    // The name is noted before the lookup, so requests for absent entries are recorded too. An
    // absent entry gives 2 and leaves `out` as it was; the lookup is case-sensitive.
    reads.push_back(name.str());
    auto it = entries.find(name.str());
    if (it == entries.end()) return 2;
    out = Array(it->second);
    return 0;
  }
  // The fixture maps drive letters to its temporary folder, so the groups' files lie under
  // prog/data there.
  CString GetProgramDirectory() override { return CString("C:\\prog"); }

  void AddGroup(const std::string& name, std::vector<CExportMember> members) {
    CExportGroup g;
    g.name = CString(name);
    g.members = std::move(members);
    groups.push_back(std::move(g));
  }

  std::vector<CExportGroup> groups;
  std::map<std::string, Bytes> entries;
  std::vector<std::string> reads;
  int groupCalls = 0;
  int flushes = 0;
};

// A data centre whose stop object turns to 1 after a number of reads.
class StoppingData : public FakeScriptData {
public:
  std::uint32_t GetIntValue(std::int32_t id, std::int32_t& v) override {
    // The count is raised before the comparison: with stopAfter = 4 the first four reads give the
    // stored value, and the fifth sets it to 1 before reading. Other ids are not counted, and -1
    // switches the whole mechanism off.
    if (id == stopId && stopAfter >= 0 && ++stopReads > stopAfter) At(id).i = 1;
    return FakeScriptData::GetIntValue(id, v);
  }
  std::int32_t stopId = -100;
  int stopAfter = -1;
  int stopReads = 0;
};

class ExportTest : public FileBuiltinTest {
public:
  ExportTest() {
    // The table gets the address of `source`, so groups and entries that a test adds later are
    // seen by its next export.
    RegisterExportBuiltins(table, &source);
    stop = data.AddInt(0);
  }
  std::int32_t Export(const std::string& target, std::int32_t mode, std::int32_t stopId) {
    return Text(target).Int(mode).Int(stopId).CallInt(812);
  }
  // Two groups with stored data and their data folders.
  void TwoGroups() {
    // G1 has members, a plain index and a subfolder; G2 has no members and a packed index. One
    // export thus goes through both index forms and a nested copy.
    source.AddGroup("G1", {{1, CString("a")}, {2, CString("b")}});
    source.AddGroup("G2", {});
    source.entries["G1.inf"] = Index(100, 50, {"f1.dat"});
    source.entries["G2.inf"] = Packed(Index(7, 6, {"x.dat", "y.dat"}));
    Write("prog/data/G1/f1.dat", "one");
    Write("prog/data/G1/sub/deep.dat", "deep");
    Write("prog/data/G2/x.dat", "ex");
    Write("prog/data/G2/y.dat", "why");
  }

  FakeExportSource source;
  std::int32_t stop = 0;
};

TEST_F(ExportTest, ChecksComeFirstAndStopAtTheFirstFailure) {
  TwoGroups();
  // Only modes 0 and 1 are accepted. The checks that follow concern the stop object: -6 for an
  // unknown id, -7 for one that is not an integer, even a string holding "0", and -8 for one that
  // is already set.
  EXPECT_EQ(-4, Export("C:\\out", 2, stop));
  EXPECT_EQ(-4, Export("C:\\out", -1, stop));
  EXPECT_EQ(-6, Export("C:\\out", 0, 4711));
  EXPECT_EQ(-7, Export("C:\\out", 0, data.AddFloat(0.0f)));
  EXPECT_EQ(-7, Export("C:\\out", 0, data.AddString(CString("0"))));
  data.At(stop).i = 1;
  EXPECT_EQ(-8, Export("C:\\out", 0, stop));
  EXPECT_FALSE(Exists("out"));
  EXPECT_EQ(0, source.groupCalls);
  // With the stop object cleared, the target is the only thing left that can fail below.
  data.At(stop).i = 0;
  // The target cannot be made.
  Write("file", "x");
  // `file` is an ordinary file, so no folder can be made beneath it.
  EXPECT_EQ(-2, Export("C:\\file\\out", 0, stop));
}

TEST_F(ExportTest, ModeOneChecksAndAnswersZero) {
  TwoGroups();
  // Mode 1 still creates the target with its missing parent folders, but returns before the groups
  // are asked for.
  EXPECT_EQ(0, Export("C:\\out\\deep", 1, stop));
  EXPECT_TRUE(std::filesystem::is_directory(Native("out/deep")));
  EXPECT_FALSE(Exists("out/deep/VEXO_DATA.ini"));
  EXPECT_EQ(0, source.groupCalls);
}

TEST_F(ExportTest, NothingToExportWritesNoIndexFile) {
  EXPECT_EQ(-1, Export("C:\\out", 0, stop));
  // -1 covers three cases: no groups at all, a group with an empty index entry and a group without
  // an entry.
  source.AddGroup("G1", {});
  source.entries["G1.inf"] = {};  // an empty entry
  source.AddGroup("G2", {});      // no entry at all
  EXPECT_EQ(-1, Export("C:\\out", 0, stop));
  EXPECT_FALSE(Exists("out/VEXO_DATA.ini"));
}

TEST_F(ExportTest, TheIndexFileHoldsEveryGroupRecordByteForByte) {
  TwoGroups();
  EXPECT_EQ(0, Export("C:\\out", 0, stop));
  // The leading 2 is the number of group records. Nothing in G2's record shows that its index was
  // stored packed.
  const Bytes expected = Cat({I32(2),
                              // G1: name, two members (type, name), its index as stored.
                              Str("G1"), I32(2), I32(1), Str("a"), I32(2), Str("b"), I32(100), I32(50), I32(1),
                              Str("f1.dat"), I32(50), I32(100),
                              // G2: no members, its index unpacked.
                              Str("G2"), I32(0), I32(7), I32(6), I32(2), Str("x.dat"), I32(6), I32(7), Str("y.dat"),
                              I32(6), I32(7)});
  EXPECT_EQ(AsString(expected), Read("out/VEXO_DATA.ini"));
  EXPECT_EQ((std::vector<std::string>{"G1.inf", "G2.inf"}), source.reads);
  EXPECT_EQ(2, source.flushes);  // disk 0 is flushed before each read
  // And the trees are copied.
  EXPECT_EQ("one", Read("out/data/G1/f1.dat"));
  EXPECT_EQ("deep", Read("out/data/G1/sub/deep.dat"));
  EXPECT_EQ("ex", Read("out/data/G2/x.dat"));
  EXPECT_EQ("why", Read("out/data/G2/y.dat"));
  // A second export replaces the index file and the copies.
  Write("prog/data/G1/f1.dat", "ONE");
  // The trailing backslash names the same target folder as before.
  EXPECT_EQ(0, Export("C:\\out\\", 0, stop));
  EXPECT_EQ(AsString(expected), Read("out/VEXO_DATA.ini"));
  EXPECT_EQ("ONE", Read("out/data/G1/f1.dat"));
}

TEST_F(ExportTest, DamagedIndexEntriesDoNotStopTheOtherGroups) {
  source.AddGroup("Zero", {});
  source.AddGroup("Broken", {});
  source.AddGroup("Short", {});
  source.AddGroup("Long", {});
  source.AddGroup("..\\up", {});
  source.entries["Zero.inf"] = Packed(Index(1, 1, {}), 0);  // an unpacked length of 0
  // Announces 40 unpacked bytes, but the five bytes behind it are no zlib stream.
  source.entries["Broken.inf"] = Cat({I32(0), I32(40), Bytes{1, 2, 3, 4, 5}});
  source.entries["Short.inf"] = Cat({I32(5), I32(4), I32(3), Str("a")});  // three files announced, one there
  source.entries["Long.inf"] = Cat({Index(9, 8, {"l.dat"}), Bytes{0xEE, 0xEE}});
  // This index is well formed, so only the group's name can keep it out of the export.
  source.entries["..\\up.inf"] = Index(1, 1, {});
  Write("prog/data/Long/l.dat", "L");
  EXPECT_EQ(0, Export("C:\\out", 0, stop));
  // Only the group whose index can be walked; its trailing bytes are not
  // carried into the index file, so a reader stays in step.
  EXPECT_EQ(AsString(Cat({I32(1), Str("Long"), I32(0), Index(9, 8, {"l.dat"})})), Read("out/VEXO_DATA.ini"));
  EXPECT_EQ("L", Read("out/data/Long/l.dat"));
  // A name that would climb out of the data folder is never read or copied.
  EXPECT_EQ(0, std::count(source.reads.begin(), source.reads.end(), "..\\up.inf"));
}

TEST_F(ExportTest, AGroupWithoutADataFolderEndsTheExport) {
  source.AddGroup("A", {});
  source.AddGroup("Missing", {});
  source.AddGroup("C", {});
  // All three indexes are valid, so the index file is complete before the copy starts. The copy
  // then follows the group order: A is done, Missing has no folder and gives -2, and C is never
  // reached.
  for (const char* g : {"A.inf", "Missing.inf", "C.inf"}) source.entries[g] = Index(1, 1, {});
  Write("prog/data/A/a.dat", "a");
  Write("prog/data/C/c.dat", "c");
  EXPECT_EQ(-2, Export("C:\\out", 0, stop));
  EXPECT_TRUE(Exists("out/VEXO_DATA.ini"));
  EXPECT_EQ("a", Read("out/data/A/a.dat"));
  EXPECT_FALSE(Exists("out/data/C/c.dat"));
}

TEST_F(ExportTest, AFullTargetDiskEndsWithMinusFiveAndKeepsWhatWasCopied) {
  TwoGroups();
  // Makes the copy of G2/y.dat fail with ENOSPC, the error for a full disk. The checks below rely
  // on G1 and x.dat being copied before it.
  ScopedFileFaults fault(FileFault{FileOp::Copy, "G2/y.dat", 1, 0, ENOSPC});
  EXPECT_EQ(-5, Export("C:\\out", 0, stop));
  EXPECT_EQ("one", Read("out/data/G1/f1.dat"));
  EXPECT_EQ("ex", Read("out/data/G2/x.dat"));
  EXPECT_FALSE(Exists("out/data/G2/y.dat"));
}

TEST_F(ExportTest, AnIndexFileThatCannotBeWrittenGivesMinusThree) {
  TwoGroups();
  // A folder with the index file's name keeps the file from being created. That out/data is
  // missing afterwards shows that the index file is written before any tree is copied.
  std::filesystem::create_directories(Native("out/VEXO_DATA.ini"));
  EXPECT_EQ(-3, Export("C:\\out", 0, stop));
  EXPECT_FALSE(Exists("out/data"));
  std::filesystem::remove(Native("out/VEXO_DATA.ini"));
  // Now the file can be created but writing to it fails. A full disk at this point gives -3, not
  // the -5 it gives during the copy.
  ScopedFileFaults fault(FileFault{FileOp::Write, "VEXO_DATA.ini", 1, 0, ENOSPC});
  EXPECT_EQ(-3, Export("C:\\out", 0, stop));
}

TEST_F(ExportTest, TheStopObjectEndsTheCopyAfterTheFileInHand) {
  StoppingData stopping;
  CScriptEngine stoppingEngine(stopping, table, &model);
  const std::int32_t stopId = stopping.AddInt(0);
  stopping.stopId = stopId;
  TwoGroups();
  // The start check reads once, then the copy reads before every entry of
  // the tree (".", "..", "f1.dat", "sub"): the read before "sub" finds it set.
  stopping.stopAfter = 4;
  // Called directly because the fixture's built-in call works on `data`, while the stop object
  // that changes during the copy lives in `stopping`.
  EXPECT_EQ(1, ExportData(CString("C:\\out"), 0, stopId, stopping, &source));
  EXPECT_EQ("one", Read("out/data/G1/f1.dat"));
  EXPECT_FALSE(Exists("out/data/G1/sub"));
  EXPECT_FALSE(Exists("out/data/G2"));
}

TEST_F(ExportTest, TreeCopyRefusesOverlongPaths) {
  Write("src/a.dat", "a");
  // With the drive prefix this makes 263 characters, more than the 260 of MAX_PATH.
  const CString longTarget = CString("C:\\") + CString(std::string(260, 'x'));
  EXPECT_EQ(-2, CopyDirectoryTree(CString("C:\\src\\"), longTarget, stop, data));
  EXPECT_EQ(-2, CopyDirectoryTree(CString("C:\\none\\"), CString("C:\\t"), stop, data));
  // The source that was refused above is copied once the target is short, so the first -2 came
  // from the path length.
  EXPECT_EQ(0, CopyDirectoryTree(CString("C:\\src\\"), CString("C:\\t"), stop, data));
  EXPECT_EQ("a", Read("t/a.dat"));
}

TEST_F(ExportTest, TheRuntimeSourceReadsTheDataCentreAndTheContainer) {
  CCenterData centre;
  DataCentreBuilder build;
  const std::int32_t level = build.AddFloat(CString("Level"), 1.0f);
  const std::int32_t text = build.AddString(CString("Note"), CString("n"));
  // Belongs to no group, so it must not turn up in the result. The group without members, by
  // contrast, is still listed.
  build.AddInteger(CString("Stop"), 0);
  build.AddGroup(CString("Tank"), {level, text});
  build.AddGroup(CString("Empty"), {});
  build.Build(centre);
  auto container = container_test::MemoryContainer::Fresh();
  const Bytes index = Index(20, 10, {"a.dat"});
  ASSERT_EQ(0, container.set->WriteEntry(CString("Tank.inf"), Array(index), 1));
  CCenterDataExportSource runtime(centre, *container.set);
  std::vector<CExportGroup> groups;
  runtime.GetGroups(groups);
  ASSERT_EQ(2u, groups.size());
  EXPECT_EQ(CString("Tank"), groups[0].name);
  ASSERT_EQ(2u, groups[0].members.size());
  EXPECT_EQ(2, groups[0].members[0].type);
  EXPECT_EQ(CString("Level"), groups[0].members[0].name);
  EXPECT_EQ(3, groups[0].members[1].type);
  EXPECT_EQ(CString("Note"), groups[0].members[1].name);
  EXPECT_EQ(CString("Empty"), groups[1].name);
  CByteArray read;
  // The entry was written as "Tank.inf" and is found in lower case: the container's lookup ignores
  // case, unlike the fake source's map.
  EXPECT_EQ(0, runtime.ReadIndexEntry(CString("tank.inf"), read));
  EXPECT_EQ(index, read.vec());
  EXPECT_NE(0, runtime.ReadIndexEntry(CString("Empty.inf"), read));
  runtime.FlushDataDisk();
}

}  // namespace
