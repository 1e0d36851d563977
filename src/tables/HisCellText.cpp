/*
 * Turns a stored value into the text that a table cell or a browser column shows. Both public
 * conversions run through one template, which unpacks the variant and branches on number, text or
 * date. The callers differ in how a number without a format finds its state text; the string each
 * passes twice replaces a text and also serves as the date pattern. Date patterns are translated
 * to format codes just before formatting.
 */
#include "tables/HisCellText.h"

#include <cmath>
#include <limits>

#include "common/TimeFormat.h"
#include "os/Encoding.h"
#include "os/OleDateTime.h"
#include "os/Variant.h"
#include "storage/HisQueryValue.h"
#include "tables/TableText.h"

namespace {

constexpr const char kDefaultDateCodes[] = "%Y-%m-%d %H:%M:%S";

// The history table's date pattern and the codes it stands for, in GBK. The
// pattern writes the minute as "MM" and the month as "mm"; the token rule
// would swap them, so the whole pattern maps to its codes.
const CString& TableDatePattern() {
  static const CString pattern = GbkFromUtf8("yyyy年mm月dd日 hh时MM分ss秒");
  return pattern;
}

const CString& TableDateCodes() {
  static const CString codes = GbkFromUtf8("%Y年%m月%d日 %H时%M分%S秒");
  return codes;
}

void ReplaceFirst(CString& text, const char* token, const char* codes) {
  const int at = text.Find(token);
  if (at < 0) return;
  const int length = static_cast<int>(std::char_traits<char>::length(token));
  text = text.Left(at) + codes + text.Mid(at + length);
}

// Truncates toward zero, so -0.5 gives 0, and pins values past the int limits to those limits,
// since casting such a double is undefined. NaN gives 0.
int TruncatedIndex(double value) {
  if (std::isnan(value)) return 0;
  const double t = std::trunc(value);
  if (t >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (t <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(t);
}

// With three parts, 7.9 picks index 2 and -4 picks index 0, so an out-of-range state still shows a
// text.
CString PartAt(const CStringArray& parts, double value) {
  if (parts.IsEmpty()) return CString();
  int index = TruncatedIndex(value);
  if (index < 0) index = 0;
  if (index > parts.GetSize() - 1) index = parts.GetSize() - 1;
  return parts[index];
}

CString DateText(const COleDateTime& date, const CString& pattern) {
  CString trimmed = pattern;
  // Trimming comes first so that a pattern of blanks alone counts as empty and gets the default
  // codes, and so that outer blanks do not keep the table's own pattern from being recognised.
  trimmed.Trim();
  const CString codes = tables::DatePatternToCodes(trimmed);
  CString text;
  FormatDateTime(text, date, codes.c_str());
  return text;
}

}  // namespace

namespace tables {

CString DatePatternToCodes(const CString& pattern) {
  if (pattern.IsEmpty()) return CString(kDefaultDateCodes);
  if (pattern.CompareNoCase(TableDatePattern()) == 0) return TableDateCodes();
  CString codes = pattern;
  static const char* const kTokens[][2] = {{"yyyy", "%Y"}, {"YYYY", "%Y"}, {"yy", "%y"}, {"YY", "%y"},
                                           {"MM", "%m"},   {"DD", "%d"},   {"dd", "%d"}, {"HH", "%H"},
                                           {"hh", "%H"},   {"mm", "%M"},   {"ss", "%S"}, {"SS", "%S"}};
  // The order matters: were yy tried before yyyy, "yyyy" would turn into "%yyy". As it stands,
  // "yyyy-MM-dd hh:mm" becomes "%Y-%m-%d %H:%M".
  for (const auto& token : kTokens) ReplaceFirst(codes, token[0], token[1]);
  return codes;
}

}  // namespace tables

namespace {

// The shared conversion: `stateText` gives a number's text without a
// format, `standIn` (when not empty) replaces a non-empty text, and a date
// goes through `datePattern`.
template <class StateText>
void ShowValue(const COleVariant& value, CString& text, bool& isNumber, double& number, const CString& format,
               StateText stateText, const CString& standIn, const CString& datePattern) {
  double stored = 0.0;
  CString storedText;
  COleDateTime date;
  int kind = kHisValueNone;
  text.Empty();
  VariantToValue(value, stored, storedText, date, kind);
  if (kind == kHisValueNone) return;
  isNumber = false;
  number = 0.0;
  if (kind == kHisValueNumber) {
    if (format.IsEmpty()) {
      text = stateText(stored);
      return;
    }
    text = tables::FormatNumber(format, stored);
    isNumber = true;
    number = stored;
  } else if (kind == kHisValueText) {
    if (!storedText.IsEmpty()) text = standIn.IsEmpty() ? storedText : standIn;
  } else {
    text = DateText(date, datePattern);
  }
}

}  // namespace

void VariantToCellText(const COleVariant& value, CString& text, bool& isNumber, double& number, const CString& format,
                       const CStringArray& parts) {
  const CString pattern = parts.IsEmpty() ? CString() : parts[0];
  ShowValue(
      value, text, isNumber, number, format, [&](double v) { return PartAt(parts, v); }, pattern, pattern);
}

void VariantToColumnText(const COleVariant& value, CString& text, bool& isNumber, double& number, const CString& format,
                         const CString& onText, const CString& offText) {
  // 0.9 and NaN truncate to 0 and show the off text, while -1 shows the on text.
  ShowValue(
      value, text, isNumber, number, format, [&](double v) { return TruncatedIndex(v) != 0 ? onText : offText; },
      onText, onText);
}
