// CDrawButton: the operator's push button in a user window. It shows a
// caption, a picture or both on a grey face inside one of two frames, and on
// press, release and click runs its eight fixed actions (strategy, windows,
// print, system command, data object) and its compiled click script. A
// compiled condition shows or hides it; a hot key clicks it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gdi/Dib.h"
#include "graphics/DrawObj.h"
#include "os/CString.h"
#include "os/Collections.h"
#include "os/LogFont.h"

namespace ctrl {
class IItems;
}

constexpr std::uint32_t DRAW_CODE_BUTTON = 0x5027;

class CDrawButton : public CDrawCtrl {
  DECLARE_DRAW_CLASS()
  // Phases of the action list.
  static constexpr std::int32_t kPhaseClick = 0;
  static constexpr std::int32_t kPhasePress = 1;
  static constexpr std::int32_t kPhaseRelease = 2;
  static constexpr std::size_t kSlotCount = 8;

  CDrawButton();
  ~CDrawButton() override;

  // The archive form, loading only (storing writes nothing).
  void Serialize(CArchive& ar) override;

  std::int32_t Update(CDrawView* pView, std::int32_t nReason) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  void OnMouseMove(CDrawView* pView, UINT nFlags, std::int32_t x, std::int32_t y) override;
  void GetRect(CRect* pOut) const override;
  void ScaleTo(CRect rcRef) override;
  void ScaleFrom(CRect rcRef) override;

  bool MatchesHotKey(std::int32_t code) const { return m_nHotKey != 0 && m_nHotKey == code; }
  void RunActions(std::int32_t phase);

  std::int32_t m_nState = -1;  // -1 neutral, 0 up, 1 pressed
  std::int32_t m_bPressLatch = 0;
  std::int32_t m_nFrameStyle = 0;
  LOGFONT m_lfFont{};
  COLORREF m_crText = 0;
  COwnerBitmap m_picture;
  std::int32_t m_nHAlign = 0;
  std::int32_t m_nVAlign = 0;
  CString m_strText;
  std::int32_t m_bNaturalSize = 1;
  std::int32_t m_bInvert = 0;
  CByteArray m_condition;
  // Slots beyond a short stored array are off: kind 0.
  std::array<std::int32_t, kSlotCount> m_arrKinds{};
  std::array<std::int32_t, kSlotCount> m_arrParams{};
  std::array<CString, kSlotCount> m_arrTexts;
  CByteArray m_clickScript;
  std::int32_t m_nHotKey = 0;
  std::int32_t m_nHotKeyMods = 0;

protected:
  bool LoadTail(CGraphReader& in) override;

private:
  enum class Order { kConditionFirst, kArraysOnly };
  bool LoadFaceItems(ctrl::IItems& in);
  bool LoadActionItems(ctrl::IItems& in, Order order);
  void AfterLoad();
  void RunSlot(std::size_t slot);
  void RunLatchedData(std::int32_t phase);
  void DrawFrame(CDC* pDC, CRect& rc);
  void DrawFace(CDC* pDC, CRect rc);
  // The picture's rectangle on the face; widens the object rectangle where
  // it sticks out of the face.
  CRect PlacePicture(const CRect& face);
};
