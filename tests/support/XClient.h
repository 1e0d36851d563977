// The X calls of the real-window tests, through the client library and its
// test extension loaded at run time: the test programs link nothing of X,
// and the core test programs never include this header. Screen pixels go
// into any surface with Resize(width, height, fill) and Row(y), so that this
// header needs no drawing code. Include it last: the X headers define
// macros (True, None, Status ...).
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

class XClient {
public:
  // Sent events (the fallback without the test extension) carry pointer
  // positions relative to the window placed at this origin on the screen.
  explicit XClient(int sentEventLeft = 0, int sentEventTop = 0) : m_sentLeft(sentEventLeft), m_sentTop(sentEventTop) {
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
    Load(m_x11, "XKeysymToKeycode", &m_keycode);
    Load(m_x11, "XWarpPointer", &m_warpPointer);
    Load(m_x11, "XSendEvent", &m_sendEvent);
    Load(m_x11, "XQueryPointer", &m_queryPointer);
    Load(m_x11, "XInternAtom", &m_internAtom);
    Load(m_x11, "XGetAtomName", &m_atomName);
    Load(m_x11, "XGetSelectionOwner", &m_selectionOwner);
    Load(m_x11, "XGetWindowProperty", &m_getProperty);
    Load(m_x11, "XFree", &m_free);
    Load(m_x11, "XMoveWindow", &m_moveWindow);
    Load(m_x11, "XGetInputFocus", &m_getInputFocus);
    if (m_xtst != nullptr) {
      Load(m_xtst, "XTestFakeMotionEvent", &m_fakeMotion);
      Load(m_xtst, "XTestFakeRelativeMotionEvent", &m_fakeRelativeMotion);
      Load(m_xtst, "XTestFakeButtonEvent", &m_fakeButton);
      Load(m_xtst, "XTestFakeKeyEvent", &m_fakeKey);
    }
    if (m_open != nullptr && m_getImage != nullptr && m_root != nullptr && m_width != nullptr &&
        m_height != nullptr && m_sync != nullptr) {
      // The server may refuse a connection for a moment (a client of the
      // previous test still going away): try again for up to five seconds.
      m_display = m_open(nullptr);
      for (int attempt = 0; m_display == nullptr && getenv("DISPLAY") != nullptr && attempt < 50; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        m_display = m_open(nullptr);
      }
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
  // Pointer motion and buttons through the test extension.
  bool HasTestExtension() const { return m_fakeMotion != nullptr && m_fakeButton != nullptr; }
  bool CanPressKeys() const { return m_fakeKey != nullptr && m_keycode != nullptr; }
  int Width() const { return m_width(m_display, 0); }
  int Height() const { return m_height(m_display, 0); }

  // Reads the screen's pixels inside the rectangle.
  template <class Surface>
  bool Screenshot(int x, int y, int width, int height, Surface* out) {
    XImage* image = m_getImage(m_display, m_root(m_display), x, y, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    out->Resize(width, height, 0);
    for (int row = 0; row < height; ++row) {
      for (int col = 0; col < width; ++col) {
        out->Row(row)[col] = static_cast<std::uint32_t>(XGetPixel(image, col, row) & 0x00FFFFFFul);
      }
    }
    XDestroyImage(image);
    return true;
  }
  // The whole screen.
  template <class Surface>
  bool Shot(Surface* out) {
    return Screenshot(0, 0, Width(), Height(), out);
  }

  // Pointer moves, button presses and key presses as the X server sees real
  // input: through the test extension, else as pointer warps and events sent
  // to the window under the pointer.
  void Move(int x, int y) {
    if (FakesAllInput()) {
      m_fakeMotion(m_display, -1, x, y, 0);
    } else {
      m_warpPointer(m_display, None, m_root(m_display), 0, 0, 0, 0, x, y);
    }
    m_sync(m_display, False);
  }
  // The pointer put at a screen position by a warp of the X server, as a
  // touch screen's or a tablet's driver and `xdotool mousemove` place it:
  // the clients get motion events, the input devices report nothing.
  void Warp(int x, int y) {
    m_warpPointer(m_display, None, m_root(m_display), 0, 0, 0, 0, x, y);
    m_sync(m_display, False);
  }
  // The pointer moved by a distance, as a mouse moves it
  // (`xdotool mousemove_relative`); false without the test extension.
  bool MoveBy(int dx, int dy) {
    if (m_fakeRelativeMotion == nullptr) return false;
    m_fakeRelativeMotion(m_display, dx, dy, 0);
    m_sync(m_display, False);
    return true;
  }
  void Button(bool press) {
    if (FakesAllInput()) {
      m_fakeButton(m_display, 1, press ? True : False, 0);
    } else {
      SendButton(press ? ButtonPress : ButtonRelease);
    }
    m_sync(m_display, False);
  }
  // The pointer goes there first and is then pressed and released without
  // moving: a press followed by motion would drag a window instead.
  void Click(int x, int y) {
    Move(x, y);
    Button(true);
    Button(false);
  }
  void Key(KeySym sym) {
    const unsigned keycode = m_keycode(m_display, sym);
    if (FakesAllInput()) {
      m_fakeKey(m_display, keycode, True, 0);
      m_fakeKey(m_display, keycode, False, 0);
    } else {
      SendKey(KeyPress, keycode);
      SendKey(KeyRelease, keycode);
    }
    m_sync(m_display, False);
  }
  // Moves the pointer there first: without a window manager the keyboard
  // follows the pointer.
  void PressKey(int x, int y, KeySym sym) {
    Move(x, y);
    Key(sym);
  }

  // Moves a client's window as any X client may (`xdotool windowmove`);
  // under a window manager the manager moves its frame there.
  bool MoveWindow(Window window, int x, int y) {
    if (m_moveWindow == nullptr || window == 0) return false;
    m_moveWindow(m_display, window, x, y);
    m_sync(m_display, False);
    return true;
  }

  // Whether a window manager runs on the screen: one holds the manager
  // selection of screen 0 while it runs, and the server lets it go when the
  // manager ends.
  bool HasWindowManager() {
    if (m_internAtom == nullptr || m_selectionOwner == nullptr) return false;
    const Atom selection = m_internAtom(m_display, "WM_S0", False);
    return m_selectionOwner(m_display, selection) != None;
  }
  // The first 32-bit item of a window's property (a window, an atom); 0 when
  // the window has no such property.
  unsigned long PropertyItem(Window window, const char* name) {
    if (m_internAtom == nullptr || m_getProperty == nullptr || m_free == nullptr) return 0;
    const Atom property = m_internAtom(m_display, name, True);
    if (property == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    unsigned long item = 0;
    if (m_getProperty(m_display, window, property, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                      &data) == Success &&
        data != nullptr && format == 32 && count > 0) {
      item = reinterpret_cast<unsigned long*>(data)[0];
    }
    if (data != nullptr) m_free(data);
    return item;
  }
  // The window that has the keyboard; 0 when none does or it follows the
  // pointer.
  Window KeyboardFocus() {
    if (m_getInputFocus == nullptr) return 0;
    Window focus = 0;
    int revert = 0;
    m_getInputFocus(m_display, &focus, &revert);
    return focus == PointerRoot ? 0 : focus;
  }
  Window Root() const { return m_root(m_display); }
  // The bytes of a window's 8-bit property (a text) and the name of its
  // type; false when the window has no such property.
  bool TextProperty(Window window, const char* name, std::string* bytes, std::string* type) {
    if (m_internAtom == nullptr || m_getProperty == nullptr || m_free == nullptr) return false;
    const Atom property = m_internAtom(m_display, name, True);
    if (property == None) return false;
    Atom got = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool found = m_getProperty(m_display, window, property, 0, 4096, False, AnyPropertyType, &got, &format,
                                     &count, &after, &data) == Success &&
                       got != None && format == 8;
    if (found) {
      bytes->assign(reinterpret_cast<const char*>(data), count);
      *type = AtomName(got);
    }
    if (data != nullptr) m_free(data);
    return found;
  }
  // The name of an atom; empty for none.
  std::string AtomName(unsigned long atom) {
    if (atom == None || m_atomName == nullptr || m_free == nullptr) return std::string();
    char* name = m_atomName(m_display, atom);
    if (name == nullptr) return std::string();
    std::string text(name);
    m_free(name);
    return text;
  }

private:
  template <class F>
  static void Load(void* library, const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(library, name));
  }

  bool FakesAllInput() const { return HasTestExtension() && m_fakeKey != nullptr; }

  Window WindowUnderPointer(int* rootX, int* rootY) {
    Window root = 0;
    Window child = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    m_queryPointer(m_display, m_root(m_display), &root, &child, rootX, rootY, &windowX, &windowY, &mask);
    return child;
  }

  void SendButton(int type) {
    int rootX = 0;
    int rootY = 0;
    const Window target = WindowUnderPointer(&rootX, &rootY);
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.window = target;
    e.xbutton.root = m_root(m_display);
    e.xbutton.x = rootX - m_sentLeft;
    e.xbutton.y = rootY - m_sentTop;
    e.xbutton.x_root = rootX;
    e.xbutton.y_root = rootY;
    e.xbutton.button = Button1;
    e.xbutton.same_screen = True;
    m_sendEvent(m_display, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
  }

  void SendKey(int type, unsigned keycode) {
    int rootX = 0;
    int rootY = 0;
    const Window target = WindowUnderPointer(&rootX, &rootY);
    XEvent e{};
    e.xkey.type = type;
    e.xkey.window = target;
    e.xkey.root = m_root(m_display);
    e.xkey.keycode = keycode;
    e.xkey.same_screen = True;
    m_sendEvent(m_display, target, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
  }

  int m_sentLeft = 0;
  int m_sentTop = 0;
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
  KeyCode (*m_keycode)(Display*, KeySym) = nullptr;
  int (*m_warpPointer)(Display*, Window, Window, int, int, unsigned, unsigned, int, int) = nullptr;
  Status (*m_sendEvent)(Display*, Window, Bool, long, XEvent*) = nullptr;
  Bool (*m_queryPointer)(Display*, Window, Window*, Window*, int*, int*, int*, int*, unsigned*) = nullptr;
  Atom (*m_internAtom)(Display*, const char*, Bool) = nullptr;
  char* (*m_atomName)(Display*, Atom) = nullptr;
  Window (*m_selectionOwner)(Display*, Atom) = nullptr;
  int (*m_getProperty)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                       unsigned char**) = nullptr;
  int (*m_free)(void*) = nullptr;
  int (*m_moveWindow)(Display*, Window, int, int) = nullptr;
  int (*m_getInputFocus)(Display*, Window*, int*) = nullptr;
  int (*m_fakeMotion)(Display*, int, int, int, unsigned long) = nullptr;
  int (*m_fakeRelativeMotion)(Display*, int, int, unsigned long) = nullptr;
  int (*m_fakeButton)(Display*, unsigned, Bool, unsigned long) = nullptr;
  int (*m_fakeKey)(Display*, unsigned, Bool, unsigned long) = nullptr;
};
