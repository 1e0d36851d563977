// The user-window view as graphic objects, connections and sub-windows see
// it: coordinate conversions between the document (client plus scroll
// position) and the client area, and invalidation. The shell's view
// implements it; objects reach it through their document.
#pragma once

#include "os/WinTypes.h"

class CDrawObj;

class CDrawView {
public:
  virtual ~CDrawView() = default;
  // Client to document coordinates (adds the scroll position).
  virtual void ClientToDoc(POINT* pPoint) const = 0;
  virtual void ClientToDocRect(RECT* pRect) const = 0;
  // Document to client coordinates (subtracts the scroll position).
  virtual void DocToClient(RECT* pRect) const = 0;
  virtual void OffsetByScroll(POINT* pPoint) const = 0;
  // The object's rectangle in client coordinates, invalidated with erase;
  // nothing for null.
  virtual void InvalidateObject(CDrawObj* pObj) = 0;
  // A client rectangle (null: all) invalidated.
  virtual void InvalidateClient(const RECT* pRect, BOOL bErase) = 0;
  virtual HWND GetViewWindow() const = 0;
};

// The name the interface goes by where a view is implemented.
using IDrawView = CDrawView;
