// Random and cut procedures never crash the engine and every run ends. Runs
// that loop for ever are ended through the stop token by a watchdog, as a
// stopping collection thread ends them (liveness only: nothing is timed).
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "DsTestOwner.h"

namespace {


// Feeds random, truncated and corrupted procedures to one engine owner and requires every run to
// return a known result. Generator writes code that is mostly well formed, from a fixed seed, so
// the same procedures come up each time. The test runs them as they are, cut short or with bytes
// inverted, in turn. A second thread watches a run counter and sets the stop token when it stands
// still, which ends endless loops.
class Generator {
public:
  explicit Generator(std::uint32_t seed) : m_rng(seed) {}

  // Gives 0 to n - 1; n must be at least 1, since 0 - 1 wraps to the largest value.
  std::uint32_t Below(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(m_rng); }

  // A built-in number of the first stage or beyond, file built-ins left out.
  std::uint32_t BuiltinWord() {
    static const std::uint32_t kExtra[] = {181, 215, 216, 0x320, 0x321, 300, 302, 999, 142, 217};
    std::uint32_t n = Below(4) == 0 ? kExtra[Below(10)] : Below(126);
    // 110 to 112 copy, delete and move files, which random arguments must not do.
    if (n >= 110 && n <= 112) n = 109;
    return DEVSCRIPT_BUILTIN_BASE + n;
  }

  std::uint32_t Operand() {
    switch (Below(4)) {
      case 0: return Below(8);
      // A small signed value from -20 to 20, which as a jump distance often stays near the code.
      case 1: return static_cast<std::uint32_t>(static_cast<std::int32_t>(Below(41)) - 20);
      case 2: return static_cast<std::uint32_t>(m_rng());
      default: return Below(3) == 0 ? DEVSCRIPT_REF_LOCAL : Below(300);
    }
  }

  DsCode Procedure() {
    // Types 0 and 99 are mixed in with the usual ones to reach the handling of odd local tables.
    static const std::uint32_t kTypes[] = {1, 2, 3, 13, 14, 15, 16, 17, 0, 99};
    std::vector<DsLocal> locals;
    const std::uint32_t n = Below(6);
    for (std::uint32_t i = 0; i < n; ++i) locals.push_back({kTypes[Below(10)], Below(6)});
    DsCode c;
    c.Word(n);
    for (const DsLocal& l : locals) {
      c.Word(l.type);
      // Types 13 to 16 carry a bound word; writing one for other types would shift the rest of the
      // table.
      if (l.type >= 13 && l.type <= 16) c.Word(l.bound);
    }
    c.Word(0);
    // A few cells first, so that more instructions find operands.
    for (std::uint32_t i = Below(8); i > 0; --i) c.LDCINT(static_cast<std::int32_t>(Below(4)));
    if (Below(2) == 0) c.I("MODES");
    const std::uint32_t count = 1 + Below(40);
    for (std::uint32_t i = 0; i < count; ++i) Instruction(c);
    return c.END();
  }

private:
  void Instruction(DsCode& c) {
    // Half of the words are ones that keep a run going.
    static const std::uint32_t kCommon[] = {7, 8, 14, 15, 16, 18, 19, 21, 30, 34, 52, 3, 40, 5, 9, 62, 60, 106, 61};
    // The other half draws from 0 to 113, which may include numbers without an instruction; those
    // are written without operands.
    const std::uint32_t n = Below(2) == 0 ? kCommon[Below(19)] : Below(114);
    const DevScriptOpInfo* op = FindDevScriptOp(n);
    c.Op(n);
    if (!op) return;
    switch (op->operands) {
      case DsOperands::kNone: return;
      case DsOperands::kWord: c.Word(Operand()); return;
      case DsOperands::kTwo: c.Word(Operand()).Word(Operand()); return;
      case DsOperands::kBuiltin:
        if (Below(8) == 0) {
          c.Word(DEVSCRIPT_WAIT_UNTIL).Word(Below(3) * 4);
        } else {
          c.Word(BuiltinWord());
        }
        return;
      case DsOperands::kText: {
        const std::uint32_t len = Below(9);
        for (std::uint32_t i = 0; i < len; ++i) c.Byte(static_cast<BYTE>('a' + Below(26)));
        // The text ends in a zero byte and is padded to a multiple of 4, so that the next
        // instruction starts on a word.
        c.Byte(0);
        while (c.Bytes().GetSize() % 4) c.Byte(0);
        return;
      }
      case DsOperands::kBlock: {
        if (Below(4) == 0) {
          c.Word(Below(20));  // any length, the trailer wherever it falls
          return;
        }
        // The length 12 covers the three words after it.
        c.Word(12).Word(Below(2) == 0 ? 3 : 1).Word(0).Word(Below(4));
        return;
      }
    }
  }

  std::mt19937 m_rng;
};

TEST(DevScriptFuzzTest, RandomAndCutProceduresNeverCrashAndEveryRunEnds) {
  // One owner serves all the runs, so globals changed by one procedure are the next one's starting
  // values.
  DsTestOwner owner;
  DsMethods methods;
  owner.services.methods = &methods;
  for (std::int32_t t : {DSV_INT, DSV_FLOAT, DSV_STRING, DSV_BYTE, DSV_INT_ARRAY, DSV_BYTE_ARRAY, DSV_STRING_ARRAY})
    owner.globals.Add("g", t, 4);
  owner.constants = {"1.5", "ff", "text"};
  Generator gen(20261216);
  for (int i = 0; i < 4; ++i) methods.words.push_back(gen.BuiltinWord());
  for (int i = 0; i < 4; ++i) owner.AddProc(gen.Procedure(), static_cast<std::uint16_t>(i == 0 ? 24 : 3 + i),
                                           {ByValue(DS_VT_I4), ByRef(DS_VT_R4)});

  std::atomic<std::uint64_t> generation{0};
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    // Differs from the initial count of 0, so the first pass starts the clock.
    std::uint64_t seen = ~0ull;
    auto since = std::chrono::steady_clock::now();
    while (!done.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const std::uint64_t g = generation.load();
      const auto now = std::chrono::steady_clock::now();
      if (g != seen) {
        seen = g;
        since = now;
      } else if (now - since > std::chrono::milliseconds(50)) {
        // Set again every 2 ms while the count stands still. If it lands just as a new run begins,
        // that run may end in a fault, which the test accepts.
        owner.stop = true;
      }
    }
  });

  int counts[3] = {0, 0, 0};
  constexpr int kRuns = 3000;
  for (int run = 0; run < kRuns; ++run) {
    DsCode code = gen.Procedure();
    CByteArray bytes;
    bytes.Copy(code.Bytes());
    if (run % 3 == 1) {
      // The new length runs from 0 to the full size, so empty and uncut code both occur.
      bytes.SetSize(static_cast<int>(gen.Below(static_cast<std::uint32_t>(bytes.GetSize()) + 1)));  // cut
    } else if (run % 3 == 2 && bytes.GetSize() > 0) {
      for (int k = 0; k < 3; ++k) bytes[static_cast<int>(gen.Below(static_cast<std::uint32_t>(bytes.GetSize())))] ^= 0xFF;
    }
    // Cleared before the counter moves, or a stop meant for the last run would end this one at its
    // first jump or call.
    owner.stop = false;
    owner.waits.clear();
    generation.fetch_add(1);
    const int result = owner.Run(bytes);
    ASSERT_TRUE(result == DEVSCRIPT_DONE || result == DEVSCRIPT_FAULT || result == 0) << run << ": " << result;
    counts[result == DEVSCRIPT_DONE ? 0 : (result == DEVSCRIPT_FAULT ? 1 : 2)]++;
  }
  done = true;
  // The thread uses this function's locals by reference, so it must end before they do.
  watchdog.join();
  // The generator reaches both ends of a run.
  EXPECT_GT(counts[0], 0);
  // Without both results the generator would be exercising just one side of the engine.
  EXPECT_GT(counts[1], 0);
}

}  // namespace
