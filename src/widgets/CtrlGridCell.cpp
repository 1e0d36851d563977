/*
 * Carries out the cell work that needs the grid or the number rules. A cell reaches its grid
 * through m_grid and counts as not edited while that is null. A numeric cell checks a text's form
 * first, then its range.
 */
#include "widgets/CtrlGridCell.h"

#include <cstdlib>

#include "widgets/CtrlCommon.h"
#include "widgets/CtrlGrid.h"

CGridCellBase::~CGridCellBase() = default;

void CGridCellBase::CopyFrom(const CGridCellBase& other) {
  // The link to the grid is not taken over, nor is a numeric cell's range.
  m_text = other.m_text;
  m_state = other.m_state;
  m_format = other.m_format;
  m_data = other.m_data;
}

bool CGridCellBase::IsValidText(const CString&) const { return true; }

bool CGridCellBase::IsEditing() const { return m_grid != nullptr && m_grid->IsEditingCell(this); }

void CGridCellBase::EndEdit() {
  if (m_grid != nullptr) m_grid->EndCellEdit(this);
}

bool CGridCellNumeric::IsNumberText(const CString& text) {
  const int length = text.GetLength();
  int i = 0;
  if (i < length && text[i] == '-') ++i;
  int digits = 0;
  int points = 0;
  for (; i < length; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      if (++points > 1) return false;
    } else {
      return false;
    }
  }
  // "-.5" and "5." pass; "-" and "." fail for want of a digit.
  return digits > 0;
}

DWORD CGridCellNumeric::GetEditStyle() const { return ES_NUMBER; }

bool CGridCellNumeric::IsValidText(const CString& text) const {
  if (text.IsEmpty()) return true;
  if (!IsNumberText(text)) return false;
  if (!m_hasRange) return true;
  const double value = std::strtod(text.c_str(), nullptr);
  return value >= m_min && value <= m_max;
}

void CGridCellNumeric::SetRange(double minValue, double maxValue) {
  m_hasRange = true;
  // The bounds may come in either order: (10, 2) is kept as 2 to 10, both included.
  m_min = minValue < maxValue ? minValue : maxValue;
  m_max = minValue < maxValue ? maxValue : minValue;
}

double CGridCellNumeric::GetNumber() const { return std::strtod(GetText().c_str(), nullptr); }
