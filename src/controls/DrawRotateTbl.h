// CDrawRotateTbl: the round dial gauge, for display only. An optional face
// picture and round scale, drawn once into an off-screen image per gauge
// rectangle, a sector in the brush colour swept from the start of the scale
// to the value (drawn with XOR so that drawing it twice restores the
// picture) and a kite-shaped needle. The value and optionally the range are
// compiled float expressions evaluated at every refresh; the value is taken
// over only when it moved by more than 1 % of the range.
#pragma once

#include <cstdint>

#include "controls/CircularScale.h"
#include "gdi/Dib.h"
#include "gdi/GdiObjects.h"
#include "graphics/DrawObj.h"
#include "os/Collections.h"

constexpr std::uint32_t DRAW_CODE_ROTATETBL = 0x5032;

namespace ctrl {
class IItems;
}

class CDrawRotateTbl : public CDrawCtrl {
  DECLARE_DRAW_CLASS()
  CDrawRotateTbl();
  ~CDrawRotateTbl() override;

  // The archive form, loading only (storing writes nothing).
  void Serialize(CArchive& ar) override;

  std::int32_t Update(CDrawView* pView, std::int32_t nReason) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  void ScaleTo(CRect rcRef) override;
  void ScaleFrom(CRect rcRef) override;

  // The needle polygon in area a at the current value.
  void NeedlePolygon(const CRect& a, POINT out[4]) const;
  // The angle of the value and its share of the range (0 to 1).
  float ValueAngle(float* pShare = nullptr) const;
  // The sector from the start of the scale to the value in area a, XOR-ed
  // onto the picture.
  void DrawSector(CDC* pDC, const CRect& a, float theta, float share);

  CByteArray m_minCode;
  CByteArray m_maxCode;
  CRect m_rcPointer;
  float m_fValue = 0.0f;
  std::int32_t m_bImageValid = 0;
  CByteArray m_condition;
  CByteArray m_valueCode;
  CRect m_rcImage;
  COLORREF m_crNeedle = 0;
  COwnerBitmap m_picture;
  CBitmap m_dialImage;
  std::int32_t m_nNeedleInset = 0;
  std::int32_t m_nNeedleHalfWidth = 0;
  std::int32_t m_nPictureDx = 0;
  std::int32_t m_nPictureDy = 0;
  circscale::Settings m_scale;
  float m_fMax = 100.0f;
  float m_fMin = 0.0f;
  std::int32_t m_bInvert = 0;
  // How often the off-screen image was built.
  std::int32_t m_nImageBuilds = 0;

protected:
  bool LoadTail(CGraphReader& in) override;

private:
  bool LoadNeedleItems(ctrl::IItems& in);
  bool LoadFaceItems(ctrl::IItems& in, float& fixedMax, float& fixedMin);
  void AfterLoad();
  bool TakeRange(bool& changed);
  void BuildImage(CDC* pDC);
  void DrawPicture(CDC* pDC, const CRect& rc);
  // The picture and the scale in the style's order on rc; rc is left as the
  // inner area.
  void DrawDial(CDC* pDC, CRect& rc);
  void ShowDialImage(CDC* pDC);
  void DrawPointer(CDC* pDC, const CRect& a);
  circscale::Context ScaleContext() const;
};
