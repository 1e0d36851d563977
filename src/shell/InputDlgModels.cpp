/*
 * Turns key ids from the pop-up keypad and soft keyboard into edits, made through the surface
 * handed to each call. Keypad characters go straight to the edit field, and Finish converts its
 * final text and applies the limits. The keyboard maps keys by mode; in pinyin mode letters
 * collect into a syllable, each change looks up its candidates, and the digit keys page through
 * them or pick one. Candidates are one string of two-byte characters, eight to a page, so pages
 * start at multiples of 16.
 */
#include "shell/InputDlgModels.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include "os/Encoding.h"
#include "rtdb/ValueText.h"
#include "shell/PinyinTable.h"

using namespace inputdlg;

namespace {

constexpr unsigned kBackspace = 8;
constexpr unsigned kVkDelete = 0x2E;

// The symbols of the 36 character keys: the shifted digits of a US keyboard
// on "0" .. "9", punctuation on "A" .. "V", blanks on "W" .. "Z".
constexpr unsigned char kSymbols[36] = {0x29, 0x21, 0x40, 0x23, 0x24, 0x25, 0x5E, 0x26, 0x2A, 0x28, 0x7E, 0x60,
                                        0x5F, 0x2D, 0x2B, 0x3D, 0x7C, 0x5C, 0x7B, 0x7D, 0x3A, 0x3B, 0x22, 0x27,
                                        0x3C, 0x3E, 0x3F, 0x2F, 0x5B, 0x5D, 0x2C, 0x2E, 0x20, 0x20, 0x20, 0x20};

// The "C" locale, made once: numbers typed on the keypad always use a point.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

CString FormatG(float value) {
  char text[64];
  // uselocale switches the calling thread only, and the previous locale must be put back before
  // returning. "%g" keeps six significant digits: 1234567 becomes 1.23457e+06.
  const locale_t previous = uselocale(CLocale());
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  uselocale(previous);
  return CString(text);
}

}  // namespace

// --- keypad

void CNumKeypadModel::Setup(float value, float limitA, float limitB) {
  m_fMin = limitA < limitB ? limitA : limitB;
  m_fMax = limitA < limitB ? limitB : limitA;
  m_strText = FormatG(value);
}

bool CNumKeypadModel::Press(int id, IInputDlgSurface& surface) {
  // Ids 1006 .. 1014 minus 957 give the codes 49 .. 57, '1' .. '9'; zero follows nine here and
  // needs its own branch.
  if (id >= kPadFirst && id < kPadZero) {
    surface.SendChar(static_cast<unsigned>(id - 957));
  } else if (id == kPadZero) {
    surface.SendChar('0');
  } else if (id == kPadMinus) {
    surface.SendChar('-');
  } else if (id == kPadPoint) {
    surface.SendChar('.');
  } else if (id == kPadClear) {
    m_strText = CString();
    surface.SetItemText(kEdit, CString());
  } else if (id == kPadBack) {
    surface.SendChar(kBackspace);
  } else {
    return false;
  }
  surface.FocusEdit();
  return true;
}

float CNumKeypadModel::Finish(const CString& text) {
  m_strText = text;
  double value = strtod_l(text.c_str(), nullptr, CLocale());
  // "nan" is not a number an operator means: it is taken as 0.
  if (std::isnan(value)) value = 0.0;
  m_dValue = value;
  float f = rtdb::NarrowToFloat(value);
  // Equal limits mean no limit. Otherwise 250 with limits 0 and 100 gives 100, and m_dValue takes
  // the same float so that both results agree.
  if (m_fMin != m_fMax) {
    if (f > m_fMax) f = m_fMax;
    if (f < m_fMin) f = m_fMin;
    m_dValue = f;
  }
  m_fValue = f;
  return f;
}

// --- keyboard

unsigned CKeyboardModel::CharacterOf(int mode, int k) {
  if (k < 1 || k > 36) return 0;
  if (mode == 2) return kSymbols[k - 1];
  // k = 1 gives 48, '0'. Letters start at k = 11: plus 86 is 97, 'a', and plus 54 is 65, 'A'.
  if (k <= 10) return static_cast<unsigned>(k + 47);
  return static_cast<unsigned>(mode == 1 ? k + 86 : k + 54);
}

CString CKeyboardModel::CaptionOf(int mode, int k) {
  if (mode == 3 && k <= 10) {
    if (k == 1) return CString("-");
    if (k == 10) return CString("+");
    return CString();
  }
  const unsigned c = CharacterOf(mode == 3 ? 0 : mode, k);
  // A single & in a button caption marks the next character as its shortcut; doubling it shows the
  // sign. The key still sends one &.
  if (c == '&') return CString("&&");
  if (c == ' ') return CString();
  return CString(static_cast<char>(c), 1);
}

CString CKeyboardModel::LabelOf(int mode) {
  static const char* const kLabels[4] = {"[大写]", "[小写]", "[符号]", "[拼音]"};
  return GbkFromUtf8(kLabels[mode >= 0 && mode < 4 ? mode : 0]);
}

void CKeyboardModel::ShowMode(IInputDlgSurface& surface) const {
  surface.SetItemText(kModeLabel, LabelOf(m_nMode));
  for (int k = 1; k <= 36; ++k) surface.SetItemText(kKeyBase + k, CaptionOf(m_nMode, k));
}

bool CKeyboardModel::Press(int id, IInputDlgSurface& surface) {
  if (id == kKeyMode) {
    // A half-typed syllable is dropped on a mode change, so that later backspaces go to the edit
    // field.
    m_strSyllable = CString();
    surface.SetItemText(kEcho, CString());
    m_nMode = m_nMode >= 3 ? 0 : m_nMode + 1;
    ShowMode(surface);
    surface.FocusEdit();
    return true;
  }
  if (id < kKeyZero || id > kKeyDelete) return false;
  const int k = id - kKeyBase;
  if (k == 37) {
    Backspace(surface);
  } else if (k == 38) {
    m_nCandPos = 0;
    surface.SendKeyDown(kVkDelete);
  } else if (m_nMode == 3) {
    PressPinyin(k, surface);
  } else {
    surface.SendChar(CharacterOf(m_nMode, k));
  }
  surface.FocusEdit();
  return true;
}

void CKeyboardModel::PressPinyin(int k, IInputDlgSurface& surface) {
  if (k >= 11) {
    PressLetter(k, surface);
  } else if (k == 1) {
    PreviousPage(surface);
  } else if (k == 10) {
    NextPage(surface);
  } else {
    PickCandidate(k, surface);
  }
}

void CKeyboardModel::PressLetter(int k, IInputDlgSurface& surface) {
  ClearCandidateCaptions(surface);
  // A letter past the sixth keeps the candidates: a candidate key still
  // picks from them.
  if (m_strSyllable.GetLength() >= kMaxSyllable) return;
  m_strSyllable += static_cast<char>(k + 86);
  ShowSyllable(surface);
}

void CKeyboardModel::PickCandidate(int k, IInputDlgSurface& surface) {
  // Key k stands for candidate k - 2 of the page. With 20 bytes and m_nPage 1, 4 bytes remain: k =
  // 3 needs 4 and reads at 18, k = 4 needs 6 and does nothing.
  const int onPage = m_strCandidates.GetLength() - 16 * m_nPage;
  if (onPage < 2 * k - 2) return;
  const int at = 16 * m_nPage + 2 * (k - 2);
  surface.ReplaceSelection(m_strCandidates.Mid(at, 2));
  m_strSyllable = CString();
  surface.SetItemText(kEcho, CString());
  ClearCandidateCaptions(surface);
  m_nPage = 0;
  m_strCandidates = CString();
}

void CKeyboardModel::NextPage(IInputDlgSurface& surface) {
  // m_nCandPos already stands past the shown page, so showing from it gives the next one. At the
  // end of the string the last page stays up.
  if (m_nCandPos + 1 >= m_strCandidates.GetLength()) return;
  ClearCandidateCaptions(surface);
  ShowPage(surface);
  ++m_nPage;
}

void CKeyboardModel::PreviousPage(IInputDlgSurface& surface) {
  if (m_nPage < 1) return;
  // start is where the shown page begins, whether full or partly filled: positions 32 and 20 both
  // give 16. The page before it then runs from start - 16, here 0.
  const int start = m_nCandPos % 16 == 0 ? m_nCandPos - 16 : m_nCandPos - m_nCandPos % 16;
  ClearCandidateCaptions(surface);
  if (start < 16) {
    // The position no longer lies past the first page (Del put it back to
    // the start): show the first page rather than read before the string.
    m_nCandPos = 0;
    ShowPage(surface);
    m_nPage = 0;
    return;
  }
  m_nCandPos = start - 16;
  ShowPage(surface);
  m_nCandPos = start;
  --m_nPage;
}

void CKeyboardModel::Backspace(IInputDlgSurface& surface) {
  if (m_strSyllable.IsEmpty()) {
    surface.SendChar(kBackspace);
    return;
  }
  ClearCandidateCaptions(surface);
  m_strCandidates = CString();
  m_strSyllable = m_strSyllable.Left(m_strSyllable.GetLength() - 1);
  ShowSyllable(surface);
}

void CKeyboardModel::ShowSyllable(IInputDlgSurface& surface) {
  surface.SetItemText(kEcho, m_strSyllable);
  LookUp();
  if (!m_strCandidates.IsEmpty()) {
    m_nCandPos = 0;
    ShowPage(surface);
  }
  m_nPage = 0;
}

void CKeyboardModel::LookUp() {
  const char* found = m_strSyllable.IsEmpty() ? nullptr : PinyinLookup(m_strSyllable.c_str());
  m_strCandidates = found != nullptr ? CString(found) : CString();
}

void CKeyboardModel::ShowPage(IInputDlgSurface& surface) {
  // Stops short of a lone last byte. Keys without a candidate keep their old captions, so these
  // must be cleared before the call.
  for (int i = 0; i < kCandidateKeys && m_nCandPos + 1 < m_strCandidates.GetLength(); ++i) {
    surface.SetItemText(kKeyOne + i, m_strCandidates.Mid(m_nCandPos, 2));
    m_nCandPos += 2;
  }
}

void CKeyboardModel::ClearCandidateCaptions(IInputDlgSurface& surface) {
  for (int i = 0; i < kCandidateKeys; ++i) surface.SetItemText(kKeyOne + i, CString());
}
