// The stored form of a table definition.
#include <gtest/gtest.h>

#include "MassTestHelpers.h"
#include "common/ByteStream.h"
#include "storage/MassTableDef.h"

using namespace masstest;

namespace {

// Checks one stored byte layout from both directions. A definition with two members is serialized
// and compared byte for byte with kStored, and kStored is then read back through Load, which fills
// a stream, finishes it and switches it to mode 0 before Serialize reads. Damaged forms must fail.
CByteStream& Load(CByteStream& stream, const Bytes& bytes) {
  stream.WriteBytes(bytes.Array());
  stream.Finish();
  stream.SetMode(0);
  return stream;
}

const Bytes kStored = Bytes().Str("G").I32(2).Str("a").I32(1).I32(-1).Str("bc").I32(3).I32(-1);

TEST(MassTableDefTest, WritesNameCountAndPerMemberNameTypeReserved) {
  CTableDefRec def;
  def.name = CString("G");
  def.AddMember(CString("a"), 1);
  def.AddMember(CString("bc"), 3);
  CByteStream stream(1);
  ASSERT_TRUE(def.Serialize(stream));
  const std::int32_t size = stream.GetPosition();
  stream.Finish();
  ASSERT_EQ(size, static_cast<std::int32_t>(kStored.size()));
  EXPECT_EQ(stream.GetDataOrNull()->vec(), kStored.vec());
}

TEST(MassTableDefTest, ReadsTheStoredFormAndRefusesDamagedOnes) {
  CTableDefRec def;
  CByteStream good;
  ASSERT_TRUE(def.Serialize(Load(good, kStored)));
  EXPECT_EQ(def.name, CString("G"));
  ASSERT_EQ(def.GetMemberCount(), 2);
  EXPECT_EQ(def.memberNames[1], CString("bc"));
  EXPECT_EQ(def.memberTypes, (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(def.reserved, (std::vector<std::int32_t>{-1, -1}));

  // In turn: a count far beyond the one member that follows, a negative count, and a second member
  // that ends before its reserved word.
  for (const Bytes& bad : {Bytes().Str("G").I32(1000000).Str("a").I32(1).I32(-1),
                           Bytes().Str("G").I32(-1),
                           Bytes().Str("G").I32(2).Str("a").I32(1).I32(-1).Str("b").I32(3)}) {
    CByteStream stream;
    // Starting from the filled definition shows that a failed read clears old content.
    CTableDefRec read = def;
    EXPECT_FALSE(read.Serialize(Load(stream, bad)));
    EXPECT_EQ(read.GetMemberCount(), 0);
    EXPECT_TRUE(read.name.IsEmpty());
  }
}

}  // namespace
