// The whole-file built-ins: copy, delete, move, split, merge and the file
// search walked with a handle of the run.
#include "FileBuiltinTestSupport.h"

namespace {

std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return s;
}

TEST_F(FileBuiltinTest, CopyDeleteAndMoveAnswerTheSystemsResult) {
  Write("a.txt", "new");
  Write("b.txt", "old");
  EXPECT_EQ(1, Text("C:\\a.txt").Text("C:\\b.txt").CallInt(110));
  EXPECT_EQ("new", Read("b.txt"));  // an existing target is replaced
  EXPECT_EQ(0, Text("C:\\none.txt").Text("C:\\c.txt").CallInt(110));
  // A move onto an existing file fails and leaves both.
  EXPECT_EQ(0, Text("C:\\a.txt").Text("C:\\b.txt").CallInt(112));
  EXPECT_TRUE(Exists("a.txt"));
  EXPECT_EQ(1, Text("C:\\a.txt").Text("C:\\moved.txt").CallInt(112));
  EXPECT_FALSE(Exists("a.txt"));
  EXPECT_EQ("new", Read("moved.txt"));
  EXPECT_EQ(1, Text("C:\\moved.txt").CallInt(111));
  EXPECT_EQ(0, Text("C:\\moved.txt").CallInt(111));
  EXPECT_FALSE(Exists("moved.txt"));
}

TEST_F(FileBuiltinTest, RelativeNamesAreThoseOfTheProgramDirectory) {
  const ScopedProgramAndWorkingDirectory dirs;
  std::ofstream(dirs.Program("a.txt"), std::ios::binary) << "new";
  EXPECT_EQ(1, Text("a.txt").Text("copy.txt").CallInt(110));
  EXPECT_EQ(1, Text("copy.txt").Text("moved.txt").CallInt(112));
  EXPECT_TRUE(std::filesystem::exists(dirs.Program("moved.txt")));
  EXPECT_FALSE(std::filesystem::exists(dirs.Working("copy.txt")));
  EXPECT_FALSE(std::filesystem::exists(dirs.Working("moved.txt")));
  EXPECT_EQ(1, Text("moved.txt").CallInt(111));
  EXPECT_FALSE(std::filesystem::exists(dirs.Program("moved.txt")));
}

TEST_F(FileBuiltinTest, SplitCutsPiecesOfMillionsOfBytes) {
  const std::string whole = Pattern(2500000);
  Write("tmp/big.bin", whole);
  EXPECT_EQ(0, Text(" C:\\tmp\\big.bin ").Text("C:\\tmp\\part").Float(1.0f).CallInt(113));
  EXPECT_EQ(whole.substr(0, 1000000), Read("tmp/part000.spl"));
  EXPECT_EQ(whole.substr(1000000, 1000000), Read("tmp/part001.spl"));
  EXPECT_EQ(whole.substr(2000000), Read("tmp/part002.spl"));
  EXPECT_FALSE(Exists("tmp/part003.spl"));

  // Half a million: five full pieces and an empty sixth one.
  EXPECT_EQ(0, Text("C:\\tmp\\big.bin").Text("C:\\tmp\\half").Float(0.5f).CallInt(113));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(whole.substr(static_cast<size_t>(i) * 500000, 500000), Read("tmp/half00" + std::to_string(i) + ".spl"));
  }
  ASSERT_TRUE(Exists("tmp/half005.spl"));
  EXPECT_EQ("", Read("tmp/half005.spl"));
  EXPECT_FALSE(Exists("tmp/half006.spl"));
}

TEST_F(FileBuiltinTest, SplitReplacesOldPiecesAndDropsOneTrailingBackslash) {
  const std::string whole = Pattern(1500);
  Write("tmp/f.bin", whole);
  Write("tmp000.spl", Pattern(3000));
  Write("tmp001.spl", Pattern(3000));
  // The smallest piece: a thousand bytes.
  EXPECT_EQ(0, Text("C:\\tmp\\f.bin").Text("C:\\tmp\\").Float(0.001f).CallInt(113));
  EXPECT_EQ(whole.substr(0, 1000), Read("tmp000.spl"));
  EXPECT_EQ(whole.substr(1000), Read("tmp001.spl"));
}

TEST_F(FileBuiltinTest, SplitDoesNothingForBadArguments) {
  Write("f.bin", "abcdef");
  Write("empty.bin", "");
  struct Case {
    const char* file;
    const char* prefix;
    float size;
  };
  const Case cases[] = {
      {"C:\\f.bin", "C:\\p.x", 1.0f},    // a point in the prefix
      {"C:\\f.bin", "C:\\p*", 1.0f},     // a wildcard in the prefix
      {"C:\\f*.bin", "C:\\p", 1.0f},     // a wildcard in the file
      {"C:\\f.bin", "", 1.0f},           // no prefix
      {"", "C:\\p", 1.0f},               // no file
      {"C:\\f.bin", "C:\\p", 0.0f},      // no size
      {"C:\\f.bin", "C:\\p", -1.0f},     // a negative size
      {"C:\\f.bin", "C:\\p", 0.0004f},   // a piece size of 0 bytes
      {"C:\\empty.bin", "C:\\p", 1.0f},  // an empty file
      {"C:\\none.bin", "C:\\p", 1.0f},   // no file of that name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(0, Text(c.file).Text(c.prefix).Float(c.size).CallInt(113)) << c.file << " " << c.prefix;
  }
  EXPECT_FALSE(Exists("p000.spl"));
  {
    // A file that exists but cannot be opened, and a piece that cannot be
    // written, end the split quietly.
    ScopedFileFaults fault(FileFault{FileOp::Open, "f.bin", 1, 1, EACCES});
    EXPECT_EQ(0, Text("C:\\f.bin").Text("C:\\p").Float(1.0f).CallInt(113));
  }
  {
    ScopedFileFaults fault(FileFault{FileOp::Write, "q000.spl", 1, 0, ENOSPC});
    EXPECT_EQ(0, Text("C:\\f.bin").Text("C:\\q").Float(1.0f).CallInt(113));
  }
  EXPECT_FALSE(Exists("p000.spl"));
  // A folder is no file to split either.
  std::filesystem::create_directories(Native("dir"));
  EXPECT_EQ(0, Text("C:\\dir").Text("C:\\p").Float(1.0f).CallInt(113));
  EXPECT_FALSE(Exists("p000.spl"));
}

TEST_F(FileBuiltinTest, MergeJoinsThePiecesOfASplitInListingOrder) {
  const std::string whole = Pattern(25000);
  Write("in/w.bin", whole);
  std::filesystem::create_directories(Native("out"));  // the split makes no folders
  ASSERT_EQ(0, Text("C:\\in\\w.bin").Text("C:\\out\\p").Float(0.01f).CallInt(113));
  ASSERT_TRUE(Exists("out/p002.spl"));
  EXPECT_EQ(0, Text(" C:\\joined.bin ").Text(" C:\\out\\p*.spl ").CallInt(114));
  EXPECT_EQ(whole, Read("joined.bin"));
  // A second merge appends to what the target holds.
  EXPECT_EQ(0, Text("C:\\joined.bin").Text("C:\\out\\p*.spl").CallInt(114));
  EXPECT_EQ(whole + whole, Read("joined.bin"));
}

TEST_F(FileBuiltinTest, MergeNeedsAFirstMatchWithBytes) {
  Write("m/a.txt", "");
  Write("m/b.txt", "bee");
  EXPECT_EQ(0, Text("C:\\t.txt").Text("C:\\m\\*.txt").CallInt(114));
  EXPECT_FALSE(Exists("t.txt"));
  EXPECT_EQ(0, Text("C:\\t.txt").Text("C:\\m\\z*").CallInt(114));
  EXPECT_FALSE(Exists("t.txt"));
  // "*" matches "." first, a folder: nothing is merged.
  Write("n/a.txt", "A");
  std::filesystem::create_directories(Native("n/b.txt"));
  Write("n/c.txt", "C");
  EXPECT_EQ(0, Text("C:\\t.txt").Text("C:\\n\\*").CallInt(114));
  EXPECT_FALSE(Exists("t.txt"));
  // Folders among later matches are passed over.
  EXPECT_EQ(0, Text("C:\\t.txt").Text("C:\\n\\*.txt").CallInt(114));
  EXPECT_EQ("AC", Read("t.txt"));
}

TEST_F(FileBuiltinTest, MergeNeverAppendsTheTargetToItself) {
  Write("s/a.log", "a");
  Write("s/b.log", "b");
  EXPECT_EQ(0, Text("C:\\s\\b.log").Text("C:\\s\\*.log").CallInt(114));
  EXPECT_EQ("ba", Read("s/b.log"));
}

class FileSearchTest : public FileBuiltinTest {
protected:
  std::int32_t First(const std::string& pattern) {
    return Text(pattern).Out("name").Out("size", SCRIPT_PROP_INT).Out("dir", SCRIPT_PROP_INT).CallInt(115);
  }
  std::int32_t Next(std::int32_t handle) {
    return Int(handle).Out("name").Out("size", SCRIPT_PROP_INT).Out("dir", SCRIPT_PROP_INT).CallInt(116);
  }
  std::string Entry() {
    return Var("name").text.str() + "," + std::to_string(Var("size").i) + "," + std::to_string(Var("dir").i);
  }
};

TEST_F(FileSearchTest, WalksEveryEntryWithItsSizeAndKind) {
  Write("d/a.txt", "abc");
  Write("d/b.bin", "12345");
  std::filesystem::create_directories(Native("d/sub"));
  const std::int32_t handle = First("C:\\d\\*");
  ASSERT_GT(handle, 0);
  EXPECT_EQ(".,0,1", Entry());
  EXPECT_EQ(SCRIPT_PROP_INT, Var("dir").type);
  EXPECT_EQ(1.0f, Var("dir").f);
  EXPECT_EQ(SCRIPT_PROP_TEXT, Var("name").type);
  std::vector<std::string> seen;
  while (Next(handle) != 0) seen.push_back(Entry());
  EXPECT_EQ((std::vector<std::string>{"..,0,1", "a.txt,3,0", "b.bin,5,0", "sub,0,1"}), seen);
  // At the end the variables keep the last entry.
  EXPECT_EQ(0, Next(handle));
  EXPECT_EQ("sub,0,1", Entry());
  EXPECT_EQ(1u, resources.SearchHandles().size());
}

TEST_F(FileSearchTest, ASearchWithoutMatchesWritesNothing) {
  Write("d/a.txt", "abc");
  model.properties["name"] = FakeObjectModel::Property{SCRIPT_PROP_TEXT, 0.0f, 0, CString("before")};
  EXPECT_EQ(-1, First("C:\\d\\*.none"));
  EXPECT_EQ(-1, First("C:\\nowhere\\*"));
  EXPECT_EQ(CString("before"), Var("name").text);
  EXPECT_EQ(0, model.sets);
  EXPECT_EQ(0, Next(-1));
  EXPECT_EQ(0, Next(0));
  EXPECT_EQ(0, Next(7));
  EXPECT_TRUE(resources.SearchHandles().empty());
}

TEST_F(FileSearchTest, APatternWithoutWildcardsFindsTheOneEntry) {
  Write("d/One.TXT", "xyz");
  const std::int32_t handle = First("C:\\d\\one.txt");
  ASSERT_GT(handle, 0);
  EXPECT_EQ("One.TXT,3,0", Entry());
  EXPECT_EQ(0, Next(handle));
}

TEST_F(FileSearchTest, HandlesBelongToTheirRun) {
  Write("d/a.txt", "abc");
  Write("d/b.txt", "abc");
  const std::int32_t first = First("C:\\d\\*.txt");
  const std::int32_t second = First("C:\\d\\b*");
  EXPECT_NE(first, second);
  EXPECT_EQ(1, Next(first));
  EXPECT_EQ("b.txt,3,0", Entry());
  EXPECT_EQ(0, Next(second));
  // The run ends: its searches are closed, and its handles mean nothing to
  // the next run.
  resources.Release();
  EXPECT_EQ(0, Next(first));
}

// A search left open is closed when the run ends, on every way out of the
// run; the next run cannot use its handle.
TEST_F(FileSearchTest, SearchesAreClosedAtTheEndOfEveryRunPath) {
  Write("d/a.txt", "abc");
  Write("d/b.txt", "abc");
  CBuiltinTable runTable;
  RegisterFileBuiltins(runTable);
  runTable.Register(34, [](CBuiltinCall& call) {
    g_bStopScripts = 1;
    call.PushFloat(0.0f);
    return BUILTIN_DONE;
  });
  CScriptEngine runEngine(data, runTable, &model);
  const std::int32_t handleVar = data.AddInt(0);
  const std::int32_t nextVar = data.AddInt(-1);
  for (const char* name : {"name", "size", "dir"}) model.properties[name] = FakeObjectModel::Property{};

  auto pad = [](std::string s) {
    while (s.size() % 4) s += '_';
    return s;
  };
  for (const char* name : {"name", "size", "dir"}) model.properties[pad(name)] = FakeObjectModel::Property{};
  auto outputs = [&] {
    Code c;
    for (const char* name : {"name", "size", "dir"}) c.PushI(0).Op(OP_PushObjectPath).Block(PathBytes(pad(name)));
    return c;
  };
  auto next = [&] { return Code().Op(OP_ModeInt).ReadInt(handleVar).Append(outputs()).Call(116).StoreInt(nextVar); };
  const Code start = Code()
                         .Op(OP_ModeString2)
                         .Op(OP_AppendText)
                         .Text("C:\\d\\*.txt")
                         .Append(outputs())
                         .Call(115)
                         .StoreInt(handleVar)
                         .Append(next());
  struct Exit {
    Code code;
    ScriptResult result;
  };
  const Exit exits[] = {
      {Code(), SCRIPT_OK},
      {Code().Word(ScriptOpWord(3)), SCRIPT_INVALID_CODE},  // not an opcode
      {Code().Call(34).PushI(1), SCRIPT_INVALID_CODE},     // the exit flag
  };
  for (const Exit& exit : exits) {
    data.At(handleVar).i = 0;
    data.At(nextVar).i = -1;
    g_bStopScripts = 0;
    EXPECT_EQ(exit.result, runEngine.RunStatementBlock(Statements(Code().Append(start).Append(exit.code)), false));
    EXPECT_GT(data.At(handleVar).i, 0);
    EXPECT_EQ(1, data.At(nextVar).i);  // the handle works inside its run
    g_bStopScripts = 0;
    EXPECT_EQ(SCRIPT_OK, runEngine.RunStatementBlock(Statements(next()), false));
    EXPECT_EQ(0, data.At(nextVar).i);  // and no longer after it
  }
}

}  // namespace
