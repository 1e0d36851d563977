// COwnerScrollBar: the windowless scroll bar of the owner-drawn list. It
// paints itself into its own bitmap, acts on the mouse only at the release
// (holding an arrow does not repeat) and keeps its logical position, which
// changes only when the thumb is dragged or an arrow or the track is
// released, so the owner can compare it with its own position at any time.
#pragma once

#include <cstdint>

#include "tables/OwnerDrawPart.h"

class COwnerScrollBar : public COwnerDrawPart {
public:
  COwnerScrollBar();

  // Fails when already created or when the bitmap cannot be made;
  // orientation 0 horizontal, any other value vertical.
  bool CreateScrollBar(const CRect& rc, std::int32_t orientation, std::int32_t pos, std::int32_t total,
                       std::int32_t page, HWND owner);
  // Lays out arrows, track and thumb; -1 for total or page keeps the stored
  // ones. False (thumb at 0) when nothing can scroll.
  bool SetScrollInfo(std::int32_t pos, std::int32_t total, std::int32_t page);
  // The position in the caller's units; 0 when not created or when the thumb
  // fills the whole track.
  std::int32_t GetPos() const;
  std::int32_t SetLineStep(std::int32_t step);
  void ScaleArrow(double ratio);

  void Draw(CDC* pMemDC) override;
  void OnButtonUp(std::int32_t x, std::int32_t y) override;
  void OnButtonDown(std::int32_t x, std::int32_t y) override;
  void OnMouseMove(std::int32_t x, std::int32_t y) override;

  std::int32_t GetArrowSize() const { return m_nArrowSize; }
  std::int32_t GetThumbLength() const { return m_nThumbLength; }
  std::int32_t GetTrackLength() const { return m_nTrackLength; }
  std::int32_t GetThumbPos() const { return m_nThumbPos; }
  const CRect& GetTrackRect() const { return m_rcTrack; }
  const CRect& GetFirstArrowRect() const { return m_rcFirst; }
  const CRect& GetSecondArrowRect() const { return m_rcSecond; }
  bool IsVertical() const { return m_nOrientation != 0; }

private:
  std::int32_t Along(std::int32_t x, std::int32_t y) const { return IsVertical() ? y : x; }
  std::int32_t FreeTravel() const { return m_nTrackLength - m_nThumbLength; }
  // The thumb moved by the pixels, kept inside the track; the logical
  // position follows it.
  void PlaceThumb(std::int32_t thumbPos);
  // The thumb's rectangle within the track, as a press tests it.
  CRect ThumbHitRect() const;
  void ReleaseInTrack(std::int32_t along);

  std::int32_t m_nArrowSize;
  CRect m_rcTrack;
  CRect m_rcFirst;
  CRect m_rcSecond;
  std::int32_t m_bFirstPressed = 0;
  std::int32_t m_bSecondPressed = 0;
  std::int32_t m_nThumbLength = 0;
  std::int32_t m_nTrackLength = 0;
  std::int32_t m_nThumbPos = 0;
  float m_fPosRatio = 0.0f;
  std::int32_t m_nTotal = 0;
  std::int32_t m_nPage = 0;
  std::int32_t m_nLineStep = 1;
  std::int32_t m_nOrientation = 0;
  std::int32_t m_bDragging = 0;
  POINT m_ptPress;
  std::int32_t m_nPressThumbPos = 0;
  // The logical position, in the caller's units.
  std::int32_t m_nPos = 0;
};
