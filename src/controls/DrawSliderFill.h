// CDrawSliderFill: a display bar, horizontal or vertical, filled from its
// minimum end in proportion to a value, with a straight scale beside it and
// the percentage written in its middle. The value and optionally the range
// are compiled float expressions evaluated at every refresh; a compiled
// condition shows and hides it. It takes no operator input.
#pragma once

#include <cstdint>

#include "controls/LinearScale.h"
#include "graphics/DrawObj.h"
#include "os/Collections.h"

constexpr std::uint32_t DRAW_CODE_SLIDERFILL = 0x5031;

namespace ctrl {
class IItems;
}

class CDrawSliderFill : public CDrawCtrl {
  DECLARE_DRAW_CLASS()
  CDrawSliderFill();
  ~CDrawSliderFill() override;

  // The archive form, loading only (storing writes nothing).
  void Serialize(CArchive& ar) override;

  std::int32_t Update(CDrawView* pView, std::int32_t nReason) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  void ScaleTo(CRect rcRef) override;
  void ScaleFrom(CRect rcRef) override;

  // The bar on the track area r (its end along aligned to whole divisions)
  // and the filled part of it.
  CRect BarRect(const CRect& r) const;
  CRect FilledRect(const CRect& bar) const;
  // The percentage of the value in the range, 0 to 100.
  std::int32_t Percentage() const;

  float m_fValue = 0.0f;
  std::int32_t m_bLayoutDone = 0;
  linscale::State m_track;
  CByteArray m_condition;
  CByteArray m_valueCode;
  CByteArray m_minCode;
  CByteArray m_maxCode;
  COLORREF m_crPercent = 0;
  COLORREF m_crBack = 0;
  std::int32_t m_nBorder = 0;  // 0 none, 1 flat sunken, 2 sunken 3-D
  std::int32_t m_bHidePercent = 0;
  linscale::Settings m_scale;
  float m_fMin = 0.0f;
  float m_fMax = 0.0f;
  std::int32_t m_bInvert = 0;

protected:
  bool LoadTail(CGraphReader& in) override;

private:
  bool LoadItems(ctrl::IItems& in);
  void AfterLoad();
  void DrawBar(CDC* pDC, const CRect& r);
  void DrawPercentage(CDC* pDC, const CRect& bar);
  double Share() const;

  // The scale's tick lines, kept from one draw to the next.
  linscale::Lines m_ticks;
};
