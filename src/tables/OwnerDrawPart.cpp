/*
 * Keeps a part's picture in a memory bitmap and copies it to the owner's device context. Create
 * splits the given rectangle into an origin and a local rectangle starting at (0, 0), then makes
 * the bitmap. DrawTo runs the virtual Draw when the dirty flag is set and copies the bitmap in one
 * block, while OnMouse hands local points to the virtual handlers. Those handlers, Draw and Layout
 * do nothing here and are there for derived classes to fill in.
 */
#include "tables/OwnerDrawPart.h"

#include <algorithm>

#include "os/Messages.h"
#include "ui/Window.h"
#include "ui/WindowDc.h"

COwnerDrawPart::~COwnerDrawPart() { FreeBitmap(); }

void COwnerDrawPart::FreeBitmap() {
  if (!m_bCreated) return;
  // GDI cannot properly delete a bitmap that is still selected into a DC, so the old one goes back
  // first.
  if (m_pOldBitmap) m_memDC.SelectObject(m_pOldBitmap);
  m_pOldBitmap = nullptr;
  m_bitmap.DeleteObject();
  m_memDC.DeleteDC();
}

bool COwnerDrawPart::CreateMemoryBitmap(std::int32_t width, std::int32_t height) {
  if (!m_hOwner || !::IsWindow(m_hOwner)) return false;
  if (m_bCreated && m_rect.Width() == width && m_rect.Height() == height) return true;
  if (m_bCreated) {
    if (m_pOldBitmap) m_memDC.SelectObject(m_pOldBitmap);
    m_pOldBitmap = nullptr;
    m_bitmap.DeleteObject();
    m_memDC.DeleteDC();
  }
  m_rect.right = m_rect.left + width;
  m_rect.bottom = m_rect.top + height;
  CClientDC windowDC(m_hOwner);
  // A part whose new bitmap cannot be made is no longer created: nothing is
  // drawn from a bitmap that is gone.
  if (!m_memDC.CreateCompatibleDC(&windowDC) || !m_bitmap.CreateCompatibleBitmap(&windowDC, width, height)) {
    m_memDC.DeleteDC();
    m_bCreated = 0;
    return false;
  }
  m_pOldBitmap = m_memDC.SelectObject(&m_bitmap);
  m_bDirty = 1;
  // During the first Create this runs before m_bCreated is set, so an override that tests that
  // flag returns at once and has to be called again later.
  Layout();
  return true;
}

void COwnerDrawPart::SetDirty() { m_bDirty = 1; }

CRect COwnerDrawPart::GetPlacedRect() const {
  CRect rc = m_rect;
  rc.OffsetRect(m_origin.x, m_origin.y);
  return rc;
}

bool COwnerDrawPart::GetDirtyRect(CRect& rc) const {
  if (!m_bCreated) return false;
  const CRect placed = GetPlacedRect();
  if (rc.IsRectEmpty()) {
    rc = placed;
  } else if (!placed.IsRectEmpty()) {
    rc = CRect::Union(rc, placed);
  }
  return m_bDirty != 0;
}

void COwnerDrawPart::DestroyMemoryBitmap() {
  if (!m_bCreated) return;
  FreeBitmap();
  m_bCreated = 0;
  m_hOwner = nullptr;
}

void COwnerDrawPart::OnMouse(std::int32_t reason, std::int32_t x, std::int32_t y) {
  if (!m_bCreated || !m_bActive) return;
  x -= m_origin.x;
  y -= m_origin.y;
  switch (reason) {
    case OWNER_MOUSE_DOWN:
      OnButtonDown(x, y);
      break;
    case OWNER_MOUSE_UP:
      OnButtonUp(x, y);
      break;
    case OWNER_MOUSE_MOVE:
      OnMouseMove(x, y);
      break;
    default:
      break;
  }
}

void COwnerDrawPart::DrawTo(CDC* pDC) {
  if (!m_bCreated || !m_bVisible || !pDC) return;
  const int saved = m_memDC.SaveDC();
  m_memDC.IntersectClipRect(&m_rect);
  if (m_bDirty) {
    // Cleared first: a paint that is held back marks the part again.
    m_bDirty = 0;
    Draw(&m_memDC);
  }
  m_memDC.RestoreDC(saved);
  pDC->BitBlt(m_origin.x, m_origin.y, m_rect.Width(), m_rect.Height(), &m_memDC, 0, 0, SRCCOPY);
}

void COwnerDrawPart::Localise(const CRect& rc) {
  const CRect normal = rc.Normalized();
  m_origin.x = normal.left;
  m_origin.y = normal.top;
  m_rect = CRect(0, 0, normal.Width(), normal.Height());
}

bool COwnerDrawPart::Create(const CRect& rc, HWND owner) {
  m_hOwner = owner;
  Localise(rc);
  if (CreateMemoryBitmap(m_rect.Width(), m_rect.Height())) {
    m_bVisible = 1;
    m_bCreated = 1;
    m_bDirty = 1;
  }
  return m_bCreated != 0;
}

void COwnerDrawPart::Move(const CRect& rc) {
  if (!m_bCreated) return;
  const CRect normal = rc.Normalized();
  // The bitmap comes before Localise because CreateMemoryBitmap compares the new size with the old
  // m_rect. Localising first would make a changed size look unchanged and keep the old bitmap.
  CreateMemoryBitmap(normal.Width(), normal.Height());
  Localise(normal);
  m_bDirty = 1;
}

void COwnerDrawPart::Draw(CDC*) {}
void COwnerDrawPart::OnButtonUp(std::int32_t, std::int32_t) {}
void COwnerDrawPart::OnButtonDown(std::int32_t, std::int32_t) {}
void COwnerDrawPart::OnMouseMove(std::int32_t, std::int32_t) {}
void COwnerDrawPart::Layout() {}
