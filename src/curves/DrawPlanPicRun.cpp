// The set-point curve's loading, life, refresh, mouse zones, properties and
// script methods.
#include "curves/DrawPlanPicRun.h"

#include <cmath>
#include <ctime>

#include "common/ShellServices.h"
#include "common/TimeFormat.h"
#include "controls/CtrlSupport.h"
#include "curves/CurveDocument.h"
#include "curves/CurveFiles.h"
#include "curves/PlanCurveRecipes.h"
#include "curves/PlanDlgInput.h"
#include "curves/RecipeDlgCommon.h"
#include "curves/PlanRecipeChooseDlg.h"
#include "curves/PlanRecipeDlg.h"
#include "graphics/GraphReader.h"
#include "graphics/GraphicsServices.h"
#include "graphics/ObjRecords.h"
#include "os/Archive.h"
#include "os/Clock.h"
#include "os/MessageBox.h"
#include "os/Time.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"
#include "script/ScriptValue.h"
#include "ui/Window.h"

namespace {

// Drives a set-point curve between paints. Loading fills the curve's items and registers its
// sample buffer; Initialise sets up the view and joins the named run, whose start then becomes the
// view's origin. The host calls Update, which handles the mouse zones and lets AdvanceView move
// the shown sample and the origin. Mouse zones, properties and script methods change the same
// view, run and profile set, and the zones and scroll methods ask for a repaint through the run's
// redraw request.
constexpr int kMaxPeriod = 65535;

std::int32_t Now() { return TruncToInt(static_cast<double>(GetClockSeconds())); }

// The property value as a number (integer or float record).
bool PropNumber(const CObjPropRecord* p, double& v) {
  // Any other record type returns false and leaves v as the caller set it.
  if (p->nType == 1) v = p->nValue;
  else if (p->nType == 2) v = p->fValue;
  else return false;
  return true;
}

// Fills both number fields, so the answer can be read as an integer or as a float, and marks the
// record handled.
void AnswerInt(CObjPropRecord* p, std::int32_t v) {
  p->nType = 1;
  p->nValue = v;
  p->fValue = static_cast<float>(v);
  p->bHandled = 1;
}

void AnswerFloat(CObjPropRecord* p, float v) {
  p->nType = 2;
  p->fValue = v;
  // The integer field holds the value without its fraction.
  p->nValue = TruncToInt(v);
  p->bHandled = 1;
}

}  // namespace

CDrawPlanPic_Run::CDrawPlanPic_Run() {
  m_bVisible = 1;
  m_bRedraw = 1;
}

CDrawPlanPic_Run::~CDrawPlanPic_Run() {
  // The base hands ShownIndex, Origin and its scale word to the buffer.
  SyncBaseFromView();
  m_run.Detach();
}

// The base's scale word holds the origin's fraction of a second for this curve. Call this after
// base code has changed the origin, and SyncBaseFromView before base code reads it.
void CDrawPlanPic_Run::SyncViewFromBase() {
  m_view.Origin = m_nOrigin;
  m_view.OriginFraction = m_fScale;
}

void CDrawPlanPic_Run::SyncBaseFromView() {
  m_nOrigin = m_view.Origin;
  m_fScale = m_view.OriginFraction;
}

CString CDrawPlanPic_Run::RunName() const { return CPlanCurveRun::RunName(m_strName, m_items.KeySuffix); }

bool CDrawPlanPic_Run::SaveRecipeFile(int* error) const {
  // After a failed read the profiles in memory do not reflect the file, so writing them would
  // replace recipes that were never loaded. The read error is handed back as the reason.
  if (m_nProfileReadError != 0) {
    if (error != nullptr) *error = m_nProfileReadError;
    return false;
  }
  return m_items.Profiles.SaveRecipeFile(m_strName, m_items.KeySuffix, error) == 1;
}

void CDrawPlanPic_Run::TellRecipeFileFailure(const char* utf8Headline, int error, HWND owner) const {
  const CString path = CPlanProfileSet::RecipeFilePath(m_strName, m_items.KeySuffix);
  ShowTitledMessageBox(FileFailureText(utf8Headline, path, error), MB_OK | MB_ICONEXCLAMATION, owner);
}

void CDrawPlanPic_Run::SaveRecipeFileTold(HWND owner) const {
  int error = 0;
  if (!SaveRecipeFile(&error)) TellRecipeFileFailure("分段点配方文件保存失败!", error, owner);
}

// Tries a failed read again each time a dialog is about to open. Success clears the stored error,
// which also lets SaveRecipeFile write again; another failure is shown and false keeps the dialog
// closed.
bool CDrawPlanPic_Run::ProfilesRead() {
  if (m_nProfileReadError == 0) return true;
  m_items.Profiles.LoadRecipeFile(m_strName, m_items.KeySuffix, &m_nProfileReadError);
  if (m_nProfileReadError == 0) return true;
  TellRecipeFileFailure("分段点配方文件读取失败!", m_nProfileReadError, plandlg::DefaultOwner());
  return false;
}

// --- loading --------------------------------------------------------------------------------

bool CDrawPlanPic_Run::LoadFromStream(CGraphReader& in) {
  // A storing reader is left untouched and counts as success.
  if (in.IsStoring()) return true;
  if (!CDrawObj::LoadFromStream(in)) return false;
  AfterLoad(true);
  return true;
}

bool CDrawPlanPic_Run::LoadTail(CGraphReader& in) {
  // The base part comes first in the stream, so it must be consumed before the set-point items.
  if (!CDrawPic::LoadTail(in) || !ReadPlanCurveItems(in, m_items)) return false;
  // Item 15 is "no grid" here: the base keeps it as the hide flag.
  return true;
}

void CDrawPlanPic_Run::Serialize(CArchive& ar) {
  if (ar.IsStoring()) return;
  CDrawObj::Serialize(ar);
  ReadArchiveTail(ar);
  // Bit 0 of the archive's flags is the grid switch itself.
  m_bHideGrid = m_bHideGrid ? 0 : 1;
  ReadPlanCurveItems(ar, m_items);
  // An archive load stops short of Initialise and the recipe file; the set-up then happens on the
  // first paint or update.
  AfterLoad(false);
}

void CDrawPlanPic_Run::AfterLoad(bool streamLoad) {
  FixLoadedFields();
  SpanToSeconds();
  // The buffer samples in time mode whatever XMode says.
  RegisterBuffer(0);
  if (!streamLoad) return;
  Initialise();
  // A failure is just remembered here; the user is told when a dialog needs the recipes.
  m_items.Profiles.LoadRecipeFile(m_strName, m_items.KeySuffix, &m_nProfileReadError);
}

// --- life -------------------------------------------------------------------------------------

const PlanRunInfo* CDrawPlanPic_Run::FoundRun(PlanRunInfo& info) const {
  // Gives the view functions a null pointer when there is no registered run; the result points
  // into the caller's info and lives as long as that does.
  return m_run.GetInfo(info) ? &info : nullptr;
}

void CDrawPlanPic_Run::TakeRunStart(const PlanRunInfo& info) {
  // The whole seconds go to the run start and the origin, the milliseconds to the fraction: 250 ms
  // becomes 0.25.
  m_nRunStart = TruncToInt(static_cast<double>(info.Start));
  m_view.RunStart = m_nRunStart;
  m_view.Origin = m_nRunStart;
  m_view.OriginFraction = static_cast<float>(info.StartMs) / 1000.0f;
}

// Also runs again for script method 3, so it puts zoom, paging, pressed buttons and the visible
// range back to their starting values.
void CDrawPlanPic_Run::Initialise() {
  m_bDrawBorder = 1;
  m_run.SetRedrawRequest();
  m_view.PageOffset = 0;
  m_view.PageCount = 1;
  for (BYTE& b : m_bButtonPressed) b = 0;
  m_fSpan = GetSpan();
  m_view.Span = m_fSpan;
  // A provisional origin; it stays if no run is found below.
  m_view.Origin = Now();
  m_view.XZoom = 1.0f;
  m_view.YZoom = 1.0f;
  m_view.YMin = m_fYMin;
  m_view.YMax = m_fYMax;
  m_view.ViewYMin = m_fYMin;
  m_view.ViewYMax = m_fYMax;
  m_view.ViewYRange = m_fYMax - m_fYMin;
  // The least time between two shown samples: a span of 2800 s gives 10 s.
  m_fMinAdvance = m_fSpan / 280.0f;
  m_bInitialised = 1;
  if (m_pBuffer) {
    // The view set-up keeps the time rules: XMode only changes the labels.
    const std::int32_t xMode = m_nXMode;
    m_nXMode = 0;
    SetUpView();
    m_nXMode = xMode;
    // SetUpView works on the base's fields, so their result has to be copied into the view.
    SyncViewFromBase();
  }
  if (!m_run.Register(RunName(), m_items.OutputPeriod)) return;
  if (m_pBuffer) m_pBuffer->SetActive(1);
  PlanRunInfo info;
  // Joining a run that already exists takes over its start instead of the current time.
  if (m_run.GetInfo(info)) TakeRunStart(info);
}

// An index out of range changes nothing. The run receives the recipe at once, but the file is not
// written; the callers do that.
void CDrawPlanPic_Run::SelectRecipe(int i) {
  if (i < 0 || i >= static_cast<int>(m_items.Profiles.Recipes.size())) return;
  m_items.Profiles.CurRecipe = i;
  m_run.SetRecipe(m_items.Profiles.Recipes[static_cast<size_t>(i)]);
}

HCURSOR CDrawPlanPic_Run::GetCursor(std::int32_t x, std::int32_t y) {
  if (ZoneAt(POINT{x, y}) >= 0) return LoadCursor(IDC_DRAWOBJ_HAND);
  return CDrawCtrl::GetCursor(x, y);
}

void CDrawPlanPic_Run::Layout(int yLabelWidth, int runTextWidth) {
  m_layout = ComputePlanCurveLayout(m_rcPos, yLabelWidth, runTextWidth, m_items.NoControlBar != 0);
}

// Tests against the layout of the latest paint. Returns a button index, one of the two box zones,
// or -1, which is also the answer when the control bar is hidden.
int CDrawPlanPic_Run::ZoneAt(POINT pt) const {
  if (m_items.NoControlBar != 0) return -1;
  for (int i = 0; i < kButtons; ++i)
    if (m_layout.Buttons[i].PtInRect(pt)) return i;
  if (m_layout.RunBox.PtInRect(pt)) return kZoneRunBox;
  if (m_layout.OutputBox.PtInRect(pt)) return kZoneOutputBox;
  return -1;
}

// --- run and output ---------------------------------------------------------------------------

void CDrawPlanPic_Run::SetRunning(int on) {
  const CPlanCurveRun::Switch s = m_run.SetRunning(on, m_items.Profiles);
  if (s == CPlanCurveRun::Switch::kStopped && m_pBuffer) m_pBuffer->SetActive(0);
  // Any result other than a start leaves the origin and paging alone.
  if (s != CPlanCurveRun::Switch::kStarted) return;
  if (m_pBuffer) m_pBuffer->SetActive(1);
  PlanRunInfo info;
  // Read after the switch, because the start time belongs to the run just started.
  if (m_run.GetInfo(info)) TakeRunStart(info);
  m_view.PageCount = 1;
  m_view.PageOffset = 0;
}

int CDrawPlanPic_Run::GetRunning(std::int32_t& on) const {
  PlanRunInfo info;
  // Returns 0 without touching on, so the caller can tell a missing run from a stopped one.
  if (!m_run.GetInfo(info)) return 0;
  on = info.Running;
  return 1;
}

void CDrawPlanPic_Run::SetOutputOn(int on) { m_run.SetOutputOn(on); }

int CDrawPlanPic_Run::GetOutputOn(std::int32_t& on) const {
  PlanRunInfo info;
  if (!m_run.GetInfo(info)) return 0;
  on = info.Output;
  return 1;
}

// --- view -------------------------------------------------------------------------------------

bool CDrawPlanPic_Run::AdvanceView() {
  // The result is true when a newer sample is now shown and the curve has to be repainted.
  CPlanRunManager* m = CPlanCurveRun::Manager(GetRunContext());
  PlanRunInfo info;
  const bool found = m_run.GetInfo(info);
  // A missing or stopped run ends sampling here and switches its output off, so the state is
  // corrected on each update however the run ended.
  if (!found || info.Running == 0) {
    if (m_pBuffer) m_pBuffer->SetActive(0);
    if (m != nullptr && (!found || info.Output != 0)) m->SetOutput(m_run.Key(), 0);
    return false;
  }
  // Stored before the early returns below, so Update can refresh the time box while the plot
  // stands still.
  m_nElapsedSeen = info.Elapsed;
  if (!m_pBuffer) return false;
  const std::int32_t n = m_pBuffer->LastIndex();
  // No sample has been taken yet.
  if (n < 0) return false;
  const bool noSample = m_nShownIndex < 0;
  // A newest sample before the shown one: the calendar clock was set back
  // and the buffer started a new run there.
  const bool wentBack = !noSample && m_pBuffer->TimeAt(n) < m_pBuffer->TimeAt(m_nShownIndex);
  // The sample must be later by more than the least advance: with 10 s, a difference of 10 waits
  // and 11 passes. The first sample and a clock set back skip this test, since the difference
  // would be missing or negative.
  if (!noSample && !wentBack &&
      !(static_cast<double>(m_pBuffer->TimeAt(n)) - m_pBuffer->TimeAt(m_nShownIndex) > m_fMinAdvance))
    return false;
  m_nShownIndex = n;
  m_view.Span = m_fSpan;
  // Puts the current time at the right edge of the visible span, as the old origin belongs to the
  // earlier clock.
  if (wentBack) m_view.Origin = TruncToInt(static_cast<double>(Now()) - std::trunc(m_view.VisibleSpan()));
  if (m_bDayAligned && m_nSpanUnit == 2 && m_nXMode == 0) {
    // The whole hour back to the latest day-start hour.
    std::int64_t t = Now();
    struct tm tm {};
    // If the local time cannot be had, t stays at the current second.
    if (CTime(t).GetLocalTm(&tm) != nullptr) {
      t -= tm.tm_sec + static_cast<std::int64_t>(tm.tm_min) * 60;
      // With a day start of 8, 10:25:30 goes back 2 hours to 08:00, and 03:10 goes back 24 - 8 + 3
      // = 19 hours to 08:00 of the day before.
      const int hours = tm.tm_hour >= m_nDayStartHour ? tm.tm_hour - m_nDayStartHour : 24 - m_nDayStartHour + tm.tm_hour;
      t -= static_cast<std::int64_t>(hours) * 3600;
    }
    m_view.Origin = TruncToInt(static_cast<double>(t));
    // A day-aligned view keeps this origin and does not follow the run.
    return true;
  }
  m_view.FollowRun(Now(), TruncToInt(static_cast<double>(info.Start)));
  return true;
}

int CDrawPlanPic_Run::ScrollView(int axis, int step) {
  m_view.Span = m_fSpan;
  PlanRunInfo info;
  return m_view.ScrollView(axis, step, FoundRun(info));
}

void CDrawPlanPic_Run::ResetView() {
  // The configured range is copied first, so the reset starts from the current limits.
  m_view.YMin = m_fYMin;
  m_view.YMax = m_fYMax;
  PlanRunInfo info;
  m_view.Reset(FoundRun(info));
}

// --- refresh and zones -----------------------------------------------------------------------

void CDrawPlanPic_Run::InvalidateDoc(CDrawView* pView, const CRect& rc) const { ctrl::InvalidateDocRect(GetRunContext(), pView, rc); }

std::int32_t CDrawPlanPic_Run::Update(CDrawView* pView, std::int32_t nReason) {
  if (pView == nullptr) return 0;
  // The first call sets the curve up and ignores its mouse event.
  if (!m_bInitialised) {
    Initialise();
    return 0;
  }
  // May change m_fYMin and m_fYMax, so it must come before they are copied to the view.
  const std::int32_t changed = FollowRangeCodes();
  m_view.YMin = m_fYMin;
  m_view.YMax = m_fYMax;
  POINT pt{0, 0};
  IControlHost* host = ctrl::Host(GetRunContext());
  // Without a host or a mouse position no zone is hit, but the curve still advances below.
  const int zone = host && host->GetLastMousePoint(pView, &pt) ? ZoneAt(pt) : -1;
  if (zone >= 0 && nReason == kReasonClick) OnZone(zone);
  if (zone >= 0 && zone < kButtons && nReason == kReasonPress) {
    m_bButtonPressed[zone] = 1;
    InvalidateDoc(pView, m_layout.Buttons[zone]);
  }
  // Clears the whole row, so a button pressed and then left with the pointer does not stay down.
  if (nReason == kReasonRelease || nReason == kReasonClick) {
    for (int i = 0; i < kButtons; ++i) {
      m_bButtonPressed[i] = 0;
      InvalidateDoc(pView, m_layout.Buttons[i]);
    }
  }
  const std::int32_t seen = m_nElapsedSeen;
  const bool moved = AdvanceView();
  // The second count changed but the plot did not: repainting the time box alone is enough.
  if (m_items.NoControlBar == 0 && !moved && m_nElapsedSeen != seen) {
    CRect time = m_layout.TimeBox;
    time.left = ClampedSum(time.left, 5);
    InvalidateDoc(pView, time);
  }
  if (!m_bHasVisibleCondition) {
    // Taken here, after OnZone, so a click is repainted in the same update.
    if (m_run.TakeRedrawRequest()) InvalidateDoc(pView, m_rcPos);
    return moved || changed;
  }
  return ApplyVisibility(moved, changed);
}

// Carries out one mouse zone: 0 to 11 are the buttons, the other two the run and output boxes.
void CDrawPlanPic_Run::OnZone(int zone) {
  // A box or dialog of this curve is up (the view's timers go on calling
  // the update): no second action starts from here.
  if (m_bInZone || m_bDialogOpen || m_run.IsPrompting()) return;
  m_bInZone = true;
  // Clears the flag on whichever way the function is left; a flag left set would block further
  // clicks.
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{m_bInZone};
  m_view.Span = m_fSpan;
  switch (zone) {
    case 0: ScrollView(0, -2); break;
    case 1: ScrollView(0, -1); break;
    case 2: ScrollView(0, 1); break;
    case 3: ScrollView(0, 2); break;
    case 4: m_view.StepTimeZoom(1); break;
    case 5: m_view.StepTimeZoom(-1); break;
    case 6: ScrollView(1, -1); break;
    case 7: ScrollView(1, 1); break;
    case 8: m_view.StepValueZoom(1); break;
    case 9: m_view.StepValueZoom(-1); break;
    case 10: ResetView(); break;
    case 11: OpenChooser(); break;
    case kZoneRunBox: {
      // The user is asked first; a confirmed start or stop then gets the same follow-up as in
      // SetRunning.
      const CPlanCurveRun::Switch s = m_run.ConfirmRunSwitch(m_items.Profiles);
      if (s == CPlanCurveRun::Switch::kStopped && m_pBuffer) m_pBuffer->SetActive(0);
      if (s == CPlanCurveRun::Switch::kStarted) {
        if (m_pBuffer) m_pBuffer->SetActive(1);
        PlanRunInfo info;
        if (m_run.GetInfo(info)) TakeRunStart(info);
        m_view.PageCount = 1;
        m_view.PageOffset = 0;
      }
      break;
    }
    case kZoneOutputBox: m_run.ConfirmOutputSwitch(); break;
    default: break;
  }
  m_run.SetRedrawRequest();
}

// The chooser and the editor are built with no parent: the main window owns
// them and stays disabled while one is up. One of them at a time per curve:
// a script's method call that comes while one is up (the view's timers go
// on in the dialog's loop) opens nothing.
void CDrawPlanPic_Run::OpenChooser() {
  if (m_bDialogOpen) return;
  // Taken before the recipes are read, so the message box of a failed read also counts as an open
  // dialog.
  const recipedlg::COpenFlag open(m_bDialogOpen);
  if (!ProfilesRead()) return;
  // The dialog works on the live profile set and saves through the callback, so changes saved
  // there do not wait for OK.
  CPlanRecipeChooseDlg dlg(m_items.Profiles, [this](HWND owner) { SaveRecipeFileTold(owner); },
                           plandlg::DefaultOwner(), &GetRunPopupInput(GetRunContext()));
  dlg.Selection = m_items.Profiles.CurRecipe;
  dlg.EditorTimeUnit = m_nSpanUnit & 0xFFFF;
  if (m_dialogHook) {
    dlg.SetInitHook(m_dialogHook);
    dlg.SetEditorInitHook(m_dialogHook);
  }
  if (dlg.DoModal() != IDOK) return;
  // The recipe list may have changed while the dialog was up, so the index is tested against its
  // present size.
  if (dlg.Selection < 0 || dlg.Selection >= static_cast<int>(m_items.Profiles.Recipes.size())) return;
  SelectRecipe(dlg.Selection);
  SaveRecipeFileTold(plandlg::DefaultOwner());
}

void CDrawPlanPic_Run::OpenEditor() {
  if (m_bDialogOpen) return;
  const recipedlg::COpenFlag open(m_bDialogOpen);
  if (!ProfilesRead()) return;
  CPlanRecipeDlg dlg(plandlg::DefaultOwner(), &GetRunPopupInput(GetRunContext()));
  // The editor gets its own copy of the recipes; they are copied back after OK, and Cancel leaves
  // the curve's recipes as they were.
  dlg.CopyRecipes(m_items.Profiles.Recipes, 1);
  dlg.ShownTimeUnit = m_nSpanUnit & 0xFFFF;
  dlg.CurIndex = m_items.Profiles.CurRecipe;
  if (m_dialogHook) dlg.SetInitHook(m_dialogHook);
  if (dlg.DoModal() != IDOK) return;
  dlg.CopyRecipes(m_items.Profiles.Recipes, 0);
  SaveRecipeFileTold(plandlg::DefaultOwner());
}

// --- properties -------------------------------------------------------------------------------

PlanSpan CDrawPlanPic_Run::SpanFields() const {
  // A working copy for the span functions: a refused change is dropped with it, an accepted one
  // goes back through TakeSpanFields, which updates the view as well.
  PlanSpan s;
  s.Span = m_fSpan;
  s.SpanUnit = m_nSpanUnit;
  s.DayAligned = m_bDayAligned;
  s.HasSpanCode = m_bHasSpanCode;
  return s;
}

void CDrawPlanPic_Run::TakeSpanFields(const PlanSpan& s) {
  m_fSpan = s.Span;
  m_nSpanUnit = s.SpanUnit;
  m_bDayAligned = s.DayAligned;
  m_bHasSpanCode = s.HasSpanCode;
  m_view.Span = m_fSpan;
}

// Answers ids 7 to 23 from this curve and passes the rest to the base. Without a registered run,
// ids 7 and 8 leave the record unanswered.
bool CDrawPlanPic_Run::GetProperty(CObjPropRecord* p) {
  std::int32_t flag = 0;
  CPlanProfileSet& set = m_items.Profiles;
  switch (p->nPropId) {
    case 7:
      if (GetRunning(flag)) AnswerInt(p, flag);
      return false;
    case 8:
      if (GetOutputOn(flag)) AnswerInt(p, flag);
      return false;
    case 9: AnswerFloat(p, set.UpperLimit); return false;
    case 10: AnswerFloat(p, set.LowerLimit); return false;
    // Stored as a hide flag but presented as a show flag; ids 13 and 14 are turned round the same
    // way.
    case 11: AnswerInt(p, m_bDrawBorder); return false;
    case 12: AnswerInt(p, m_bHideGrid ? 0 : 1); return false;
    case 13: AnswerInt(p, m_bHideXLabels == 0 ? 1 : 0); return false;
    case 14: AnswerInt(p, m_bHideYLabels == 0 ? 1 : 0); return false;
    case 15: AnswerInt(p, m_items.OutputPeriod); return false;
    case 16: AnswerInt(p, m_nXMode); return false;
    case 17: {
      PlanSpan s = SpanFields();
      const float v = GetSpanInUnit(s);
      // Written back even though this is a read, so anything GetSpanInUnit changes in the copy is
      // kept.
      TakeSpanFields(s);
      AnswerFloat(p, v);
      return false;
    }
    case 18: AnswerInt(p, m_nSpanUnit); return false;
    case 19: AnswerInt(p, m_nXLabelFormat); return false;
    case 20: AnswerFloat(p, set.UpperBandPercent); return false;
    case 21: AnswerFloat(p, set.LowerBandPercent); return false;
    case 22: AnswerFloat(p, m_fYMax); return false;
    case 23: AnswerFloat(p, m_fYMin); return false;
    default: return CDrawPic::GetProperty(p);
  }
}

bool CDrawPlanPic_Run::SetProperty(CObjPropRecord* p) {
  if (p->nPropId < 7 || p->nPropId > 23) return CDrawPic::SetProperty(p);
  double v = 0;
  // A record of another type or a refused value stays unhandled, though the function still returns
  // true.
  if (PropNumber(p, v) && SetOwnProperty(p)) p->bHandled = 1;
  // A period outside its range is refused, yet the manager is given the
  // unchanged period again.
  if (p->nPropId == 15) m_run.SetPeriod(m_items.OutputPeriod);
  return true;
}

bool CDrawPlanPic_Run::SetOwnProperty(CObjPropRecord* p) {
  double v = 0;
  PropNumber(p, v);
  const bool on = v != 0;
  const float f = static_cast<float>(v);
  CPlanProfileSet& set = m_items.Profiles;
  switch (p->nPropId) {
    case 7: SetRunning(on ? 1 : 0); return true;
    case 8: SetOutputOn(on ? 1 : 0); return true;
    case 9: set.UpperLimit = f; return true;
    case 10: set.LowerLimit = f; return true;
    case 11: m_bDrawBorder = on ? 1 : 0; return true;
    case 12: m_bHideGrid = on ? 0 : 1; return true;
    case 13: m_bHideXLabels = on ? 0 : 1; return true;
    case 14: m_bHideYLabels = on ? 0 : 1; return true;
    case 15: {
      // The upper limit itself is excluded, so an integer record may hold 1 to 65534.
      const bool ok = p->nType == 1 ? (p->nValue >= 1 && p->nValue <= kMaxPeriod - 1) : (v > 0 && v < kMaxPeriod);
      if (!ok) return false;
      m_items.OutputPeriod = TruncToInt(v);
      return true;
    }
    case 16: m_nXMode = on ? 1 : 0; return true;
    case 17: {
      PlanSpan s = SpanFields();
      // The new span is read in the current unit; a refusal leaves the curve's span untouched.
      if (!SetSpanInUnit(s, f)) return false;
      TakeSpanFields(s);
      return true;
    }
    case 18: {
      const std::int32_t unit = TruncToInt(v);
      // Just whole numbers from 0 to 5 pass: 2.5 truncates to 2, differs from it and is refused.
      if (unit < 0 || unit > 5 || static_cast<double>(unit) != v) return false;
      PlanSpan s = SpanFields();
      ChangeSpanUnit(s, m_nSpanUnit, unit);
      TakeSpanFields(s);
      return true;
    }
    case 19: {
      const std::int32_t format = TruncToInt(v);
      if (format < 1 || format > 10) return false;
      m_nXLabelFormat = format;
      return true;
    }
    case 20: set.UpperBandPercent = f; return true;
    case 21: set.LowerBandPercent = f; return true;
    case 22:
      // Keeps the maximum strictly above the minimum and refuses NaN. Order matters when both
      // move: from 0..10 to 20..30 the maximum must be set first, since a minimum of 20 is refused
      // while the maximum is 10.
      if (!(f > m_fYMin)) return false;
      m_fYMax = f;
      return true;
    case 23:
      if (!(f < m_fYMax)) return false;
      m_fYMin = f;
      return true;
    default: return false;
  }
}

// --- methods ----------------------------------------------------------------------------------

bool CDrawPlanPic_Run::CallMethod(CObjMethodRecord* pRecord) {
  // Numbers outside 0 to 29 belong to the control base.
  if (pRecord->nMethod < 0 || pRecord->nMethod > 29) return CDrawCtrl::CallMethod(pRecord);
  pRecord->bHandled = 1;
  return CallOwnMethod(pRecord);
}

bool CDrawPlanPic_Run::CallOwnMethod(CObjMethodRecord* pRecord) {
  const std::int32_t m = pRecord->nMethod;
  // The sampling methods are the real-time curve's, with its own pushes.
  if (m <= 4) {
    // The base takes the arguments and pushes the answer itself, so this branch must return
    // without a second push.
    CDrawPic::CallMethod(pRecord);
    // Shows a new sample at once instead of waiting for the next update.
    if (m == 2 || m == 4) AdvanceView();
    if (m == 3) Initialise();
    return true;
  }
  // May be null: arguments then read as 0 and no result is pushed.
  CScriptStack* stack = pRecord->pStack;
  CPlanProfileSet& set = m_items.Profiles;
  const CPlanRecipe* cur = CurrentRecipe(set);
  PlanRunInfo info;
  std::int32_t result = 0;
  switch (m) {
    case 5:
    case 7: {
      const std::int32_t k = stack ? stack->PopInt() : 0;
      const bool pens = m == 5;
      const int n = pens ? kPens : PlanCurveItems::kLines;
      // Scripts count pens and lines from 1, so 0, also the value read without a stack, gives -1.
      if (k < 1 || k > n) {
        result = -1;
      } else if (pens) {
        result = m_bPenEnabled[k - 1];
      } else {
        // A line beyond the stored flags counts as hidden.
        result = static_cast<size_t>(k - 1) < m_items.LineShown.size() ? m_items.LineShown[static_cast<size_t>(k - 1)] : 0;
      }
      break;
    }
    case 6:
    case 8: {
      // Arguments come off the stack last first: the flag, then the number.
      const std::int32_t flag = stack ? stack->PopInt() : 0;
      const std::int32_t k = stack ? stack->PopInt() : 0;
      const bool pens = m == 6;
      const int n = pens ? kPens : PlanCurveItems::kLines;
      if (k < 1 || k > n) {
        result = -1;
      } else if (pens) {
        m_bPenEnabled[k - 1] = flag != 0 ? 1 : 0;
      } else {
        // Grows the list to full length with hidden lines before one flag is set.
        if (m_items.LineShown.size() < static_cast<size_t>(n)) m_items.LineShown.resize(static_cast<size_t>(n), 0);
        m_items.LineShown[static_cast<size_t>(k - 1)] = flag != 0 ? 1 : 0;
      }
      break;
    }
    case 9: {
      CScriptValue cell;
      const bool popped = stack && stack->Pop(cell);
      // A cell that is not a string leaves no name, which ends in -1 like an unknown recipe.
      const CString* name = popped && cell.IsType(SCRIPT_VT_STRING) ? cell.AsString() : nullptr;
      const int i = name ? FindRecipeByName(set, *name) : -1;
      if (i < 0) {
        result = -1;
      } else {
        SelectRecipe(i);
        // Saves without a message box, unlike the dialogs, so a script is not held up.
        SaveRecipeFile();
      }
      break;
    }
    case 10: OpenChooser(); return true;   // pushes nothing
    case 11: OpenEditor(); return true;    // pushes nothing
    case 12: {
      CString text;
      // Without a run the text stays empty and is still pushed, which keeps the stack balanced.
      if (m_run.GetInfo(info)) FormatTime(text, CTime(info.Start), "%Y-%m-%d %H:%M:%S");
      if (stack) stack->PushString(pRecord->pTemps ? pRecord->pTemps->New(text) : nullptr);
      return true;
    }
    case 13: result = m_run.GetInfo(info) ? info.Elapsed : -1; break;
    case 14:
    case 16: {
      const float z = stack ? stack->PopFloat() : 0.0f;
      if (m == 14) {
        m_view.XZoom = ZoomFromScript(z);
        // A page offset counted at the old zoom would not fit the new one, so paging starts again.
        m_view.PageOffset = 0;
      } else {
        m_view.YZoom = ZoomFromScript(z);
      }
      break;
    }
    case 15:
    case 17:
      if (stack) stack->PushFloat(ZoomToScript(m == 15 ? m_view.XZoom : m_view.YZoom));
      return true;
    case 18: case 19: case 20: case 21: case 22: case 23: {
      // Both tables are indexed by m - 18: method 20 scrolls axis 0 by -2, method 23 scrolls axis
      // 1 by 1.
      static const int kAxis[] = {0, 0, 0, 0, 1, 1};
      static const int kStep[] = {-1, 1, -2, 2, -1, 1};
      ScrollView(kAxis[m - 18], kStep[m - 18]);
      m_run.SetRedrawRequest();
      break;
    }
    case 24: ResetView(); break;
    // This and the next two answer -1 when no recipe is current.
    case 25: result = cur ? cur->GetPointCount() : -1; break;
    case 26: result = cur ? cur->EntryMode : -1; break;
    case 27: result = cur ? cur->TimeUnit : -1; break;
    default: {  // 28 and 29
      // The id is the last argument, so it is popped before the recipe index.
      const std::int32_t id = stack ? stack->PopInt() : 0;
      const std::int32_t i = stack ? stack->PopInt() : 0;
      CCenterData* centre = ctrl::Centre(GetRunContext());
      result = centre ? WriteRecipePoint(*centre, set, i, id, m == 28 ? PlanPointField::kTime : PlanPointField::kValue)
                      : -1;
      break;
    }
  }
  // Reached by the cases that break: they push one integer, 0 unless set otherwise. Cases that
  // push a float, a string or nothing have returned already.
  if (stack) stack->PushInt(result);
  return true;
}
