// The record-file built-ins: fixed-width fields at 1-based positions.
#include "FileBuiltinTestSupport.h"

namespace {

class FixedProject : public IProjectFileName {
public:
  // The name stays empty until a test sets it, which is a run without a project file.
  CString GetProjectFileName() override { return name; }
  CString name;
};

class RecordFileTest : public FileBuiltinTest {
public:
  RecordFileTest() { RegisterRecordFileBuiltins(table, &project); }

  // Pushes the arguments in the order number 216 expects. Position 0 means the beginning, -1 the
  // end, and from 1 on it counts bytes.
  std::int32_t Put(const std::string& file, std::int32_t position, std::int32_t width, std::int32_t cut,
                   const std::string& text, std::int32_t overwrite, std::int32_t noLineEnd) {
    return Text(file).Int(position).Int(width).Int(cut).Text(text).Int(overwrite).Int(noLineEnd).CallInt(216);
  }
  // The text read goes to the variable t, while the returned number only tells whether the read
  // worked.
  std::int32_t Get(const std::string& file, std::int32_t position, std::int32_t length) {
    return Text(file).Int(position).Int(length).Int(0).Out("t").CallInt(215);
  }

  FixedProject project;
};

TEST_F(RecordFileTest, FieldsAreCutOrPaddedToTheirWidth) {
  // The field is wider than its text, so zero bytes fill it up on the right.
  EXPECT_EQ(0, Put("C:\\r1.dat", 0, 4, 0, "ab", 0, 1));
  EXPECT_EQ(std::string("ab\0\0", 4), Read("r1.dat"));
  // With cut 0 a text that is too long keeps its right end, so "ab" in one byte gives "b"; with
  // cut 1 it keeps the left end and gives "a".
  EXPECT_EQ(0, Put("C:\\r2.dat", 0, 1, 0, "ab", 0, 1));
  EXPECT_EQ("b", Read("r2.dat"));
  EXPECT_EQ(0, Put("C:\\r3.dat", 0, 1, 1, "ab", 0, 1));
  EXPECT_EQ("a", Read("r3.dat"));
  // The line end comes after the field and is not part of its width: 3 bytes and CR LF make 5.
  EXPECT_EQ(0, Put("C:\\r4.dat", 0, 3, 1, "ab", 0, 0));
  EXPECT_EQ(std::string("ab\0\r\n", 5), Read("r4.dat"));
}

TEST_F(RecordFileTest, InsertAndOverwriteAtAPosition) {
  struct Case {
    std::int32_t position;
    std::int32_t overwrite;
    const char* expected;
  };
  const Case cases[] = {
      {3, 0, "abXYcdef"},  // insert before byte 3
      {3, 1, "abXYef"},    // overwrite bytes 3 and 4
      {5, 1, "abcdXY"},    // overwrite up to the end
      {6, 1, "abcdefXY"},  // a position equal to the size counts as the end
      {6, 0, "abcdefXY"},
      {9, 0, "abcdefXY"},
      {-1, 1, "abcdefXY"},
      {0, 1, "XYabcdef"},  // 0 always inserts at the beginning
      {1, 0, "XYabcdef"},
      {1, 1, "XYcdef"},
  };
  for (const Case& c : cases) {
    // Written anew for each case, since every Put changes the file.
    Write("r.dat", "abcdef");
    EXPECT_EQ(0, Put("C:\\r.dat", c.position, 2, 0, "XY", c.overwrite, 1)) << c.position;
    EXPECT_EQ(c.expected, Read("r.dat")) << c.position << " " << c.overwrite;
  }
  // Overwriting past the end grows the file.
  Write("r.dat", "abcdef");
  // Bytes 5 and 6 are replaced and the rest is added: 4 kept, 3 of the field and 2 of the line end
  // make 9 bytes.
  EXPECT_EQ(0, Put("C:\\r.dat", 5, 3, 0, "XYZ", 1, 0));
  EXPECT_EQ("abcdXYZ\r\n", Read("r.dat"));
}

TEST_F(RecordFileTest, AnInsertMovesLongTailsIntact) {
  std::string tail(200000, '\0');
  // The pattern repeats every 26 bytes, which divides no power of two, so a block of such a size
  // that is lost, doubled or swapped shows in the comparison.
  for (size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<char>('a' + i % 26);
  Write("big.dat", tail);
  // One byte stays in front, and the other 199999 must move by 5, the field and its line end.
  EXPECT_EQ(0, Put("C:\\big.dat", 2, 3, 0, "123", 0, 0));
  EXPECT_EQ(tail.substr(0, 1) + "123\r\n" + tail.substr(1), Read("big.dat"));
}

TEST_F(RecordFileTest, BadArgumentsStillMakeTheFile) {
  // Each row spoils one argument and leaves the others valid: position, width, cut, overwrite and
  // line end in turn.
  const std::int32_t bad[][5] = {
      {-2, 2, 0, 0, 1}, {1, 0, 0, 0, 1}, {1, 2, 2, 0, 1}, {1, 2, 0, 2, 1}, {1, 2, 0, 0, -1},
  };
  for (const auto& b : bad) {
    // Removed first, so that the file found afterwards was made by this call.
    std::filesystem::remove(Native("bad.dat"));
    EXPECT_EQ(-3, Put("C:\\bad.dat", b[0], b[1], b[2], "XY", b[3], b[4]));
    EXPECT_TRUE(Exists("bad.dat"));
    EXPECT_EQ("", Read("bad.dat"));
  }
  EXPECT_EQ(-1, Put("C:\\no\\such\\bad.dat", 0, 2, 0, "XY", 0, 1));
  // The position is bad as well, but opening comes before the check of the arguments, so the
  // answer is -1 and not -3.
  EXPECT_EQ(-1, Put("C:\\no\\such\\bad.dat", -5, 2, 0, "XY", 0, 1));
}

TEST_F(RecordFileTest, AWriteThatFailsIsReported) {
  Write("r.dat", "abcdef");
  // Set after the file is prepared, so that the fault meets the write of the built-in.
  ScopedFileFaults fault(FileFault{FileOp::Write, "r.dat", 1, 0, ENOSPC});
  EXPECT_EQ(-1, Put("C:\\r.dat", -1, 2, 0, "XY", 0, 1));
}

TEST_F(RecordFileTest, ReadTextReadsUpToALineEnd) {
  Write("t.dat", "abc\r\ndef");
  // Ten bytes are asked for, but the CR LF after "bc" ends the text and is not part of it.
  EXPECT_EQ(0, Get("C:\\t.dat", 2, 10));
  EXPECT_EQ(CString("bc"), Var("t").text);
  EXPECT_EQ(0, Get("C:\\t.dat", 2, 1));
  EXPECT_EQ(CString("b"), Var("t").text);
  EXPECT_EQ(0, Get("C:\\t.dat", 0, 3));  // a position below 1 is 1
  EXPECT_EQ(CString("abc"), Var("t").text);
  EXPECT_EQ(0, Get("C:\\t.dat", 6, 10));  // cut at the end of the file
  EXPECT_EQ(CString("def"), Var("t").text);
  EXPECT_EQ(0, Get("C:\\t.dat", 7, 10));
  EXPECT_EQ(CString("ef"), Var("t").text);
  // A position equal to the size counts as the end, as for writing.
  EXPECT_EQ(0, Get("C:\\t.dat", 8, 10));
  EXPECT_EQ(CString(""), Var("t").text);
  // A CR LF that starts at the position itself does not end the text.
  EXPECT_EQ(0, Get("C:\\t.dat", 4, 3));
  EXPECT_EQ(CString("\r\nd"), Var("t").text);
  Write("z.dat", std::string("ab\0cd", 5));
  // A zero byte ends the text, although all five bytes were asked for.
  EXPECT_EQ(0, Get("C:\\z.dat", 1, 5));
  EXPECT_EQ(CString("ab"), Var("t").text);
}

TEST_F(RecordFileTest, ReadTextFailuresLeaveTheVariable) {
  Write("t.dat", "abc");
  Write("empty.dat", "");
  // A known value in the variable, together with the count of sets below, shows that a failed read
  // writes nothing, not even an empty text.
  model.properties["t"] = FakeObjectModel::Property{SCRIPT_PROP_TEXT, 0.0f, 0, CString("kept")};
  EXPECT_EQ(-3, Get("C:\\t.dat", 1, 0));
  EXPECT_EQ(-1, Get("C:\\none.dat", 1, 5));
  // The length is bad too, but the missing file is noticed first.
  EXPECT_EQ(-1, Get("C:\\none.dat", 1, 0));
  EXPECT_EQ(1, Get("C:\\empty.dat", 1, 5));
  EXPECT_EQ(CString("kept"), Var("t").text);
  EXPECT_EQ(0, model.sets);
}

TEST_F(RecordFileTest, TheEmptyNameIsTheProjectsRecordFile) {
  EXPECT_EQ(CString("File.Dat"), RecordFileName(CString(), CString()));
  EXPECT_EQ(CString("File.Dat"), RecordFileName(CString(), CString("a.b")));
  // The default name is the project's path without its extension, followed by "File.Dat". Without
  // a folder in the project name, as above, it is plain "File.Dat".
  EXPECT_EQ(CString("C:\\p\\DemoFile.Dat"), RecordFileName(CString(), CString("C:\\p\\Demo.vxp")));
  EXPECT_EQ(CString("x.txt"), RecordFileName(CString("x.txt"), CString("C:\\p\\Demo.vxp")));

  // The folder has to exist beforehand: writing creates the file but no folders.
  std::filesystem::create_directories(Native("p"));
  project.name = CString("C:\\p\\Demo.vxp");
  EXPECT_EQ(0, Put("", -1, 3, 0, "rec", 0, 0));
  EXPECT_EQ("rec\r\n", Read("p/DemoFile.Dat"));
  EXPECT_EQ(0, Get("", 1, 10));
  EXPECT_EQ(CString("rec"), Var("t").text);
}

}  // namespace
