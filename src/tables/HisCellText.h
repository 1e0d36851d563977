// The texts that history-table cells and stored-data browser columns show
// for a stored value: a number through the cell's number format (or as one
// of its state texts), a text (or the cell's pattern in its place) and a
// date through the cell's date pattern.
#pragma once

#include "os/CString.h"
#include "os/Collections.h"

class COleVariant;

namespace tables {

// The FormatDateTime pattern for a cell's date pattern: the empty pattern
// gives "%Y-%m-%d %H:%M:%S"; the history table's own date pattern gives
// "%Y年%m月%d日 %H时%M分%S秒" (GBK); any other has the first occurrence of
// each token replaced, in this order: yyyy/YYYY %Y, yy/YY %y, MM %m, DD/dd
// %d, HH/hh %H, mm %M, ss/SS %S.
CString DatePatternToCodes(const CString& pattern);

}  // namespace tables

// A stored value as a cell shows it. The pattern is the first part (empty
// without parts). A number: with a format, the formatted number (is number
// 1, number the value); without, the part at index (int)number clamped to
// the parts (is number 0, number 0). A text: empty stays empty; else the
// pattern when there is one, the text otherwise. A date: through the trimmed
// pattern. Any other value: the empty text, is number and number untouched.
void VariantToCellText(const COleVariant& value, CString& text, bool& isNumber, double& number, const CString& format,
                       const CStringArray& parts);

// The browser's form: a number without a format shows the on text when its
// truncation is not 0, else the off text; a text shows the on text when that
// is not empty; a date uses the trimmed on text as its pattern.
void VariantToColumnText(const COleVariant& value, CString& text, bool& isNumber, double& number, const CString& format,
                         const CString& onText, const CString& offText);
