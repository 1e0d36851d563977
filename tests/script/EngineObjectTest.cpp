// Object properties, methods and object paths through the object model, and
// the output arguments of built-ins.
#include "ScriptTestSupport.h"

namespace {

// The editor writes references as whole words: pad the test's names to them.
std::string Pad(std::string ref) {
  while (ref.size() % 4) ref += '_';
  // "win.x" becomes "win.x___", eight characters; a name of four characters such as "wxyz" stays
  // as it is, and so does an empty one.
  return ref;
}

class ObjectOpcodeTest : public ScriptEngineTest {
protected:
  // Pads the name just as Ref does, so both sides meet under the same key. A second call with the
  // same name replaces the property.
  void Prop(const std::string& ref, int type, float f, std::int32_t i, const CString& text) {
    model.properties[Pad(ref)] = FakeObjectModel::Property{type, f, i, text};
  }
  // Gives one instruction with its reference as a separate piece of code, to be appended to a
  // longer program or evaluated alone.
  Code Ref(std::uint32_t op, const std::string& ref) {
    Code c;
    c.Op(op).Block(PathBytes(Pad(ref)));
    return c;
  }
};

TEST_F(ObjectOpcodeTest, SetsPropertiesWithTheirValueTypes) {
  Prop("win.x", 0, 0, 0, "");
  Prop("win.y", 0, 0, 0, "");
  Prop("win.t", 0, 0, 0, "");
  float r;
  // The mode is switched before each number because it decides what kind of cell is pushed: -4
  // goes in as an integer, 2.5 as a float. The text is built on the stack first and then set. The
  // value in r is of no interest here.
  ASSERT_EQ(SCRIPT_OK, Eval(FloatExpr(Code().Op(OP_ModeInt).PushConst(-4).Append(Ref(OP_SetPropertyInt, "win.x"))
                                          .Op(OP_ModeFloat).PushF(2.5f).Append(Ref(OP_SetPropertyFloat, "win.y"))
                                          .NewString().Op(OP_AppendText).Text("hi").Append(Ref(OP_SetPropertyString, "win.t"))),
                            r));
  const auto& p = model.properties;
  EXPECT_EQ(SCRIPT_PROP_INT, p.at(Pad("win.x")).type);
  EXPECT_EQ(-4, p.at(Pad("win.x")).i);
  EXPECT_EQ(SCRIPT_PROP_FLOAT, p.at(Pad("win.y")).type);
  EXPECT_EQ(2.5f, p.at(Pad("win.y")).f);
  EXPECT_EQ(SCRIPT_PROP_TEXT, p.at(Pad("win.t")).type);
  EXPECT_EQ(CString("hi"), p.at(Pad("win.t")).text);
}

// The first four fields fill the property; the last two are the numbers expected from it in float
// mode and in integer mode.
struct NumberCase {
  int type;
  float f;
  std::int32_t i;
  const char* text;
  float floatMode;
  std::int32_t intMode;
};

TEST_F(ObjectOpcodeTest, PushesAPropertyAsANumberByItsType) {
  // Integer mode cuts towards zero, so -2.75 gives -2 and not -3. Text is read as far as it forms
  // a number: "12.5abc" gives 12.5, and "  -3e1x" gives -30 after the blanks are skipped and the
  // exponent is applied. Empty text counts as 0.
  const NumberCase cases[] = {
      {SCRIPT_PROP_INT, 0.0f, 7, "", 7.0f, 7},
      {SCRIPT_PROP_FLOAT, -2.75f, 0, "", -2.75f, -2},
      {SCRIPT_PROP_TEXT, 0.0f, 0, "12.5abc", 12.5f, 12},
      {SCRIPT_PROP_EVENT_TEXT, 0.0f, 0, "  -3e1x", -30.0f, -30},
      {SCRIPT_PROP_TEXT, 0.0f, 0, "", 0.0f, 0},
  };
  const std::int32_t out = data.AddInt(0);
  for (const NumberCase& c : cases) {
    Prop("obj.v", c.type, c.f, c.i, c.text);
    EXPECT_EQ(c.floatMode, EvalF(Ref(OP_GetPropertyNumber, "obj.v"))) << c.type << " " << c.text;
    float r;
    // Eval hands back a float, so the integer is stored in a data entry and checked there, where
    // its type is kept.
    ASSERT_EQ(SCRIPT_OK, Eval(FloatExpr(Code().Op(OP_ModeInt).Append(Ref(OP_GetPropertyNumber2, "obj.v")).StoreInt(out)), r));
    EXPECT_EQ(c.intMode, data.At(out).i) << c.type << " " << c.text;
  }
  // A property of another type pushes nothing.
  Prop("obj.v", 9, 1.0f, 1, "1");
  // Each value field of the property holds 1, so a push of any of them would hide the 5 beneath
  // it.
  EXPECT_EQ(5.0f, EvalF(Code().PushF(5.0f).Append(Ref(OP_GetPropertyNumber, "obj.v"))));
}

TEST_F(ObjectOpcodeTest, AppendsTextPropertiesToTheStringOnTop) {
  Prop("lbl.text", SCRIPT_PROP_TEXT, 0, 0, "abc");
  Prop("evt.text", SCRIPT_PROP_EVENT_TEXT, 0, 0, "!");
  Prop("num", SCRIPT_PROP_INT, 0, 42, "");
  // The integer property contributes nothing: 42 is missing from the result, and the run still
  // goes on to append the closing bracket.
  EXPECT_EQ(CString("<abc!>"), EvalS(Code().Op(OP_AppendText).Text("<").Append(Ref(OP_GetPropertyText, "lbl.text"))
                                         .Append(Ref(OP_GetPropertyText2, "evt.text"))
                                         .Append(Ref(OP_GetPropertyText, "num")).Op(OP_AppendText).Text(">")));
}

TEST_F(ObjectOpcodeTest, AFailedObjectAccessEndsTheRunWith13) {
  const std::int32_t x = data.AddFloat(0.0f);
  float r;
  // The store after the failed access must not be reached; x keeps its 0, which is checked below.
  EXPECT_EQ(SCRIPT_OBJECT_FAILED, Eval(FloatExpr(Ref(OP_GetPropertyNumber, "nowhere").PushF(1.0f).StoreFloat(x)), r));
  EXPECT_EQ(SCRIPT_OBJECT_FAILED, Eval(FloatExpr(Code().PushF(1.0f).Append(Ref(OP_SetPropertyFloat, "nowhere"))), r));
  EXPECT_EQ(SCRIPT_OBJECT_FAILED, Eval(FloatExpr(Ref(OP_CallMethod, "nowhere")), r));
  EXPECT_EQ(0.0f, data.At(x).f);
  // Without an object model every object opcode fails.
  engine.SetObjectModel(nullptr);
  // The property does exist in the model, so the failure can only come from the engine having no
  // model to ask.
  Prop("obj", SCRIPT_PROP_INT, 0, 1, "");
  EXPECT_EQ(SCRIPT_OBJECT_FAILED, Eval(FloatExpr(Ref(OP_GetPropertyNumber, "obj")), r));
  EXPECT_EQ(SCRIPT_OBJECT_FAILED, Eval(FloatExpr(Ref(OP_CallMethod, "obj")), r));
}

TEST_F(ObjectOpcodeTest, MethodsUseTheRunsStack) {
  // A method that adds its two float arguments.
  model.methods[Pad("calc.add")] = [](CScriptFrame& f) {
    // The last argument pushed comes off first: b is 3.5 and a is 2.0.
    const float b = f.stack.PopFloat();
    const float a = f.stack.PopFloat();
    f.stack.PushFloat(a + b);
    return SCRIPT_METHOD_DONE;
  };
  EXPECT_EQ(5.5f, EvalF(Code().PushF(2.0f).PushF(3.5f).Append(Ref(OP_CallMethod, "calc.add"))));
  // Result 3: two cells dropped, the integer 1 pushed (the integer below 9).
  model.methods[Pad("drop")] = [](CScriptFrame&) { return SCRIPT_METHOD_DROP_TWO; };
  const std::int32_t out = data.AddInt(0);
  float r;
  // The method itself leaves the stack alone; the engine acts on its result. Of 9, 1 and 2 the
  // upper two go, the integer 1 lands on the 9, and StoreInt takes it into out.
  ASSERT_EQ(SCRIPT_OK, Eval(FloatExpr(Code().PushF(9.0f).PushF(1.0f).PushF(2.0f).Append(Ref(OP_CallMethod, "drop"))
                                          .StoreInt(out)), r));
  EXPECT_EQ(1, data.At(out).i);
}

TEST_F(ObjectOpcodeTest, AMethodImplementedByABuiltinReachesTheDispatcher) {
  model.methods[Pad("obj.sqrt")] = [this](CScriptFrame& f) {
    // The built-in gets the method's own frame, so it takes the 9 from the run's stack and leaves
    // the 3 there. An unknown number or a wait counts as a failed method.
    return engine.CallBuiltin(SCRIPT_BUILTIN_BASE + 6, f) == BUILTIN_DONE ? SCRIPT_METHOD_DONE : SCRIPT_METHOD_FAILED;
  };
  EXPECT_EQ(3.0f, EvalF(Code().PushF(9.0f).Append(Ref(OP_CallMethod, "obj.sqrt"))));
}

// Built-in 21 of this test: pops an object path and pushes its length.
BuiltinResult PathLength(CBuiltinCall& call) {
  // The context is the pointer given at registration, here the test's string, through which the
  // path's content gets out; its length returns as the value.
  CByteArray path;
  call.PopObjectPath(path);
  *static_cast<std::string*>(call.context) = FakeObjectModel::Key(path);
  call.PushFloat(static_cast<float>(path.GetSize()));
  return BUILTIN_DONE;
}

TEST_F(ObjectOpcodeTest, ObjectPathCellsCarryACopyOfTheReference) {
  std::string seen;
  // The table keeps a pointer to seen, so the string has to outlive the evaluations below.
  builtins.Register(21, PathLength, &seen);
  // Seven characters padded to two whole words make 8.
  EXPECT_EQ(8.0f, EvalF(Ref(OP_PushObjectPath, "a.b.c.d").Call(21)));
  EXPECT_EQ(Pad("a.b.c.d"), seen);
  EXPECT_EQ(4.0f, EvalF(Ref(OP_PushObjectPath3, "wxyz").Call(21)));
  // A cell of another type gives an empty path.
  EXPECT_EQ(0.0f, EvalF(Code().PushF(1.0f).Call(21)));
  // The call before left "wxyz" here, so an empty string shows that the built-in ran and was given
  // no path.
  EXPECT_EQ("", seen);
}

// Built-in 21 of this test: an output argument (value cell, path cell) set
// to 6.5 through the object model.
BuiltinResult WriteOutput(CBuiltinCall& call) {
  // The path was pushed last and therefore comes off before the value.
  CByteArray path;
  call.PopObjectPath(path);
  call.Pop();  // the variable's present value
  // Both number forms are passed along, and the type says that 6.5 is the one to use. The outcome
  // is pushed as a number for the test to see.
  const int r = call.engine.SetObjectProperty(path, 6.5f, 6, CString(), SCRIPT_PROP_FLOAT);
  call.PushFloat(static_cast<float>(r));
  return BUILTIN_DONE;
}

TEST_F(ObjectOpcodeTest, OutputArgumentsAreWrittenThroughTheObjectModel) {
  builtins.Register(21, WriteOutput);
  Prop("var", SCRIPT_PROP_FLOAT, 1.0f, 1, "");
  // 0 reports that the set worked.
  EXPECT_EQ(0.0f, EvalF(Code().PushF(1.0f).Append(Ref(OP_PushObjectPath, "var")).Call(21)));
  EXPECT_EQ(6.5f, model.properties.at(Pad("var")).f);
  // For an unknown name the built-in gets 1 and can return it; unlike a failed property
  // instruction, this does not end the run.
  EXPECT_EQ(1.0f, EvalF(Code().PushF(1.0f).Append(Ref(OP_PushObjectPath, "none")).Call(21)));
}

}  // namespace
