// Format (built-in 107): values in script order, data ids by their object's
// type, "%%" pairs, refused conversions.
#include "ScriptTestSupport.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"

namespace {

class FormatTest : public ScriptEngineTest {
protected:
  // Format(format, values..., count): the values are code pushing one cell each.
  CString Format(const std::string& format, const std::vector<Code>& values) {
    Code body;
    body.Op(OP_AppendText).Text(format);
    for (const Code& v : values) body.Append(v);
    body.PushI(static_cast<std::int32_t>(values.size())).Call(107);
    return EvalS(body);
  }
  // A float cell whatever the mode.
  static Code F(float f) { return Code().Op(OP_ModeFloat).PushF(f); }
  static Code Id(std::int32_t id) { return Code().PushI(id); }
  static Code S(const std::string& s) { return Code().Op(OP_ModeString2).Op(OP_AppendText).Text(s); }
};

TEST_F(FormatTest, FillsConversionsInScriptOrder) {
  const std::int32_t three = data.AddInt(3);
  EXPECT_EQ(CString("a=3;b=  2.5"), Format("a=%d;b=%5.1f", {Id(three), F(2.5f)}));
}

TEST_F(FormatTest, PercentPairsBeforeAndAfterTheValues) {
  const std::int32_t fifty = data.AddInt(50);
  EXPECT_EQ(CString("%50"), Format("%%%d", {Id(fifty)}));
  // The text after the last value is appended unchanged, its pair included.
  EXPECT_EQ(CString("50%%"), Format("%d%%", {Id(fifty)}));
  EXPECT_EQ(CString("x=%g"), Format("x=%g", {}));
  EXPECT_EQ(CString("abc"), Format("abc", {F(1.0f)}));
  EXPECT_EQ(CString("50%"), Format("%d%", {Id(fifty)}));
}

TEST_F(FormatTest, DataIdsPrintByTheirObjectsType) {
  const std::int32_t f = data.AddFloat(1.25f);
  const std::int32_t s = data.AddString("txt");
  const std::int32_t e = data.AddEvent("evt");
  EXPECT_EQ(CString("[1.250][txt]"), Format("[%.3f][%s]", {Id(f), Id(s)}));
  // An event object, a bad id: the piece is lost, its text with it; the
  // others stay.
  EXPECT_EQ(CString("1.25"), Format("<%s>|%.2f", {Id(e), Id(f)}));
  EXPECT_EQ(CString("1]"), Format("a%d c[%.0f]", {Id(99), Id(f)}));
}

TEST_F(FormatTest, TextAndFloatCells) {
  EXPECT_EQ(CString("name=[  abc]"), Format("name=[%5s]", {S("abc")}));
  EXPECT_EQ(CString("v=1.5e+00"), Format("v=%.1e", {F(1.5f)}));
}

TEST_F(FormatTest, EachConversionGetsTheValueItNeeds) {
  const std::int32_t i = data.AddInt(-2);
  const std::int32_t t = data.AddString("42.9xyz");
  // A float for %d is truncated; an integer for %f widened; text is read as a number.
  EXPECT_EQ(CString("7|-2.00|42|fffffffe|A"), Format("%d|%.2f|%d|%x|%c", {F(7.9f), Id(i), Id(t), Id(i), F(65.0f)}));
  // A number for %s is printed as text.
  EXPECT_EQ(CString("[-2][2.5]"), Format("[%s][%s]", {Id(i), F(2.5f)}));
  // Length modifiers are accepted and do not change the value taken.
  EXPECT_EQ(CString("-2 -2 -2"), Format("%ld %lld %I64d", {Id(i), Id(i), Id(i)}));
}

TEST_F(FormatTest, RefusesConversionsThatPrintfMustNotSee) {
  const std::int32_t i = data.AddInt(5);
  // %n, * widths and precisions, %p, an unknown letter and an oversized
  // width lose their piece; the value is used up and the next piece goes on.
  EXPECT_EQ(CString("5]"), Format("a%nb[%d]", {Id(i), Id(i)}));
  EXPECT_EQ(CString("5]"), Format("%*d[%d]", {Id(i), Id(i)}));
  EXPECT_EQ(CString("5]"), Format("%.*f[%d]", {F(1.0f), Id(i)}));
  EXPECT_EQ(CString("5]"), Format("%p[%d]", {Id(i), Id(i)}));
  EXPECT_EQ(CString("5]"), Format("%y[%d]", {Id(i), Id(i)}));
  EXPECT_EQ(CString("5]"), Format("%99999999d[%d]", {Id(i), Id(i)}));
  EXPECT_EQ(CString("5]"), Format("%-[%d]", {Id(i), Id(i)}));
  // Flags that mean nothing for a letter are dropped, not passed on.
  EXPECT_EQ(CString("[abc  ]"), Format("[%-05s]", {S("abc")}));
}

TEST_F(FormatTest, TheFormatTextIsChangedInPlace) {
  CExpressionStack storage;
  CScriptTemps temps;
  const std::int32_t four = data.AddInt(4);
  const CByteArray code = StringExpr(Code().Op(OP_AppendText).Text("n=%d").PushI(four).PushI(1).Call(107));
  ASSERT_EQ(SCRIPT_OK, engine.RunScript(CCodeView(code), 0, storage.Stack(), temps, false));
  // One cell: the mark's own text, changed; no new text was made.
  EXPECT_EQ(1, storage.Stack().GetDepth());
  EXPECT_EQ(1, temps.GetCount());
  CScriptValue top;
  storage.Stack().Top(top);
  ASSERT_NE(nullptr, top.AsString());
  EXPECT_EQ(CString("n=4"), *top.AsString());
}

TEST_F(FormatTest, ACountBeyondTheStackEndsTheRun) {
  float r;
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(Code().PushF(1.0f).PushI(100000).Call(107)), r));
  EXPECT_EQ(SCRIPT_INVALID_CODE, Eval(FloatExpr(Code().PushI(0).Call(107)), r));
}

}  // namespace
