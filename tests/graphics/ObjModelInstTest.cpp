// The instance tree of the script object model: its stream form read from
// hand-written bytes, parents, the owning window and the kinds the main
// window serves.
#include <gtest/gtest.h>

#include "common/ByteStream.h"
#include "graphics/ObjModelInst.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "support/DrawArchiveBytes.h"
#include "support/ByteBuilder.h"

namespace {

// One node's head: name, alias, flag, kind, id and the child count.
CTestBytes& Node(CTestBytes& b, const std::string& name, std::int32_t kind, std::int32_t id, std::int32_t children) {
  // Writes the head only. The caller must append exactly the stated number of child nodes next,
  // each followed by its own children, because the reader takes the tree depth first.
  return b.Str(name).Str("").I32(0).I32(kind).I32(id).I32(children);
}

// The stream is finished after the last byte is written and switched to mode 0 before reading. The
// first node in the bytes fills root itself, not a child of it.
bool Load(CObjModelInst& root, const CTestBytes& bytes) {
  CByteStream stream;
  stream.WriteBytes(bytes.Array());
  stream.Finish().SetMode(0);
  return root.LoadFromStream(stream);
}

// The bytes describe root with the children "main" and "level", and "pump" below "main". Being
// depth first, "pump" is written before its parent's sibling "level".
TEST(ObjModelInstTest, TheStreamFormReadsTheTreeDepthFirstWithParents) {
  CTestBytes b;
  Node(b, "root", 0, 0, 2);
  Node(b, "main", OBJKIND_WINDOW, 3, 1);
  Node(b, "pump", 0x10002, 9, 0);
  // Written word by word because Node fixes the alias to empty text and the flag to 0, and this
  // node needs both set.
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
  // An index just past the last child answers null.
  EXPECT_EQ(root.GetChild(2), nullptr);
  // What the main window serves.
  EXPECT_EQ(pump->GetOwningWindow(), window);
  // The search for the owner starts at the node itself, so a window owns itself. Above "level"
  // there is only the root of kind 0, hence null for it.
  EXPECT_EQ(window->GetOwningWindow(), window);
  EXPECT_EQ(level->GetOwningWindow(), nullptr);
  EXPECT_TRUE(pump->IsWindowOrGraphic());
  EXPECT_TRUE(level->IsDataObject());
  EXPECT_FALSE(level->IsWindowOrGraphic());
}

TEST(ObjModelInstTest, AStreamThatEndsInsideTheTreeOrCountsTooManyChildrenFails) {
  CTestBytes cut;
  Node(cut, "root", 0, 0, 1);
  // The child's head breaks off after its alias, so its flag, kind, id and child count are absent.
  cut.Str("child").Str("");
  CObjModelInst a;
  EXPECT_FALSE(Load(a, cut));

  CTestBytes huge;
  // Claims 2147483647 children with no bytes behind them; the load must fail without leaving any
  // child in the tree.
  Node(huge, "root", 0, 0, 0x7FFFFFFF);
  CObjModelInst b;
  EXPECT_FALSE(Load(b, huge));
  EXPECT_EQ(b.GetChildCount(), 0u);

  CTestBytes negative;
  Node(negative, "root", 0, 0, -1);
  CObjModelInst c;
  EXPECT_FALSE(Load(c, negative));
}

// Each of the 200000 nodes has one child, except the last. Loading must not use a stack frame per
// level, and neither must destroying the chain when root goes out of scope.
TEST(ObjModelInstTest, ADeepChainLoadsWithoutRecursion) {
  CTestBytes b;
  const int depth = 200000;
  // The id is the node's depth, so the walk below can recognise the last node by depth - 1.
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
  // The parent takes ownership; the returned raw pointer is usable as long as root lives.
  CObjModelInst* container = root.AddChild(std::move(devices));
  auto proc = std::make_unique<CObjModelInst>();
  proc->m_nKind = OBJKIND_CHILD_BASE + 1;
  CObjModelInst* procedure = container->AddChild(std::move(proc));
  // Kinds from the child base up take their meaning from the parent. Under a device container the
  // node is a script device, while the stream test's 0x10002 under a window counts as a graphic.
  EXPECT_TRUE(procedure->IsScriptDevice());
  EXPECT_FALSE(procedure->IsWindowOrGraphic());
  EXPECT_FALSE(container->IsScriptDevice());
}

}  // namespace

// The instance tree's archive form on hand-written bytes: the head of each
// node (archive texts, 32-bit words), its children, then its empty code
// block; both ways.
TEST(ObjModelInstArchive, LoadsTheTreeWithParentsAndStoresTheSameBytes) {
  using namespace archive_bytes;
  // A node closes with its own code block, here an empty one, before its sibling begins.
  const Bytes child = Cat({ShortText("Pump"), ShortText("p"), Long(0), Long(0x100), Long(6), Long(0), Count(0)});
  // The root's code block comes last, after both children.
  const Bytes bytes = Cat({ShortText("Win"), ShortText("w"), Long(1), Long(0x12), Long(5), Long(2), child, child,
                           Count(0)});
  CArchive in(bytes.data(), bytes.size());
  CObjModelInst root;
  root.Serialize(in);
  EXPECT_EQ(0u, in.GetBytesLeft());
  EXPECT_EQ(CString("Win"), root.m_strName);
  EXPECT_EQ(CString("w"), root.m_strAlias);
  EXPECT_EQ(1, root.m_nFlag);
  EXPECT_EQ(0x12, root.m_nKind);
  EXPECT_EQ(5, root.m_nId);
  ASSERT_EQ(2u, root.GetChildCount());
  EXPECT_EQ(&root, root.GetChild(1)->GetParent());
  EXPECT_EQ(0x100, root.GetChild(1)->m_nKind);
  EXPECT_TRUE(root.GetChild(0)->IsWindowOrGraphic());
  CArchive out;
  root.Serialize(out);
  // The same Serialize writes when given an archive built without input, and nothing may be lost
  // or reordered on the way through.
  EXPECT_EQ(bytes, out.GetBytes());
}

TEST(ObjModelInstArchive, BadCountsAndCutsAreRefusedKeepingWhatWasRead) {
  using namespace archive_bytes;
  // Stops before the child count, so that each case can append its own.
  const Bytes head = Cat({ShortText("R"), ShortText(""), Long(0), Long(0x10), Long(0)});
  const Bytes child = Cat({ShortText("C"), ShortText(""), Long(0), Long(0), Long(0), Long(0), Count(0)});
  struct Case {
    const char* what;
    Bytes bytes;
    // The number of children the root still has after the exception, including one whose reading
    // failed: in the cut case the second child is already attached when its name breaks off, so
    // the root keeps 2.
    size_t kept;
  } const cases[] = {
      {"negative count", Cat({head, Long(0xFFFFFFFFu)}), 0},
      {"count beyond the bytes", Cat({head, Long(1000), child}), 0},
      // Room for two nodes by the count's bound, but the second one's name
      // runs past the end.
      {"cut in the second child", Cat({head, Long(2), child, {200}, Bytes(19, 0)}), 2},
      {"no code block", Cat({head, Long(0)}), 0},
  };
  for (const Case& c : cases) {
    CArchive in(c.bytes.data(), c.bytes.size());
    CObjModelInst root;
    EXPECT_THROW(root.Serialize(in), CArchiveException) << c.what;
    EXPECT_EQ(c.kept, root.GetChildCount()) << c.what;
  }
}
