// CString: the runtime's text type. A byte string holding ANSI text in GBK
// (code page 936), exactly as project entries, ini files and stored records
// carry it. Lengths and positions are in bytes; a double-byte character counts
// two. Case conversion and case-free comparison are DBCS-aware: they step over
// a lead byte together with its trail byte and never change a trail byte, even
// when that byte lies in 'A'..'z'.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

class CString {
public:
  CString() = default;
  CString(const char* text);                       // NOLINT: implicit like the system's type
  CString(const char* bytes, int length);
  CString(char ch, int repeat = 1);
  CString(const std::string& bytes) : m_s(bytes) {} // NOLINT
  CString(std::string&& bytes) : m_s(std::move(bytes)) {} // NOLINT

  int GetLength() const { return static_cast<int>(m_s.size()); }
  bool IsEmpty() const { return m_s.empty(); }
  void Empty() { m_s.clear(); }

  const char* c_str() const { return m_s.c_str(); }
  operator const char*() const { return m_s.c_str(); } // NOLINT
  const std::string& str() const { return m_s; }
  std::string& str() { return m_s; }

  char GetAt(int index) const;
  void SetAt(int index, char ch);
  char operator[](int index) const { return GetAt(index); }

  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Left(int count) const;
  CString Right(int count) const;

  // Byte offsets; -1 when absent. Searches step over double-byte characters
  // so that a single-byte match never lands on a trail byte.
  int Find(char ch, int start = 0) const;
  int Find(const char* sub, int start = 0) const;
  int ReverseFind(char ch) const;
  int FindOneOf(const char* set) const;

  // printf-style formatting into this text.
  void Format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void AppendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* fmt, va_list args);

  CString& TrimLeft();
  CString& TrimRight();
  CString& Trim();
  CString& TrimLeft(char ch);
  CString& TrimRight(char ch);
  CString& TrimLeft(const char* set);
  CString& TrimRight(const char* set);

  CString& MakeUpper();
  CString& MakeLower();
  CString& MakeReverse();

  int Compare(const char* other) const;
  int CompareNoCase(const char* other) const;

  int Replace(char from, char to);
  int Replace(const char* from, const char* to);
  int Remove(char ch);
  int Insert(int index, char ch);
  int Insert(int index, const char* text);
  int Delete(int index, int count = 1);

  // Direct access to the bytes, sized to at least minLength; ReleaseBuffer
  // cuts at the given length, or at the first zero byte for -1.
  char* GetBuffer(int minLength);
  void ReleaseBuffer(int newLength = -1);

  CString& operator=(const char* text);
  CString& operator+=(const CString& other) { m_s += other.m_s; return *this; }
  CString& operator+=(const char* text);
  CString& operator+=(char ch) { m_s += ch; return *this; }

  friend CString operator+(const CString& a, const CString& b) { return CString(a.m_s + b.m_s); }
  friend CString operator+(const CString& a, const char* b) { CString r(a); r += b; return r; }
  friend CString operator+(const char* a, const CString& b) { CString r(a); r += b; return r; }
  friend CString operator+(const CString& a, char b) { CString r(a); r += b; return r; }

  friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
  friend bool operator!=(const CString& a, const CString& b) { return a.m_s != b.m_s; }
  friend bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
  friend bool operator!=(const CString& a, const char* b) { return a.Compare(b) != 0; }
  friend bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
  friend bool operator!=(const char* a, const CString& b) { return b.Compare(a) != 0; }
  friend bool operator<(const CString& a, const CString& b) { return a.m_s < b.m_s; }

private:
  std::string m_s;
};

// GBK lead-byte test (0x81..0xFE); a lead byte followed by any byte forms one
// double-byte character.
inline bool IsGbkLeadByte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

// Case-free comparison of two zero-terminated GBK texts, as CompareNoCase.
int CompareNoCaseGbk(const char* a, const char* b);
