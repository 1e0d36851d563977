// CSkinInfo: the picture of the operator panel that the borderless main
// window shows, where the user-window view lies in it and the four hot zones
// that act as the panel's buttons (ShutDown, Run, Stop, ResetContext). Read
// from a small ini file named on the command line.
#pragma once

#include <cstdint>
#include <string>

#include "os/CString.h"
#include "gdi/Dib.h"
#include "os/GdiTypes.h"
#include "os/WinTypes.h"

class CRgn;

// What the zones and the drag handling need of the main frame.
class ISkinFrame {
public:
  virtual ~ISkinFrame() = default;
  virtual void PostCloseRequest() = 0;
  virtual void RequestStartRun() = 0;
  virtual void RequestStopRun() = 0;
  // The pointing hand over a zone, the arrow elsewhere.
  virtual void SetZoneCursor(bool hand) = 0;
  virtual void InvalidateWindow() = 0;
};

class CSkinInfo : public COwnerBitmap {
public:
  CSkinInfo();
  ~CSkinInfo();

  // Reads the skin file at program directory + "\" + path.
  void Load(const char* path);
  void LoadSkinBitmap();

  // "left X top X width X height" (either case, blanks round each part) into
  // (left, top, left + width, top + height); *out is left as it was when the
  // text is not complete.
  static void ParseRect(const CString& text, RECT* out);

  RECT GetViewRect() const { return m_rcView; }
  RECT GetWindowRect() const { return m_rcWindow; }
  RECT GetShutDownRect() const { return m_rcShutDown; }
  RECT GetRunRect() const { return m_rcRun; }
  RECT GetStopRect() const { return m_rcStop; }
  RECT GetResetContextRect() const { return m_rcResetContext; }
  RECT GetHotRect() const { return m_rcHot; }

  void SetClosing() { m_bClosing = 1; }

  // What kept the last Load from the panel its file describes, for standard
  // error (UTF-8): the file that could not be read, why, and the window that
  // results; empty when the skin loaded as written (or is full-screen).
  const std::string& GetLoadProblem() const { return m_strLoadProblem; }

  void OnZoneRelease(ISkinFrame& frame, UINT flags, std::int32_t x, std::int32_t y);
  void OnZoneHover(ISkinFrame& frame, UINT flags, std::int32_t x, std::int32_t y);

  RECT m_rcView;
  RECT m_rcWindow;
  RECT m_rcShutDown;
  RECT m_rcResetContext;
  RECT m_rcRun;
  RECT m_rcStop;
  CString m_strBitmapFile;
  BYTE m_bClosing = 0;
  RECT m_rcHot;

private:
  void ResetZones();
  // Notes that `what` could not be read and why.
  void NoteLoadProblem(const std::string& what, const std::string& reason);

  std::string m_strLoadProblem;
};

// The window region of the bitmap's pixels that differ from the key colour:
// one rectangle per run of opaque pixels of a row. Depths other than 8, 16,
// 24 and 32 bits have no opaque pixel. Writes the bitmap's size out. False
// when the region could not be made (out is then left empty).
bool CreateSkinRegion(const COwnerBitmap& bitmap, COLORREF key, CRgn& out, int& width, int& height);

// Drag state of the borderless main window and the frame's mouse handling
// over the skin outside the view.
class CSkinDrag {
public:
  // What moving and capturing need of the window.
  class IWindow {
  public:
    virtual ~IWindow() = default;
    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;
    virtual POINT GetScreenTopLeft() = 0;
    virtual void MoveTo(POINT topLeft) = 0;
    virtual void SetDragCursor() = 0;
  };

  void OnLButtonDown(IWindow& window, POINT point);
  void OnLButtonUp(IWindow& window, CSkinInfo& skin, ISkinFrame& frame, UINT flags, POINT point);
  void OnMouseMove(IWindow& window, CSkinInfo& skin, ISkinFrame& frame, UINT flags, POINT point);

  bool IsDragging() const { return (m_dwFlags & 1u) != 0; }

private:
  std::uint32_t m_dwFlags = 0;  // bit 0: dragging
  POINT m_ptDragStart{0, 0};
};
