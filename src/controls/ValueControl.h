// What the knob and the slider share: reading and writing the integer or
// float data object they are bound to, and keeping a value in a range
// whose ends may be reversed.
#pragma once

#include <cstdint>

#include "os/WinTypes.h"

namespace ctrl {
class IItems;
}
struct CObjPropRecord;
struct CRunContext;

namespace valuectl {

// Property 7 of the knob and the slider: their value.
constexpr std::uint32_t kPropValue = 7;

// Takes the value of a set request (an integer converted, a float as it
// is; other types leave it) and marks the record handled.
void TakeProperty(CObjPropRecord* pRecord, float& value);
// Answers a get request: the value as float and truncated, type float.
void AnswerProperty(CObjPropRecord* pRecord, float value);

// The three colours that open both scales' settings.
bool ReadColours(ctrl::IItems& in, COLORREF& major, COLORREF& minor, COLORREF& label);

enum class Read {
  kValue,    // the value was read (any type code but 1 to 4 reads as 0)
  kNotShown, // string and event objects are not shown
  kFailed,   // the data centre refused the read (or there is no run)
};

// Reads an integer object (as float) or a float object of the run.
Read ReadBound(const CRunContext* run, std::int32_t dataId, std::int32_t dataType, float& value);

// Writes the value to an integer object (truncated) or a float object;
// other types write nothing. False when the data centre refused the write
// (or there is no run to write to).
bool WriteBound(const CRunContext* run, std::int32_t dataId, std::int32_t dataType, float value);

// The value kept in [minimum, maximum], or in [maximum, minimum] when the
// range is reversed (maximum <= minimum).
float Clamp(float value, float minimum, float maximum);

// A maximum equal to the minimum becomes minimum + 1 when loaded.
inline void FixRange(float minimum, float& maximum) {
  if (maximum == minimum) maximum = minimum + 1.0f;
}

// Divisions of 0 become 1 when loaded.
inline void FixDivisions(std::int32_t& n) {
  if (n == 0) n = 1;
}

}  // namespace valuectl
