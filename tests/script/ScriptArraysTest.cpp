/*
 * Checks the numbered float arrays of scripts and their marked events. The array tests share a
 * fixture that gives each one fresh arrays and a temporary directory. Its helpers build and read
 * files byte by byte, apart from the code under test, so saving and loading are both held to one
 * layout: a 4-byte little-endian count, then 4 bytes per float. The expected results are 0 for
 * success, 1 for a refused size or index and -1 for a file failure.
 */
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>

#include <gtest/gtest.h>

#include "os/CString.h"
#include "os/Path.h"
#include "os/Sync.h"
#include "script/ScriptArrays.h"
#include "support/ScopedTempDir.h"

namespace {

class ScriptArraysTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_temp = std::make_unique<ScopedTempDir>("vexo_arrays_");
    dir = m_temp->String();
  }
  void TearDown() override {
    m_temp.reset();
  }
  CString File(const char* name) const { return ToSystemPath(dir + "/" + name); }
  std::string Bytes(const char* name) const {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const char* name, const std::string& bytes) const {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  // Shifts put the lowest byte first whatever the byte order of the host, so Le(3) gives 03 00 00
  // 00.
  static std::string Le(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
    return s;
  }
  // Copies the bit pattern instead of converting the value: 1.0f is 0x3f800000 and gives 00 00 80
  // 3f.
  static std::string LeF(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return Le(b);
  }

  CScriptArrays arrays;
  std::string dir;
  std::unique_ptr<ScopedTempDir> m_temp;
};

TEST_F(ScriptArraysTest, SizesIndexesAndNumbersAreChecked) {
  // The size limit is exclusive: 512000 is refused and leaves the size at 0, while 511999 is
  // accepted.
  EXPECT_EQ(1, arrays.SetArraySize(0, 512000));
  EXPECT_EQ(0, arrays.GetArraySize(0));
  EXPECT_EQ(0, arrays.SetArraySize(0, 511999));
  EXPECT_EQ(511999, arrays.GetArraySize(0));
  EXPECT_EQ(1, arrays.SetArraySize(256, 3));
  EXPECT_EQ(1, arrays.SetArraySize(1, -1));
  EXPECT_EQ(0, arrays.SetArraySize(1, 3));
  EXPECT_EQ(0, arrays.SetArrayFloat(1, 2, 7.5f));
  EXPECT_EQ(1, arrays.SetArrayFloat(1, 3, 1.0f));
  EXPECT_EQ(3, arrays.GetArraySize(1)) << "setting never grows";
  EXPECT_FLOAT_EQ(7.5f, arrays.GetArrayFloat(1, 2));
  // A read outside the array, or of an array number out of range, gives 0.0, which a caller can't
  // tell from a stored 0.0.
  EXPECT_FLOAT_EQ(0.0f, arrays.GetArrayFloat(1, -1));
  EXPECT_FLOAT_EQ(0.0f, arrays.GetArrayFloat(256, 0));
  EXPECT_EQ(0, arrays.SetArraySize(1, 5));
  EXPECT_FLOAT_EQ(0.0f, arrays.GetArrayFloat(1, 4)) << "grown elements are 0.0";
  EXPECT_FLOAT_EQ(7.5f, arrays.GetArrayFloat(1, 2));
}

TEST_F(ScriptArraysTest, SaveWritesCountAndFloatBits) {
  EXPECT_EQ(0, arrays.SaveArray(3, File("empty.arr")));
  EXPECT_EQ(std::string(4, '\0'), Bytes("empty.arr"));
  arrays.SetArraySize(4, 2);
  arrays.SetArrayFloat(4, 0, 1.0f);
  arrays.SetArrayFloat(4, 1, -2.0f);
  EXPECT_EQ(0, arrays.SaveArray(4, File("two.arr")));
  // The length 12 is passed because the literal holds zero bytes and would otherwise end at the
  // first one.
  EXPECT_EQ(std::string("\x02\0\0\0\0\0\x80\x3f\0\0\0\xc0", 12), Bytes("two.arr"));
  EXPECT_EQ(-1, arrays.SaveArray(4, File("missing/dir/x.arr")));
}

TEST_F(ScriptArraysTest, LoadSetsSizeAndStopsAtTheEndOfTheData) {
  Write("three.arr", Le(3) + LeF(1.5f) + LeF(2.5f) + LeF(3.5f));
  arrays.SetArraySize(5, 10);
  EXPECT_EQ(0, arrays.LoadArray(5, File("three.arr")));
  EXPECT_EQ(3, arrays.GetArraySize(5));
  EXPECT_FLOAT_EQ(3.5f, arrays.GetArrayFloat(5, 2));

  // The count promises four floats but only one follows, so element 0 is replaced and element 1
  // keeps its earlier 101.
  Write("short.arr", Le(4) + LeF(9.0f));
  arrays.SetArraySize(6, 4);
  for (int i = 0; i < 4; ++i) arrays.SetArrayFloat(6, i, 100.0f + i);
  EXPECT_EQ(0, arrays.LoadArray(6, File("short.arr")));
  EXPECT_FLOAT_EQ(9.0f, arrays.GetArrayFloat(6, 0));
  EXPECT_FLOAT_EQ(101.0f, arrays.GetArrayFloat(6, 1)) << "a short file stops at its data";

  // A count over the size limit leaves the size at 3, yet the floats present are still loaded into
  // the existing elements.
  Write("huge.arr", Le(1000000) + LeF(4.0f) + LeF(5.0f));
  arrays.SetArraySize(7, 3);
  EXPECT_EQ(0, arrays.LoadArray(7, File("huge.arr")));
  EXPECT_EQ(3, arrays.GetArraySize(7));
  EXPECT_FLOAT_EQ(5.0f, arrays.GetArrayFloat(7, 1));
}

TEST_F(ScriptArraysTest, UnreadableFilesFailAndChangeNothing) {
  arrays.SetArraySize(8, 2);
  EXPECT_EQ(-1, arrays.LoadArray(8, File("none.arr")));
  // Two bytes can't hold the count, so the load fails before it touches the size.
  Write("cut.arr", std::string("\x01\0", 2));
  EXPECT_EQ(-1, arrays.LoadArray(8, File("cut.arr")));
  EXPECT_EQ(2, arrays.GetArraySize(8));
  EXPECT_EQ(-1, arrays.LoadArray(300, File("cut.arr")));
}

TEST(ScriptEventsTest, ResetMarkedResetsOnlyMarkedEvents) {
  CScriptEvents events;
  events.Event(1).SetEvent();
  events.Event(2).SetEvent();
  events.Mark(1);
  events.ResetMarked();
  EXPECT_FALSE(events.IsMarked(1));
  EXPECT_FALSE(events.Event(1).IsSet());
  EXPECT_TRUE(events.Event(2).IsSet());
}

}  // namespace
