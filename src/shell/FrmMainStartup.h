// The main frame's start-up part: the borderless main window as it is
// created and then waits in the idle state. Creation opens the two storage
// disks, starts the 100 ms ticker, shapes the window from the skin and shows
// the idle screen. The main frame (FrmMain.h) builds the run states, the
// host link and the requests on it through the hooks below.
#pragma once

#include <memory>

#include "common/ShellServices.h"
#include "ui/Window.h"
#include "shell/Skin.h"

class CDC;
class CRgn;
class CStorageDiskSet;
class CTickerThread;

// The main window's handle, set when it is created.
extern HWND g_hMainWnd;
// Where the user-window view lies in the main window (from the skin).
extern RECT g_rcViewArea;

class CFrmMainStartup : public CWnd {
public:
  static constexpr const char* kWindowTitleUtf8 = kApplicationTitleUtf8;

  CFrmMainStartup();
  ~CFrmMainStartup() override;

  // Creates the main window; FALSE when creation was refused (the storage
  // could not be opened: the message was shown).
  BOOL CreateMainWindow();

  CStorageDiskSet* GetDiskSet() const { return m_pDiskSet.get(); }
  const CSkinInfo& GetSkin() const { return m_skin; }
  bool IsShaped() const { return m_bShaped; }
  bool IsClosing() const { return m_skin.m_bClosing != 0; }
  // Ticks received so far (the ticker posts one every 100 ms).
  unsigned GetTickCount() const { return m_nTicks; }

protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Runs right after the storage has opened, before the ticker starts;
  // false refuses the window.
  virtual bool OnStorageReady() { return true; }
  // Runs at the end of a successful creation, once the window is placed
  // and shaped from the skin (g_rcViewArea is set).
  virtual void OnWindowPlaced() {}
  // The 100 ms tick (WMU_TICK).
  virtual void OnTick() { ++m_nTicks; }
  // A close request (WM_CLOSE): the first one destroys the window.
  virtual void OnClose();
  // Ends the window for good: sets the closing flag and destroys it.
  void CloseForGood();
  CSkinInfo& Skin() { return m_skin; }
  void StopTicker();
  // Moves the skin, its view area and the window shape down by `top`
  // pixels, leaving a strip across the top of the window (the menu bar).
  void SetContentTop(int top);
  int GetContentTop() const { return m_nContentTop; }

private:
  int OnCreate();
  bool OpenStorage();
  void ApplyBorderlessStyle();
  void PlaceFromSkin();
  void ShapeFromSkinBitmap();
  void PaintIdleScreen(CDC& dc);

  CSkinInfo m_skin;
  int m_nSkinWidth = 0;
  int m_nSkinHeight = 0;
  bool m_bShaped = false;
  int m_nContentTop = 0;
  unsigned m_nTicks = 0;
  std::unique_ptr<CStorageDiskSet> m_pDiskSet;
  std::unique_ptr<CTickerThread> m_pTicker;
};
