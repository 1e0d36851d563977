/*
 * Keeps one value of varying kind as a tag, a union for scalars and addresses, and a separate
 * string for texts. Each setter clears the variant and then writes the tag together with the
 * member that belongs to it; readers choose the member by the tag, so the two must change
 * together. The conversions to number and text assign their result only on success. They refuse
 * by-reference variants, which have to pass through Dereference first.
 */
#include "os/Variant.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "os/OleDateTime.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The whole text, blanks around it aside, as a decimal number.
bool ParseWholeNumber(const CString& text, double& out) {
  const char* p = text.c_str();
  while (IsBlank(*p)) ++p;
  if (*p == '\0') return false;
  // Only decimal forms: no hexadecimal, no infinity or NaN words.
  for (const char* q = p; *q; ++q) {
    const char c = *q;
    // strtod by itself would also take "0x10", "inf" and "nan". Blanks pass here because they may
    // trail the number; one inside it is caught by the end check below.
    const bool allowed = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' ||
                         c == 'E' || IsBlank(c);
    if (!allowed) return false;
  }
  char* end = nullptr;
  // strtod sets errno on a range error but does not reset it, so an old ERANGE would reject a good
  // number. With it cleared, a text such as "1e999" is refused for overflow.
  errno = 0;
  const double value = std::strtod(p, &end);
  if (end == p || errno == ERANGE) return false;
  while (IsBlank(*end)) ++end;
  // For "1 2" strtod stops after the 1, the blank is skipped and the 2 remains, so the text is
  // refused.
  if (*end != '\0') return false;
  out = value;
  return true;
}

bool DateToText(double date, CString& out) {
  const COleDateTime time(date);
  if (time.GetStatus() != COleDateTime::valid) return false;
  const bool hasTime = time.GetHour() != 0 || time.GetMinute() != 0 || time.GetSecond() != 0;
  const bool baseDay = time.GetYear() == 1899 && time.GetMonth() == 12 && time.GetDay() == 30;
  CString text;
  // The date is left out only for a time of day on the base day: 0.5 gives "12:00:00", 1.25 gives
  // "1899-12-31 06:00:00". Midnight of the base day, 0.0, still gives "1899-12-30", so the text is
  // not left empty.
  if (!baseDay || !hasTime) {
    text.Format("%04d-%02d-%02d", time.GetYear(), time.GetMonth(), time.GetDay());
  }
  if (hasTime) {
    if (!text.IsEmpty()) text += ' ';
    text.AppendFormat("%02d:%02d:%02d", time.GetHour(), time.GetMinute(), time.GetSecond());
  }
  out = text;
  return true;
}

}  // namespace

COleVariant::COleVariant(const COleDateTime& time) { SetDate(time.m_dt); }

COleVariant COleVariant::FromDate(double date) {
  COleVariant v;
  v.SetDate(date);
  return v;
}

// The string has to be emptied too: GetString returns it without looking at the tag, and would
// otherwise show an old text after a number was set.
void COleVariant::Clear() {
  m_vt = VT_EMPTY;
  m_value = Value{};
  m_str.Empty();
}

void COleVariant::SetLong(std::int32_t value) {
  Clear();
  m_vt = VT_I4;
  m_value.l = value;
}

void COleVariant::SetFloat(float value) {
  Clear();
  m_vt = VT_R4;
  m_value.f = value;
}

void COleVariant::SetDouble(double value) {
  Clear();
  m_vt = VT_R8;
  m_value.d = value;
}

void COleVariant::SetDate(double date) {
  Clear();
  m_vt = VT_DATE;
  m_value.d = date;
}

void COleVariant::SetString(const CString& text) {
  Clear();
  m_vt = VT_BSTR;
  m_str = text;
}

void COleVariant::SetShort(std::int16_t value) {
  Clear();
  m_vt = VT_I2;
  m_value.i = value;
}

void COleVariant::SetByte(std::uint8_t value) {
  Clear();
  m_vt = VT_UI1;
  m_value.b = value;
}

void COleVariant::SetBool(bool value) {
  Clear();
  m_vt = VT_BOOL;
  m_value.i = value ? -1 : 0;
}

void COleVariant::SetNull() {
  Clear();
  m_vt = VT_NULL;
}

void COleVariant::SetError(std::int32_t code) {
  Clear();
  m_vt = VT_ERROR;
  m_value.l = code;
}

void COleVariant::SetCurrency(std::int64_t units) {
  Clear();
  m_vt = VT_CY;
  m_value.cy = units;
}

void COleVariant::SetByRef(VARTYPE kind, const void* target) {
  Clear();
  // The flag joins the kind in one tag, so VT_I4 becomes 0x4003. The kind must match the target's
  // real type, because Dereference casts the address by it.
  m_vt = static_cast<VARTYPE>(kind | VT_BYREF);
  m_value.ref = target;
}

// Follows references to variants in a loop and copies the value at the end. The first pass looks
// at this variant itself, so the passes for depth 0 to 8 allow eight steps to other variants;
// variants that refer to each other in a circle therefore end as an empty value.
COleVariant COleVariant::Dereference() const {
  const COleVariant* v = this;
  for (int depth = 0; depth <= 8; ++depth) {
    if (!v->IsByRef()) return *v;
    const void* p = v->m_value.ref;
    COleVariant out;
    if (p == nullptr) return out;
    switch (static_cast<VARTYPE>(v->m_vt & ~VT_BYREF)) {
      case VT_I2: out.SetShort(*static_cast<const std::int16_t*>(p)); return out;
      case VT_I4: out.SetLong(*static_cast<const std::int32_t*>(p)); return out;
      case VT_R4: out.SetFloat(*static_cast<const float*>(p)); return out;
      case VT_R8: out.SetDouble(*static_cast<const double*>(p)); return out;
      case VT_DATE: out.SetDate(*static_cast<const double*>(p)); return out;
      case VT_BSTR: out.SetString(*static_cast<const CString*>(p)); return out;
      case VT_UI1: out.SetByte(*static_cast<const std::uint8_t*>(p)); return out;
      // The target is a 16-bit truth value, not a C++ bool; any nonzero number in it becomes -1 in
      // the copy.
      case VT_BOOL: out.SetBool(*static_cast<const std::int16_t*>(p) != 0); return out;
      case VT_CY: out.SetCurrency(*static_cast<const std::int64_t*>(p)); return out;
      case VT_VARIANT: v = static_cast<const COleVariant*>(p); break;
      default: return out;
    }
  }
  return COleVariant();
}

bool COleVariant::ToDouble(double& out) const {
  switch (m_vt) {
    case VT_EMPTY: out = 0.0; return true;
    case VT_I4: out = m_value.l; return true;
    case VT_I2: out = m_value.i; return true;
    case VT_UI1: out = m_value.b; return true;
    // True counts as 1, although it is stored as -1.
    case VT_BOOL: out = m_value.i != 0 ? 1.0 : 0.0; return true;
    case VT_R4: out = m_value.f; return true;
    case VT_R8:
    case VT_DATE: out = m_value.d; return true;
    case VT_BSTR: return ParseWholeNumber(m_str, out);
    default: return false;
  }
}

bool COleVariant::ToText(CString& out) const {
  CString text;
  switch (m_vt) {
    case VT_EMPTY: break;
    case VT_I4: text.Format("%d", m_value.l); break;
    case VT_I2: text.Format("%d", m_value.i); break;
    case VT_UI1: text.Format("%u", static_cast<unsigned>(m_value.b)); break;
    case VT_BOOL: text = m_value.i != 0 ? "1" : "0"; break;
    // Seven digits hide the rounding of a float: 0.1f prints as 0.1, where 15 digits would give
    // 0.100000001490116.
    case VT_R4: text.Format("%.7G", static_cast<double>(m_value.f)); break;
    case VT_R8: text.Format("%.15G", m_value.d); break;
    case VT_DATE: return DateToText(m_value.d, out);
    case VT_BSTR: text = m_str; break;
    default: return false;
  }
  out = text;
  return true;
}

// The kinds are compared first and nothing is converted, so a VT_I4 of 5 differs from a VT_R8 of
// 5.0. Floating values compare as in C++, so a NaN is unequal even to itself.
bool operator==(const COleVariant& a, const COleVariant& b) {
  if (a.m_vt != b.m_vt) return false;
  switch (a.m_vt) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_I4:
    case VT_ERROR: return a.m_value.l == b.m_value.l;
    case VT_I2:
    case VT_BOOL: return a.m_value.i == b.m_value.i;
    case VT_UI1: return a.m_value.b == b.m_value.b;
    case VT_CY: return a.m_value.cy == b.m_value.cy;
    case VT_R4: return a.m_value.f == b.m_value.f;
    case VT_R8:
    case VT_DATE: return a.m_value.d == b.m_value.d;
    case VT_BSTR: return a.m_str == b.m_str;
    // References are equal when they hold the same address; the values they refer to are not read.
    default: return a.IsByRef() && a.m_value.ref == b.m_value.ref;
  }
}
