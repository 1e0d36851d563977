/*
 * Pins down the byte layout and the buffer and position rules of CByteStream, a stream that stores
 * and parses through one buffer. Build tests write values and let Built take the bytes back out;
 * parse tests feed hand-written bytes through LoadForReading and then check values, position and
 * buffer size. The mode decides what happens at the end of the buffer: a storing stream grows, a
 * reading stream refuses and stays as it was. Finish comes between writing and reading, because it
 * cuts the spare room and rewinds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "common/ByteStream.h"
#include "os/CString.h"
#include "os/LogFont.h"
#include "os/OleDateTime.h"

namespace {

using Bytes = std::vector<BYTE>;

// A parsing stream over hand-written bytes, set up the way loaders do it.
void LoadForReading(CByteStream& s, const Bytes& bytes) {
  // The order matters: WriteBytes needs the storing mode the stream was built with, Finish cuts
  // the buffer to these bytes and rewinds, and mode 0 then makes reads beyond them fail instead of
  // growing the buffer.
  CByteArray a;
  a.vec() = bytes;
  s.WriteBytes(a);
  s.Finish();
  s.SetMode(0);
}

// What a builder stores: the bytes up to the position.
Bytes Built(CByteStream& s) {
  // The position must be taken before Finish, which sets it back to 0. It also sizes the array,
  // and ReadBytes reads as many bytes as its array holds.
  const int count = s.GetPosition();
  s.Finish();
  CByteArray out(count);
  s.SetMode(0);
  EXPECT_TRUE(s.ReadBytes(out));
  return out.vec();
}

// Gives the allocated size, spare room included, and not the bytes written. A stream that has no
// buffer yet counts as 0.
int BufferSize(const CByteStream& s) {
  const CByteArray* data = s.GetDataOrNull();
  return data ? data->GetSize() : 0;
}

// Height -12, weight 400, italic, GB2312 charset, face "Arial".
LOGFONT SampleFont() {
  LOGFONT f;
  // Clearing the whole struct also zeroes the face name after "Arial", which the comparison with
  // SampleFontBytes covers.
  std::memset(&f, 0, sizeof f);
  f.lfHeight = -12;
  f.lfWeight = 400;
  f.lfItalic = 1;
  f.lfCharSet = 134;
  f.lfOutPrecision = 3;
  f.lfClipPrecision = 2;
  f.lfQuality = 1;
  f.lfPitchAndFamily = 0x31;
  std::strcpy(f.lfFaceName, "Arial");
  return f;
}

// The stored form of SampleFont, little-endian: -12 is F4 FF FF FF, weight 400 (0x190) is 90 01 at
// offset 16, and charset 134 is 0x86 at offset 23. The face name starts at offset 28 and fills 32
// bytes, so the zero padding brings the block to 60.
Bytes SampleFontBytes() {
  Bytes b = {0xF4, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x90, 0x01, 0, 0,
             1, 0, 0, 0x86, 3, 2, 1, 0x31, 'A', 'r', 'i', 'a', 'l'};
  b.resize(60, 0);
  return b;
}

struct WriteCase {
  const char* name;
  std::function<void(CByteStream&)> write;
  Bytes expected;
};

// Values are packed without padding or a type mark. A string is a 4-byte count of bytes, not
// characters, then the text without a closing zero: one GBK character and "A" give count 3. The
// count follows the text actually written, so a CString of three bytes with a zero in the middle
// is stored as count 1. A time is six 32-bit numbers from year to second, with 2004 as D4 07 00
// 00.
TEST(ByteStreamTest, EachPrimitiveWritesItsExactBytes) {
  const std::vector<WriteCase> cases = {
      {"byte", [](CByteStream& s) { s.WriteByte(0xAB); }, {0xAB}},
      {"word", [](CByteStream& s) { s.WriteWord(0x1234); }, {0x34, 0x12}},
      {"int32", [](CByteStream& s) { s.WriteInt32(0x12345678); }, {0x78, 0x56, 0x34, 0x12}},
      {"negative int32", [](CByteStream& s) { s.WriteInt32(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
      {"string AB", [](CByteStream& s) { s.WriteString("AB"); }, {2, 0, 0, 0, 0x41, 0x42}},
      {"empty string", [](CByteStream& s) { s.WriteString(""); }, {0, 0, 0, 0}},
      {"GBK string counts bytes", [](CByteStream& s) { s.WriteString("\xD6\xD0" "A"); },
       {3, 0, 0, 0, 0xD6, 0xD0, 0x41}},
      {"string stops at a zero byte", [](CByteStream& s) { s.WriteString(CString("A\0B", 3)); },
       {1, 0, 0, 0, 0x41}},
      {"time",
       [](CByteStream& s) { s.WriteTime(COleDateTime(2004, 2, 29, 13, 5, 9)); },
       {0xD4, 0x07, 0, 0, 2, 0, 0, 0, 29, 0, 0, 0, 13, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0}},
      {"font", [](CByteStream& s) { s.WriteLogFont(SampleFont()); }, SampleFontBytes()},
      {"raw block", [](CByteStream& s) { s.Write("\x01\x02\x03", 3); }, {1, 2, 3}},
  };
  for (const WriteCase& c : cases) {
    CByteStream s(1);
    c.write(s);
    EXPECT_EQ(Built(s), c.expected) << c.name;
  }
}

// Items lie back to back, so a wrong width in one read would spoil those after it. The position
// runs 1, 3, 7, 11, 17 and ends at 77 after the 60-byte font. The same four-byte read serves
// signed and unsigned targets: FE FF FF FF gives -2, and 00 00 00 80 gives 0x80000000.
TEST(ByteStreamTest, PrimitivesReadFromHandWrittenBytes) {
  CByteStream s(1);
  Bytes bytes = {0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80,
                 2, 0, 0, 0, 0x41, 0x42};
  const Bytes font = SampleFontBytes();
  bytes.insert(bytes.end(), font.begin(), font.end());
  LoadForReading(s, bytes);

  BYTE b = 0;
  std::uint16_t w = 0;
  std::int32_t i = 0;
  std::uint32_t u = 0;
  CString text;
  LOGFONT f;
  ASSERT_TRUE(s.ReadByte(b));
  ASSERT_TRUE(s.ReadWord(w));
  ASSERT_TRUE(s.ReadInt32(i));
  ASSERT_TRUE(s.ReadInt32(u));
  s.ReadString(text);
  ASSERT_TRUE(s.ReadLogFont(f));
  EXPECT_EQ(b, 0xAB);
  EXPECT_EQ(w, 0x1234);
  EXPECT_EQ(i, -2);
  EXPECT_EQ(u, 0x80000000u);
  EXPECT_EQ(text, "AB");
  EXPECT_EQ(f.lfHeight, -12);
  EXPECT_EQ(f.lfWeight, 400);
  EXPECT_EQ(f.lfItalic, 1);
  EXPECT_EQ(f.lfCharSet, 134);
  EXPECT_EQ(f.lfPitchAndFamily, 0x31);
  EXPECT_STREQ(f.lfFaceName, "Arial");
  EXPECT_EQ(s.GetPosition(), static_cast<int>(bytes.size()));
}

TEST(ByteStreamTest, ReadTimeFromSixNumbers) {
  CByteStream s(1);
  LoadForReading(s, {0xD4, 0x07, 0, 0, 2, 0, 0, 0, 29, 0, 0, 0, 13, 0, 0, 0, 5, 0, 0, 0, 9, 0, 0, 0});
  COleDateTime t;
  s.ReadTime(t);
  ASSERT_EQ(t.GetStatus(), COleDateTime::valid);
  EXPECT_EQ(t, COleDateTime(2004, 2, 29, 13, 5, 9));
  EXPECT_EQ(s.GetPosition(), 24);
}

TEST(ByteStreamTest, ReadTimeOfSixZerosIsInvalid) {
  CByteStream s(1);
  LoadForReading(s, Bytes(24, 0));
  // Starts as a valid date, so the invalid status can only come from the read.
  COleDateTime t(2000, 1, 1, 0, 0, 0);
  s.ReadTime(t);
  EXPECT_EQ(t.GetStatus(), COleDateTime::invalid);
}

TEST(ByteStreamTest, ReadTimeOfTruncatedFieldsIsInvalid) {
  // Year, month, day and hour only: minute and second are missing, so the
  // time must not pass for 2004-02-29 13:00:00.
  CByteStream s(1);
  LoadForReading(s, {0xD4, 0x07, 0, 0, 2, 0, 0, 0, 29, 0, 0, 0, 13, 0, 0, 0});
  COleDateTime t;
  s.ReadTime(t);
  EXPECT_EQ(t.GetStatus(), COleDateTime::invalid);
  // The four whole fields are consumed (4 * 4 = 16); the failed reads of minute and second leave
  // the position there.
  EXPECT_EQ(s.GetPosition(), 16);
}

// A buffer that is too small grows by 16534 bytes or by the missing amount, whichever is larger.
// One byte therefore allocates 16534, while a block of 20000 allocates exactly 20000 and leaves no
// spare room, so the next byte brings 36534. A block of exactly 16534 also fills its buffer, and
// one more byte doubles it.
TEST(ByteStreamTest, WritingGrowsBy16534OrExactlyToTheNeed) {
  CByteStream one(1);
  one.WriteByte(1);
  EXPECT_EQ(BufferSize(one), 16534);

  CByteStream big(1);
  const CByteArray block(20000);
  EXPECT_TRUE(big.WriteBytes(block));
  EXPECT_EQ(BufferSize(big), 20000);
  big.WriteByte(1);
  EXPECT_EQ(BufferSize(big), 20000 + 16534);

  CByteStream full(1);
  const CByteArray exact(16534);
  full.WriteBytes(exact);
  EXPECT_EQ(BufferSize(full), 16534);
  full.WriteByte(1);
  EXPECT_EQ(BufferSize(full), 2 * 16534);
}

TEST(ByteStreamTest, FinishCutsToThePositionAndRewinds) {
  CByteStream s(1);
  for (int i = 0; i < 10; ++i) s.WriteByte(static_cast<BYTE>(i));
  // Finish returns the stream itself, so calls can be chained.
  CByteStream& same = s.Finish();
  EXPECT_EQ(&same, &s);
  EXPECT_EQ(BufferSize(s), 10);
  EXPECT_EQ(s.GetPosition(), 0);
}

TEST(ByteStreamTest, FinishAtPositionZeroKeepsTheBuffer) {
  // Reserve grows the buffer without moving the position: Finish keeps all.
  CByteStream reserved(1);
  ASSERT_TRUE(reserved.Reserve(5));
  ASSERT_EQ(BufferSize(reserved), 16534);
  reserved.Finish();
  EXPECT_EQ(BufferSize(reserved), 16534);
  EXPECT_EQ(reserved.GetPosition(), 0);

  CByteStream s(1);
  s.WriteInt32(7);
  s.Finish();
  // The first Finish has already rewound to 0. If the second cut to that position, the stored
  // number would be lost; instead the four bytes stay.
  s.Finish();
  EXPECT_EQ(BufferSize(s), 4);
  s.SetMode(0);
  std::int32_t v = 0;
  EXPECT_TRUE(s.ReadInt32(v));
  EXPECT_EQ(v, 7);
}

// In storing mode a read makes room just as a write does, so it succeeds on an empty stream. The
// 99 must be overwritten with 0, and the position moves on by four.
TEST(ByteStreamTest, ReadingPastTheEndInWritingModeYieldsZerosAndGrows) {
  CByteStream s(1);
  std::int32_t v = 99;
  EXPECT_TRUE(s.ReadInt32(v));
  EXPECT_EQ(v, 0);
  EXPECT_EQ(s.GetPosition(), 4);
  EXPECT_EQ(BufferSize(s), 16534);
}

// A read is all or nothing. After the first number three bytes remain, so a four-byte read fails
// without touching the target, the position or the buffer, and a smaller read can still follow.
TEST(ByteStreamTest, ReadingPastTheEndInReadingModeFailsAndKeepsEverything) {
  CByteStream s(1);
  LoadForReading(s, {1, 0, 0, 0, 0xAA, 0xBB, 0xCC});
  std::int32_t first = 0;
  ASSERT_TRUE(s.ReadInt32(first));
  std::int32_t v = 1234;
  EXPECT_FALSE(s.ReadInt32(v));
  EXPECT_EQ(v, 1234);
  EXPECT_EQ(s.GetPosition(), 4);
  EXPECT_EQ(BufferSize(s), 7);
  CByteArray tooBig(4);
  tooBig[0] = 0x55;
  EXPECT_FALSE(s.ReadBytes(tooBig));
  EXPECT_EQ(tooBig[0], 0x55);
  BYTE b = 0;
  EXPECT_TRUE(s.ReadByte(b));
  EXPECT_EQ(b, 0xAA);
}

// A refused count is still consumed: the position stays at 4, behind it, and the old text is kept.
// When even the count is incomplete, the position does not move. A good count is skipped in full
// although the text ends at a zero byte, so count 3 leads to 4 + 3 = 7.
TEST(ByteStreamTest, CheckedStringRefusesABadCountAndKeepsTheText) {
  struct Case {
    Bytes bytes;
    bool ok;
    const char* text;  // after the read; "keep" stands for the text before
    int position;
  };
  const Case cases[] = {
      {{3, 0, 0, 0, 'a', 0, 'b', 'z'}, true, "a", 7},  // ends at the first zero byte
      {{0, 0, 0, 0, 'z'}, true, "", 4},
      {{4, 0, 0, 0, 'a', 'b', 'c'}, false, "keep", 4},   // more than remains
      {{0xFF, 0xFF, 0xFF, 0xFF, 'a'}, false, "keep", 4},  // negative
      {{1, 0}, false, "keep", 0},                        // no whole count
  };
  for (const Case& c : cases) {
    CByteStream s(1);
    LoadForReading(s, c.bytes);
    CString text("keep");
    EXPECT_EQ(s.ReadStringChecked(text), c.ok);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(s.GetPosition(), c.position);
  }
}

// After one number 8 of the 12 bytes are left: 2 * 4 fits exactly and 3 * 4 does not. 0x40000000 *
// 8 is 2^33, whose low 32 bits are zero, so a 32-bit product would wrongly appear to fit.
TEST(ByteStreamTest, CountFitsOnlyWhatTheBytesLeftCanHold) {
  CByteStream s(1);
  LoadForReading(s, Bytes(12, 0));
  std::int32_t skip = 0;
  ASSERT_TRUE(s.ReadInt32(skip));
  EXPECT_TRUE(s.CountFits(2, 4));
  EXPECT_TRUE(s.CountFits(0, 4));
  EXPECT_FALSE(s.CountFits(3, 4));
  EXPECT_FALSE(s.CountFits(-1, 1));
  EXPECT_FALSE(s.CountFits(0x40000000, 8));  // its bytes do not fit 32 bits
  EXPECT_EQ(BufferSize(s), 12);              // nothing grown
}

TEST(ByteStreamTest, WritesInReadingModeOverwriteInPlaceOrFail) {
  CByteStream s(1);
  LoadForReading(s, {1, 2, 3});
  EXPECT_TRUE(s.WriteWord(0xBBAA));
  // One byte is left for a two-byte value. Nothing of it may be written, so the final 3 survives.
  EXPECT_FALSE(s.WriteWord(0xDDCC));
  EXPECT_EQ(s.GetPosition(), 2);
  EXPECT_EQ(BufferSize(s), 3);
  EXPECT_EQ(s.GetDataOrNull()->vec(), (Bytes{0xAA, 0xBB, 3}));
}

TEST(ByteStreamTest, NegativeCountsAreRefused) {
  CByteStream s(1);
  BYTE dest[4] = {9, 9, 9, 9};
  EXPECT_FALSE(s.Reserve(-1));
  EXPECT_FALSE(s.Read(dest, -4));
  EXPECT_FALSE(s.Write(dest, -4));
  EXPECT_EQ(s.GetPosition(), 0);
  // Still no buffer: a negative count is turned down before anything is allocated.
  EXPECT_EQ(s.GetDataOrNull(), nullptr);
}

// A stream built with 1 starts in storing mode and gets its buffer on first need. A failed read in
// mode 0 does not create one either.
TEST(ByteStreamTest, ModeAndEmptyBuffer) {
  CByteStream s(1);
  EXPECT_TRUE(s.IsStoring());
  EXPECT_EQ(s.GetDataOrNull(), nullptr);
  s.SetMode(0);
  EXPECT_FALSE(s.IsStoring());
  BYTE b = 5;
  EXPECT_FALSE(s.ReadByte(b));
  EXPECT_EQ(b, 5);
  EXPECT_EQ(s.GetDataOrNull(), nullptr);
}

struct StringCase {
  const char* name;
  Bytes bytes;
  const char* text;
  int positionAfter;
};

// ReadString clears the text on a bad count, where ReadStringChecked keeps it. Both modes must
// agree: even in storing mode a count beyond the remaining bytes neither grows the buffer nor
// yields zeros. The position then rests at 4, just after the count. Cases with and without a
// following byte show that the end of the buffer makes no difference.
TEST(ByteStreamTest, ReadStringCasesInBothModes) {
  const std::vector<StringCase> cases = {
      {"two letters, last item", {2, 0, 0, 0, 0x41, 0x42}, "AB", 6},
      {"two letters, more follows", {2, 0, 0, 0, 0x41, 0x42, 0x07}, "AB", 6},
      {"embedded zero, last item", {3, 0, 0, 0, 0x41, 0x00, 0x42}, "A", 7},
      {"embedded zero, more follows", {3, 0, 0, 0, 0x41, 0x00, 0x42, 0x07}, "A", 7},
      {"empty", {0, 0, 0, 0, 0x41}, "", 4},
      {"count larger than what remains", {5, 0, 0, 0, 0x41, 0x42}, "", 4},
      {"negative count", {0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x42}, "", 4},
      {"huge count", {0xFF, 0xFF, 0xFF, 0x7F, 0x41}, "", 4},
  };
  for (const StringCase& c : cases) {
    for (int mode : {0, 1}) {
      CByteStream s(1);
      LoadForReading(s, c.bytes);
      s.SetMode(mode);
      CString text("preset");
      s.ReadString(text);
      EXPECT_EQ(text, c.text) << c.name << " mode " << mode;
      EXPECT_EQ(s.GetPosition(), c.positionAfter) << c.name << " mode " << mode;
      EXPECT_EQ(BufferSize(s), static_cast<int>(c.bytes.size())) << c.name << " mode " << mode;
    }
  }
}

TEST(ByteStreamTest, ReadStringWithoutACountGivesAnEmptyText) {
  CByteStream s(1);
  LoadForReading(s, {2, 0});
  CString text("preset");
  s.ReadString(text);
  EXPECT_EQ(text, "");
  // Two bytes cannot hold a count, so nothing is consumed, yet the preset text is still cleared.
  EXPECT_EQ(s.GetPosition(), 0);
}

TEST(ByteStreamTest, BuildAndParseRoundTrip) {
  CByteStream out(1);
  out.WriteInt32(42);
  out.WriteString("\xD6\xD0\xCE\xC4");
  out.WriteWord(7);
  const Bytes stored = Built(out);
  // The number, the string's count, its four GBK bytes and the word: 14 bytes.
  ASSERT_EQ(stored.size(), 4u + 4u + 4u + 2u);

  CByteStream in(1);
  LoadForReading(in, stored);
  std::int32_t n = 0;
  CString text;
  std::uint16_t w = 0;
  EXPECT_TRUE(in.ReadInt32(n));
  in.ReadString(text);
  EXPECT_TRUE(in.ReadWord(w));
  EXPECT_EQ(n, 42);
  EXPECT_EQ(text, CString("\xD6\xD0\xCE\xC4"));
  EXPECT_EQ(w, 7);
  // The round trip used up the bytes exactly, so a further read must fail.
  EXPECT_FALSE(in.ReadWord(w));
}

}  // namespace
