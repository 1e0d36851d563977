/*
 * Compares recipe groups with the exact bytes they are stored as. Each test plants hand-built
 * bytes as a .rep file under data/recipe or as a project entry in the fake data, then checks what
 * Load puts into the fields and what Save leaves on disk. Source tells where the data came from: 1
 * for the file, -1 for the entry, 0 when nothing was loaded. A file outranks the entry, even an
 * empty one, and a failed load does not fall back to the entry.
 */
#include <gtest/gtest.h>

#include "curves/CurvesTestSupport.h"
#include "curves/RecipeGroup.h"
#include "os/Archive.h"
#include "os/FileFaults.h"
#include "support/DurabilitySteps.h"

namespace {

class RecipeFileTest : public CurvesDirTest {
protected:
  // The stored layout of group "mix": one column (obj "t", caption "T",
  // delay 3), one row {"", "r1", "42"}, cursor 0, factor code 01 02.
  static CTestBytes MixBytes() {
    // Comes to 48 bytes without the zero padding that Save adds. Load accepts both forms, but a
    // comparison with a saved file needs the padding appended.
    CTestBytes b;
    ArStr(b, "mix");
    b.I32(7);
    ArStr(b, "note");
    b.I32(0).I32(1);
    ArStr(b, "t");
    ArStr(b, "T");
    b.I32(3).I32(1);
    b.Byte(3).Byte(0);  // text array count as a 16-bit word
    ArStr(b, "");
    ArStr(b, "r1");
    ArStr(b, "42");
    b.I32(2).Byte(1).Byte(2);
    return b;
  }
  FakeRecipeData data;
};

TEST_F(RecipeFileTest, EmptyGroupIsFortySixBytes) {
  CRecipeGroup g(data);
  ASSERT_EQ(g.Load("A"), -1);  // no file, no entry; makes the folder
  g.Name = "A";
  ASSERT_EQ(g.Save(), 0);
  CTestBytes expected;
  // The fields take 23 bytes: 2 for the name, 1 for the empty text and 4 each for Reserved,
  // cursor, column count, row count and code length. Save adds as many zeros again, which makes
  // 46, 44 of them after the name.
  expected.Byte(1).Byte('A').Fill(0, 44);
  EXPECT_EQ(ReadNative("data/recipe/A.rep"), expected.vec());
}

// A recipe file is replaced for good: the new file is synced before it is
// renamed over the old one, and the folder after.
TEST_F(RecipeFileTest, ASavedFileIsSyncedThenRenamedThenItsFolderIsSynced) {
  CRecipeGroup g(data);
  g.Load("A");
  g.Name = "A";
  ScopedFileOpLog log;
  ASSERT_EQ(g.Save(), 0);
  EXPECT_EQ(DurabilitySteps(log, m_dir),
            (std::vector<std::string>{"write A.rep.tmp", "sync A.rep.tmp", "replace A.rep", "sync folder recipe"}));
}

TEST_F(RecipeFileTest, LongTextUsesTheWordLength) {
  CRecipeGroup g(data);
  g.Load("B");
  g.Name = "B";
  g.Text = CString(std::string(300, 'x').c_str());
  ASSERT_EQ(g.Save(), 0);
  const std::vector<BYTE> bytes = ReadNative("data/recipe/B.rep");
  CTestBytes expected;
  // A length too big for the single length byte is stored as 0xFF and a 16-bit word, low byte
  // first: 300 is 0x012C, hence 2C 01.
  ArStr(expected, "B").I32(0).Byte(0xFF).Byte(0x2C).Byte(0x01).Raw(std::string(300, 'x'));
  expected.I32(0).I32(0).I32(0).I32(0);
  const size_t layout = expected.size();
  expected.Fill(0, layout);
  EXPECT_EQ(bytes, expected.vec());
}

TEST_F(RecipeFileTest, FileLoadsFieldByFieldAndSavesTheSameBytes) {
  CTestBytes file = MixBytes();
  const size_t layout = file.size();
  file.Fill(0, layout);
  WriteNative("data/recipe/mix.rep", file.vec());
  // An entry exists too, so entryReads staying 0 shows that the file was preferred to it.
  data.entries["VEXO_RECIPE_mix"] = CTestBytes().vec();
  CRecipeGroup g(data);
  ASSERT_EQ(g.Load("mix"), 0);
  EXPECT_EQ(g.Source, 1);
  EXPECT_EQ(data.entryReads, 0);
  EXPECT_STREQ(g.Name, "mix");
  EXPECT_EQ(g.Reserved, 7);
  EXPECT_STREQ(g.Text, "note");
  EXPECT_EQ(g.CurRow, 0);
  ASSERT_EQ(g.Columns.size(), 1u);
  EXPECT_STREQ(g.Columns[0].ObjectName, "t");
  EXPECT_STREQ(g.Columns[0].Caption, "T");
  EXPECT_EQ(g.Columns[0].Delay, 3);
  ASSERT_EQ(g.GetRowCount(), 1);
  ASSERT_EQ(g.Rows[0].GetSize(), 3);
  EXPECT_STREQ(g.Rows[0][1], "r1");
  EXPECT_STREQ(g.Rows[0][2], "42");
  ASSERT_EQ(g.FactorCode.GetSize(), 2);
  EXPECT_EQ(g.FactorCode[1], 2);
  ASSERT_EQ(g.Save(), 0);
  EXPECT_EQ(ReadNative("data/recipe/mix.rep"), file.vec());
}

TEST_F(RecipeFileTest, EntryIsReadWhenThereIsNoFile) {
  data.entries["VEXO_RECIPE_mix"] = MixBytes().vec();
  CRecipeGroup g(data);
  ASSERT_EQ(g.Load("mix"), 0);
  EXPECT_EQ(g.Source, -1);
  EXPECT_EQ(g.Reserved, 7);
  EXPECT_FALSE(ExistsNative("data/recipe/mix.rep"));
}

TEST_F(RecipeFileTest, EmptyFileLoadsEmptyAndIsDeleted) {
  // Zero bytes count as a good load of an empty group, not as a missing file. The entry stays
  // unread this time, but with the file deleted the next load can reach it.
  WriteNative("data/recipe/e.rep", {});
  data.entries["VEXO_RECIPE_e"] = MixBytes().vec();
  CRecipeGroup g(data);
  ASSERT_EQ(g.Load("e"), 0);
  EXPECT_EQ(g.Source, 1);
  EXPECT_EQ(g.GetRowCount(), 0);
  EXPECT_EQ(data.entryReads, 0);
  EXPECT_FALSE(ExistsNative("data/recipe/e.rep"));
}

TEST_F(RecipeFileTest, BrokenFileFailsAndStays) {
  std::vector<BYTE> broken = MixBytes().vec();
  // Cuts 48 bytes to 45: both code bytes and the last byte of their count are gone. Reserved = 7
  // still parses, so the 99 below shows that Load hands over nothing from a partly read file.
  broken.resize(broken.size() - 3);
  WriteNative("data/recipe/mix.rep", broken);
  CRecipeGroup g(data);
  g.Reserved = 99;
  EXPECT_EQ(g.Load("mix"), -1);
  EXPECT_EQ(g.Reserved, 99);
  EXPECT_EQ(g.Source, 0);
  EXPECT_EQ(ReadNative("data/recipe/mix.rep"), broken);
}

TEST_F(RecipeFileTest, FileThatCannotBeOpenedOrReadFailsAndStays) {
  // The file is there but its open, or a read part way, fails: the load
  // answers -1, takes nothing (not the project entry either) and keeps the file.
  const std::vector<BYTE> good = MixBytes().vec();
  data.entries["VEXO_RECIPE_mix"] = good;
  for (const FileOp op : {FileOp::Open, FileOp::Read}) {
    WriteNative("data/recipe/mix.rep", good);
    ScopedFileFaults faults;
    FileFault fault;
    fault.op = op;
    fault.pathPart = "mix.rep";
    fault.error = EACCES;
    if (op == FileOp::Read) {
      // The first read brings 5 bytes, the next one fails.
      FileFault shortRead = fault;
      // Five bytes hold the stored name and one byte of Reserved, so the failure falls inside a
      // field.
      shortRead.shortCount = 5;
      faults.Add(shortRead);
      fault.nth = 2;
    }
    faults.Add(fault);
    CRecipeGroup g(data);
    g.Reserved = 99;
    EXPECT_EQ(g.Load("mix"), -1) << static_cast<int>(op);
    EXPECT_EQ(g.Reserved, 99);
    EXPECT_EQ(g.Source, 0);
    EXPECT_EQ(data.entryReads, 0);
    EXPECT_EQ(ReadNative("data/recipe/mix.rep"), good);
  }
}

TEST_F(RecipeFileTest, HugeCountsAreRefusedBeforeAllocating) {
  struct Case {
    const char* what;
    CTestBytes bytes;
  };
  auto head = [] {
    CTestBytes b;
    ArStr(b, "h");
    b.I32(0);
    ArStr(b, "");
    b.I32(0);
    return b;
  };
  std::vector<Case> cases;
  cases.push_back({"columns", head().I32(0x10000000)});
  cases.push_back({"negative columns", head().I32(-1)});
  cases.push_back({"rows", head().I32(0).I32(0x7FFFFFFF)});
  // Two 0xFF bytes in place of the 16-bit count announce a 32-bit one, here about 10^9 texts.
  cases.push_back({"row texts", head().I32(0).I32(1).Byte(0xFF).Byte(0xFF).I32(0x40000000)});
  // 1000 is not huge, but no bytes follow it: a count is held against what is left of the data.
  cases.push_back({"code bytes", head().I32(0).I32(0).I32(1000)});
  for (Case& c : cases) {
    data.entries["VEXO_RECIPE_h"] = c.bytes.vec();
    CRecipeGroup g(data);
    EXPECT_EQ(g.Load("h"), -1) << c.what;
  }
}

// 200000 columns of 6 bytes and 200000 empty rows of 2 bytes: each row
// holds what its count says, and the load costs what the bytes hold (the
// rows are not first made as wide as the columns: 4 x 10^10 texts).
TEST_F(RecipeFileTest, RowsHoldWhatTheirCountsSayAndCostNoMoreThanTheirBytes) {
  constexpr int kColumns = 200000, kRows = 200000;
  CTestBytes b;
  ArStr(b, "w");
  b.I32(0);
  ArStr(b, "");
  b.I32(0).I32(kColumns);
  for (int i = 0; i < kColumns; ++i) {
    ArStr(b, "");
    ArStr(b, "");
    b.I32(0);
  }
  b.I32(kRows);
  // A count of 0 leaves a row without even its name element, so a loaded row may be narrower than
  // the columns suggest.
  for (int i = 0; i < kRows; ++i) b.Byte(0).Byte(0);
  b.I32(0);
  data.entries["VEXO_RECIPE_w"] = b.vec();
  CRecipeGroup g(data);
  ASSERT_EQ(g.Load("w"), 0);
  EXPECT_EQ(g.Columns.size(), static_cast<size_t>(kColumns));
  ASSERT_EQ(g.Rows.size(), static_cast<size_t>(kRows));
  EXPECT_EQ(g.Rows.front().GetSize(), 0);
  EXPECT_EQ(g.Rows.back().GetSize(), 0);
}

TEST_F(RecipeFileTest, NamesThatAreNotPlainFileNamesOpenNoFile) {
  // Lies one folder above data/recipe, where "../x" would lead, so a name that got out of the
  // folder would find a loadable file.
  WriteNative("data/x.rep", MixBytes().vec());
  for (const char* name : {"..\\x", "../x", "a\\b", "c:x", "..", "\x01"}) {
    CRecipeGroup g(data);
    EXPECT_EQ(g.Load(name), -1) << name;
    g.Name = name;
    EXPECT_EQ(g.Save(), -1) << name;
  }
  EXPECT_TRUE(ExistsNative("data/x.rep"));
}

TEST_F(RecipeFileTest, FailedSaveKeepsTheOldFile) {
  CTestBytes file = MixBytes();
  WriteNative("data/recipe/mix.rep", file.vec());
  CRecipeGroup g(data);
  ASSERT_EQ(g.Load("mix"), 0);
  std::filesystem::create_directory(Native("data/recipe/mix.rep.tmp"));  // the temporary file cannot be made
  // Makes the group differ from the file, so a save that got through would show in the bytes
  // below.
  g.Reserved = 1;
  EXPECT_EQ(g.Save(), -1);
  EXPECT_EQ(ReadNative("data/recipe/mix.rep"), file.vec());
}

TEST_F(RecipeFileTest, DeleteRecipeFilesMakesTheEntryCountAgain) {
  data.entries["VEXO_RECIPE_mix"] = MixBytes().vec();
  CRecipeGroup g(data);
  ASSERT_EQ(g.Load("mix"), 0);
  // Only the file gets 55 while the entry keeps 7, so Reserved tells which of the two a later load
  // has read.
  g.Reserved = 55;
  ASSERT_EQ(g.Save(), 0);
  CRecipeGroup again(data);
  ASSERT_EQ(again.Load("mix"), 0);
  EXPECT_EQ(again.Source, 1);
  EXPECT_EQ(again.Reserved, 55);
  std::filesystem::create_directory(Native("data/recipe/sub"));
  DeleteRecipeFiles();
  EXPECT_FALSE(ExistsNative("data/recipe/mix.rep"));
  EXPECT_TRUE(ExistsNative("data/recipe/sub"));
  CRecipeGroup third(data);
  ASSERT_EQ(third.Load("mix"), 0);
  EXPECT_EQ(third.Source, -1);
  EXPECT_EQ(third.Reserved, 7);
}

TEST_F(RecipeFileTest, RecipeAndSetPointFoldersShareOneTopFolder) {
  // The top folder is there in upper case before the first load. It must be found despite its
  // case, or a second one named data would appear beside it.
  std::filesystem::create_directories(Native("DATA/PlanPic"));
  CRecipeGroup g(data);
  g.Load("A");
  g.Name = "A";
  ASSERT_EQ(g.Save(), 0);
  EXPECT_TRUE(ExistsNative("DATA/recipe/A.rep"));
  EXPECT_FALSE(ExistsNative("data"));
}

}  // namespace
