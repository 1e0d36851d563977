// The message box as a dialog-toolkit window, headless: the buttons of each
// style and its default, Enter, Escape and close, clicks, the layout of text
// and buttons, the modal state of the owner, and the backend that prints
// every box and waits only where someone can answer.
#include "widgets/MessageBoxDlg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "widgets/CtrlCommon.h"
#include "gdi/Dc.h"
#include "gdi/Surface.h"
#include "widgets/DlgTestSupport.h"
#include "os/Encoding.h"
#include "gdi/TextRenderer.h"
#include "ui/VirtualKeys.h"

using testsupport::TestWnd;

namespace {

class MessageBoxDlgTest : public dlgtest::UiFixture {};

MessageBoxRequest Request(const char* textUtf8, UINT style, HWND owner = nullptr, const char* captionUtf8 = "") {
  MessageBoxRequest r;
  r.text = GbkFromUtf8(textUtf8);
  r.caption = GbkFromUtf8(captionUtf8);
  r.style = style;
  r.owner = owner;
  return r;
}

std::vector<HWND> Buttons(CDialog& d, UINT style) {
  std::vector<HWND> out;
  for (int id : GetMessageBoxButtons(style)) out.push_back(d.GetDlgItemHwnd(id));
  return out;
}

RECT ClientRectOf(HWND control, HWND dialog) {
  RECT rc{};
  ::GetWindowRect(control, &rc);
  POINT origin{};
  ::ClientToScreen(dialog, &origin);
  ctrl::OffsetRect(rc, -origin.x, -origin.y);
  return rc;
}

struct StyleCase {
  UINT style;
  std::vector<const char*> labels;  // UTF-8, in order
  int defaultButton;
  int escape;  // what Escape answers; 0: nothing (Enter then answers the default)
};

TEST_F(MessageBoxDlgTest, EachStyleHasItsButtonsDefaultAndEscape) {
  const StyleCase cases[] = {
      {MB_OK, {"确定"}, IDOK, IDOK},
      {MB_OKCANCEL, {"确定", "取消"}, IDOK, IDCANCEL},
      {MB_OKCANCEL | MB_DEFBUTTON2, {"确定", "取消"}, IDCANCEL, IDCANCEL},
      {MB_YESNO, {"是", "否"}, IDYES, 0},
      {MB_YESNO | MB_DEFBUTTON2 | MB_ICONSTOP, {"是", "否"}, IDNO, 0},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, {"是", "否", "取消"}, IDCANCEL, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {"中止", "重试", "忽略"}, IDRETRY, 0},
      {MB_RETRYCANCEL, {"重试", "取消"}, IDRETRY, IDCANCEL},
  };
  for (const StyleCase& c : cases) {
    for (const UINT key : {VK_RETURN, VK_ESCAPE}) {
      CMessageBoxDlg box(Request("文本", c.style));
      std::vector<std::string> labels;
      int focused = 0;
      bool defaultLooksDefault = false;
      box.SetInitHook([&](CDialog& d) {
        for (HWND b : Buttons(d, c.style)) labels.push_back(Utf8FromGbk(GetWindowText(b)));
        focused = GetDlgCtrlID(GetFocus());
        defaultLooksDefault =
            (SendMessage(d.GetDlgItemHwnd(c.defaultButton), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0;
        PostMessage(GetFocus(), WM_KEYDOWN, key, 0);
        // A box that Escape does not end is answered by Enter after it.
        if (key == VK_ESCAPE && c.escape == 0) PostMessage(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
      });
      const int answer = box.DoModal();
      EXPECT_EQ(std::vector<std::string>(c.labels.begin(), c.labels.end()), labels) << std::hex << c.style;
      EXPECT_EQ(focused, c.defaultButton) << std::hex << c.style;
      EXPECT_TRUE(defaultLooksDefault) << std::hex << c.style;
      const int expected = key == VK_RETURN || c.escape == 0 ? c.defaultButton : c.escape;
      EXPECT_EQ(answer, expected) << std::hex << c.style << " key " << key;
      EXPECT_FALSE(IsWindow(box.GetSafeHwnd()));
    }
  }
}

TEST_F(MessageBoxDlgTest, ClickTabAndCloseAnswer) {
  {
    CMessageBoxDlg box(Request("是否关机?", MB_YESNO | MB_DEFBUTTON2));
    box.SetInitHook([](CDialog& d) { PostMessage(d.GetDlgItemHwnd(IDYES), BM_CLICK, 0, 0); });
    EXPECT_EQ(box.DoModal(), IDYES);
  }
  {
    // Tab moves from the default (No) on to Yes; Enter presses it. The
    // Enter is posted from inside the box's loop, to the window that has
    // the focus by then.
    TestWnd owner;
    owner.MakeTop(RECT{0, 0, 400, 300});
    int focusAfterTab = 0;
    owner.hook = [&](TestWnd&, UINT message, WPARAM, LPARAM, LRESULT*) {
      if (message != WM_APP) return false;
      focusAfterTab = GetDlgCtrlID(GetFocus());
      PostMessage(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
      return true;
    };
    CMessageBoxDlg box(Request("是否关机?", MB_YESNO | MB_DEFBUTTON2, owner.GetSafeHwnd()));
    box.SetInitHook([&](CDialog&) {
      PostMessage(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
      PostMessage(owner.GetSafeHwnd(), WM_APP, 0, 0);
    });
    EXPECT_EQ(box.DoModal(), IDYES);
    EXPECT_EQ(focusAfterTab, IDYES);
  }
  {
    // A close is Escape: it does not end a Yes/No box.
    CMessageBoxDlg box(Request("是否关机?", MB_YESNO));
    bool stillUp = false;
    box.SetInitHook([&](CDialog& d) {
      SendMessage(d.GetSafeHwnd(), WM_CLOSE, 0, 0);
      dlgtest::PumpAll();
      stillUp = IsWindow(d.GetSafeHwnd()) != FALSE;
      PostMessage(d.GetDlgItemHwnd(IDNO), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(box.DoModal(), IDNO);
    EXPECT_TRUE(stillUp);
  }
  {
    CMessageBoxDlg box(Request("确认", MB_OKCANCEL));
    box.SetInitHook([](CDialog& d) { PostMessage(d.GetSafeHwnd(), WM_CLOSE, 0, 0); });
    EXPECT_EQ(box.DoModal(), IDCANCEL);
  }
}

TEST_F(MessageBoxDlgTest, TextFitsAboveACentredRowOfButtonsInsideTheBox) {
  const std::string longLine(60, 'W');
  const char* texts[] = {"磁盘初始化失败，请检查磁盘", "短",
                         "第一行\n第二行\n第三行",
                         "磁盘0的目录已损坏，无法读出：磁盘内容保持原样，不会被改写或格式化。"
                         "磁盘0的目录已损坏，无法读出：磁盘内容保持原样，不会被改写或格式化。",
                         longLine.c_str()};
  for (const char* text : texts) {
    CMessageBoxDlg box(Request(text, MB_YESNOCANCEL));
    box.SetInitHook([&](CDialog& d) {
      RECT client{};
      d.GetClientRect(&client);
      const HWND label = d.GetDlgItemHwnd(CMessageBoxDlg::kTextId);
      const RECT textRc = ClientRectOf(label, d.GetSafeHwnd());
      // Laid out in the label's width, the text needs no more than its height.
      CDC dc;
      ctrl::SelectFont(dc, d.GetDialogFont());
      RECT need = {0, 0, textRc.right - textRc.left, 0};
      dc.DrawText(GetWindowText(label), &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
      EXPECT_LE(need.bottom - need.top, textRc.bottom - textRc.top) << text;
      EXPECT_GT(textRc.right - textRc.left, 0) << text;
      EXPECT_GE(textRc.left, CDialog::kFrame) << text;
      EXPECT_GE(textRc.top, CDialog::kFrame + CDialog::kCaptionHeight) << text;
      EXPECT_LE(textRc.right, client.right - CDialog::kFrame) << text;

      const std::vector<HWND> buttons = Buttons(d, MB_YESNOCANCEL);
      const RECT first = ClientRectOf(buttons.front(), d.GetSafeHwnd());
      const RECT last = ClientRectOf(buttons.back(), d.GetSafeHwnd());
      EXPECT_GE(first.top, textRc.bottom) << text;
      EXPECT_LE(last.bottom, client.bottom - CDialog::kFrame) << text;
      EXPECT_GE(first.left, CDialog::kFrame) << text;
      EXPECT_LE(last.right, client.right - CDialog::kFrame) << text;
      // Centred: as much room on the left as on the right (to a pixel).
      EXPECT_LE(std::abs(first.left - (client.right - last.right)), 1) << text;
      for (size_t i = 1; i < buttons.size(); ++i) {
        EXPECT_LE(ClientRectOf(buttons[i - 1], d.GetSafeHwnd()).right, ClientRectOf(buttons[i], d.GetSafeHwnd()).left);
      }
      d.EndDialog(IDOK);
    });
    box.DoModal();
  }
}

// The icon of each style shows left of the text in its colours; a style
// without an icon shows none, and its text begins at the margin.
TEST_F(MessageBoxDlgTest, TheStylesIconShowsLeftOfTheText) {
  struct IconCase {
    UINT style;
    COLORREF face;  // the icon's colour
  };
  const IconCase cases[] = {{MB_YESNO | MB_ICONQUESTION, RGB(20, 90, 200)},
                            {MB_OK | MB_ICONSTOP, RGB(200, 30, 30)},
                            {MB_OK | MB_ICONEXCLAMATION, RGB(250, 200, 0)},
                            {MB_OK | MB_ICONINFORMATION, RGB(20, 90, 200)},
                            {MB_OK, GetSysColor(COLOR_BTNFACE)}};
  for (const IconCase& c : cases) {
    SCOPED_TRACE(c.style);
    CMessageBoxDlg box(Request("要保存对配方的修改吗?", c.style));
    box.SetInitHook([&](CDialog& d) {
      const auto& self = static_cast<const CMessageBoxDlg&>(d);
      RECT icon{};
      const bool hasIcon = self.IconRect(&icon);
      EXPECT_EQ(hasIcon, (c.style & MB_ICONMASK) != 0);
      const RECT textRc = ClientRectOf(d.GetDlgItemHwnd(CMessageBoxDlg::kTextId), d.GetSafeHwnd());
      d.ShowWindow(SW_SHOW);
      dlgtest::PumpAll();
      CSurface picture;
      ASSERT_TRUE(GetWindowPicture(d.GetSafeHwnd(), &picture));
      if (hasIcon) {
        EXPECT_EQ(icon.right - icon.left, CMessageBoxDlg::kIconSize);
        EXPECT_EQ(icon.bottom - icon.top, CMessageBoxDlg::kIconSize);
        EXPECT_GE(textRc.left, icon.right);
        EXPECT_GE(icon.top, CDialog::kFrame + CDialog::kCaptionHeight);
        // A good part of the icon's square has its colour.
        int face = 0;
        for (int y = icon.top; y < icon.bottom; ++y) {
          for (int x = icon.left; x < icon.right; ++x) face += picture.GetPixel(x, y) == c.face ? 1 : 0;
        }
        EXPECT_GT(face, CMessageBoxDlg::kIconSize * CMessageBoxDlg::kIconSize * 3 / 10);
      } else {
        // The text begins where an icon would have stood.
        EXPECT_LT(textRc.left, CDialog::kFrame + CMessageBoxDlg::kIconSize);
      }
      d.EndDialog(IDOK);
    });
    box.DoModal();
  }
}

TEST_F(MessageBoxDlgTest, BoxIsModalAndCentredOverItsOwner) {
  TestWnd owner;
  owner.MakeTop(RECT{100, 50, 700, 450});
  CMessageBoxDlg box(Request("当前用户无权退出系统!", MB_OK | MB_ICONSTOP, owner.GetSafeHwnd()));
  int ownerEnabledInLoop = -1;
  RECT rc{};
  HWND boxHwnd = nullptr;
  // A message posted to the owner is served inside the box's loop.
  owner.hook = [&](TestWnd& w, UINT message, WPARAM, LPARAM, LRESULT*) {
    if (message != WM_APP) return false;
    ownerEnabledInLoop = IsWindowEnabled(w.GetSafeHwnd()) ? 1 : 0;
    PostMessage(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
    return true;
  };
  box.SetInitHook([&](CDialog& d) {
    boxHwnd = d.GetSafeHwnd();
    ::GetWindowRect(d.GetSafeHwnd(), &rc);
    PostMessage(owner.GetSafeHwnd(), WM_APP, 0, 0);
  });
  EXPECT_EQ(box.DoModal(), IDOK);
  EXPECT_EQ(ownerEnabledInLoop, 0);
  EXPECT_TRUE(IsWindowEnabled(owner.GetSafeHwnd()));
  EXPECT_FALSE(IsWindow(boxHwnd));
  EXPECT_LE(std::abs((rc.left + rc.right) / 2 - 400), 1);
  EXPECT_LE(std::abs((rc.top + rc.bottom) / 2 - 250), 1);
}

TEST(MessageBoxLogLineTest, TextAndCaptionAsOneUtf8Line) {
  EXPECT_EQ(MessageBoxLogLine(Request("磁盘初始化失败，请检查磁盘", MB_OK)),
            "vexo_runtime: message box: 磁盘初始化失败，请检查磁盘\n");
  EXPECT_EQ(MessageBoxLogLine(Request("是否关机?", MB_YESNO, nullptr, "关机确认")),
            "vexo_runtime: message box \"关机确认\": 是否关机?\n");
  EXPECT_EQ(MessageBoxLogLine(Request("a\r\nb\nc", MB_OK)), "vexo_runtime: message box: a  b c\n");
}

class DialogBackendTest : public dlgtest::UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    m_log = std::tmpfile();
    ASSERT_NE(m_log, nullptr);
  }
  void TearDown() override {
    SetMessageBoxBackend(nullptr);
    if (m_log != nullptr) std::fclose(m_log);
    UiFixture::TearDown();
  }
  std::string Logged() {
    std::fflush(m_log);
    std::rewind(m_log);
    std::string out;
    char buffer[256];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, m_log)) > 0) out.append(buffer, n);
    return out;
  }
  std::FILE* m_log = nullptr;
};

TEST_F(DialogBackendTest, WithoutInputEveryBoxIsPrintedAndAnsweredWithItsDefault) {
  CDialogMessageBoxes boxes(false, m_log);
  int windowsMade = 0;
  boxes.SetInitHook([&](CDialog&) { ++windowsMade; });
  SetMessageBoxBackend(&boxes);
  EXPECT_EQ(ShowMessageBox(GbkFromUtf8("磁盘初始化失败，请检查磁盘"), CString(), MB_OK | MB_ICONSTOP), IDOK);
  EXPECT_EQ(ShowMessageBox(GbkFromUtf8("是否关机?"), GbkFromUtf8("关机确认"), MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(windowsMade, 0);
  EXPECT_EQ(Logged(),
            "vexo_runtime: message box: 磁盘初始化失败，请检查磁盘\n"
            "vexo_runtime: message box \"关机确认\": 是否关机?\n");
  // Nothing went to the headless record: the installed backend served them.
  EXPECT_TRUE(GetHeadlessMessageBoxes().GetRecords().empty());
}

TEST_F(DialogBackendTest, WithInputTheBoxIsAWindowThatWaitsForItsAnswer) {
  CDialogMessageBoxes boxes(true, m_log);
  std::string shownText;
  boxes.SetInitHook([&](CDialog& d) {
    shownText = Utf8FromGbk(d.GetDlgItemText(CMessageBoxDlg::kTextId));
    // The line is out before the box waits.
    EXPECT_EQ(Logged(), "vexo_runtime: message box: 是否重新起动?\n");
    PostMessage(d.GetDlgItemHwnd(IDNO), BM_CLICK, 0, 0);
  });
  SetMessageBoxBackend(&boxes);
  EXPECT_EQ(ShowMessageBox(GbkFromUtf8("是否重新起动?"), CString(), MB_YESNO), IDNO);
  EXPECT_EQ(shownText, "是否重新起动?");
}

// A box whose window cannot be made was seen by nobody: it takes the answer
// a stop gives the dialogs it ends, never its default Yes (a shut-down on a
// question nobody saw).
TEST_F(DialogBackendTest, ABoxWhoseWindowCannotBeMadeAnswersNoElseCancelElseItsOneButton) {
  CDialogMessageBoxes boxes(true, m_log);
  SetMessageBoxBackend(&boxes);
  testsupport::WindowlessScreen screen;
  struct Case {
    UINT style;
    int answer;
  };
  for (const Case& c : {Case{MB_YESNO | MB_ICONSTOP, IDNO}, Case{MB_YESNOCANCEL, IDNO}, Case{MB_OKCANCEL, IDCANCEL},
                        Case{MB_RETRYCANCEL, IDCANCEL}, Case{MB_OK, IDOK}}) {
    SCOPED_TRACE(c.style);
    screen.failed = 0;
    EXPECT_EQ(ShowMessageBox(GbkFromUtf8("是否关机?"), GbkFromUtf8("关机确认"), c.style), c.answer);
    // The box and the box that tells why it did not open.
    EXPECT_EQ(screen.failed, 2);
  }
}

}  // namespace
