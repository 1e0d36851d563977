// CDrawRotateBtn: the operator's rotary knob. A round face with an optional
// round scale and a pointer line, bound to an integer or float data object;
// a click on the left half of the face steps the value toward the minimum,
// on the right half toward the maximum, writes it and runs the value-
// changed handler. The refresh shows the data object's value; a compiled
// condition shows and hides the knob; scripts reach the value as property 7.
#pragma once

#include <cstdint>

#include "controls/CircularScale.h"
#include "graphics/DrawObj.h"
#include "os/Collections.h"

constexpr std::uint32_t DRAW_CODE_ROTATEBTN = 0x502B;

// The knob's cursors over its left and right half.
constexpr UINT IDC_KNOB_LEFT = 145;
constexpr UINT IDC_KNOB_RIGHT = 147;

namespace ctrl {
class IItems;
}

class CDrawRotateBtn : public CDrawCtrl {
  DECLARE_DRAW_CLASS()
  CDrawRotateBtn();
  ~CDrawRotateBtn() override;

  // The archive form, loading only (storing writes nothing).
  void Serialize(CArchive& ar) override;

  std::int32_t Update(CDrawView* pView, std::int32_t nReason) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  void GetRect(CRect* pOut) const override;
  void OnMouseMove(CDrawView* pView, UINT nFlags, std::int32_t x, std::int32_t y) override;
  HCURSOR GetCursor(std::int32_t x, std::int32_t y) override;
  bool SetProperty(CObjPropRecord* pRecord) override;
  bool GetProperty(CObjPropRecord* pRecord) override;
  void ScaleTo(CRect rcRef) override;
  void ScaleFrom(CRect rcRef) override;

  // Writes the value to the data object and, when that took it, runs the
  // value-changed handler unless it is running already.
  void CommitValue();
  // The pointer's outer and inner end in the inner disc d at the value.
  void PointerEnds(const CRect& d, POINT& outer, POINT& inner) const;

  POINT m_ptLastMouse{0, 0};
  CRect m_rcInner;
  float m_fValue = 0.0f;
  CByteArray m_condition;
  std::int32_t m_nDataId = -1;
  std::int32_t m_nDataType = 0;
  bool m_bInHandler = false;
  COLORREF m_crPointer = 0;
  std::int32_t m_nPointerInset = 0;
  std::int32_t m_nPointerSize = 0;  // low word length, high word pen width
  circscale::Settings m_scale;
  float m_fMax = 0.0f;
  float m_fMin = 0.0f;
  float m_fStep = 0.0f;
  std::int32_t m_bInvert = 0;

protected:
  bool LoadTail(CGraphReader& in) override;

private:
  bool LoadItems(ctrl::IItems& in);
  void AfterLoad();
  std::int32_t Click();
  // The line between the halves, in the coordinates of the last mouse point.
  std::int32_t CentreLine() const { return (m_rcInner.left + m_rcInner.right) / 2; }
  void DrawFace(CDC* pDC, const CRect& w);
  void DrawPointer(CDC* pDC);
};
