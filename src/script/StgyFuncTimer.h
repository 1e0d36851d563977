// The strategy timer (code 0x1000B) and counter (code 0x10005). Loading one
// appends it to g_TimerFuncs or g_CounterFuncs; every timer tick of every
// cyclic strategy thread ticks both lists. Executing the row itself does
// nothing but go on with the block.
#pragma once

#include <cstdint>

#include "os/Collections.h"
#include "script/StgyTickList.h"

// Measures how long its run condition has held; drives an elapsed-time object
// (seconds) and an output object (0 or 1).
class CStgyFuncTimer final : public CStgyTickFunc {
public:
  // The elapsed time never exceeds this.
  static constexpr std::uint32_t kMaxElapsedMs = 65535000u;

  CStgyFuncTimer();
  ~CStgyFuncTimer() override;

  void LoadFromStream(CByteStream& stream) override;

  std::uint32_t GetElapsedMs() const { return m_elapsedMs; }
  std::int32_t GetPresetMs() const { return m_presetMs; }

  // Members in stream order.
  CByteArray m_preset;         // seconds
  CByteArray m_runCondition;   // runs while not 0
  CByteArray m_resetCondition; // non-zero clears the elapsed time
  std::int32_t m_elapsedId = -1;
  std::int32_t m_outputId = -1;
  std::int32_t m_reserved = 0;

protected:
  ScriptResult DoTick(const CStrategyContext& context) override;

private:
  bool m_hasPreset = false;
  bool m_hasRun = false;
  bool m_hasReset = false;
  std::int32_t m_presetMs = 1000;
  std::uint32_t m_elapsedMs = 0;
  std::uint32_t m_lastTick;
};

// Counts edges, alarms or event changes of a source object; drives a count
// object and an output object (0 or 1).
class CStgyFuncCounter final : public CStgyTickFunc {
public:
  // Source kinds.
  static constexpr std::int32_t kSourceEdges = 1;
  static constexpr std::int32_t kSourceAlarms = 2;
  static constexpr std::int32_t kSourceEvents = 4;
  // Counting modes of the edge kind.
  static constexpr std::int32_t kModeRise = 2;
  static constexpr std::int32_t kModeFall = 3;
  static constexpr std::int32_t kModeRiseThenFall = 4;
  static constexpr std::int32_t kModeFallThenRise = 5;
  // A count held by a reset condition that stays 0 stops here.
  static constexpr std::uint32_t kMaxHeldCount = 65535u;

  CStgyFuncCounter() = default;
  ~CStgyFuncCounter() override;

  void LoadFromStream(CByteStream& stream) override;

  std::uint32_t GetCount() const { return m_count; }

  // Members in stream order.
  CByteArray m_resetCondition;
  CByteArray m_preset;
  std::int32_t m_sourceId = -1;
  std::int32_t m_sourceKind = 0;
  std::int32_t m_countId = -1;
  std::int32_t m_mode = 0;
  std::int32_t m_outputId = -1;
  std::int32_t m_reserved = 0;

protected:
  ScriptResult DoTick(const CStrategyContext& context) override;

private:
  ScriptResult CountSource(const CStrategyContext& context);

  std::uint32_t m_count = 0;
  std::int32_t m_presetCount = 0;
  std::int32_t m_lastSource = -1;
  std::int32_t m_lastEdge = 0;  // +1 rise, -1 fall
  bool m_hasPreset = false;
  bool m_hasReset = false;
  bool m_countValid = false;
};
