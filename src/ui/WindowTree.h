// The window core's own records: one node per window and the tree that
// holds them, shared by the window, painting, input and modal-loop code of
// the platform layer. Not for use outside it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "os/CString.h"
#include "gdi/Region.h"
#include "gdi/Surface.h"
#include "ui/Window.h"

class CMessageTarget;

namespace wndtree {

struct ClassInfo {
  UINT style = CS_DBLCLKS;
  HCURSOR cursor = LoadCursor(IDC_ARROW);
  bool hasBackground = false;
  COLORREF background = 0;
};

struct Node {
  HWND hwnd = nullptr;
  CMessageTarget* target = nullptr;
  DWORD threadId = 0;
  HWND parent = nullptr;  // child windows
  HWND owner = nullptr;   // top-level windows
  std::vector<HWND> children;  // z-order, top first
  DWORD style = 0;
  DWORD exStyle = 0;
  UINT id = 0;
  ClassInfo cls;
  CString text;
  RECT rect;  // parent client coordinates, or screen for a top-level window
  // Painting.
  CBandedRegion update;  // client coordinates
  // Memory kept for the next pass: the part of an added region inside the
  // client area, and the paint clip that EndPaint hands back.
  CBandedRegion spare;
  bool erase = false;
  bool internalPaint = false;
  unsigned paintSerial = 0;  // counts BeginPaint calls
  std::shared_ptr<CSurface> surface;
  // Top-level windows: region, composed picture and what changed in it.
  bool hasShape = false;
  CBandedRegion shape;
  CSurface picture;
  bool hasDirty = false;
  RECT dirty;
  bool shownOnBackend = false;
  // The backend could not make the native window when it was last shown:
  // what the window system said.
  bool nativeFailed = false;
  CString nativeFailure;
  LONG_PTR userData = 0;
  bool destroying = false;
  // Modal loops running for the window.
  int modalDepth = 0;
  bool endModal = false;
  int modalResult = 0;
};

struct Tree {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, std::unique_ptr<Node>> nodes;
  std::vector<HWND> tops;  // z-order, top first
  std::map<std::string, ClassInfo> classes;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  HCURSOR cursor = nullptr;
  int screenWidth = 1024;
  int screenHeight = 768;
  RECT workArea;
  bool workAreaSet = false;
  CString clipboard;
  bool clipboardHasText = false;
  std::atomic<IWindowBackend*> backend{nullptr};

  // The helpers below expect the mutex held.
  Node* Find(HWND hwnd);
  Node* Root(Node* n);
  bool Visible(const Node* n);
  bool InSubtree(HWND root, HWND hwnd);
  POINT OriginInRoot(const Node* n);   // client origin in the top-level window
  POINT ScreenOrigin(const Node* n);   // client origin on the screen
  // Marks a rectangle of the window (client coordinates) as changed in its
  // top-level window's picture.
  void MarkDirty(Node* n, const RECT& clientRect);
  // Gives the window a picture of its client size, keeping its pixels.
  void EnsureSurface(Node* n);
  // The same for the size the window is about to take: the window's rect is
  // set only once its surface has that size (a surface that cannot grow
  // throws std::bad_alloc and leaves window and surface as they were).
  void EnsureSurface(Node* n, int width, int height);
  const ClassInfo& ClassOf(const char* name);
};

// The process's window tree.
Tree& T();

}  // namespace wndtree
