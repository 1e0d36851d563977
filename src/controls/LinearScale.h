// The straight scale of the slider and the filled slider: value labels,
// major ticks and minor ticks beside the track. The steps work on a working
// copy of the control's rectangle, which they shrink or align in place;
// what is left is the track. Along is the axis of the track (y for a
// vertical scale, x for a horizontal one), across the other. Every division
// is an integer division truncating toward zero.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "graphics/DrawRect.h"
#include "os/CString.h"
#include "os/LogFont.h"
#include "os/WinTypes.h"

class CDC;
namespace ctrl {
class IItems;
}

namespace linscale {

// The two users differ in the label box, the along margin and the last
// label.
enum class Kind { kSlider, kFill };

struct Settings {
  COLORREF crMajor = 0;
  COLORREF crMinor = 0;
  COLORREF crLabel = 0;
  std::int32_t nMajor = 1;
  std::int32_t nMinor = 1;
  std::int32_t nMajorLength = 0;
  std::int32_t nMinorLength = 0;
  std::int32_t nMajorPen = 0;
  std::int32_t nMinorPen = 0;
  std::int32_t nLabelInterval = 0;
  std::int32_t nDecimals = 0;
  std::int32_t nPosition = 0;  // 0 none, 1 left or top, 2 right or bottom, 3 both
  LOGFONT font{};

  // The twelve settings as both controls store them (divisions of 0
  // become 1); the font follows them separately in the slider's form.
  bool LoadSettings(ctrl::IItems& in);
};

// What the control keeps between drawings.
struct State {
  std::int32_t bHorizontal = 0;
  SIZE labelBox{0, 0};
  std::int32_t nMargin = 0;
  std::int32_t nTrackStart = 0;
  std::int32_t nTrackEnd = 0;
  std::int32_t nTrackLength = 0;
};

// The orientation, the label box and the along margin of rc.
void Layout(CDC* pDC, const Settings& s, Kind kind, float minimum, float maximum, std::int32_t thumbThickness,
            const CRect& rc, State& st);
// The labels from the minimum at the bottom or left to the maximum; rc loses
// the label box on the labels' side.
void DrawLabels(CDC* pDC, const Settings& s, Kind kind, float minimum, float maximum, const State& st, CRect& rc);
// Aligns rc along to the whole divisions (the track) and records it in st.
void AlignTrack(const Settings& s, State& st, CRect& rc);
using Lines = std::vector<std::pair<POINT, POINT>>;
// The part of the along axis that can be seen: from lo up to (not
// including) hi. The tick walks list the ticks inside it and, on each side,
// the nearest tick outside (a wide pen reaches in from there, and covers
// at least what any farther tick covers); ticks at the same place are
// listed once. A damaged record's tick count thus costs no more than the
// pixels that can be seen.
// The default is all of it (far beyond any coordinate of 32 bits).
struct Span {
  std::int64_t lo = -(std::int64_t{1} << 62);
  std::int64_t hi = std::int64_t{1} << 62;
};
// The along extent of the clip box of pDC.
Span VisibleSpan(CDC* pDC, const State& st);
// The tick lines on the aligned rc.
Lines MajorTickLines(const Settings& s, const State& st, const CRect& rc, const Span& visible = Span{});
Lines MinorTickLines(const Settings& s, const State& st, const CRect& rc, const Span& visible = Span{});
// The same into lines, which is cleared first and keeps its capacity.
void MajorTickLines(const Settings& s, const State& st, const CRect& rc, const Span& visible, Lines& lines);
void MinorTickLines(const Settings& s, const State& st, const CRect& rc, const Span& visible, Lines& lines);
// AlignTrack and the major ticks.
void DrawMajorTicks(CDC* pDC, const Settings& s, State& st, CRect& rc);
// The minor ticks; rc then loses the major length + 2 on the ticks' sides.
void DrawMinorTicks(CDC* pDC, const Settings& s, const State& st, CRect& rc);
// The same with the tick lines gathered in a buffer of the caller, kept
// from one draw to the next.
void DrawMajorTicks(CDC* pDC, const Settings& s, State& st, CRect& rc, Lines& buffer);
void DrawMinorTicks(CDC* pDC, const Settings& s, const State& st, CRect& rc, Lines& buffer);

// rc's length along and across.
inline std::int32_t Along(const State& st, const CRect& rc) { return st.bHorizontal ? rc.Width() : rc.Height(); }

}  // namespace linscale
