// The set-point curve's 0x503B stream record: the real-time curve's items,
// then its own (the run box, two profiles, limits, bands, output and lines,
// the key suffix and the bar switch); and the same values in the archive
// form. Shared by the curve's tests and its fuzz.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "curves/DrawPlanPicRun.h"
#include "curves/RtCurveTestSupport.h"
#include "support/DrawArchiveBytes.h"
#include "support/GraphRecordWriter.h"

namespace planrec {

// One profile: name, time unit, entry mode and its points (time, value).
struct Profile {
  std::string name;
  std::int32_t unit = 0, mode = 0;
  std::vector<std::pair<float, float>> points;
};

// Items 40..49 after the real-time curve's items.
struct PlanRecord {
  rtcurve::PicRecord pic;
  std::string name = "Curve0";
  std::string suffix = "Window1*";
  std::int32_t noBar = 0;
  std::int32_t cur = 0;
  std::int32_t outputPeriod = 200;
  std::vector<Profile> profiles = {{"Heat", 0, 1, {{0, 10}, {60, 20}, {150, 30}}}, {"Cool", 0, 0, {{0, 5}, {1000, 5}}}};
  float limits[4] = {90, 10, 10, 10};  // upper and lower limit, upper and lower band
  std::string output = "f";

  // The tail after the base part.
  CTestBytes Tail() const {
    CTestBytes tail = pic.Tail();
    tail.I32(outputPeriod).I32(0).I32(0).I32(0).I32(0).I32(cur);
    tail.I32(static_cast<std::int32_t>(profiles.size()));
    for (const Profile& p : profiles) {
      tail.Str(p.name).I32(p.unit).I32(p.mode).I32(static_cast<std::int32_t>(p.points.size()));
      for (const auto& pt : p.points) tail.F32(pt.first).F32(pt.second);
    }
    for (float f : limits) tail.F32(f);
    tail.I32(5).I32(1).I32(1).I32(1).I32(1).I32(1);
    tail.I32(5);
    for (int k = 0; k < 5; ++k) tail.I32(0x0000FF).I32(0).I32(1).I32(0);
    tail.Str(output).Str(suffix).I32(noBar);
    return tail;
  }
  CTestBytes Bytes(CRect rc = CRect(0, 0, 400, 160)) const {
    graphrec::Base base;
    base.Rect(rc.left, rc.top, rc.right, rc.bottom);
    base.name = name;
    return graphrec::Object(DRAW_CODE_PLAN_CURVE, base, Tail());
  }
  // The archive form of the same values: the real-time curve's archive part
  // with bit 0 of its flags the grid switch itself (set: shown), then the
  // own items with the profiles in their archive form and archive texts.
  archive_bytes::Bytes ArchiveTail(float provisionalMin, float provisionalMax, bool nested) const {
    namespace ab = archive_bytes;
    const auto L = [](std::int32_t v) { return ab::Long(static_cast<std::uint32_t>(v)); };
    ab::Bytes out = ab::Cat({pic.ArchiveTail(provisionalMin, provisionalMax, nested, pic.hideGrid ? 0 : 1),
                             L(outputPeriod), L(0), L(0), L(0), L(0), L(cur),
                             L(static_cast<std::int32_t>(profiles.size()))});
    for (const Profile& p : profiles) {
      out = ab::Cat({out, ab::ShortText(p.name), L(p.unit), L(p.mode), L(static_cast<std::int32_t>(p.points.size()))});
      for (const auto& pt : p.points) out = ab::Cat({out, ab::Float(pt.first), ab::Float(pt.second)});
    }
    for (float f : limits) out = ab::Cat({out, ab::Float(f)});
    out = ab::Cat({out, L(5), L(1), L(1), L(1), L(1), L(1), L(5)});
    for (int k = 0; k < 5; ++k) out = ab::Cat({out, L(0x0000FF), L(0), L(1), L(0)});
    return ab::Cat({out, ab::ShortText(output), ab::ShortText(suffix), L(noBar)});
  }
};

}  // namespace planrec
