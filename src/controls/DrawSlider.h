// CDrawSlider: the operator's slider. A straight groove with a scale and a
// draggable thumb, horizontal or vertical, bound to an integer or float
// data object. The refresh moves the thumb to the object's value; dragging
// the thumb writes the new value and runs the value-changed handler. A
// compiled condition shows and hides it; scripts reach the value as
// property 7.
#pragma once

#include <cstdint>
#include <vector>

#include "controls/LinearScale.h"
#include "graphics/DrawObj.h"
#include "os/Collections.h"

constexpr std::uint32_t DRAW_CODE_SLIDER = 0x5029;

// The outline of a pointed thumb and the vertex chains of its light and
// dark edges (indices into the outline).
struct CThumbShape {
  std::vector<POINT> outline;
  std::vector<std::size_t> highlight;
  std::vector<std::size_t> shadow;
  std::vector<std::size_t> blackShadow;  // the chain the black pen draws
};
// Styles 1 to 3 in either orientation; empty for any other style.
CThumbShape ThumbShape(std::int32_t style, bool horizontal, const CRect& thumb, std::int32_t thumbLength,
                       std::int32_t thickness);
// The same into shape, whose vectors keep their capacity.
void ThumbShape(std::int32_t style, bool horizontal, const CRect& thumb, std::int32_t thumbLength,
                std::int32_t thickness, CThumbShape& shape);

namespace ctrl {
class IItems;
}

class CDrawSlider : public CDrawCtrl {
  DECLARE_DRAW_CLASS()
  CDrawSlider();
  ~CDrawSlider() override;

  // The archive form, loading only (storing writes nothing).
  void Serialize(CArchive& ar) override;

  std::int32_t Update(CDrawView* pView, std::int32_t nReason) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  void OnMouseMove(CDrawView* pView, UINT nFlags, std::int32_t x, std::int32_t y) override;
  bool SetProperty(CObjPropRecord* pRecord) override;
  bool GetProperty(CObjPropRecord* pRecord) override;
  void ScaleTo(CRect rcRef) override;
  void ScaleFrom(CRect rcRef) override;

  void BeginDrag() { m_bDragging = m_bVisible > 0 ? 1 : 0; }
  void EndDrag() { m_bDragging = 0; }
  // Writes the value and, when that took it, runs the value-changed handler
  // unless it is running already.
  void CommitValue();

  std::int32_t m_bDragging = 0;
  float m_fValue = 0.0f;
  std::int32_t m_bLayoutDone = 0;
  CRect m_rcThumb;
  linscale::State m_track;
  CByteArray m_condition;
  std::int32_t m_nDataId = -1;
  std::int32_t m_nDataType = 0;
  bool m_bInHandler = false;
  COLORREF m_crThumb = 0;
  COLORREF m_crGroove = 0;
  std::int32_t m_nThumbStyle = 0;
  std::int32_t m_nThumbLength = 0;
  std::int32_t m_nThumbThickness = 0;
  std::int32_t m_nGrooveWidth = 0;
  linscale::Settings m_scale;
  float m_fMin = 0.0f;
  float m_fMax = 0.0f;
  std::int32_t m_bInvert = 0;

protected:
  bool LoadTail(CGraphReader& in) override;

private:
  bool LoadItems(ctrl::IItems& in);
  void AfterLoad();
  std::int32_t Refresh();
  // The nine sizes that follow a scaled drawing.
  std::vector<std::int32_t*> Sizes();
  void DrawGroove(CDC* pDC, const CRect& r);
  void DrawThumb(CDC* pDC, const CRect& r);
  void DrawPointedThumb(CDC* pDC);
  // Moves the thumb along so that its centre lies at p.
  void MoveThumbTo(std::int32_t p);
  std::int32_t ThumbCentre() const;

  // The thumb's shape, its closed and inner outlines, a chain of its edge
  // and the scale's tick lines, kept from one draw to the next so that a
  // draw makes no allocation once they have reached their size.
  CThumbShape m_shape;
  std::vector<POINT> m_closed;
  std::vector<POINT> m_inner;
  std::vector<POINT> m_line;
  linscale::Lines m_ticks;
};
