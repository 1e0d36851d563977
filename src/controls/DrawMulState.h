// The two picture-list controls: CDrawMulBtn, the multi-state button, whose
// click steps a numeric data object through a list of state values, and
// CDrawMulDis, the multi-state display, which shows the picture chosen by a
// compiled expression or, in animation mode, steps through its pictures
// while the expression is non-zero. Both pick a picture by the state rule.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gdi/Dib.h"
#include "controls/CtrlItems.h"
#include "graphics/DrawObj.h"
#include "os/Collections.h"

constexpr std::uint32_t DRAW_CODE_MULBTN = 0x5028;
constexpr std::uint32_t DRAW_CODE_MULDIS = 0x502A;

using CPictureList = ctrl::CPictureList;

// The first state from 0 to n - 2 whose value is not below the value, else
// n - 1; -1 for an empty list.
std::int32_t PickState(const std::vector<float>& states, float value);

// Draws the state's picture into the rectangle, at its own size (cropped)
// or stretched; nothing for a state without a picture.
void DrawStatePicture(CPictureList& pictures, std::int32_t state, std::int32_t bUnscaled, CDC* pDC,
                      const CRect& rc);

class CDrawMulBtn : public CDrawCtrl {
  DECLARE_DRAW_CLASS()
  CDrawMulBtn();
  ~CDrawMulBtn() override;

  // The archive form, loading only (storing writes nothing).
  void Serialize(CArchive& ar) override;

  std::int32_t Update(CDrawView* pView, std::int32_t nReason) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  void GetRect(CRect* pOut) const override;

  float m_fValue = 0.0f;
  std::int32_t m_nDataId = -1;
  std::int32_t m_nDataType = 0;
  std::int32_t m_bInvert = 0;
  std::int32_t m_nState = 0;
  std::int32_t m_bUnscaled = 0;
  CByteArray m_condition;
  CPictureList m_arrPictures;
  std::vector<float> m_arrStates;

protected:
  bool LoadTail(CGraphReader& in) override;

private:
  bool LoadItems(ctrl::IItems& in);
  void AfterLoad();
  bool ReadValue(float& value) const;
  std::int32_t Click();
};

class CDrawMulDis : public CDrawCtrl {
  DECLARE_DRAW_CLASS()
  CDrawMulDis();
  ~CDrawMulDis() override;

  // The archive form, loading only (storing writes nothing).
  void Serialize(CArchive& ar) override;

  std::int32_t Update(CDrawView* pView, std::int32_t nReason) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;

  CByteArray m_valueExpr;
  std::int32_t m_nAnimate = 0;
  std::int32_t m_nSpeed = 0;
  std::int32_t m_bUnscaled = 0;
  CByteArray m_condition;
  std::int32_t m_bInvert = 0;
  std::int32_t m_nState = 0;
  std::vector<float> m_arrStates;
  CPictureList m_arrPictures;

protected:
  bool LoadTail(CGraphReader& in) override;

private:
  bool LoadItems(ctrl::IItems& in);
  void AfterLoad();
};

