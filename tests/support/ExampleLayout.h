// What the example project's generator (scripts/make-example.cpp) puts where
// its end-to-end test (tests/shell/ExampleXvfbTest.cpp) operates it, in one
// place for both.
#pragma once

#include <cstdint>

namespace example_layout {

// A rectangle of a user window, in view coordinates (right and bottom
// excluded).
struct Box {
  std::int32_t left, top, right, bottom;
};

// The operation window's valve slider: a horizontal slider over the valve
// opening from 0 to 100 %, with a thumb of that colour (red, green, blue).
constexpr Box kValveSlider = {190, 140, 500, 190};
constexpr float kValveMinimum = 0.0f;
constexpr float kValveMaximum = 100.0f;
constexpr std::uint8_t kValveThumbColour[3] = {0, 120, 215};

// The title that the history window's button gives the recipe selection
// (UTF-8).
constexpr const char* kRecipeSelectTitleUtf8 = "选择配方 Select a recipe";

// The history window's history curve over the last two minutes, and how
// long it keeps a window the operator paged to before it follows the live
// samples again: seconds after the last mouse activity in the window (a
// press, a move; the curve counts its own making as one). Its paging buttons are the
// curve's bottom strip from the right of the value labels (some 20 to 30
// pixels) on, each an eighth of the curve's height (32 pixels) square: the
// first one, back by a whole window, covers this point.
constexpr Box kHistoryCurve = {20, 70, 620, 330};
constexpr std::int32_t kHistoryLiveHoldSeconds = 20;
constexpr std::int32_t kPageBackX = 60, kPageBackY = 314;

// The history window's button to the alarm log window.
constexpr Box kAlarmLogButton = {20, 430, 200, 466};
// The alarm log window: its background and its stored-data browser over the
// alarm table, whose columns (sequence number, start, object, kind, value,
// limit) have these widths in pixels (the view shows the windows unscaled). The
// browser has a one-pixel frame; every cell's bottom and right edges are
// drawn in the line colour, the record cells on the body colour (red,
// green, blue).
constexpr std::uint8_t kAlarmLogBackground[3] = {44, 52, 60};
constexpr Box kAlarmBrowser = {20, 64, 620, 420};
constexpr std::int32_t kAlarmColumnWidths[6] = {56, 132, 84, 112, 96, 96};
constexpr int kAlarmObjectColumn = 2;
constexpr std::uint8_t kAlarmBrowserLine[3] = {120, 120, 120};
constexpr std::uint8_t kAlarmBrowserBody[3] = {255, 255, 255};

}  // namespace example_layout
