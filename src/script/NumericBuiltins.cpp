#include "script/NumericBuiltins.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "script/BuiltinTable.h"

namespace {

class CProcessRandom final : public IScriptRandom {
public:
  int Next() override { return std::rand() & 0x7FFF; }
};

// Float functions: one float in, computed in double precision, one float out.
template <double (*F)(double)>
BuiltinResult FloatFunction(CBuiltinCall& call) {
  const double x = call.PopFloat();
  call.PushFloat(static_cast<float>(F(x)));
  return BUILTIN_DONE;
}

double Atan(double x) { return std::atan(x); }
double Cos(double x) { return std::cos(x); }
double Sin(double x) { return std::sin(x); }
double Tan(double x) { return std::tan(x); }
double Exp(double x) { return std::exp(x); }
double Log(double x) { return std::log(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Abs(double x) { return std::fabs(x); }
// 1 above zero, 0 at zero (either sign), -1 otherwise (NaN included).
double Sign(double x) { return x > 0.0 ? 1.0 : (x == 0.0 ? 0.0 : -1.0); }

// A one-float function as a leaf the run loop may compute on the top cell.
template <double (*F)(double)>
void RegisterFloat(CBuiltinTable& table, std::int32_t number) {
  table.RegisterFloatLeaf(number, FloatFunction<F>, F);
}

// Bit functions on 32-bit words; bit numbers and shift counts modulo 32.
std::uint32_t BitAnd(std::uint32_t a, std::uint32_t b) { return a & b; }
std::uint32_t BitOr(std::uint32_t a, std::uint32_t b) { return a | b; }
std::uint32_t BitXor(std::uint32_t a, std::uint32_t b) { return a ^ b; }
std::uint32_t BitClear(std::uint32_t v, std::uint32_t bit) { return v & ~(1u << (bit & 31u)); }
std::uint32_t BitSet(std::uint32_t v, std::uint32_t bit) { return v | (1u << (bit & 31u)); }
std::uint32_t BitTest(std::uint32_t v, std::uint32_t bit) { return (v >> (bit & 31u)) & 1u; }
std::uint32_t BitLShift(std::uint32_t v, std::uint32_t n) { return v << (n & 31u); }
std::uint32_t BitRShift(std::uint32_t v, std::uint32_t n) { return v >> (n & 31u); }

template <std::uint32_t (*F)(std::uint32_t, std::uint32_t)>
BuiltinResult BitFunction(CBuiltinCall& call) {
  const auto b = static_cast<std::uint32_t>(call.PopInt());
  const auto a = static_cast<std::uint32_t>(call.PopInt());
  call.PushInt(static_cast<std::int32_t>(F(a, b)));
  return BUILTIN_DONE;
}

BuiltinResult BitNot(CBuiltinCall& call) {
  const auto a = static_cast<std::uint32_t>(call.PopInt());
  call.PushInt(static_cast<std::int32_t>(~a));
  return BUILTIN_DONE;
}

// Rand(a, b): low + r * (high - low) / 32767 with r from 0 to 32767, so both
// bounds can come out; equal bounds span low to low + 1.
BuiltinResult Rand(CBuiltinCall& call) {
  const float b = call.PopFloat();
  const float a = call.PopFloat();
  const double low = a < b ? a : b;
  double high = a < b ? b : a;
  if (high == low) high = low + 1.0;
  const int r = static_cast<IScriptRandom*>(call.context)->Next();
  call.PushFloat(static_cast<float>(low + r * (high - low) / 32767.0));
  return BUILTIN_DONE;
}

}  // namespace


IScriptRandom& ProcessScriptRandom() {
  static CProcessRandom random;
  return random;
}

void RegisterNumericBuiltins(CBuiltinTable& table, IScriptRandom& random) {
  RegisterFloat<Atan>(table, 0);
  RegisterFloat<Cos>(table, 1);
  RegisterFloat<Sin>(table, 2);
  RegisterFloat<Tan>(table, 3);
  RegisterFloat<Exp>(table, 4);
  RegisterFloat<Log>(table, 5);
  RegisterFloat<Sqrt>(table, 6);
  RegisterFloat<Abs>(table, 7);
  RegisterFloat<Sign>(table, 8);
  table.RegisterLeaf(88, BitFunction<BitAnd>);
  table.RegisterLeaf(89, BitFunction<BitOr>);
  table.RegisterLeaf(90, BitFunction<BitXor>);
  table.RegisterLeaf(91, BitNot);
  table.RegisterLeaf(92, BitFunction<BitClear>);
  table.RegisterLeaf(93, BitFunction<BitSet>);
  table.RegisterLeaf(94, BitFunction<BitTest>);
  table.RegisterLeaf(95, BitFunction<BitLShift>);
  table.RegisterLeaf(96, BitFunction<BitRShift>);
  table.Register(109, Rand, &random);
}
