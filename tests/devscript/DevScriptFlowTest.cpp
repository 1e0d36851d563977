// Jumps, the wait-until and the stop token.
#include <gtest/gtest.h>

#include "DsTestOwner.h"

namespace {

// Assembles short procedures with DsCode, runs them on a DsTestOwner and checks how control moves
// through them and what ends them. The outcome is read from the run's return code, the recorded
// waits, the probe's view of the stack and a global. In several tests a store to that global
// follows the tested instruction, so its value tells whether the run got past it.
TEST(DevScriptFlowTest, JumpsCountFromTheOperandWordAndJzReadsAFloat) {
  DsTestOwner owner;
  owner.globals.Add("g", DSV_INT);
  DsCode c = DsCode::Procedure();
  // JZ after an integer cell always jumps (the cell reads 0.0).
  c.LDCINT(1);
  // JumpForward leaves the target open and returns its place; Patch later points it at the code
  // that follows.
  const std::uint32_t skip = c.JumpForward("JZ");
  c.LDCINT(111).I("STGLBI", 0);
  c.Patch(skip);
  // A non-zero float goes on after the operand.
  c.I("MODEF").LDCF(0.5f);  // truncates to 0: jumps
  const std::uint32_t skip2 = c.JumpForward("JZ");
  c.LDCINT(222).I("STGLBI", 0);
  c.Patch(skip2);
  c.LDCF(2.0f);
  const std::uint32_t skip3 = c.JumpForward("JZ");
  c.LDCINT(333).I("STGLBI", 0);
  c.Patch(skip3).END();
  EXPECT_EQ(owner.Run(c), DEVSCRIPT_DONE);
  // 2.0 does not jump, so the third store runs.
  EXPECT_EQ(owner.G(0).m_nValue, 333);
}

TEST(DevScriptFlowTest, AJumpOutsideTheCodeIsAFault) {
  for (std::int32_t k : {-100, 1000, INT32_MIN, -4}) {
    DsTestOwner owner;
    DsCode c = DsCode::Procedure();
    // The table fills words 0 and 1, JMP is word 2 and its operand word 3, so -4 gives word -1.
    c.I("JMP", k).END();
    // The local table takes 2 words: -4 lands before the code.
    EXPECT_EQ(owner.Run(c), DEVSCRIPT_FAULT) << k;
  }
}

TEST(DevScriptFlowTest, AStopTokenEndsAnEndlessLoopAtItsNextJump) {
  DsTestOwner owner;
  // The probe's 1000th visit sets the stop token. The JMP after it then ends the run, so there is
  // no visit 1001.
  owner.probe.stopAt = 1000;
  DsCode c = DsCode::Procedure();
  const std::uint32_t top = c.Here();
  c.CALLB(301).JumpTo("JMP", top).END();
  EXPECT_EQ(owner.Run(c), DEVSCRIPT_FAULT);
  EXPECT_EQ(owner.probe.visits, 1000);
  // Set before the run: the first jump ends it.
  DsTestOwner stopped;
  stopped.stop = true;
  DsCode loop = DsCode::Procedure();
  const std::uint32_t at = loop.Here();
  loop.JumpTo("JMP", at).END();
  EXPECT_EQ(stopped.Run(loop), DEVSCRIPT_FAULT);
  // The run had just the JMP to execute: the token is checked there, before a second pass.
  EXPECT_EQ(stopped.steps, 1u);
}

TEST(DevScriptFlowTest, AStopTokenEndsTheRunAtEveryCall) {
  DsTestOwner owner;
  owner.stop = true;
  owner.globals.Add("after", DSV_INT);
  owner.AddProc(DsCode::Procedure().END());
  DsCode builtin = DsCode::Procedure();
  builtin.CALLB(300).LDCINT(1).I("STGLBI", 0).END();
  EXPECT_EQ(owner.Run(builtin), DEVSCRIPT_FAULT);
  DsCode call = DsCode::Procedure();
  call.CALLREF(3, 0).LDCINT(1).I("STGLBI", 0).END();
  EXPECT_EQ(owner.Run(call), DEVSCRIPT_FAULT);
  // The token is checked before the callee is entered, so the call is not counted.
  EXPECT_EQ(owner.calls, 0);
  EXPECT_EQ(owner.G(0).m_nValue, 0);
  // Straight-line code without jumps or calls still ends normally.
  EXPECT_EQ(owner.Run(DsCode::Procedure().LDCINT(1).I("STGLBI", 0).END()), DEVSCRIPT_DONE);
  EXPECT_EQ(owner.G(0).m_nValue, 1);
}

TEST(DevScriptFlowTest, WaitUntilCountsPassesOfThirtyAgainstTheTimeout) {
  struct Case {
    float condition, timeout;
    float result;
    std::size_t passes;
  };
  // A pass is made while the condition is 0 and the time waited is below the timeout. For 100 that
  // is at 0, 30, 60 and 90, so 4 passes; 31 needs 2, and zero or negative timeouts none.
  const Case cases[] = {
      {0.0f, 100.0f, 0.0f, 4}, {0.0f, 30.0f, 0.0f, 1}, {0.0f, 31.0f, 0.0f, 2},
      {1.0f, 100.0f, 1.0f, 0}, {0.0f, 0.0f, 0.0f, 0},  {0.0f, -5.0f, 0.0f, 0},
  };
  for (const Case& k : cases) {
    DsTestOwner owner;
    DsCode c = DsCode::Procedure();
    c.WaitUntil(k.condition, k.timeout, 8).CALLB(300).END();
    ASSERT_EQ(owner.Run(c), DEVSCRIPT_DONE) << k.timeout;
    EXPECT_EQ(owner.waits.size(), k.passes) << k.timeout;
    for (std::uint32_t ms : owner.waits) EXPECT_EQ(ms, 30u);
    EXPECT_EQ(owner.Last().depth, 1);
    EXPECT_EQ(owner.Last().top.GetType(), SCRIPT_VT_FLOAT);
    EXPECT_FLOAT_EQ(owner.Last().top.AsFloat(), k.result);
  }
}

TEST(DevScriptFlowTest, AStoppingThreadEndsTheWaitUntilAndSleep) {
  DsTestOwner owner;
  owner.stopAfterWaits = 3;
  DsCode c = DsCode::Procedure();
  // The timeout is far too long to be reached, so the stop after the third wait is what ends the
  // loop.
  c.WaitUntil(0.0f, 1e30f).END();
  EXPECT_EQ(owner.Run(c), DEVSCRIPT_FAULT);
  EXPECT_EQ(owner.waits.size(), 3u);

  DsTestOwner sleeper;
  sleeper.stopAfterWaits = 1;
  sleeper.globals.Add("after", DSV_INT);
  DsCode s = DsCode::Procedure();
  // Built-in 55 sleeps 5000 ms in a single wait. The stop during it ends the run before the store.
  s.LDCF(5000.0f).CALLB(55).LDCINT(1).I("STGLBI", 0).END();
  EXPECT_EQ(sleeper.Run(s), DEVSCRIPT_FAULT);
  ASSERT_EQ(sleeper.waits.size(), 1u);
  EXPECT_EQ(sleeper.waits[0], 5000u);
  EXPECT_EQ(sleeper.G(0).m_nValue, 0);
}

TEST(DevScriptFlowTest, AWaitUntilWhoseExpressionRunsPastTheCodeIsAFault) {
  DsTestOwner owner;
  DsCode c = DsCode::Procedure();
  // The word after DEVSCRIPT_WAIT_UNTIL gives the extent of the expression; 4000 reaches far
  // beyond this short procedure.
  c.LDCF(1).LDCF(1).I("CALLB", {DEVSCRIPT_WAIT_UNTIL}).Word(4000).END();
  EXPECT_EQ(owner.Run(c), DEVSCRIPT_FAULT);
}

TEST(DevScriptFlowTest, StackFaultsEndTheRun) {
  DsTestOwner owner;
  EXPECT_EQ(owner.Run(DsCode::Procedure().I("DROP").END()), DEVSCRIPT_FAULT);
  EXPECT_EQ(owner.Run(DsCode::Procedure().I("ADD").END()), DEVSCRIPT_FAULT);
  EXPECT_EQ(owner.Run(DsCode::Procedure().CALLB(0).END()), DEVSCRIPT_FAULT);
  // 2040 cells fit; one more is a fault.
  DsCode fill = DsCode::Procedure();
  for (int i = 0; i < 2040; ++i) fill.LDCINT(i);
  // END goes on a copy, so that fill stays open and the next line can add cell 2041 to it.
  EXPECT_EQ(owner.Run(DsCode(fill).END()), DEVSCRIPT_DONE);
  EXPECT_EQ(owner.Run(fill.LDCINT(0).END()), DEVSCRIPT_FAULT);
}

}  // namespace
