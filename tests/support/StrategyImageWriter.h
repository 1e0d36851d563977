// Writes "VEXO_STGY" byte images for tests, field by field as the strategy
// entry lays them out: integers as 32-bit little-endian words, texts and
// byte blocks as a 32-bit length and the bytes. Independent of the loader:
// every byte is written here from the entry's tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using StgyByteVector = std::vector<std::uint8_t>;

// Raw little-endian bytes.
class StgyBytes {
public:
  StgyBytes& Int(std::int32_t value);
  StgyBytes& Text(const std::string& text);
  StgyBytes& Block(const StgyByteVector& bytes);
  StgyBytes& Raw(const StgyByteVector& bytes);
  const StgyByteVector& Bytes() const { return m_bytes; }

private:
  StgyByteVector m_bytes;
};

// A condition, function or trigger: its type code and its own data.
struct StgyElement {
  std::int32_t code = 0;
  StgyByteVector data;
};

struct StgyRowSpec {
  bool hasConditions = false;
  std::vector<StgyElement> conditions;
  bool hasFunction = false;
  StgyElement function;
};

struct StgyBlockSpec {
  std::vector<StgyRowSpec> rows;
  std::string name;
  std::int32_t number = 0;
  std::int32_t enabled = 1;
};

// A row with conditions (none for an absent cell) and a function.
StgyRowSpec StgyRow(std::vector<StgyElement> conditions, StgyElement function);
// A row with an absent cell and the function.
StgyRowSpec StgyRowWithoutCell(StgyElement function);

class StrategyImageWriter {
public:
  StrategyImageWriter& AddBlock(StgyBlockSpec block);
  StrategyImageWriter& AddTrigger(StgyElement trigger);
  StgyByteVector Build() const;

private:
  std::vector<StgyBlockSpec> m_blocks;
  std::vector<StgyElement> m_triggers;
};

namespace stgyimg {

// Conditions.
StgyElement ConnSpc();
struct ConnDataSpec {
  StgyByteVector compare;
  std::int32_t dataId = -1;
  std::int32_t dataType = 1;
  std::int32_t selector = 1;
  std::int32_t valueTest = 0;
  std::int32_t thirdTest = 0;
  std::int32_t alarmTest = 0;
  std::int32_t reserved = 0;
  std::int32_t alarmKind = 0;
};
StgyElement ConnData(const ConnDataSpec& spec);
StgyElement ConnIF(std::int32_t mode, const StgyByteVector& expression);

// Functions.
StgyElement FuncSpc();
StgyElement FuncAddin();
StgyElement FuncExit();
StgyElement FuncProc();
StgyElement FuncSnd();
StgyElement FuncSvr();
StgyElement FuncCallStgy(std::int32_t number);
StgyElement FuncDev(const std::string& device, std::int32_t operation, std::int32_t argument, const std::string& text);
StgyElement FuncWnd(const std::vector<std::int32_t>& windows, const std::vector<std::int32_t>& flags,
                    const std::vector<std::string>& texts);
StgyElement FuncProg(const StgyByteVector& program);
struct FuncDataSpec {
  StgyByteVector value;
  StgyByteVector second;
  StgyByteVector limits[7];
  std::int32_t dataId = -1;
  std::int32_t dataType = 1;
  std::int32_t indirect = 0;
  std::int32_t assign = 0;
  std::int32_t reserved = 0;
  std::int32_t save = 0;
  std::int32_t acknowledge = 0;
  std::int32_t limitMask = 0;
  std::int32_t limitModes[7] = {};
};
StgyElement FuncData(const FuncDataSpec& spec);
StgyElement FuncTimer(const StgyByteVector& preset, const StgyByteVector& run, const StgyByteVector& reset,
                      std::int32_t elapsedId, std::int32_t outputId);
StgyElement FuncCounter(const StgyByteVector& reset, const StgyByteVector& preset, std::int32_t sourceId,
                        std::int32_t sourceKind, std::int32_t countId, std::int32_t mode, std::int32_t outputId);

// Triggers: the base members (trigger number, strategy number, kind,
// reserved), then the class's own data.
struct TriggerBase {
  std::int32_t number = 1;
  std::int32_t strategy = 0;
  std::int32_t kind = 0;
};
StgyElement TriggerUser(TriggerBase base);
StgyElement TriggerStart(TriggerBase base);
StgyElement TriggerEnd(TriggerBase base);
StgyElement TriggerKey(TriggerBase base, std::int32_t keyCode, std::uint32_t rightMask);
struct TriggerLoopSpec {
  std::int32_t mode = 0;
  std::int32_t unit = 0;
  std::int32_t period = 100;
  std::int32_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
StgyElement TriggerLoop(TriggerBase base, const TriggerLoopSpec& spec);
StgyElement TriggerEvent(TriggerBase base, const std::string& dataName, std::int32_t delay, std::int32_t eventKind);
StgyElement TriggerAlarm(TriggerBase base, std::int32_t dataId, std::int32_t groupFlag, std::int32_t state,
                         std::int32_t delay);
StgyElement TriggerInterrupt(TriggerBase base, std::int32_t interrupt);

}  // namespace stgyimg
