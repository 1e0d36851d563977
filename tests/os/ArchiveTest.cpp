// The platform archive form against hand-written bytes: texts in their three
// length forms and the 16-bit form, element counts, collections, object and
// class tags, and the failures of a loading archive.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "os/Archive.h"
#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "support/ArchiveBytes.h"

namespace {

using namespace archive_bytes;

// Runs the writer against a default-constructed archive, which is the storing direction, and hands
// back the bytes it produced, so a test can compare them with a hand-written sequence.
Bytes Stored(const std::function<void(CArchive&)>& write) {
  CArchive archive;
  write(archive);
  return archive.GetBytes();
}

// Loads from the given bytes and turns the outcome into a value. A read that finishes gives none,
// so a failure that was expected but never came shows up as a mismatch of causes. Exceptions of
// other types are not caught and fail the test.
int FailureCause(const Bytes& bytes, const std::function<void(CArchive&)>& read) {
  CArchive archive(bytes.data(), bytes.size());
  try {
    read(archive);
  } catch (const CArchiveException& e) {
    return e.m_cause;
  }
  return CArchiveException::none;
}

TEST(ArchiveTest, TextLengthForms) {
  // The lengths sit on both sides of each limit. 254 is the last one-byte length because 0xFF
  // announces a 16-bit one. 0xFFFD is the last 16-bit length because 0xFFFE there marks wide text
  // and 0xFFFF announces a 32-bit length. 0x12345 is then stored low byte first as 45 23 01 00.
  const struct {
    size_t length;
    Bytes prefix;
  } cases[] = {
      {0, {0x00}},
      {3, {0x03}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {0xFFFD, {0xFF, 0xFD, 0xFF}},
      {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {0x12345, {0xFF, 0xFF, 0xFF, 0x45, 0x23, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    const std::string body(c.length, 'q');
    const Bytes expected = Cat({c.prefix, Text(body)});
    EXPECT_EQ(expected, Stored([&](CArchive& a) { a.WriteString(CString(body)); })) << c.length;
    CArchive in(expected.data(), expected.size());
    EXPECT_EQ(body, in.ReadString().str()) << c.length;
    // Nothing may be left over: a prefix form read with the wrong width would shift everything
    // stored after the text.
    EXPECT_EQ(0u, in.GetBytesLeft());
  }
}

TEST(ArchiveTest, WideTextBecomesGbk) {
  // 0xFF, the marker 0xFFFE, two characters: "A" and U+4E2D.
  const Bytes bytes = {0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0x2D, 0x4E};
  CArchive in(bytes.data(), bytes.size());
  // The length 0x02 counts 16-bit units, not bytes, so four bytes follow: 41 00 is U+0041 and 2D
  // 4E is U+4E2D.
  EXPECT_EQ(GbkFromUtf8("A中"), in.ReadString());
}

TEST(ArchiveTest, NumbersAreLittleEndian) {
  // The values follow each other without padding, 1 + 2 + 4 + 4 + 4 = 15 bytes. -2 is FE FF FF FF
  // in two's complement, and 1.5f has the bit pattern 0x3FC00000, stored as 00 00 C0 3F.
  const Bytes expected = {0x7F, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0xC0, 0x3F};
  EXPECT_EQ(expected, Stored([](CArchive& a) {
              a.WriteByte(0x7F);
              a.WriteWord(0x1234);
              a.WriteInt32(-2);
              a.WriteUInt32(0x12345678);
              a.WriteFloat(1.5f);
            }));
  CArchive in(expected.data(), expected.size());
  EXPECT_EQ(0x7F, in.ReadByte());
  EXPECT_EQ(0x1234, in.ReadWord());
  EXPECT_EQ(-2, in.ReadInt32());
  EXPECT_EQ(0x12345678u, in.ReadUInt32());
  EXPECT_EQ(1.5f, in.ReadFloat());
}

TEST(ArchiveTest, CountsAndCollections) {
  // Unlike a text length, a count of 0xFFFE still fits the 16-bit form, since counts have no
  // wide-text marker. Only 0xFFFF is taken as the escape, so that count itself needs the 32-bit
  // form.
  EXPECT_EQ(Bytes({0xFE, 0xFF}), Stored([](CArchive& a) { a.WriteCount(0xFFFE); }));
  EXPECT_EQ(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}), Stored([](CArchive& a) { a.WriteCount(0xFFFF); }));

  // Each collection starts with a 16-bit element count. Text elements also carry their own length,
  // so the empty text is the single byte 0x00.
  const Bytes bytes = {0x02, 0x00, 0x01, 'x', 0x00,              // text array "x", ""
                       0x03, 0x00, 0x01, 0x02, 0x03,             // byte array
                       0x02, 0x00, 0x34, 0x12, 0xFF, 0xFF,       // word array
                       0x01, 0x00, 0x04, 0x03, 0x02, 0x01};      // 32-bit array
  // All four collections are read from one archive in stored order, so a reader that takes too few
  // or too many bytes spoils the next one.
  CArchive in(bytes.data(), bytes.size());
  CStringArray texts;
  in.ReadStringArray(texts);
  ASSERT_EQ(2, texts.GetSize());
  EXPECT_EQ("x", texts[0]);
  EXPECT_EQ("", texts[1]);
  CByteArray block;
  in.ReadByteArray(block);
  EXPECT_EQ(Bytes({1, 2, 3}), block.vec());
  std::vector<std::uint16_t> words;
  in.ReadWordArray(words);
  EXPECT_EQ((std::vector<std::uint16_t>{0x1234, 0xFFFF}), words);
  std::vector<std::uint32_t> values;
  in.ReadDWordArray(values);
  EXPECT_EQ((std::vector<std::uint32_t>{0x01020304}), values);

  EXPECT_EQ(bytes, Stored([&](CArchive& a) {
              a.WriteStringArray(texts);
              a.WriteByteArray(block);
              a.WriteWordArray(words);
              a.WriteDWordArray(values);
            }));
}

TEST(ArchiveTest, ObjectAndClassTags) {
  int first = 0;
  int second = 0;
  // Class "CFoo" takes index 1, the first object 2, the second 3.
  const Bytes expected = {0xFF, 0xFF, 0x00, 0x00, 0x04, 0x00, 'C', 'F', 'o', 'o',  // first, new class, schema 0
                          0x01, 0x80,                                                // second: class 1
                          0x02, 0x00,                                                // the first again
                          0x00, 0x00};                                               // no object
  bool newFirst = false;
  bool newSecond = false;
  bool newAgain = true;
  bool newNull = true;
  EXPECT_EQ(expected, Stored([&](CArchive& a) {
              // Objects are recognised by address; the integers' values play no part. The result
              // is true only when the object is met for the first time.
              newFirst = a.WriteObjectTag(&first, "CFoo");
              newSecond = a.WriteObjectTag(&second, "CFoo");
              newAgain = a.WriteObjectTag(&first, "CFoo");
              newNull = a.WriteObjectTag(nullptr, "CFoo");
            }));
  EXPECT_TRUE(newFirst);
  EXPECT_TRUE(newSecond);
  EXPECT_FALSE(newAgain);
  EXPECT_FALSE(newNull);

  CArchive in(expected.data(), expected.size());
  CArchive::ObjectTag tag = in.ReadObjectTag();
  EXPECT_EQ(CArchive::ObjectTag::kNew, tag.kind);
  EXPECT_EQ("CFoo", tag.className);
  EXPECT_EQ(0, tag.schema);
  // A new object's index is not in the bytes. The reader numbers classes and objects in one shared
  // sequence and must count exactly as the writer did.
  EXPECT_EQ(2u, tag.index);
  tag = in.ReadObjectTag();
  EXPECT_EQ(CArchive::ObjectTag::kNew, tag.kind);
  EXPECT_EQ(3u, tag.index);
  tag = in.ReadObjectTag();
  EXPECT_EQ(CArchive::ObjectTag::kReference, tag.kind);
  EXPECT_EQ(2u, tag.index);
  // The two bytes of a reference hold no name, so the reader has to remember the class of each
  // object it has numbered.
  EXPECT_EQ("CFoo", tag.className);
  EXPECT_EQ(CArchive::ObjectTag::kNull, in.ReadObjectTag().kind);
}

TEST(ArchiveTest, BigObjectIndex) {
  // A class, then objects until the indices reach the big form: the object
  // with index 0x7FFF is named by 0x7FFF and a 32-bit value.
  Bytes bytes = {0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 'C'};  // index 1 the class, index 2 an object
  for (std::uint32_t index = 3; index <= 0x7FFF; ++index) bytes.insert(bytes.end(), {0x01, 0x80});
  bytes.insert(bytes.end(), {0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00});  // object 0x7FFF again
  // In the big form the class flag moves to the top bit of the 32-bit value: 0x80000001 is class
  // 1.
  bytes.insert(bytes.end(), {0xFF, 0x7F, 0x01, 0x00, 0x00, 0x80});  // a new object of class 1, big form
  CArchive in(bytes.data(), bytes.size());
  // An assertion stops at the first wrong index instead of reporting thousands of follow-on
  // failures.
  for (std::uint32_t index = 2; index <= 0x7FFF; ++index) ASSERT_EQ(index, in.ReadObjectTag().index);
  const CArchive::ObjectTag again = in.ReadObjectTag();
  EXPECT_EQ(CArchive::ObjectTag::kReference, again.kind);
  EXPECT_EQ(0x7FFFu, again.index);
  const CArchive::ObjectTag next = in.ReadObjectTag();
  EXPECT_EQ(CArchive::ObjectTag::kNew, next.kind);
  EXPECT_EQ(0x8000u, next.index);

  // The writer uses the same form from index 0x7FFF on.
  std::vector<int> objects(0x7FFF);
  CArchive out;
  // The class takes index 1, so the 0x7FFF objects run from 2 to 0x8000. The elements stay in
  // place while stored, which keeps their addresses distinct.
  for (int& o : objects) out.WriteObjectTag(&o, "C");
  out.WriteObjectTag(&objects.back(), "C");
  const Bytes& written = out.GetBytes();
  // The repeated last object is the marker 0x7FFF followed by 0x00008000, six bytes in all.
  EXPECT_EQ(Bytes({0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00}), Bytes(written.end() - 6, written.end()));
}

TEST(ArchiveTest, LoadingFailuresThrow) {
  EXPECT_EQ(CArchiveException::endOfFile, FailureCause({0x34}, [](CArchive& a) { a.ReadWord(); }));
  EXPECT_EQ(CArchiveException::endOfFile, FailureCause({0x05, 'a', 'b'}, [](CArchive& a) { a.ReadString(); }));
  // A huge count is refused before anything is made for it.
  EXPECT_EQ(CArchiveException::endOfFile,
            FailureCause({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, [](CArchive& a) {
              CStringArray texts;
              a.ReadStringArray(texts);
            }));
  // Index 9 is beyond anything numbered so far, as nothing has been read yet.
  EXPECT_EQ(CArchiveException::badIndex, FailureCause({0x09, 0x00}, [](CArchive& a) { a.ReadObjectTag(); }));
  EXPECT_EQ(CArchiveException::badIndex, FailureCause({0x01, 0x80}, [](CArchive& a) { a.ReadObjectTag(); }));
  // A class reference that names an object.
  EXPECT_EQ(CArchiveException::badIndex,
            FailureCause({0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 'C', 0x02, 0x80}, [](CArchive& a) {
              // The first tag loads properly and numbers the class 1 and the object 2. The second
              // tag, 0x8002, then asks for a class at index 2.
              a.ReadObjectTag();
              a.ReadObjectTag();
            }));
  EXPECT_EQ(CArchiveException::badClass,
            FailureCause({0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}, [](CArchive& a) { a.ReadObjectTag(); }));
  // What was read before the failure stays read.
  const Bytes partial = {0x02, 0x00, 0x01, 'x', 0x09};
  CArchive in(partial.data(), partial.size());
  CStringArray texts;
  texts.Add(CString("kept"));
  // The count promises two texts. "x" is complete, but the second claims nine bytes and none
  // follow. The target keeps its earlier content, without even the complete "x".
  EXPECT_THROW(in.ReadStringArray(texts), CArchiveException);
  ASSERT_EQ(1, texts.GetSize());
  EXPECT_EQ("kept", texts[0]);
}

TEST(ArchiveTest, DirectionIsEnforced) {
  // The constructor fixes the direction: without bytes an archive only stores, with bytes it only
  // loads.
  CArchive out;
  EXPECT_THROW(out.ReadByte(), CArchiveException);
  const Bytes bytes = {0x01};
  CArchive in(bytes.data(), bytes.size());
  EXPECT_THROW(in.WriteByte(1), CArchiveException);
}

}  // namespace
