// The status strip and the button frames of a set-point curve: the run box
// and the output box (shown only while the run manager knows the curve's
// entry), the elapsed run time, and each control-bar button's frame, raised
// or sunken edge and grey face.
#pragma once

#include <cstdint>

#include "graphics/DrawRect.h"
#include "os/CString.h"

class CDC;
struct PlanCurveLayout;
struct PlanRunInfo;

// "运行时间：%d时%d分%d秒" (in GBK) for the elapsed seconds.
CString PlanElapsedText(std::int32_t seconds);
// The run box's text: " 运行 " with its blanks, whose width sizes the boxes.
CString PlanRunBoxSample();

// Draws the run and output boxes (with the run's entry only) and the elapsed
// time box in the current font; elapsed 0 without an entry.
void DrawPlanStatus(CDC* pDC, const PlanCurveLayout& layout, const PlanRunInfo* run);
// A button's black frame, its edge and its light grey face; the face
// rectangle, into which the caller draws the button's image.
CRect DrawPlanButton(CDC* pDC, const CRect& rect, bool pressed);
