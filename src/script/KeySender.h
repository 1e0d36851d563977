// CKeySender: typing a key string into the window that has the keyboard
// focus. The string is plain text in which "+" (Shift), "^" (Ctrl), "%"
// (Alt), "{" (a named key in braces) and "~" (Enter) have a meaning of their
// own; it is turned into a list of key presses and releases for the US
// English layout and replayed through the system services.
//
// Key event list: a positive entry is the press of that virtual-key code, a
// negative entry the release of the negated code. Nothing in a key string
// is an error: what has no key is skipped.
#pragma once

#include <cstdint>
#include <vector>

class CString;
class ISystemServices;

using CKeyEventList = std::vector<std::int32_t>;

class CKeySender {
public:
  static constexpr std::int32_t kShift = 16;
  static constexpr std::int32_t kCtrl = 17;
  static constexpr std::int32_t kAlt = 18;
  static constexpr std::int32_t kEnter = 13;

  // Parses the string and sends each event in order (the code's low byte,
  // the extended-key flag, key-up for a release). Always 0.0.
  static float SendKeys(const CString& keys, ISystemServices& services);
  static float SendKeys(const CString& keys);

  // Appends the events of the key string.
  static void Parse(const CString& keys, CKeyEventList& list);
  // Appends the events of each character in order.
  static void AddText(const CString& text, CKeyEventList& list);
  // One character: its AddChar; a longer name: the named key's press and
  // release when the name is known (case does not matter); else nothing.
  static void AddNamedKey(const CString& name, CKeyEventList& list);
  // Appends the events that type one character (nothing for a character
  // below 32 or above 126, which includes every byte of a double-byte one).
  static void AddChar(char c, CKeyEventList& list);
};
