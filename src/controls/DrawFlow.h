// CDrawFlow: a pipe drawn as a band along a polyline of horizontal and
// vertical segments, with dashes running along its middle that move a
// quarter of a dash length on every pass of the bar's animation phase. A
// compiled condition stops the flow, a second one shows and hides the bar.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/DrawObj.h"
#include "os/Collections.h"

constexpr std::uint32_t DRAW_CODE_FLOW = 0x5026;

namespace flow {

// The band polygon of the points with the pipe width: the offset points on
// the right-hand side of travel, then the points backwards (2n points);
// empty for fewer than two points.
std::vector<POINT> BuildBand(const std::vector<POINT>& points, std::int32_t width);
// The same into band, which is cleared first and keeps its capacity.
void BuildBand(const std::vector<POINT>& points, std::int32_t width, std::vector<POINT>& band);

// The dash strip of segment i before normalising, adjusted at its ends.
CRect SegmentStrip(const std::vector<POINT>& points, std::size_t i, std::int32_t width, std::int32_t inset);

// Direction of a segment: 0 right, 1 left, 2 down, 3 up. Equal points run
// left.
std::int32_t SegmentDirection(const POINT& a, const POINT& b);

// The phase after one pass.
std::int32_t AdvancePhase(std::int32_t phase, std::int32_t dashLength, bool reverse);

// The dashes of one normalised strip walked in its direction, with the
// carried dash and gap updated for the next strip. Only the dashes that
// reach into [visibleFrom, visibleTo] (offsets along the walk) are listed:
// whole periods outside it are stepped over at once, so that a long strip
// costs no more than its visible part.
std::vector<CRect> WalkDashes(const CRect& strip, std::int32_t direction, std::int32_t dashLength,
                              std::int32_t gapLength, std::int32_t& carryDash, std::int32_t& carryGap,
                              std::int64_t visibleFrom = 0, std::int64_t visibleTo = INT64_MAX);
// The same into dashes, which is cleared first and keeps its capacity.
void WalkDashes(const CRect& strip, std::int32_t direction, std::int32_t dashLength, std::int32_t gapLength,
                std::int32_t& carryDash, std::int32_t& carryGap, std::int64_t visibleFrom, std::int64_t visibleTo,
                std::vector<CRect>& dashes);

}  // namespace flow

namespace ctrl {
class IItems;
}

class CDrawFlow : public CDrawCtrl {
  DECLARE_DRAW_CLASS()
  CDrawFlow();
  ~CDrawFlow() override;

  // The archive form, loading only (storing writes nothing).
  void Serialize(CArchive& ar) override;

  std::int32_t Update(CDrawView* pView, std::int32_t nReason) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  void GetRegion(CRgn* pRgn) override;
  void GetRect(CRect* pOut) const override;
  void SaveSize(CByteStream& stream) override;
  void RestoreSize(CByteStream& stream) override;
  void ScaleTo(CRect rcRef) override;
  void ScaleFrom(CRect rcRef) override;

  void AdvancePhase() { m_nPhase = flow::AdvancePhase(m_nPhase, m_nDashLength, m_bReverse != 0); }

  std::int32_t m_bFlowing = 1;
  std::int32_t m_nPipeWidth = 0;
  std::vector<POINT> m_arrPoints;
  std::int32_t m_bHasFlowCondition = 0;
  CByteArray m_flowCondition;
  CByteArray m_condition;
  std::int32_t m_nPhase = 0;
  COLORREF m_crDash = 0;
  std::int32_t m_nDashLength = 0;
  std::int32_t m_nGapLength = 0;
  std::int32_t m_nInset = 0;
  std::int32_t m_nSpeed = 0;
  std::int32_t m_bReverse = 0;
  std::int32_t m_nStopValue = 0;
  std::int32_t m_bDashesWhenStopped = 0;
  std::int32_t m_bInvert = 0;

protected:
  bool LoadTail(CGraphReader& in) override;

private:
  bool LoadItems(ctrl::IItems& in);
  // The band polygon of the points and the pipe width, built again only
  // when either has changed since the last time.
  const std::vector<POINT>& Band();
  void BandBoundsToRect();
  void DrawDashes(CDC* pDC);

  // What the band was built from, the band itself, and the dashes of the
  // strip being drawn: kept from one draw to the next so that a draw makes
  // no allocation once they have reached their size.
  std::vector<POINT> m_bandPoints;
  std::int32_t m_nBandWidth = 0;
  bool m_bBandBuilt = false;
  std::vector<POINT> m_band;
  std::vector<CRect> m_dashes;
};
