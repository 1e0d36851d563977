// The small collection types the system's code is written against: a byte
// array and a text array with the indexed, sized operations the loaders use.
#pragma once

#include <cstdint>
#include <vector>

#include "os/CString.h"

using BYTE = std::uint8_t;

class CByteArray {
public:
  CByteArray() = default;
  explicit CByteArray(int size) { SetSize(size); }

  int GetSize() const { return static_cast<int>(m_v.size()); }
  bool IsEmpty() const { return m_v.empty(); }
  // Grows with zero bytes or shrinks; a negative size empties the array.
  // The new bytes are value-initialised (zero); the fill form of resize is
  // avoided because, inlined at -O3, GCC 12 takes its zero-length move of
  // the old bytes for an out-of-bounds access (-Warray-bounds).
  void SetSize(int size) { m_v.resize(size > 0 ? static_cast<size_t>(size) : 0); }
  void RemoveAll() { m_v.clear(); }
  BYTE* GetData() { return m_v.empty() ? nullptr : m_v.data(); }
  const BYTE* GetData() const { return m_v.empty() ? nullptr : m_v.data(); }
  BYTE GetAt(int i) const { return m_v.at(static_cast<size_t>(i)); }
  void SetAt(int i, BYTE b) { m_v.at(static_cast<size_t>(i)) = b; }
  BYTE& operator[](int i) { return m_v[static_cast<size_t>(i)]; }
  BYTE operator[](int i) const { return m_v[static_cast<size_t>(i)]; }
  int Add(BYTE b) { m_v.push_back(b); return GetSize() - 1; }
  void Append(const BYTE* p, int n) { if (p && n > 0) m_v.insert(m_v.end(), p, p + n); }
  void Copy(const CByteArray& other) { m_v = other.m_v; }

  std::vector<BYTE>& vec() { return m_v; }
  const std::vector<BYTE>& vec() const { return m_v; }

  friend bool operator==(const CByteArray& a, const CByteArray& b) { return a.m_v == b.m_v; }
  friend bool operator!=(const CByteArray& a, const CByteArray& b) { return a.m_v != b.m_v; }

private:
  std::vector<BYTE> m_v;
};

class CStringArray {
public:
  int GetSize() const { return static_cast<int>(m_v.size()); }
  int GetCount() const { return GetSize(); }
  bool IsEmpty() const { return m_v.empty(); }
  void SetSize(int size) { m_v.resize(size > 0 ? static_cast<size_t>(size) : 0); }
  void RemoveAll() { m_v.clear(); }
  const CString& GetAt(int i) const { return m_v.at(static_cast<size_t>(i)); }
  void SetAt(int i, const CString& s) { m_v.at(static_cast<size_t>(i)) = s; }
  CString& operator[](int i) { return m_v[static_cast<size_t>(i)]; }
  const CString& operator[](int i) const { return m_v[static_cast<size_t>(i)]; }
  int Add(const CString& s) { m_v.push_back(s); return GetSize() - 1; }
  void InsertAt(int i, const CString& s) {
    if (i < 0) i = 0;
    if (i > GetSize()) i = GetSize();
    m_v.insert(m_v.begin() + i, s);
  }
  void RemoveAt(int i, int count = 1) {
    if (i < 0 || i >= GetSize() || count <= 0) return;
    const int end = i + count > GetSize() ? GetSize() : i + count;
    m_v.erase(m_v.begin() + i, m_v.begin() + end);
  }

  std::vector<CString>& vec() { return m_v; }
  const std::vector<CString>& vec() const { return m_v; }

private:
  std::vector<CString> m_v;
};
