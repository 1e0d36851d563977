// COleVariant: a tagged value standing for the platform's VARIANT, as the
// history queries deliver their cells and the automation interface passes its
// arguments. The kinds held so far:
//   VT_EMPTY  nothing
//   VT_I4     32-bit integer
//   VT_R4     single-precision float
//   VT_R8     double-precision float
//   VT_DATE   a date-time as its DATE double (days since 1899-12-30)
//   VT_BSTR   a text; held as GBK bytes in a CString, like every other text of
//             the runtime (the conversion to UTF-16 of a real BSTR belongs to
//             the automation boundary, not to the value)
//   VT_I2     16-bit integer;  VT_UI1 unsigned byte
//   VT_BOOL   a 16-bit truth value (0 false, any other value true)
//   VT_CY     currency: a 64-bit count of 1/10000 units
//   VT_NULL   no value (a database null);  VT_ERROR  a 32-bit status code
//   VT_BYREF  added to a kind: the value lies elsewhere and the variant holds
//             its address (not owned; the holder of the value keeps it alive).
//             VT_VARIANT | VT_BYREF refers to another variant.
// The codes are those of the platform, so they can be stored and compared
// with the VARTYPE numbers that dispatch tables use.
#pragma once

#include <cstdint>

#include "os/CString.h"

class COleDateTime;

using VARTYPE = std::uint16_t;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_ERROR = 10;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R4 = 4;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_DATE = 7;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_CY = 6;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_VARIANT = 12;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_BYREF = 0x4000;

class COleVariant {
public:
  COleVariant() = default;
  explicit COleVariant(std::int32_t value) { SetLong(value); }
  explicit COleVariant(float value) { SetFloat(value); }
  explicit COleVariant(double value) { SetDouble(value); }
  explicit COleVariant(const COleDateTime& time);
  explicit COleVariant(const CString& text) { SetString(text); }
  explicit COleVariant(const char* text) { SetString(CString(text)); }

  static COleVariant FromDate(double date);

  VARTYPE GetType() const { return m_vt; }
  bool IsEmpty() const { return m_vt == VT_EMPTY; }
  // Integers and floats (not dates, not texts).
  bool IsNumber() const {
    return m_vt == VT_I4 || m_vt == VT_R4 || m_vt == VT_R8 || m_vt == VT_I2 || m_vt == VT_UI1;
  }
  bool IsByRef() const { return (m_vt & VT_BYREF) != 0; }

  void Clear();
  void SetLong(std::int32_t value);
  void SetFloat(float value);
  void SetDouble(double value);
  void SetDate(double date);
  void SetString(const CString& text);
  void SetShort(std::int16_t value);
  void SetByte(std::uint8_t value);
  // VARIANT_BOOL: -1 for true, 0 for false.
  void SetBool(bool value);
  void SetCurrency(std::int64_t units);
  void SetNull();
  void SetError(std::int32_t code);
  // A reference of the kind (VT_BYREF is added) to a value held elsewhere:
  // an int16 for VT_I2 and VT_BOOL, int32 for VT_I4, float, double (VT_R8 and
  // VT_DATE), uint8, a CString for VT_BSTR, a COleVariant for VT_VARIANT.
  void SetByRef(VARTYPE kind, const void* target);

  // The held value of that kind; 0 (or an empty text) for any other kind.
  std::int32_t GetLong() const { return m_vt == VT_I4 ? m_value.l : 0; }
  float GetFloat() const { return m_vt == VT_R4 ? m_value.f : 0.0f; }
  double GetDouble() const { return m_vt == VT_R8 ? m_value.d : 0.0; }
  double GetDate() const { return m_vt == VT_DATE ? m_value.d : 0.0; }
  const CString& GetString() const { return m_str; }
  std::int16_t GetShort() const { return m_vt == VT_I2 ? m_value.i : 0; }
  std::uint8_t GetByte() const { return m_vt == VT_UI1 ? m_value.b : 0; }
  bool GetBool() const { return m_vt == VT_BOOL && m_value.i != 0; }
  std::int64_t GetCurrency() const { return m_vt == VT_CY ? m_value.cy : 0; }
  std::int32_t GetError() const { return m_vt == VT_ERROR ? m_value.l : 0; }
  // The address a by-reference variant holds; null for any other.
  const void* GetRef() const { return IsByRef() ? m_value.ref : nullptr; }
  // A by-reference variant as the plain value it refers to (a reference to
  // a variant: that variant, references followed up to 8 deep); a plain
  // variant as itself. Empty for a null or too deep reference.
  COleVariant Dereference() const;

  // The value as a double: numbers as they are, a date as its day count, an
  // empty value as 0, a text when the whole text (blanks around it aside) is
  // a decimal number. False, with out untouched, for a text that is not.
  bool ToDouble(double& out) const;
  // The value as a text: integers in decimal, floats with 7 (R4) or 15 (R8)
  // significant digits in the shortest form, a date as "YYYY-MM-DD hh:mm:ss"
  // ("YYYY-MM-DD" at midnight, "hh:mm:ss" on the base day), an empty value as
  // the empty text. False, with out untouched, for a date outside the years
  // 100 to 9999.
  bool ToText(CString& out) const;

  // Same kind and the same value (texts byte for byte).
  friend bool operator==(const COleVariant& a, const COleVariant& b);
  friend bool operator!=(const COleVariant& a, const COleVariant& b) { return !(a == b); }

private:
  union Value {
    std::int32_t l;
    float f;
    double d;
    std::int16_t i;
    std::uint8_t b;
    std::int64_t cy;
    const void* ref;
  };

  VARTYPE m_vt = VT_EMPTY;
  Value m_value{};
  CString m_str;
};
