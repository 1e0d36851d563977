// The script engine over any code block: the first byte picks the form (a
// float expression, a text expression, one with arguments, a statement
// block), the rest is the block. Only the pure built-in families are
// registered: random code must never reach the disk or other processes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "os/Variant.h"
#include "script/ScriptTestSupport.h"

namespace {

struct Bed {
  Bed() : engine(data, builtins, &model) {
    RegisterNumericBuiltins(builtins);
    RegisterTextBuiltins(builtins);
    data.stopEvent.SetEvent();
    model.properties["prop"] = FakeObjectModel::Property{SCRIPT_PROP_FLOAT, 1.0f, 1, "1.5"};
    model.properties["text"] = FakeObjectModel::Property{SCRIPT_PROP_TEXT, 0.0f, 0, "t%s"};
    args[2] = COleVariant(static_cast<std::int32_t>(3));
    args[3] = COleVariant(0.5f);
    args[4] = COleVariant("x%d");
  }
  FakeScriptData data;
  FakeObjectModel model;
  CBuiltinTable builtins;
  CScriptEngine engine;
  std::vector<COleVariant> args = std::vector<COleVariant>(6);
  fuzz::Watchdog watchdog{std::chrono::milliseconds(200)};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Bed bed;
  if (size == 0) return 0;
  const CByteArray code = fuzz::ToArray(data + 1, size - 1);
  g_bStopScripts = 0;
  bed.watchdog.RunStarts([] { g_bStopScripts = 1; });
  float f = 0.0f;
  CString s;
  switch (data[0] % 4) {
    case 0: bed.engine.EvalExpression(code, f, false); break;
    case 1: bed.engine.EvalStringExpression(code, s, false); break;
    case 2: bed.engine.EvalExpressionWithArgs(code, f, false, bed.args.data(), static_cast<int>(bed.args.size())); break;
    default: bed.engine.RunStatementBlock(code, false); break;
  }
  bed.watchdog.RunEnds();
  g_bStopScripts = 0;
  return 0;
}
