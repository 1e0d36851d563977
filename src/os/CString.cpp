/*
 * Implements the text type over a std::string of bytes, where an offset counts bytes and a
 * character may take two. Searches, case changes, replacing, removing and reversing walk from
 * offset 0 with NextChar, because a byte seen alone does not tell whether it is a trail byte.
 * Slicing, Insert, Delete and the buffer calls work on plain bytes, so a caller must pass offsets
 * that lie on character boundaries to keep characters whole. Offsets out of range are clamped,
 * ignored or answered with an empty result.
 */
#include "os/CString.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Folds ASCII letters only, whatever the locale; bytes from 0x80 up pass unchanged.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Offset of the character boundary that follows position i.
size_t NextChar(const std::string& s, size_t i) {
  // A lead byte at the very end has no trail byte and counts as one. For the bytes 41 D6 D0 the
  // boundaries are 0, 1 and 3.
  if (IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) return i + 2;
  return i + 1;
}

}  // namespace

CString::CString(const char* text) : m_s(text ? text : "") {}

CString::CString(const char* bytes, int length) {
  if (bytes && length > 0) m_s.assign(bytes, static_cast<size_t>(length));
}

CString::CString(char ch, int repeat) {
  if (repeat > 0) m_s.assign(static_cast<size_t>(repeat), ch);
}

// The zero returned for a bad index looks the same as a stored zero byte; check GetLength where
// that matters.
char CString::GetAt(int index) const {
  if (index < 0 || index >= GetLength()) return '\0';
  return m_s[static_cast<size_t>(index)];
}

void CString::SetAt(int index, char ch) {
  if (index >= 0 && index < GetLength()) m_s[static_cast<size_t>(index)] = ch;
}

// With first past the end the count goes negative, which the two-argument form turns into an empty
// text.
CString CString::Mid(int first) const { return Mid(first, GetLength() - std::max(first, 0)); }

CString CString::Mid(int first, int count) const {
  if (first < 0) first = 0;
  if (count < 0) count = 0;
  if (first >= GetLength()) return CString();
  // Subtracting avoids the overflow that first + count could cause. Mid(2, 10) on "abcdef" gives
  // min(10, 4) = 4 bytes, "cdef".
  count = std::min(count, GetLength() - first);
  return CString(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Left(int count) const {
  if (count <= 0) return CString();
  return CString(m_s.substr(0, static_cast<size_t>(std::min(count, GetLength()))));
}

CString CString::Right(int count) const {
  if (count <= 0) return CString();
  count = std::min(count, GetLength());
  return CString(m_s.substr(static_cast<size_t>(GetLength() - count)));
}

int CString::Find(char ch, int start) const {
  if (start < 0) start = 0;
  // The walk begins at 0 even for a later start, since start itself may fall on a trail byte. In
  // the bytes D6 41 41, a search for 'A' returns 2, not 1.
  for (size_t i = 0; i < m_s.size(); i = NextChar(m_s, i)) {
    if (static_cast<int>(i) >= start && m_s[i] == ch) return static_cast<int>(i);
  }
  return -1;
}

int CString::Find(const char* sub, int start) const {
  if (!sub) return -1;
  if (start < 0) start = 0;
  const size_t n = std::strlen(sub);
  if (static_cast<size_t>(start) > m_s.size()) return -1;
  // The end position is included so that an empty sub can match there: on "ab" with start 2 the
  // result is 2.
  for (size_t i = 0; i <= m_s.size(); i = (i < m_s.size() ? NextChar(m_s, i) : i + 1)) {
    if (static_cast<int>(i) < start) continue;
    if (i + n > m_s.size()) break;
    if (m_s.compare(i, n, sub) == 0) return static_cast<int>(i);
  }
  return -1;
}

int CString::ReverseFind(char ch) const {
  int found = -1;
  for (size_t i = 0; i < m_s.size(); i = NextChar(m_s, i)) {
    if (m_s[i] == ch) found = static_cast<int>(i);
  }
  return found;
}

int CString::FindOneOf(const char* set) const {
  if (!set) return -1;
  for (size_t i = 0; i < m_s.size(); i = NextChar(m_s, i)) {
    // strchr also finds the set's own terminator, so a zero byte in the text must be ruled out
    // first.
    if (m_s[i] != '\0' && std::strchr(set, m_s[i])) return static_cast<int>(i);
  }
  return -1;
}

void CString::FormatV(const char* fmt, va_list args) {
  va_list copy;
  // The first vsnprintf uses up its argument list; the copy leaves args intact for the second
  // pass.
  va_copy(copy, args);
  char small[256];
  const int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) {
    m_s.clear();
    return;
  }
  // n excludes the terminator: 255 bytes still fit here, 256 need the larger buffer. The text
  // changes only after formatting, so an argument may point into this same string.
  if (static_cast<size_t>(n) < sizeof small) {
    m_s.assign(small, static_cast<size_t>(n));
    return;
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, args);
  m_s.assign(big.data(), static_cast<size_t>(n));
}

void CString::Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  FormatV(fmt, args);
  va_end(args);
}

void CString::AppendFormat(const char* fmt, ...) {
  // Formatting into a separate text keeps the current bytes valid while the arguments are read.
  CString tail;
  va_list args;
  va_start(args, fmt);
  tail.FormatV(fmt, args);
  va_end(args);
  m_s += tail.m_s;
}

CString& CString::TrimLeft() {
  size_t i = 0;
  while (i < m_s.size() && IsSpace(m_s[i])) ++i;
  m_s.erase(0, i);
  return *this;
}

// Cutting byte by byte is enough here: GBK trail bytes start at 0x40, above all the bytes that
// IsSpace accepts.
CString& CString::TrimRight() {
  while (!m_s.empty() && IsSpace(m_s.back())) m_s.pop_back();
  return *this;
}

CString& CString::Trim() { return TrimRight().TrimLeft(); }

// A zero ch makes an empty set, so nothing is trimmed.
CString& CString::TrimLeft(char ch) {
  const char set[2] = {ch, '\0'};
  return TrimLeft(set);
}

CString& CString::TrimRight(char ch) {
  const char set[2] = {ch, '\0'};
  return TrimRight(set);
}

CString& CString::TrimLeft(const char* set) {
  if (!set) return *this;
  size_t i = 0;
  while (i < m_s.size() && m_s[i] != '\0' && std::strchr(set, m_s[i])) ++i;
  m_s.erase(0, i);
  return *this;
}

CString& CString::TrimRight(const char* set) {
  if (!set) return *this;
  // Only whole characters are trimmed: find the last boundary whose character
  // is kept, so a trail byte equal to a set member is never cut off.
  size_t keepEnd = 0;
  for (size_t i = 0; i < m_s.size();) {
    const size_t next = NextChar(m_s, i);
    const bool single = next == i + 1;
    // With set "A", the bytes D6 41 41 keep the first two: the 41 at offset 1 belongs to the
    // character before it, the one at offset 2 is cut.
    if (!(single && m_s[i] != '\0' && std::strchr(set, m_s[i]))) keepEnd = next;
    i = next;
  }
  m_s.resize(keepEnd);
  return *this;
}

CString& CString::MakeUpper() {
  for (size_t i = 0; i < m_s.size();) {
    const size_t next = NextChar(m_s, i);
    if (next == i + 1) m_s[i] = AsciiUpper(m_s[i]);
    i = next;
  }
  return *this;
}

CString& CString::MakeLower() {
  for (size_t i = 0; i < m_s.size();) {
    const size_t next = NextChar(m_s, i);
    if (next == i + 1) m_s[i] = AsciiLower(m_s[i]);
    i = next;
  }
  return *this;
}

CString& CString::MakeReverse() {
  // Reverse by characters so that double-byte characters stay intact.
  std::string out;
  out.reserve(m_s.size());
  for (size_t i = 0; i < m_s.size();) {
    const size_t next = NextChar(m_s, i);
    // Each whole character goes in front of those already copied: 61 D6 D0 62 becomes 62 D6 D0 61.
    out.insert(0, m_s, i, next - i);
    i = next;
  }
  m_s.swap(out);
  return *this;
}

// Stops at the first zero byte, unlike == between two CString objects, which compares the full
// length. Null compares as empty text.
int CString::Compare(const char* other) const {
  const int r = std::strcmp(m_s.c_str(), other ? other : "");
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CompareNoCaseGbk(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  const auto* pa = reinterpret_cast<const unsigned char*>(a);
  const auto* pb = reinterpret_cast<const unsigned char*>(b);
  while (*pa && *pb) {
    // A lead byte just before the terminator is treated as a single byte, so the step of two
    // cannot jump over the end.
    if (IsGbkLeadByte(*pa) && pa[1] != 0) {
      // A double-byte character compares byte for byte, unfolded.
      if (pa[0] != pb[0]) return pa[0] < pb[0] ? -1 : 1;
      // pa[1] is not zero here, so if b ends after its lead byte the two differ and pb never
      // passes its terminator.
      if (pa[1] != pb[1]) return pa[1] < pb[1] ? -1 : 1;
      pa += 2;
      pb += 2;
      continue;
    }
    // Folding to lower case decides the order around the letters: '_' (0x5F) sorts before 'A',
    // which is compared as 0x61.
    const auto ca = static_cast<unsigned char>(AsciiLower(static_cast<char>(*pa)));
    const auto cb = static_cast<unsigned char>(AsciiLower(static_cast<char>(*pb)));
    if (ca != cb) return ca < cb ? -1 : 1;
    ++pa;
    ++pb;
  }
  // At least one text has ended. The shorter one sorts first: "ab" against "abc" gives -1.
  if (*pa == *pb) return 0;
  return *pa < *pb ? -1 : 1;
}

int CString::CompareNoCase(const char* other) const { return CompareNoCaseGbk(m_s.c_str(), other); }

int CString::Replace(char from, char to) {
  int count = 0;
  for (size_t i = 0; i < m_s.size(); i = NextChar(m_s, i)) {
    if (m_s[i] == from) {
      m_s[i] = to;
      ++count;
    }
  }
  return count;
}

int CString::Replace(const char* from, const char* to) {
  if (!from || !*from) return 0;
  if (!to) to = "";
  const size_t nf = std::strlen(from);
  std::string out;
  int count = 0;
  size_t i = 0;
  while (i < m_s.size()) {
    // Tested only at character boundaries, and the inserted text is not scanned again: "aaa" with
    // "aa" replaced by "b" gives "ba" and a count of 1.
    if (m_s.compare(i, nf, from) == 0) {
      out += to;
      i += nf;
      ++count;
    } else {
      const size_t next = NextChar(m_s, i);
      out.append(m_s, i, next - i);
      i = next;
    }
  }
  m_s.swap(out);
  return count;
}

int CString::Remove(char ch) {
  std::string out;
  int count = 0;
  for (size_t i = 0; i < m_s.size();) {
    const size_t next = NextChar(m_s, i);
    // Only single-byte characters can be removed; a double-byte one is copied whole even if one of
    // its bytes equals ch.
    if (next == i + 1 && m_s[i] == ch) {
      ++count;
    } else {
      out.append(m_s, i, next - i);
    }
    i = next;
  }
  m_s.swap(out);
  return count;
}

int CString::Insert(int index, char ch) {
  // A negative index inserts at the front, one past the end appends.
  index = std::clamp(index, 0, GetLength());
  m_s.insert(static_cast<size_t>(index), 1, ch);
  return GetLength();
}

int CString::Insert(int index, const char* text) {
  index = std::clamp(index, 0, GetLength());
  m_s.insert(static_cast<size_t>(index), text ? text : "");
  return GetLength();
}

int CString::Delete(int index, int count) {
  if (index < 0) index = 0;
  if (count > 0 && index < GetLength()) {
    // erase stops at the end of the text, so count may be larger than what is left.
    m_s.erase(static_cast<size_t>(index), static_cast<size_t>(count));
  }
  return GetLength();
}

char* CString::GetBuffer(int minLength) {
  // Only grows, filling with zero bytes. The pointer is good until the text is next resized or
  // reassigned, so ReleaseBuffer comes after the last write through it.
  if (minLength > GetLength()) m_s.resize(static_cast<size_t>(minLength), '\0');
  return &m_s[0];
}

void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    // Relies on a zero byte after the written text; without one the whole buffer length stays. A
    // newLength above the current size is ignored.
    m_s.resize(std::strlen(m_s.c_str()));
  } else if (static_cast<size_t>(newLength) <= m_s.size()) {
    m_s.resize(static_cast<size_t>(newLength));
  }
}

CString& CString::operator=(const char* text) {
  m_s = text ? text : "";
  return *this;
}

CString& CString::operator+=(const char* text) {
  if (text) m_s += text;
  return *this;
}
