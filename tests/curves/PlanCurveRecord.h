// The set-point curve's 0x503B stream record: the real-time curve's items,
// then its own (the run box, two profiles, limits, bands, output and lines,
// the key suffix and the bar switch). Shared by the curve's tests and its
// fuzz.
#pragma once

#include <cstdint>
#include <string>

#include "curves/DrawPlanPicRun.h"
#include "curves/RtCurveTestSupport.h"
#include "support/GraphRecordWriter.h"

namespace planrec {

// Items 40..49 after the real-time curve's items.
struct PlanRecord {
  rtcurve::PicRecord pic;
  std::string name = "Curve0";
  std::string suffix = "Window1*";
  std::int32_t noBar = 0;
  std::int32_t cur = 0;
  CTestBytes Bytes(CRect rc = CRect(0, 0, 400, 160)) const {
    CTestBytes tail = pic.Tail();
    tail.I32(200).I32(0).I32(0).I32(0).I32(0).I32(cur);
    tail.I32(2);
    tail.Str("Heat").I32(0).I32(1).I32(3).F32(0).F32(10).F32(60).F32(20).F32(150).F32(30);
    tail.Str("Cool").I32(0).I32(0).I32(2).F32(0).F32(5).F32(1000).F32(5);
    tail.F32(90).F32(10).F32(10).F32(10);
    tail.I32(5).I32(1).I32(1).I32(1).I32(1).I32(1);
    tail.I32(5);
    for (int k = 0; k < 5; ++k) tail.I32(0x0000FF).I32(0).I32(1).I32(0);
    tail.Str("f").Str(suffix).I32(noBar);
    graphrec::Base base;
    base.Rect(rc.left, rc.top, rc.right, rc.bottom);
    base.name = name;
    return graphrec::Object(DRAW_CODE_PLAN_CURVE, base, tail);
  }
};

}  // namespace planrec
