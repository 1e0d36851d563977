// CDrawPic: the real-time trend curve of a user window (graphic type code
// 0x502D). Up to six pens are drawn against a scrolling time axis or an X
// axis given by an expression, over a grid with value labels on the left
// and time or X labels at the bottom. The history is not the curve's own: it
// lives in a CurveSampleBuffer of the animation clock's registry, which every
// curve of the same buffer name shares, so that a window closed and opened
// again shows what was sampled meanwhile and keeps the view it had.
//
// The view: Origin is the page origin (whole seconds, or an X value), Scale
// the distance from Origin to the newest shown sample in spans (at least 1).
// The plot shows Origin + (Scale - 1) x span to Origin + Scale x span: the
// curve grows from the left edge until the newest sample is one span after
// Origin, then the newest sample stays at the right edge and the picture
// scrolls. UI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "curves/CurveSampleBuffer.h"
#include "gdi/Font.h"
#include "graphics/DrawObj.h"
#include "os/CString.h"
#include "os/Collections.h"

class CArchive;
class CScriptArrays;

constexpr std::uint32_t DRAW_CODE_REALTIME_CURVE = 0x502D;

// Script methods.
enum : std::int32_t {
  PIC_METHOD_START = 0,
  PIC_METHOD_STOP = 1,
  PIC_METHOD_ADD_POINT = 2,
  PIC_METHOD_CLEAR = 3,
  PIC_METHOD_LOAD_ARRAYS = 4
};

class CDrawPic : public CDrawCtrl {
  DECLARE_DRAW_CLASS()
  static constexpr int kPens = CurveSampleBuffer::kPens;
  static constexpr int kPoints = 301;

  CDrawPic();
  // Leaves the view (shown index, origin, scale) in the shared buffer.
  ~CDrawPic() override;

  bool LoadFromStream(CGraphReader& in) override;
  // The archive form (load only); a fault in it throws CArchiveException
  // (a fault in the nested part of the text T is logged and loading goes
  // on). The after-load steps follow.
  void Serialize(CArchive& ar) override;
  std::int32_t Update(CDrawView* pView, std::int32_t nReason) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  std::int32_t GetSpecialKind() const override { return 4; }
  void GetRect(CRect* pOut) const override;
  void OnMouseMove(CDrawView*, UINT, std::int32_t, std::int32_t) override {}
  void OnDblClick(CDrawView*, UINT, POINT*) override {}
  void ScaleTo(CRect rcRef) override;
  void ScaleFrom(CRect rcRef) override;
  bool CallMethod(CObjMethodRecord* pRecord) override;
  bool IsTransparentCover() const override { return m_bTransparent != 0; }

  // The current span: seconds in time mode, X units in X mode.
  float GetSpan() const;
  // MinAdvance, the initialised mark and the view set-up.
  void Initialise();
  // Moves the view after the buffer's newest sample; true when it moved.
  bool AdvanceView();
  // The view set-up from the buffer's saved view or the current time.
  void SetUpView();

  CurveSampleBuffer* GetBuffer() const { return m_pBuffer; }
  const CString& GetBufferName() const { return m_strBufferName; }
  float GetOriginX() const;

  // --- fields
  std::unique_ptr<POINT[]> m_pPointBuffer;
  BYTE m_bHasSpanCode = 0;
  CByteArray m_spanCode;
  std::int32_t m_nDayStartHour = 0;
  std::int32_t m_bDayAligned = 0;
  CByteArray m_yMinCode;
  CByteArray m_yMaxCode;
  CurveSampleBuffer* m_pBuffer = nullptr;  // not owned
  std::int32_t m_nYMajorCount = 0;
  LOGPEN m_yMajorPen{};
  std::int32_t m_nYMinorCount = 0;
  LOGPEN m_yMinorPen{};
  std::int32_t m_nXMajorCount = 0;
  LOGPEN m_xMajorPen{};
  std::int32_t m_nXMinorCount = 0;
  LOGPEN m_xMinorPen{};
  std::int32_t m_bHideGrid = 0;
  std::int32_t m_bTransparent = 0;
  std::int32_t m_nXMode = 0;
  float m_fYMax = 10000.0f;
  float m_fYMin = 0.0f;
  std::int32_t m_nYDecimals = 0;
  COLORREF m_crYLabel = 0;
  std::int32_t m_nYLabelStep = 0;
  LOGFONT m_yLabelFont{};
  std::int32_t m_nYLabelWidth = 0;
  std::int32_t m_bHideYLabels = 0;
  float m_fXOffset = 0.0f;
  float m_fSpan = 0.0f;
  std::int32_t m_nSpanUnit = 0;
  std::int32_t m_nXLabelFormat = 0;
  COLORREF m_crXLabel = 0;
  LOGFONT m_xLabelFont{};
  std::int32_t m_nXLabelStep = 0;
  std::int32_t m_nXLabelHeight = 0;
  std::int32_t m_bHideXLabels = 0;
  LOGPEN m_penStyles[kPens]{};
  std::int32_t m_bPenEnabled[kPens] = {0, 0, 0, 0, 0, 0};
  CByteArray m_xCode;
  CByteArray m_penCode[kPens];
  CByteArray m_visibleCode;
  std::int32_t m_bHasVisibleCondition = 0;
  std::int32_t m_bVisibleWhenZero = 0;
  float m_fMinAdvance = 0.0f;
  CString m_strBufferName;
  CRect m_rcPlot;
  std::int32_t m_bInitialised = 0;
  std::int32_t m_nShownIndex = -1;
  std::int32_t m_nOrigin = 0;  // whole seconds, or float bits in X mode
  float m_fScale = 1.0f;
  // The pen texts of the last load (they only name the buffer).
  CString m_strPenText[kPens];

protected:
  bool LoadTail(CGraphReader& in) override;
  // Shared with the set-point curve: the archive form up to its nested
  // part; the fix-ups of loaded fields; units 1 and 2 of the span to
  // seconds; the shared buffer of the pen texts (mode 0 time, else X); the
  // range expressions (1 when a limit changed); the visibility condition
  // (1 when it showed or hid the curve, else visible and moved, or changed).
  void ReadArchiveTail(CArchive& ar);
  void FixLoadedFields();
  void SpanToSeconds();
  bool IsInLiveDocument() const;
  // The script arrays of the run the document was handed; null for none.
  const CScriptArrays* RunScriptArrays() const;
  void RegisterBuffer(std::int32_t mode);
  std::int32_t FollowRangeCodes();
  std::int32_t ApplyVisibility(bool moved, std::int32_t changed);
  // The label metrics and the value labels of the range at the left of
  // the object's rectangle, and the plot rectangle; the plot's outline.
  void LayoutAndValueLabels(CDC* pDC, CFont* xFont, CFont* yFont);
  void DrawBorder(CDC* pDC);

private:
  bool IsTimeMode() const { return m_nXMode == 0; }
  void SetOriginX(float x);
  void AfterLoad();
  std::int32_t CurrentTime() const;
  std::int32_t AlignedTimeOrigin(float span) const;
  float AlignedXOrigin(float x, float span) const;
  void Rescale(float span);
  // Time mode: whether the newest sample n lies before the one shown (the
  // calendar clock was set back since).
  bool WentBack(std::int32_t n) const;
  bool AdvanceDayAligned(std::int32_t n);
  bool AdvanceTime(std::int32_t n, float span);
  bool AdvanceX(std::int32_t n, float span);
  void ShowLoadedArrays();
  void DrawGrid(CDC* pDC);
  void DrawPens(CDC* pDC);
  void DrawBottomLabels(CDC* pDC, CFont* font);
  void ReadNestedRange(const CString& hex);

  // The pens, fonts and label measures of the drawing, kept from paint to
  // paint and made again only when the style, font or range they come from
  // changed (DrawPicDraw.cpp).
  // Held by a shared pointer only so that this header needs no definition
  // of it; the curve alone owns it.
  struct DrawCache;
  DrawCache& Cache();
  std::shared_ptr<DrawCache> m_pDrawCache;
};

// The value-label format: "%1.0f", or "%1.<decimals>f".
CString FormatCurveValue(float value, std::int32_t decimals);
// A grid line drawn with its own pen.
void DrawCurveLine(CDC* pDC, const LOGPEN& logPen, POINT from, POINT to);

// The walks over grid lines and labels visit only what can show: the
// columns (or rows) of the context's clip box, widened by `margin` on both
// sides for what a line or label reaches beyond its position. A record's
// counts and an extreme rectangle then cost no more than the pixels drawn.
struct CurveReach {
  std::int64_t from = 0;
  std::int64_t to = -1;  // from > to: nothing shows
};
CurveReach VisibleCurveColumns(const CDC* pDC, std::int64_t margin);
CurveReach VisibleCurveRows(const CDC* pDC, std::int64_t margin);
// Position i of n equal steps over the length W from x0: x0 + W * i / n
// (n > 0), without overflow.
std::int64_t CurveStep(std::int64_t x0, std::int64_t W, std::int64_t i, std::int64_t n);
// The least i >= 0 whose step is at or beyond `at`, less one (a lower
// bound to start a walk from).
std::int64_t FirstCurveStep(std::int64_t x0, std::int64_t W, std::int64_t n, std::int64_t at);
// Whole seconds of a span or offset, truncated and held within some
// thousand years either way (a span from a damaged record is any float).
std::int64_t CurveSeconds(double seconds);
// How far beyond its position a line of either pen paints (held small: a
// pen wider than any surface is a damaged record).
std::int64_t CurvePenReach(const LOGPEN& a, const LOGPEN& b);
// The time-label pattern by label format number.
const char* CurveTimePattern(std::int32_t format);
