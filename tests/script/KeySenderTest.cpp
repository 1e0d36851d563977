// Key strings turned into key presses and releases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeSystemServices.h"
#include "os/Encoding.h"
#include "script/KeySender.h"

namespace {

using List = std::vector<std::int32_t>;

// In the list a positive number presses the key of that code and a negative one releases it, in
// the order they are to be sent.
List Parse(const std::string& keys) {
  CKeyEventList list;
  CKeySender::Parse(CString(keys), list);
  return list;
}

struct KeyCase {
  const char* keys;
  List expected;
};

// A modifier wraps what it applies to, releases in reverse order of the presses. "+A" holds 16
// twice: once for the "+" and once for the capital letter, which brings its own Shift. Function
// keys run from {F1} = 112 to {F16} = 127; {F17}, {F0} and {F01} are unknown names and type
// nothing.
TEST(KeySenderTest, KeyStringsGiveTheirPressAndReleaseLists) {
  const KeyCase cases[] = {
      {"", {}},
      {"+a", {16, 65, -65, -16}},
      {"+A", {16, 16, 65, -65, -16, -16}},
      {"aZ9", {65, -65, 16, 90, -90, -16, 57, -57}},
      {"^(ac)", {17, 65, -65, 67, -67, -17}},
      {"%{F4}", {18, 115, -115, -18}},
      {"{F5}", {116, -116}},
      {"{f5}", {116, -116}},
      {"{F1}{F16}{F17}{F0}{F01}", {112, -112, 127, -127}},
      {"{+}{^}{%}{~}{{}", {16, 187, -187, -16, 16, 54, -54, -16, 16, 53, -53, -16, 16, 192, -192, -16, 16, 219, -219, -16}},
      {"ab{", {65, -65, 66, -66}},
      {"%", {}},
      {"~", {13, -13}},
      {"{ENTER}{tab}{Bs}{bksp}{backspace}{esc}{Del}{INS}", {13, -13, 9, -9, 8, -8, 8, -8, 8, -8, 27, -27, 46, -46, 45, -45}},
      {"{UP}{down}{LEFT}{right}{home}{END}{PGUP}{PGDN}", {38, -38, 40, -40, 37, -37, 39, -39, 36, -36, 35, -35, 33, -33, 34, -34}},
      {"{BREAK}{CAPSLOCK}{NUMLOCK}{SCROLLLOCK}{DELETE}{INSERT}", {19, -19, 20, -20, 144, -144, 145, -145, 46, -46, 45, -45}},
      {"{nokey}{}", {}},
      {"1 ?", {49, -49, 32, -32, 16, 191, -191, -16}},
      {"'\"[]\\;:,<.>/`", {222, -222, 16, 222, -222, -16, 219, -219, 221, -221, 220, -220, 186, -186, 16, 186, -186, -16,
                           188, -188, 16, 188, -188, -16, 190, -190, 16, 190, -190, -16, 191, -191, 192, -192}},
      {"!@#$&*()-_=|}", {16, 49, -49, -16, 16, 50, -50, -16, 16, 51, -51, -16, 16, 52, -52, -16, 16, 55, -55, -16,
                         16, 56, -56, -16, 16, 57, -57, -16, 16, 48, -48, -16, 189, -189, 16, 189, -189, -16,
                         187, -187, 16, 220, -220, -16, 16, 221, -221, -16}},
      // An unclosed group or brace drops the modifier; the rest is typed.
      {"^(a", {16, 57, -57, -16, 65, -65}},
      {"+{ab", {65, -65, 66, -66}},
      // Parentheses do not nest: the first ")" closes the group.
      {"+(a(b)c)", {16, 65, -65, 16, 57, -57, -16, 66, -66, -16, 67, -67, 16, 48, -48, -16}},
      // A modifier takes the next character as typed: "+" is Shift 187 here.
      {"^+a", {17, 16, 187, -187, -16, -17, 65, -65}},
      {"%{DEL}x", {18, 46, -46, -18, 88, -88}},
      {"a\x01\x7f" "b", {65, -65, 66, -66}},
  };
  // The key string is printed on a failure, since the lists alone do not tell which case broke.
  for (const KeyCase& c : cases) EXPECT_EQ(c.expected, Parse(c.keys)) << c.keys;
}

// Neither byte of a double-byte character may give a key, while the plain letter behind it is
// still typed.
TEST(KeySenderTest, DoubleByteTextTypesNothing) {
  EXPECT_EQ(List{}, Parse(GbkFromUtf8("中文").str()));
  EXPECT_EQ((List{65, -65}), Parse(GbkFromUtf8("中a").str()));
}

// Each record is the key code, whether it is a release, and the extended flag, which is set for
// every key. "+" is used up by the "a", and the unclosed brace is dropped, so n, o, k, e, y follow
// as plain letters without Shift: 4 + 10 = 14 records.
TEST(KeySenderTest, SendKeysReplaysTheListWithTheExtendedFlag) {
  RecordingSystemServices services;
  EXPECT_EQ(0.0f, CKeySender::SendKeys(CString("+a{nokey"), services));
  const std::vector<RecordingSystemServices::Key> expected = {
      {16, false, true}, {65, false, true}, {65, true, true}, {16, true, true}, {78, false, true}, {78, true, true},
      {79, false, true}, {79, true, true}, {75, false, true}, {75, true, true}, {69, false, true}, {69, true, true},
      {89, false, true}, {89, true, true}};
  EXPECT_EQ(expected, services.keys);
}

}  // namespace
