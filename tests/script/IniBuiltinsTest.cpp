// The ini, text-line and comma-separated built-ins (117 to 122).
#include "FileBuiltinTestSupport.h"
#include "common/IniFile.h"

namespace {

using IniTest = FileBuiltinTest;

// The first 117 of a run loads the file into an object the run keeps, and later calls change that
// object and save it whole. So the Count of 99 put on disk from outside is lost: the second call
// saves the kept Count of 5 again along with Level.
TEST_F(IniTest, OneCachedObjectPerFileAndRunWrittenByEveryCall) {
  const std::int32_t count = data.AddInt(5);
  const std::int32_t level = data.AddFloat(2.5f);
  const std::int32_t label = data.AddString(CString("pump"));
  EXPECT_EQ(1, Text("C:\\s.ini").Text("Sec").Text("Count").Int(count).CallInt(117));
  EXPECT_EQ("[Sec]\r\nCount = 5\r\n", Read("s.ini"));
  // Another program changes the file: the run goes on with its own copy.
  Write("s.ini", "[Sec]\r\nCount = 99\r\n");
  EXPECT_EQ(1, Text("C:\\s.ini").Text("Sec").Text("Level").Int(level).CallInt(117));
  EXPECT_EQ(1, Text("C:\\s.ini").Text("Other").Text("Label").Int(label).CallInt(117));
  CIniFile written;
  // A separate object loads the saved file from disk, so these checks see what was written and not
  // the run's cached copy.
  ASSERT_TRUE(written.Load(CString("C:\\s.ini")));
  std::int32_t n = 0;
  float f = 0.0f;
  CString t;
  EXPECT_TRUE(written.GetLong(CString("Sec"), CString("Count"), n));
  EXPECT_EQ(5, n);
  EXPECT_TRUE(written.GetFloat(CString("Sec"), CString("Level"), f));
  EXPECT_EQ(2.5f, f);
  EXPECT_TRUE(written.GetString(CString("Other"), CString("Label"), t));
  EXPECT_EQ(CString("pump"), t);
  // Three calls with one spelling of the path share a single object, listed under exactly that
  // name.
  ASSERT_EQ(1u, resources.RunObjects().size());
  ASSERT_EQ(1, resources.Names().GetSize());
  EXPECT_EQ(CString("C:\\s.ini"), resources.Names()[0]);

  // A read in the same run sees what the run wrote, not the file.
  Write("s.ini", "[Sec]\r\nCount = 77\r\n");
  // Cleared first, so the 5 can only come from the read. The file says 77 by now, the run's object
  // still 5.
  data.At(count).i = 0;
  EXPECT_EQ(1, Text("C:\\s.ini").Text("Sec").Text("Count").Int(count).CallInt(118));
  EXPECT_EQ(5, data.At(count).i);
  // The name is compared exactly: another spelling is another object.
  EXPECT_EQ(1, Text("c:\\S.INI").Text("Sec").Text("Count").Int(count).CallInt(118));
  // The new spelling has no object yet, so it is loaded from disk and finds 77. Both spellings
  // reach the same file, but from here on the run holds two independent copies of it.
  EXPECT_EQ(77, data.At(count).i);
  EXPECT_EQ(2u, resources.RunObjects().size());
  // The run's end drops the objects without saving them.
  resources.Release();
  EXPECT_TRUE(resources.RunObjects().empty());
  EXPECT_EQ(0, resources.Names().GetSize());
  // The first object still held a Count of 5 when it was dropped; a save at the run's end would
  // have put that over the 77.
  EXPECT_EQ("[Sec]\r\nCount = 77\r\n", Read("s.ini"));
}

// The two directories differ here, so a name without a drive shows which of them it is joined to.
TEST_F(IniTest, ARelativeFileIsTheProgramDirectorys) {
  const ScopedProgramAndWorkingDirectory dirs;
  const std::int32_t count = data.AddInt(7);
  EXPECT_EQ(1, Text("set.ini").Text("Sec").Text("Count").Int(count).CallInt(117));
  std::ifstream in(dirs.Program("set.ini"), std::ios::binary);
  EXPECT_EQ("[Sec]\r\nCount = 7\r\n", std::string(std::istreambuf_iterator<char>(in), {}));
  EXPECT_FALSE(std::filesystem::exists(dirs.Working("set.ini")));
}

// Keys are found whatever their case: the file has "f", the script asks for "F". A missing key or
// file is no failure, the answer stays 1 and the object is overwritten with the zero or empty
// value of its type.
TEST_F(IniTest, AMissingKeyReadsAsZeroOrEmpty) {
  Write("r.ini", "[S]\r\nf = 1.25\r\n");
  const std::int32_t f = data.AddFloat(9.0f);
  const std::int32_t i = data.AddInt(9);
  const std::int32_t s = data.AddString(CString("x"));
  EXPECT_EQ(1, Text("C:\\r.ini").Text("S").Text("F").Int(f).CallInt(118));
  EXPECT_EQ(1.25f, data.At(f).f);
  // The object still holds 1.25 from the read before, so the 0 proves that a missing key resets it
  // instead of leaving it alone.
  EXPECT_EQ(1, Text("C:\\r.ini").Text("S").Text("none").Int(f).CallInt(118));
  EXPECT_EQ(0.0f, data.At(f).f);
  EXPECT_EQ(1, Text("C:\\r.ini").Text("S").Text("none").Int(i).CallInt(118));
  EXPECT_EQ(0, data.At(i).i);
  EXPECT_EQ(1, Text("C:\\missing.ini").Text("S").Text("none").Int(s).CallInt(118));
  EXPECT_EQ(CString(""), data.At(s).text);
  EXPECT_FALSE(Exists("missing.ini"));  // a read never saves
}

// The ids are an event object, a number beyond the data and a negative one. Each call still
// answers 1, and 117 saves its object even though no key was set, which leaves an empty file
// without so much as a section line.
TEST_F(IniTest, AnIdOfNoValueTypeWritesNothingButSavesTheFile) {
  const std::int32_t event = data.AddEvent(CString("e"));
  EXPECT_EQ(1, Text("C:\\e.ini").Text("S").Text("K").Int(event).CallInt(117));
  EXPECT_EQ(1, Text("C:\\e.ini").Text("S").Text("K").Int(4711).CallInt(117));
  EXPECT_TRUE(Exists("e.ini"));
  EXPECT_EQ("", Read("e.ini"));
  EXPECT_EQ(1, Text("C:\\e.ini").Text("S").Text("K").Int(-99).CallInt(118));
}

// --- 119 and 120 ------------------------------------------------------------

TEST_F(IniTest, ReadStrReadsBytesOrALine) {
  // The answer of a successful read is the offset to go on from: 0 + 9 = 9, 4 + 3 = 7. A read that
  // is refused answers 1 and leaves the variable alone.
  Write("ten.txt", "0123456789");
  EXPECT_EQ(1, Text("C:\\ten.txt").Int(0).Int(10).Out("t").CallInt(119));
  EXPECT_EQ(0, model.sets);  // not longer than offset + count: nothing read
  EXPECT_EQ(9, Text("C:\\ten.txt").Int(0).Int(9).Out("t").CallInt(119));
  EXPECT_EQ(CString("012345678"), Var("t").text);
  EXPECT_EQ(SCRIPT_PROP_TEXT, Var("t").type);
  EXPECT_EQ(7, Text("C:\\ten.txt").Int(4).Int(3).Out("t").CallInt(119));
  EXPECT_EQ(CString("456"), Var("t").text);

  // A count of 0 or less reads a line. The answer skips all line ends that follow it, blank lines
  // included: "ab" ends at 2, the two CR LF pairs fill 2 to 5, so the next read starts at 6.
  Write("lines.txt", std::string("ab\r\n\r\ncd\r\nef"));
  EXPECT_EQ(6, Text("C:\\lines.txt").Int(0).Int(0).Out("t").CallInt(119));
  EXPECT_EQ(CString("ab"), Var("t").text);
  EXPECT_EQ(10, Text("C:\\lines.txt").Int(6).Int(-1).Out("t").CallInt(119));
  EXPECT_EQ(CString("cd"), Var("t").text);
  // The last line ends with the file.
  EXPECT_EQ(12, Text("C:\\lines.txt").Int(10).Int(0).Out("t").CallInt(119));
  EXPECT_EQ(CString("ef"), Var("t").text);

  // Zero bytes: a byte read ends at the first one, a line read skips them.
  Write("zero.txt", std::string("ab\0cd\nx", 7));
  // The length of 7 is given because the literal would otherwise end at its zero byte. The answer
  // counts bytes of the file, not of the text: 5 bytes are consumed though only "ab" arrives, and
  // the line read goes on at 6, behind the line feed.
  EXPECT_EQ(5, Text("C:\\zero.txt").Int(0).Int(5).Out("t").CallInt(119));
  EXPECT_EQ(CString("ab"), Var("t").text);
  EXPECT_EQ(6, Text("C:\\zero.txt").Int(0).Int(0).Out("t").CallInt(119));
  EXPECT_EQ(CString("abcd"), Var("t").text);

  // Neither a missing file nor a negative offset may touch the variable; the count of sets taken
  // here must not move.
  const int sets = model.sets;
  EXPECT_EQ(1, Text("C:\\none.txt").Int(0).Int(0).Out("t").CallInt(119));
  EXPECT_EQ(1, Text("C:\\ten.txt").Int(-3).Int(2).Out("t").CallInt(119));
  EXPECT_EQ(sets, model.sets);
}

// The first number picks the place, 0 for the start and 1 for the end; the last one adds CR LF
// when it is 1. Writing at the start overwrites bytes without cutting the file, so "xy" over
// "abcdef" leaves "xycdef". Here 0 means success and 1 failure, the reverse of 117.
TEST_F(IniTest, WriteStrWritesAtTheStartOrTheEnd) {
  Write("w.txt", "abcdef");
  EXPECT_EQ(0, Text("C:\\w.txt").Int(0).Text("xy").Int(0).CallInt(120));
  EXPECT_EQ("xycdef", Read("w.txt"));
  EXPECT_EQ(0, Text("C:\\w.txt").Int(1).Text("z").Int(1).CallInt(120));
  EXPECT_EQ("xycdefz\r\n", Read("w.txt"));
  // new line is 1 only: other values add nothing.
  EXPECT_EQ(0, Text("C:\\w.txt").Int(1).Text("q").Int(2).CallInt(120));
  EXPECT_EQ("xycdefz\r\nq", Read("w.txt"));
  EXPECT_EQ(0, Text("C:\\new.txt").Int(0).Text("n").Int(1).CallInt(120));
  EXPECT_EQ("n\r\n", Read("new.txt"));
  EXPECT_EQ(1, Text("C:\\no\\dir.txt").Int(0).Text("n").Int(1).CallInt(120));
  // A write that does not reach the disk is no success.
  ScopedFileFaults fault(FileFault{FileOp::Write, "w.txt", 1, 1, ENOSPC});
  EXPECT_EQ(1, Text("C:\\w.txt").Int(1).Text("lost").Int(0).CallInt(120));
}

TEST_F(IniTest, WriteStrChangesItsTextInPlace) {
  Write("w.txt", "");
  // The text is pushed by hand to keep its pointer: the line end is added to the caller's own
  // string, not to a copy, and that can only be seen after the call.
  CString* text = temps.New(CString("ab"));
  Text("C:\\w.txt").Int(1);
  frame.stack.PushString(text);
  Int(1);
  EXPECT_EQ(0, CallInt(120));
  EXPECT_EQ(CString("ab\r\n"), *text);
}

// --- 121 and 122 ------------------------------------------------------------

TEST_F(IniTest, ReadFieldsSetsObjectsFromOneLine) {
  // The lines start at bytes 0, 6 and 9, and the answer is the start of the next line, ready to be
  // passed as the next offset.
  Write("f.csv", "1,,3\r\n5\r\n-7x,2.5e1,hello world,9\r\n");
  const std::int32_t a = data.AddInt(-1);
  const std::int32_t b = data.AddInt(-1);
  const std::int32_t c = data.AddInt(-1);
  EXPECT_EQ(6, Text("C:\\f.csv").Int(0).Int(a).Int(b).Int(c).Int(3).CallInt(121));
  EXPECT_EQ(1, data.At(a).i);
  EXPECT_EQ(-1, data.At(b).i);  // an empty field leaves its object
  EXPECT_EQ(3, data.At(c).i);

  data.At(a).i = data.At(b).i = -1;
  // One field for two objects: the object without a field keeps its value, just as with an empty
  // field.
  EXPECT_EQ(9, Text("C:\\f.csv").Int(6).Int(a).Int(b).Int(2).CallInt(121));
  EXPECT_EQ(5, data.At(a).i);
  EXPECT_EQ(-1, data.At(b).i);

  // Types decide the reading; a cell that is no data id is passed over.
  const std::int32_t f = data.AddFloat(0.0f);
  const std::int32_t s = data.AddString(CString());
  frame.stack.PushString(temps.New(CString("C:\\f.csv")));
  Int(9).Int(a).Int(f).Int(s).Float(1.0f).Int(4);
  // The third line has 25 bytes with its CR LF, 9 + 25 = 34. The number cell 1.0 takes the place
  // of the fourth field, so "9" goes nowhere.
  EXPECT_EQ(34, CallInt(121));
  EXPECT_EQ(-7, data.At(a).i);
  EXPECT_EQ(25.0f, data.At(f).f);
  EXPECT_EQ(CString("hello world"), data.At(s).text);
}

TEST_F(IniTest, ReadFieldsReadsNothingOutsideTheFile) {
  Write("f.csv", "1,2\r\n");
  const std::int32_t a = data.AddInt(-1);
  // The file has 5 bytes, so offset 5 is already its end. 0 says that nothing was read.
  EXPECT_EQ(0, Text("C:\\f.csv").Int(5).Int(a).Int(1).CallInt(121));
  EXPECT_EQ(0, Text("C:\\none.csv").Int(0).Int(a).Int(1).CallInt(121));
  EXPECT_EQ(-1, data.At(a).i);
  // A negative offset reads from the start.
  EXPECT_EQ(5, Text("C:\\f.csv").Int(-4).Int(a).Int(1).CallInt(121));
  EXPECT_EQ(1, data.At(a).i);
  // A count beyond the stack marks the code as broken instead of popping on.
  Text("C:\\f.csv").Int(0).Int(a).Int(1000000);
  engine.CallBuiltin(SCRIPT_BUILTIN_BASE + 121, frame);
  EXPECT_TRUE(frame.stack.HasFault());
}

TEST_F(IniTest, WriteFieldsWritesOneCommaSeparatedLine) {
  const std::int32_t i = data.AddInt(-12);
  const std::int32_t f = data.AddFloat(0.125f);
  const std::int32_t s = data.AddString(CString("txt"));
  const std::int32_t e = data.AddEvent(CString("event"));
  // On success the answer repeats the place argument, and any place other than 0 appends, as the 7
  // below shows.
  EXPECT_EQ(1, Text("C:\\o.csv").Int(1).Float(1.5f).Text("").Float(2.0f).Int(3).CallInt(122));
  EXPECT_EQ("1.5,,2\r\n", Read("o.csv"));
  // An empty field at the front leaves no comma, so this line is "2" and not ",2"; in the middle
  // it does, as in "1.5,,2".
  EXPECT_EQ(7, Text("C:\\o.csv").Int(7).Text("").Float(2.0f).Int(2).CallInt(122));
  EXPECT_EQ("1.5,,2\r\n2\r\n", Read("o.csv"));
  // The event and the unknown id 999 become empty fields, whose commas stay so that the columns
  // keep their places.
  EXPECT_EQ(1, Text("C:\\o.csv").Int(1).Int(i).Int(f).Int(s).Int(e).Int(999).Int(5).CallInt(122));
  EXPECT_EQ("1.5,,2\r\n2\r\n-12,0.125,txt,,\r\n", Read("o.csv"));
  // At the start: the first bytes are replaced, the rest stays.
  EXPECT_EQ(0, Text("C:\\o.csv").Int(0).Text("A").Int(1).CallInt(122));
  // "A" with its CR LF is 3 bytes and covers just "1.5"; the old line goes on from its first
  // comma.
  EXPECT_EQ("A\r\n,,2\r\n2\r\n-12,0.125,txt,,\r\n", Read("o.csv"));
  // A failed write answers 0 even where the place was 1.
  EXPECT_EQ(0, Text("C:\\no\\o.csv").Int(1).Text("A").Int(1).CallInt(122));
  ScopedFileFaults fault(FileFault{FileOp::Write, "o.csv", 1, 1, ENOSPC});
  EXPECT_EQ(0, Text("C:\\o.csv").Int(1).Text("lost").Int(1).CallInt(122));
}

}  // namespace
