// What the real-window tests of pop-up input share: an input object that
// opens the numeric keypad, a cyclic script that publishes data objects to
// "values.ini" in the program directory, the published values read back,
// and the keypad's keys found on the screen. Include it after
// XvfbRuntimeSupport.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "EmptyProjectSupport.h"
#include "FrmMainTestSupport.h"
#include "gdi/Surface.h"
#include "graphics/DrawObj.h"
#include "os/GdiTypes.h"
#include "rtdb/CentreTestSupport.h"
#include "support/CodeWords.h"
#include "support/GraphRecordWriter.h"
#include "support/WindowEntryWriter.h"

namespace xvfb_test {

// The float data object of the keypad's input object in KeypadProject.
constexpr std::int32_t kLevel = 0;

// The keypad's size and its keys' places in dialog units (16 a key).
constexpr double kPadWidth = 139.0, kPadHeight = 59.0;
struct PadKey {
  double x, y, w;
};
constexpr PadKey kKeyTwo{16, 27, 16}, kKeyFour{48, 27, 16}, kKeyFive{64, 27, 16}, kKeyPoint{80, 27, 16},
    kKeyClear{96, 43, 16}, kKeyOk{111, 27, 28}, kKeyCancel{111, 43, 28};

// The screen point of a key of the keypad found at pad.
inline POINT PadKeyPoint(const RECT& pad, const PadKey& key) {
  const double sx = (pad.right - pad.left) / kPadWidth, sy = (pad.bottom - pad.top) / kPadHeight;
  return POINT{pad.left + static_cast<int>((key.x + key.w / 2) * sx), pad.top + static_cast<int>((key.y + 8) * sy)};
}

// The bounding box of the pixels that differ between two shots; false when
// none do.
inline bool ChangedBounds(const CSurface& before, const CSurface& after, RECT* bounds) {
  return PixelBounds(after, [&](int x, int y) { return before.GetPixel(x, y) != after.GetPixel(x, y); }, bounds);
}

// An object of the face colour that opens the keypad on the float data
// object (no limits) when clicked; of kind 2, the soft keyboard on a text
// data object.
inline CTestBytes KeypadInputObject(const RECT& rect, COLORREF face, std::int32_t dataId, std::int32_t kind = 1) {
  graphrec::Connection input;
  input.code = 0x3006;
  input.fields.I32(kind).Str("Level").Str("").Str("").F32(0.0f).F32(0.0f).I32(dataId).I32(0).I32(0).I32(0);
  graphrec::Base base;
  base.Rect(rect.left, rect.top, rect.right, rect.bottom);
  base.brushWord = 1;
  base.brush.color = face;
  base.listFlags = LIST_MOUSE;
  base.name = "input";
  base.connections = {input};
  return graphrec::Object(0x5004, base);
}

// A click connection with its eight action slots (texts, kinds and
// arguments) and its hot key.
inline graphrec::Connection ClickConnection(const std::vector<std::string>& texts,
                                            const std::vector<std::int32_t>& flags,
                                            const std::vector<std::int32_t>& args, std::int32_t hotKey) {
  graphrec::Connection c;
  c.code = 0x3003;
  c.fields.I32(8);
  for (const std::string& t : texts) c.fields.Str(t);
  c.fields.I32(8);
  for (std::int32_t f : flags) c.fields.I32(f);
  c.fields.I32(8);
  for (std::int32_t a : args) c.fields.I32(a);
  c.fields.I32(hotKey).I32(0);
  return c;
}

// An object of the face colour with the click connection.
inline CTestBytes ClickObject(const RECT& rect, COLORREF face, const graphrec::Connection& click) {
  graphrec::Base base;
  base.Rect(rect.left, rect.top, rect.right, rect.bottom);
  base.brushWord = 1;
  base.brush.color = face;
  base.listFlags = LIST_MOUSE;
  base.connections = {click};
  return graphrec::Object(0x5004, base);
}

// Waits until a pop-up shows over the idle screen: a box of changed pixels
// larger than 50 x 30, its bounds in popup.
template <class Client>
inline bool WaitForPopup(Client& x, const CSurface& idle, CSurface* screen, RECT* popup, Millis limit) {
  return WaitFor(
      [&] {
        return x.Shot(screen) && ChangedBounds(idle, *screen, popup) && popup->right - popup->left > 50 &&
               popup->bottom - popup->top > 30;
      },
      limit);
}

// Waits until the screen shows the idle screen again (the pop-up closed).
template <class Client>
inline bool WaitForIdle(Client& x, const CSurface& idle, CSurface* screen, Millis limit) {
  RECT changed{};
  return WaitFor([&] { return x.Shot(screen) && !ChangedBounds(idle, *screen, &changed); }, limit);
}

// Appends to a script: the data object's value written as the key into
// "values.ini" of the program directory.
inline void AppendPublish(Code& code, const std::string& key, std::int32_t dataId) {
  for (const char* text : {"C:\\values.ini", "V"}) code.NewString().Op(OP_AppendText).Text(text);
  code.NewString().Op(OP_AppendText).Text(key);
  code.PushI(dataId).Call(117).Op(OP_Discard);
}

// The value of the key in the published file; -1 while there is none. A
// read that meets the script rewriting the file is made again, for up to a
// second.
inline float PublishedValue(const fs::path& file, const std::string& name) {
  float value = -1.0f;
  WaitFor(
      [&] {
        const std::string text = ReadWhole(file);
        const size_t key = text.find(name);
        const size_t at = key == std::string::npos ? key : text.find('=', key);
        if (at == std::string::npos) return false;
        char* end = nullptr;
        const std::string rest = text.substr(at + 1);
        const float v = std::strtof(rest.c_str(), &end);
        if (end == rest.c_str()) return false;
        value = v;
        return true;
      },
      Millis(1000));
  return value;
}

// A project whose one window (id 1) is the start window, with the float data
// object "Level" (kLevel, initially 20) for the keypad and the further ones.
inline std::vector<std::pair<CString, CByteArray>> KeypadProject(
    const wndrec::Window& window, std::vector<centre_test::ObjectRecordSpec> objects = {}) {
  frm_test::CtrlDocSpec spec;
  spec.startupIds = {1};
  spec.windows = {{1, window.name, "VEXO_WND_1"}};
  centre_test::ObjectRecordSpec level;
  level.dataId = kLevel;
  level.type = 2;
  level.name = "Level";
  level.initialText = "20";
  objects.insert(objects.begin(), level);
  std::int32_t highest = 0;
  for (const centre_test::ObjectRecordSpec& o : objects) highest = std::max(highest, o.dataId);
  std::vector<std::pair<CString, CByteArray>> entries;
  for (auto& entry : empty_project::Entries()) entries.emplace_back(CString(entry.first), entry.second);
  entries[0].second = frm_test::CtrlDocEntry(spec);
  entries[2].second = centre_test::DataCentreEntry(highest, objects);
  entries.emplace_back(CString("VEXO_WND_1"), window.Bytes().Array());
  return entries;
}

}  // namespace xvfb_test
