// The device-script built-in table: each family names the numbers it serves,
// and the table is laid out from that list at compile time as a flat array
// indexed by number. A number named twice stops the build.
#include "devscript/DevScriptBuiltinTable.h"

#include <array>

#include "devscript/DevScriptDeviceBuiltins.h"
#include "devscript/DevScriptFirstStage.h"

namespace {

using namespace devscript;

// Numbers 0 .. kDirectCount - 1 are held directly; 800 and 801 beside them.
constexpr std::uint32_t kDirectCount = 341;
// Held outside the array, since reaching 801 by index would take 802 slots instead of 341. The
// value must stay at or above kDirectCount: DevScriptBuiltinOf tries the array first and would
// otherwise never get to this comparison.
constexpr std::uint32_t kSaveRetained = 800;
constexpr std::uint32_t kFlushStorage = 801;

// The later families under the table's one signature.
int TimeFamily(CDevScriptEngine&, std::uint32_t n, CScriptStack& stack, CScriptTemps&) {
  // The table stores plain function pointers, which must match DevScriptBuiltinFn exactly, so a
  // family with fewer parameters needs a wrapper. The unused arguments are dropped and the result
  // code passes back unchanged.
  return CallTimeBuiltin(n, stack);
}
int DisabledFamily(CDevScriptEngine&, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps) {
  return CallDisabledBuiltin(n, stack, temps);
}
int ChannelFamily(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps&) {
  return CallChannelBuiltin(engine, n, stack);
}
int DataFamily(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps&) {
  return CallDataBuiltin(engine, n, stack);
}
int ArrayFamily(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps&) {
  return CallArrayBuiltin(engine, n, stack);
}
int ByteFieldFamily(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps) {
  // The family chooses again by n and answers 1 for a number it has no case for, so a number added
  // to its rows below also needs a case in the family itself.
  return CallByteFieldBuiltin(engine, n, stack, temps);
}
int TextFamily(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps& temps) {
  return CallTextBuiltin(engine, n, stack, temps);
}
int PortFamily(CDevScriptEngine& engine, std::uint32_t n, CScriptStack& stack, CScriptTemps&) {
  return CallPortBuiltin(engine, n, stack);
}

// Numbers first to last (inclusive) served by fn in the stage.
struct Registration {
  // A single number has first equal to last. With first above last the row would cover nothing,
  // and the build would not notice.
  std::uint16_t first;
  std::uint16_t last;
  DevScriptStage stage;
  DevScriptBuiltinFn fn;
};

constexpr DevScriptStage kFirst = DevScriptStage::kFirst;
constexpr DevScriptStage kSecond = DevScriptStage::kSecond;
constexpr DevScriptStage kThird = DevScriptStage::kThird;

// Rows may stand in any order, because BuildTable places each one by number. Numbers in no row
// (142 to 178, 212, 213 and 302 to 319) keep the empty entry: stage kNone and a null function.
constexpr Registration kRegistrations[] = {
    // The engine's own: mathematics, texts, bits, files, the clock, and the
    // numbers that mean nothing on a device thread (fixed results).
    {0, 8, kFirst, CallMathBuiltin},
    {9, 10, kFirst, CallCutTextBuiltin},
    {11, 11, kFirst, CallTextLengthBuiltin},
    {12, 12, kFirst, CallCutTextBuiltin},
    {13, 17, kFirst, CallChangeTextBuiltin},
    {18, 18, kFirst, CallCompareTextBuiltin},
    {19, 19, kFirst, CallTextToNumberBuiltin},
    {20, 20, kFirst, CallNumberToTextBuiltin},
    {21, 53, kFirst, CallFixedBuiltin},
    {54, 54, kFirst, CallBeepBuiltin},
    {55, 55, kFirst, CallSleepBuiltin},
    {56, 57, kFirst, CallFixedBuiltin},
    {58, 58, kFirst, CallWaitUntilBuiltin},
    {59, 60, kFirst, CallFixedBuiltin},
    {61, 61, kFirst, CallSetClockBuiltin},
    {62, 63, kFirst, CallFixedBuiltin},
    {64, 64, kFirst, CallFormatBuiltin},
    {65, 65, kFirst, CallFindTextBuiltin},
    {66, 81, kFirst, CallFixedBuiltin},
    {82, 82, kFirst, CallTextToNumberBuiltin},
    {83, 87, kFirst, CallFixedBuiltin},
    {88, 96, kFirst, CallBitBuiltin},
    {97, 99, kFirst, CallNumberToTextBuiltin},
    {100, 103, kFirst, CallTextToNumberBuiltin},
    {104, 104, kFirst, CallNumberToTextBuiltin},
    {105, 106, kFirst, CallFixedBuiltin},
    {107, 107, kFirst, CallFormatBuiltin},
    {108, 108, kFirst, CallFixedBuiltin},
    {109, 109, kFirst, CallRandomBuiltin},
    {110, 112, kFirst, CallFileBuiltin},
    {113, 122, kFirst, CallFixedBuiltin},
    {123, 123, kFirst, CallWindowTestBuiltin},
    {124, 125, kFirst, CallTimeTextBuiltin},
    {181, 181, kFirst, CallFixedBuiltin},
    {215, 216, kFirst, CallFixedBuiltin},
    // Second stage: calendar and span parts, the clock, system figures, and
    // main-engine numbers disabled on a device.
    {126, 141, kSecond, TimeFamily},
    {179, 179, kSecond, TimeFamily},
    {180, 180, kSecond, DisabledFamily},
    {182, 209, kSecond, DisabledFamily},
    {210, 211, kSecond, TimeFamily},
    {214, 214, kSecond, DisabledFamily},
    {217, 225, kSecond, DisabledFamily},
    // Third stage: the device families.
    {226, 226, kThird, ChannelFamily},
    {227, 228, kThird, PortFamily},
    {229, 229, kThird, DisabledFamily},
    {230, 231, kThird, ChannelFamily},
    {232, 232, kThird, ArrayFamily},
    {233, 238, kThird, ByteFieldFamily},
    {239, 245, kThird, ArrayFamily},
    {246, 248, kThird, PortFamily},
    {249, 249, kThird, DisabledFamily},
    {250, 252, kThird, DataFamily},
    {253, 256, kThird, ByteFieldFamily},
    {257, 260, kThird, DisabledFamily},
    {261, 265, kThird, PortFamily},
    {266, 266, kThird, DisabledFamily},
    {267, 267, kThird, PortFamily},
    {268, 270, kThird, DisabledFamily},
    {271, 271, kThird, TextFamily},
    {272, 280, kThird, ChannelFamily},
    {281, 283, kThird, TextFamily},
    {284, 284, kThird, DisabledFamily},
    {285, 289, kThird, TextFamily},
    {290, 290, kThird, ByteFieldFamily},
    {291, 291, kThird, TextFamily},
    {292, 300, kThird, ByteFieldFamily},
    {301, 301, kThird, PortFamily},
    {320, 337, kThird, PortFamily},
    {338, 340, kThird, DataFamily},
};

using Table = std::array<DevScriptBuiltinEntry, kDirectCount>;

constexpr Table BuildTable() {
  Table table{};
  for (const Registration& r : kRegistrations) {
    // The counter is wider than the 16-bit bounds, so the inclusive test ends even for a last of
    // 65535, where a 16-bit counter would wrap to 0.
    for (std::uint32_t n = r.first; n <= r.last; ++n) {
      // A throw reached during constant evaluation is a compile error. The range test comes first
      // so that table[n] is not read past its end. A filled slot shows as a non-null fn: a new row
      // 140 to 142 would stop at 140, already taken by 126 to 141.
      if (n >= kDirectCount || table[n].fn != nullptr) throw "built-in number outside the table or named twice";
      table[n] = DevScriptBuiltinEntry{r.stage, r.fn};
    }
  }
  return table;
}

// constexpr forces BuildTable to run in the compiler; as an ordinary variable, a bad row could
// fail at program start instead.
constexpr Table kTable = BuildTable();
// These two entries bypass BuildTable, so its check for duplicates does not cover them.
constexpr DevScriptBuiltinEntry kSaveRetainedEntry{kFirst, CallSaveRetainedBuiltin};
constexpr DevScriptBuiltinEntry kFlushStorageEntry{kFirst, CallFlushStorageBuiltin};
constexpr DevScriptBuiltinEntry kNoEntry{};

}  // namespace

// The reference is to a constant with static storage, so callers may keep it. They must test fn or
// stage before calling, since an unserved number yields a null function.
const DevScriptBuiltinEntry& DevScriptBuiltinOf(std::uint32_t n) {
  // n is unsigned, so one comparison bounds it. A gap such as 150 returns its empty slot here,
  // equal in content to kNoEntry.
  if (n < kDirectCount) return kTable[n];
  if (n == kSaveRetained) return kSaveRetainedEntry;
  if (n == kFlushStorage) return kFlushStorageEntry;
  return kNoEntry;
}
