/*
 * Keeps a settings file as a flat list of lines and looks everything up by scanning that list,
 * with no separate index of sections or keys. Getters go through FindValue, which finds the header
 * and lets FindKey scan from the line after it; the text found is then converted by the helpers at
 * the top. Setters format a complete line and hand it to SetLine, which replaces or inserts it.
 * Edits reach the disk only through Save, and an insertion shifts the indexes of the lines behind
 * it.
 */
#include "common/IniFile.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "os/Exceptions.h"
#include "os/File.h"
#include "os/FileSystem.h"
#include "os/Path.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal integer as the C library's atol reads it: leading white space,
// an optional sign, the digits up to the first other character; 0 without
// digits. Values beyond the 32-bit range are clamped to it.
std::int32_t ParseDecimal(const char* p) {
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  std::int64_t value = 0;
  // One more than the largest int32, so that the magnitude of the smallest one survives until the
  // sign is applied: "-2147483648" comes out exactly, while "2147483648" is lowered to 2147483647
  // at the end.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; IsDigit(*p); ++p) {
    value = value * 10 + (*p - '0');
    // Clamping after each digit keeps the next multiplication by 10 far inside 64 bits, however
    // many digits follow.
    if (value > kLimit) value = kLimit;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) value = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

// The longest prefix of sign, digits, point and exponent, as a double; 0
// when there is none.
double ParseNumber(const char* p) {
  while (IsBlank(*p)) ++p;
  const char* start = p;
  if (*p == '+' || *p == '-') ++p;
  bool digits = false;
  while (IsDigit(*p)) { ++p; digits = true; }
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) { ++p; digits = true; }
  }
  if (!digits) return 0.0;
  if (*p == 'e' || *p == 'E') {
    // The exponent counts only when a digit follows it: "2e+3" gives 2000, while "1.5e" and
    // "1.5e+" give 1.5.
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    if (IsDigit(*q)) {
      while (IsDigit(*q)) ++q;
      p = q;
    }
  }
  // strtod sees only the scanned prefix, so forms it would accept by itself, such as hexadecimal,
  // are not read: "0x10" gives 0.
  const std::string prefix(start, p);
  return std::strtod(prefix.c_str(), nullptr);
}

// Narrowing that never leaves the float range (out-of-range doubles become
// the infinity of their sign instead of an undefined conversion).
float NarrowToFloat(double d) {
  if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
  if (d > FLT_MAX) return std::numeric_limits<float>::infinity();
  if (d < -FLT_MAX) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

// Cuts a raw line to the limit without splitting a double-byte character.
void LimitLine(std::string& line) {
  const size_t limit = static_cast<size_t>(CIniFile::kMaxLineLength);
  if (line.size() <= limit) return;
  // The walk has to start at the first byte, because whether a byte is a lead or a trail byte
  // depends on those before it. With 257 single bytes and then a lead byte, 257 + 2 exceeds 258
  // and the cut stays at 257.
  size_t cut = 0;
  while (cut < limit) {
    const size_t step = IsGbkLeadByte(static_cast<unsigned char>(line[cut])) ? 2 : 1;
    if (cut + step > limit) break;
    cut += step;
  }
  line.resize(cut);
}

// Position of the "=" that makes a key line, or -1.
int KeySeparator(const CString& line) {
  const int eq = line.Find('=');
  return eq > 0 ? eq : -1;
}

}  // namespace

CIniFile::CIniFile() : m_lineSeparator("\r\n") {}

CIniFile::~CIniFile() = default;

bool CIniFile::Load(const CString& path) {
  m_lines.RemoveAll();
  const std::string native = ToNativePath(path);
  std::error_code ec;
  // The error_code form makes a failed query return false instead of throwing. The old lines are
  // already gone here, so a failed Load leaves the list empty.
  if (!std::filesystem::is_regular_file(native, ec)) return false;
  std::ifstream in(native, std::ios::binary);
  if (!in) return false;
  std::string raw;
  while (std::getline(in, raw)) {
    // A C text ends at its first zero byte.
    const size_t zero = raw.find('\0');
    if (zero != std::string::npos) raw.resize(zero);
    // The limit applies to the raw line before trimming, so leading blanks and the CR that binary
    // mode leaves at the end count towards it.
    LimitLine(raw);
    CString line(std::move(raw));
    line.Trim();
    if (!line.IsEmpty()) m_lines.Add(line);
    raw.clear();
  }
  return true;
}

bool CIniFile::Save(const CString& path, CFileException* error) const {
  std::string text;
  for (const CString& line : m_lines.vec()) {
    text.append(line.c_str(), static_cast<size_t>(line.GetLength()));
    text.append("\r\n", 2);
  }
  CFile file;
  try {
    // A failed Open is reported by its return value and fills in the error itself; a
    // CFileException thrown inside the block is copied to the caller's object by the handler
    // below.
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, error)) return false;
    if (!text.empty()) file.Write(text.data(), static_cast<unsigned>(text.size()));
    file.Close();
  } catch (const CFileException& e) {
    file.Abort();
    if (error) *error = e;
    return false;
  }
  return true;
}

// The first match wins, so the lines under a second header of the same name are not reached by
// name.
int CIniFile::FindSection(const CString& name) const {
  const CString header = "[" + name + "]";
  for (int i = 0; i < m_lines.GetSize(); ++i) {
    if (m_lines[i] == header) return i;
  }
  return -1;
}

int CIniFile::GetOrAddSection(const CString& name) {
  // An empty name would add "[]", which IsSectionLine does not accept as a header, so the section
  // before it would run on through it.
  if (name.IsEmpty()) return -1;
  const int found = FindSection(name);
  if (found >= 0) return found;
  return m_lines.Add("[" + name + "]");
}

bool CIniFile::IsSectionLine(int index) const {
  if (index < 0 || index >= m_lines.GetSize()) return false;
  const CString& line = m_lines[index];
  // This test comes before the search for "=" in FindKey, so "[a] = [b]" is a header and not a key
  // line.
  return line.GetLength() > 2 && line[0] == '[' && line[line.GetLength() - 1] == ']';
}

int CIniFile::FindKey(int first, const CString& key, CString& value) const {
  // Callers pass the line after the header; starting on the header itself would end the scan at
  // once.
  if (first < 0) first = 0;
  for (int i = first; i < m_lines.GetSize(); ++i) {
    if (IsSectionLine(i)) break;
    const CString& line = m_lines[i];
    const int eq = KeySeparator(line);
    if (eq < 0) continue;
    CString lineKey = line.Left(eq);
    lineKey.Trim();
    if (lineKey.CompareNoCase(key) != 0) continue;
    // Only the first "=" separates, so "a = b=c" has the value "b=c". A key with nothing after the
    // "=" is found, with an empty value.
    value = line.Mid(eq + 1);
    value.Trim();
    return i;
  }
  return -1;
}

bool CIniFile::FindValue(const CString& section, const CString& key, CString& value) const {
  const int header = FindSection(section);
  if (header < 0) return false;
  return FindKey(header + 1, key, value) >= 0;
}

bool CIniFile::GetString(const CString& section, const CString& key, CString& value) const {
  CString found;
  if (!FindValue(section, key, found)) return false;
  value = found;
  return true;
}

bool CIniFile::GetLong(const CString& section, const CString& key, std::int32_t& value) const {
  CString found;
  if (!FindValue(section, key, found)) return false;
  // A key that is present but has no leading number gives 0 and true, so the caller's default is
  // overwritten.
  value = ParseDecimal(found.c_str());
  return true;
}

bool CIniFile::GetInt(const CString& section, const CString& key, int& value) const {
  CString found;
  if (!FindValue(section, key, found)) return false;
  value = ParseDecimal(found.c_str());
  return true;
}

bool CIniFile::GetFloat(const CString& section, const CString& key, float& value) const {
  CString found;
  if (!FindValue(section, key, found)) return false;
  value = NarrowToFloat(ParseNumber(found.c_str()));
  return true;
}

// Replaces the first line with that key, which is the one the getters read. New keys go directly
// below the header, so adding a and then b leaves b above a.
bool CIniFile::SetLine(const CString& section, const CString& key, const CString& line) {
  const int header = GetOrAddSection(section);
  if (header < 0) return false;
  CString ignored;
  const int existing = FindKey(header + 1, key, ignored);
  if (existing >= 0) {
    m_lines[existing] = line;
  } else {
    m_lines.InsertAt(header + 1, line);
  }
  return true;
}

bool CIniFile::SetString(const CString& section, const CString& key, const CString& value) {
  CString line;
  line.Format("%s = %s", key.c_str(), value.c_str());
  return SetLine(section, key, line);
}

bool CIniFile::SetLong(const CString& section, const CString& key, std::int32_t value) {
  CString line;
  line.Format("%s = %d", key.c_str(), value);
  return SetLine(section, key, line);
}

bool CIniFile::SetDWord(const CString& section, const CString& key, std::uint32_t value) {
  CString line;
  // Values above 2147483647 are written as negative numbers: 4294967295 becomes -1. GetLong reads
  // that back with the same 32 bits, whereas the unsigned text would be clamped.
  line.Format("%s = %d", key.c_str(), static_cast<std::int32_t>(value));
  return SetLine(section, key, line);
}

bool CIniFile::SetFloat(const CString& section, const CString& key, float value) {
  CString line;
  // Six decimals are kept, so 1.5 is stored as 1.500000 and 0.0000001 reads back as 0.
  line.Format("%s = %f", key.c_str(), static_cast<double>(value));
  return SetLine(section, key, line);
}

std::string IniFileUnreadableReason(const CString& path) {
  // Only opened and looked at here: what a settings file holds is far below
  // this, and a larger file is read by its readers as it is.
  constexpr std::size_t kLookedAt = 1u << 20;
  std::vector<BYTE> bytes;
  switch (ReadRegularFile(path, kLookedAt, bytes)) {
    case ReadWholeFileStatus::missing:
    case ReadWholeFileStatus::tooLarge:
      return std::string();
    case ReadWholeFileStatus::notRegular:
      return "it is not a file";
    case ReadWholeFileStatus::failed:
      // errno must still be the one left by ReadRegularFile, so no other call may come between.
      return std::strerror(errno);
    case ReadWholeFileStatus::ok:
      break;
  }
  CIniFile ini;
  if (!ini.Load(path)) return "it cannot be opened";
  return ini.GetLines().IsEmpty() ? "it holds no line" : std::string();
}
