// Drawing the set-point curve's status strip and button frames.
#include "curves/PlanCurveStatus.h"

#include "curves/PlanCurveLayout.h"
#include "curves/PlanCurveRun.h"
#include "gdi/Dc.h"
#include "gdi/GdiObjects.h"
#include "gdi/TextRenderer.h"
#include "os/Encoding.h"

namespace {

// COLORREF holds red in its low byte and blue in its third, so these constants read in the reverse
// order of web colours.
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kYellow = 0x00FFFF;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kFace = 0xC0C0C0;

CRect Inset(const CRect& r, int d) { return InflatedClamped(r, -d); }

// A one-pixel yellow frame, the inside filled, black text on one line.
void StatusBox(CDC* pDC, const CRect& box, COLORREF fill, const CString& text, unsigned align) {
  // Without the control bar the layout leaves these boxes empty and nothing is drawn, even after
  // DrawPlanStatus has moved the time box's left edge.
  if (box.IsRectEmpty()) return;
  CBrush frame(kYellow);
  pDC->FrameRect(&box, &frame);
  CRect inside = Inset(box, 1);
  pDC->FillSolidRect(&inside, fill);
  pDC->SetBkMode(TRANSPARENT);
  pDC->SetTextColor(kBlack);
  pDC->DrawText(text, &inside, align | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace

// A negative time counts as 0. Hours are not carried into days: 3725 seconds give 1, 2 and 5, and
// 90000 give 25 hours.
CString PlanElapsedText(std::int32_t seconds) {
  const std::int32_t e = seconds < 0 ? 0 : seconds;
  const std::int32_t hours = e / 3600;
  const std::int32_t minutes = (e - 3600 * hours) / 60;
  CString text;
  text.Format(GbkFromUtf8("运行时间：%d时%d分%d秒").c_str(), hours, minutes, e - 3600 * hours - 60 * minutes);
  return text;
}

CString PlanRunBoxSample() { return GbkFromUtf8(" 运行 "); }

void DrawPlanStatus(CDC* pDC, const PlanCurveLayout& layout, const PlanRunInfo* run) {
  if (run != nullptr) {
    // Colour and text show the switch on offer, not the present state: a running entry gets a red
    // box reading stop, a stopped one a green box reading run. The output box works the same way.
    StatusBox(pDC, layout.RunBox, run->Running ? kRed : kGreen, GbkFromUtf8(run->Running ? "停止" : "运行"),
              DT_CENTER);
    StatusBox(pDC, layout.OutputBox, run->Output ? kRed : kGreen, GbkFromUtf8(run->Output ? "非控" : "输出"),
              DT_CENTER);
  }
  CRect time = layout.TimeBox;
  time.left = ClampedSum(time.left, 5);
  StatusBox(pDC, time, kWhite, PlanElapsedText(run ? run->Elapsed : 0), DT_LEFT);
}

// The frame takes one pixel and the edge two, so the face lies 3 pixels inside on each side: a 30
// by 30 button leaves 24 by 24 for the image.
CRect DrawPlanButton(CDC* pDC, const CRect& rect, bool pressed) {
  CBrush frame(kBlack);
  pDC->FrameRect(&rect, &frame);
  CRect inner = Inset(rect, 1);
  pDC->DrawEdge(&inner, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  CRect face = Inset(inner, 2);
  pDC->FillSolidRect(&face, kFace);
  return face;
}
