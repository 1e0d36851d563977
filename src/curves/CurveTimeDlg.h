// The trend curve's start-time dialog (1700, "设置曲线开始时间"): how the
// curve's time window starts: the latest stretch of a length, an hour of
// today or yesterday, a day of this or last month, or a given moment. The
// curve fills the fields, runs the dialog and takes them back on OK; the
// window itself is placed by OnOK from the mode at the current time.
#pragma once

#include "curves/CurveDlgLogic.h"
#include "widgets/DlgBase.h"

class CCurveTimeDlg : public CDialog {
public:
  explicit CCurveTimeDlg(HWND parent = nullptr);
  ~CCurveTimeDlg() override;

  static DlgTemplate MakeTemplate();

  curvedlg::TimeFields Fields;

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  std::unique_ptr<CWnd> MakeControl(const DlgItemTemplate& item) override;
  void OnOK() override;

private:
  void OnModeChanged();
  void ExchangeNumber(CDataExchange* dx, int id, std::int32_t& value);
};

namespace curvedlg {
// The frame of a set-up dialog: size in dialog units, a caption bar
// without system menu (caption in UTF-8) and the dialog font.
DlgTemplate DialogFrame(int cx, int cy, const char* utf8Caption);
}  // namespace curvedlg
