// Nested procedure calls and built-in calls through reference blocks.
#include <gtest/gtest.h>

#include "DsTestOwner.h"
#include "devscript/ObjModelMethodList.h"
#include "rtdb/ObjModelNode.h"

namespace {

// Assembles small scripts, runs them on the engine and checks how a call block binds arguments,
// hands back a result or faults. A typical test adds its callees to a DsTestOwner, puts the index
// from AddProc into the caller's block and runs the caller. Callees leave values in globals, which
// stay readable after the run, while CALLB(300) records the stack's depth and top cell in mid-run.
// Scripts name globals and procedures by position, so the order in which a test adds them matters.
constexpr std::uint32_t kProc = 3;
// The block's kind word selects the target: 3 takes the index as a procedure, 1 as an entry of the
// method list. Kind 2 is expected to fault further down.
constexpr std::uint32_t kMethod = 1;

TEST(DevScriptCallTest, ByValueParametersFillTheLocalsAfterTheReturnSlot) {
  DsTestOwner owner;
  owner.globals.Add("p1", DSV_INT);
  owner.globals.Add("p2", DSV_INT);
  owner.globals.Add("ret", DSV_INT);
  DsCode callee = DsCode::Procedure({{DSV_INT}, {DSV_INT}, {DSV_INT}});
  callee.I("MODEI").I("LDLOC", 1).I("STGLBI", 0).I("LDLOC", 2).I("STGLBI", 1);
  // Local 0 is the return slot, so the arguments 5 and 7 sit in locals 1 and 2, and the result is
  // 5 * 10 + 7 = 57.
  callee.I("LDLOC", 1).LDCI(10).I("MUL").I("LDLOC", 2).I("ADD").I("STLOCI", 0).END();
  const int sub = owner.AddProc(callee, DS_VT_I4, {ByValue(DS_VT_I4), ByValue(DS_VT_I4)});
  DsCode caller = DsCode::Procedure();
  // The probe stands between the call and the store, so it sees the returned integer while it is
  // still on the stack.
  caller.LDCINT(5).LDCINT(7).CALLREF(kProc, static_cast<std::uint32_t>(sub)).CALLB(300).I("STGLBI", 2).END();
  EXPECT_EQ(owner.Run(caller), DEVSCRIPT_DONE);
  EXPECT_EQ(owner.G(0).m_nValue, 5);
  EXPECT_EQ(owner.G(1).m_nValue, 7);
  EXPECT_EQ(owner.G(2).m_nValue, 57);
  EXPECT_EQ(owner.Last().top.GetType(), SCRIPT_VT_INT);
  EXPECT_EQ(owner.Last().depth, 1);
}

TEST(DevScriptCallTest, TooFewLocalsOrBadCodeRefuseTheCall) {
  // One local short: two by-value parameters and the return slot need three.
  DsCode twoLocals = DsCode::Procedure({{DSV_INT}, {DSV_INT}});
  twoLocals.END();
  CByteArray badCode;
  badCode.Copy(DsCode::Procedure({{DSV_INT}, {DSV_INT}, {DSV_INT}}).Bytes());  // no end word
  for (int variant = 0; variant < 3; ++variant) {
    DsTestOwner owner;
    owner.globals.Add("after", DSV_INT);
    int sub = owner.AddProc(twoLocals, DS_VT_I4, {ByValue(DS_VT_I4), ByValue(DS_VT_I4)});
    // The replacement code has all three locals, so the missing end word is what remains to refuse
    // the call.
    if (variant == 1) owner.procs[0].m_code.Copy(badCode);
    if (variant == 2) sub = 5;  // no such procedure
    DsCode caller = DsCode::Procedure();
    // The store of 1 behind the call is a marker: global 0 staying 0 shows that the run stopped at
    // the call.
    caller.LDCINT(5).LDCINT(7).CALLREF(kProc, static_cast<std::uint32_t>(sub)).LDCINT(1).I("STGLBI", 0).END();
    EXPECT_EQ(owner.Run(caller), DEVSCRIPT_FAULT) << variant;
    EXPECT_EQ(owner.G(0).m_nValue, 0) << variant;
  }
}

// A chain of n procedures: each counts itself in global 0 and calls the next.
int RunChain(int n, DsTestOwner& owner) {
  owner.globals.Add("count", DSV_INT);
  for (int i = 0; i < n; ++i) {
    DsCode c = DsCode::Procedure();
    // The count goes up before the next call is tried, so after a fault global 0 still tells how
    // many procedures were entered.
    c.I("MODEI").I("LDGLBI", 0).LDCI(1).I("ADD").I("STGLBI", 0);
    // Relies on AddProc numbering procedures from 0 in the order they are added. The last one
    // makes no call, which ends the chain.
    if (i + 1 < n) c.CALLREF(kProc, static_cast<std::uint32_t>(i + 1));
    owner.AddProc(c.END());
  }
  return owner.Run(DsCode::Procedure().CALLREF(kProc, 0).END());
}

TEST(DevScriptCallTest, TwentyOneNestedCallsRunAndTheTwentySecondIsRefused) {
  DsTestOwner ok;
  EXPECT_EQ(RunChain(21, ok), DEVSCRIPT_DONE);
  EXPECT_EQ(ok.G(0).m_nValue, 21);
  DsTestOwner deep;
  // The top procedure is not part of n. With n = 22 the first 21 procedures count themselves and
  // the call to the last one faults, leaving 21.
  EXPECT_EQ(RunChain(22, deep), DEVSCRIPT_FAULT);
  EXPECT_EQ(deep.G(0).m_nValue, 21);
}

TEST(DevScriptCallTest, EndlessRecursionIsRefusedAtTheDepthLimit) {
  DsTestOwner owner;
  owner.AddProc(DsCode::Procedure().CALLREF(kProc, 0).END());
  EXPECT_EQ(owner.Run(DsCode::Procedure().CALLREF(kProc, 0).END()), DEVSCRIPT_FAULT);
  // Refused calls are counted too: 21 that ran plus the one over the limit. The top-level run adds
  // nothing to this number.
  EXPECT_EQ(owner.calls, 22);
}

TEST(DevScriptCallTest, ByReferenceParametersReachTheCallersCellsOrNothing) {
  struct Case {
    std::int32_t kind, index;
    bool bound;  // the store reaches the caller's cell
  };
  // Kind 1: the caller's local 1; another kind: device global 3.
  const Case cases[] = {{1, 1, true}, {7, 3, true}, {7, 99, false}, {1, 5, false}, {1, -1, false}};
  for (const Case& k : cases) {
    DsTestOwner owner;
    for (int i = 0; i < 4; ++i) owner.globals.Add("g", DSV_INT);
    // The callee returns nothing, so there is no return slot and its first parameter is local 0.
    DsCode callee = DsCode::Procedure({{DSV_INT}});
    callee.I("MODEI").LDCI(66).I("STLOCI", 0).END();
    const int sub = owner.AddProc(callee, DS_VT_VOID, {ByRef(DS_VT_I4)});
    DsCode caller = DsCode::Procedure({{DSV_INT}, {DSV_INT}});
    // A by-reference argument takes two integer cells, the index first and the kind on top of it.
    caller.LDCINT(k.index).LDCINT(k.kind).CALLREF(kProc, static_cast<std::uint32_t>(sub));
    // Copies the caller's local 1 into global 0, because the local itself cannot be read once the
    // run is over.
    caller.I("MODEI").I("LDLOC", 1).I("STGLBI", 0).END();
    // A reference to a cell that does not exist, such as local 5 of 2 or global 99 of 4, is no
    // fault: the callee's store simply reaches neither watched cell.
    EXPECT_EQ(owner.Run(caller), DEVSCRIPT_DONE) << k.kind << "/" << k.index;
    const bool local = k.kind == 1 && k.bound;
    const bool global = k.kind != 1 && k.bound;
    EXPECT_EQ(owner.G(0).m_nValue, local ? 66 : 0) << k.kind << "/" << k.index;
    EXPECT_EQ(owner.G(3).m_nValue, global ? 66 : 0) << k.kind << "/" << k.index;
  }
}

TEST(DevScriptCallTest, ReferencesChainThroughNestedCalls) {
  // Top passes its local 0 to A by reference; A passes its parameter on to
  // B, which stores into it.
  DsTestOwner owner;
  owner.globals.Add("out", DSV_INT);
  DsCode b = DsCode::Procedure({{DSV_INT}});
  b.I("MODEI").LDCI(9).I("STLOCI", 0).END();
  DsCode a = DsCode::Procedure({{DSV_INT}});
  // Kind 1, index 0 means A's own local 0, which is itself bound to the top procedure's local 0.
  // B's store of 9 therefore passes through two references.
  a.LDCINT(0).LDCINT(1).CALLREF(kProc, 1).END();
  // A must be added before B: the blocks use the fixed indexes 0 for A and 1 for B.
  owner.AddProc(a, DS_VT_VOID, {ByRef(DS_VT_I4)});
  owner.AddProc(b, DS_VT_VOID, {ByRef(DS_VT_I4)});
  DsCode top = DsCode::Procedure({{DSV_INT}});
  top.LDCINT(0).LDCINT(1).CALLREF(kProc, 0).I("MODEI").I("LDLOC", 0).I("STGLBI", 0).END();
  EXPECT_EQ(owner.Run(top), DEVSCRIPT_DONE);
  EXPECT_EQ(owner.G(0).m_nValue, 9);
}

TEST(DevScriptCallTest, ReturnValuesArePushedByTheReturnLocalsOwnType) {
  struct Case {
    std::uint16_t vt;
    std::uint32_t localType;
    std::int32_t cellType;
    int depth;
  };
  const Case cases[] = {
      {DS_VT_I4, DSV_INT, SCRIPT_VT_INT, 1},   {DS_VT_R4, DSV_FLOAT, SCRIPT_VT_FLOAT, 1},
      {DS_VT_I1, DSV_BYTE, SCRIPT_VT_BYTE, 1}, {DS_VT_BSTR, DSV_STRING, SCRIPT_VT_STRING, 1},
      {DS_VT_VOID, DSV_INT, SCRIPT_VT_EMPTY, 0}, {DS_VT_I4, DSV_INT_ARRAY, SCRIPT_VT_EMPTY, 0},
  };
  for (const Case& k : cases) {
    DsTestOwner owner;
    DsCode callee = DsCode::Procedure({{k.localType, 2}});
    if (k.localType == DSV_STRING) callee.Text("ret").I("STLOCS", 0);
    if (k.localType == DSV_INT) callee.I("MODEI").LDCI(4).I("STLOCI", 0);
    if (k.localType == DSV_FLOAT) callee.I("MODEF").LDCF(4.5f).I("STLOCF", 0);
    if (k.localType == DSV_BYTE) callee.I("MODEB").LDCI(200).I("STLOCB", 0);
    // Each callee ends in byte mode whatever it returns, so an integer, float or text result
    // cannot have got its type from the current mode.
    const int sub = owner.AddProc(callee.I("MODEB").END(), k.vt);
    DsCode caller = DsCode::Procedure();
    // The first probe sees the return value, or an empty stack. PUSHMODE then pushes the mode the
    // callee left behind for the second probe.
    caller.CALLREF(kProc, static_cast<std::uint32_t>(sub)).CALLB(300).I("PUSHMODE").CALLB(300).END();
    ASSERT_EQ(owner.Run(caller), DEVSCRIPT_DONE) << k.vt;
    const auto& s = owner.probe.seen;
    // Nothing is pushed for a void procedure, even with a value in local 0, nor when the return
    // local is an array.
    EXPECT_EQ(s[0].depth, k.depth) << k.vt;
    if (k.depth) {
      EXPECT_EQ(s[0].top.GetType(), k.cellType) << k.vt;
    }
    if (k.cellType == SCRIPT_VT_STRING) {
      EXPECT_EQ(s[0].text, "ret");
    } else if (k.cellType == SCRIPT_VT_BYTE) {
      EXPECT_EQ(s[0].top.AsByte(), 200);
    } else if (k.cellType == SCRIPT_VT_FLOAT) {
      EXPECT_FLOAT_EQ(s[0].top.AsFloat(), 4.5f);
    }
    // The caller goes on in the callee's last mode.
    EXPECT_EQ(s[1].top.AsInt(), 17) << k.vt;
  }
}

TEST(DevScriptCallTest, ByValueTextsAndBytesAreCopiedIntoTheCallee) {
  DsTestOwner owner;
  owner.globals.Add("s", DSV_STRING);
  owner.globals.Add("b", DSV_BYTE);
  owner.globals.Add("f", DSV_FLOAT);
  // All three locals are declared as integers, yet the callee reads a text, a byte and a float
  // from them, so the declared type does not limit what an argument may bring.
  DsCode callee = DsCode::Procedure({{DSV_INT}, {DSV_INT}, {DSV_INT}});
  callee.I("MODES").I("APPLOC", 0).I("STGLBS", 0).I("MODEB").I("LDLOCB", 1).I("STGLBB", 1);
  callee.I("MODEF").I("LDLOC", 2).I("STGLBF", 2).END();
  const int sub =
      owner.AddProc(callee, DS_VT_VOID, {ByValue(DS_VT_BSTR), ByValue(DS_VT_I1), ByValue(DS_VT_R4)});
  DsCode caller = DsCode::Procedure();
  // Arguments are pushed in parameter order, with the mode switched before each constant that
  // needs another one. 0x81 has its top bit set, so a sign-extended byte would show up in the
  // check.
  caller.Text("hello").I("MODEB").LDCI(0x81).I("MODEF").LDCF(1.5f).CALLREF(kProc, static_cast<std::uint32_t>(sub));
  caller.CALLB(300).END();
  ASSERT_EQ(owner.Run(caller), DEVSCRIPT_DONE);
  EXPECT_EQ(owner.G(0).m_strValue, "hello");
  EXPECT_EQ(owner.G(1).m_byValue, 0x81);
  EXPECT_FLOAT_EQ(owner.G(2).m_fValue, 1.5f);
  // The call has consumed all three arguments, and a void callee leaves nothing in their place.
  EXPECT_EQ(owner.Last().depth, 0);
}

TEST(DevScriptCallTest, MissingArgumentsAreAStackFault) {
  DsTestOwner owner;
  DsCode callee = DsCode::Procedure({{DSV_INT}});
  const int sub = owner.AddProc(callee.END(), DS_VT_VOID, {ByValue(DS_VT_I4)});
  // The callee wants one value, but the caller's stack is empty.
  EXPECT_EQ(owner.Run(DsCode::Procedure().CALLREF(kProc, static_cast<std::uint32_t>(sub)).END()), DEVSCRIPT_FAULT);
}


TEST(DevScriptCallTest, KindOneCallsTheMethodListsBuiltinWord) {
  DsTestOwner owner;
  DsMethods methods;
  // The position in this list is the index used in the call blocks below, so new words belong at
  // the end.
  methods.words = {DEVSCRIPT_BUILTIN_BASE + 7, DEVSCRIPT_BUILTIN_BASE + 999, DEVSCRIPT_WAIT_UNTIL,
                   DEVSCRIPT_BUILTIN_BASE + 302};
  owner.services.methods = &methods;
  DsCode c = DsCode::Procedure();
  c.LDCF(-2.5f).CALLREF(kMethod, 0, 8, 1234).CALLB(300).END();
  ASSERT_EQ(owner.Run(c), DEVSCRIPT_DONE);
  // Built-in 7 turned -2.5 into 2.5, so the argument reached it through the list just as in a
  // direct call.
  EXPECT_FLOAT_EQ(owner.Last().top.AsFloat(), 2.5f);
  // A number no stage handles, an index outside the list, no list: faults.
  EXPECT_EQ(owner.Run(DsCode::Procedure().CALLREF(kMethod, 1).END()), DEVSCRIPT_FAULT);
  // The list holds indexes 0 to 3, which makes 4 the first one outside.
  EXPECT_EQ(owner.Run(DsCode::Procedure().CALLREF(kMethod, 4).END()), DEVSCRIPT_FAULT);
  // Code 2: the wait-until on the stack's cells and the length word after.
  DsCode wait = DsCode::Procedure();
  wait.LDCF(0.0f).LDCF(60.0f).CALLREF(kMethod, 2).Word(0).CALLB(300).END();
  ASSERT_EQ(owner.Run(wait), DEVSCRIPT_DONE);
  EXPECT_EQ(owner.waits.size(), 2u);
  EXPECT_FLOAT_EQ(owner.Last().top.AsFloat(), 0.0f);
  // Code 3: two integers become the integer 1.
  DsCode three = DsCode::Procedure();
  three.LDCINT(8).LDCINT(9).CALLREF(kMethod, 3).CALLB(300).END();
  ASSERT_EQ(owner.Run(three), DEVSCRIPT_DONE);
  EXPECT_EQ(owner.Last().depth, 1);
  EXPECT_EQ(owner.Last().top.AsInt(), 1);
  owner.services.methods = nullptr;
  // The float argument is supplied, so the absent list is what causes the fault.
  EXPECT_EQ(owner.Run(DsCode::Procedure().LDCF(1).CALLREF(kMethod, 0).END()), DEVSCRIPT_FAULT);
}

TEST(DevScriptCallTest, ShortBlocksAndUnknownKindsAreFaults) {
  DsTestOwner owner;
  // Procedure 0 exists and is named by the bad blocks below, so their faults come from the length
  // or kind word.
  owner.AddProc(DsCode::Procedure().END());
  DsCode eight = DsCode::Procedure();
  // The stated 8 bytes cover just the kind and index words, which is too short for a block.
  eight.I("CALLREF", {8}).Word(3).Word(0).END();
  EXPECT_EQ(owner.Run(eight), DEVSCRIPT_FAULT);
  EXPECT_EQ(owner.Run(DsCode::Procedure().CALLREF(2, 0).END()), DEVSCRIPT_FAULT);
  // A block longer than the code that is left.
  DsCode past = DsCode::Procedure();
  past.I("CALLREF", {400}).Word(3).Word(0).Word(0).END();
  EXPECT_EQ(owner.Run(past), DEVSCRIPT_FAULT);
  // The three bad blocks were rejected before a procedure call was even counted.
  EXPECT_EQ(owner.calls, 0);
  EXPECT_EQ(owner.Run(DsCode::Procedure().CALLREF(kProc, 0, 4).END()), DEVSCRIPT_DONE);
}

TEST(DevScriptCallTest, TakeFloatFromBytesReadsFourBytesFromPositionP) {
  DsTestOwner owner;
  owner.globals.Add("bytes", DSV_BYTE_ARRAY, 8);
  owner.globals.Add("target", DSV_FLOAT);
  owner.globals.Add("int", DSV_INT);
  // No script is run here, so the test sets up the globals itself, before it writes through the
  // array's data pointer.
  owner.globals.InitGlobals();
  const float value = 3.25f;
  std::memcpy(owner.G(0).m_arrBytes.GetData(), &value, 4);
  CDevScriptEngine engine(&owner);
  // Positions count from 1: position 1 reads bytes 0 to 3, where 3.25 was copied. The last
  // argument is the target global.
  EXPECT_EQ(engine.TakeFloatFromBytes(0, DEVSCRIPT_REF_GLOBAL, 1, 2, 1), 0);
  EXPECT_FLOAT_EQ(owner.G(1).m_fValue, 3.25f);
  // Position 6 lies inside the 8 bytes but leaves three from there, one too few for a float.
  // Position 9 is past the end and 0 before the start, each with its own code.
  EXPECT_EQ(engine.TakeFloatFromBytes(0, DEVSCRIPT_REF_GLOBAL, 6, 2, 1), -3);
  EXPECT_EQ(engine.TakeFloatFromBytes(0, DEVSCRIPT_REF_GLOBAL, 9, 2, 1), -2);
  EXPECT_EQ(engine.TakeFloatFromBytes(0, DEVSCRIPT_REF_GLOBAL, 0, 2, 1), -1);
  EXPECT_EQ(engine.TakeFloatFromBytes(1, DEVSCRIPT_REF_GLOBAL, 1, 2, 1), -5);  // not a byte array
  EXPECT_EQ(engine.TakeFloatFromBytes(0, DEVSCRIPT_REF_GLOBAL, 1, 2, 2), -5);  // not a float target
  EXPECT_EQ(engine.TakeFloatFromBytes(0, DEVSCRIPT_REF_LOCAL, 1, 2, 1), -5);   // no frame between runs
}

TEST(DevScriptCallTest, TheObjectModelsMethodIdsAreTheBuiltinWords) {
  CObjModelNode root;
  root.m_arrMethods.resize(2);
  // Entry 0 keeps its default id, so getting this word back shows that index 1 was really looked
  // up.
  root.m_arrMethods[1].m_nId = static_cast<std::int32_t>(DEVSCRIPT_BUILTIN_BASE + 7);
  CObjModelMethodList list(&root);
  std::uint32_t word = 0;
  EXPECT_TRUE(list.GetMethodWord(1, word));
  EXPECT_EQ(word, DEVSCRIPT_BUILTIN_BASE + 7);
  EXPECT_FALSE(list.GetMethodWord(2, word));
  EXPECT_FALSE(list.GetMethodWord(-1, word));
  // A list without a node answers false, as it does for a bad index.
  EXPECT_FALSE(CObjModelMethodList(nullptr).GetMethodWord(0, word));
  DsTestOwner owner;
  // The owner keeps the address of the list, which is declared earlier in this test and so
  // outlives it.
  owner.services.methods = &list;
  DsCode c = DsCode::Procedure();
  c.LDCF(-3.0f).CALLREF(kMethod, 1).CALLB(300).END();
  ASSERT_EQ(owner.Run(c), DEVSCRIPT_DONE);
  EXPECT_FLOAT_EQ(owner.Last().top.AsFloat(), 3.0f);
  EXPECT_EQ(owner.Run(DsCode::Procedure().LDCF(1).CALLREF(kMethod, 2).END()), DEVSCRIPT_FAULT);
}

}  // namespace
