// The property list of a document's archive form: an array of variants whose
// elements map onto the document's settings by index. An element the list
// does not reach leaves its setting as it was (or gives the caller's
// default); numbers are taken truncated toward zero, texts as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/CString.h"
#include "os/Variant.h"

class CPropertyList {
public:
  explicit CPropertyList(const std::vector<COleVariant>& values) : m_values(values) {}

  size_t Size() const { return m_values.size(); }
  bool Has(size_t index) const { return index < m_values.size(); }
  // Element `index` as a whole number: 0 when absent or not a number.
  std::int32_t IntAt(size_t index) const;
  // Sets out only when the list reaches the element.
  void Int(size_t index, std::int32_t& out) const;
  void UInt(size_t index, std::uint32_t& out) const;
  void Text(size_t index, CString& out) const;

private:
  const std::vector<COleVariant>& m_values;
};

// The value of the text's leading decimal digits; 0 when it starts with
// none ("12ab" gives 12).
std::int32_t LeadingDecimal(const CString& text);
