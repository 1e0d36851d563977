// The trend curve's properties dialog (1701, "设置曲线属性"): the curve's
// pens in a list with ticks (a ticked pen is drawn) and, for the current
// pen, its data source, line style, line colour, engineering unit, decimal
// places and value-axis range. The dialog works on a copy of the pens,
// which the curve takes back on OK. Clicking another pen stores the edits
// of the pen shown so far and then shows the clicked one.
#pragma once

#include <vector>

#include "curves/CurveDlgLogic.h"
#include "curves/DrawHisPic.h"
#include "widgets/DlgBase.h"

class CColorPickButton;
class CLineStyleButton;
class CTickListBox;

class CCurvePropDlg : public CDialog {
public:
  explicit CCurvePropDlg(HWND parent = nullptr);
  ~CCurvePropDlg() override;

  static DlgTemplate MakeTemplate();

  std::int32_t CurrentPen = 0;
  LOGPEN LinePen{};
  std::vector<CString> ContentChoices;
  std::vector<HisCurveItem> Pens;
  curvedlg::PenFields Shown;

  // The controls while the dialog's window exists; null before and after.
  CColorPickButton* ColorPicker() const { return m_colorPick; }
  CLineStyleButton* LineStylePicker() const { return m_linePick; }
  CTickListBox* PenList() const { return m_penList; }

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;
  std::unique_ptr<CWnd> MakeControl(const DlgItemTemplate& item) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
  void Load();
  bool Save(CDataExchange* dx);
  void TakeTicks();
  void OnPenListChanged();
  void OnContentChanged();

  CColorPickButton* m_colorPick = nullptr;  // owned by the dialog's controls
  CLineStyleButton* m_linePick = nullptr;
  CTickListBox* m_penList = nullptr;
  bool m_pickersAttached = false;
};
