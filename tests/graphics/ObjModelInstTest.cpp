// The instance tree of the script object model: its stream form read from
// hand-written bytes, parents, the owning window and the kinds the main
// window serves.
#include <gtest/gtest.h>

#include "common/ByteStream.h"
#include "graphics/ObjModelInst.h"
#include "support/ByteBuilder.h"

namespace {

// One node's head: name, alias, flag, kind, id and the child count.
CTestBytes& Node(CTestBytes& b, const std::string& name, std::int32_t kind, std::int32_t id, std::int32_t children) {
  return b.Str(name).Str("").I32(0).I32(kind).I32(id).I32(children);
}

bool Load(CObjModelInst& root, const CTestBytes& bytes) {
  CByteStream stream;
  stream.WriteBytes(bytes.Array());
  stream.Finish().SetMode(0);
  return root.LoadFromStream(stream);
}

TEST(ObjModelInstTest, TheStreamFormReadsTheTreeDepthFirstWithParents) {
  CTestBytes b;
  Node(b, "root", 0, 0, 2);
  Node(b, "main", OBJKIND_WINDOW, 3, 1);
  Node(b, "pump", 0x10002, 9, 0);
  b.Str("level").Str("alias").I32(5).I32(0x17).I32(4).I32(0);
  CObjModelInst root;
  ASSERT_TRUE(Load(root, b));
  ASSERT_EQ(root.GetChildCount(), 2u);
  CObjModelInst* window = root.GetChild(0);
  CObjModelInst* level = root.GetChild(1);
  ASSERT_EQ(window->GetChildCount(), 1u);
  CObjModelInst* pump = window->GetChild(0);
  EXPECT_TRUE(window->m_strName == "main");
  EXPECT_EQ(window->m_nId, 3);
  EXPECT_EQ(pump->m_nKind, 0x10002);
  EXPECT_EQ(pump->GetParent(), window);
  EXPECT_EQ(window->GetParent(), &root);
  EXPECT_TRUE(level->m_strAlias == "alias");
  EXPECT_EQ(level->m_nFlag, 5);
  EXPECT_EQ(root.GetChild(2), nullptr);
  // What the main window serves.
  EXPECT_EQ(pump->GetOwningWindow(), window);
  EXPECT_EQ(window->GetOwningWindow(), window);
  EXPECT_EQ(level->GetOwningWindow(), nullptr);
  EXPECT_TRUE(pump->IsWindowOrGraphic());
  EXPECT_TRUE(level->IsDataObject());
  EXPECT_FALSE(level->IsWindowOrGraphic());
}

TEST(ObjModelInstTest, AStreamThatEndsInsideTheTreeOrCountsTooManyChildrenFails) {
  CTestBytes cut;
  Node(cut, "root", 0, 0, 1);
  cut.Str("child").Str("");
  CObjModelInst a;
  EXPECT_FALSE(Load(a, cut));

  CTestBytes huge;
  Node(huge, "root", 0, 0, 0x7FFFFFFF);
  CObjModelInst b;
  EXPECT_FALSE(Load(b, huge));
  EXPECT_EQ(b.GetChildCount(), 0u);

  CTestBytes negative;
  Node(negative, "root", 0, 0, -1);
  CObjModelInst c;
  EXPECT_FALSE(Load(c, negative));
}

TEST(ObjModelInstTest, ADeepChainLoadsWithoutRecursion) {
  CTestBytes b;
  const int depth = 200000;
  for (int i = 0; i < depth; ++i) Node(b, "", 0, i, i + 1 < depth ? 1 : 0);
  CObjModelInst root;
  ASSERT_TRUE(Load(root, b));
  const CObjModelInst* node = &root;
  int seen = 1;
  while (node->GetChildCount() == 1) {
    node = node->GetChild(0);
    ++seen;
  }
  EXPECT_EQ(seen, depth);
  EXPECT_EQ(node->m_nId, depth - 1);
}

TEST(ObjModelInstTest, DeviceProceduresAreChildrenOfADeviceContainer) {
  CObjModelInst root;
  auto devices = std::make_unique<CObjModelInst>();
  devices->m_nKind = OBJKIND_DEVICES2;
  CObjModelInst* container = root.AddChild(std::move(devices));
  auto proc = std::make_unique<CObjModelInst>();
  proc->m_nKind = OBJKIND_CHILD_BASE + 1;
  CObjModelInst* procedure = container->AddChild(std::move(proc));
  EXPECT_TRUE(procedure->IsScriptDevice());
  EXPECT_FALSE(procedure->IsWindowOrGraphic());
  EXPECT_FALSE(container->IsScriptDevice());
}

}  // namespace
