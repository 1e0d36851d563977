/*
 * Runs the two modal set-up dialogs of a trend curve: each call copies the current values into a
 * dialog, shows it and copies the edits out only on OK. The curve itself is not written here; the
 * caller gets the new values through the reference argument and applies them.
 */
#include "curves/CurveDialogs.h"

#include "curves/CurvePropDlg.h"
#include "curves/CurveTimeDlg.h"
#include "os/MessageBox.h"

namespace {

// The numbers of the modes that the dialog keeps for the next opening.
template <typename From, typename To>
void CopyModeNumbers(const From& from, To& to) {
  to.latestCount = from.latestCount;
  to.latestUnit = from.latestUnit;
  to.todayHour = from.todayHour;
  to.yesterdayHour = from.yesterdayHour;
  to.thisMonthDay = from.thisMonthDay;
  to.lastMonthDay = from.lastMonthDay;
}

}  // namespace

bool CHisCurveDialogs::EditTime(CDrawHisPic& curve, HisTimeDialogResult& result) {
  CCurveTimeDlg dlg(::GetActiveWindow());
  // A reference into the dialog, so after DoModal it reads what the user left there.
  curvedlg::TimeFields& f = dlg.Fields;
  f.start = result.start;
  f.end = result.end;
  f.mode = curvedlg::DialogModeOf(curve.m_nStartMode);
  f.latestCount = curve.m_nLatestCount;
  f.latestUnit = curve.m_nLatestUnit;
  f.todayHour = curve.m_nTodayHour;
  f.yesterdayHour = curve.m_nYesterdayHour;
  f.thisMonthDay = curve.m_nThisMonthDay;
  f.lastMonthDay = curve.m_nLastMonthDay;
  if (m_hook) dlg.SetInitHook(m_hook);
  if (dlg.DoModal() != IDOK) return false;
  result.start = f.start;
  result.end = f.end;
  // This is the dialog's numbering, not that of m_nStartMode, which DialogModeOf shifted on the
  // way in.
  result.mode = f.mode;
  CopyModeNumbers(f, result);
  return true;
}

bool CHisCurveDialogs::EditProperties(CDrawHisPic& curve, std::vector<HisCurveItem>& pens) {
  if (pens.empty()) return false;
  CCurvePropDlg dlg(::GetActiveWindow());
  dlg.Pens = pens;
  dlg.ContentChoices = curve.m_arrChoices;
  if (m_hook) dlg.SetInitHook(m_hook);
  if (dlg.DoModal() != IDOK) return false;
  pens = dlg.Pens;
  return true;
}
