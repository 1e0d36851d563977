// The set-point curve's side of its run: the curve registers under its run
// name with the run manager of the run that its owner's run context leads
// to (IPlanRunManagerSource), reads the run's
// state, starts and stops it and switches its output. Between runs there is
// no manager and every call here does nothing (or answers "not found").
//
// The link is the manager's owner of the entry: the manager's tick (on its
// own thread) only sets the redraw request, which the curve's update takes
// on the UI thread. Everything else runs on the UI thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "curves/PlanRunManager.h"
#include "os/CString.h"

class CDrawObj;
class CPlanProfileSet;
struct CRunContext;

struct PlanRunInfo {
  std::int32_t Running = 0;
  std::int32_t Output = 0;
  std::int64_t Start = 0;  // whole seconds
  std::int32_t StartMs = 0;
  std::int32_t Elapsed = 0;
};

class CPlanCurveRun final : public IPlanRunOwner {
public:
  // The owner's run context leads to the manager; without an owner there
  // is none.
  explicit CPlanCurveRun(const CDrawObj* owner = nullptr) : m_pOwner(owner) {}
  // Leaves the run going without an owner.
  ~CPlanCurveRun() override;
  CPlanCurveRun(const CPlanCurveRun&) = delete;
  CPlanCurveRun& operator=(const CPlanCurveRun&) = delete;

  // The manager of the context's current run, or none.
  static CPlanRunManager* Manager(const CRunContext* run);
  // The run name: object name and key suffix joined by "_".
  static CString RunName(const CString& objectName, const CString& suffix);

  // Registers (or finds) the entry of the run name; false without a manager.
  bool Register(const CString& runName, std::int32_t periodMs);
  std::int32_t Key() const { return m_key; }
  void Detach();

  // true with the entry's state when the manager finds the entry.
  bool GetInfo(PlanRunInfo& info) const;

  enum class Switch { kNothing, kStopped, kStarted };
  // Starts the current recipe of the set (only with a valid current recipe)
  // or stops the run; nothing when the entry is missing or already in that
  // state.
  Switch SetRunning(int on, const CPlanProfileSet& profiles);
  // Switches the output when it differs; true when it was asked to.
  bool SetOutputOn(int on);
  // Gives the running entry a copy of the recipe.
  void SetRecipe(const CPlanRecipe& recipe);
  void SetPeriod(std::int32_t periodMs);

  // The confirmations of the status strip. Each asks with a Yes/No box and
  // acts only on Yes; while a box is up (the view's timers go on calling the
  // curve) a second prompt is refused and answers kNothing / false.
  Switch ConfirmRunSwitch(const CPlanProfileSet& profiles);
  bool ConfirmOutputSwitch();
  bool IsPrompting() const { return m_prompting; }

  // IPlanRunOwner, called on the manager's thread.
  void RequestRedraw() override { m_redraw.store(true); }
  void SetRedrawRequest() { m_redraw.store(true); }
  // The request, cleared.
  bool TakeRedrawRequest() { return m_redraw.exchange(false); }
  bool PeekRedrawRequest() const { return m_redraw.load(); }

private:
  CPlanRunManager* Manager() const;

  const CDrawObj* m_pOwner;
  std::int32_t m_key = -1;
  std::atomic<bool> m_redraw{false};
  bool m_prompting = false;
};
