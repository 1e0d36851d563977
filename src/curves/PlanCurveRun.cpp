// The set-point curve's link to the run manager.
#include "curves/PlanCurveRun.h"

#include "curves/PlanProfileSet.h"
#include "curves/PlanDlgInput.h"
#include "graphics/DrawObj.h"
#include "graphics/RunContext.h"
#include "os/MessageBox.h"

namespace {

// Marks the link as prompting for as long as a box is up.
class PromptGuard {
public:
  // The destructor clears the flag on every way out of the scope, an exception included. Copying
  // is barred because a copy's destructor would clear the flag while the box is still up.
  explicit PromptGuard(bool& flag) : m_flag(flag) { m_flag = true; }
  ~PromptGuard() { m_flag = false; }
  PromptGuard(const PromptGuard&) = delete;
  PromptGuard& operator=(const PromptGuard&) = delete;

private:
  bool& m_flag;
};

// A question under the application's title (the text is UTF-8 here).
bool AskYesNo(const char* utf8Text) { return plandlg::Ask(nullptr, utf8Text, MB_YESNO) == IDYES; }

}  // namespace

CPlanCurveRun::~CPlanCurveRun() { Detach(); }

CPlanRunManager* CPlanCurveRun::Manager(const CRunContext* run) {
  IPlanRunManagerSource* source = GetRunFace<IPlanRunManagerSource>(run);
  return source != nullptr ? source->GetCurrentPlanRunManager() : nullptr;
}

// Looked up anew on each call and not kept, since the manager belongs to the current run and there
// may be none by the next call.
CPlanRunManager* CPlanCurveRun::Manager() const {
  return Manager(m_pOwner != nullptr ? m_pOwner->GetRunContext() : nullptr);
}

CString CPlanCurveRun::RunName(const CString& objectName, const CString& suffix) {
  CString name;
  name.Format("%s_%s", objectName.c_str(), suffix.c_str());
  return name;
}

bool CPlanCurveRun::Register(const CString& runName, std::int32_t periodMs) {
  CPlanRunManager* m = Manager();
  if (m == nullptr) return false;
  // The manager gets this object as the entry's owner, so the link must stay at its address until
  // Detach. Without a manager m_key keeps its former value.
  m_key = m->Register(runName, periodMs, this);
  return true;
}

// The destructor relies on this: the manager's tick calls RequestRedraw on the owner, which must
// not outlive the link. A key below 0 means nothing was registered.
void CPlanCurveRun::Detach() {
  CPlanRunManager* m = Manager();
  if (m != nullptr && m_key >= 0) m->DetachOwner(m_key);
}

bool CPlanCurveRun::GetInfo(PlanRunInfo& info) const {
  CPlanRunManager* m = Manager();
  if (m == nullptr) return false;
  CTime start;
  const int found = m->GetRunInfo(m_key, info.Running, info.Output, start, info.StartMs, info.Elapsed);
  // Written even when the entry was not found, so callers use info only after true.
  info.Start = start.GetTime();
  return found != 0;
}

CPlanCurveRun::Switch CPlanCurveRun::SetRunning(int on, const CPlanProfileSet& profiles) {
  CPlanRunManager* m = Manager();
  PlanRunInfo info;
  if (m == nullptr || !GetInfo(info) || info.Running == on) return Switch::kNothing;
  if (on == 0) return m->StopRun(m_key) ? Switch::kStopped : Switch::kNothing;
  // Only a start needs a recipe, so a run can be stopped even when CurRecipe is outside the list.
  const std::int32_t cur = profiles.CurRecipe;
  if (cur < 0 || cur >= static_cast<std::int32_t>(profiles.Recipes.size())) return Switch::kNothing;
  return m->StartRun(m_key, &profiles.Recipes[static_cast<size_t>(cur)], profiles.OutputName) ? Switch::kStarted
                                                                                               : Switch::kNothing;
}

bool CPlanCurveRun::SetOutputOn(int on) {
  CPlanRunManager* m = Manager();
  PlanRunInfo info;
  if (m == nullptr || !GetInfo(info) || info.Output == on) return false;
  m->SetOutput(m_key, on);
  return true;
}

void CPlanCurveRun::SetRecipe(const CPlanRecipe& recipe) {
  if (CPlanRunManager* m = Manager()) m->SetRecipe(m_key, &recipe);
}

void CPlanCurveRun::SetPeriod(std::int32_t periodMs) {
  if (CPlanRunManager* m = Manager()) m->SetPeriod(m_key, periodMs);
}

// The state read before the box picks both the question and the target. SetRunning reads the state
// again after the answer, so a Yes to stopping a run that has ended meanwhile gives kNothing.
CPlanCurveRun::Switch CPlanCurveRun::ConfirmRunSwitch(const CPlanProfileSet& profiles) {
  PlanRunInfo info;
  if (m_prompting || !GetInfo(info)) return Switch::kNothing;
  bool yes = false;
  {
    // The inner block ends the guard before the switch is made, so m_prompting covers only the
    // time the box is up.
    PromptGuard guard(m_prompting);
    yes = AskYesNo(info.Running ? "是否停止运行?" : "是否启动运行?");
  }
  return yes ? SetRunning(info.Running ? 0 : 1, profiles) : Switch::kNothing;
}

bool CPlanCurveRun::ConfirmOutputSwitch() {
  PlanRunInfo info;
  if (m_prompting || !GetInfo(info)) return false;
  bool yes = false;
  {
    PromptGuard guard(m_prompting);
    yes = AskYesNo(info.Output ? "是否停止输出?" : "是否控制输出?");
  }
  // Fetched after the box closes, because the run may have ended while it was up. The target comes
  // from the state read before the question, so a Yes does what was asked.
  CPlanRunManager* m = Manager();
  if (!yes || m == nullptr) return false;
  m->SetOutput(m_key, info.Output ? 0 : 1);
  return true;
}
