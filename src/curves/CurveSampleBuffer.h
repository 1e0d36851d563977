// CurveSampleBuffer: the recent history of one real-time curve, up to six
// pen values per sample against a time axis or an X value given by an
// expression, in a ring of 300 slots. Buffers live in the animation clock's
// registry by name, so that the history survives while the window that
// shows the curve is closed: the clock samples every registered buffer every
// 100 ms, and a curve that loads gets the registered buffer of its name when
// there is one. All storage is fixed at construction; sampling allocates
// nothing. UI thread only.
//
// Ring: after a sample is stored at slot Head, Head moves on by one (mod
// 300) and, when it then meets Tail, Tail moves on too; at most 299 samples
// are held. The newest sample is at LastIndex(); a curve walks backwards
// from the newest index it shows down to Tail, wrapping from 0 to 299.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "os/Collections.h"
#include "os/WinTypes.h"

class CScriptArrays;
struct CRunContext;

class CurveSampleBuffer {
public:
  static constexpr std::int32_t kSlots = 300;
  static constexpr int kPens = 6;
  // Arguments of LoadFromArrays: the X array and the six pen arrays.
  static constexpr int kArrays = 7;

  // mode 0 is the time axis, any other value an X axis from xCode (copied
  // only then); span is the curve's span (seconds or X units); pens with an
  // empty expression get no sample array. The expressions run on the engine
  // of the run context (not owned, it outlives the buffer); while no run is
  // on every expression fails.
  CurveSampleBuffer(const CRunContext* run, std::int32_t mode, float span, const CByteArray& xCode,
                    const CByteArray (&penCode)[kPens]);
  CurveSampleBuffer(const CurveSampleBuffer&) = delete;
  CurveSampleBuffer& operator=(const CurveSampleBuffer&) = delete;

  // Takes one sample when due: the first one at once into slot 0; then in
  // time mode once at least Step seconds passed since the newest sample, in
  // X mode when X went back or moved more than Step past the newest one.
  // time and milliseconds are the calendar time the sample is stamped with;
  // steadyMs is the clock's steady count (GetSteadyMilliseconds), on which
  // the time mode measures the Step, so that a calendar clock set back or
  // forth keeps the pace. A sample whose time lies before the newest one's
  // (the calendar clock was set back) starts a new run at its slot, as a
  // falling X does.
  void Sample(std::int32_t time, std::int32_t milliseconds, std::int64_t steadyMs);
  void SetActive(BYTE flag) { m_bActive = flag; }
  // Empties the history; the saved view and the active flag stay.
  void Clear();
  // One explicit point (X mode only); a point within one Step of the
  // newest X value is dropped.
  void AddPoint(float x, const float (&y)[kPens]);
  // Replaces the history with the contents of the source's script arrays
  // (X, pens 1..6); an empty X array, or no source, changes nothing. Longer arrays than the ring holds keep
  // their last 299 elements. The ring is on an X axis afterwards (a time
  // axis takes no more samples) and the newest loaded X is the last X.
  void LoadFromArrays(const CScriptArrays* source, const std::int32_t (&arrays)[kArrays]);
  // The slot of the newest sample, or -1.
  std::int32_t LastIndex() const;

  // A slot's X value: whole seconds in time mode, a float in X mode.
  std::int32_t TimeAt(std::int32_t i) const { return static_cast<std::int32_t>(m_arrXValues[Slot(i)]); }
  float XAt(std::int32_t i) const {
    float f;
    std::memcpy(&f, &m_arrXValues[Slot(i)], sizeof f);
    return f;
  }
  std::int32_t MillisAt(std::int32_t i) const { return m_arrMillis[Slot(i)]; }
  // A pen's sample array, null when the pen has none.
  const float* PenSamples(int pen) const {
    return pen >= 0 && pen < kPens && m_pPenSamples[pen] ? m_pPenSamples[pen]->data() : nullptr;
  }
  void SetTimeAt(std::int32_t i, std::int32_t t) { m_arrXValues[Slot(i)] = static_cast<std::uint32_t>(t); }
  void SetXAt(std::int32_t i, float x) { std::memcpy(&m_arrXValues[Slot(i)], &x, sizeof x); }

  // --- fields the curves read and the saved view they write back
  std::int32_t m_nSavedOrigin = -1;  // whole seconds, or float bits in X mode; -1 none
  float m_fSavedScale = -1.0f;
  std::int32_t m_nSavedShownIndex = -1;
  BYTE m_bActive = 1;
  float m_fLastX = 0.0f;
  float m_fStep = 0.0f;
  std::int32_t m_nMode = 0;
  CByteArray m_xCode;
  CByteArray m_penCode[kPens];
  std::int32_t m_nHead = -1;
  std::int32_t m_nTail = -1;

private:
  static std::size_t Slot(std::int32_t i) {
    return static_cast<std::size_t>(i >= 0 && i < kSlots ? i : 0);
  }
  bool IsTimeMode() const { return m_nMode == 0; }
  // The X value of the expression; false when it did not evaluate.
  bool EvalX(float& x) const;
  bool IsDue(std::int64_t steadyMs, bool hasX, float x) const;
  void Store(std::int32_t i, std::int32_t time, std::int32_t milliseconds, bool hasX, float x);
  void AdvanceHead();

  const CRunContext* m_pRun = nullptr;
  // The steady count when the newest time-mode sample was stored.
  std::int64_t m_nNewestSteadyMs = 0;
  std::array<std::uint32_t, kSlots> m_arrXValues{};
  std::array<std::int32_t, kSlots> m_arrMillis{};
  std::unique_ptr<std::array<float, kSlots>> m_pPenSamples[kPens];
};


class CString;

class ICurveSampleRegistry {
public:
  virtual ~ICurveSampleRegistry() = default;
  // The registered buffer of the name (ignoring case), the one passed in
  // being deleted; or the buffer passed in, registered, which takes its
  // first sample at once with the current time and millisecond 0.
  virtual CurveSampleBuffer* RegisterCurveSampleBuffer(const CString& name,
                                                       std::unique_ptr<CurveSampleBuffer> buffer) = 0;
};
