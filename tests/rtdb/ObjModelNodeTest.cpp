/*
 * Checks how a tree of CObjModelNode is read, stored, copied and searched by id. Two binary
 * layouts are covered: a stream form that is read through LoadFromStream and carries no names, and
 * an archive form that Serialize both stores and loads. The helpers build the input bytes by hand,
 * so a mistake made equally in storing and loading still shows up against fixed bytes.
 * StreamNodeBytes pairs with ExpectStreamNode, and SampleNode with SampleArchiveBytes; a change to
 * one of a pair needs the same change in the other. Failed loads are expected to leave the target
 * node as it was.
 */
#include "rtdb/ObjModelNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../support/ByteBuilder.h"
#include "common/ByteStream.h"
#include "os/Archive.h"
#include "os/Exceptions.h"

namespace {

// A stream in reading mode over the bytes.
std::unique_ptr<CByteStream> ReadingStream(const std::vector<BYTE>& bytes) {
  // The stream starts in writing mode, is filled and finished, and is then switched to reading;
  // LoadFromStream does nothing on a stream still in writing mode.
  auto stream = std::make_unique<CByteStream>(1);
  stream->Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  stream->Finish();
  stream->SetMode(0);
  return stream;
}

// Archive pieces written by hand: a short text, a 16-bit count or word.
CTestBytes& AStr(CTestBytes& b, const std::string& s) { return b.Byte(static_cast<BYTE>(s.size())).Raw(s); }
// Low byte first: 0x1234 becomes 34 12.
CTestBytes& W16(CTestBytes& b, std::uint16_t w) { return b.Byte(static_cast<BYTE>(w & 0xFF)).Byte(static_cast<BYTE>(w >> 8)); }

// Stream form: root id 16 with two properties, a method with two parameter
// codes, an auxiliary description, one child (id 22) that has a child of its
// own (id 23), and two categories; a sentinel after the node.
CTestBytes StreamNodeBytes() {
  CTestBytes b;
  // Each node starts with its id and four attributes, then the property, method and auxiliary
  // lists, then the children, and its categories come last. A child's whole record therefore sits
  // between its parent's child count and the parent's categories.
  b.I32(16).I32(7).I32(8).I32(9).I32(10);                       // id, attributes 1 to 4
  b.I32(2);                                                     // two properties:
  // Word order is id, first attribute, type code, second attribute, third attribute. The code
  // fills 32 bits here but the node keeps the low 16.
  b.I32(0).I32(1).I32(0x12345).I32(3).I32(-1);                  //   code 0x12345 keeps 0x2345
  b.I32(1).I32(0).I32(-1).I32(0).I32(4);                        //   code -1 keeps 0xFFFF
  // The parameter codes come before the id, result type and attribute. 0x10008 and 8 both end up
  // as 8, and the result type 0x1000C as 0xC.
  b.I32(1).I32(2).I32(0x10008).I32(8).I32(100).I32(0x1000C).I32(2);  // one method, two codes
  b.I32(1).I32(1).I32(3).I32(-1).I32(5).I32(0x20011);           // one auxiliary, one code
  b.I32(1);                                                     // one child:
  b.I32(22).I32(1).I32(0).I32(0).I32(-1).I32(0).I32(0).I32(0);  //   no descriptions
  b.I32(1);                                                     //   one grandchild:
  b.I32(23).I32(1).I32(0).I32(0).I32(1).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0);  // attr4 1, all empty
  b.I32(0).I32(0);                                              //   child's categories
  b.I32(2).I32(70).I32(80);                                     // category ids
  // The explicit length 4 keeps the zero and the z in the string, which a plain literal would cut
  // at the zero. The reader must consume all four bytes yet keep two characters.
  b.I32(2).Str("cat").I32(4).Raw(std::string("ab\0z", 4));      // names; the second ends at its zero
  return b;
}

// The size checks are ASSERTs because the lines after them index into the lists. A failed ASSERT
// returns from this helper, not from the calling test, which goes on with its own checks.
void ExpectStreamNode(const CObjModelNode& node) {
  EXPECT_EQ(node.m_nId, 16);
  EXPECT_EQ(node.m_nAttr1, 7);
  EXPECT_EQ(node.m_nAttr2, 8);
  EXPECT_EQ(node.m_nAttr3, 9);
  EXPECT_EQ(node.m_nAttr4, 10);
  ASSERT_EQ(node.m_arrProps.size(), 2u);
  EXPECT_EQ(node.m_arrProps[0].m_nId, 0);
  EXPECT_EQ(node.m_arrProps[0].m_nAttr1, 1);
  EXPECT_EQ(node.m_arrProps[0].m_nType, 0x2345);
  EXPECT_EQ(node.m_arrProps[0].m_nAttr2, 3);
  EXPECT_EQ(node.m_arrProps[0].m_nAttr3, -1);
  EXPECT_EQ(node.m_arrProps[1].m_nId, 1);
  EXPECT_EQ(node.m_arrProps[1].m_nType, 0xFFFF);
  EXPECT_EQ(node.m_arrProps[1].m_nAttr3, 4);
  ASSERT_EQ(node.m_arrMethods.size(), 1u);
  EXPECT_EQ(node.m_arrMethods[0].m_arrParamTypes, (std::vector<std::uint16_t>{8, 8}));
  EXPECT_EQ(node.m_arrMethods[0].m_nId, 100);
  EXPECT_EQ(node.m_arrMethods[0].m_nResultType, 0xC);
  EXPECT_EQ(node.m_arrMethods[0].m_nAttr1, 2);
  ASSERT_EQ(node.m_arrAux.size(), 1u);
  EXPECT_EQ(node.m_arrAux[0].m_arrParamTypes, (std::vector<std::uint16_t>{3}));
  EXPECT_EQ(node.m_arrAux[0].m_nId, -1);
  EXPECT_EQ(node.m_arrAux[0].m_nAttr1, 5);
  EXPECT_EQ(node.m_arrAux[0].m_nType, 0x11);
  ASSERT_EQ(node.m_arrChildren.size(), 1u);
  const CObjModelNode& child = node.m_arrChildren[0];
  EXPECT_EQ(child.m_nId, 22);
  EXPECT_EQ(child.m_nAttr4, -1);
  EXPECT_TRUE(child.m_arrProps.empty());
  ASSERT_EQ(child.m_arrChildren.size(), 1u);
  EXPECT_EQ(child.m_arrChildren[0].m_nId, 23);
  EXPECT_EQ(child.m_arrChildren[0].m_nAttr4, 1);
  EXPECT_TRUE(child.m_arrChildren[0].m_arrChildren.empty());
  EXPECT_EQ(node.m_arrCategoryIds, (std::vector<std::int32_t>{70, 80}));
  ASSERT_EQ(node.m_arrCategoryNames.GetSize(), 2);
  EXPECT_TRUE(node.m_arrCategoryNames[0] == "cat");
  EXPECT_TRUE(node.m_arrCategoryNames[1] == "ab");
}

// A node with every field set, for the archive form and the copies.
CObjModelNode SampleNode() {
  // Fields not set here keep their constructor defaults, and SampleArchiveBytes spells those
  // defaults out, so changing a default changes the expected bytes too.
  CObjModelNode node;
  node.m_strName = "System";
  node.m_strName2 = "sys";
  node.m_nId = 16;
  node.m_nAttr1 = 2;
  node.m_nAttr2 = 3;
  node.m_strRemark = "r";
  node.m_nAttr3 = 4;
  node.m_nAttr4 = 5;
  CObjPropDesc prop;
  prop.m_strName = "Value";
  // The top bit of the 16-bit code is set, which shows that it is stored without sign extension:
  // the 32-bit word is 0x00008001, not 0xFFFF8001.
  prop.m_nType = 0x8001;
  node.m_arrProps.push_back(prop);
  CObjMethodDesc method;
  method.m_strName = "Run";
  method.m_nId = 42;
  method.m_arrParamTypes = {3, 8};
  node.m_arrMethods.push_back(method);
  CObjAuxDesc aux;
  aux.m_strName2 = "x";
  aux.m_arrParamTypes = {2};
  node.m_arrAux.push_back(aux);
  CObjModelNode child;
  child.m_strName = "Data";
  child.m_nId = 22;
  CObjModelNode grandchild;
  grandchild.m_strName = "Int";
  grandchild.m_nId = 23;
  // push_back copies, so the grandchild has to be added to the child before the child is added to
  // the node.
  child.m_arrChildren.push_back(grandchild);
  node.m_arrChildren.push_back(child);
  node.m_arrCategoryIds = {-7};
  node.m_arrCategoryNames.Add("misc");
  return node;
}

// The archive form of SampleNode, written by hand.
CTestBytes SampleArchiveBytes() {
  CTestBytes b;
  AStr(b, "System");
  AStr(b, "sys");
  // Unlike the stream form, the remark stands between the second and third attributes, so the five
  // numbers are split into three and two.
  b.I32(16).I32(2).I32(3);
  AStr(b, "r");
  b.I32(4).I32(5);
  b.I32(1);  // one property: names, five words, empty code block
  AStr(b, "Value");
  AStr(b, "");
  b.I32(0).I32(0).I32(0x8001).I32(0).I32(-1);
  W16(b, 0);
  b.I32(1);  // one method: word array of codes, names, three words, code block
  W16(b, 2);
  W16(b, 3);
  W16(b, 8);
  AStr(b, "Run");
  AStr(b, "");
  // Id 42, result type 0, and the default attribute 2 of a method.
  b.I32(42).I32(0).I32(2);
  W16(b, 0);
  b.I32(1);  // one auxiliary description
  W16(b, 1);
  W16(b, 2);
  AStr(b, "");
  AStr(b, "x");
  b.I32(-1).I32(0).I32(0);
  W16(b, 0);
  b.I32(1);  // one child, which has one child
  // Both headers are written first, Data and then Int, since a child's record begins right after
  // its parent's child count. The tails follow in reverse: Int's three empty blocks inside the
  // loop, Data's after it.
  for (const auto& [name, id, children] : {std::make_tuple("Data", 22, 1), std::make_tuple("Int", 23, 0)}) {
    AStr(b, name);
    AStr(b, "");
    b.I32(id).I32(1).I32(0);
    AStr(b, "");
    b.I32(0).I32(-1);
    b.I32(0).I32(0).I32(0).I32(children);
    if (children == 0) {
      W16(b, 0);  // grandchild's category ids, names, code block
      W16(b, 0);
      W16(b, 0);
    }
  }
  W16(b, 0);  // the child's categories and code block
  W16(b, 0);
  W16(b, 0);
  // The count takes 16 bits while the elements take 32, unlike the parameter codes, where both
  // take 16.
  W16(b, 1);  // category ids as 32-bit words
  b.I32(-7);
  W16(b, 1);  // category names
  AStr(b, "misc");
  W16(b, 0);  // code block
  return b;
}

// n must not exceed the size; the callers loop over n below it, so the complete input is never
// among the prefixes.
std::vector<BYTE> Prefix(const CTestBytes& b, size_t n) { return {b.vec().begin(), b.vec().begin() + n}; }

// A chain of nodes, each the only child of the one before (stream form).
CTestBytes StreamChain(int nodes) {
  CTestBytes b;
  // Nine words per node: id, four attributes, three empty lists and the child count, which is 1
  // except for the last node. With three nodes the counts are 1, 1, 0.
  for (int i = 0; i < nodes; ++i) b.I32(i).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(i + 1 < nodes ? 1 : 0);
  // The two empty category counts of each node, which come after its children and so pile up
  // behind the last header.
  for (int i = 0; i < nodes; ++i) b.I32(0).I32(0);
  return b;
}

}  // namespace

TEST(ObjModelNodeTest, ConstructedNodeHasTheDefaults) {
  const CObjModelNode node;
  EXPECT_EQ(node.m_nId, -1);
  EXPECT_EQ(node.m_nAttr1, 1);
  EXPECT_EQ(node.m_nAttr2, 0);
  EXPECT_EQ(node.m_nAttr3, 0);
  EXPECT_EQ(node.m_nAttr4, -1);
  EXPECT_TRUE(node.m_strName.IsEmpty() && node.m_strName2.IsEmpty() && node.m_strRemark.IsEmpty());
  const CObjPropDesc prop;
  EXPECT_EQ(prop.m_nAttr3, -1);
  const CObjMethodDesc method;
  EXPECT_EQ(method.m_nId, -1);
  EXPECT_EQ(method.m_nAttr1, 2);
}

TEST(ObjModelNodeTest, StreamFormReadsHandWrittenBytesAndKeepsNames) {
  CTestBytes bytes = StreamNodeBytes();
  bytes.I32(0x5E17);
  auto stream = ReadingStream(bytes.vec());
  CObjModelNode node;
  node.m_strName = "kept";
  node.m_strRemark = "remark";
  node.m_arrChildren.resize(3);  // the lists are replaced, not added to
  node.m_arrCategoryNames.Add("old");
  ASSERT_TRUE(node.LoadFromStream(*stream));
  ExpectStreamNode(node);
  EXPECT_TRUE(node.m_strName == "kept");
  EXPECT_TRUE(node.m_strRemark == "remark");
  // The sentinel is read correctly only if the load consumed exactly the node's bytes, neither
  // stopping short nor running over.
  std::int32_t sentinel = 0;
  ASSERT_TRUE(stream->ReadInt32(sentinel));
  EXPECT_EQ(sentinel, 0x5E17);
}

TEST(ObjModelNodeTest, StreamInWritingModeIsLeftAlone) {
  CByteStream stream(1);
  CObjModelNode node;
  node.m_nId = 5;
  // Writing mode counts as success, with neither the node nor the stream position touched.
  EXPECT_TRUE(node.LoadFromStream(stream));
  EXPECT_EQ(node.m_nId, 5);
  EXPECT_EQ(stream.GetPosition(), 0);
}

TEST(ObjModelNodeTest, TruncatedStreamFailsAndKeepsTheNode) {
  const CTestBytes bytes = StreamNodeBytes();
  for (size_t n = 0; n < bytes.size(); ++n) {
    auto stream = ReadingStream(Prefix(bytes, n));
    // The stream's root also has id 16 and one child, so the child's name is the telling check:
    // the stream form has no names, and a loaded child would not be called Data.
    CObjModelNode node = SampleNode();
    EXPECT_FALSE(node.LoadFromStream(*stream)) << "prefix of " << n << " bytes";
    EXPECT_EQ(node.m_nId, 16);
    ASSERT_EQ(node.m_arrChildren.size(), 1u);
    EXPECT_TRUE(node.m_arrChildren[0].m_strName == "Data");
  }
}

TEST(ObjModelNodeTest, AbsurdStreamCountsFailWithoutAllocating) {
  const CTestBytes head = CTestBytes().I32(1).I32(0).I32(0).I32(0).I32(0);
  struct Case {
    const char* what;
    CTestBytes bytes;
  };
  // Several counts are picked so that 32-bit size arithmetic would wrap. 0x40000000 codes of 4
  // bytes, or 0x10000000 auxiliary records of at least 16, come to 2^32, which truncates to 0. The
  // text length 0x7FFFFFF0 plus the 48 bytes before the text exceeds the signed maximum. For the
  // child count, the 40 zero bytes cannot hold even one child, which takes at least eleven words,
  // or 44 bytes.
  const std::vector<Case> cases = {
      {"property count", CTestBytes(head).I32(0x7FFFFFFF)},
      {"negative count", CTestBytes(head).I32(-1)},
      {"method code count", CTestBytes(head).I32(0).I32(1).I32(0x40000000).I32(0).I32(0).I32(0)},
      {"auxiliary count", CTestBytes(head).I32(0).I32(0).I32(0x10000000)},
      {"child count", CTestBytes(head).I32(0).I32(0).I32(0).I32(0x7FFFFFFF).Fill(0, 40)},
      {"category id count", CTestBytes(head).I32(0).I32(0).I32(0).I32(0).I32(0x20000000).I32(0)},
      {"category text length", CTestBytes(head).I32(0).I32(0).I32(0).I32(0).I32(0).I32(1).I32(0x7FFFFFF0).Fill('a', 8)},
      {"negative text length", CTestBytes(head).I32(0).I32(0).I32(0).I32(0).I32(0).I32(1).I32(-4).Fill('a', 8)},
  };
  for (const Case& c : cases) {
    auto stream = ReadingStream(c.bytes.vec());
    CObjModelNode node;
    EXPECT_FALSE(node.LoadFromStream(*stream)) << c.what;
    // The id 1 was readable before the bad count, yet the node keeps its default, so nothing may
    // be written to it until the whole record has been read.
    EXPECT_EQ(node.m_nId, -1) << c.what;
  }
}

TEST(ObjModelNodeTest, StreamNestingIsBounded) {
  {
    // The root is at depth 0, so kMaxDepth + 1 nodes put the last one, whose id equals its depth,
    // exactly at the limit. One more node must make the load fail.
    auto stream = ReadingStream(StreamChain(CObjModelNode::kMaxDepth + 1).vec());
    CObjModelNode node;
    ASSERT_TRUE(node.LoadFromStream(*stream));
    const CObjModelNode* deepest = node.FindById(CObjModelNode::kMaxDepth);
    ASSERT_NE(deepest, nullptr);
    EXPECT_TRUE(deepest->m_arrChildren.empty());
  }
  auto stream = ReadingStream(StreamChain(CObjModelNode::kMaxDepth + 2).vec());
  CObjModelNode node;
  EXPECT_FALSE(node.LoadFromStream(*stream));
  EXPECT_TRUE(node.m_arrChildren.empty());
}

TEST(ObjModelNodeTest, ArchiveFormReadsHandWrittenBytes) {
  const CTestBytes bytes = SampleArchiveBytes();
  CArchive in(bytes.vec().data(), bytes.size());
  CObjModelNode node;
  node.Serialize(in);
  // Nothing may be left over, which includes the root's closing code block.
  EXPECT_EQ(in.GetBytesLeft(), 0u);
  EXPECT_TRUE(node.m_strName == "System");
  EXPECT_TRUE(node.m_strName2 == "sys");
  EXPECT_TRUE(node.m_strRemark == "r");
  EXPECT_EQ(node.m_nId, 16);
  EXPECT_EQ(node.m_nAttr1, 2);
  EXPECT_EQ(node.m_nAttr2, 3);
  EXPECT_EQ(node.m_nAttr3, 4);
  EXPECT_EQ(node.m_nAttr4, 5);
  ASSERT_EQ(node.m_arrProps.size(), 1u);
  EXPECT_TRUE(node.m_arrProps[0].m_strName == "Value");
  EXPECT_EQ(node.m_arrProps[0].m_nType, 0x8001);
  EXPECT_EQ(node.m_arrProps[0].m_nAttr3, -1);
  ASSERT_EQ(node.m_arrMethods.size(), 1u);
  EXPECT_TRUE(node.m_arrMethods[0].m_strName == "Run");
  EXPECT_EQ(node.m_arrMethods[0].m_nId, 42);
  EXPECT_EQ(node.m_arrMethods[0].m_arrParamTypes, (std::vector<std::uint16_t>{3, 8}));
  ASSERT_EQ(node.m_arrAux.size(), 1u);
  EXPECT_TRUE(node.m_arrAux[0].m_strName2 == "x");
  EXPECT_EQ(node.m_arrAux[0].m_arrParamTypes, (std::vector<std::uint16_t>{2}));
  ASSERT_EQ(node.m_arrChildren.size(), 1u);
  EXPECT_TRUE(node.m_arrChildren[0].m_strName == "Data");
  ASSERT_EQ(node.m_arrChildren[0].m_arrChildren.size(), 1u);
  EXPECT_EQ(node.m_arrChildren[0].m_arrChildren[0].m_nId, 23);
  EXPECT_EQ(node.m_arrCategoryIds, (std::vector<std::int32_t>{-7}));
  ASSERT_EQ(node.m_arrCategoryNames.GetSize(), 1);
  EXPECT_TRUE(node.m_arrCategoryNames[0] == "misc");
}

TEST(ObjModelNodeTest, ArchiveFormStoresTheHandWrittenBytesAndRoundTrips) {
  CObjModelNode node = SampleNode();
  CArchive out;
  node.Serialize(out);
  // Comparing with the hand-written bytes pins the layout itself; the round trip below would also
  // pass if storing and loading shared the same error.
  EXPECT_EQ(out.GetBytes(), SampleArchiveBytes().vec());

  CArchive in(out.GetBytes().data(), out.GetBytes().size());
  CObjModelNode back;
  back.Serialize(in);
  CArchive again;
  back.Serialize(again);
  EXPECT_EQ(again.GetBytes(), out.GetBytes());
  ASSERT_NE(back.FindById(23), nullptr);
  EXPECT_TRUE(back.FindById(23)->m_strName == "Int");
}

TEST(ObjModelNodeTest, ArchiveSkipsAStoredCodeBlock) {
  // An old writer's code block that is not empty is read past.
  CTestBytes b;
  AStr(b, "n");
  AStr(b, "");
  b.I32(9).I32(1).I32(0);
  AStr(b, "");
  b.I32(0).I32(-1).I32(0).I32(0).I32(0).I32(0);
  W16(b, 0);
  W16(b, 0);
  // A block of three bytes. If they were not skipped, the sentinel read below would start at
  // "abc".
  W16(b, 3);
  b.Raw("abc").I32(0x5E17);
  CArchive in(b.vec().data(), b.size());
  CObjModelNode node;
  node.Serialize(in);
  EXPECT_EQ(node.m_nId, 9);
  EXPECT_EQ(in.ReadInt32(), 0x5E17);
}

TEST(ObjModelNodeTest, BadArchiveThrowsAndKeepsTheNode) {
  const CTestBytes bytes = SampleArchiveBytes();
  for (size_t n = 0; n < bytes.size(); ++n) {
    const std::vector<BYTE> prefix = Prefix(bytes, n);
    CArchive in(prefix.data(), prefix.size());
    CObjModelNode node;
    node.m_nId = 77;
    EXPECT_THROW(node.Serialize(in), CArchiveException) << "prefix of " << n << " bytes";
    EXPECT_EQ(node.m_nId, 77);
    EXPECT_TRUE(node.m_arrChildren.empty());
  }
  // Counts that the bytes left cannot hold.
  for (int list = 0; list < 4; ++list) {
    CTestBytes b;
    AStr(b, "");
    AStr(b, "");
    b.I32(1).I32(1).I32(0);
    AStr(b, "");
    b.I32(0).I32(-1);
    for (int i = 0; i < list; ++i) b.I32(0);
    b.I32(0x7FFFFFFF).Fill(0, 64);
    CArchive in(b.vec().data(), b.size());
    CObjModelNode node;
    EXPECT_THROW(node.Serialize(in), CArchiveException) << "list " << list;
    EXPECT_EQ(node.m_nId, -1);
  }
}

TEST(ObjModelNodeTest, ArchiveNestingIsBounded) {
  const auto chain = [](int nodes) {
    CTestBytes b;
    for (int i = 0; i < nodes; ++i) {
      AStr(b, "");
      AStr(b, "");
      b.I32(i).I32(1).I32(0);
      AStr(b, "");
      b.I32(0).I32(-1).I32(0).I32(0).I32(0).I32(i + 1 < nodes ? 1 : 0);
    }
    // Each node ends with three empty 16-bit counts: category ids, category names and code block.
    for (int i = 0; i < nodes * 3; ++i) W16(b, 0);
    return b;
  };
  const CTestBytes deepest = chain(CObjModelNode::kMaxDepth + 1);
  CArchive ok(deepest.vec().data(), deepest.size());
  CObjModelNode node;
  node.Serialize(ok);
  EXPECT_NE(node.FindById(CObjModelNode::kMaxDepth), nullptr);
  const CTestBytes tooDeep = chain(CObjModelNode::kMaxDepth + 2);
  CArchive bad(tooDeep.vec().data(), tooDeep.size());
  // The node still holds the tree from the first load; the throwing load must leave that tree in
  // place.
  EXPECT_THROW(node.Serialize(bad), CArchiveException);
  EXPECT_NE(node.FindById(CObjModelNode::kMaxDepth), nullptr);
}

TEST(ObjModelNodeTest, CopyAndAssignAreDeep) {
  const CObjModelNode original = SampleNode();
  CObjModelNode copy(original);
  copy.m_arrChildren[0].m_arrChildren[0].m_strName = "changed";
  copy.m_arrMethods[0].m_arrParamTypes.push_back(1);
  copy.m_arrCategoryNames[0] = "other";
  EXPECT_TRUE(original.m_arrChildren[0].m_arrChildren[0].m_strName == "Int");
  EXPECT_EQ(original.m_arrMethods[0].m_arrParamTypes.size(), 2u);
  EXPECT_TRUE(original.m_arrCategoryNames[0] == "misc");

  CObjModelNode assigned;
  // The five properties must be replaced by the single one of the original, not kept or extended.
  assigned.m_arrProps.resize(5);
  assigned.Assign(original);
  CArchive a;
  CArchive b;
  assigned.Serialize(a);
  // Serialize can also load into its node, so it is called on a temporary copy rather than on the
  // const original.
  CObjModelNode(original).Serialize(b);
  EXPECT_EQ(a.GetBytes(), b.GetBytes());
  assigned.m_arrChildren[0].m_nId = 99;
  EXPECT_EQ(original.m_arrChildren[0].m_nId, 22);

  // A node can take the contents of one of its own descendants.
  CObjModelNode root = SampleNode();
  // The source lives inside the child list that is being replaced, so Assign must have its
  // contents in hand before the old list is destroyed. Data then becomes the root, with Int as its
  // child.
  root.Assign(root.m_arrChildren[0]);
  EXPECT_EQ(root.m_nId, 22);
  EXPECT_TRUE(root.m_strName == "Data");
  ASSERT_EQ(root.m_arrChildren.size(), 1u);
  EXPECT_EQ(root.m_arrChildren[0].m_nId, 23);
  EXPECT_TRUE(root.m_arrProps.empty());
  root.Assign(root);
  EXPECT_EQ(root.m_nId, 22);
}

TEST(ObjModelNodeTest, FindByIdSearchesChildrenDepthFirst) {
  CObjModelNode root;
  root.m_nId = 1;
  CObjModelNode a;
  a.m_nId = 2;
  CObjModelNode aa;
  aa.m_nId = 4;
  aa.m_strName = "first";
  // The order of the push_back calls matters: root receives a copy of a, so aa must already be in
  // it.
  a.m_arrChildren.push_back(aa);
  CObjModelNode b;
  b.m_nId = 4;
  b.m_strName = "second";
  root.m_arrChildren.push_back(a);
  root.m_arrChildren.push_back(b);

  EXPECT_EQ(root.FindById(1), &root);
  EXPECT_EQ(root.FindById(2), &root.m_arrChildren[0]);
  ASSERT_NE(root.FindById(4), nullptr);
  // Id 4 occurs twice. The one below the first child wins over the second child, although it lies
  // deeper, because a subtree is searched completely before the next sibling.
  EXPECT_TRUE(root.FindById(4)->m_strName == "first");
  EXPECT_EQ(root.FindById(99), nullptr);
  const CObjModelNode& constRoot = root;
  // The result points at the node inside the tree, not at a copy, and the const overload finds the
  // same one.
  EXPECT_EQ(constRoot.FindById(4), &root.m_arrChildren[0].m_arrChildren[0]);
}

TEST(ObjModelNodeTest, StreamLoadedTreeIsFoundById) {
  auto stream = ReadingStream(StreamNodeBytes().vec());
  CObjModelNode node;
  ASSERT_TRUE(node.LoadFromStream(*stream));
  const CObjModelNode* hit = node.FindById(23);
  ASSERT_NE(hit, nullptr);
  // The value 1 comes from the grandchild's own record; its parent has -1 in this attribute, so a
  // hit on the wrong level would show.
  EXPECT_EQ(hit->m_nAttr4, 1);
  EXPECT_EQ(node.FindById(24), nullptr);
}
