// What the link devices' commands and byte counters share.
#pragma once

#include <cstdint>

#include "os/CString.h"

namespace linkcmd {

constexpr std::int32_t kCountWrap = 0x3E800000;

// Splits at the first blank: the keyword before it and the argument after
// it, trimmed of blanks. False for a text without a blank.
bool SplitCommand(const CString& text, CString& keyword, CString& argument);
// The id of the float data object of that name: -1 none, -2 another type.
std::int32_t FindFloatDataId(const CString& name);
// Adds the bytes, restarts at 0 beyond the wrap limit, and writes the count
// as a float into the data object when the id is 0 or greater.
void CountAndPublish(std::int32_t& counter, std::int32_t bytes, std::int32_t dataId);

}  // namespace linkcmd
