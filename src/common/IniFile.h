// CIniFile: a text configuration file of "[section]" headers and
// "key = value" lines, edited entirely in memory. Load reads the file as a
// list of trimmed, non-empty lines; getters and setters work on that list;
// Save writes the list back as a whole with CR LF line ends.
//
// Line kinds: a section header is a line of more than 2 characters that
// begins with "[" and ends with "]"; a key line is any other line with an
// "=" after at least one character (key before the first "=", value after
// it, both trimmed); other lines are kept as they are and match nothing.
// Section names match exactly, keys without regard to case.
//
// Lines longer than kMaxLineLength bytes are cut to their first
// kMaxLineLength bytes (never in the middle of a double-byte character); the
// rest of such a line is dropped, so it never turns into a line of its own.
#pragma once

#include <cstdint>
#include <string>

#include "os/CString.h"
#include "os/Collections.h"

class CFileException;

class CIniFile {
public:
  static constexpr int kMaxLineLength = 258;

  CIniFile();
  virtual ~CIniFile();

  // Clears the lines; false when the file does not exist or cannot be read.
  bool Load(const CString& path);
  // Writes every line followed by CR LF, creating or truncating the file;
  // false when the file could not be written (`error`, when given, then
  // tells why).
  bool Save(const CString& path, CFileException* error = nullptr) const;

  // Index of the first line equal to "[name]", or -1.
  int FindSection(const CString& name) const;
  // FindSection, appending "[name]" when absent; -1 only for an empty name.
  int GetOrAddSection(const CString& name);
  // Scans from line `first` to the next section header (or the end) for a
  // key line whose key equals `key` without regard to case; copies its value.
  int FindKey(int first, const CString& key, CString& value) const;
  bool IsSectionLine(int index) const;

  // Getters return false and leave the out value unchanged when the section
  // or the key is missing.
  bool GetString(const CString& section, const CString& key, CString& value) const;
  bool GetLong(const CString& section, const CString& key, std::int32_t& value) const;
  bool GetInt(const CString& section, const CString& key, int& value) const;
  bool GetFloat(const CString& section, const CString& key, float& value) const;

  // Setters replace the key's line or insert it directly after the section
  // header (adding the section at the end when needed); false only for an
  // empty section name.
  bool SetString(const CString& section, const CString& key, const CString& value);
  bool SetLong(const CString& section, const CString& key, std::int32_t value);
  bool SetDWord(const CString& section, const CString& key, std::uint32_t value);
  bool SetFloat(const CString& section, const CString& key, float value);

  const CStringArray& GetLines() const { return m_lines; }

private:
  bool FindValue(const CString& section, const CString& key, CString& value) const;
  bool SetLine(const CString& section, const CString& key, const CString& line);

  CString m_lineSeparator;
  CStringArray m_lines;
};

// Why a file that is there cannot give the settings it should hold: the
// system's reason when it cannot be opened, "it is not a file", or "it
// holds no line" (empty, or only zero bytes and blanks, as a write cut off
// leaves a file). Empty when the file is missing (its readers then take
// their defaults, as for a missing key) or holds lines.
std::string IniFileUnreadableReason(const CString& path);
