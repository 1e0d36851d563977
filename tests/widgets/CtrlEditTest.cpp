/*
 * Drives an edit field with the character, key and selection messages a window receives, then
 * checks its text, caret, scroll position and painted pixels. The fixture puts a parent window up
 * first, and each test calls Make with the styles it needs before it sends anything. Input goes
 * straight to the field by SendMessage, so its effect can be read on the next line; only the
 * painting test has to pump messages. Text is handled as GBK bytes, so positions count bytes and
 * not characters.
 */
#include "widgets/CtrlEdit.h"

#include <gtest/gtest.h>

#include "widgets/CtrlCommon.h"
#include "widgets/DlgTestSupport.h"
#include "os/Encoding.h"
#include "gdi/Surface.h"
#include "ui/VirtualKeys.h"

using testsupport::Rect;
using testsupport::TestWnd;

namespace {

class CtrlEditTest : public dlgtest::UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    parent.MakeTop(Rect(0, 0, 300, 100));
  }
  void Make(DWORD style = 0, int width = 200) {
    edit.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, Rect(10, 10, 10 + width, 34),
                parent.GetSafeHwnd(), 1000);
  }
  // The cast keeps bytes of 0x80 and above from being sign-extended into a large WPARAM.
  void Type(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) edit.SendMessage(WM_CHAR, static_cast<unsigned char>(*p));
  }
  void Key(UINT vk) { edit.SendMessage(WM_KEYDOWN, vk); }
  // Reports the end of the selection, which is the caret's place only while nothing is selected.
  int Caret() {
    int start = 0;
    int end = 0;
    edit.GetSel(&start, &end);
    return end;
  }

  TestWnd parent;
  CEdit edit;
};

TEST_F(CtrlEditTest, TypedCharactersInsertAtTheCaretAndNotifyTheParent) {
  Make();
  Type("abd");
  Key(VK_LEFT);
  Type("c");
  EXPECT_STREQ(edit.GetWindowText().c_str(), "abcd");
  EXPECT_EQ(Caret(), 3);
  const auto commands = dlgtest::CommandsOf(parent);
  // One notification for each of the four typed letters; the arrow key adds none.
  ASSERT_EQ(commands.size(), 4u);
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_TRUE((commands.back() == dlgtest::Command{1000, EN_CHANGE}));
}

TEST_F(CtrlEditTest, BackspaceDeletesBeforeTheCaretAndDeleteAfterIt) {
  Make();
  Type("12345");
  Key(VK_HOME);
  Key(VK_RIGHT);
  Key(VK_RIGHT);            // caret after "12"
  Type("\b");               // removes "2"
  Key(VK_DELETE);           // removes "3"
  EXPECT_STREQ(edit.GetWindowText().c_str(), "145");
  EXPECT_EQ(Caret(), 1);
  Key(VK_HOME);
  Type("\b");               // nothing before the caret
  Key(VK_END);
  Key(VK_DELETE);           // nothing after it
  EXPECT_STREQ(edit.GetWindowText().c_str(), "145");
}

TEST_F(CtrlEditTest, DoubleByteCharactersAreEditedWhole) {
  Make();
  const CString han = GbkFromUtf8("中文");
  // Each character arrives as two messages, one per byte, and the field has to join them.
  for (int i = 0; i < han.GetLength(); ++i) edit.SendMessage(WM_CHAR, static_cast<unsigned char>(han[i]));
  EXPECT_EQ(edit.GetWindowText(), han);
  Key(VK_LEFT);
  // One step left crosses both bytes of the second character: 4 to 2.
  EXPECT_EQ(Caret(), 2);
  Type("\b");
  EXPECT_EQ(edit.GetWindowText(), GbkFromUtf8("文"));
  Key(VK_DELETE);
  EXPECT_TRUE(edit.GetWindowText().IsEmpty());
}

TEST_F(CtrlEditTest, ASelectionIsReplacedByTypingAndSetTextPutsTheCaretAtTheEnd) {
  Make();
  edit.SetWindowText("hello");
  EXPECT_EQ(Caret(), 5);
  // Positions 1 to 4 cover "ell", so typing E leaves "hEo".
  edit.SendMessage(EM_SETSEL, 1, 4);
  Type("E");
  EXPECT_STREQ(edit.GetWindowText().c_str(), "hEo");
  edit.SendMessage(EM_SETSEL, 0, -1);
  Type("\b");
  EXPECT_TRUE(edit.GetWindowText().IsEmpty());
}

TEST_F(CtrlEditTest, ReadOnlyAndNumberStylesRefuseInput) {
  Make(ES_NUMBER);
  Type("1a2");
  EXPECT_STREQ(edit.GetWindowText().c_str(), "12");
  edit.SendMessage(EM_SETREADONLY, TRUE);
  Type("3");
  Key(VK_DELETE);
  Type("\b");
  EXPECT_STREQ(edit.GetWindowText().c_str(), "12");
}

TEST_F(CtrlEditTest, APasswordFieldShowsOnlyItsMaskOneCharacterPerCharacter) {
  Make(ES_PASSWORD);
  // Four bytes but three characters, hence three mask characters below.
  const CString typed = CString("ab") + GbkFromUtf8("中");
  edit.SetWindowText(typed);
  EXPECT_EQ(edit.GetWindowText(), typed);  // the dialog reads the text
  EXPECT_STREQ(edit.GetShownText().c_str(), "***");
}

// The pixels of a password field do not depend on the letters typed.
TEST_F(CtrlEditTest, APasswordFieldPaintsTheSamePixelsForDifferentPasswords) {
  Make(ES_PASSWORD);
  auto picture = [&](const char* text) {
    edit.SetWindowText(text);
    // Lets the repaint happen before the picture is taken.
    dlgtest::PumpAll();
    CSurface out;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
    // returns a surface.
    EXPECT_TRUE(GetWindowPicture(parent.GetSafeHwnd(), &out));
    return out;
  };
  // W and i usually differ in width, so letters showing through, or a mask spaced by them, would
  // change pixels.
  CSurface a = picture("WWWW");
  CSurface b = picture("iiii");
  CSurface c = picture("iii");
  ASSERT_EQ(a.Width(), b.Width());
  int differ = 0;
  int differShort = 0;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      differ += a.GetPixel(x, y) != b.GetPixel(x, y) ? 1 : 0;
      differShort += a.GetPixel(x, y) != c.GetPixel(x, y) ? 1 : 0;
    }
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(differShort, 0);  // one mask character fewer does show
}

TEST_F(CtrlEditTest, TheFieldScrollsToKeepTheCaretInView) {
  // Twenty-six letters cannot fit in 40 pixels, so the start of the text must scroll out of view.
  Make(ES_AUTOHSCROLL, 40);
  Type("abcdefghijklmnopqrstuvwxyz");
  EXPECT_GT(edit.GetScrollStart(), 0);
  Key(VK_HOME);
  EXPECT_EQ(edit.GetScrollStart(), 0);
}

}  // namespace
