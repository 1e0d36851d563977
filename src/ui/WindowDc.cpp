/*
 * Connects drawing contexts to a window's retained surface and to its node in the window tree. A
 * CPaintDC takes the node's update region as its clip in BeginPaint, and on destruction marks the
 * painted box dirty and gives the clip's memory back. The tree's mutex is held only for short
 * stretches, so the node is looked up afresh in each one.
 */
#include "ui/WindowDc.h"

#include <mutex>

#include "os/Messages.h"
#include "gdi/Region.h"
#include "gdi/Surface.h"
#include "ui/Window.h"
#include "ui/WindowTree.h"

using wndtree::Node;
using wndtree::T;
using wndtree::Tree;

namespace {

RECT ClientRectOf(const Node& n) {
  RECT r;
  r.right = n.rect.right - n.rect.left;
  r.bottom = n.rect.bottom - n.rect.top;
  return r;
}

}  // namespace

// For an unknown window the surface stays null, and the DC destructors test that to skip their
// work.
wnddc::SurfaceHold::SurfaceHold(HWND hwnd) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  Node* n = t.Find(hwnd);
  if (n == nullptr) return;
  t.EnsureSurface(n);
  surface = n->surface;
}

BOOL BeginPaint(HWND hwnd, CDC* dc, PAINTSTRUCT* ps) {
  if (dc == nullptr || ps == nullptr) return FALSE;
  bool erase = false;
  RECT paintBox{};
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    Node* n = t.Find(hwnd);
    if (n == nullptr) return FALSE;
    t.EnsureSurface(n);
    // The update region becomes the DC's clip, memory and all; the window
    // goes on with its spare region's memory, so a paint copies nothing.
    n->update.IntersectRect(ClientRectOf(*n));
    paintBox = n->update.IsEmpty() ? RECT{} : n->update.Bounds();
    dc->AdoptClipRgn(n->update);
    n->update.Swap(n->spare);
    n->update.SetEmpty();
    erase = n->erase;
    n->erase = false;
    n->internalPaint = false;
    ++n->paintSerial;
  }
  ps->hdc = dc;
  ps->rcPaint = paintBox;
  ps->fErase = FALSE;
  // Sent only after the lock is released: the handler may call functions that take the same
  // non-recursive mutex.
  if (erase) {
    const LRESULT erased = ::SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ps->fErase = erased != 0 ? FALSE : TRUE;
  }
  return TRUE;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (ps == nullptr) return FALSE;
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  Node* n = t.Find(hwnd);
  if (n == nullptr) return FALSE;
  if (t.Visible(n)) t.MarkDirty(n, ps->rcPaint);
  return TRUE;
}

// SurfaceHold is the first base, so the surface exists before CDC receives it and outlives the CDC
// part.
CPaintDC::CPaintDC(HWND hwnd) : wnddc::SurfaceHold(hwnd), CDC(surface.get()), m_hWnd(hwnd) {
  if (surface) BeginPaint(hwnd, this, &m_ps);
}

CPaintDC::~CPaintDC() {
  if (!surface) return;
  // Must come before the lock below, because EndPaint takes the same mutex itself.
  EndPaint(m_hWnd, &m_ps);
  // The clip's memory goes back to the window for its next update region.
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  Node* n = t.Find(m_hWnd);
  if (n == nullptr) return;
  ReleaseClipRgn(n->spare);
  n->spare.SetEmpty();
}

CClientDC::CClientDC(HWND hwnd) : wnddc::SurfaceHold(hwnd), CDC(surface.get()), m_hWnd(hwnd) {}

CClientDC::~CClientDC() {
  if (!surface) return;
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  Node* n = t.Find(m_hWnd);
  if (n != nullptr && t.Visible(n)) t.MarkDirty(n, ClientRectOf(*n));
}
