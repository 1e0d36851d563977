/*
 * Reads settings from a variant list without ever failing: a missing element leaves the target
 * alone, and numbers out of range are cut to the nearest end.
 */
#include "shell/DocProperties.h"

#include <cmath>
#include <limits>

std::int32_t CPropertyList::IntAt(size_t index) const {
  double v = 0.0;
  // NaN is caught here because it would pass both range tests below, and casting it to an integer
  // is undefined.
  if (!Has(index) || !m_values[index].ToDouble(v) || std::isnan(v)) return 0;
  // Beyond the 32-bit range the value is cut to its ends.
  if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

void CPropertyList::Int(size_t index, std::int32_t& out) const {
  if (Has(index)) out = IntAt(index);
}

void CPropertyList::UInt(size_t index, std::uint32_t& out) const {
  // Goes through the signed value, so -1 becomes 4294967295 while 3000000000 is cut to 2147483647.
  if (Has(index)) out = static_cast<std::uint32_t>(IntAt(index));
}

void CPropertyList::Text(size_t index, CString& out) const {
  if (!Has(index)) return;
  CString text;
  if (m_values[index].ToText(text)) out = text;
}

std::int32_t LeadingDecimal(const CString& text) {
  std::int64_t value = 0;
  for (int i = 0; i < text.GetLength(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Testing after each digit keeps the 64-bit value from overflowing, however long the text is.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(value);
}
