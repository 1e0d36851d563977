/*
 * Keeps a tree of windows in memory, with their order, activation, focus, capture, update regions
 * and pictures, and works on it through functions named like the Win32 window calls. One mutex
 * guards the tree and cannot be taken twice by a thread. So the functions read or change nodes
 * under the lock, release it, and only then send messages or call the backend. A handler may
 * destroy windows, which is why handles are looked up again afterwards. Update regions turn into
 * WM_PAINT when a thread asks for work, and window surfaces are composed into one picture per
 * top-level window.
 */
#include "ui/Window.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "os/Clock.h"
#include "os/PtInRect.h"
#include "gdi/Dc.h"
#include "gdi/GdiObjects.h"
#include "ui/WindowCoreInternal.h"
#include "ui/ModalLoop.h"
#include "gdi/Region.h"
#include "gdi/Surface.h"
#include "os/Thread.h"
#include "ui/WindowDc.h"
#include "ui/WindowTree.h"

using wndtree::ClassInfo;
using wndtree::Node;
using wndtree::Tree;

namespace {

// New windows' pictures start white, like a freshly erased window.
constexpr std::uint32_t kBlankPixel = 0x00FFFFFF;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }
// A reversed rectangle counts as empty as well. Intersect relies on this: two rectangles that do
// not meet give left and right edges, or top and bottom edges, in the wrong order.
bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
// Whether inner lies within outer (an empty inner does).
bool RectContains(const RECT& outer, const RECT& inner) {
  return IsEmptyRect(inner) || (inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
                                inner.bottom <= outer.bottom);
}

RECT MakeRect(int l, int t, int r, int b) {
  RECT rc;
  rc.left = l;
  rc.top = t;
  rc.right = r;
  rc.bottom = b;
  return rc;
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r = MakeRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom));
  // An empty result becomes all zeros, so no reversed edges reach later arithmetic.
  if (IsEmptyRect(r)) r = RECT{};
  return r;
}

RECT Union(const RECT& a, const RECT& b) {
  // Empty rectangles are left out, since their edges would otherwise stretch the result towards
  // wherever they lie.
  if (IsEmptyRect(a)) return b;
  if (IsEmptyRect(b)) return a;
  return MakeRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom));
}

RECT Offset(const RECT& r, int dx, int dy) { return MakeRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy); }

// A window here has no frame, so its client area is as large as its rectangle and starts at (0,
// 0).
RECT ClientOf(const Node& n) { return MakeRect(0, 0, Width(n.rect), Height(n.rect)); }

std::uintptr_t ValueOf(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

DWORD CurrentThread() { return GetCurrentThreadId(); }

// Copies a rectangle of src (at sx, sy) to dst (at the rectangle's place);
// the parts outside either picture are left out.
void CopyPixels(const CSurface& src, int sx, int sy, CSurface& dst, const RECT& dstRect) {
  RECT d = Intersect(dstRect, MakeRect(0, 0, dst.Width(), dst.Height()));
  if (IsEmptyRect(d)) return;
  // Keep the source inside its picture.
  const int dx = sx - dstRect.left;
  // The distance from a destination pixel to its source pixel. With sx = 0 and dstRect from -5 to
  // 10, dx is 5: the destination is cut to 0..10, the source becomes 5..15, and the five columns
  // left of the picture are skipped.
  const int dy = sy - dstRect.top;
  RECT s = Intersect(Offset(d, dx, dy), MakeRect(0, 0, src.Width(), src.Height()));
  if (IsEmptyRect(s)) return;
  // Whatever the source's edges cut off must be cut from the destination too, or the row copy
  // would run past the source picture.
  d = Offset(s, -dx, -dy);
  const size_t bytes = static_cast<size_t>(Width(d)) * sizeof(std::uint32_t);
  for (int y = 0; y < Height(d); ++y) {
    // Rows are copied with memcpy, so src and dst must not be the same picture with overlapping
    // areas; ScrollWindow goes through a second picture for that reason.
    std::memcpy(dst.Row(d.top + y) + d.left, src.Row(s.top + y) + s.left, bytes);
  }
}

// Resizes a picture and keeps the pixels of the part that stays.
void ResizeRetained(CSurface& surface, int width, int height) {
  if (surface.Width() == width && surface.Height() == height) return;
  // The new picture starts blank, so an area gained by growing is white until the window paints
  // it.
  CSurface resized(width, height, kBlankPixel);
  CopyPixels(surface, 0, 0, resized, MakeRect(0, 0, std::min(width, surface.Width()),
                                             std::min(height, surface.Height())));
  surface = std::move(resized);
}

}  // namespace

// ---------------------------------------------------------------------------
// The tree

namespace wndtree {

namespace {
// A union does not destroy its member by itself, and this destructor leaves it alone. The tree
// therefore outlives the static objects destroyed at program end, whose destructors may still
// close windows.
union ImmortalTree {
  Tree tree;
  ImmortalTree() : tree() {}
  ~ImmortalTree() {}
};
}  // namespace

// The first call builds the tree and installs the seam, once, while other threads wait for it.
// Nothing that runs during that first call may call T() again, because the statics are still being
// set up.
Tree& T() {
  static ImmortalTree holder;
  // The message core asks the window core its questions from the moment the
  // tree exists; before that no handle is a window, which is its answer
  // without a window core.
  static const bool seamInstalled = (wndcore::InstallSeam(), true);
  (void)seamInstalled;
  return holder.tree;
}

// The pointer belongs to the tree and is good only while the tree lock is held, since DestroyImpl
// erases nodes. Null and unknown handles both give null, which lets the walks up the parents end
// without a separate check.
Node* Tree::Find(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  auto it = nodes.find(ValueOf(hwnd));
  return it == nodes.end() ? nullptr : it->second.get();
}

Node* Tree::Root(Node* n) {
  while (n != nullptr && n->parent != nullptr) n = Find(n->parent);
  // Null when the chain is broken by a parent that is no longer in the tree, and for a null
  // argument.
  return n;
}

// Showing a window is not enough to make it visible: one ancestor without WS_VISIBLE hides the
// whole subtree. A parent missing from the tree counts as hidden.
bool Tree::Visible(const Node* n) {
  while (n != nullptr) {
    if ((n->style & WS_VISIBLE) == 0) return false;
    if (n->parent == nullptr) return true;
    n = Find(n->parent);
  }
  return false;
}

// The root counts as part of its own subtree, unlike in IsChild. Owners are not followed, only
// parents.
bool Tree::InSubtree(HWND root, HWND hwnd) {
  for (Node* n = Find(hwnd); n != nullptr; n = Find(n->parent)) {
    if (n->hwnd == root) return true;
  }
  return false;
}

// Adds up positions relative to the parent and stops before the root, whose rectangle is in screen
// coordinates. A child at (10, 20) inside a child at (5, 5) gives (15, 25) wherever the root lies.
POINT Tree::OriginInRoot(const Node* n) {
  POINT o;
  while (n != nullptr && n->parent != nullptr) {
    o.x += n->rect.left;
    o.y += n->rect.top;
    n = Find(n->parent);
  }
  return o;
}

// The same sum plus the root's own place: with the root at (100, 100), the (15, 25) above becomes
// (115, 125).
POINT Tree::ScreenOrigin(const Node* n) {
  POINT o = OriginInRoot(n);
  Node* root = Root(const_cast<Node*>(n));
  if (root != nullptr) {
    o.x += root->rect.left;
    o.y += root->rect.top;
  }
  return o;
}

// Takes a rectangle in n's client coordinates and adds it to the root's dirty area, which is one
// bounding box. Two small areas in opposite corners therefore make the box cover the whole window.
// Parts outside the root are cut off first.
void Tree::MarkDirty(Node* n, const RECT& clientRect) {
  Node* root = Root(n);
  if (root == nullptr) return;
  const POINT o = OriginInRoot(n);
  const RECT r = Intersect(Offset(clientRect, o.x, o.y), ClientOf(*root));
  if (IsEmptyRect(r)) return;
  // The old box counts only while hasDirty is set; the compose functions clear the flag and leave
  // the rectangle's old values standing.
  root->dirty = root->hasDirty ? Union(root->dirty, r) : r;
  root->hasDirty = true;
}

void Tree::EnsureSurface(Node* n) { EnsureSurface(n, Width(n->rect), Height(n->rect)); }

// Makes the surface on first use and resizes it later, keeping the pixels that still fit.
void Tree::EnsureSurface(Node* n, int width, int height) {
  if (!n->surface) n->surface = std::make_shared<CSurface>();
  ResizeRetained(*n->surface, width, height);
}

// An unregistered or missing class name is no error: the window gets the default class values.
const ClassInfo& Tree::ClassOf(const char* name) {
  static const ClassInfo kDefault;
  if (name == nullptr || *name == '\0') return kDefault;
  auto it = classes.find(name);
  return it == classes.end() ? kDefault : it->second;
}

}  // namespace wndtree

using wndtree::T;

namespace {

// The pointer is atomic, so it is read without the tree lock. Backend calls are made after the
// lock is released, because the backend comes back into these functions, for example to compose a
// picture.
IWindowBackend* Backend() { return T().backend.load(); }

// What read(tree, node) answers for the window hwnd, worked out under the
// tree lock; missing when hwnd names no window.
template <class R, class Read>
R ReadNode(HWND hwnd, R missing, Read&& read) {
  Tree& t = T();
  // The reader runs with the lock held, so it may use the tree and node given to it but must not
  // call the public window functions, which would wait for the same lock forever.
  std::lock_guard<std::mutex> guard(t.mutex);
  Node* n = t.Find(hwnd);
  return n != nullptr ? read(t, *n) : missing;
}

// A copy of one field of the tree (the active, focus or capture window...),
// taken under the tree lock.
template <class F>
F ReadTree(F Tree::*field) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  return t.*field;
}

// Raises a top-level window to the top of its band and keeps the windows it
// owns above it. The caller holds the lock.
void RaiseLocked(Tree& t, HWND hwnd) {
  // The front of tops is the window nearest the viewer. A handle that is not in the list is left
  // out, so a child window passed here changes nothing.
  auto& tops = t.tops;
  auto it = std::find(tops.begin(), tops.end(), hwnd);
  if (it == tops.end()) return;
  tops.erase(it);
  Node* n = t.Find(hwnd);
  const bool topmost = n != nullptr && (n->exStyle & WS_EX_TOPMOST) != 0;
  size_t at = 0;
  // Topmost windows go to the very front, others behind the leading topmost ones. With A topmost
  // and the order A, B, C, raising C takes it out, counts one topmost window and inserts at 1: A,
  // C, B.
  if (!topmost) {
    while (at < tops.size()) {
      Node* other = t.Find(tops[at]);
      if (other == nullptr || (other->exStyle & WS_EX_TOPMOST) == 0) break;
      ++at;
    }
  }
  tops.insert(tops.begin() + static_cast<std::ptrdiff_t>(at), hwnd);
  // Owned windows, in their present order, go above their owner.
  std::vector<HWND> owned;
  for (HWND h : tops) {
    Node* o = t.Find(h);
    if (o != nullptr && o->owner == hwnd) owned.push_back(h);
  }
  // Raised from the back to the front, so the owned window that was in front is raised last and
  // stays in front. The call repeats for windows that those own in turn. The list is a copy,
  // because each raise changes tops.
  for (auto r = owned.rbegin(); r != owned.rend(); ++r) RaiseLocked(t, *r);
}

void InsertTopLevelLocked(Tree& t, HWND hwnd) {
  // It must be in the list before the raise, which ignores handles it cannot find there.
  t.tops.push_back(hwnd);
  RaiseLocked(t, hwnd);
}

// Only the entry in the list of siblings goes; the node stays in the tree's map until the caller
// erases it.
void RemoveFromParentLocked(Tree& t, Node* n) {
  std::vector<HWND>* list = &t.tops;
  if (n->parent != nullptr) {
    Node* p = t.Find(n->parent);
    if (p == nullptr) return;
    list = &p->children;
  }
  list->erase(std::remove(list->begin(), list->end(), n->hwnd), list->end());
}

// Reorders a window among its siblings; true when the order changed.
bool ReorderLocked(Tree& t, Node* n, HWND insertAfter) {
  if (n->parent == nullptr) {
    // The whole order is compared at the end, since raising one window can move the windows it
    // owns as well.
    const std::vector<HWND> before = t.tops;
    if (insertAfter == HWND_TOPMOST) {
      // The style bit must change before the raise, which reads it to choose the band.
      n->exStyle |= WS_EX_TOPMOST;
      RaiseLocked(t, n->hwnd);
    } else if (insertAfter == HWND_NOTOPMOST) {
      n->exStyle &= ~WS_EX_TOPMOST;
      RaiseLocked(t, n->hwnd);
    } else if (insertAfter == HWND_TOP) {
      RaiseLocked(t, n->hwnd);
    } else if (insertAfter == HWND_BOTTOM) {
      t.tops.erase(std::remove(t.tops.begin(), t.tops.end(), n->hwnd), t.tops.end());
      t.tops.push_back(n->hwnd);
    } else {
      auto pos = std::find(t.tops.begin(), t.tops.end(), insertAfter);
      // Checked before anything is taken out, so a failed request leaves the order as it was.
      if (pos == t.tops.end() || insertAfter == n->hwnd) return false;
      t.tops.erase(std::remove(t.tops.begin(), t.tops.end(), n->hwnd), t.tops.end());
      // Searched again, because taking the window out may have shifted the place found before or
      // made it invalid.
      pos = std::find(t.tops.begin(), t.tops.end(), insertAfter);
      t.tops.insert(pos + 1, n->hwnd);
    }
    return before != t.tops;
  }
  Node* p = t.Find(n->parent);
  if (p == nullptr) return false;
  std::vector<HWND>& list = p->children;
  const std::vector<HWND> before = list;
  if (insertAfter == n->hwnd) return false;
  list.erase(std::remove(list.begin(), list.end(), n->hwnd), list.end());
  if (insertAfter == HWND_BOTTOM) {
    // Children have no topmost band: for them the top, topmost and not-topmost requests below all
    // mean the front of the list.
    list.push_back(n->hwnd);
  } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
    list.insert(list.begin(), n->hwnd);
  } else {
    auto pos = std::find(list.begin(), list.end(), insertAfter);
    if (pos == list.end()) {
      // The sibling to go behind is not there; the window was already taken out, so the old order
      // is put back.
      list = before;
      return false;
    }
    list.insert(pos + 1, n->hwnd);
  }
  return before != list;
}

CMessageTarget* TargetOf(HWND hwnd) {
  return ReadNode<CMessageTarget*>(hwnd, nullptr, [](Tree&, Node& n) { return n.target; });
}

// A message to a window of the calling thread as a direct call; through the
// message core otherwise.
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Must not be called with the tree lock held, since handlers call back into the window
  // functions. After it returns, the window may be gone and any state read earlier may be out of
  // date.
  return ::SendMessage(hwnd, message, wParam, lParam);
}

bool IsOwnThread(HWND hwnd) {
  return ReadNode(hwnd, false, [](Tree&, Node& n) { return n.threadId == CurrentThread(); });
}

// Moves the activation away from a window that is hidden or destroyed: to
// its owner when that can take it, else the first visible, enabled
// top-level window of the same thread.
void ActivateNextAfter(HWND leaving) {
  // Acts only if the leaving window is still the active one, so that a handler that has already
  // activated something else is not overruled. The choice is made under the lock and carried out
  // after it, because SetActiveWindow takes the lock itself.
  HWND next = nullptr;
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    if (t.active != leaving) return;
    Node* n = t.Find(leaving);
    const DWORD thread = n != nullptr ? n->threadId : CurrentThread();
    auto usable = [&t, leaving, thread](HWND h) {
      Node* c = t.Find(h);
      return c != nullptr && h != leaving && !c->destroying && c->threadId == thread &&
             (c->style & WS_VISIBLE) != 0 && (c->style & WS_DISABLED) == 0;
    };
    if (n != nullptr && n->owner != nullptr && usable(n->owner)) {
      next = n->owner;
    } else {
      // From the front, so the window nearest the viewer takes over.
      for (HWND h : t.tops) {
        if (usable(h)) {
          next = h;
          break;
        }
      }
    }
  }
  if (next != nullptr) {
    SetActiveWindow(next);
  } else {
    SetActiveWindow(nullptr);
  }
}

// A top-level window enabled again while no window is active takes the
// activation: the end of a modal box hands control back to its owner, also
// where the box went before its owner could take it.
void ActivateIfNoneIs(HWND hwnd) {
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    Node* n = t.Find(hwnd);
    // The mask comparison asks two things at once: WS_VISIBLE must be set and WS_DISABLED must not
    // be.
    if (t.active != nullptr || n == nullptr || n->parent != nullptr || n->destroying ||
        n->threadId != CurrentThread() || (n->style & (WS_VISIBLE | WS_DISABLED)) != WS_VISIBLE ||
        (n->exStyle & WS_EX_NOACTIVATE) != 0) {
      return;
    }
  }
  SetActiveWindow(hwnd);
}

// Focus and capture leave a subtree that is hidden, disabled or destroyed.
void MoveFocusOutOf(HWND hwnd, HWND to) {
  // With a null target the focus simply ends. Focus elsewhere, outside the subtree, is left alone.
  HWND focus = GetFocus();
  if (focus != nullptr && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(to);
}

// Going through ReleaseCapture tells both the window that loses the capture and the backend;
// clearing the field alone would leave the mouse captured on the display.
void DropCaptureIn(HWND hwnd) {
  HWND capture = GetCapture();
  if (capture != nullptr && (capture == hwnd || IsChild(hwnd, capture))) ReleaseCapture();
}

// Shows or hides; sendShowMessage: WM_SHOWWINDOW first (ShowWindow does,
// SetWindowPos and DestroyWindow do not).
bool ShowImpl(HWND hwnd, bool show, bool activate, bool sendShowMessage) {
  // Returns whether the window was visible before. The work goes in steps: read the state, send
  // WM_SHOWWINDOW, change the node under the lock, then tell the backend and settle activation,
  // capture and focus with the lock released.
  bool wasVisible = false;
  bool topLevel = false;
  CMessageTarget* target = nullptr;
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    Node* n = t.Find(hwnd);
    if (n == nullptr) return false;
    wasVisible = (n->style & WS_VISIBLE) != 0;
    topLevel = n->parent == nullptr;
    target = n->target;
  }
  // Nothing to change, but showing a visible top-level window with activation still activates and
  // raises it.
  if (show == wasVisible) {
    if (show && activate && topLevel) SetActiveWindow(hwnd);
    return wasVisible;
  }
  // Sent before the style changes, so a handler still sees the old state. It may also destroy the
  // window, which is why the node is looked up again below.
  if (sendShowMessage && target != nullptr) Send(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  bool noActivate = false;
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    Node* n = t.Find(hwnd);
    if (n == nullptr) return wasVisible;
    if (show) {
      // A window whose picture cannot be had stays hidden.
      t.EnsureSurface(n);
      n->style |= WS_VISIBLE;
      // The backend tells anew whether it can show it.
      n->nativeFailed = false;
      n->nativeFailure.Empty();
      // The whole client area is to be painted anew, erasing included, since nothing was painted
      // while the window was hidden.
      n->update.SetRect(ClientOf(*n));
      n->erase = true;
    } else {
      n->style &= ~WS_VISIBLE;
    }
    // A top-level window recomposes its whole picture. A child marks its rectangle in the parent
    // instead, so that what lies behind it shows again when it goes.
    if (topLevel) {
      n->hasDirty = true;
      n->dirty = ClientOf(*n);
    } else {
      Node* p = t.Find(n->parent);
      if (p != nullptr) t.MarkDirty(p, n->rect);
    }
    noActivate = (n->exStyle & WS_EX_NOACTIVATE) != 0 || (n->style & WS_DISABLED) != 0;
  }
  if (show) {
    if (topLevel) {
      if (IWindowBackend* b = Backend()) b->OnTopLevelShown(hwnd);
      {
        Tree& t = T();
        std::lock_guard<std::mutex> guard(t.mutex);
        // This stays set when the window is hidden later, so moves, shape changes and the
        // destruction of a hidden window are still reported to the backend. It is set without a
        // backend as well.
        if (Node* n = t.Find(hwnd)) n->shownOnBackend = true;
      }
      if (activate && !noActivate) SetActiveWindow(hwnd);
    }
  } else {
    // Runs after WS_VISIBLE is gone. Activation moves before the focus, because the next active
    // window usually takes the focus in its WM_ACTIVATE; MoveFocusOutOf then acts only if the
    // focus is still inside the hidden window.
    DropCaptureIn(hwnd);
    if (topLevel) {
      if (IWindowBackend* b = Backend()) b->OnTopLevelHidden(hwnd);
      if (GetActiveWindow() == hwnd) ActivateNextAfter(hwnd);
      MoveFocusOutOf(hwnd, nullptr);
    } else {
      MoveFocusOutOf(hwnd, GetParent(hwnd));
    }
  }
  return wasVisible;
}

// The order is: mark, hide, destroy the owned windows, send WM_DESTROY, destroy the children,
// remove the node, tell the backend, send WM_NCDESTROY. notifySelf is false when the target
// object's destructor is running; the window then gets no messages of its own, while owned windows
// and children are still notified.
BOOL DestroyImpl(HWND hwnd, bool notifySelf) {
  CMessageTarget* target = nullptr;
  bool visible = false;
  bool topLevel = false;
  HWND parent = nullptr;
  std::vector<HWND> owned;
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    Node* n = t.Find(hwnd);
    // A window is destroyed on its own thread; only the destruction of its
    // object may come from elsewhere (nothing may keep pointing at it).
    if (n == nullptr || n->destroying || (notifySelf && n->threadId != CurrentThread())) return FALSE;
    // From here a second call returns FALSE, so a handler that calls DestroyWindow again for the
    // same window does not start over.
    n->destroying = true;
    target = n->target;
    visible = (n->style & WS_VISIBLE) != 0;
    topLevel = n->parent == nullptr;
    parent = n->parent;
    // Collected under the lock and destroyed later without it. An owned window that is gone by
    // then is refused by its own DestroyImpl call.
    for (HWND h : t.tops) {
      Node* o = t.Find(h);
      if (o != nullptr && o->owner == hwnd) owned.push_back(h);
    }
  }
  if (!notifySelf && target != nullptr) {
    // The target is being destroyed: from here on nothing reaches it, and its
    // capture and focus just end.
    msgcore::ReleaseTarget(*target);
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    if (t.capture == hwnd) t.capture = nullptr;
    if (t.focus == hwnd) t.focus = nullptr;
  }
  // Hidden without WM_SHOWWINDOW and while the node still exists, so the activation can still pass
  // to the owner.
  if (visible) ShowImpl(hwnd, false, false, false);
  for (HWND h : owned) DestroyImpl(h, true);
  DropCaptureIn(hwnd);
  MoveFocusOutOf(hwnd, topLevel ? nullptr : parent);
  // The children are still in the tree at this point, so a handler can read from its controls one
  // last time.
  if (notifySelf) Send(hwnd, WM_DESTROY, 0, 0);
  for (HWND child : GetChildWindows(hwnd)) DestroyImpl(child, true);
  bool shownOnBackend = false;
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    // Looked up again, because hiding and the messages above ran foreign code.
    Node* n = t.Find(hwnd);
    if (n != nullptr) {
      shownOnBackend = n->shownOnBackend;
      if (!topLevel && visible) {
        Node* p = t.Find(n->parent);
        if (p != nullptr) t.MarkDirty(p, n->rect);
      }
      RemoveFromParentLocked(t, n);
      if (t.focus == hwnd) t.focus = nullptr;
      if (t.capture == hwnd) t.capture = nullptr;
      if (t.active == hwnd) t.active = nullptr;
      // This ends the node and its surfaces. From here on the handle names no window, and n must
      // not be used.
      t.nodes.erase(ValueOf(hwnd));
    }
  }
  if (topLevel && shownOnBackend) {
    if (IWindowBackend* b = Backend()) b->OnTopLevelDestroyed(hwnd);
  }
  if (target != nullptr) {
    msgcore::ReleaseTarget(*target);
    // Called directly on the target, since a message to the handle would no longer find a window.
    // The object may end itself in PostNcDestroy, so nothing after this uses target.
    if (notifySelf) target->OnMessage(WM_NCDESTROY, 0, 0);
  }
  return TRUE;
}

// Adds a region (client coordinates; null: all) to the update region of the
// window and, with allChildren, of its descendants.
void InvalidateImpl(HWND hwnd, const CBandedRegion* region, bool erase, bool allChildren) {
  // The lock is held for one window at a time: the children and their rectangles are copied, and
  // the recursion follows once the lock is free.
  DWORD thread = 0;
  std::vector<std::pair<HWND, RECT>> children;
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    Node* n = t.Find(hwnd);
    if (n == nullptr) return;
    const RECT client = ClientOf(*n);
    // A region inside the client area is added as it is; otherwise its part
    // inside is cut out in the node's spare region, whose memory is reused.
    const CBandedRegion* add = region;
    if (region == nullptr) {
      n->spare.SetRect(client);
      add = &n->spare;
    } else if (!RectContains(client, region->Bounds())) {
      n->spare = *region;
      n->spare.IntersectRect(client);
      add = &n->spare;
    }
    if (!add->IsEmpty()) {
      n->update.Combine(n->update, *add, RGN_OR);
      if (erase) n->erase = true;
    }
    thread = n->threadId;
    if (allChildren) {
      for (HWND c : n->children) {
        Node* cn = t.Find(c);
        if (cn != nullptr) children.emplace_back(c, cn->rect);
      }
    }
  }
  for (const auto& child : children) {
    if (region == nullptr) {
      InvalidateImpl(child.first, nullptr, erase, true);
    } else {
      CBandedRegion part = *region;
      // The region moves into the child's coordinates: (50, 50)-(60, 60) becomes (10, 10)-(20, 20)
      // for a child at (40, 40). The parts outside the child are cut off in its own call.
      part.Offset(-child.second.left, -child.second.top);
      InvalidateImpl(child.first, &part, erase, true);
    }
  }
  // Nothing is queued for painting, so a thread that sleeps must be woken to look for update
  // regions itself.
  if (thread != CurrentThread()) msgcore::WakeThread(thread);
}

void ValidateImpl(HWND hwnd, const CBandedRegion* region, bool allChildren) {
  std::vector<std::pair<HWND, RECT>> children;
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    Node* n = t.Find(hwnd);
    if (n == nullptr) return;
    if (region == nullptr) {
      n->update.SetEmpty();
    } else {
      n->update.Combine(n->update, *region, RGN_DIFF);
    }
    // The pending erase and internal paint are dropped only when nothing is left to paint; after a
    // partial validation they still apply to the rest.
    if (n->update.IsEmpty()) {
      n->erase = false;
      n->internalPaint = false;
    }
    if (allChildren) {
      for (HWND c : n->children) {
        Node* cn = t.Find(c);
        if (cn != nullptr) children.emplace_back(c, cn->rect);
      }
    }
  }
  for (const auto& child : children) {
    if (region == nullptr) {
      ValidateImpl(child.first, nullptr, true);
    } else {
      CBandedRegion part = *region;
      part.Offset(-child.second.left, -child.second.top);
      ValidateImpl(child.first, &part, true);
    }
  }
}

// Composes the visible children of a window into the root picture; the
// window's client origin lies at (ox, oy) of the picture.
void ComposeChildrenLocked(Tree& t, const Node& n, int ox, int oy, const RECT& clip, CSurface& picture) {
  // The front child is the nearest, so the walk runs from the back and nearer children overwrite
  // farther ones. A hidden child is skipped together with its descendants.
  for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) {
    const Node* c = t.Find(*it);
    if (c == nullptr || (c->style & WS_VISIBLE) == 0) continue;
    const RECT place = Offset(c->rect, ox, oy);
    const RECT part = Intersect(place, clip);
    if (IsEmptyRect(part)) continue;
    if (c->surface) CopyPixels(*c->surface, part.left - place.left, part.top - place.top, picture, part);
    // The child's visible part becomes the clip for its own children, so that a grandchild cannot
    // draw outside its parent.
    ComposeChildrenLocked(t, *c, place.left, place.top, part, picture);
  }
}

void ComposeLocked(Tree& t, Node& root, const RECT& area) {
  const int w = Width(root.rect);
  const int h = Height(root.rect);
  RECT r = area;
  // After a size change the old composition is of no use, so the whole picture is made again,
  // whatever area was asked for. Otherwise the pixels outside the area stay from earlier
  // compositions.
  if (root.picture.Width() != w || root.picture.Height() != h) {
    root.picture.Resize(w, h, kBlankPixel);
    r = ClientOf(root);
  }
  r = Intersect(r, ClientOf(root));
  if (IsEmptyRect(r)) return;
  // The window's own surface comes first and the children are laid over it.
  if (root.surface) CopyPixels(*root.surface, r.left, r.top, root.picture, r);
  ComposeChildrenLocked(t, root, 0, 0, r, root.picture);
}

// The point is in n's client coordinates and is shifted into the child's at each step down. Hidden
// and disabled children are passed over, so the point falls to a sibling behind them or to n
// itself.
HWND DeepestLocked(Tree& t, Node* n, POINT local) {
  for (HWND c : n->children) {
    Node* cn = t.Find(c);
    if (cn == nullptr || (cn->style & WS_VISIBLE) == 0 || (cn->style & WS_DISABLED) != 0) continue;
    if (!PtInRect(cn->rect, local)) continue;
    POINT inner;
    inner.x = local.x - cn->rect.left;
    inner.y = local.y - cn->rect.top;
    return DeepestLocked(t, cn, inner);
  }
  return n->hwnd;
}

}  // namespace

// ---------------------------------------------------------------------------
// Seams for the message core

namespace wndcore {

// A window being destroyed counts as a window until DestroyImpl removes its node, so WM_DESTROY
// handlers can still use the handle.
bool IsWindowHandle(HWND hwnd) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  return t.Find(hwnd) != nullptr;
}

namespace {
// A parent is found before its children, so they are painted over a finished background. The
// filter names one window; its children do not match it, but the search still goes down through
// windows that do not match.
bool FindPaintIn(Tree& t, Node* n, DWORD threadId, HWND filter, HWND* found) {
  if ((n->style & WS_VISIBLE) == 0) return false;
  if (n->threadId == threadId && (filter == nullptr || filter == n->hwnd) &&
      (!n->update.IsEmpty() || n->internalPaint)) {
    *found = n->hwnd;
    return true;
  }
  for (HWND c : n->children) {
    Node* cn = t.Find(c);
    if (cn != nullptr && FindPaintIn(t, cn, threadId, filter, found)) return true;
  }
  return false;
}
}  // namespace

// WM_PAINT is made here from the update regions and not taken from a queue. Finding it clears
// nothing, so the same window is found again until it is painted or validated.
bool FindPaintMessage(DWORD threadId, HWND filter, MSG* out) {
  HWND found = nullptr;
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    if (t.nodes.empty()) return false;
    for (HWND h : t.tops) {
      Node* n = t.Find(h);
      if (n != nullptr && FindPaintIn(t, n, threadId, filter, &found)) break;
    }
  }
  if (found == nullptr) return false;
  MSG m;
  m.hwnd = found;
  m.message = WM_PAINT;
  m.time = GetTickCount();
  m.pt = inputcore::CursorPos();
  *out = m;
  return true;
}

void BeforeDispatch(const MSG& msg) {
  // Mouse messages only. A button press first activates the top-level window, then the cursor is
  // asked for, both before the window sees the message itself.
  if (msg.message < WM_MOUSEFIRST || msg.message > WM_MOUSELAST) return;
  const UINT m = msg.message;
  const bool press = m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN ||
                     m == WM_LBUTTONDBLCLK || m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDBLCLK;
  if (press) {
    const HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    // A disabled window is not activated by a press, for example one that a modal box has
    // disabled.
    if (root != nullptr && root != GetActiveWindow() && IsWindowEnabled(root)) {
      bool noActivate = false;
      {
        Tree& t = T();
        std::lock_guard<std::mutex> guard(t.mutex);
        Node* n = t.Find(root);
        noActivate = n == nullptr || (n->exStyle & WS_EX_NOACTIVATE) != 0;
      }
      if (!noActivate) SetActiveWindow(root);
    }
  }
  // During a capture the cursor stays as it is. The window is checked again because the activation
  // above may have destroyed it.
  if (GetCapture() == nullptr && IsWindow(msg.hwnd)) {
    Send(msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd), MAKELPARAM(HTCLIENT, static_cast<int>(m)));
  }
}

unsigned PaintSerial(HWND hwnd) {
  return ReadNode(hwnd, 0u, [](Tree&, Node& n) { return n.paintSerial; });
}

// Compares the window's paint serial with the one passed in; an unchanged serial means that the
// handler did not paint.
void AfterDispatch(const MSG& msg, unsigned paintSerialBefore) {
  if (msg.message != WM_PAINT) return;
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  Node* n = t.Find(msg.hwnd);
  // A handler that did not paint would get WM_PAINT forever: its window is
  // validated as painted.
  if (n != nullptr && n->paintSerial == paintSerialBefore) {
    n->update.SetEmpty();
    n->erase = false;
    n->internalPaint = false;
  }
}

// The flag is turned round: a call from the destructor must not send messages to an object that is
// being destroyed.
void DestroyForTarget(HWND hwnd, bool fromDestructor) { DestroyImpl(hwnd, !fromDestructor); }

namespace {
// Forwards the message core's questions to the functions here. The names are qualified with
// wndcore:: or :: because the members have the same names, and an unqualified call would call the
// member itself.
class CMessageCoreSeam final : public msgcore::IWindowCore {
public:
  bool IsWindowHandle(HWND hwnd) override { return wndcore::IsWindowHandle(hwnd); }
  bool FindPaintMessage(DWORD threadId, HWND filter, MSG* out) override {
    return wndcore::FindPaintMessage(threadId, filter, out);
  }
  void BeforeDispatch(const MSG& msg) override { wndcore::BeforeDispatch(msg); }
  void AfterDispatch(const MSG& msg, unsigned paintSerialBefore) override {
    wndcore::AfterDispatch(msg, paintSerialBefore);
  }
  unsigned PaintSerial(HWND hwnd) override { return wndcore::PaintSerial(hwnd); }
  void DestroyForTarget(HWND hwnd, bool fromDestructor) override { wndcore::DestroyForTarget(hwnd, fromDestructor); }
  HWND RootWindow(HWND hwnd) override { return ::GetAncestor(hwnd, GA_ROOT); }
  bool IsWindowEnabled(HWND hwnd) override { return ::IsWindowEnabled(hwnd) != FALSE; }
  void EnableWindow(HWND hwnd, bool enable) override { ::EnableWindow(hwnd, enable ? TRUE : FALSE); }
};
}  // namespace

void InstallSeam() {
  // Static, since only its address is handed over. This function runs inside the first call of
  // T(), so it must not use the tree.
  static CMessageCoreSeam seam;
  msgcore::SetWindowCore(&seam);
}

}  // namespace wndcore

// ---------------------------------------------------------------------------
// Creation

bool RegisterWindowClass(const WNDCLASS& wc) {
  if (wc.lpszClassName == nullptr || *wc.lpszClassName == '\0') return false;
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  ClassInfo info;
  info.style = wc.style;
  info.cursor = wc.hCursor;
  info.hasBackground = wc.hasBackground;
  info.background = wc.hbrBackground;
  // Registering a name again replaces its entry. Windows already created keep the values they
  // copied at creation.
  t.classes[wc.lpszClassName] = info;
  return true;
}

// Puts the node into the tree hidden, then sends WM_CREATE, WM_SIZE and WM_MOVE, and shows the
// window last. Returns null when the target already has a window, when a child's parent does not
// exist, when WM_CREATE answers -1, or when a handler destroys the window on the way.
HWND CreateWindowFor(CMessageTarget& target, const CREATESTRUCT& cs) {
  if (target.GetSafeHwnd() != nullptr && wndcore::IsWindowHandle(target.GetSafeHwnd())) return nullptr;
  const bool child = (cs.style & WS_CHILD) != 0;
  if (child && !wndcore::IsWindowHandle(cs.hwndParent)) return nullptr;
  const HWND hwnd = target.Create();
  const int cx = std::max(0, cs.cx);
  const int cy = std::max(0, cs.cy);
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    auto node = std::make_unique<Node>();
    Node* n = node.get();
    n->hwnd = hwnd;
    n->target = &target;
    n->threadId = CurrentThread();
    // WS_VISIBLE is held back so that ShowImpl below sees a change and does its full work; with
    // the bit already set it would return early.
    n->style = cs.style & ~WS_VISIBLE;
    n->exStyle = cs.dwExStyle;
    n->id = cs.id;
    n->cls = t.ClassOf(cs.lpszClass);
    n->text = cs.lpszName != nullptr ? CString(cs.lpszName) : CString();
    n->rect = MakeRect(cs.x, cs.y, cs.x + cx, cs.y + cy);
    // Still empty; ShowImpl gives it the window's size before the first paint.
    n->surface = std::make_shared<CSurface>();
    t.nodes[ValueOf(hwnd)] = std::move(node);
    if (child) {
      n->parent = cs.hwndParent;
      // New children go to the back of the list, behind their older siblings.
      t.Find(cs.hwndParent)->children.push_back(hwnd);
    } else {
      // An owner is a top-level window, so when a child is given as the parent, the window is
      // owned by that child's root. Without a parent there is no owner.
      Node* owner = t.Root(t.Find(cs.hwndParent));
      n->owner = owner != nullptr ? owner->hwnd : nullptr;
      InsertTopLevelLocked(t, hwnd);
    }
  }
  // A handler gets a copy, so its changes reach neither the caller's structure nor the steps
  // below, which read cs.
  CREATESTRUCT copy = cs;
  if (Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&copy)) == -1) {
    DestroyImpl(hwnd, true);
    return nullptr;
  }
  // Checked after each message, since the handler may have destroyed the window; its handle must
  // not be returned then.
  if (!IsWindow(hwnd)) return nullptr;
  Send(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cx, cy));
  if (!IsWindow(hwnd)) return nullptr;
  Send(hwnd, WM_MOVE, 0, MAKELPARAM(cs.x, cs.y));
  if (!IsWindow(hwnd)) return nullptr;
  if ((cs.style & WS_VISIBLE) != 0) {
    ShowImpl(hwnd, true, (cs.style & WS_CHILD) == 0, true);
    if ((cs.style & WS_MAXIMIZE) != 0) ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  }
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) { return DestroyImpl(hwnd, true); }

// ---------------------------------------------------------------------------
// State

BOOL IsWindowVisible(HWND hwnd) {
  // Asks about the ancestors too, not only the window's own style.
  return ReadNode(hwnd, FALSE, [](Tree& t, Node& n) { return t.Visible(&n) ? TRUE : FALSE; });
}

BOOL IsWindowEnabled(HWND hwnd) {
  // Only the window's own style counts: a child of a disabled window still answers TRUE here.
  return ReadNode(hwnd, FALSE, [](Tree&, Node& n) { return (n.style & WS_DISABLED) == 0 ? TRUE : FALSE; });
}

// True for descendants at any depth, but not for the window itself, nor for windows it merely
// owns.
BOOL IsChild(HWND parent, HWND hwnd) {
  if (parent == nullptr || hwnd == nullptr || parent == hwnd) return FALSE;
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  Node* n = t.Find(hwnd);
  while (n != nullptr && n->parent != nullptr) {
    if (n->parent == parent) return TRUE;
    n = t.Find(n->parent);
  }
  return FALSE;
}

// Returns whether the window was visible before the call, not whether it worked.
BOOL ShowWindow(HWND hwnd, int command) {
  if (!wndcore::IsWindowHandle(hwnd)) return FALSE;
  const bool show = command != SW_HIDE;
  const bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
                        command != SW_SHOWMINNOACTIVE && command != SW_MINIMIZE && command != SW_HIDE;
  const bool wasVisible = ShowImpl(hwnd, show, activate, true);
  if (command == SW_SHOWMAXIMIZED) {
    RECT work;
    GetWorkArea(&work);
    bool topLevel = false;
    {
      Tree& t = T();
      std::lock_guard<std::mutex> guard(t.mutex);
      Node* n = t.Find(hwnd);
      topLevel = n != nullptr && n->parent == nullptr;
      // Set before the move below, because the resulting WM_SIZE reads this bit to report
      // SIZE_MAXIMIZED. A child only gets the style; its place does not change.
      if (n != nullptr) n->style |= WS_MAXIMIZE;
    }
    if (topLevel) {
      SetWindowPos(hwnd, nullptr, work.left, work.top, Width(work), Height(work), SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  return wasVisible ? TRUE : FALSE;
}

// Returns whether the window was disabled before. Messages go out only on a real change, so
// repeated calls are silent.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled = false;
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    Node* n = t.Find(hwnd);
    if (n == nullptr) return FALSE;
    wasDisabled = (n->style & WS_DISABLED) != 0;
  }
  if (enable && wasDisabled) {
    {
      Tree& t = T();
      std::lock_guard<std::mutex> guard(t.mutex);
      if (Node* n = t.Find(hwnd)) n->style &= ~WS_DISABLED;
    }
    Send(hwnd, WM_ENABLE, TRUE, 0);
    // After WM_ENABLE, so a handler that activates a window itself has the first say.
    ActivateIfNoneIs(hwnd);
  } else if (!enable && !wasDisabled) {
    // Sent while the window is still enabled, so it can end a drag or a similar mode first.
    // Capture and focus are taken away afterwards, once the style is set.
    Send(hwnd, WM_CANCELMODE, 0, 0);
    {
      Tree& t = T();
      std::lock_guard<std::mutex> guard(t.mutex);
      if (Node* n = t.Find(hwnd)) n->style |= WS_DISABLED;
    }
    DropCaptureIn(hwnd);
    MoveFocusOutOf(hwnd, nullptr);
    Send(hwnd, WM_ENABLE, FALSE, 0);
  }
  return wasDisabled ? TRUE : FALSE;
}

// Works out the new rectangle and order under the lock, then tells the backend, shows or hides,
// sends WM_WINDOWPOSCHANGED and last activates. Positions are relative to the parent for children
// and to the screen for top-level windows. A negative size becomes 0.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  WINDOWPOS wp;
  bool moved = false;
  bool sized = false;
  bool reordered = false;
  bool topLevel = false;
  bool onBackend = false;
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    Node* n = t.Find(hwnd);
    if (n == nullptr) return FALSE;
    topLevel = n->parent == nullptr;
    onBackend = n->shownOnBackend;
    const RECT old = n->rect;
    RECT now = old;
    if ((flags & SWP_NOMOVE) == 0) now = Offset(now, x - old.left, y - old.top);
    if ((flags & SWP_NOSIZE) == 0) {
      now.right = now.left + std::max(0, cx);
      now.bottom = now.top + std::max(0, cy);
    }
    // Compared by result and not by flags: a call with the position the window already has counts
    // as no move.
    moved = now.left != old.left || now.top != old.top;
    sized = Width(now) != Width(old) || Height(now) != Height(old);
    const bool visible = t.Visible(n);
    if (!topLevel && visible && (moved || sized)) {
      Node* p = t.Find(n->parent);
      // The old place is marked here and the new one after the change, so that the parent's
      // picture is composed again under both.
      if (p != nullptr) t.MarkDirty(p, old);
    }
    if (sized) t.EnsureSurface(n, Width(now), Height(now));
    n->rect = now;
    if (sized) {
      const RECT client = ClientOf(*n);
      // With these class styles a change of width or height repaints everything. Without them only
      // the new part is added: growing from 100 to 120 wide at the same height leaves the strip
      // from 100 to 120 to be painted.
      const bool whole = ((n->cls.style & CS_HREDRAW) != 0 && Width(now) != Width(old)) ||
                         ((n->cls.style & CS_VREDRAW) != 0 && Height(now) != Height(old));
      CBandedRegion exposed;
      exposed.SetRect(client);
      if (!whole) {
        CBandedRegion kept;
        kept.SetRect(MakeRect(0, 0, Width(old), Height(old)));
        exposed.Combine(exposed, kept, RGN_DIFF);
      }
      // After shrinking, updates outside the new client area must go, or the window would keep
      // asking to paint an area it no longer has.
      n->update.IntersectRect(client);
      if (!exposed.IsEmpty()) {
        n->update.Combine(n->update, exposed, RGN_OR);
        n->erase = true;
      }
    }
    if ((flags & SWP_NOZORDER) == 0) reordered = ReorderLocked(t, n, insertAfter);
    if (visible && (moved || sized || reordered)) {
      if (topLevel) {
        // A top-level picture is relative to its window, so a pure move needs no new composition.
        if (sized) {
          n->hasDirty = true;
          n->dirty = ClientOf(*n);
        }
      } else {
        Node* p = t.Find(n->parent);
        if (p != nullptr) t.MarkDirty(p, n->rect);
      }
    }
    wp.hwnd = hwnd;
    wp.hwndInsertAfter = insertAfter;
    wp.x = now.left;
    wp.y = now.top;
    wp.cx = Width(now);
    wp.cy = Height(now);
    // The flags are completed with what did not change. DefWindowProc reads them and sends WM_MOVE
    // and WM_SIZE only for real changes.
    wp.flags = flags | (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE);
  }
  if (topLevel && onBackend && (moved || sized)) {
    if (IWindowBackend* b = Backend()) b->OnTopLevelMoved(hwnd);
  }
  // Shown after the move, so that the window appears at its new place at once.
  if ((flags & SWP_SHOWWINDOW) != 0) ShowImpl(hwnd, true, (flags & SWP_NOACTIVATE) == 0, false);
  if ((flags & SWP_HIDEWINDOW) != 0) ShowImpl(hwnd, false, false, false);
  if (!IsWindow(hwnd)) return TRUE;
  if (moved || sized || reordered || (flags & (SWP_FRAMECHANGED | SWP_SHOWWINDOW | SWP_HIDEWINDOW)) != 0) {
    Send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  }
  if (topLevel && (flags & SWP_NOACTIVATE) == 0 && IsWindow(hwnd) &&
      ((flags & SWP_NOZORDER) == 0 && insertAfter == HWND_TOP) && IsWindowVisible(hwnd) &&
      IsWindowEnabled(hwnd)) {
    SetActiveWindow(hwnd);
  }
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Without SWP_NOACTIVATE, so a visible, enabled top-level window is activated as well as raised. A
// child only changes its place among its siblings.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (rect == nullptr) return FALSE;
  return ReadNode(hwnd, FALSE, [rect](Tree& t, Node& n) {
    const POINT o = t.ScreenOrigin(&n);
    *rect = MakeRect(o.x, o.y, o.x + Width(n.rect), o.y + Height(n.rect));
    return TRUE;
  });
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (rect == nullptr) return FALSE;
  return ReadNode(hwnd, FALSE, [rect](Tree&, Node& n) {
    *rect = ClientOf(n);
    return TRUE;
  });
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  if (pt == nullptr) return FALSE;
  return ReadNode(hwnd, FALSE, [pt](Tree& t, Node& n) {
    const POINT o = t.ScreenOrigin(&n);
    pt->x += o.x;
    pt->y += o.y;
    return TRUE;
  });
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  if (pt == nullptr) return FALSE;
  return ReadNode(hwnd, FALSE, [pt](Tree& t, Node& n) {
    const POINT o = t.ScreenOrigin(&n);
    pt->x -= o.x;
    pt->y -= o.y;
    return TRUE;
  });
}

// Moves points from one window's client coordinates to another's and returns the shift, x in the
// low and y in the high 16 bits. From a window at (100, 50) to one at (30, 20) the shift is (70,
// 30) and the result 0x001E0046. An unknown window gives 0 and leaves the points alone, but 0 is
// also the answer for equal origins.
int MapWindowPoints(HWND from, HWND to, POINT* points, int count) {
  // The client origins of both windows on the screen; a null window stands
  // for the screen itself.
  POINT a{0, 0};
  POINT b{0, 0};
  if (from != nullptr && !ClientToScreen(from, &a)) return 0;
  if (to != nullptr && !ClientToScreen(to, &b)) return 0;
  const int dx = a.x - b.x;
  const int dy = a.y - b.y;
  for (int i = 0; i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  return static_cast<int>(static_cast<std::uint32_t>(dx & 0xFFFF) | (static_cast<std::uint32_t>(dy & 0xFFFF) << 16));
}

LONG_PTR GetWindowLong(HWND hwnd, int index) {
  return ReadNode<LONG_PTR>(hwnd, 0, [index](Tree&, Node& n) -> LONG_PTR {
    switch (index) {
      case GWL_STYLE: return static_cast<LONG_PTR>(n.style);
      case GWL_EXSTYLE: return static_cast<LONG_PTR>(n.exStyle);
      case GWL_ID: return static_cast<LONG_PTR>(n.id);
      case GWLP_USERDATA: return n.userData;
      default: return 0;
    }
  });
}

LONG_PTR SetWindowLong(HWND hwnd, int index, LONG_PTR value) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  Node* n = t.Find(hwnd);
  if (n == nullptr) return 0;
  LONG_PTR old = 0;
  switch (index) {
    case GWL_STYLE: {
      old = static_cast<LONG_PTR>(n->style);
      // Visibility and the disabled state keep their present values, since changing them takes
      // messages, focus and backend work that ShowWindow and EnableWindow do.
      const DWORD keep = n->style & (WS_VISIBLE | WS_DISABLED);
      n->style = (static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_DISABLED)) | keep;
      break;
    }
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(n->exStyle);
      // A changed WS_EX_TOPMOST takes effect at the window's next raise; the order is not touched
      // here.
      n->exStyle = static_cast<DWORD>(value);
      break;
    case GWL_ID:
      old = static_cast<LONG_PTR>(n->id);
      n->id = static_cast<UINT>(value);
      break;
    case GWLP_USERDATA:
      old = n->userData;
      n->userData = value;
      break;
    default: break;
  }
  return old;
}

UINT GetClassStyle(HWND hwnd) {
  return ReadNode<UINT>(hwnd, 0, [](Tree&, Node& n) { return n.cls.style; });
}

int GetDlgCtrlID(HWND hwnd) { return static_cast<int>(GetWindowLong(hwnd, GWL_ID)); }

HWND GetDlgItem(HWND parent, int id) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  Node* p = t.Find(parent);
  if (p == nullptr) return nullptr;
  // Direct children only, front to back; when several share an id, the front one is returned.
  for (HWND c : p->children) {
    Node* n = t.Find(c);
    if (n != nullptr && static_cast<int>(n->id) == id) return c;
  }
  return nullptr;
}

BOOL SetWindowText(HWND hwnd, const CString& text) {
  if (!IsWindow(hwnd)) return FALSE;
  // Goes as a message and does not write the node's text, so a window with its own WM_SETTEXT
  // handling can take part.
  return Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) != 0 ? TRUE : FALSE;
}

int GetWindowTextLength(HWND hwnd) { return static_cast<int>(Send(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

CString GetWindowText(HWND hwnd) {
  const int length = GetWindowTextLength(hwnd);
  if (length <= 0) return CString();
  // One more byte for the terminator: a length of 5 gives a buffer of 6, and the default
  // WM_GETTEXT copies at most 6 - 1 characters.
  std::string buffer(static_cast<size_t>(length) + 1, '\0');
  const LRESULT copied = Send(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(&buffer[0]));
  // The count comes from a handler, so it is held between 0 and the length asked for; a wrong
  // answer cannot make the string longer than its text.
  buffer.resize(static_cast<size_t>(std::max<LRESULT>(0, std::min<LRESULT>(copied, length))));
  return CString(buffer);
}

// ---------------------------------------------------------------------------
// Relations

HWND GetParent(HWND hwnd) {
  // For a top-level window this is the owner. Code that must stay within one top-level window uses
  // GetAncestor with GA_PARENT, which gives null there.
  return ReadNode<HWND>(hwnd, nullptr, [](Tree&, Node& n) { return n.parent != nullptr ? n.parent : n.owner; });
}

HWND GetAncestor(HWND hwnd, UINT relation) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  Node* n = t.Find(hwnd);
  if (n == nullptr) return nullptr;
  switch (relation) {
    case GA_PARENT: return n->parent;
    case GA_ROOT: return t.Root(n)->hwnd;
    case GA_ROOTOWNER: {
      Node* r = t.Root(n);
      // Follows the owners upwards and stops at the last one that still exists.
      while (r != nullptr && r->owner != nullptr) {
        Node* o = t.Find(r->owner);
        if (o == nullptr) break;
        r = o;
      }
      return r != nullptr ? r->hwnd : nullptr;
    }
    default: return nullptr;
  }
}

HWND GetWindow(HWND hwnd, UINT relation) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  Node* n = t.Find(hwnd);
  if (n == nullptr) return nullptr;
  if (relation == GW_OWNER) return n->owner;
  if (relation == GW_CHILD) return n->children.empty() ? nullptr : n->children.front();
  const std::vector<HWND>* list = &t.tops;
  if (n->parent != nullptr) {
    Node* p = t.Find(n->parent);
    if (p == nullptr) return nullptr;
    list = &p->children;
  }
  if (list->empty()) return nullptr;
  auto it = std::find(list->begin(), list->end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST: return list->front();
    case GW_HWNDLAST: return list->back();
    // The lists run from front to back, so "next" is the window behind and "previous" the one in
    // front. Both ends give null.
    case GW_HWNDNEXT: return (it == list->end() || it + 1 == list->end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == list->end() || it == list->begin()) ? nullptr : *(it - 1);
    default: return nullptr;
  }
}

HWND GetTopWindow(HWND parent) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  if (parent == nullptr) return t.tops.empty() ? nullptr : t.tops.front();
  Node* p = t.Find(parent);
  return p == nullptr || p->children.empty() ? nullptr : p->children.front();
}

std::vector<HWND> GetChildWindows(HWND parent) {
  // A copy, so the caller may destroy windows while walking it; handles in it may be gone by the
  // time they are used.
  return ReadNode(parent, std::vector<HWND>{}, [](Tree&, Node& p) { return p.children; });
}

std::vector<HWND> GetTopLevelWindows() { return ReadTree(&Tree::tops); }

// Lists the top-level windows in front of hwnd's root, the nearest to the viewer first. A threadId
// of 0 takes the windows of all threads.
std::vector<HWND> GetWindowsAbove(HWND hwnd, DWORD threadId) {
  std::vector<HWND> above;
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  Node* root = t.Root(t.Find(hwnd));
  if (root == nullptr) return above;
  for (HWND h : t.tops) {
    if (h == root->hwnd) break;
    Node* n = t.Find(h);
    if (n != nullptr && (threadId == 0 || n->threadId == threadId)) above.push_back(h);
  }
  return above;
}

HWND GetLastActivePopup(HWND hwnd) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  // A child stands for its root. The first visible, enabled window whose chain of owners leads to
  // that root is the answer: for a box owned by a dialog owned by the root, that is the box.
  // Without such a window the root itself is returned.
  Node* root = t.Root(t.Find(hwnd));
  if (root == nullptr) return nullptr;
  // Owned windows lie above their owner: the walk from the top ends there.
  for (HWND h : t.tops) {
    if (h == root->hwnd) break;
    Node* n = t.Find(h);
    if (n == nullptr || n->destroying || (n->style & (WS_VISIBLE | WS_DISABLED)) != WS_VISIBLE) continue;
    for (Node* o = t.Find(n->owner); o != nullptr; o = t.Find(o->owner)) {
      if (o == root) return h;
    }
  }
  return root->hwnd;
}

HWND FindWindowByText(const CString& text) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  // Top-level windows only, with an exact match on the stored text; of several equal titles the
  // front one is returned.
  for (HWND h : t.tops) {
    Node* n = t.Find(h);
    if (n != nullptr && n->text == text) return h;
  }
  return nullptr;
}

HWND WindowFromPoint(POINT screen) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  for (HWND h : t.tops) {
    Node* n = t.Find(h);
    if (n == nullptr || (n->style & WS_VISIBLE) == 0 || !PtInRect(n->rect, screen)) continue;
    POINT local;
    local.x = screen.x - n->rect.left;
    local.y = screen.y - n->rect.top;
    // The shape is in window coordinates, hence the shift before. A point in a cut-out part goes
    // on to the windows behind.
    if (n->hasShape && !n->shape.Contains(local.x, local.y)) continue;
    return DeepestLocked(t, n, local);
  }
  return nullptr;
}

// Looks one level down only. Disabled children count here, unlike in WindowFromPoint; a point on
// no child gives the parent itself, and a point outside the parent gives null.
HWND ChildWindowFromPoint(HWND parent, POINT client) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  Node* p = t.Find(parent);
  if (p == nullptr || !PtInRect(ClientOf(*p), client)) return nullptr;
  for (HWND c : p->children) {
    Node* n = t.Find(c);
    if (n != nullptr && (n->style & WS_VISIBLE) != 0 && PtInRect(n->rect, client)) return c;
  }
  return parent;
}

// ---------------------------------------------------------------------------
// Activation, focus, capture

HWND SetActiveWindow(HWND hwnd) {
  // A child stands for its root, and null takes the activation away. Returns the window active
  // before, or null when the root is missing, hidden or disabled. The old window hears of the
  // change first, then the backend, then the new window.
  HWND root = nullptr;
  if (hwnd != nullptr) {
    root = GetAncestor(hwnd, GA_ROOT);
    if (root == nullptr || !IsWindowVisible(root) || !IsWindowEnabled(root)) return nullptr;
  }
  HWND old = nullptr;
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    old = t.active;
    if (old == root) {
      // Already active: it is only raised, without messages.
      if (root != nullptr) RaiseLocked(t, root);
      return old;
    }
    // Set before the messages, so that handlers asking for the active window get the new one. It
    // also ends the recursion when the WM_ACTIVATE default calls SetFocus for this window.
    t.active = root;
    if (root != nullptr) RaiseLocked(t, root);
  }
  if (old != nullptr && IsWindow(old)) {
    Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(root));
  }
  if (root == nullptr) {
    SetFocus(nullptr);
    return old;
  }
  if (IWindowBackend* b = Backend()) {
    // The backend is told only on the thread that owns the window.
    if (IsOwnThread(root)) b->OnTopLevelActivated(root);
  }
  // The handler of the old window may have destroyed this one or activated another; the message
  // would then be wrong.
  if (IsWindow(root) && GetActiveWindow() == root) {
    Send(root, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
  }
  return old;
}

HWND GetActiveWindow() { return ReadTree(&Tree::active); }

BOOL SetForegroundWindow(HWND hwnd) {
  // The result is read back, since SetActiveWindow's return value does not tell success from
  // "nothing was active before".
  SetActiveWindow(hwnd);
  return GetActiveWindow() == GetAncestor(hwnd, GA_ROOT) ? TRUE : FALSE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

// Sets the keyboard focus, activating the window's root first if needed. Returns the window that
// had the focus before, or null for an unknown handle. The old window gets WM_KILLFOCUS while
// GetFocus still names it; WM_SETFOCUS follows the change.
HWND SetFocus(HWND hwnd) {
  if (hwnd != nullptr && !IsWindow(hwnd)) return nullptr;
  HWND old = GetFocus();
  if (hwnd != nullptr) {
    const HWND root = GetAncestor(hwnd, GA_ROOT);
    if (root != GetActiveWindow()) {
      SetActiveWindow(root);
      // Read again, because the activation may already have put the focus on a window through its
      // WM_ACTIVATE.
      old = GetFocus();
    } else if (IWindowBackend* b = Backend()) {
      // Even when our focus stays where it is: the display's may not.
      if (IsOwnThread(root)) b->OnTopLevelFocused(root);
    }
  }
  if (old == hwnd) return old;
  if (old != nullptr && IsWindow(old)) Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    // The new window may have been destroyed while the old one handled WM_KILLFOCUS; the focus
    // must not stay on a handle without a node.
    t.focus = hwnd != nullptr && t.Find(hwnd) != nullptr ? hwnd : nullptr;
  }
  // Only if the focus still stands there, since another thread or handler may have moved it.
  if (hwnd != nullptr && GetFocus() == hwnd) Send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() { return ReadTree(&Tree::focus); }

HWND SetCapture(HWND hwnd) {
  if (!IsWindow(hwnd)) return nullptr;
  HWND old = nullptr;
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    old = t.capture;
    t.capture = hwnd;
  }
  // The field already holds the new window when the old one is told, so a handler asking
  // GetCapture sees who has the mouse now.
  if (old != nullptr && old != hwnd && IsWindow(old)) {
    Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  }
  if (IWindowBackend* b = Backend()) b->OnCaptureChanged(hwnd);
  return old;
}

BOOL ReleaseCapture() {
  HWND old = nullptr;
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    old = t.capture;
    // Cleared before the message: a handler that calls ReleaseCapture again finds nothing to
    // release, and the calls end there.
    t.capture = nullptr;
  }
  if (old != nullptr) {
    if (IsWindow(old)) Send(old, WM_CAPTURECHANGED, 0, 0);
    if (IWindowBackend* b = Backend()) b->OnCaptureChanged(nullptr);
  }
  return TRUE;
}

HWND GetCapture() { return ReadTree(&Tree::capture); }

// ---------------------------------------------------------------------------
// Invalidation

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!wndcore::IsWindowHandle(hwnd)) return FALSE;
  // No rectangle means the whole client area. Children are not included; RedrawWindow with
  // RDW_ALLCHILDREN reaches them.
  if (rect == nullptr) {
    InvalidateImpl(hwnd, nullptr, erase != FALSE, false);
  } else {
    CBandedRegion r;
    r.SetRect(*rect);
    InvalidateImpl(hwnd, &r, erase != FALSE, false);
  }
  return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, const CRgn* region, BOOL erase) {
  if (!wndcore::IsWindowHandle(hwnd)) return FALSE;
  InvalidateImpl(hwnd, region != nullptr ? &region->Data() : nullptr, erase != FALSE, false);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  if (!wndcore::IsWindowHandle(hwnd)) return FALSE;
  if (rect == nullptr) {
    ValidateImpl(hwnd, nullptr, false);
  } else {
    CBandedRegion r;
    r.SetRect(*rect);
    ValidateImpl(hwnd, &r, false);
  }
  return TRUE;
}

BOOL ValidateRgn(HWND hwnd, const CRgn* region) {
  if (!wndcore::IsWindowHandle(hwnd)) return FALSE;
  ValidateImpl(hwnd, region != nullptr ? &region->Data() : nullptr, false);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL /*erase*/) {
  return ReadNode(hwnd, FALSE, [rect](Tree&, Node& n) {
    // Only reads: the area stays pending. The rectangle is written in both cases, all zeros when
    // there is nothing to paint.
    const RECT box = n.update.IsEmpty() ? RECT{} : n.update.Bounds();
    if (rect != nullptr) *rect = box;
    return n.update.IsEmpty() ? FALSE : TRUE;
  });
}

int GetUpdateRgn(HWND hwnd, CRgn* region, BOOL /*erase*/) {
  if (region == nullptr) return RGN_ERROR;
  CBandedRegion copy;
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    Node* n = t.Find(hwnd);
    if (n == nullptr) return RGN_ERROR;
    copy = n->update;
  }
  // The region is written after the lock is released, from a copy; one not yet created is made
  // first.
  if (!region->IsCreated()) region->CreateRectRgn(0, 0, 0, 0);
  region->Data() = copy;
  return copy.Type();
}

BOOL UpdateWindow(HWND hwnd) {
  bool needsPaint = false;
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    Node* n = t.Find(hwnd);
    if (n == nullptr) return FALSE;
    // Painting happens only on the window's own thread and while it can be seen. In the other
    // cases the region stays pending and the answer is still TRUE.
    needsPaint = n->threadId == CurrentThread() && t.Visible(n) && (!n->update.IsEmpty() || n->internalPaint);
  }
  if (needsPaint) {
    MSG msg;
    msg.hwnd = hwnd;
    msg.message = WM_PAINT;
    msg.time = GetTickCount();
    msg.pt = inputcore::CursorPos();
    // Dispatched at once, without waiting for the thread to run out of other messages.
    DispatchMessage(&msg);
  }
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, const CRgn* region, UINT flags) {
  if (!wndcore::IsWindowHandle(hwnd)) return FALSE;
  const bool children = (flags & RDW_ALLCHILDREN) != 0;
  CBandedRegion area;
  const CBandedRegion* areaPtr = nullptr;
  // A region wins over a rectangle; without either, the whole window is meant.
  if (region != nullptr) {
    areaPtr = &region->Data();
  } else if (rect != nullptr) {
    area.SetRect(*rect);
    areaPtr = &area;
  }
  if ((flags & RDW_INVALIDATE) != 0) InvalidateImpl(hwnd, areaPtr, (flags & RDW_ERASE) != 0, children);
  if ((flags & RDW_VALIDATE) != 0) ValidateImpl(hwnd, areaPtr, children);
  if ((flags & RDW_INTERNALPAINT) != 0) {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    if (Node* n = t.Find(hwnd)) n->internalPaint = true;
  }
  if ((flags & (RDW_UPDATENOW | RDW_ERASENOW)) != 0) {
    UpdateWindow(hwnd);
    if (children) {
      std::vector<HWND> pending = GetChildWindows(hwnd);
      // A list of windows still to do replaces the recursion. Children are asked for after their
      // parent has painted, because painting may have added or removed some; a window that is gone
      // has none.
      while (!pending.empty()) {
        const HWND c = pending.back();
        pending.pop_back();
        UpdateWindow(c);
        const std::vector<HWND> more = GetChildWindows(c);
        pending.insert(pending.end(), more.begin(), more.end());
      }
    }
  }
  return TRUE;
}

// Moves the pixels of an area and leaves the uncovered strip to be painted. Both rectangles are
// cut to the client area, and null stands for all of it.
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* rect, const RECT* clip) {
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    Node* n = t.Find(hwnd);
    if (n == nullptr) return FALSE;
    t.EnsureSurface(n);
    const RECT client = ClientOf(*n);
    const RECT area = rect != nullptr ? Intersect(*rect, client) : client;
    const RECT limit = clip != nullptr ? Intersect(*clip, client) : client;
    // The part that receives moved pixels. For an area 100 by 100 and dy = -10 the target is (0,
    // 0)-(100, 90), filled from 10 rows further down, and (0, 90)-(100, 100) is left uncovered.
    const RECT target = Intersect(Intersect(Offset(area, dx, dy), area), limit);
    if (!IsEmptyRect(target)) {
      // Copy through a scratch picture: source and destination overlap.
      CSurface moved(Width(target), Height(target), kBlankPixel);
      CopyPixels(*n->surface, target.left - dx, target.top - dy, moved, MakeRect(0, 0, Width(target), Height(target)));
      CopyPixels(moved, 0, 0, *n->surface, target);
    }
    CBandedRegion uncovered;
    uncovered.SetRect(Intersect(area, limit));
    CBandedRegion covered;
    covered.SetRect(target);
    uncovered.Combine(uncovered, covered, RGN_DIFF);
    // The pending update region moves with the pixels.
    CBandedRegion inside = n->update;
    inside.IntersectRect(area);
    // Taken from its old place first and added at the new one. With dy = -10, rows 20 to 30
    // waiting for paint become rows 10 to 20; unmoved, they would repaint the wrong rows and leave
    // stale pixels.
    n->update.Combine(n->update, inside, RGN_DIFF);
    inside.Offset(dx, dy);
    inside.IntersectRect(limit);
    n->update.Combine(n->update, inside, RGN_OR);
    if (!uncovered.IsEmpty()) {
      n->update.Combine(n->update, uncovered, RGN_OR);
      n->erase = true;
    }
    // Children go along only when the whole window scrolls; their rectangles change without a
    // WM_MOVE.
    if (rect == nullptr) {
      for (HWND c : n->children) {
        Node* cn = t.Find(c);
        if (cn != nullptr) cn->rect = Offset(cn->rect, dx, dy);
      }
    }
    if (t.Visible(n)) t.MarkDirty(n, client);
  }
  return TRUE;
}

BOOL SetWindowRgn(HWND hwnd, const CRgn* region, BOOL redraw) {
  bool onBackend = false;
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    Node* n = t.Find(hwnd);
    if (n == nullptr) return FALSE;
    // A null region, or one never created, takes the shape away and makes the window a full
    // rectangle again.
    n->hasShape = region != nullptr && region->IsCreated();
    if (n->hasShape) {
      // Copied, so the caller keeps its region and later changes to it do not reach the window.
      n->shape = region->Data();
    } else {
      n->shape.SetEmpty();
    }
    onBackend = n->parent == nullptr && n->shownOnBackend;
    if (n->parent == nullptr) {
      n->hasDirty = true;
      n->dirty = ClientOf(*n);
    }
  }
  if (onBackend) {
    if (IWindowBackend* b = Backend()) b->OnTopLevelShapeChanged(hwnd);
  }
  if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

int GetWindowRgn(HWND hwnd, CRgn* region) {
  if (region == nullptr) return RGN_ERROR;
  CBandedRegion copy;
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    Node* n = t.Find(hwnd);
    // A window without a shape answers RGN_ERROR too, so that is not only a sign of a bad handle.
    if (n == nullptr || !n->hasShape) return RGN_ERROR;
    copy = n->shape;
  }
  if (!region->IsCreated()) region->CreateRectRgn(0, 0, 0, 0);
  region->Data() = copy;
  return copy.Type();
}

bool GetWindowPicture(HWND hwnd, CSurface* out) {
  if (out == nullptr) return false;
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  Node* n = t.Find(hwnd);
  if (n == nullptr || n->parent != nullptr) return false;
  // Composes the whole picture whether or not anything changed, for top-level windows only. The
  // pending dirty area is used up with it; MarkPictureDirty sets it again.
  ComposeLocked(t, *n, ClientOf(*n));
  n->hasDirty = false;
  *out = n->picture;
  return true;
}

bool ComposeDirtyPicture(HWND hwnd, RECT* dirty, const CSurface** picture) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  Node* n = t.Find(hwnd);
  if (n == nullptr || n->parent != nullptr || !n->hasDirty) return false;
  // The window may have shrunk since the area was marked, so it is cut to the present size; if
  // nothing is left, there is nothing to present.
  const RECT area = Intersect(n->dirty, ClientOf(*n));
  n->hasDirty = false;
  if (IsEmptyRect(area)) return false;
  ComposeLocked(t, *n, area);
  if (dirty != nullptr) *dirty = area;
  // The node's own picture, not a copy: the next composition writes into it, and it ends with the
  // window.
  if (picture != nullptr) *picture = &n->picture;
  return true;
}

void SetNativeWindowFailure(HWND hwnd, const CString& reason) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  Node* n = t.Find(hwnd);
  if (n == nullptr || n->parent != nullptr) return;
  // Kept until the window is shown again, when ShowImpl clears it so that the backend can try
  // afresh.
  n->nativeFailed = true;
  n->nativeFailure = reason;
}

bool GetNativeWindowFailure(HWND hwnd, CString* reason) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  Node* n = t.Find(hwnd);
  if (n == nullptr || !n->nativeFailed) return false;
  if (reason != nullptr) *reason = n->nativeFailure;
  return true;
}

void MarkPictureDirty(HWND hwnd) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  Node* n = t.Find(hwnd);
  if (n == nullptr || n->parent != nullptr) return;
  n->hasDirty = true;
  n->dirty = ClientOf(*n);
}

// ---------------------------------------------------------------------------
// Cursor

HCURSOR LoadCursor(UINT id) {
  // The handle is the id itself written as a pointer: nothing is loaded, and nothing has to be
  // freed.
  return id == 0 ? nullptr : reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(id));
}

UINT GetCursorId(HCURSOR cursor) { return static_cast<UINT>(reinterpret_cast<std::uintptr_t>(cursor)); }

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = nullptr;
  {
    Tree& t = T();
    std::lock_guard<std::mutex> guard(t.mutex);
    old = t.cursor;
    t.cursor = cursor;
  }
  // The backend hears only of real changes, so setting the same cursor on each mouse move costs no
  // call to it.
  if (old != cursor) {
    if (IWindowBackend* b = Backend()) b->OnCursorChanged(cursor);
  }
  return old;
}

HCURSOR GetCursor() { return ReadTree(&Tree::cursor); }

// Remembers the cursor it replaces, so nested wait cursors undo each other in reverse order and
// the outermost brings back the original.
CWaitCursor::CWaitCursor() : m_previous(SetCursor(LoadCursor(IDC_WAIT))) {}
CWaitCursor::~CWaitCursor() { SetCursor(m_previous); }
// Shows the wait cursor again after something else changed it; the cursor to go back to stays the
// one from the constructor.
void CWaitCursor::Restore() { SetCursor(LoadCursor(IDC_WAIT)); }

// ---------------------------------------------------------------------------
// Screen and clipboard

int GetSystemMetrics(int index) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  // The screen size comes from the tree, the other values are fixed, and an index not listed gives
  // 0.
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN: return t.screenWidth;
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN: return t.screenHeight;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 19;
    case SM_CYMENU: return 19;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    default: return 0;
  }
}

BOOL GetWorkArea(RECT* rect) {
  if (rect == nullptr) return FALSE;
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  *rect = t.workAreaSet ? t.workArea : MakeRect(0, 0, t.screenWidth, t.screenHeight);
  return TRUE;
}

void SetScreenSize(int width, int height) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  // At least 1 by 1, so code that divides by the screen size does not meet a zero.
  t.screenWidth = std::max(1, width);
  t.screenHeight = std::max(1, height);
}

void SetWorkArea(const RECT& rect) {
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  t.workArea = rect;
  t.workAreaSet = true;
}

BOOL SetClipboardText(const CString& text) {
  // With a backend its clipboard alone is used; the tree's own text serves only while none is
  // installed.
  if (IWindowBackend* b = Backend()) return b->SetClipboardText(text) ? TRUE : FALSE;
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  t.clipboard = text;
  t.clipboardHasText = true;
  return TRUE;
}

BOOL GetClipboardText(CString* text) {
  if (text == nullptr) return FALSE;
  if (IWindowBackend* b = Backend()) return b->GetClipboardText(text) ? TRUE : FALSE;
  Tree& t = T();
  std::lock_guard<std::mutex> guard(t.mutex);
  if (!t.clipboardHasText) return FALSE;
  *text = t.clipboard;
  return TRUE;
}

void SetWindowBackend(IWindowBackend* backend) { T().backend.store(backend); }

IWindowBackend* GetWindowBackend() { return Backend(); }

// ---------------------------------------------------------------------------
// Default handling

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // What a window does with the messages it does not handle. The steps that send messages or call
  // other window functions run without the tree lock, so each case takes the lock only around its
  // own access to the node.
  switch (message) {
    case WM_PAINT: {
      CPaintDC dc(hwnd);
      return 0;
    }
    case WM_ERASEBKGND: {
      ClassInfo cls;
      {
        Tree& t = T();
        std::lock_guard<std::mutex> guard(t.mutex);
        Node* n = t.Find(hwnd);
        if (n == nullptr) return 0;
        // Copied under the lock, since the drawing below runs without it.
        cls = n->cls;
      }
      CDC* dc = reinterpret_cast<CDC*>(wParam);
      // The answer 0 means that the background was not erased. wParam carries a pointer to the
      // drawing context object, and only its clip box is filled.
      if (!cls.hasBackground || dc == nullptr) return 0;
      RECT box;
      dc->GetClipBox(&box);
      CBrush brush(cls.background);
      dc->FillRect(&box, &brush);
      return 1;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are masked off before the comparison, as Win32 reserves them in this
      // parameter.
      if ((wParam & 0xFFF0) == SC_CLOSE) Send(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_SETCURSOR: {
      HWND parent = GetAncestor(hwnd, GA_PARENT);
      // The parent is asked first and asks its own parent in the same way, so the outermost window
      // can decide on the cursor before the inner ones.
      if (parent != nullptr && Send(parent, WM_SETCURSOR, wParam, lParam) != 0) return TRUE;
      HCURSOR cursor = nullptr;
      {
        Tree& t = T();
        std::lock_guard<std::mutex> guard(t.mutex);
        Node* n = t.Find(hwnd);
        if (n != nullptr) cursor = n->cls.cursor;
      }
      // Only the window under the cursor sets its class cursor; a parent
      // asked on a child's behalf just passes.
      if (reinterpret_cast<HWND>(wParam) == hwnd && LOWORD(static_cast<std::uintptr_t>(lParam)) == HTCLIENT &&
          cursor != nullptr) {
        SetCursor(cursor);
        return TRUE;
      }
      return FALSE;
    }
    case WM_WINDOWPOSCHANGED: {
      const auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (wp == nullptr) return 0;
      if ((wp->flags & SWP_NOMOVE) == 0) Send(hwnd, WM_MOVE, 0, MAKELPARAM(wp->x, wp->y));
      // A frame change sends WM_SIZE even with the size unchanged, so that the window can lay
      // itself out anew.
      if ((wp->flags & SWP_NOSIZE) == 0 || (wp->flags & SWP_FRAMECHANGED) != 0) {
        const UINT kind = (GetWindowLong(hwnd, GWL_STYLE) & WS_MAXIMIZE) != 0 ? SIZE_MAXIMIZED : SIZE_RESTORED;
        Send(hwnd, WM_SIZE, kind, MAKELPARAM(wp->cx, wp->cy));
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        const HWND focus = GetFocus();
        // The focus stays where it is when it already lies inside the window, so activating a
        // dialog does not take it from the control that has it.
        if (focus == nullptr || (focus != hwnd && !IsChild(hwnd, focus))) SetFocus(hwnd);
      }
      return 0;
    case WM_CANCELMODE:
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      Tree& t = T();
      std::lock_guard<std::mutex> guard(t.mutex);
      Node* n = t.Find(hwnd);
      if (n == nullptr) return FALSE;
      n->text = text != nullptr ? CString(text) : CString();
      return TRUE;
    }
    case WM_GETTEXTLENGTH: {
      Tree& t = T();
      std::lock_guard<std::mutex> guard(t.mutex);
      Node* n = t.Find(hwnd);
      return n != nullptr ? n->text.GetLength() : 0;
    }
    case WM_GETTEXT: {
      char* buffer = reinterpret_cast<char*>(lParam);
      if (buffer == nullptr || wParam == 0) return 0;
      Tree& t = T();
      std::lock_guard<std::mutex> guard(t.mutex);
      Node* n = t.Find(hwnd);
      if (n == nullptr) {
        buffer[0] = '\0';
        return 0;
      }
      // wParam is the buffer size with the terminator. For "Hello" and a size of 4, three
      // characters are copied and the fourth byte ends the string.
      const size_t count = std::min(static_cast<size_t>(n->text.GetLength()), static_cast<size_t>(wParam) - 1);
      std::memcpy(buffer, n->text.c_str(), count);
      buffer[count] = '\0';
      return static_cast<LRESULT>(count);
    }
    case WM_MOUSEWHEEL: {
      const HWND parent = GetAncestor(hwnd, GA_PARENT);
      // An unhandled wheel turn climbs from parent to parent and ends at the top-level window; it
      // does not go on to an owner.
      return parent != nullptr ? Send(parent, message, wParam, lParam) : 0;
    }
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// CWnd

CWnd::~CWnd() {
  // The derived parts are already gone here, so the messages of this late destruction reach only
  // CWnd's own handlers. A class that handles WM_DESTROY itself needs its window destroyed
  // earlier.
  if (GetSafeHwnd() != nullptr && wndcore::IsWindowHandle(GetSafeHwnd())) ::DestroyWindow(GetSafeHwnd());
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& /*cs*/) { return TRUE; }

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const CString& text, DWORD style, const RECT& rect,
                    HWND parent, UINT id, void* createParams) {
  CREATESTRUCT cs;
  cs.lpCreateParams = createParams;
  cs.hwndParent = parent;
  cs.id = id;
  cs.x = rect.left;
  cs.y = rect.top;
  cs.cx = rect.right - rect.left;
  cs.cy = rect.bottom - rect.top;
  cs.style = style;
  cs.dwExStyle = exStyle;
  cs.lpszClass = className;
  // May change the creation data, since it gets the structure by reference, or stop the creation
  // by returning FALSE.
  if (!PreCreateWindow(cs)) return FALSE;
  // The text stays alive through the creation.
  const CString name = cs.lpszName != nullptr ? CString(cs.lpszName) : text;
  cs.lpszName = name.c_str();
  return CreateWindowFor(*this, cs) != nullptr ? TRUE : FALSE;
}

BOOL CWnd::DestroyWindow() { return ::DestroyWindow(GetSafeHwnd()); }

// Null for an unknown handle and also for a window whose target is not a CWnd.
CWnd* CWnd::FromHandle(HWND hwnd) { return dynamic_cast<CWnd*>(TargetOf(hwnd)); }

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags) {
  const HWND hwnd = GetSafeHwnd();
  const DWORD style = static_cast<DWORD>(::GetWindowLong(hwnd, GWL_STYLE));
  // Removed first, then added: a bit named in both ends up set.
  const DWORD changed = (style & ~remove) | add;
  if (changed == style) return FALSE;
  ::SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG_PTR>(changed));
  // The style alone changes nothing on the screen. Flags such as SWP_FRAMECHANGED make
  // SetWindowPos send WM_WINDOWPOSCHANGED without a move, a resize or a new order.
  if (swpFlags != 0) {
    ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
  }
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags) {
  const HWND hwnd = GetSafeHwnd();
  const DWORD style = static_cast<DWORD>(::GetWindowLong(hwnd, GWL_EXSTYLE));
  // Works like ModifyStyle, on the extended style; here no bits are held back by SetWindowLong.
  const DWORD changed = (style & ~remove) | add;
  if (changed == style) return FALSE;
  ::SetWindowLong(hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(changed));
  if (swpFlags != 0) {
    ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
  }
  return TRUE;
}

int CWnd::RunModalLoop() { return ::RunModalLoop(GetSafeHwnd()); }

void CWnd::EndModalLoop(int result) { ::EndModalLoop(GetSafeHwnd(), result); }

LRESULT CWnd::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = WindowProc(message, wParam, lParam);
  // The last step for the window: an override may delete the object here. That is why the result
  // is held in a local, and no member may be touched afterwards.
  if (message == WM_NCDESTROY) PostNcDestroy();
  return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) { return Default(message, wParam, lParam); }

LRESULT CWnd::Default(UINT message, WPARAM wParam, LPARAM lParam) {
  // After WM_NCDESTROY the handle is gone and nothing is left to do.
  if (GetSafeHwnd() == nullptr) return 0;
  return ::DefWindowProc(GetSafeHwnd(), message, wParam, lParam);
}
