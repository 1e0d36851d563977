/*
 * Checks the byte layout, the bounds and the growth of a buffer that packs one field of a
 * DevMsgRecord at a time, picked by a numeric code. The writing tests compare the bytes produced,
 * taken through Written, with a hand-built sequence. The reading tests put such bytes straight
 * into the storage through ReaderOf, so a fault on one side cannot hide one on the other. Failing
 * calls are checked for their side effects too: the position, the storage size and the record.
 */
#include "devices/ValuePackBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/ByteBuilder.h"

namespace {

// Cuts the storage to the bytes in use, because its size runs ahead of the length: 10 written
// bytes sit in 2048.
std::vector<BYTE> Written(CValuePackBuffer& buffer) {
  const int n = buffer.GetLength();
  return std::vector<BYTE>(buffer.Data().vec().begin(), buffer.Data().vec().begin() + n);
}

CValuePackBuffer ReaderOf(const CTestBytes& bytes) {
  CValuePackBuffer buffer(CValuePackBuffer::kReading);
  buffer.Data().vec() = bytes.vec();
  return buffer;
}

TEST(ValuePackBufferTest, WritesIntegerAndTextAsTheSequenceNames) {
  CValuePackBuffer buffer(CValuePackBuffer::kWriting);
  DevMsgRecord cell;
  cell.nValue2 = 1;
  cell.strValue = "ab";
  EXPECT_EQ(0, buffer.WriteValue(cell, 2));
  EXPECT_EQ(0, buffer.WriteValue(cell, 5));
  // Four bytes of integer, four of text length and two of text; no terminator is stored.
  EXPECT_EQ(10, buffer.GetLength());
  EXPECT_EQ(2048, buffer.Data().GetSize());
  EXPECT_EQ(CTestBytes().I32(1).I32(2).Raw("ab").vec(), Written(buffer));
}

TEST(ValuePackBufferTest, EachCodeTakesItsOwnSlotAndBytes) {
  CValuePackBuffer buffer(CValuePackBuffer::kWriting);
  DevMsgRecord cell;
  cell.nValue1 = -2;
  cell.nValue2 = 0x01020304;
  float f = 1.5f;
  // Copies the bits of the float into the integer slot; an assignment would convert 1.5 to 1.
  std::memcpy(&cell.nValue3, &f, 4);
  cell.dValue = 2.0;
  for (int code : {1, 2, 3, 4}) ASSERT_EQ(0, buffer.WriteValue(cell, code));
  const std::vector<BYTE> expected = CTestBytes()
                                         .I32(-2)
                                         .I32(0x01020304)
                                         .F32(1.5f)
                                         .Raw(std::vector<BYTE>{0, 0, 0, 0, 0, 0, 0, 0x40})
                                         .vec();
  EXPECT_EQ(expected, Written(buffer));
}

TEST(ValuePackBufferTest, ReadsBackInOrderAndFailsAtTheEnd) {
  for (int code = 1; code <= 5; ++code) {
    CValuePackBuffer reader = ReaderOf(CTestBytes().I32(1).I32(2).Raw("ab"));
    DevMsgRecord cell;
    ASSERT_EQ(0, reader.ReadValue(cell, 2));
    ASSERT_EQ(0, reader.ReadValue(cell, 5));
    EXPECT_EQ(1, cell.nValue2);
    EXPECT_EQ(CString("ab"), cell.strValue);
    DevMsgRecord before = cell;
    // The two reads above use up all 10 bytes, so each code must now fail and leave the record as
    // it was.
    EXPECT_EQ(-1, reader.ReadValue(cell, code)) << code;
    EXPECT_EQ(before.nValue1, cell.nValue1);
    EXPECT_EQ(before.strValue, cell.strValue);
  }
}

struct ReadCase {
  const char* name;
  CTestBytes bytes;
  int code;
  int result;
  int positionAfter;
};

TEST(ValuePackBufferTest, ReadBoundsTable) {
  // A text read takes the length first: with under 4 bytes the position stays 0, but a bad length
  // leaves it at 4. The length 0x7FFFFFFF would overflow a signed 32-bit sum with the position.
  const ReadCase cases[] = {
      {"int needs 4", CTestBytes().Fill(1, 3), 1, -1, 0},
      {"double needs 8", CTestBytes().Fill(1, 7), 4, -1, 0},
      {"double of 8", CTestBytes().Fill(0, 8), 4, 0, 8},
      {"text length only", CTestBytes().Fill(0, 3), 5, -1, 0},
      {"negative length", CTestBytes().I32(-1).Raw("abcd"), 5, -1, 4},
      {"length past end", CTestBytes().I32(5).Raw("abcd"), 5, -1, 4},
      {"huge length", CTestBytes().I32(0x7FFFFFFF).Raw("abcd"), 5, -1, 4},
      {"empty text", CTestBytes().I32(0), 5, 0, 4},
      {"code 6 fails", CTestBytes().Fill(0, 16), 6, -1, 0},
      {"code 7 reads nothing", CTestBytes().Fill(0, 16), 7, 0, 0},
      {"code 0 reads nothing", CTestBytes().Fill(0, 16), 0, 0, 0},
  };
  for (const ReadCase& c : cases) {
    CValuePackBuffer reader = ReaderOf(c.bytes);
    DevMsgRecord cell;
    cell.strValue = "kept";
    EXPECT_EQ(c.result, reader.ReadValue(cell, c.code)) << c.name;
    EXPECT_EQ(c.positionAfter, reader.GetPosition()) << c.name;
    // A successful text read may replace the text, as the empty one does, so only failures must
    // keep it.
    if (c.result != 0) {
      EXPECT_EQ(CString("kept"), cell.strValue) << c.name;
    }
  }
}

TEST(ValuePackBufferTest, TextReadReplacesLongerText) {
  CValuePackBuffer reader = ReaderOf(CTestBytes().Str("xyz"));
  DevMsgRecord cell;
  cell.strValue = "0123456789";
  ASSERT_EQ(0, reader.ReadValue(cell, 5));
  EXPECT_EQ(CString("xyz"), cell.strValue);
}

TEST(ValuePackBufferTest, GrowsInSteps) {
  CValuePackBuffer buffer(CValuePackBuffer::kWriting);
  DevMsgRecord cell;
  cell.strValue = CString('x', 5000);
  ASSERT_EQ(0, buffer.WriteValue(cell, 5));
  // 5000 characters and the 4-byte length need 5004 bytes, which rounds up to three steps of 2048.
  EXPECT_EQ(6144, buffer.Data().GetSize());
  EXPECT_EQ(5004, buffer.GetLength());
  // Exactly filling the capacity does not grow it.
  CValuePackBuffer exact(CValuePackBuffer::kWriting);
  // 512 integers of 4 bytes make exactly 2048; the next one needs 2052 and brings the second step.
  for (int i = 0; i < 512; ++i) ASSERT_EQ(0, exact.WriteValue(cell, 1));
  EXPECT_EQ(2048, exact.Data().GetSize());
  ASSERT_EQ(0, exact.WriteValue(cell, 1));
  EXPECT_EQ(4096, exact.Data().GetSize());
}

TEST(ValuePackBufferTest, WrongModeChangesNothing) {
  CValuePackBuffer reader = ReaderOf(CTestBytes().I32(7));
  DevMsgRecord cell;
  EXPECT_EQ(-1, reader.WriteValue(cell, 1));
  EXPECT_EQ(4, reader.Data().GetSize());
  EXPECT_EQ(0, reader.GetPosition());
  CValuePackBuffer writer(CValuePackBuffer::kWriting);
  writer.Data().vec() = CTestBytes().I32(7).vec();
  EXPECT_EQ(-1, writer.ReadValue(cell, 1));
  // Relies on a new record starting at 0; a read that went through would leave 7.
  EXPECT_EQ(0, cell.nValue1);
  // Any non-zero mode reads.
  CValuePackBuffer other(5);
  other.Data().vec() = CTestBytes().I32(7).vec();
  EXPECT_EQ(0, other.ReadValue(cell, 1));
  EXPECT_EQ(7, cell.nValue1);
  EXPECT_EQ(4, other.GetLength());
}

TEST(ValuePackBufferTest, UnknownWriteCodeWritesNothingAndResetRewinds) {
  CValuePackBuffer buffer(CValuePackBuffer::kWriting);
  DevMsgRecord cell;
  EXPECT_EQ(0, buffer.WriteValue(cell, 9));
  EXPECT_EQ(0, buffer.GetLength());
  cell.strValue = "";
  // An empty text still writes its zero length.
  ASSERT_EQ(0, buffer.WriteValue(cell, 5));
  EXPECT_EQ(CTestBytes().I32(0).vec(), Written(buffer));
  buffer.Reset();
  EXPECT_EQ(0, buffer.GetLength());
  // Reset drops the storage as well as the position, but keeps the mode.
  EXPECT_EQ(0, buffer.Data().GetSize());
  EXPECT_EQ(CValuePackBuffer::kWriting, buffer.GetMode());
}

TEST(ValuePackBufferTest, DupStringBytesCopiesWithoutTerminator) {
  std::unique_ptr<BYTE[]> block;
  ASSERT_EQ(3, CValuePackBuffer::DupStringBytes(CString("a\xb0z"), block));
  EXPECT_EQ(0, std::memcmp(block.get(), "a\xb0z", 3));
  // The block still holds the three bytes from the call before, so the null check shows that an
  // empty text releases it.
  EXPECT_EQ(0, CValuePackBuffer::DupStringBytes(CString(), block));
  EXPECT_EQ(nullptr, block.get());
}

}  // namespace
