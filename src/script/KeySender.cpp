/*
 * Turns a key string into a flat list of signed key codes and then replays that list through the
 * system services. Parsing runs to its end before the first event is sent. ParseInto walks the
 * string and hands plain runs to AddText, braced names to AddNamedKey and modifiers to
 * ApplyModifier, which calls ParseInto again for a parenthesised group. Events are appended in
 * typing order and every press gets its release, so the finished list leaves no key held down.
 */
#include "script/KeySender.h"

#include <cstring>
#include <string>

#include "os/CString.h"
#include "os/SystemServices.h"

namespace {

constexpr const char* kSpecial = "+^%{~";

// The code is the key that carries the character, and shift tells whether Shift must be held to
// get it: '!' shares key 49 with '1'.
struct PunctuationKey {
  char c;
  std::int32_t code;
  bool shift;
};

// The printable characters other than digits and letters.
constexpr PunctuationKey kPunctuation[] = {
    {' ', 32, false},  {'!', 49, true},   {'"', 222, true},  {'#', 51, true},   {'$', 52, true},
    {'%', 53, true},   {'&', 55, true},   {'\'', 222, false}, {'(', 57, true},  {')', 48, true},
    {'*', 56, true},   {'+', 187, true},  {',', 188, false}, {'-', 189, false}, {'.', 190, false},
    {'/', 191, false}, {':', 186, true},  {';', 186, false}, {'<', 188, true},  {'=', 187, false},
    {'>', 190, true},  {'?', 191, true},  {'@', 50, true},   {'[', 219, false}, {'\\', 220, false},
    {']', 221, false}, {'^', 54, true},   {'_', 189, true},  {'`', 192, false}, {'{', 219, true},
    {'|', 220, true},  {'}', 221, true},  {'~', 192, true},
};

struct NamedKey {
  const char* name;
  std::int32_t code;
};

constexpr NamedKey kNamedKeys[] = {
    {"BACKSPACE", 8}, {"BS", 8},       {"BKSP", 8},     {"BREAK", 19},      {"CAPSLOCK", 20},
    {"DELETE", 46},   {"DEL", 46},     {"DOWN", 40},    {"END", 35},        {"ENTER", 13},
    {"ESC", 27},      {"HOME", 36},    {"INSERT", 45},  {"INS", 45},        {"LEFT", 37},
    {"NUMLOCK", 144}, {"PGDN", 34},    {"PGUP", 33},    {"RIGHT", 39},      {"SCROLLLOCK", 145},
    {"TAB", 9},       {"UP", 38},
};

void PressRelease(std::int32_t code, CKeyEventList& list) {
  list.push_back(code);
  list.push_back(-code);
}

// Shift encloses the whole key stroke: 'A' gives 16, 65, -65, -16.
void WithShift(std::int32_t code, CKeyEventList& list) {
  list.push_back(CKeySender::kShift);
  PressRelease(code, list);
  list.push_back(-CKeySender::kShift);
}

// The code of "F1" .. "F16" (112 .. 127), else 0.
std::int32_t FunctionKeyCode(const CString& name) {
  const std::string& s = name.str();
  if (s.size() < 2 || s.size() > 3 || (s[0] != 'F' && s[0] != 'f')) return 0;
  int n = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return 0;
    n = n * 10 + (s[i] - '0');
  }
  // A leading zero is refused, so "F05" is unknown, while "F12" gives 111 + 12 = 123. The length
  // check above keeps n at 99 or less.
  if (s[1] == '0' || n < 1 || n > 16) return 0;
  return 111 + n;
}

// The first run of characters that holds none of the special ones.
size_t PlainRunLength(const std::string& s, size_t from) {
  // strchr also matches the terminating zero of kSpecial, so a zero byte ends the run as well;
  // ParseInto then skips it in its default case.
  size_t i = from;
  while (i < s.size() && std::strchr(kSpecial, s[i]) == nullptr) ++i;
  return i - from;
}

// Declared ahead because this function and ApplyModifier call each other.
void ParseInto(const std::string& s, CKeyEventList& list);

// A modifier applied to what follows it at `pos`: a parenthesised group, a
// named key in braces or one character. Returns where parsing goes on.
size_t ApplyModifier(std::int32_t modifier, const std::string& s, size_t pos, CKeyEventList& list) {
  if (pos >= s.size()) return pos;
  if (s[pos] == '(') {
    // The first ')' closes the group, so the inner text holds none and a group inside it finds no
    // end. The recursion therefore goes only one level deep.
    const size_t close = s.find(')', pos);
    // The position stays on the '(', which ParseInto then types as plain text.
    if (close == std::string::npos) return pos;  // the modifier is dropped
    CKeyEventList inner;
    ParseInto(s.substr(pos + 1, close - pos - 1), inner);
    // The modifier is held across the whole group: "+(ab)" gives 16, 65, -65, 66, -66, -16.
    list.push_back(modifier);
    list.insert(list.end(), inner.begin(), inner.end());
    list.push_back(-modifier);
    return close + 1;
  }
  if (s[pos] == '{') {
    const size_t close = s.find('}', pos);
    if (close == std::string::npos) return pos;  // the modifier is dropped
    list.push_back(modifier);
    CKeySender::AddNamedKey(CString(s.substr(pos + 1, close - pos - 1)), list);
    list.push_back(-modifier);
    return close + 1;
  }
  list.push_back(modifier);
  // The character is taken literally even when it is a special one: "%~" is Alt with the character
  // '~', not Alt with Enter.
  CKeySender::AddChar(s[pos], list);
  list.push_back(-modifier);
  return pos + 1;
}

void ParseInto(const std::string& s, CKeyEventList& list) {
  size_t pos = 0;
  while (pos < s.size()) {
    const size_t run = PlainRunLength(s, pos);
    if (run > 0) {
      CKeySender::AddText(CString(s.substr(pos, run)), list);
      pos += run;
    }
    if (pos >= s.size()) break;
    const char c = s[pos++];
    switch (c) {
      case '+': pos = ApplyModifier(CKeySender::kShift, s, pos, list); break;
      case '^': pos = ApplyModifier(CKeySender::kCtrl, s, pos, list); break;
      case '%': pos = ApplyModifier(CKeySender::kAlt, s, pos, list); break;
      case '{': {
        const size_t close = s.find('}', pos);
        if (close == std::string::npos) break;  // the brace is dropped
        // A one-character name is typed as that character, which is how special ones are written
        // literally: "{+}" types a plus sign.
        CKeySender::AddNamedKey(CString(s.substr(pos, close - pos)), list);
        pos = close + 1;
        break;
      }
      case '~': PressRelease(CKeySender::kEnter, list); break;
      default: break;
    }
  }
}

}  // namespace

void CKeySender::AddChar(char c, CKeyEventList& list) {
  // The signed cast makes bytes from 128 up negative whether or not plain char is signed, so the
  // range check below drops them.
  const signed char v = static_cast<signed char>(c);
  if (v >= '0' && v <= '9') {
    PressRelease(v, list);
  } else if (v >= 'A' && v <= 'Z') {
    WithShift(v, list);
  } else if (v >= 'a' && v <= 'z') {
    // Letter keys have the codes of the capitals: 'a' is 97, and 97 - 32 = 65.
    PressRelease(v - 32, list);
  } else if (v < 32 || v > 126) {
    return;
  } else {
    for (const PunctuationKey& k : kPunctuation) {
      if (k.c != c) continue;
      if (k.shift) {
        WithShift(k.code, list);
      } else {
        PressRelease(k.code, list);
      }
      return;
    }
  }
}

void CKeySender::AddText(const CString& text, CKeyEventList& list) {
  for (char c : text.str()) AddChar(c, list);
}

void CKeySender::AddNamedKey(const CString& name, CKeyEventList& list) {
  if (name.IsEmpty()) return;
  if (name.GetLength() == 1) {
    AddChar(name.str()[0], list);
    return;
  }
  for (const NamedKey& k : kNamedKeys) {
    if (name.CompareNoCase(k.name) == 0) {
      PressRelease(k.code, list);
      return;
    }
  }
  if (const std::int32_t f = FunctionKeyCode(name)) PressRelease(f, list);
}

void CKeySender::Parse(const CString& keys, CKeyEventList& list) { ParseInto(keys.str(), list); }

float CKeySender::SendKeys(const CString& keys, ISystemServices& services) {
  CKeyEventList list;
  Parse(keys, list);
  for (const std::int32_t e : list) {
    // No key has code 0, so the sign alone tells a release from a press.
    const bool up = e < 0;
    const std::int32_t code = up ? -e : e;
    services.SendKeyEvent(static_cast<BYTE>(code & 0xFF), up, true);
  }
  return 0.0f;
}

float CKeySender::SendKeys(const CString& keys) { return SendKeys(keys, GetSystemServices()); }
