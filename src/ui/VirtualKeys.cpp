/*
 * Turns a virtual key code into a keyboard scan code and tells whether the key is an extended one.
 * Digits, letters and F1 to F10 are computed from runs of consecutive codes; other keys come from
 * a table searched from the front. No state is kept, and a key found nowhere gives 0.
 */
#include "ui/VirtualKeys.h"

namespace {

struct KeyScan {
  UINT vk;
  UINT scan;
  bool extended;
};

// Letters in keyboard order by row give their scan codes.
constexpr const char kRowQ[] = "QWERTYUIOP";  // 0x10..
constexpr const char kRowA[] = "ASDFGHJKL";   // 0x1E..
constexpr const char kRowZ[] = "ZXCVBNM";     // 0x2C..

// Two keys may share a scan code: VK_NUMPAD7 and VK_HOME both have 0x47 and differ in the extended
// flag. F11 and F12 stand here because 0x57 and 0x58 do not follow on from F10's 0x44.
constexpr KeyScan kKeys[] = {
    {VK_ESCAPE, 0x01, false},   {VK_OEM_MINUS, 0x0C, false}, {VK_OEM_PLUS, 0x0D, false},
    {VK_BACK, 0x0E, false},     {VK_TAB, 0x0F, false},       {VK_OEM_4, 0x1A, false},
    {VK_OEM_6, 0x1B, false},    {VK_RETURN, 0x1C, false},    {VK_CONTROL, 0x1D, false},
    {VK_LCONTROL, 0x1D, false}, {VK_RCONTROL, 0x1D, true},   {VK_OEM_1, 0x27, false},
    {VK_OEM_7, 0x28, false},    {VK_OEM_3, 0x29, false},     {VK_SHIFT, 0x2A, false},
    {VK_LSHIFT, 0x2A, false},   {VK_OEM_5, 0x2B, false},     {VK_OEM_COMMA, 0x33, false},
    {VK_OEM_PERIOD, 0x34, false}, {VK_OEM_2, 0x35, false},   {VK_RSHIFT, 0x36, false},
    {VK_MULTIPLY, 0x37, false}, {VK_MENU, 0x38, false},      {VK_LMENU, 0x38, false},
    {VK_RMENU, 0x38, true},     {VK_SPACE, 0x39, false}, {VK_CAPITAL, 0x3A, false},
    {VK_NUMLOCK, 0x45, false},  {VK_SCROLL, 0x46, false},    {VK_NUMPAD7, 0x47, false},
    {VK_NUMPAD8, 0x48, false},  {VK_NUMPAD9, 0x49, false},   {VK_SUBTRACT, 0x4A, false},
    {VK_NUMPAD4, 0x4B, false},  {VK_NUMPAD5, 0x4C, false},   {VK_NUMPAD6, 0x4D, false},
    {VK_ADD, 0x4E, false},      {VK_NUMPAD1, 0x4F, false},   {VK_NUMPAD2, 0x50, false},
    {VK_NUMPAD3, 0x51, false},  {VK_NUMPAD0, 0x52, false},   {VK_DECIMAL, 0x53, false},
    {VK_F11, 0x57, false},      {VK_F12, 0x58, false},       {VK_HOME, 0x47, true},
    {VK_UP, 0x48, true},        {VK_PRIOR, 0x49, true},      {VK_LEFT, 0x4B, true},
    {VK_RIGHT, 0x4D, true},     {VK_END, 0x4F, true},        {VK_DOWN, 0x50, true},
    {VK_NEXT, 0x51, true},      {VK_INSERT, 0x52, true},     {VK_DELETE, 0x53, true},
    {VK_DIVIDE, 0x35, true},    {VK_SNAPSHOT, 0x37, true},   {VK_LWIN, 0x5B, true},
    {VK_RWIN, 0x5C, true},      {VK_APPS, 0x5D, true},       {VK_PAUSE, 0x45, false},
};

// Returns the position plus one, so that 0 can mean "not in this row". 'W' in kRowQ gives 2, and
// the caller takes the one off again: 0x10 + 2 - 1 = 0x11.
UINT IndexIn(const char* row, UINT vk) {
  for (UINT i = 0; row[i] != '\0'; ++i) {
    if (static_cast<UINT>(row[i]) == vk) return i + 1;
  }
  return 0;
}

}  // namespace

UINT ScanCodeFromVirtualKey(UINT vk, bool* extended) {
  // Written before the search, so a caller gets false for the computed keys and for unknown ones
  // too.
  if (extended != nullptr) *extended = false;
  if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
  // Zero is not part of the digit run: '1' gives 0x02 and '9' gives 0x0A, and the 0 key follows
  // the 9.
  if (vk == '0') return 0x0B;
  if (const UINT q = IndexIn(kRowQ, vk)) return 0x10 + q - 1;
  if (const UINT a = IndexIn(kRowA, vk)) return 0x1E + a - 1;
  if (const UINT z = IndexIn(kRowZ, vk)) return 0x2C + z - 1;
  if (vk >= VK_F1 && vk <= VK_F10) return 0x3B + (vk - VK_F1);
  for (const KeyScan& k : kKeys) {
    if (k.vk == vk) {
      if (extended != nullptr) *extended = k.extended;
      return k.scan;
    }
  }
  return 0;
}
