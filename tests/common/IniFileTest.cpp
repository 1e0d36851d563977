/*
 * Checks reading, editing and saving of ini texts by CIniFile, which holds a file as a list of
 * trimmed lines and searches them by section and key. The tests write raw bytes into a temporary
 * directory, load them and compare either the values or the exact bytes saved again. Getters leave
 * the target alone when nothing is found; setters create what is missing. Files are named in two
 * ways, through PathOf for CIniFile and through NativeOf for the standard streams.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>

#include "common/IniFile.h"
#include "support/ScopedTempDir.h"

namespace {

class IniFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_temp = std::make_unique<ScopedTempDir>("inifile-");
    m_dir = m_temp->String();
  }
  void TearDown() override {
    m_temp.reset();
  }

  // The file's system path ("\" separated, as the runtime writes paths).
  CString PathOf(const char* name) const { return CString(m_dir + "\\" + name); }
  std::string NativeOf(const char* name) const { return m_dir + "/" + name; }

  void WriteRaw(const char* name, const std::string& bytes) const {
    // Binary mode keeps the line ends as given, since several tests depend on exact \r\n or \n
    // bytes.
    std::ofstream out(NativeOf(name), std::ios::binary);
    out << bytes;
  }
  std::string ReadRaw(const char* name) const {
    std::ifstream in(NativeOf(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Loads the sample file [A] x = 1 [B] x = 2.
  void LoadSample(CIniFile& ini) const {
    WriteRaw("sample.ini", "[A]\r\nx = 1\r\n[B]\r\nx = 2\r\n");
    // A failed ASSERT leaves this helper only; the calling test would run on with whatever was
    // loaded.
    ASSERT_TRUE(ini.Load(PathOf("sample.ini")));
  }

  std::string m_dir;
  std::unique_ptr<ScopedTempDir> m_temp;
};

// Both sections have an "x", so a search that ignored the section would return 1 for B. A missing
// section or key returns false and keeps the -5.
TEST_F(IniFileTest, GetLongFindsTheKeyOfItsOwnSection) {
  CIniFile ini;
  LoadSample(ini);
  std::int32_t v = -5;
  EXPECT_TRUE(ini.GetLong("B", "x", v));
  EXPECT_EQ(v, 2);
  EXPECT_TRUE(ini.GetLong("A", "x", v));
  EXPECT_EQ(v, 1);
  v = -5;
  EXPECT_FALSE(ini.GetLong("C", "x", v));
  EXPECT_EQ(v, -5);
  EXPECT_FALSE(ini.GetLong("A", "y", v));
  EXPECT_EQ(v, -5);
}

TEST_F(IniFileTest, SectionsMatchExactlyAndKeysWithoutCase) {
  CIniFile ini;
  WriteRaw("case.ini", "[a]\r\nx = 1\r\n[A]\r\nx = 3\r\n");
  ASSERT_TRUE(ini.Load(PathOf("case.ini")));
  EXPECT_EQ(ini.FindSection("A"), 2);
  EXPECT_EQ(ini.FindSection("a"), 0);
  int v = 0;
  EXPECT_TRUE(ini.GetInt("A", "X", v));
  EXPECT_EQ(v, 3);
}

TEST_F(IniFileTest, ValueIsEverythingAfterTheFirstEquals) {
  CIniFile ini;
  WriteRaw("eq.ini", "[S]\r\nk = a = b\r\n=orphan\r\nplain line\r\n");
  ASSERT_TRUE(ini.Load(PathOf("eq.ini")));
  CString value;
  EXPECT_TRUE(ini.GetString("S", "k", value));
  EXPECT_EQ(value, "a = b");
  // A line that starts with "=" has no key and matches nothing.
  CString none("unchanged");
  EXPECT_EQ(ini.FindKey(1, "", none), -1);
  EXPECT_EQ(none, "unchanged");
  // Lines that are not key lines are kept in the list, so saving does not lose them.
  EXPECT_EQ(ini.GetLines().GetSize(), 4);
}

TEST_F(IniFileTest, KeySearchStopsAtTheNextSection) {
  CIniFile ini;
  WriteRaw("stop.ini", "[A]\r\n[B]\r\ny = 1\r\n");
  ASSERT_TRUE(ini.Load(PathOf("stop.ini")));
  CString value;
  EXPECT_FALSE(ini.GetString("A", "y", value));
  EXPECT_TRUE(ini.IsSectionLine(0));
  EXPECT_FALSE(ini.IsSectionLine(2));
  // The file has three lines, so 3 lies just past the end. Indexes outside the list, -1 included,
  // give false.
  EXPECT_FALSE(ini.IsSectionLine(3));
  EXPECT_FALSE(ini.IsSectionLine(-1));
}

TEST_F(IniFileTest, ShortBracketLinesAreNoSections) {
  CIniFile ini;
  WriteRaw("short.ini", "[A]\r\n[]\r\nz = 4\r\n");
  ASSERT_TRUE(ini.Load(PathOf("short.ini")));
  EXPECT_FALSE(ini.IsSectionLine(1));
  int v = 0;
  EXPECT_TRUE(ini.GetInt("A", "z", v));  // "[]" does not end section A
  EXPECT_EQ(v, 4);
}

// A new key goes directly below its section line, so of two added in turn the later stands first:
// "f" above "big". A key that exists is replaced in place and takes the caller's spelling, "X" for
// "x". An unknown section is appended at the end. The unsigned 4294967295 is written as a signed
// 32-bit number, -1, and floats get six decimals.
TEST_F(IniFileTest, SettersInsertReplaceAndAppendSections) {
  CIniFile ini;
  LoadSample(ini);
  EXPECT_TRUE(ini.SetLong("A", "y", 5));
  EXPECT_TRUE(ini.SetLong("A", "X", 7));
  EXPECT_TRUE(ini.SetString("D", "path", "C:\\Data\\"));
  EXPECT_TRUE(ini.SetDWord("B", "big", 4294967295u));
  EXPECT_TRUE(ini.SetFloat("B", "f", 1.5f));
  ASSERT_TRUE(ini.Save(PathOf("out.ini")));
  EXPECT_EQ(ReadRaw("out.ini"),
            "[A]\r\n"
            "y = 5\r\n"
            "X = 7\r\n"
            "[B]\r\n"
            "f = 1.500000\r\n"
            "big = -1\r\n"
            "x = 2\r\n"
            "[D]\r\n"
            "path = C:\\Data\\\r\n");
}

// An empty name is refused before a line is added. Asking twice for "S" returns the same line, not
// a second section.
TEST_F(IniFileTest, SettersNeedASectionName) {
  CIniFile ini;
  EXPECT_EQ(ini.GetOrAddSection(""), -1);
  EXPECT_FALSE(ini.SetLong("", "k", 1));
  EXPECT_EQ(ini.GetLines().GetSize(), 0);
  EXPECT_EQ(ini.GetOrAddSection("S"), 0);
  EXPECT_EQ(ini.GetOrAddSection("S"), 0);
}

// Blanks are cut at both ends of a line, but those around the "=" stay in it: the saved line keeps
// two spaces, while GetString returns "v1" without them. A lone \n also ends a line, and the last
// line needs no end at all. Saving writes \r\n throughout.
TEST_F(IniFileTest, LoadTrimsAndDropsBlankLines) {
  CIniFile ini;
  WriteRaw("messy.ini", "\r\n   [Sec]  \r\n\t key1 =  v1 \r\n\r\n   \r\n  # note\nkey2=v2");
  ASSERT_TRUE(ini.Load(PathOf("messy.ini")));
  ASSERT_TRUE(ini.Save(PathOf("clean.ini")));
  EXPECT_EQ(ReadRaw("clean.ini"), "[Sec]\r\nkey1 =  v1\r\n# note\r\nkey2=v2\r\n");
  CString value;
  EXPECT_TRUE(ini.GetString("Sec", "key1", value));
  EXPECT_EQ(value, "v1");
}

TEST_F(IniFileTest, MissingFileLoadsNothingAndSavesEmpty) {
  CIniFile ini;
  LoadSample(ini);
  EXPECT_FALSE(ini.Load(PathOf("missing.ini")));
  // A failed load still drops the lines held before, so the sample must be gone and the save that
  // follows writes an empty file.
  EXPECT_EQ(ini.GetLines().GetSize(), 0);
  ASSERT_TRUE(ini.Save(PathOf("empty.ini")));
  EXPECT_TRUE(std::filesystem::exists(NativeOf("empty.ini")));
  EXPECT_EQ(ReadRaw("empty.ini"), "");
}

TEST_F(IniFileTest, DirectoryIsNoFile) {
  std::filesystem::create_directory(NativeOf("dir.ini"));
  CIniFile ini;
  EXPECT_FALSE(ini.Load(PathOf("dir.ini")));
}

TEST_F(IniFileTest, SaveReportsAFileThatCannotBeWritten) {
  CIniFile ini;
  ini.SetLong("A", "x", 1);
  // The parent directory does not exist, so the file cannot be opened for writing and Save has to
  // report that.
  EXPECT_FALSE(ini.Save(PathOf("no-such-dir\\out.ini")));
}

// Name on disk and name asked for differ in case, which a case-sensitive file system would not
// match by itself.
TEST_F(IniFileTest, LoadMatchesTheFileNameWithoutCase) {
  WriteRaw("VexoE.ini", "[MassStorage]\r\nDataStorageFrshIntr = 9\r\n");
  CIniFile ini;
  ASSERT_TRUE(ini.Load(PathOf("VEXOE.INI")));
  std::int32_t v = 5;
  EXPECT_TRUE(ini.GetLong("MassStorage", "datastoragefrshintr", v));
  EXPECT_EQ(v, 9);
}

struct NumberCase {
  const char* value;
  std::int32_t asLong;
  float asFloat;
};

TEST_F(IniFileTest, NumbersAreReadFromTheLongestPrefix) {
  // Parsing stops at the first character that does not belong to the number, and no digits at all
  // gives 0, still with true. "2.5e1x" is 2 as a long and 25 as a float; "1e" lacks its exponent
  // digits and stays 1; "0x10" stops at the "x". Longs beyond 32 bits are held at the limits. The
  // lowest one is written as -2147483647 - 1 because 2147483648 does not fit an int.
  const NumberCase cases[] = {
      {"42", 42, 42.0f},
      {"-12abc", -12, -12.0f},
      {"+7", 7, 7.0f},
      {"abc", 0, 0.0f},
      {"2.5e1x", 2, 25.0f},
      {".5", 0, 0.5f},
      {"1e", 1, 1.0f},
      {"0x10", 0, 0.0f},
      {"inf", 0, 0.0f},
      {"99999999999", 2147483647, 99999999999.0f},
      {"-99999999999", -2147483647 - 1, -99999999999.0f},
  };
  for (const NumberCase& c : cases) {
    CIniFile ini;
    ini.SetString("N", "v", c.value);
    // Both start at -1, which no case expects, so a getter that wrote nothing would be noticed.
    std::int32_t l = -1;
    float f = -1.0f;
    EXPECT_TRUE(ini.GetLong("N", "v", l));
    EXPECT_TRUE(ini.GetFloat("N", "v", f));
    EXPECT_EQ(l, c.asLong) << c.value;
    EXPECT_FLOAT_EQ(f, c.asFloat) << c.value;
  }
}

// 1e300 is far above the float maximum of about 3.4e38. The getter still reports success and gives
// positive infinity.
TEST_F(IniFileTest, FloatBeyondSinglePrecisionBecomesInfinite) {
  CIniFile ini;
  ini.SetString("N", "v", "1e300");
  float f = 0.0f;
  EXPECT_TRUE(ini.GetFloat("N", "v", f));
  EXPECT_TRUE(std::isinf(f) && f > 0);
}

TEST_F(IniFileTest, LongLinesAreCutTo258Bytes) {
  const std::string value(300, 'v');
  // A double-byte character (B0 A1) straddling byte 258 is dropped whole.
  std::string gbk = "g = " + std::string(253, 'w') + "\xB0\xA1" "tail";
  WriteRaw("long.ini", "[L]\r\nk = " + value + "\r\n" + gbk + "\r\nnext = 1\r\n");
  CIniFile ini;
  ASSERT_TRUE(ini.Load(PathOf("long.ini")));
  ASSERT_EQ(ini.GetLines().GetSize(), 4);
  EXPECT_EQ(ini.GetLines()[1].GetLength(), 258);
  EXPECT_EQ(ini.GetLines()[1].str(), "k = " + std::string(254, 'v'));
  EXPECT_EQ(ini.GetLines()[2].str(), "g = " + std::string(253, 'w'));
  int next = 0;
  EXPECT_TRUE(ini.GetInt("L", "next", next));
  EXPECT_EQ(next, 1);
}

TEST_F(IniFileTest, GbkTextsPassThroughUnchanged) {
  CIniFile ini;
  // Section and value in GBK; 0x5C and 0x3D never appear as trail bytes of
  // these characters, so nothing is split.
  ini.SetString("\xD6\xD0\xCE\xC4", "name", "\xB2\xE2\xCA\xD4");
  ASSERT_TRUE(ini.Save(PathOf("gbk.ini")));
  EXPECT_EQ(ReadRaw("gbk.ini"), "[\xD6\xD0\xCE\xC4]\r\nname = \xB2\xE2\xCA\xD4\r\n");
  // A second object reads the file, so the value comes from the saved bytes and not from memory.
  CIniFile back;
  ASSERT_TRUE(back.Load(PathOf("gbk.ini")));
  CString value;
  EXPECT_TRUE(back.GetString("\xD6\xD0\xCE\xC4", "NAME", value));
  EXPECT_EQ(value, CString("\xB2\xE2\xCA\xD4"));
}

}  // namespace
