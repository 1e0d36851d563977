// The reasons with which the view calls a graphic object's Update, one
// definition for the objects, controls and tables that answer them.
#pragma once

#include <cstdint>

// The object's window was opened.
constexpr std::int32_t kReasonOpened = -1;
// The refresh pass of the animation clock.
constexpr std::int32_t kReasonRefresh = 0;
// The operator's click, press and release on the object.
constexpr std::int32_t kReasonClick = 11111;
constexpr std::int32_t kReasonPress = 22222;
constexpr std::int32_t kReasonRelease = 33333;
// The release of a press that left the object.
constexpr std::int32_t kReasonReleaseElsewhere = 55555;
