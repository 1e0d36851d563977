// The shell's face for stored-data browsers: the window an object lies in
// and the print request sent to the main window.
#include <gtest/gtest.h>

#include "common/MainWindowMessages.h"
#include "graphics/DrawObj.h"
#include "os/Messages.h"
#include "shell/SaveDataHostFace.h"
#include "shell/UserDoc.h"
#include "ui/Window.h"

namespace {

class RecordingMain final : public CWnd {
public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_PRINT_WINDOW) printed.push_back(static_cast<std::int32_t>(wParam));
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::vector<std::int32_t> printed;
};

TEST(SaveDataHostFaceTest, AnObjectsWindowIsTheIdOfTheUserWindowHoldingIt) {
  CSaveDataHostFace face;
  C0DocUser doc;
  doc.m_settings.nWindowId = 7;
  CDrawObj inWindow;
  inWindow.m_pDocument = &doc;
  CDrawObj loose;
  EXPECT_EQ(7, face.WindowNumberOf(inWindow));
  EXPECT_EQ(-1, face.WindowNumberOf(loose));
}

TEST(SaveDataHostFaceTest, ThePrintRequestIsSentToTheMainWindowAndNothingHappensWithoutOne) {
  InitUiThread();
  CSaveDataHostFace face;
  const HWND previous = GetMainWindowTarget();
  SetMainWindowTarget(nullptr);
  face.SendPrintWindow(3);
  RecordingMain main;
  ASSERT_TRUE(main.CreateEx(0, nullptr, CString(), WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
  SetMainWindowTarget(main.GetSafeHwnd());
  face.SendPrintWindow(4);
  EXPECT_EQ(main.printed, (std::vector<std::int32_t>{4}));
  SaveDataRangeChoice choice{};
  EXPECT_FALSE(face.RunRangeDialog(choice));
  SetMainWindowTarget(previous);
  main.DestroyWindow();
}

}  // namespace
