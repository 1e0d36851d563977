/*
 * Keeps a history cell's text, the number behind it and the things derived from its stored
 * pattern, formula and font. New values pass through SetValue, which sends a changed text on to
 * the output data object. The pattern must be split before the format is derived, because the
 * second step may erase the text the first one cuts up. The parsed formula and the drawing font
 * are cached beside the inputs they were made from and rebuilt when those differ.
 */
#include "tables/HisGridCell.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "os/Encoding.h"
#include "storage/HisQueryValue.h"
#include "tables/TableData.h"
#include "tables/TableText.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The time pattern that makes a cell a time cell, in GBK.
const CString& DatePattern() {
  static const CString pattern = GbkFromUtf8("yyyy年mm月dd日 hh时MM分ss秒");
  return pattern;
}

// The value truncated toward zero and held within 32 bits.
std::int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  const double t = std::trunc(value);
  if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (t <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(t);
}

}  // namespace

CHisGridCell::CHisGridCell() : m_font{}, m_pData(&NoRunTableData()) {
  // The query starts as a raw-record binding; a cell has none until loaded.
  statisticsModes.clear();
  storageMode = kModeExpression;
  firstRow = -1;
  firstColumn = -1;
  firstTime = COleDateTime(1970, 2, 1, 0, 0, 0);
  lastTime = COleDateTime(2038, 1, 1, 0, 0, 0);
  // A cell's time range bounds the record time; without the field name the
  // range settings would never apply.
  range.timeFieldName = kHisTimeField;
}

bool CHisGridCell::SetValue(const CString* text, bool asNumber, double value) {
  const CString old = m_strText;
  // m_dValue is left alone when the new text is no number, so it means something only while this
  // flag is set.
  m_bIsNumber = 0;
  if (asNumber) {
    m_bIsNumber = 1;
    m_dValue = value;
    m_strText = tables::FormatNumber(m_strFormat, value);
  } else {
    m_strText = text ? *text : CString();
    double number = 0.0;
    if (tables::ParseDecimalText(m_strText, number)) {
      m_bIsNumber = 1;
      m_dValue = number;
    }
  }
  // The shown text decides: if 2.31 and 2.33 both show as "2.3", going from one to the other
  // writes nothing back, although m_dValue changes.
  const bool changed = m_strText != old;
  if (changed) WriteBack();
  return changed;
}

void CHisGridCell::WriteBack() {
  if (m_bWriteBack != 1 || m_nOutputId < 0 || !m_pData) return;
  // Number outputs need a number, so "abc" writes nothing to them; 2.9 goes to an integer output
  // as 2. A text output takes the shown text in either case.
  if (m_nOutputType == kOutputInt && m_bIsNumber) {
    m_pData->SetIntValue(m_nOutputId, TruncateToInt32(m_dValue));
  } else if (m_nOutputType == kOutputFloat && m_bIsNumber) {
    m_pData->SetFloatValue(m_nOutputId, static_cast<float>(m_dValue));
  } else if (m_nOutputType == kOutputText) {
    m_pData->SetStringValue(m_nOutputId, m_strText);
  }
}

bool CHisGridCell::GetNumber(double& value) const {
  value = m_bIsNumber ? m_dValue : 0.0;
  return m_bIsNumber != 0;
}

CString CHisGridCell::GetPartForValue(double value) const {
  if (m_parts.IsEmpty()) return CString();
  std::int32_t index = TruncateToInt32(value);
  if (index < 0) index = 0;
  if (index > m_parts.GetSize() - 1) index = m_parts.GetSize() - 1;
  return m_parts[index];
}

void CHisGridCell::SplitPattern() {
  // The format is made by DeriveFormat from the parts' digits alone; the
  // pattern itself never becomes a format.
  m_parts.RemoveAll();
  int start = 0;
  for (;;) {
    const int bar = m_strText.Find('|', start);
    const CString piece = tables::TrimBlanks(bar < 0 ? m_strText.Mid(start) : m_strText.Mid(start, bar - start));
    // Dropping empty pieces moves later parts down, so "a||b" gives "b" index 1, and it guarantees
    // DeriveFormat a first character in each part.
    if (!piece.IsEmpty()) m_parts.Add(piece);
    if (bar < 0) break;
    start = bar + 1;
  }
}

void CHisGridCell::DeriveFormat() {
  const CString first = m_parts.IsEmpty() ? CString() : tables::TrimBlanks(m_parts[0]);
  const bool isDate = first.CompareNoCase(DatePattern()) == 0;
  if (m_parts.GetSize() < 2 && !isDate) {
    m_strFormat = "%g";
    return;
  }
  // From here on the text was a pattern, not a label, so it must not show as content.
  m_strText.Empty();
  if (m_parts.GetSize() == 2 && IsDigit(m_parts[0][0]) && IsDigit(m_parts[1][0])) {
    // A history-table cell takes one digit from each part: "12|5" is one
    // decimal and five blanks (the free table reads whole numbers).
    m_strFormat = tables::FixedFormat(m_parts[0][0] - '0', m_parts[1][0] - '0');
  } else if (isDate) {
    m_parts.RemoveAll();
    m_parts.Add(first);
    m_strFormat = "%g";
  } else {
    // With an empty format, VariantToCellText uses a number as the index of a part.
    m_strFormat.Empty();
  }
}

void CHisGridCell::DeriveConditionAndTimeField() {
  if (m_filters.size() == 1) {
    condition = m_filters.front().block1;
  } else {
    condition.RemoveAll();
  }
  if (columns.IsEmpty() || statisticsModes.empty()) return;
  m_bTimeFieldAdded = 0;
  if (statisticsModes.front() != kStatisticsRecords) return;
  for (int i = 0; i < columns.GetSize(); ++i)
    if (columns[i].CompareNoCase("VEXO_Time") == 0) return;
  // Raw records get the time field appended once; the flag marks it as added so that it can be
  // kept out of sight.
  columns.Add("VEXO_Time");
  m_bTimeFieldAdded = 1;
}

void CHisGridCell::ApplyBindingWords() { range.periodKind = m_bindingWords[7]; }

const CGridExpression* CHisGridCell::ParsedFormula(const IGridCellNumbers* owner, ITableData* data) {
  if (m_pFormula && m_pFormula->HasTree() && m_pFormula->Owner() == owner && m_pFormula->Data() == data &&
      m_strParsedFormula == m_strFormula)
    return m_pFormula.get();
  if (!m_pFormula) m_pFormula = std::make_unique<CGridExpression>();
  m_pFormula->SetOwner(owner);
  m_pFormula->SetData(data);
  m_strParsedFormula = m_strFormula;
  // -1 means success. On failure the object is dropped, so the next call parses again even with
  // unchanged inputs. The returned pointer belongs to the cell.
  if (m_pFormula->SetText(m_strFormula) != -1) {
    m_pFormula.reset();
    return nullptr;
  }
  return m_pFormula.get();
}

CFont* CHisGridCell::DrawFont() const {
  if (!m_bDrawFontMade || std::memcmp(&m_drawFontLog, &m_font, sizeof(LOGFONT)) != 0) {
    m_bDrawFontOk = m_drawFont.CreateFontIndirect(&m_font);
    m_drawFontLog = m_font;
    // Set after a failure too, so a font that cannot be made is not tried again until m_font
    // changes.
    m_bDrawFontMade = true;
  }
  return m_bDrawFontOk ? &m_drawFont : nullptr;
}
