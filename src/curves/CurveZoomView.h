// The picture of the real-time curve zoom dialog, apart from its window: a
// snapshot of a curve's sample ring and display settings, the rectangles of
// the picture (as wide as the plot, or twice as wide when zoomed) with its
// paging and scrolling, the reading cursor with the pens' values under it,
// and the drawing of labels, grid, pens, frame, cursor and legend into any
// device context in the dialog's client coordinates.
#pragma once

#include <cstdint>
#include <vector>

#include "gdi/Font.h"
#include "gdi/GdiObjects.h"
#include "os/CString.h"
#include "os/WinTypes.h"

class CDC;
class CDrawPic;
class CurveSampleBuffer;

// What the dialog copies of a curve's display settings.
struct CurveZoomSettings {
  std::int32_t kind = 0;  // 0 clock time, 1 plain number
  float valueMin = 0.0f;
  float valueMax = 100.0f;
  std::int32_t valueDecimals = 0;
  LOGFONT timeFont{};   // the time labels
  LOGFONT valueFont{};  // the value labels and the legend
  COLORREF background = RGB(255, 255, 255);
  LOGPEN framePen{};
  LOGPEN timeMajorPen{};
  LOGPEN timeMinorPen{};
  LOGPEN valueMajorPen{};
  LOGPEN valueMinorPen{};
  std::int32_t timeDivisions = 0;
  std::int32_t timeMinor = 0;
  std::int32_t valueDivisions = 0;
  std::int32_t valueMinor = 0;
  std::int32_t labelStep = 1;    // time labels every this many divisions
  std::int32_t labelFormat = 0;  // time pattern index; decimals of kind 1 labels
  std::int32_t hideGrid = 0;
  std::int32_t hideValueLabels = 0;
  std::int32_t hideTimeLabels = 0;
  LOGPEN pens[6]{};
  float span = 0.0f;        // abscissa width of the picture
  double leftEdge = 0.0;    // abscissa at the picture's left edge
};

// Where the dialog takes its snapshot from.
class ICurveZoomSource {
public:
  virtual ~ICurveZoomSource() = default;
  virtual CurveZoomSettings GetSettings() const = 0;
  // The curve's sample ring; null when it has none.
  virtual const CurveSampleBuffer* GetSamples() const = 0;
};

// A real-time curve object as a snapshot source.
class CDrawPicZoomSource final : public ICurveZoomSource {
public:
  explicit CDrawPicZoomSource(const CDrawPic& curve) : m_curve(curve) {}
  CurveZoomSettings GetSettings() const override;
  const CurveSampleBuffer* GetSamples() const override;

private:
  const CDrawPic& m_curve;
};

class CurveZoomView {
public:
  struct Pen {
    LOGPEN style{};
    std::vector<float> values;
  };

  // Copies the ring oldest first, every pen with a value array and the
  // settings; a ring whose head or tail is not a slot counts no samples.
  void SetSource(const ICurveZoomSource& source);

  // The plot area and the legend strip in client pixels; the label
  // metrics from the two fonts' extents (through the DC) give the picture
  // and the plot.
  void Layout(CDC& dc, const RECT& frame, const RECT& legend);
  // Zoomed: the picture twice the plot's width, from the plot's left edge;
  // else the plot itself.
  void SetZoomed(bool zoomed);
  bool IsZoomed() const { return m_zoomed; }
  // The paging and scrolling commands 1066-1071 (only while zoomed), each
  // followed by the redraw rule that keeps the plot covered.
  void Page(int command);
  // The picture covers the plot: moved left to the plot's left edge when
  // it lies right of it, then right to the plot's right edge when its
  // right edge lies left of it.
  void CoverPlot();

  // The cursor at the pointer's x: offset, position and the pens' values.
  void SetCursorAt(int x);
  void ComputeCursorValues();
  // The cursor line in exclusive-or: drawing it twice restores the
  // picture. Nothing when the offset is not strictly inside the plot.
  void DrawCursor(CDC& dc) const;

  // The whole picture with its margins, and the legend strip.
  void Paint(CDC& dc) const;
  void PaintLegend(CDC& dc) const;

  // The x of an abscissa and the y of a value in the picture; false when
  // the span or the value range is 0 (nothing can be placed).
  bool XOf(double abscissa, int& x) const;
  bool YOf(float value, int& y) const;
  double AbscissaOf(int sample) const;
  CString CursorTimeText() const;
  static CString ValueText(float value, std::int32_t decimals);

  const CurveZoomSettings& Settings() const { return m_settings; }
  int SampleCount() const { return static_cast<int>(m_times.size()); }
  const std::vector<double>& Times() const { return m_times; }
  const std::vector<std::int32_t>& Millis() const { return m_millis; }
  const std::vector<Pen>& Pens() const { return m_pens; }
  const RECT& FrameRect() const { return m_frame; }
  const RECT& PlotRect() const { return m_plot; }
  const RECT& PictureRect() const { return m_picture; }
  const RECT& LegendRect() const { return m_legend; }
  int CursorOffset() const { return m_cursorOffset; }
  bool CursorFound() const { return m_cursorFound; }
  double CursorPosition() const { return m_cursorPosition; }
  const std::vector<float>& CursorValues() const { return m_cursorValues; }
  int ValueLabelWidth() const { return m_valueLabelWidth; }
  int TimeLabelHeight() const { return m_timeLabelHeight; }

private:
  int PictureWidth() const { return m_picture.right - m_picture.left; }
  void DrawGrid(CDC& dc) const;
  void DrawPens(CDC& dc) const;
  void DrawValueLabels(CDC& dc) const;
  void DrawTimeLabels(CDC& dc) const;
  CString TimeLabel(double abscissa) const;

  CurveZoomSettings m_settings;
  std::vector<double> m_times;  // clock seconds (kind 0) or abscissa values
  std::vector<std::int32_t> m_millis;
  std::vector<Pen> m_pens;
  RECT m_frame{};
  RECT m_legend{};
  RECT m_plot{};
  RECT m_picture{};
  int m_valueLabelWidth = 0;
  int m_timeLabelHeight = 0;
  bool m_zoomed = false;
  int m_cursorOffset = 0;
  bool m_cursorFound = false;
  double m_cursorPosition = 0.0;
  std::vector<float> m_cursorValues;
};
