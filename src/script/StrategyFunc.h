// CStrategyFunc: the base of every function of a strategy row, and the
// factory that makes a function from its type code in the strategy entry.
#pragma once

#include <cstdint>
#include <memory>

#include "script/ScriptResults.h"

class CByteStream;
class CStrategyRun;
class CThreadStrategy;

// Function type codes.
constexpr std::int32_t STGY_FUNC_SPC = 0x10002;
constexpr std::int32_t STGY_FUNC_ADDIN = 0x10003;
constexpr std::int32_t STGY_FUNC_CALL_STGY = 0x10004;
constexpr std::int32_t STGY_FUNC_COUNTER = 0x10005;
constexpr std::int32_t STGY_FUNC_DEV = 0x10006;
constexpr std::int32_t STGY_FUNC_EXIT = 0x10007;
constexpr std::int32_t STGY_FUNC_PROC = 0x10008;
constexpr std::int32_t STGY_FUNC_SND = 0x10009;
constexpr std::int32_t STGY_FUNC_SVR = 0x1000A;
constexpr std::int32_t STGY_FUNC_TIMER = 0x1000B;
constexpr std::int32_t STGY_FUNC_WND = 0x1000C;
constexpr std::int32_t STGY_FUNC_DATA = 0x1000D;
constexpr std::int32_t STGY_FUNC_PROG = 0x1000E;

class CStrategyFunc {
public:
  CStrategyFunc() = default;
  virtual ~CStrategyFunc() = default;
  CStrategyFunc(const CStrategyFunc&) = delete;
  CStrategyFunc& operator=(const CStrategyFunc&) = delete;

  // Told which strategy thread runs the block; the base does nothing.
  virtual void SetThread(CThreadStrategy* thread);
  // Reads the function's own data after its type code; the base reads
  // nothing.
  virtual void LoadFromStream(CByteStream& stream);
  // Writes the continue flag (1 go on with the block, 0 stop it) and answers
  // a result code; a non-zero code ends the block's evaluation. The base goes
  // on.
  virtual ScriptResult Execute(CStrategyRun& run, std::int32_t& continueFlag);
};

// Code 0x10002: does nothing; no data.
class CStrategyFuncSpc final : public CStrategyFunc {};

// A new function for a code of the table above; none for any other code.
std::unique_ptr<CStrategyFunc> CreateStrategyFunc(std::int32_t code);
