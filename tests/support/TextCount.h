// How often a part stands in a text (overlapping places counted), for tests
// that check a line was said once.
#pragma once

#include <cstddef>
#include <string>

inline size_t CountOccurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}
