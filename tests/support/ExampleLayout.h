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

}  // namespace example_layout
