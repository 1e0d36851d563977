/*
 * Runs the keypad and keyboard models without a window: each test presses control ids on a model,
 * and a fake surface applies the resulting edits to a plain string. The surface holds its text as
 * GBK bytes and counts in bytes, so a Chinese character moves the caret by two. It also records
 * captions by control id and counts focus calls, which lets a test compare what was typed with
 * what the keys show. Keyboard tests start in mode 0, upper case, and expected candidates are cut
 * from PinyinLookup, two bytes each.
 */
#include "shell/InputDlgModels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "os/Encoding.h"
#include "shell/PinyinTable.h"

using namespace inputdlg;

namespace {

// An edit field with a caret and a selection, and the captions of the
// dialog's other controls.
class FakeSurface final : public IInputDlgSurface {
public:
  void SendChar(unsigned code) override {
    // A selection takes precedence: backspace then removes just the selected bytes. With no
    // selection and the caret at 0 the text stays as it is.
    if (code == 8) {
      if (selStart != selEnd) return Replace("");
      if (caret == 0) return;
      const int n = caret >= 2 && (static_cast<unsigned char>(text[caret - 2]) & 0x80) ? 2 : 1;
      text.erase(caret - n, n);
      // The caret on the right is still the old position, so the caret and both selection ends
      // land n bytes further left.
      caret = selStart = selEnd = caret - n;
      return;
    }
    Replace(std::string(1, static_cast<char>(code)));
  }
  void SendKeyDown(unsigned vk) override {
    // Counts Delete keys (0x2E) even when the caret is at the end and nothing can be erased.
    keyDowns += static_cast<int>(vk == 0x2E);
    if (vk == 0x2E && caret < static_cast<int>(text.size())) text.erase(caret, 1);
  }
  void ReplaceSelection(const CString& t) override { Replace(t.c_str()); }
  void SetItemText(int id, const CString& t) override {
    items[id] = t.c_str();
    // Text set on the edit field replaces what was there and puts the caret at its end, so keys
    // pressed next append to it.
    if (id == kEdit) {
      text = t.c_str();
      caret = selStart = selEnd = static_cast<int>(text.size());
    }
  }
  void FocusEdit() override { ++focus; }

  void Select(int from, int to) {
    selStart = from;
    selEnd = to;
    caret = to;
  }
  // An id that was never set reads the same as one set to an empty caption.
  std::string Caption(int id) const {
    auto it = items.find(id);
    return it == items.end() ? std::string() : it->second;
  }
  // The captions of the eight candidate keys, joined.
  std::string Candidates() const {
    // Blank keys add nothing to the result, so the seven candidates of "zuo" give 14 bytes.
    std::string out;
    for (int i = 0; i < kCandidateKeys; ++i) out += Caption(kKeyOne + i);
    return out;
  }

  std::string text;
  int caret = 0;
  int selStart = 0;
  int selEnd = 0;
  int focus = 0;
  int keyDowns = 0;
  std::map<int, std::string> items;

private:
  // Needs selStart <= selEnd. With both equal it is a plain insertion; with 1 and 2 in "xyz", a
  // two-byte character replaces the "y" and leaves the caret at 3.
  void Replace(const std::string& with) {
    text.replace(selStart, selEnd - selStart, with);
    caret = selStart = selEnd = selStart + static_cast<int>(with.size());
  }
};

std::string Gbk(const char* utf8) { return GbkFromUtf8(utf8).c_str(); }

// --- keypad

TEST(NumKeypadModelTest, TheLimitsClampOnlyWhenTheyDiffer) {
  struct Case {
    float a, b;
    const char* text;
    float expected;
  };
  // Equal limits mean no limits, so 150 passes through 5, 5. Limits given as 100, 0 act like 0,
  // 100. Text that is no number counts as 0 and is clamped afterwards, so "abc" gives 10 between
  // 10 and 20.
  const Case cases[] = {
      {0, 100, "150", 100}, {0, 100, "-5", 0},    {0, 100, "42.5", 42.5f}, {5, 5, "150", 150},
      {5, 5, "-7", -7},     {100, 0, "150", 100}, {100, 0, "-5", 0},       {0, 100, "abc", 0},
      {10, 20, "abc", 10},  {0, 0, "nan", 0},     {0, 0, "1e3", 1000},
  };
  for (const Case& c : cases) {
    CNumKeypadModel m;
    m.Setup(0, c.a, c.b);
    EXPECT_FLOAT_EQ(m.Finish(c.text), c.expected) << c.a << " " << c.b << " " << c.text;
    EXPECT_FLOAT_EQ(m.m_fValue, c.expected);
  }
}

TEST(NumKeypadModelTest, TheLimitsAreOrderedAndTheValueFormattedWithG) {
  CNumKeypadModel m;
  m.Setup(0.5f, 100, 0);
  EXPECT_EQ(m.m_fMin, 0.0f);
  EXPECT_EQ(m.m_fMax, 100.0f);
  EXPECT_STREQ(m.m_strText.c_str(), "0.5");
  // The float nearest to 1e20 is not exactly 1e20, but the six significant digits of %g hide the
  // difference.
  m.Setup(1e20f, 0, 0);
  EXPECT_STREQ(m.m_strText.c_str(), "1e+20");
  m.Setup(-3.0f, 0, 0);
  EXPECT_STREQ(m.m_strText.c_str(), "-3");
}

TEST(NumKeypadModelTest, KeysTypeCharactersClearAndDelete) {
  CNumKeypadModel m;
  FakeSurface s;
  m.Setup(12, 0, 0);
  s.SetItemText(kEdit, m.m_strText);
  // Digit d from 1 to 9 has the id kPadFirst + d - 1, while zero has an id of its own. Typed after
  // "12", the keys give "123.09", and the last one takes the 9 away.
  const int keys[] = {kPadFirst + 2, kPadPoint, kPadZero, kPadFirst + 8, kPadBack};  // "3", ".", "0", "9", <-
  for (int id : keys) EXPECT_TRUE(m.Press(id, s));
  EXPECT_EQ(s.text, "123.0");
  EXPECT_EQ(s.focus, 5);
  EXPECT_TRUE(m.Press(kPadClear, s));
  EXPECT_EQ(s.text, "");
  // Clear empties the model's own text as well as the edit field.
  EXPECT_TRUE(m.m_strText.IsEmpty());
  EXPECT_TRUE(m.Press(kPadMinus, s));
  EXPECT_TRUE(m.Press(kPadFirst + 6, s));  // "7"
  EXPECT_EQ(s.text, "-7");
  // The ids just above kPadBack and just below kPadFirst are not keys, which Press reports by
  // returning false.
  EXPECT_FALSE(m.Press(kPadBack + 1, s));
  EXPECT_FALSE(m.Press(kPadFirst - 1, s));
  EXPECT_FLOAT_EQ(m.Finish(CString(s.text)), -7.0f);
}

TEST(NumKeypadModelTest, TheDecimalPointIsAPointWhateverTheLocale) {
  CNumKeypadModel m;
  m.Setup(0, 0, 0);
  EXPECT_FLOAT_EQ(m.Finish("2.25"), 2.25f);
  EXPECT_DOUBLE_EQ(m.m_dValue, 2.25);
  // A float would round this to 123456792, so m_dValue has to be parsed as a double.
  m.Finish("123456789");
  EXPECT_DOUBLE_EQ(m.m_dValue, 123456789.0);  // the dialog fields keep every digit
}

// --- keyboard

class KeyboardModelTest : public ::testing::Test {
protected:
  void Press(int id) { ASSERT_TRUE(m.Press(id, s)); }
  // Takes lower-case a to z only, since the key id is the letter's distance from kKeyA.
  void Letters(const char* letters) {
    for (const char* p = letters; *p; ++p) Press(kKeyA + (*p - 'a'));
  }
  // Counts on mode 0: the three presses pass lower case and symbols before reaching pinyin.
  void ToPinyin() {
    for (int i = 0; i < 3; ++i) Press(kKeyMode);
  }
  // The 2-byte candidate n (0-based) of a syllable.
  static std::string Candidate(const char* syllable, int n) { return std::string(PinyinLookup(syllable) + 2 * n, 2); }

  CKeyboardModel m;
  FakeSurface s;
};

TEST_F(KeyboardModelTest, ModesCycleWithTheirLabelsAndCaptions) {
  struct Expect {
    const char* label;
    const char* zero;
    const char* one;
    const char* seven;
    const char* a;
    const char* w;
  };
  // Row i holds the state after press i + 1, so the last row is mode 0 again. "&&" is how a button
  // caption shows a single ampersand.
  const Expect modes[] = {
      {"[小写]", "0", "1", "7", "a", "w"},
      {"[符号]", ")", "!", "&&", "~", ""},
      {"[拼音]", "-", "", "", "A", "W"},
      {"[大写]", "0", "1", "7", "A", "W"},
  };
  for (int i = 0; i < 4; ++i) {
    Press(kKeyMode);
    EXPECT_EQ(m.m_nMode, (i + 1) % 4);
    EXPECT_EQ(s.Caption(kModeLabel), Gbk(modes[i].label)) << i;
    EXPECT_EQ(s.Caption(kKeyZero), modes[i].zero) << i;
    EXPECT_EQ(s.Caption(kKeyOne), modes[i].one) << i;
    EXPECT_EQ(s.Caption(kKeyOne + 6), modes[i].seven) << i;
    EXPECT_EQ(s.Caption(kKeyA), modes[i].a) << i;
    EXPECT_EQ(s.Caption(kKeyA + 22), modes[i].w) << i;
  }
  EXPECT_EQ(s.Caption(kKeyOne + 8), "9");
  EXPECT_EQ(s.Caption(kKeyZ), "Z");
}

TEST_F(KeyboardModelTest, EachModeTypesItsCharacters) {
  Press(kKeyA + 16);  // Q
  Press(kKeyOne);     // 1
  Press(kKeyMode);
  Press(kKeyA + 16);  // q
  Press(kKeyZero);    // 0
  Press(kKeyMode);
  // W and Z both type a space in this mode, although the caption of W is empty; hence the two
  // blanks that end the expected text.
  const int symbols[] = {kKeyZero, kKeyOne, kKeyOne + 8, kKeyA, kKeyA + 7, kKeyA + 21, kKeyA + 22, kKeyZ};
  for (int id : symbols) Press(id);
  EXPECT_EQ(s.text, "Q1q0)!(~\\.  ");
  EXPECT_EQ(s.focus, 14);  // the mode key gives the focus back too
}

TEST_F(KeyboardModelTest, PinyinTypingShowsTheSyllableAndPicksACandidate) {
  ToPinyin();
  s.text = "ab";
  // Writing the text directly bypasses SetItemText, so the caret and selection are moved by hand;
  // otherwise the pick would go in at 0.
  s.caret = s.selStart = s.selEnd = 2;
  Letters("zuo");
  EXPECT_EQ(s.Caption(kEcho), "zuo");
  EXPECT_EQ(s.Candidates(), Gbk("昨左佐作坐座做"));
  EXPECT_EQ(s.Caption(kKeyOne + 7), "");
  EXPECT_EQ(s.text, "ab");
  Press(kKeyOne + 2);  // key "3"
  EXPECT_EQ(s.text, "ab" + Gbk("佐"));
  EXPECT_EQ(s.Caption(kEcho), "");
  EXPECT_EQ(s.Candidates(), "");
  EXPECT_TRUE(m.m_strCandidates.IsEmpty());
  // A candidate key without candidates does nothing.
  Press(kKeyOne);
  EXPECT_EQ(s.text, "ab" + Gbk("佐"));
}

TEST_F(KeyboardModelTest, APickReplacesTheSelection) {
  ToPinyin();
  s.text = "xyz";
  // The letters only build the syllable, so "y" is still selected when the pick arrives.
  s.Select(1, 2);
  Letters("zun");
  Press(kKeyOne + 1);
  EXPECT_EQ(s.text, "x" + Gbk("遵") + "z");
}

TEST_F(KeyboardModelTest, PagesGoForwardAndBackAndPickWhatIsShown) {
  ToPinyin();
  Letters("yi");
  const int count = static_cast<int>(std::strlen(PinyinLookup("yi"))) / 2;
  // More than 24 candidates fill at least four pages, so neither of the next two page presses can
  // run into the last page.
  ASSERT_GT(count, 24);
  Press(kKeyOne + 8);  // "9": next page
  EXPECT_EQ(m.m_nPage, 1);
  EXPECT_EQ(s.Caption(kKeyOne), Candidate("yi", 8));
  Press(kKeyOne + 8);
  EXPECT_EQ(s.Caption(kKeyOne), Candidate("yi", 16));
  Press(kKeyZero);  // "0": previous page
  EXPECT_EQ(m.m_nPage, 1);
  EXPECT_EQ(s.Caption(kKeyOne), Candidate("yi", 8));
  EXPECT_EQ(s.Caption(kKeyOne + 7), Candidate("yi", 15));
  Press(kKeyZero);
  Press(kKeyZero);  // nothing before the first page
  EXPECT_EQ(m.m_nPage, 0);
  EXPECT_EQ(s.Caption(kKeyOne), Candidate("yi", 0));
  Press(kKeyOne + 8);
  // Page 1 starts at candidate 8, and key "4" adds 3, which gives 11.
  Press(kKeyOne + 3);  // key "4" on the second page
  EXPECT_EQ(s.text, Candidate("yi", 11));
}

TEST_F(KeyboardModelTest, TheLastPageStopsAndShowsOnlyWhatIsLeft) {
  ToPinyin();
  Letters("yi");
  const int count = static_cast<int>(std::strlen(PinyinLookup("yi"))) / 2;
  // Rounds up: 25 candidates need 32 / 8 = 4 pages, with one candidate on the last.
  const int pages = (count + 7) / 8;
  // The last page is reached after pages - 1 presses; the three further ones must change nothing.
  for (int i = 0; i < pages + 2; ++i) Press(kKeyOne + 8);
  EXPECT_EQ(m.m_nPage, pages - 1);
  const int left = count - 8 * (pages - 1);
  EXPECT_EQ(s.Caption(kKeyOne + left - 1), Candidate("yi", count - 1));
  // A full last page has no empty slot, and kKeyOne + 8 would be the next-page key.
  if (left < 8) {
    EXPECT_EQ(s.Caption(kKeyOne + left), "");
    Press(kKeyOne + left);  // an empty slot picks nothing
    EXPECT_EQ(s.text, "");
  }
  Press(kKeyOne + left - 1);
  EXPECT_EQ(s.text, Candidate("yi", count - 1));
}

TEST_F(KeyboardModelTest, BackspaceWithoutASyllableDeletesBeforeTheCaret) {
  ToPinyin();
  s.text = "ab";
  s.caret = s.selStart = s.selEnd = 2;
  Press(kKeyBack);
  EXPECT_EQ(s.text, "a");
  Press(kKeyMode);  // upper case: "<-" works there too
  Press(kKeyBack);
  EXPECT_EQ(s.text, "");
}

TEST_F(KeyboardModelTest, BackspaceWithASyllableDropsItsLastLetter) {
  ToPinyin();
  Letters("zuox");  // no such syllable: no candidates
  EXPECT_EQ(s.Caption(kEcho), "zuox");
  EXPECT_EQ(s.Candidates(), "");
  Press(kKeyBack);
  EXPECT_EQ(s.Caption(kEcho), "zuo");
  EXPECT_EQ(s.Candidates(), Gbk("昨左佐作坐座做"));
  Press(kKeyBack);
  Press(kKeyBack);
  Press(kKeyBack);
  EXPECT_EQ(s.Caption(kEcho), "");
  EXPECT_EQ(s.Candidates(), "");
  EXPECT_EQ(s.text, "");
}

TEST_F(KeyboardModelTest, ASeventhLetterClearsTheCaptionsButKeepsTheCandidates) {
  ToPinyin();
  Letters("zhuang");
  EXPECT_EQ(s.Caption(kEcho), "zhuang");
  Letters("x");
  EXPECT_EQ(s.Caption(kEcho), "zhuang");
  EXPECT_EQ(s.Candidates(), "");
  // The keys look blank, yet the model still holds the candidates found for the six letters.
  Press(kKeyOne);
  EXPECT_EQ(s.text, Candidate("zhuang", 0));
}

TEST_F(KeyboardModelTest, DelResetsThePositionAndDeletesAfterTheCaret) {
  s.text = "abc";
  s.caret = s.selStart = s.selEnd = 1;
  Press(kKeyDelete);
  EXPECT_EQ(s.text, "ac");
  EXPECT_EQ(s.keyDowns, 1);
  ToPinyin();
  Letters("yi");
  Press(kKeyOne + 8);
  const std::string shown = s.Candidates();
  Press(kKeyDelete);
  // Del resets the position but not the page, so the two disagree until the next paging key.
  EXPECT_EQ(m.m_nCandPos, 0);
  EXPECT_EQ(m.m_nPage, 1);          // the page and the captions stay
  EXPECT_EQ(s.Candidates(), shown);
  // Going back from there shows the first page instead of reading before
  // the candidates.
  Press(kKeyZero);
  EXPECT_EQ(m.m_nPage, 0);
  EXPECT_EQ(s.Caption(kKeyOne), Candidate("yi", 0));
}

TEST_F(KeyboardModelTest, TheModeKeyEmptiesTheSyllableAndKeepsTheCandidates) {
  ToPinyin();
  Letters("zuo");
  Press(kKeyMode);
  EXPECT_EQ(m.m_nMode, 0);
  EXPECT_EQ(s.Caption(kEcho), "");
  EXPECT_FALSE(m.m_strCandidates.IsEmpty());
  // Calls the model directly, because the Press helper asserts that the id is accepted.
  EXPECT_FALSE(m.Press(kKeyMode + 1, s));
  EXPECT_FALSE(m.Press(kKeyZero - 1, s));
}

}  // namespace
