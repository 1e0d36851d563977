// COwnerDrawPart: a windowless part of an owner's picture that paints into a
// memory bitmap of its own (compatible with the owner window) and is copied
// onto the owner's device context in one block. Mouse input arrives from the
// owner as calls with a reason code: 22222 pressed, 33333 released, 88888
// moved. The owner-drawn scroll bar and list are built on it.
#pragma once

#include <cstdint>

#include "gdi/Dc.h"
#include "gdi/GdiObjects.h"
#include "graphics/DrawRect.h"
#include "graphics/UpdateReasons.h"
#include "os/WinTypes.h"

// Pressed and released are the view's own update reasons, passed on.
constexpr std::int32_t OWNER_MOUSE_DOWN = kReasonPress;
constexpr std::int32_t OWNER_MOUSE_UP = kReasonRelease;
constexpr std::int32_t OWNER_MOUSE_MOVE = 88888;

class COwnerDrawPart {
public:
  COwnerDrawPart() = default;
  virtual ~COwnerDrawPart();
  COwnerDrawPart(const COwnerDrawPart&) = delete;
  COwnerDrawPart& operator=(const COwnerDrawPart&) = delete;

  // Makes (or remakes) the width x height bitmap; false without an owner
  // window or when the memory DC or bitmap cannot be made.
  virtual bool CreateMemoryBitmap(std::int32_t width, std::int32_t height);
  virtual void SetDirty();
  // When created, unites the part's rectangle at its origin into rc;
  // answers the dirty flag (false when not created).
  virtual bool GetDirtyRect(CRect& rc) const;
  virtual void DestroyMemoryBitmap();
  // Local point (origin subtracted) to OnButtonDown, OnButtonUp or
  // OnMouseMove; only while created and active.
  virtual void OnMouse(std::int32_t reason, std::int32_t x, std::int32_t y);
  // Repaints the bitmap when dirty, then copies it at the origin.
  virtual void DrawTo(CDC* pDC);
  virtual bool Create(const CRect& rc, HWND owner);
  virtual void Draw(CDC* pMemDC);
  virtual void OnButtonUp(std::int32_t x, std::int32_t y);
  virtual void OnButtonDown(std::int32_t x, std::int32_t y);
  virtual void OnMouseMove(std::int32_t x, std::int32_t y);
  virtual void Layout();

  // A new place and size in the owner's coordinates (only when created).
  void Move(const CRect& rc);

  bool IsCreated() const { return m_bCreated != 0; }
  bool IsDirty() const { return m_bDirty != 0; }
  void ClearDirty() { m_bDirty = 0; }
  bool IsVisible() const { return m_bVisible != 0; }
  void SetVisible(bool visible) { m_bVisible = visible ? 1 : 0; }
  void SetActive(bool active) { m_bActive = active ? 1 : 0; }
  // The local rectangle (0, 0, width, height) and the origin.
  const CRect& GetRect() const { return m_rect; }
  POINT GetOrigin() const { return m_origin; }
  // The rectangle placed at the origin, in the owner's coordinates.
  CRect GetPlacedRect() const;
  HWND GetOwnerWindow() const { return m_hOwner; }
  // The memory DC the part paints into (tests read its pixels).
  CDC& GetMemoryDC() { return m_memDC; }

protected:
  // Takes rc (normalised) as the origin and the local rectangle.
  void Localise(const CRect& rc);
  void FreeBitmap();

  CRect m_rect;
  POINT m_origin;
  std::int32_t m_bActive = 1;
  std::int32_t m_bDirty = 0;
  std::int32_t m_bVisible = 0;
  HWND m_hOwner = nullptr;
  std::int32_t m_bCreated = 0;
  CDC m_memDC;
  CBitmap m_bitmap;
  CBitmap* m_pOldBitmap = nullptr;
};
