// Property text: the hex decoding of the nested archive, the split at the
// marker and a nested archive of two strings and two byte arrays written
// here by hand, read whole, cut short and absent.
#include <string>
#include <vector>

#include "ControlHarness.h"
#include "controls/PropertyText.h"
#include "os/Archive.h"

using namespace ctltest;

namespace {

std::vector<BYTE> Bytes(const CByteArray& a) { return std::vector<BYTE>(a.GetData(), a.GetData() + a.GetSize()); }

TEST(PropertyText, DecodingTable) {
  const struct {
    std::string text;
    std::vector<BYTE> bytes;
  } rows[] = {
      {"0A1bff", {0x0A, 0x1B, 0xFF}},   // upper and lower case
      {"0a1BFF7", {0x0A, 0x1B, 0xFF}},  // an odd last character is ignored
      {"", {}},                          // empty: nothing
      {" 7 A", {0x07, 0x0A}},            // blanks around a digit are trimmed
      {"9G", {0x09}},                    // digits up to the first other character
      {"zz", {0x00}},                    // no digit at all reads as 0
  };
  for (const auto& row : rows) {
    CString plain;
    CByteArray nested;
    EXPECT_TRUE(proptext::Split(CString(("text\x01" + row.text).c_str()), plain, nested)) << row.text;
    EXPECT_EQ("text", plain.str());
    EXPECT_EQ(row.bytes, Bytes(nested)) << row.text;
  }
}

TEST(PropertyText, WithoutTheMarkerThereIsNoNestedArchive) {
  CString plain;
  CByteArray nested;
  EXPECT_FALSE(proptext::Split(CString("0A1B"), plain, nested));
  EXPECT_EQ("0A1B", plain.str());
  EXPECT_EQ(0, nested.GetSize());
  bool called = false;
  EXPECT_EQ(proptext::Status::kNoMarker, proptext::Read(CString("plain"), [&](CArchive&) { called = true; }));
  EXPECT_FALSE(called);
}

TEST(PropertyText, TheMarkerAtTheEndGivesAnEmptyNestedArchive) {
  CString plain;
  CByteArray nested;
  EXPECT_TRUE(proptext::Split(CString("abc\x01"), plain, nested));
  EXPECT_EQ("abc", plain.str());
  EXPECT_EQ(0, nested.GetSize());
  CString first = "fallback";
  EXPECT_EQ(proptext::Status::kShort, proptext::Read(CString("abc\x01"), [&](CArchive& ar) { first = ar.ReadString(); }));
  EXPECT_EQ("fallback", first.str());
}

// Two texts "ab" and "" then the byte arrays {1, 2, 3} and {0xFE}, in the
// archive's encodings: a one-byte text length, a word element count.
const char* const kNested = "026162" "00" "0300010203" "0100FE";

struct Fields {
  CString a, b;
  CByteArray first, second;
};

proptext::Status ReadFields(const CString& text, Fields& out) {
  return proptext::Read(text, [&out](CArchive& ar) {
    Fields f;
    f.a = ar.ReadString();
    f.b = ar.ReadString();
    ar.ReadByteArray(f.first);
    ar.ReadByteArray(f.second);
    out = f;  // taken only when every field was read
  });
}

TEST(PropertyText, ANestedArchiveOfTwoStringsAndByteArrays) {
  Fields f;
  CString plain;
  const CString text((std::string("max expr\x01") + kNested).c_str());
  EXPECT_EQ(proptext::Status::kRead, proptext::Read(text, [&f](CArchive& ar) {
              f.a = ar.ReadString();
              f.b = ar.ReadString();
              ar.ReadByteArray(f.first);
              ar.ReadByteArray(f.second);
            }, &plain));
  EXPECT_EQ("max expr", plain.str());
  EXPECT_EQ("ab", f.a.str());
  EXPECT_EQ("", f.b.str());
  EXPECT_EQ((std::vector<BYTE>{1, 2, 3}), Bytes(f.first));
  EXPECT_EQ((std::vector<BYTE>{0xFE}), Bytes(f.second));
}

TEST(PropertyText, ANestedArchiveThatEndsEarlyLeavesTheFallbacks) {
  // Cut inside the last byte array, and a count larger than what is left.
  for (const std::string& hex : {std::string("026162000300010203010"), std::string("0261620003"),
                                 std::string("02616200FFFF")}) {
    Fields f;
    f.a = "keep";
    EXPECT_EQ(proptext::Status::kShort, ReadFields(CString(("x\x01" + hex).c_str()), f)) << hex;
    EXPECT_EQ("keep", f.a.str()) << hex;
    EXPECT_EQ(0, f.first.GetSize());
  }
}

TEST(PropertyText, ALongTextIsDecodedWhole) {
  // More than the 1024 bytes a fixed buffer would hold.
  std::string hex;
  for (int k = 0; k < 3000; ++k) hex += "5A";
  CString plain;
  CByteArray nested;
  ASSERT_TRUE(proptext::Split(CString(("\x01" + hex).c_str()), plain, nested));
  EXPECT_EQ(3000, nested.GetSize());
  EXPECT_EQ(0x5A, nested[2999]);
}

}  // namespace
