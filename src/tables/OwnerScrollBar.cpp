/*
 * Turns mouse input on two arrow buttons, a track and a thumb into a scroll position, and paints
 * them. SetScrollInfo goes from position to pixels: it lays out the buttons and track and derives
 * the thumb's length and place. PlaceThumb goes the other way, from a thumb place in pixels to
 * m_nPos, and the mouse handlers move the thumb through it. The owner reads the result with GetPos
 * after passing on the mouse input, as no notification is sent from here.
 */
#include "tables/OwnerScrollBar.h"

#include <algorithm>

#include "ui/Window.h"

COwnerScrollBar::COwnerScrollBar() : m_nArrowSize(GetSystemMetrics(SM_CXVSCROLL)) {}

bool COwnerScrollBar::CreateScrollBar(const CRect& rc, std::int32_t orientation, std::int32_t pos,
                                      std::int32_t total, std::int32_t page, HWND owner) {
  if (m_bCreated || !Create(rc, owner)) return false;
  m_nOrientation = orientation;
  // Has to follow Create, which sets the m_rect that the buttons and track are measured from.
  SetScrollInfo(pos, total, page);
  m_bDragging = 0;
  m_bFirstPressed = 0;
  m_bSecondPressed = 0;
  return true;
}

// A total or page of -1 keeps the current value, which requires a created bar. Returns true when
// there is something to scroll, that is when the total exceeds the page. The position is stored as
// given, without a range check.
bool COwnerScrollBar::SetScrollInfo(std::int32_t pos, std::int32_t total, std::int32_t page) {
  if (total == -1 || page == -1) {
    if (!m_bCreated) return false;
    if (total == -1) total = m_nTotal;
    if (page == -1) page = m_nPage;
  }
  m_bDirty = 1;
  const std::int32_t length = IsVertical() ? m_rect.Height() : m_rect.Width();
  // A bar too short for two full arrows is split between them: length 30 with arrow size 17 gives
  // two buttons of 15 and no track.
  const std::int32_t button = length <= 2 * m_nArrowSize ? length / 2 : m_nArrowSize;
  if (IsVertical()) {
    m_rcFirst = CRect(0, 0, m_rect.Width(), button);
    m_rcSecond = CRect(0, length - button, m_rect.Width(), length);
    m_rcTrack = CRect(0, button, m_rect.Width(), length - button);
  } else {
    m_rcFirst = CRect(0, 0, button, m_rect.Height());
    m_rcSecond = CRect(length - button, 0, length, m_rect.Height());
    m_rcTrack = CRect(button, 0, length - button, m_rect.Height());
  }
  m_nTrackLength = length - 2 * button;
  m_nTotal = total;
  m_nPage = page;
  m_nPos = pos;
  // A total of 0 or less, or a page beyond the total, leaves a thumb that
  // fills the track: nothing to scroll (and no division by zero).
  if (total > 0) {
    // The thumb covers the same share of the track as the page does of the total: track 166, page
    // 8 and total 20 give 66. The 64-bit product avoids overflow with large totals.
    m_nThumbLength = static_cast<std::int32_t>(static_cast<std::int64_t>(m_nTrackLength) * page / total);
  } else {
    m_nThumbLength = m_nTrackLength;
  }
  m_nThumbLength = std::clamp(m_nThumbLength, 0, std::max(m_nTrackLength, 0));
  if (total - page > 0) {
    // The highest position is total - page, so with total 20 and page 8 position 6 gives 0.5, half
    // of the free travel.
    m_fPosRatio = static_cast<float>(pos) / static_cast<float>(total - page);
    m_nThumbPos = static_cast<std::int32_t>(static_cast<float>(FreeTravel()) * m_fPosRatio);
    return true;
  }
  m_nThumbPos = 0;
  return false;
}

std::int32_t COwnerScrollBar::GetPos() const {
  // A thumb that fills the track means nothing can scroll, so the answer is 0 whatever m_nPos
  // holds.
  if (!m_bCreated || m_nThumbLength >= m_nTrackLength) return 0;
  return m_nPos;
}

std::int32_t COwnerScrollBar::SetLineStep(std::int32_t step) {
  const std::int32_t previous = m_nLineStep;
  m_nLineStep = step;
  return previous;
}

void COwnerScrollBar::ScaleArrow(double ratio) {
  // The button and track rectangles keep their old size until the next SetScrollInfo.
  m_nArrowSize = static_cast<std::int32_t>(m_nArrowSize * ratio + 0.5);
}

void COwnerScrollBar::PlaceThumb(std::int32_t thumbPos) {
  const std::int32_t travel = std::max(FreeTravel(), 0);
  m_nThumbPos = std::clamp(thumbPos, 0, travel);
  if (travel <= 0 || m_nTotal - m_nPage <= 0) {
    m_nPos = 0;
    return;
  }
  // Rounds down: with travel 100, total 20 and page 8, a thumb at 50 gives 50 * 12 / 100 = 6 and
  // one at 99 gives 11. The last position, 12, is reached only at the very end of the travel.
  m_nPos = static_cast<std::int32_t>(static_cast<std::int64_t>(m_nThumbPos) * (m_nTotal - m_nPage) / travel);
}

CRect COwnerScrollBar::ThumbHitRect() const {
  CRect rc = m_rcTrack;
  if (IsVertical()) {
    rc.top = m_rcTrack.top + m_nThumbPos;
    rc.bottom = rc.top + m_nThumbLength;
  } else {
    rc.left = m_rcTrack.left + m_nThumbPos;
    rc.right = rc.left + m_nThumbLength;
  }
  return rc;
}

void COwnerScrollBar::OnButtonDown(std::int32_t x, std::int32_t y) {
  if (m_rcFirst.PtInRect(POINT{x, y})) {
    m_bFirstPressed = 1;
    m_bDirty = 1;
  } else if (m_rcSecond.PtInRect(POINT{x, y})) {
    m_bSecondPressed = 1;
    m_bDirty = 1;
  } else if (ThumbHitRect().PtInRect(POINT{x, y})) {
    m_bDragging = 1;
    m_ptPress.x = x;
    m_ptPress.y = y;
    m_nPressThumbPos = m_nThumbPos;
    m_bDirty = 1;
  }
}

void COwnerScrollBar::OnMouseMove(std::int32_t x, std::int32_t y) {
  if (!m_bDragging) return;
  // Measured from the press point and the thumb's place at that time, so rounding does not add up
  // over many moves, even if SetScrollInfo shifts the thumb in between.
  PlaceThumb(m_nPressThumbPos + Along(x, y) - Along(m_ptPress.x, m_ptPress.y));
  m_bDirty = 1;
}

void COwnerScrollBar::OnButtonUp(std::int32_t x, std::int32_t y) {
  // Past this test the total is above 0 unless a drag is ending, and the drag branch does not
  // divide by it. The divisions below and in ReleaseInTrack rely on that.
  if (m_nTotal <= 0 && !m_bDragging) {
    // Nothing to step through; only the pressed looks are undone.
    if (m_bFirstPressed || m_bSecondPressed) m_bDirty = 1;
    m_bFirstPressed = 0;
    m_bSecondPressed = 0;
    return;
  }
  const std::int64_t travel = FreeTravel();
  if (m_bDragging) {
    PlaceThumb(m_nPressThumbPos + Along(x, y) - Along(m_ptPress.x, m_ptPress.y));
    m_bDragging = 0;
    // The flag set at the press picks the branch, so a drag or arrow press is completed wherever
    // the button is released.
    m_bDirty = 1;
  } else if (m_bFirstPressed) {
    PlaceThumb(m_nThumbPos - static_cast<std::int32_t>(travel * m_nLineStep / m_nTotal));
    m_bFirstPressed = 0;
    m_bDirty = 1;
  } else if (m_bSecondPressed) {
    PlaceThumb(m_nThumbPos + static_cast<std::int32_t>(travel * m_nLineStep / m_nTotal));
    m_bSecondPressed = 0;
    m_bDirty = 1;
  } else if (m_rcTrack.PtInRect(POINT{x, y})) {
    ReleaseInTrack(Along(x, y));
  }
}

// Moves the thumb by a page's share of the free travel towards the release point; with travel 100,
// page 8 and total 20 that is 40 pixels. A release on the thumb itself changes nothing, and
// PlaceThumb stops the move at either end.
void COwnerScrollBar::ReleaseInTrack(std::int32_t along) {
  const std::int32_t length = IsVertical() ? m_rect.Height() : m_rect.Width();
  const std::int32_t thumbStart = m_nArrowSize + m_nThumbPos;
  const std::int32_t thumbEnd = thumbStart + m_nThumbLength;
  const std::int32_t step =
      static_cast<std::int32_t>(static_cast<std::int64_t>(FreeTravel()) * m_nPage / m_nTotal);
  if (along >= m_nArrowSize && along < thumbStart) {
    PlaceThumb(m_nThumbPos - step);
    m_bDirty = 1;
  } else if (along >= thumbEnd && along < length - m_nArrowSize) {
    PlaceThumb(m_nThumbPos + step);
    m_bDirty = 1;
  }
}

void COwnerScrollBar::Draw(CDC* pMemDC) {
  const int saved = pMemDC->SaveDC();
  pMemDC->FillSolidRect(&m_rcTrack, RGB(150, 150, 150));
  CRect thumb = m_rcTrack;
  if (IsVertical()) {
    thumb.top = m_nArrowSize + m_nThumbPos;
    thumb.bottom = thumb.top + m_nThumbLength;
  } else {
    thumb.left = m_nArrowSize + m_nThumbPos;
    thumb.right = thumb.left + m_nThumbLength;
  }
  // Keeps the thumb inside the bar. A thumb of length 0, as on a bar with no track, comes out
  // empty and is not drawn.
  thumb = CRect::Intersection(thumb, m_rect);
  if (!thumb.IsRectEmpty()) pMemDC->DrawFrameControl(&thumb, DFC_BUTTON, DFCS_BUTTONPUSH);
  CRect first = m_rcFirst;
  CRect second = m_rcSecond;
  const unsigned firstKind = IsVertical() ? DFCS_SCROLLUP : DFCS_SCROLLLEFT;
  const unsigned secondKind = IsVertical() ? DFCS_SCROLLDOWN : DFCS_SCROLLRIGHT;
  pMemDC->DrawFrameControl(&first, DFC_SCROLL, firstKind | (m_bFirstPressed ? DFCS_PUSHED : 0u));
  pMemDC->DrawFrameControl(&second, DFC_SCROLL, secondKind | (m_bSecondPressed ? DFCS_PUSHED : 0u));
  pMemDC->RestoreDC(saved);
}
