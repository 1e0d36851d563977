// Shared by the tests of the set-point dialogs: a pop-up input that answers
// from queues and records what it was asked, and a fixture that installs it
// beside the headless UI set-up of the widget tests.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>

#include "curves/PlanRecipe.h"
#include "os/CString.h"
#include "os/Encoding.h"
#include "os/MessageBox.h"
#include "widgets/CtrlCommon.h"
#include "widgets/DlgBase.h"
#include "widgets/DlgTestSupport.h"
#include "widgets/PopupInput.h"

namespace plandlgtest {

// A profile with its points (time, value) as given.
inline CPlanRecipe Profile(const char* name, int mode, int unit, const std::vector<std::pair<float, float>>& points) {
  CPlanRecipe r;
  r.Name = name;
  r.EntryMode = mode;
  r.TimeUnit = unit;
  for (const auto& p : points) {
    r.Times.push_back(p.first);
    r.Values.push_back(p.second);
  }
  r.RebuildValidPoints();
  return r;
}

class FakePopupInput final : public IPopupInput {
public:
  struct NumberAnswer {
    bool ok;
    double value;
  };
  struct TextAnswer {
    bool ok;
    CString text;
  };

  bool EditText(HWND, const CString& text, bool, CString& result) override {
    textsShown.push_back(text);
    if (texts.empty()) return false;
    const TextAnswer a = texts.front();
    texts.pop_front();
    if (a.ok) result = a.text;
    return a.ok;
  }
  bool EditNumber(HWND, const CString& text, double& value) override {
    numbersShown.push_back(text);
    if (numbers.empty()) return false;
    const NumberAnswer a = numbers.front();
    numbers.pop_front();
    if (a.ok) value = a.value;
    return a.ok;
  }

  std::deque<NumberAnswer> numbers;
  std::deque<TextAnswer> texts;
  std::vector<CString> numbersShown;
  std::vector<CString> textsShown;
};

class DlgFixture : public dlgtest::UiFixture {
protected:
  void SetUp() override {
    UiFixture::SetUp();
    SetPopupInput(&input);
  }
  void TearDown() override {
    SetPopupInput(nullptr);
    UiFixture::TearDown();
  }
  static void Press(CDialog& d, int id) { ::SendMessage(d.GetDlgItemHwnd(id), BM_CLICK, 0, 0); }
  static void Click(CDialog& d, int id) {
    HWND w = d.GetDlgItemHwnd(id);
    ::SendMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, dlgtest::At(2, 2));
    ::SendMessage(w, WM_LBUTTONUP, 0, dlgtest::At(2, 2));
  }
  static std::vector<CString> BoxTexts() {
    std::vector<CString> out;
    for (const auto& r : GetHeadlessMessageBoxes().GetRecords()) out.push_back(r.text);
    return out;
  }
  static CString G(const char* utf8) { return GbkFromUtf8(utf8); }

  FakePopupInput input;
};

}  // namespace plandlgtest
