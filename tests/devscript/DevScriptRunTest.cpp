// The procedure format and the run sequence: header, argument binding, end
// word, invalid words and bad sizes.
#include <gtest/gtest.h>

#include "DsTestOwner.h"

namespace {

// Builds procedures word by word with DsCode, runs them through DsTestOwner and checks the result
// code together with the globals. A global that the code would store to serves as the witness: if
// it keeps its old value, the store was never reached. The tests keep three results apart:
// DEVSCRIPT_DONE for a run that reached its end word, DEVSCRIPT_FAULT for one that began and hit
// something it could not carry out, and 0 for code that was refused before its first instruction.
TEST(DevScriptRunTest, AnEmptyProcedureRunsToItsEnd) {
  DsTestOwner owner;
  EXPECT_EQ(owner.Run(DsCode::Procedure().END()), DEVSCRIPT_DONE);
}

TEST(DevScriptRunTest, MalformedCodeRunsNothing) {
  DsTestOwner owner;
  owner.globals.Add("g", DSV_INT);
  // Stores 1 into global 0 when it runs.
  const DsCode body = DsCode::Procedure().LDCINT(1).I("STGLBI", 0).END();
  CByteArray six;
  six.Copy(body.Bytes());
  // Six bytes are one and a half words, so this code does not even divide into whole words. The
  // next case does, but lacks the four bytes of its end word.
  six.SetSize(6);
  CByteArray noEnd;
  noEnd.Copy(body.Bytes());
  noEnd.SetSize(noEnd.GetSize() - 4);
  CByteArray empty;
  for (const CByteArray* code : {&six, &noEnd, &empty}) {
    EXPECT_EQ(owner.Run(*code), 0);
    EXPECT_EQ(owner.G(0).m_nValue, 0);
  }
  // The uncut body runs in the same owner, which proves that the cuts caused the refusals and that
  // a refused run does not block a later one.
  EXPECT_EQ(owner.Run(body), DEVSCRIPT_DONE);
  EXPECT_EQ(owner.G(0).m_nValue, 1);
}

TEST(DevScriptRunTest, WithoutOwnerNothingRuns) {
  CDevScriptEngine engine(nullptr);
  engine.Run(DsCode::Procedure().END().Bytes());
  EXPECT_EQ(engine.LastResult(), 0);
}

TEST(DevScriptRunTest, ALocalTableThatDoesNotFitIsRefused) {
  DsTestOwner owner;
  // Count 0x7FFFFFFF with one word left: refused before allocating.
  DsCode huge;
  huge.Word(0x7FFFFFFF).Word(0).END();
  EXPECT_EQ(owner.Run(huge), 0);
  // An array local whose bound word is the end word: the table runs into
  // the end; no skipped word is left.
  DsCode shortTable;
  // The words are one local, its type 13, and then the end word, which is taken as the array
  // bound.
  shortTable.Word(1).Word(13).END();
  EXPECT_EQ(owner.Run(shortTable), 0);
  EXPECT_EQ(owner.steps, 0u);
}

TEST(DevScriptRunTest, InvalidOpcodesEndTheRunWithAFault) {
  for (std::uint32_t n : {10u, 11u, 12u, 13u, 50u, 54u, 58u, 63u, 64u, 70u, 84u, 88u, 110u, 0xFFFFFFFFu}) {
    DsTestOwner owner;
    owner.globals.Add("g", DSV_INT);
    DsCode c = DsCode::Procedure();
    // The bad opcode stands before the store, so the global stays 0 only if the run ends right
    // there. The header is well formed, hence a fault and not 0.
    c.Op(n).LDCINT(1).I("STGLBI", 0).END();
    EXPECT_EQ(owner.Run(c), DEVSCRIPT_FAULT) << n;
    EXPECT_EQ(owner.G(0).m_nValue, 0) << n;
  }
  DsTestOwner owner;
  DsCode c = DsCode::Procedure();
  c.Word(0x12345678).END();
  EXPECT_EQ(owner.Run(c), DEVSCRIPT_FAULT);
}

TEST(DevScriptRunTest, ArgumentsBindByTheLocalsTypeFieldByField) {
  DsTestOwner owner;
  owner.globals.Add("f", DSV_FLOAT);
  owner.globals.Add("i", DSV_INT);
  DsCode c = DsCode::Procedure({{DSV_FLOAT}, {DSV_INT}});
  c.I("MODEF").I("LDLOC", 0).I("STGLBF", 0).I("MODEI").I("LDLOC", 1).I("STGLBI", 1).END();
  // There are three arguments for two locals, and the extra one does not stop the run. The integer
  // fields hold 10, 11 and 12.
  std::vector<CDevScriptValue> args(3);
  for (int i = 0; i < 3; ++i) {
    args[static_cast<std::size_t>(i)].m_nType = DSV_INT;
    args[static_cast<std::size_t>(i)].m_nValue = 10 + i;
  }
  // The preset 99 shows that the store took place. Local 0 is a float and takes the argument's
  // float field, which is 0, although the integer field holds 10. Local 1 is an integer and takes
  // 11.
  owner.G(0).m_fValue = 99.0f;
  EXPECT_EQ(owner.Run(c.Bytes(), args), DEVSCRIPT_DONE);
  EXPECT_FLOAT_EQ(owner.G(0).m_fValue, 0.0f);  // the float field, not converted
  EXPECT_EQ(owner.G(1).m_nValue, 11);
}

TEST(DevScriptRunTest, AReferenceArgumentMakesTheLocalAnAlias) {
  DsTestOwner owner;
  CDevScriptValue target(DSV_INT);
  std::vector<CDevScriptValue> args(1);
  // The local works on the target itself through this pointer, so the target has to outlive the
  // run.
  args[0].m_pRef = &target;
  DsCode c = DsCode::Procedure({{DSV_INT}});
  c.I("MODEI").LDCI(77).I("STLOCI", 0).END();
  EXPECT_EQ(owner.Run(c.Bytes(), args), DEVSCRIPT_DONE);
  EXPECT_EQ(target.m_nValue, 77);
}

TEST(DevScriptRunTest, EveryRunSizesTheGlobalsFirst) {
  DsTestOwner owner;
  owner.globals.Add("a", DSV_INT_ARRAY, 4);
  EXPECT_TRUE(owner.G(0).m_arrInts.empty());
  // The procedure has no instruction that touches the array, so its four elements can only come
  // from the start of the run.
  EXPECT_EQ(owner.Run(DsCode::Procedure().END()), DEVSCRIPT_DONE);
  EXPECT_EQ(owner.G(0).m_arrInts.size(), 4u);
}

TEST(DevScriptRunTest, AnArrayLocalWithAnImpossibleBoundHasNoElements) {
  DsTestOwner owner;
  // The bound of 70000 does not make the local table invalid: the procedure starts, and the result
  // is a fault from the load instead of the 0 of a refused table.
  DsCode c = DsCode::Procedure({{DSV_INT_ARRAY, 70000}});
  c.I("MODEI").LDCI(1).LDCI(1).I("STLAI", 0).I("PUSHMODE").LDCI(1).I("LDLAI", 0).END();
  // The integer store skips; the load faults.
  EXPECT_EQ(owner.Run(c), DEVSCRIPT_FAULT);
}

TEST(DevScriptRunTest, TextsStoredInALoopDoNotPileUp) {
  DsTestOwner owner;
  owner.globals.Add("i", DSV_FLOAT);
  owner.globals.Add("text", DSV_STRING);
  // do { local1 = "ab"; global1 = local1 + "c"; i = i + 1 } while (i < 100)
  DsCode c = DsCode::Procedure({{DSV_FLOAT}, {DSV_STRING}});
  const std::uint32_t top = c.Here();
  c.Text("ab").I("STLOCS", 1);
  c.I("MODES").I("APPLOC", 1).APPSTR("c").I("STGLBS", 1);
  c.I("MODEF").I("LDLOC", 0).LDCF(1).I("ADD").I("STLOCF", 0);
  c.I("LDLOC", 0).LDCF(100).I("LT");
  // The jump target is not known yet, so it is patched once the backward jump is in place. The
  // comparison gives 0 when the counter reaches 100, and JZ then leaves the loop after 100 rounds.
  const std::uint32_t exit = c.JumpForward("JZ");
  c.JumpTo("JMP", top);
  c.Patch(exit);
  // The probe call comes after the loop and records the engine state while the procedure is still
  // running, which is where leftover temporary texts would be counted.
  c.CALLB(300).I("LDLOC", 0).I("STGLBF", 0).END();
  EXPECT_EQ(owner.Run(c), DEVSCRIPT_DONE);
  EXPECT_FLOAT_EQ(owner.G(0).m_fValue, 100.0f);
  EXPECT_EQ(owner.G(1).m_strValue, "abc");
  ASSERT_EQ(owner.probe.seen.size(), 1u);
  EXPECT_EQ(owner.Last().temps, 0);
}

}  // namespace
