// The real-time curve zoom dialog (dialog 1064, "实时曲线放大"): a snapshot of
// one real-time curve shown enlarged in a 640 x 480 dialog, with a zoom
// that doubles the picture's width, paging and scrolling through it while
// zoomed, and a cursor that the operator drags to read the time and every
// pen's value. The snapshot is taken by SetSource before DoModal and does
// not follow later samples.
#pragma once

#include <memory>

#include "curves/CurveZoomView.h"
#include "widgets/DlgBase.h"

class CurveZoomDlg : public CDialog {
public:
  enum : int {
    kIdClose = 1,
    kIdHidden = 2,
    kIdPlot = 1044,
    kIdLegend = 1045,
    kIdGroup = 1046,
    kIdStart = 1066,
    kIdPagePrev = 1067,
    kIdLeft = 1068,
    kIdRight = 1069,
    kIdPageNext = 1070,
    kIdEnd = 1071,
    kIdZoom = 1072,
  };
  // The screen rectangle of a default skin record.
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  explicit CurveZoomDlg(HWND parent = nullptr);
  ~CurveZoomDlg() override;

  static DlgTemplate MakeTemplate();

  void SetSource(const ICurveZoomSource& source) { m_view.SetSource(source); }
  const CurveZoomView& View() const { return m_view; }
  // Draws the picture and the legend into a DC in the dialog's client
  // coordinates.
  void DrawPicture(CDC& dc) const { m_view.Paint(dc); }
  // The pointer pressed or dragged at a client point of the dialog.
  void OnLButtonDown(POINT client);
  void OnMouseMove(POINT client, bool leftHeld);

protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WORD id, WORD code, HWND control) override;

private:
  class Pane;
  void LayoutControls();
  RECT ItemRect(int id) const;
  void MoveCursorTo(POINT client);
  void Redraw();

  CurveZoomView m_view;
  std::unique_ptr<Pane> m_pane;
};
