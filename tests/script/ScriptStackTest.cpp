// The operand stack, object paths, the temporaries and the code block's
// archive form.
#include <gtest/gtest.h>

#include "common/ByteStream.h"
#include "script/CodeBlock.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"

namespace {

TEST(ScriptStackTest, GrowsDownwardAndRefusesToLeaveItsArray) {
  CScriptStackStorage<4, 1> storage;  // three usable cells
  CScriptStack& s = storage.Stack();
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(3, s.GetCapacity());
  s.PushInt(1);
  s.PushFloat(2.5f);
  s.PushInt(3);
  EXPECT_FALSE(s.HasFault());
  s.PushInt(4);  // no room: nothing written
  EXPECT_TRUE(s.HasFault());
  // The fault stays set until it is cleared; the refused push left the three earlier cells intact.
  s.ClearFault();
  EXPECT_EQ(3, s.GetDepth());
  EXPECT_EQ(3, s.PopInt());
  EXPECT_EQ(2.5f, s.Peek(0).AsFloat());
  EXPECT_EQ(2.5f, s.PopFloat());
  EXPECT_EQ(1, s.PopInt());
  // Starts as a non-empty value so that the check below shows a failed pop overwriting its target
  // with an empty one.
  CScriptValue c(SCRIPT_VT_INT, 9);
  EXPECT_FALSE(s.Pop(c));
  EXPECT_TRUE(c.IsType(SCRIPT_VT_EMPTY));
  EXPECT_TRUE(s.HasFault());
}

TEST(ScriptStackTest, PopsFollowTheKindRules) {
  CExpressionStack storage;
  CScriptStack& s = storage.Stack();
  EXPECT_EQ(510, s.GetCapacity());
  CString text("t");
  // Popping a float as an integer gives its raw bits, 0x3f800000 or 1065353216, but popping an
  // integer as a float gives 0.0, not 5.0.
  s.PushFloat(1.0f);
  EXPECT_EQ(1065353216, s.PopInt());
  s.PushInt(5);
  EXPECT_EQ(0.0f, s.PopFloat());
  s.PushInt(5);
  EXPECT_EQ(nullptr, s.PopString());
  s.PushString(&text);
  EXPECT_EQ(&text, s.PopString());
  s.PushFloat(1.0f);
  // Filled beforehand, so the test sees that popping a cell of another kind empties the target.
  // Such mismatches raise no fault.
  CByteArray path;
  path.Add(1);
  s.PopObjectPath(path);
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_FALSE(s.HasFault());
}

TEST(ScriptStackTest, AnObjectPathIsHandedOverOnce) {
  CExpressionStack storage;
  CScriptStack& s = storage.Stack();
  CByteArray ref;
  for (BYTE b : {1, 2, 3, 4}) ref.Add(b);
  s.PushObjectPath(ref);
  // Copies the cell only, not the path bytes, so it goes stale once the pop below takes the path.
  const CScriptValue copy = s.Peek(0);
  CByteArray out;
  s.PopObjectPath(out);
  EXPECT_EQ(ref, out);
  // The same cell again (a stale copy) names a freed slot: empty.
  s.Push(copy);
  s.PopObjectPath(out);
  EXPECT_TRUE(out.IsEmpty());
  // A reused slot is not reached through the stale cell either.
  s.PushObjectPath(ref);
  // The stale cell lies on top and is popped first. The live cell under it must still yield its
  // path, so a stale pop must not free the reused slot.
  s.Push(copy);
  s.PopObjectPath(out);
  EXPECT_TRUE(out.IsEmpty());
  s.PopObjectPath(out);
  EXPECT_EQ(ref, out);
}

TEST(ScriptTempsTest, OwnsTheRunsTexts) {
  CScriptTemps temps;
  CString* a = temps.New("a");
  CString* b = temps.New();
  EXPECT_EQ(2, temps.GetCount());
  EXPECT_TRUE(temps.Contains(a));
  EXPECT_TRUE(temps.Delete(a));
  EXPECT_FALSE(temps.Contains(a));
  CString outside("x");
  EXPECT_FALSE(temps.Delete(&outside));
  EXPECT_FALSE(temps.Delete(nullptr));
  EXPECT_EQ(1, temps.GetCount());
  EXPECT_TRUE(temps.Contains(b));
}

// Fills the stream, then turns it round for reading; Finish comes before the switch to mode 0.
CByteStream& Reading(CByteStream& s, std::initializer_list<BYTE> bytes) {
  for (BYTE b : bytes) s.WriteByte(b);
  s.Finish();
  s.SetMode(0);
  return s;
}

TEST(CodeBlockTest, ReadsTheByteArrayArchiveForm) {
  CByteStream s;
  // Count 8 as a 16-bit word, then two code words.
  Reading(s, {0x08, 0x00, 0x10, 0x00, 0x00, 0xFF, 0x36, 0x00, 0x00, 0xFF, 0xAA});
  CCodeBlock block;
  ASSERT_TRUE(block.Load(s));
  ASSERT_EQ(8, block.GetCode().GetSize());
  const CCodeView view(block.GetCode());
  EXPECT_EQ(SCRIPT_FLOAT_MARK, view.WordAt(0));
  EXPECT_EQ(SCRIPT_END_WORD, view.WordAt(1));
  // Two count bytes and eight code bytes are consumed; the trailing 0xAA stays unread, so data
  // that follows a block in an archive is left alone.
  EXPECT_EQ(10, s.GetPosition());
}

TEST(CodeBlockTest, ALongCountFollowsFFFF) {
  CCodeBlock block;
  // One more than a 16-bit count can hold. The header becomes FF FF and then the 32-bit count 00
  // 00 01 00, six bytes in all.
  block.GetCode().SetSize(0x10000);
  block.GetCode()[0x1234] = 0x5A;
  CByteStream out;
  ASSERT_TRUE(block.Store(out));
  out.Finish();
  const CByteArray* bytes = out.GetDataOrNull();
  ASSERT_NE(nullptr, bytes);
  ASSERT_EQ(6 + 0x10000, bytes->GetSize());
  EXPECT_EQ((std::vector<BYTE>{0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}), std::vector<BYTE>(bytes->vec().begin(), bytes->vec().begin() + 6));
  out.SetMode(0);
  CCodeBlock back;
  ASSERT_TRUE(back.Load(out));
  EXPECT_EQ(block.GetCode(), back.GetCode());
}

// Tries three cuts: a count of 8 with three bytes after it, a long count of 0xFFFFFFFF with no
// data, and a count of a single byte. Each load fails and the block keeps its one byte, 7.
TEST(CodeBlockTest, ATruncatedEntryLeavesTheBlockAsItWas) {
  CCodeBlock block;
  block.GetCode().Add(7);
  CByteStream s;
  Reading(s, {0x08, 0x00, 0x10, 0x00, 0x00});
  EXPECT_FALSE(block.Load(s));
  ASSERT_EQ(1, block.GetCode().GetSize());
  EXPECT_EQ(7, block.GetCode()[0]);
  CByteStream t;
  Reading(t, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_FALSE(block.Load(t));
  CByteStream u;
  Reading(u, {0x00});
  EXPECT_FALSE(block.Load(u));
  EXPECT_EQ(1, block.GetCode().GetSize());
}

TEST(CodeBlockTest, AnEmptyBlockIsLegal) {
  CByteStream s;
  Reading(s, {0x00, 0x00});
  CCodeBlock block;
  // The byte added first shows that a successful load of a zero count replaces the old code rather
  // than leaving it.
  block.GetCode().Add(1);
  ASSERT_TRUE(block.Load(s));
  EXPECT_TRUE(block.IsEmpty());
}

}  // namespace
