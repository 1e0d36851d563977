// What the real-window tests of the runtime share: the default skin's
// colours and size, an X client loaded at run time (root-window pixels and,
// when the test extension is there, pointer clicks), the panel's place on
// the screen, and the runtime started as a child process. Include it last:
// the X headers define macros (True, None, Status ...).
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>

#include "RuntimeProcessSupport.h"
#include "platform/GdiTypes.h"
#include "platform/Surface.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace xvfb_test {

namespace fs = std::filesystem;
using runtime_process::BuildDir;
using runtime_process::Clock;
using runtime_process::Millis;
using runtime_process::WaitFor;

// Colours and size of the default skin (scripts/make-skin.py).
constexpr COLORREF kKey = RGB(255, 0, 0);
constexpr COLORREF kPlate = RGB(58, 66, 78);
constexpr int kSkinWidth = 800;
constexpr int kSkinHeight = 600;
constexpr int kRim = 3;

// The X calls the tests make, through the client libraries loaded at run
// time (the test programs link nothing of X).
class XClient {
public:
  XClient() {
    m_x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    m_xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (m_x11 == nullptr) return;
    Load(m_x11, "XOpenDisplay", &m_open);
    Load(m_x11, "XCloseDisplay", &m_close);
    Load(m_x11, "XGetImage", &m_getImage);
    Load(m_x11, "XDefaultRootWindow", &m_root);
    Load(m_x11, "XDisplayWidth", &m_width);
    Load(m_x11, "XDisplayHeight", &m_height);
    Load(m_x11, "XSync", &m_sync);
    if (m_xtst != nullptr) {
      Load(m_xtst, "XTestFakeMotionEvent", &m_fakeMotion);
      Load(m_xtst, "XTestFakeButtonEvent", &m_fakeButton);
    }
    if (m_open != nullptr && m_getImage != nullptr && m_root != nullptr && m_width != nullptr &&
        m_height != nullptr && m_sync != nullptr) {
      m_display = m_open(nullptr);
    }
  }
  ~XClient() {
    if (m_display != nullptr) m_close(m_display);
    if (m_xtst != nullptr) dlclose(m_xtst);
    if (m_x11 != nullptr) dlclose(m_x11);
  }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool Ready() const { return m_display != nullptr; }
  bool HasTestExtension() const { return m_fakeMotion != nullptr && m_fakeButton != nullptr; }

  bool Shot(CSurface* out) {
    const int width = m_width(m_display, 0);
    const int height = m_height(m_display, 0);
    XImage* image = m_getImage(m_display, m_root(m_display), 0, 0, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    out->Resize(width, height, 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        out->Row(y)[x] = static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0x00FFFFFFul);
      }
    }
    XDestroyImage(image);
    return true;
  }

  // Needs the test extension. The pointer goes there first and is then
  // pressed and released without moving: a press followed by motion would
  // drag the panel instead.
  void Click(int x, int y) {
    m_fakeMotion(m_display, -1, x, y, 0);
    m_sync(m_display, False);
    m_fakeButton(m_display, 1, True, 0);
    m_sync(m_display, False);
    m_fakeButton(m_display, 1, False, 0);
    m_sync(m_display, False);
  }

private:
  template <class F>
  static void Load(void* library, const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(library, name));
  }

  void* m_x11 = nullptr;
  void* m_xtst = nullptr;
  Display* m_display = nullptr;
  Display* (*m_open)(const char*) = nullptr;
  int (*m_close)(Display*) = nullptr;
  XImage* (*m_getImage)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
  Window (*m_root)(Display*) = nullptr;
  int (*m_width)(Display*, int) = nullptr;
  int (*m_height)(Display*, int) = nullptr;
  int (*m_sync)(Display*, Bool) = nullptr;
  int (*m_fakeMotion)(Display*, int, int, int, unsigned long) = nullptr;
  int (*m_fakeButton)(Display*, unsigned, Bool, unsigned long) = nullptr;
};

// Where the panel lies on the screen: the bounding box of its plate colour,
// which starts inside a rim of kRim pixels.
inline bool FindPanel(const CSurface& screen, POINT* origin) {
  int left = screen.Width();
  int top = screen.Height();
  int right = -1;
  int bottom = -1;
  for (int y = 0; y < screen.Height(); ++y) {
    for (int x = 0; x < screen.Width(); ++x) {
      if (screen.GetPixel(x, y) != kPlate) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  if (right - left + 1 != kSkinWidth - 2 * kRim || bottom - top + 1 != kSkinHeight - 2 * kRim) return false;
  origin->x = left - kRim;
  origin->y = top - kRim;
  return true;
}

// The runtime on the X display (the headless helpers start it offscreen).
class RuntimeProcess : public runtime_process::RuntimeProcess {
public:
  RuntimeProcess() : runtime_process::RuntimeProcess("x11") {}
};

}  // namespace xvfb_test
