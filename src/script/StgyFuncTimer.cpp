/*
 * Advances strategy timers and counters once per tick and drives their value and output objects.
 * LoadFromStream reads the settings and then joins the tick list, after which DoTick does the work
 * until the destructor leaves the list. In a tick the measured value is updated first, then
 * written to its object, then reset, and the output comes last. An expression or source read that
 * fails ends the tick early, keeping what was changed up to there.
 */
#include "script/StgyFuncTimer.h"

#include <algorithm>

#include "os/CString.h"
#include "os/Clock.h"
#include "script/ScriptValue.h"
#include "script/StgyDataAccess.h"
#include "script/StgyExpr.h"
#include "script/StgyStream.h"
#include "script/StrategyContext.h"

namespace {

// Evaluates an expression and truncates it toward zero.
ScriptResult EvalTruncated(const CStrategyContext& context, const CByteArray& code, std::int32_t& value) {
  float f = 1.0f;
  const ScriptResult r = stgy::EvalFloat(*context.engine, code, f);
  // On failure value keeps its former content. Truncation also decides conditions: 0.5 becomes 0
  // and counts as not met.
  if (r == SCRIPT_OK) value = TruncToInt32(f);
  return r;
}

// Sets the value as an integer, or as a float when the object takes no
// integer.
void SetNumber(const CStrategyContext& context, std::int32_t id, float value) {
  // For 12.7 an integer object gets 12, and one that refuses integers gets 12.7. A failure of the
  // float write is not reported, so the tick goes on.
  if (context.data->SetIntValue(id, TruncToInt32(value)) != 0) context.data->SetFloatValue(id, value);
}

}  // namespace

// --- CStgyFuncTimer ------------------------------------------------------------

CStgyFuncTimer::CStgyFuncTimer() : m_lastTick(GetTickCount()) {}

// Done here and not left to the base class: by then the members DoTick uses would be destroyed and
// its override gone.
CStgyFuncTimer::~CStgyFuncTimer() { LeaveList(); }

void CStgyFuncTimer::LoadFromStream(CByteStream& stream) {
  stgy::ReadBlock(stream, m_preset);
  stgy::ReadBlock(stream, m_runCondition);
  stgy::ReadBlock(stream, m_resetCondition);
  m_elapsedId = stgy::ReadInt(stream);
  m_outputId = stgy::ReadInt(stream);
  m_reserved = stgy::ReadInt(stream);
  m_hasPreset = !m_preset.IsEmpty();
  m_hasRun = !m_runCondition.IsEmpty();
  m_hasReset = !m_resetCondition.IsEmpty();
  m_lastOutput = -1;
  // Comes last because a strategy thread may tick the object as soon as it is listed.
  JoinList(g_TimerFuncs);
}

ScriptResult CStgyFuncTimer::DoTick(const CStrategyContext& context) {
  const std::uint32_t now = GetTickCount();
  bool runs = true;
  if (m_hasRun) {
    std::int32_t run = 0;
    const ScriptResult r = EvalTruncated(context, m_runCondition, run);
    // Leaves m_lastTick unchanged, so the next tick that succeeds and runs also adds the time
    // since the last good one.
    if (r != SCRIPT_OK) return r;
    runs = run != 0;
  }
  if (runs) {
    // A wrapped tick count adds the ticks to the end of the 32-bit range.
    const std::uint64_t passed = now >= m_lastTick ? now - m_lastTick : (0xFFFFFFFFu - m_lastTick) + std::uint64_t{now};
    // The sum is formed in 64 bits and cannot wrap before it is capped: 65534900 + 250 gives
    // 65535000.
    m_elapsedMs = static_cast<std::uint32_t>(std::min<std::uint64_t>(m_elapsedMs + passed, kMaxElapsedMs));
  }
  // Moved on even while the run condition is 0, so that paused time is not added when the timer
  // runs again.
  m_lastTick = now;
  m_elapsedMs = std::min(m_elapsedMs, kMaxElapsedMs);

  if (m_hasPreset) {
    float seconds = 1.0f;
    const ScriptResult r = stgy::EvalFloat(*context.engine, m_preset, seconds);
    if (r != SCRIPT_OK) return r;
    m_presetMs = TruncToInt32(static_cast<double>(seconds) * 1000.0);
  }
  // Written before any reset below, so the object shows the time reached and drops to 0 one tick
  // later at the earliest.
  if (m_elapsedId >= 0) SetNumber(context, m_elapsedId, static_cast<float>(m_elapsedMs) / 1000.0f);

  if (m_hasReset) {
    std::int32_t reset = 0;
    const ScriptResult r = EvalTruncated(context, m_resetCondition, reset);
    if (r != SCRIPT_OK) return r;
    if (reset != 0) m_elapsedMs = 0;
  } else {
    // Without a reset condition the timer restarts by itself at its preset.
    float seconds = 1.0f;
    const ScriptResult r = stgy::EvalFloat(*context.engine, m_preset, seconds);
    if (r != SCRIPT_OK) return r;
    if (static_cast<float>(m_elapsedMs) / 1000.0f >= seconds) m_elapsedMs = 0;
  }

  std::int32_t output = 0;
  // Strictly greater: with a reset condition and a preset of 2 s, 2000 ms gives 0 and 2001 ms
  // gives 1. The signed 64-bit comparison keeps a negative preset below every elapsed time.
  if (m_hasPreset && m_presetMs != 0) output = static_cast<std::int64_t>(m_elapsedMs) > m_presetMs ? 1 : 0;
  WriteOutput(context, m_outputId, output);
  return SCRIPT_OK;
}

// --- CStgyFuncCounter ----------------------------------------------------------

CStgyFuncCounter::~CStgyFuncCounter() { LeaveList(); }

void CStgyFuncCounter::LoadFromStream(CByteStream& stream) {
  stgy::ReadBlock(stream, m_resetCondition);
  stgy::ReadBlock(stream, m_preset);
  m_sourceId = stgy::ReadInt(stream);
  m_sourceKind = stgy::ReadInt(stream);
  m_countId = stgy::ReadInt(stream);
  m_mode = stgy::ReadInt(stream);
  m_outputId = stgy::ReadInt(stream);
  m_reserved = stgy::ReadInt(stream);
  m_count = 0;
  m_presetCount = 0;
  // No reading yet: -1 keeps the first 0 or 1 of an edge source from looking like an edge.
  m_lastSource = -1;
  m_lastEdge = 0;
  m_hasPreset = !m_preset.IsEmpty();
  m_hasReset = !m_resetCondition.IsEmpty();
  m_countValid = m_countId >= 0;
  m_lastOutput = -1;
  JoinList(g_CounterFuncs);
}

ScriptResult CStgyFuncCounter::DoTick(const CStrategyContext& context) {
  if (m_hasPreset) {
    const ScriptResult r = EvalTruncated(context, m_preset, m_presetCount);
    if (r != SCRIPT_OK) return r;
  }
  if (m_sourceId >= 0) {
    const ScriptResult r = CountSource(context);
    if (r != SCRIPT_OK) return r;
  }
  if (m_countValid) SetNumber(context, m_countId, static_cast<float>(m_count));
  if (m_hasReset) {
    std::int32_t reset = 0;
    const ScriptResult r = EvalTruncated(context, m_resetCondition, reset);
    if (r != SCRIPT_OK) return r;
    if (reset != 0) m_count = 0;
    else m_count = std::min(m_count, kMaxHeldCount);
  }
  std::int32_t output = 0;
  // With preset 3 and a reset condition, the third pulse writes 3, sets the output and clears the
  // count; the next tick writes 0 and clears the output. Without a reset condition the count runs
  // on and the output stays 1. A preset of 0 disables the output.
  if (m_presetCount != 0 && m_sourceId >= 0 && m_count >= static_cast<std::uint32_t>(m_presetCount)) {
    output = 1;
    if (m_hasReset) m_count = 0;
  }
  WriteOutput(context, m_outputId, output);
  return SCRIPT_OK;
}

ScriptResult CStgyFuncCounter::CountSource(const CStrategyContext& context) {
  IStgyDataAccess& data = *context.data;
  if (m_sourceKind == kSourceEdges) {
    std::int32_t value = 0;
    const ScriptResult r = data.GetIntValue(m_sourceId, value);
    if (r != SCRIPT_OK) return r;
    const bool rise = m_lastSource == 0 && value == 1;
    const bool fall = m_lastSource == 1 && value == 0;
    // Reads m_lastEdge before it is updated below, so the paired modes see the previous edge. In
    // rise-then-fall mode the readings 0, 1, 0 count once, at the last 0, while 1, 0 at the start
    // count nothing.
    if ((m_mode == kModeRise && rise) || (m_mode == kModeFall && fall) ||
        (m_mode == kModeRiseThenFall && fall && m_lastEdge == 1) ||
        (m_mode == kModeFallThenRise && rise && m_lastEdge == -1)) {
      ++m_count;
    }
    m_lastSource = value;
    if (rise) m_lastEdge = 1;
    if (fall) m_lastEdge = -1;
    return SCRIPT_OK;
  }
  if (m_sourceKind == kSourceAlarms && m_mode == 0) {
    std::uint32_t bits = 0;
    ScriptResult r = data.GetAlarmBits(m_sourceId, bits);
    // Without alarm bits the stored count stays as it is, so a change made meanwhile is noticed
    // once bits are set.
    if (r != SCRIPT_OK || bits == 0) return r;
    std::int32_t alarms = 0;
    r = data.GetAlarmCount(m_sourceId, alarms);
    if (r != SCRIPT_OK) return r;
    if (alarms != m_lastSource) {
      m_lastSource = alarms;
      ++m_count;
    }
    return SCRIPT_OK;
  }
  if (m_sourceKind == kSourceEvents && m_mode == 1) {
    CString text;
    std::int32_t changes = 0;
    const ScriptResult r = data.GetEventValue(m_sourceId, text, changes);
    if (r != SCRIPT_OK) return r;
    // Compares for difference only: several changes between two ticks add 1, and the first reading
    // already counts because it differs from -1.
    if (changes != m_lastSource) {
      m_lastSource = changes;
      ++m_count;
    }
  }
  return SCRIPT_OK;
}
