// CStrategyConn: the base of every condition of a strategy row, and the
// factory that makes a condition from its type code in the strategy entry.
#pragma once

#include <cstdint>
#include <memory>

#include "script/ScriptResults.h"

class CByteStream;
class CStrategyRun;

// Condition type codes.
constexpr std::int32_t STGY_CONN_SPC = 0x20002;   // always true, no data
constexpr std::int32_t STGY_CONN_DATA = 0x20003;  // data-object condition
constexpr std::int32_t STGY_CONN_IF = 0x20004;    // expression condition

class CStrategyConn {
public:
  CStrategyConn() = default;
  virtual ~CStrategyConn() = default;
  CStrategyConn(const CStrategyConn&) = delete;
  CStrategyConn& operator=(const CStrategyConn&) = delete;

  // Reads the condition's own data after its type code; the base reads
  // nothing.
  virtual void LoadFromStream(CByteStream& stream);
  // Writes the result flag (1 holds, 0 does not) and answers a result code;
  // a non-zero code ends the block's evaluation. The base holds.
  virtual ScriptResult Evaluate(CStrategyRun& run, std::int32_t& result);
};

// Code 0x20002: holds always; no data.
class CStrategyConnSpc final : public CStrategyConn {};

// A new condition for a code of the table above; none for any other code.
std::unique_ptr<CStrategyConn> CreateStrategyConn(std::int32_t code);
