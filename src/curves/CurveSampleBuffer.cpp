#include "curves/CurveSampleBuffer.h"

#include "controls/CtrlSupport.h"
#include "script/ScriptArrays.h"

namespace {
constexpr std::int32_t kMaxHeld = CurveSampleBuffer::kSlots - 1;
}  // namespace


CurveSampleBuffer::CurveSampleBuffer(const CRunContext* run, std::int32_t mode, float span, const CByteArray& xCode,
                                     const CByteArray (&penCode)[kPens])
    : m_fStep(span / 280.0f), m_nMode(mode), m_pRun(run) {
  if (mode != 0) m_xCode = xCode;
  for (int k = 0; k < kPens; ++k) {
    if (penCode[k].GetSize() <= 0) continue;
    m_penCode[k] = penCode[k];
    m_pPenSamples[k] = std::make_unique<std::array<float, kSlots>>();
    m_pPenSamples[k]->fill(0.0f);
  }
}

std::int32_t CurveSampleBuffer::LastIndex() const {
  if (m_nHead < 0) return -1;
  return m_nHead == 0 ? kSlots - 1 : m_nHead - 1;
}

bool CurveSampleBuffer::EvalX(float& x) const {
  if (m_xCode.GetSize() <= 0) return false;
  return ctrl::EvalFloat(m_pRun, m_xCode, x);
}

bool CurveSampleBuffer::IsDue(std::int64_t steadyMs, bool hasX, float x) const {
  const std::int32_t n = LastIndex();
  if (IsTimeMode()) return static_cast<double>(steadyMs - m_nNewestSteadyMs) / 1000.0 >= m_fStep;
  // An X value that did not evaluate stores nothing.
  if (!hasX) return false;
  return x < m_fLastX || XAt(n) + m_fStep < x;
}

void CurveSampleBuffer::Store(std::int32_t i, std::int32_t time, std::int32_t milliseconds, bool hasX, float x) {
  if (IsTimeMode()) {
    // A time before the newest sample's: the calendar clock went back, and
    // the samples before would lie ahead of this one on the time axis.
    const std::int32_t n = LastIndex();
    if (n >= 0 && time < TimeAt(n)) m_nTail = i;
    SetTimeAt(i, time);
    m_arrMillis[Slot(i)] = milliseconds & 0xFFFF;
  } else {
    // A failed X keeps the last one: no new run starts.
    const float value = hasX ? x : m_fLastX;
    SetXAt(i, value);
    if (value < m_fLastX) m_nTail = i;
    m_fLastX = value;
  }
  for (int k = 0; k < kPens; ++k) {
    if (!m_pPenSamples[k]) continue;
    // A pen that does not evaluate takes 0.
    float v = 0.0f;
    ctrl::EvalFloat(m_pRun, m_penCode[k], v);
    (*m_pPenSamples[k])[Slot(i)] = v;
  }
}

void CurveSampleBuffer::AdvanceHead() {
  m_nHead = (m_nHead + 1) % kSlots;
  if (m_nHead == m_nTail) m_nTail = (m_nTail + 1) % kSlots;
}

void CurveSampleBuffer::Sample(std::int32_t time, std::int32_t milliseconds, std::int64_t steadyMs) {
  if (m_bActive == 0) return;
  float x = m_fLastX;
  const bool hasX = !IsTimeMode() && EvalX(x);
  if (m_nHead < 0) {
    Store(0, time, milliseconds, hasX, x);
    m_nHead = 1;
    m_nTail = 0;
    m_nNewestSteadyMs = steadyMs;
    return;
  }
  if (!IsDue(steadyMs, hasX, x)) return;
  Store(m_nHead, time, milliseconds, hasX, x);
  AdvanceHead();
  m_nNewestSteadyMs = steadyMs;
}

void CurveSampleBuffer::Clear() {
  m_nHead = -1;
  m_nTail = -1;
  m_arrXValues.fill(0);
  for (auto& pen : m_pPenSamples)
    if (pen) pen->fill(0.0f);
}

void CurveSampleBuffer::AddPoint(float x, const float (&y)[kPens]) {
  if (IsTimeMode()) return;
  const std::int32_t n = LastIndex();
  if (n >= 0) {
    const double d = static_cast<double>(x) - XAt(n);
    if (d * d <= static_cast<double>(m_fStep) * m_fStep) return;
  }
  std::int32_t i = m_nHead;
  if (m_nHead < 0) {
    i = 0;
    m_nHead = 1;
    m_nTail = 0;
  } else {
    AdvanceHead();
  }
  SetXAt(i, x);
  if (x < m_fLastX) m_nTail = i;
  m_fLastX = x;
  for (int k = 0; k < kPens; ++k)
    if (m_pPenSamples[k]) (*m_pPenSamples[k])[Slot(i)] = y[k];
}

void CurveSampleBuffer::LoadFromArrays(const CScriptArrays* source, const std::int32_t (&arrays)[kArrays]) {
  const std::int32_t n = source ? source->GetArraySize(arrays[0]) : 0;
  if (n <= 0) return;
  // The ring holds 299 samples: a longer array gives its last 299.
  const std::int32_t count = n < kMaxHeld ? n : kMaxHeld;
  const std::int32_t first = n - count;
  m_nHead = count;
  m_nTail = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    SetXAt(i, source->GetArrayFloat(arrays[0], first + i));
    for (int k = 0; k < kPens; ++k)
      if (m_pPenSamples[k]) (*m_pPenSamples[k])[Slot(i)] = source->GetArrayFloat(arrays[k + 1], first + i);
  }
  // The X values are floats whatever the axis was, and the curve shows them
  // on an X axis from now on: a time axis would go on storing clock seconds
  // among them. The newest loaded X is the one the next point or sample is
  // compared with, so that the loaded run goes on instead of restarting.
  if (IsTimeMode()) m_nMode = 1;
  m_fLastX = XAt(count - 1);
}
