// The logic of the pop-up keypad and soft keyboard, apart from their
// windows: what each key does to the edit field, the key captions, the mode
// and the pinyin syllable with its candidate pages. The dialogs hand every
// key to a model together with a surface that reaches their controls;
// tests hand it a surface of their own.
#pragma once

#include <cstdint>

#include "os/CString.h"

namespace inputdlg {
constexpr int kEdit = 1000;
constexpr int kPrompt = 1044;
constexpr int kEcho = 1046;
constexpr int kModeLabel = 0xFFFF;
constexpr int kChoiceFirst = 1006;
constexpr int kChoiceSecond = 1007;
// Keypad: "1" .. "9" 1006 .. 1014, "0" 1015, "--" 1016, "." 1017, "CE"
// 1018, "<-" 1019.
constexpr int kPadFirst = 1006;
constexpr int kPadZero = 1015;
constexpr int kPadMinus = 1016;
constexpr int kPadPoint = 1017;
constexpr int kPadClear = 1018;
constexpr int kPadBack = 1019;
// Keyboard: key k = id - 1005: "0" 1006, "1" .. "9" 1007 .. 1015, "A" ..
// "Z" 1016 .. 1041, "<-" 1042, "Del" 1043; the mode key ">>" 1045.
constexpr int kKeyBase = 1005;
constexpr int kKeyZero = 1006;
constexpr int kKeyOne = 1007;
constexpr int kKeyA = 1016;
constexpr int kKeyZ = 1041;
constexpr int kKeyBack = 1042;
constexpr int kKeyDelete = 1043;
constexpr int kKeyMode = 1045;
constexpr int kCandidateKeys = 8;
constexpr int kMaxSyllable = 6;
}  // namespace inputdlg

// What a model does to the dialog: character and key messages to the edit
// field, texts of controls, the focus.
class IInputDlgSurface {
public:
  virtual ~IInputDlgSurface() = default;
  // A character message to the edit field (inserted at its caret).
  virtual void SendChar(unsigned code) = 0;
  virtual void SendKeyDown(unsigned virtualKey) = 0;
  // Replaces the edit field's selection (or inserts at its caret).
  virtual void ReplaceSelection(const CString& text) = 0;
  virtual void SetItemText(int id, const CString& text) = 0;
  virtual void FocusEdit() = 0;
};

// The numeric keypad.
class CNumKeypadModel {
public:
  // Orders the limits and formats the value with "%g" (C locale).
  void Setup(float value, float limitA, float limitB);
  // A key 1006 .. 1019; false for any other id.
  bool Press(int id, IInputDlgSurface& surface);
  // The value of the edit text: the C locale's decimal conversion (a text
  // that is not a number gives 0), clamped into the limits when they
  // differ. Keeps the unrounded conversion in m_dValue.
  float Finish(const CString& text);

  float m_fMin = 0.0f;
  float m_fMax = 0.0f;
  float m_fValue = 0.0f;
  double m_dValue = 0.0;
  CString m_strText;
};

// The soft keyboard: modes 0 upper case, 1 lower case, 2 symbols, 3 pinyin.
class CKeyboardModel {
public:
  // A key 1006 .. 1043 or the mode key 1045; false for any other id.
  bool Press(int id, IInputDlgSurface& surface);
  // Shows the label and the 36 captions of the current mode.
  void ShowMode(IInputDlgSurface& surface) const;

  // The character key k (1 .. 36) sends in a mode other than pinyin.
  static unsigned CharacterOf(int mode, int k);
  static CString CaptionOf(int mode, int k);
  static CString LabelOf(int mode);

  std::int32_t m_nMode = 0;
  CString m_strSyllable;
  CString m_strCandidates;
  std::int32_t m_nPage = 0;
  std::int32_t m_nCandPos = 0;

private:
  void PressPinyin(int k, IInputDlgSurface& surface);
  void PressLetter(int k, IInputDlgSurface& surface);
  void PickCandidate(int k, IInputDlgSurface& surface);
  void NextPage(IInputDlgSurface& surface);
  void PreviousPage(IInputDlgSurface& surface);
  void Backspace(IInputDlgSurface& surface);
  // Shows the syllable and the first page of its candidates.
  void ShowSyllable(IInputDlgSurface& surface);
  void LookUp();
  void ShowPage(IInputDlgSurface& surface);
  static void ClearCandidateCaptions(IInputDlgSurface& surface);
};
