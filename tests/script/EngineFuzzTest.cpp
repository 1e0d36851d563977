// Random and truncated code blocks and random built-in arguments: the engine
// must end every run with one of its result codes and never touch memory
// outside the block, the stack or its own objects (the sanitizers watch).
// Bounded by a block count and a wall-clock budget.
#include <map>
#include <string>
#include <chrono>
#include <limits>
#include <random>
#include <set>

#include "ScriptTestSupport.h"
#include "os/Variant.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"
#include "support/RunWatchdog.h"

namespace {

// The block loop stops at whichever of these two bounds it meets first, so a slow build may run
// fewer blocks than the maximum.
constexpr int kMaxBlocks = 20000;
constexpr auto kBudget = std::chrono::seconds(8);
// A run that loops longer than this is stopped through the exit flag.
constexpr auto kRunLimit = std::chrono::milliseconds(20);

// One seeded engine feeds every draw, so the sequence of blocks depends on the order of the Pick
// calls: one more draw anywhere changes whatever is generated after it.
class Generator {
public:
  explicit Generator(std::uint32_t seed) : m_rng(seed) {}

  // Both ends are inclusive and lo must not be above hi, so callers have to rule out empty ranges
  // themselves.
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
  bool Chance(int percent) { return Pick(0, 99) < percent; }

  std::string RandomText() {
    static const char kAlphabet[] = "ab%%%dsfxgn*.0123456789- \t\x81\xB0\xD6\xD0";
    std::string s;
    const int n = Pick(0, 10);
    // sizeof counts the closing NUL, hence the 2: the last index drawn is that of the last real
    // character. The percent sign stands in the alphabet three times and is drawn that much more
    // often, which favours text that looks like a format.
    for (int i = 0; i < n; ++i) s += kAlphabet[Pick(0, static_cast<int>(sizeof kAlphabet) - 2)];
    return s;
  }

  float RandomFloat() {
    // The draws 5 and 6 both reach the default, so two in seven values are ordinary. NaN and
    // infinity have no integer counterpart, and -2147483648 is the lowest value a 32-bit integer
    // can take, which strains conversions.
    switch (Pick(0, 6)) {
      case 0: return 0.0f;
      case 1: return std::numeric_limits<float>::quiet_NaN();
      case 2: return std::numeric_limits<float>::infinity();
      case 3: return -2147483648.0f;
      case 4: return static_cast<float>(Pick(-5, 5));
      default: return std::uniform_real_distribution<float>(-1e6f, 1e6f)(m_rng);
    }
  }

  std::int32_t RandomInt() {
    // The minimum has no positive counterpart, and dividing it by -1 overflows; both operands are
    // drawn often enough to meet. Draws 3 and 4 give any 32-bit pattern.
    switch (Pick(0, 4)) {
      case 0: return std::numeric_limits<std::int32_t>::min();
      case 1: return -1;
      case 2: return Pick(-3, 12);
      default: return static_cast<std::int32_t>(m_rng());
    }
  }

  // Writes operands of the shape the instruction expects but with values that also lie outside the
  // useful range, so that decoding goes on and the checks on the values themselves are reached.
  void Operands(Code& c, ScriptOperands kind) {
    switch (kind) {
      case ScriptOperands::kNone: break;
      case ScriptOperands::kIdField: c.Int(Pick(-14, 9)).Int(Chance(70) ? Pick(0, 14) : RandomInt()); break;
      case ScriptOperands::kInt: c.Int(RandomInt()); break;
      case ScriptOperands::kFloat: c.Float(RandomFloat()); break;
      case ScriptOperands::kText: c.Text(RandomText()); break;
      case ScriptOperands::kOffset: c.Int(Chance(90) ? Pick(-12, 12) : RandomInt()); break;
      case ScriptOperands::kArgIndex: c.Int(Pick(-2, 6)); break;
      case ScriptOperands::kBuiltin: {
        // Number 58 gets a share of its own because it is followed by a block. Other numbers get
        // such a block in one of twenty cases, whether they take one or not.
        const int n = Chance(10) ? 58 : Pick(0, 130);
        c.Word(SCRIPT_BUILTIN_BASE + static_cast<std::uint32_t>(n));
        if (n == 58 || Chance(5)) Operands(c, ScriptOperands::kObjectRef);  // a wait block
        break;
      }
      case ScriptOperands::kObjectRef: {
        if (Chance(5)) {  // a broken count
          // Only the count is written, with no bytes behind it. It is negative or larger than what
          // a block of at most 40 instructions holds, so believing it would lead out of the block.
          c.Int(Chance(50) ? -Pick(1, 100) : Pick(5000, 100000));
          break;
        }
        std::vector<BYTE> bytes;
        // Lengths are mostly 0, 4, 8 or 12, whole words; the other draw also gives uneven ones
        // such as 7. A named reference ignores n.
        const int n = Chance(60) ? 4 * Pick(0, 3) : Pick(0, 13);
        if (Chance(50)) {
          // These must match the names the fixture gives its object model, or accesses would only
          // fail. At four characters they fill one word exactly.
          const char* names[] = {"prop", "text", "meth", "wait"};
          const std::string s = names[Pick(0, 3)];
          bytes.assign(s.begin(), s.end());
        } else {
          for (int i = 0; i < n; ++i) bytes.push_back(static_cast<BYTE>(Pick(0, 255)));
        }
        c.Block(bytes);
        break;
      }
    }
  }

  // A block of random instructions in one of the three forms.
  CByteArray Block(int& form) {
    Code c;
    form = Pick(0, 2);
    if (form == 0) c.Word(SCRIPT_FLOAT_MARK);
    else if (form == 1) c.Word(SCRIPT_STRING_MARK);
    else c.Word(0);
    int opCount = 0;
    // The instructions come from the engine's own table, so an entry added there is drawn here
    // without a change to this test.
    const ScriptOpInfo* ops = GetScriptOps(opCount);
    const int n = Pick(0, 40);
    for (int i = 0; i < n; ++i) {
      if (Chance(4)) {
        // The word gets no operands. If it happens to be a real instruction, it takes the words
        // that follow as its operands, and decoding goes on out of step.
        c.Word(Chance(50) ? static_cast<std::uint32_t>(m_rng()) : ScriptOpWord(static_cast<std::uint32_t>(Pick(0, 120))));
        continue;
      }
      const ScriptOpInfo& op = ops[Pick(0, opCount - 1)];
      c.Op(op.number);
      Operands(c, op.operands);
    }
    c.End();
    CByteArray bytes = c.Bytes();
    // Damage comes last, on a block that already has its form word and end word; Mutate relies on
    // the size being at least one word.
    Mutate(bytes);
    return bytes;
  }

  // Truncations, cut operands behind a fresh end word, and flipped bytes.
  void Mutate(CByteArray& bytes) {
    const int size = bytes.GetSize();
    // Draws 3 to 9 change nothing, so seven in ten blocks stay as generated and can get deep into
    // a run.
    switch (Pick(0, 9)) {
      // The new size may be 0, which gives empty code, or may fall inside a word.
      case 0: bytes.SetSize(Pick(0, size)); break;
      case 1: {
        // Cuts at a word boundary and keeps at least the form word. A block of 40 bytes cut to 12
        // becomes 16 with the new end word, which may now stand where an operand was due.
        bytes.SetSize(4 * Pick(1, size / 4));
        Code end;
        end.End();
        bytes.Append(end.Bytes().GetData(), 4);
        break;
      }
      case 2:
        for (int i = Pick(1, 4); i > 0; --i) bytes[Pick(0, size - 1)] = static_cast<BYTE>(Pick(0, 255));
        break;
      default: break;
    }
  }

  std::mt19937& Rng() { return m_rng; }

private:
  std::mt19937 m_rng;
};

class FuzzTest : public ::testing::Test {
protected:
  FuzzTest() : engine(data, builtins, &model) {
    // Only the pure families: the file and program built-ins reach the disk
    // and other processes, which random code must never do.
    RegisterNumericBuiltins(builtins);
    RegisterTextBuiltins(builtins);
    for (int i = 0; i < 2; ++i) {
      data.AddInt(i * 7 - 3);
      data.AddFloat(1.5f * i);
      data.AddString(i ? "ab%d" : "");
      data.AddEvent("05-01-02 03:04:05 e");
    }
    data.At(0).hasAlarm = true;
    data.At(1).hasAlarm = true;
    // Worker-thread waits end at their first step.
    data.stopEvent.SetEvent();
    model.properties["prop"] = FakeObjectModel::Property{SCRIPT_PROP_FLOAT, 1.0f, 1, "1.5"};
    model.properties["text"] = FakeObjectModel::Property{SCRIPT_PROP_TEXT, 0.0f, 0, "t%s"};
    // Takes one cell and pushes one, also when random code calls it with nothing on the stack.
    model.methods["meth"] = [](CScriptFrame& f) {
      f.stack.Drop();
      f.stack.PushFloat(1.0f);
      return SCRIPT_METHOD_DONE;
    };
    // Reads methodResult at the time of the call, so the test can choose another answer for each
    // block.
    model.methods["wait"] = [this](CScriptFrame&) { return methodResult; };
  }

  FakeScriptData data;
  FakeObjectModel model;
  CBuiltinTable builtins;
  // Must stay below data, model and builtins: members are built in the order of declaration, and
  // the constructor is handed these three.
  CScriptEngine engine;
  int methodResult = SCRIPT_METHOD_WAIT;
};

// A result code added to the engine has to be listed here too, or the first block that ends with
// it fails the test.
bool IsRunResult(ScriptResult r) {
  static const std::set<ScriptResult> kResults = {SCRIPT_OK, 1, 2, 5, SCRIPT_INVALID_CODE, SCRIPT_NO_END_WORD,
                                                  SCRIPT_BAD_BLOCK, SCRIPT_OBJECT_FAILED, SCRIPT_EMPTY_CODE};
  return kResults.count(r) == 1;
}

TEST_F(FuzzTest, RandomAndTruncatedBlocksNeverCrash) {
  Generator gen(20240611u);
  // Random jumps can make endless loops: a run that takes too long is
  // stopped through the script exit flag.
  RunWatchdog watchdog(kRunLimit);
  // Elements 0, 1 and 5 stay empty variants. The argument indices drawn, -2 to 6, are more than
  // the six arguments, so some miss.
  std::vector<COleVariant> args(6);
  args[2] = COleVariant(static_cast<std::int32_t>(3));
  args[3] = COleVariant(0.5f);
  args[4] = COleVariant("x%d");
  const auto deadline = std::chrono::steady_clock::now() + kBudget;
  int blocks = 0;
  std::map<ScriptResult, int> seen;
  for (; blocks < kMaxBlocks && std::chrono::steady_clock::now() < deadline; ++blocks) {
    int form = 0;
    const CByteArray code = gen.Block(form);
    methodResult = gen.Pick(0, 3);
    // Cleared before the watchdog starts: a stop from the previous run would end this one at once,
    // and clearing later could wipe out a stop already requested.
    g_bStopScripts = 0;
    watchdog.RunStarts([] { g_bStopScripts = 1; });
    ScriptResult r;
    float f = 0.0f;
    CString s;
    // The entry is drawn independently of the block's form, so a text block also reaches the float
    // evaluation and the other way round.
    switch (gen.Pick(0, 3)) {
      case 0: r = engine.EvalExpression(code, f, false); break;
      case 1: r = engine.EvalStringExpression(code, s, false); break;
      case 2: r = engine.EvalExpressionWithArgs(code, f, false, args.data(), static_cast<int>(args.size())); break;
      default: r = engine.RunStatementBlock(code, false); break;
    }
    watchdog.RunEnds();
    ASSERT_TRUE(IsRunResult(r)) << "result " << r << " of block " << blocks;
    ++seen[r];
  }
  g_bStopScripts = 0;
  EXPECT_GT(blocks, 100);
  // The blocks got past the entry checks into the run: some ran to their end,
  // some broke the code, some failed a data or object access.
  EXPECT_GT(seen[SCRIPT_OK], blocks / 50);
  EXPECT_GT(seen[SCRIPT_INVALID_CODE], blocks / 50);
  // Looking up a code with [] adds it with count 0, so the loop below also records these codes
  // when they never came up.
  EXPECT_GT(seen[1] + seen[2] + seen[5] + seen[SCRIPT_OBJECT_FAILED], 0);
  for (const auto& [code, n] : seen) RecordProperty("result_" + std::to_string(code), n);
  RecordProperty("blocks", blocks);
}

TEST_F(FuzzTest, BuiltinsTakeAnyCellsOnTheirStack) {
  Generator gen(77u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (int round = 0; round < 3000 && std::chrono::steady_clock::now() < deadline; ++round) {
    // Stack, temporaries and resources are new in each round, so one built-in's leftovers cannot
    // affect the next.
    CExpressionStack storage;
    CScriptStack& stack = storage.Stack();
    CScriptTemps temps;
    CScriptRunResources resources;
    CScriptFrame frame{stack, temps, resources, false};
    // Often fewer cells than a built-in wants, down to none, so popping from an empty stack is
    // covered as well.
    const int cells = gen.Pick(0, 8);
    for (int i = 0; i < cells; ++i) {
      switch (gen.Pick(0, 4)) {
        case 0: stack.PushInt(gen.RandomInt()); break;
        case 1: stack.PushFloat(gen.RandomFloat()); break;
        case 2: stack.PushString(temps.New(CString(gen.RandomText()))); break;
        case 3: {
          CByteArray path;
          path.Add(static_cast<BYTE>(gen.Pick(0, 255)));
          stack.PushObjectPath(path);
          break;
        }
        default: stack.Push(CScriptValue()); break;
      }
    }
    const int n = gen.Pick(0, 130);
    const int depth = stack.GetDepth();
    const BuiltinResult r = engine.CallBuiltin(SCRIPT_BUILTIN_BASE + static_cast<std::uint32_t>(n), frame);
    ASSERT_TRUE(r == BUILTIN_DONE || r == BUILTIN_UNKNOWN || r == BUILTIN_WAIT_UNTIL) << n;
    // A finished built-in may leave at most one cell more than it found, say 4 after 3. After a
    // stack fault the depth is not checked.
    if (r == BUILTIN_DONE && !stack.HasFault()) {
      EXPECT_LE(stack.GetDepth(), depth + 1) << n;
    }
    // An unknown number or a requested wait must leave the depth as it was.
    if (r != BUILTIN_DONE) {
      EXPECT_EQ(depth, stack.GetDepth()) << n;
    }
  }
}

}  // namespace
