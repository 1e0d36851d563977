// The trend curve's set-up dialogs behind its buttons 6 and 7: the
// start-time dialog and the properties dialog, filled from the curve and
// handing their results back. The run wiring owns them and hands them to
// the curves through the run context.
#pragma once

#include <functional>

#include "curves/DrawHisPic.h"

class CCurveTimeDlg;
class CCurvePropDlg;
class CDialog;

class CHisCurveDialogs : public IHisCurveDialogs {
public:
  CHisCurveDialogs() = default;
  CHisCurveDialogs(const CHisCurveDialogs&) = delete;
  CHisCurveDialogs& operator=(const CHisCurveDialogs&) = delete;

  bool EditTime(CDrawHisPic& curve, HisTimeDialogResult& result) override;
  bool EditProperties(CDrawHisPic& curve, std::vector<HisCurveItem>& pens) override;

  // Test seam: runs in each dialog once it is up.
  void SetInitHook(std::function<void(CDialog&)> hook) { m_hook = std::move(hook); }

private:
  std::function<void(CDialog&)> m_hook;
};
