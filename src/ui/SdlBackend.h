// The screen backend on SDL2: every visible top-level window of the window
// core is one borderless SDL window at the same place and size, cut to the
// core window's region, showing the core's composed picture. SDL's mouse,
// keyboard and text events go back into the core as the runtime's messages
// (Input.h); the clipboard is SDL's.
//
// The window shape: on X11, SDL's shaped windows use the X Shape extension
// (the region becomes the window's bounding shape, so what lies outside it is
// neither drawn nor hit, and the desktop shows through). Drivers without a
// shape driver (the offscreen driver, Wayland) show the window unshaped; the
// core still cuts hit tests to the region.
//
// Owned windows (dialogs, message boxes, pop-up inputs): on X11 each is a
// transient of its owner's window (WM_TRANSIENT_FOR) of the dialog type
// (_NET_WM_WINDOW_TYPE_DIALOG), so that a window manager keeps it above its
// owner and raises it with it; tool windows (menus, drop-down lists) are not.
// A press on a window that a modal pop-up disabled brings that pop-up up and
// gives it the keyboard, wherever a window manager put them.
//
// Dragging: the window has no frame for a window manager to drag; the core
// window moves itself (SetWindowPos on mouse moves while it holds the
// capture) and the SDL window follows. While the core holds the capture SDL
// captures the mouse, so moves outside the window keep coming.
//
// Moves by the window system: a window manager may move a window all the
// same (a drag with a modifier key, its placement of a new window), and any
// X client may (XMoveWindow, `xdotool windowmove`). The core window then
// goes where the window system put it, so that pointer positions, which come
// as screen positions, meet the windows where the screen shows them.
//
// Threads: SDL's video runs on the thread that created the backend, which
// must own the top-level windows shown (the UI thread). SDL events are read
// whenever that thread's message core waits or peeks (IMessagePollSource),
// and changed pictures are presented at the same time, the last time right
// before the thread sleeps. The sleep ends on the thread's next timer or
// message, and on input: on X11 a watch of the display connection wakes the
// thread when the connection has something to read, the offscreen driver
// has no input from outside, and an event that another thread pushes into
// SDL wakes the thread too. Other drivers, and X11 while a window drags
// itself or for a short while after an event, are looked at every
// 5 milliseconds of a sleep.
//
// SDL_VIDEODRIVER=offscreen runs the whole backend without a display.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "os/Messages.h"
#include "ui/Window.h"

class CSurface;

class CSdlBackend final : public IWindowBackend, public IMessagePollSource {
  struct Key {
    explicit Key() = default;
  };

public:
  // Made by Create only.
  explicit CSdlBackend(Key key);
  // Starts SDL's video (the driver from SDL_VIDEODRIVER, else SDL's choice) on
  // the calling thread and sets the core's screen size and work area from the
  // first display. Null, with the reason, when SDL cannot start.
  static std::unique_ptr<CSdlBackend> Create(std::string* error = nullptr);
  // Uninstalls, closes every SDL window and ends SDL's video.
  ~CSdlBackend() override;
  CSdlBackend(const CSdlBackend&) = delete;
  CSdlBackend& operator=(const CSdlBackend&) = delete;

  // Becomes the core's window backend and the calling thread's poll source;
  // top-level windows already visible get their SDL windows.
  void Install();
  void Uninstall();

  // Reads the pending SDL events into the core and presents what changed.
  void PumpNow();

  // The SDL video driver in use ("x11", "offscreen", ...).
  std::string VideoDriver() const;
  bool HasNativeWindow(HWND hwnd) const;
  // Whether the SDL window is cut to a region by the platform.
  bool IsNativeWindowShaped(HWND hwnd) const;
  // The SDL window id (SDL_GetWindowFromID), 0 for none.
  std::uint32_t NativeWindowId(HWND hwnd) const;
  // What the SDL window's surface holds now, as 0x00RRGGBB pixels.
  bool ReadNativePixels(HWND hwnd, CSurface* out) const;

  // IWindowBackend
  void OnTopLevelShown(HWND hwnd) override;
  void OnTopLevelHidden(HWND hwnd) override;
  void OnTopLevelDestroyed(HWND hwnd) override;
  void OnTopLevelMoved(HWND hwnd) override;
  void OnTopLevelShapeChanged(HWND hwnd) override;
  void OnTopLevelActivated(HWND hwnd) override;
  void OnTopLevelFocused(HWND hwnd) override;
  void OnCursorChanged(HCURSOR cursor) override;
  void OnCaptureChanged(HWND capture) override;
  bool SetClipboardText(const CString& text) override;
  bool GetClipboardText(CString* text) override;

  // IMessagePollSource
  void Poll(bool block) override;
  DWORD PollInterval() const override;

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};
