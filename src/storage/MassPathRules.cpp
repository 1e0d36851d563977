/*
 * Decides whether a name or folder may be used, by splitting it into components and then checking
 * the bytes of each. Both passes step over a GBK lead byte together with the byte after it, so
 * they agree on which bytes stand alone.
 */
#include "storage/MassPathRules.h"

#include <string>
#include <vector>

#include "os/CString.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Components of a path split on single-byte separators only.
std::vector<std::string> Components(const std::string& s) {
  // Starting with one empty part keeps empty components: "a/" gives "a" and "", so IsSafeMassName
  // refuses it for having two parts.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // A lead byte at the very end has no partner and is treated as a single byte.
    if (IsGbkLeadByte(c) && i + 1 < s.size()) {
      parts.back() += s[i];
      parts.back() += s[++i];
    } else if (IsSeparator(s[i])) {
      parts.emplace_back();
    } else {
      parts.back() += s[i];
    }
  }
  return parts;
}

// No control byte and no ":" outside double-byte characters.
bool PlainBytes(const std::string& s, bool allowColon) {
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (IsGbkLeadByte(c) && i + 1 < s.size()) {
      ++i;
      continue;
    }
    if (IsControl(c)) return false;
    if (c == ':' && !allowColon) return false;
  }
  return true;
}

}  // namespace

bool IsSafeMassName(const CString& name) {
  const std::string& s = name.str();
  if (s.empty() || s == "." || s == "..") return false;
  const std::vector<std::string> parts = Components(s);
  if (parts.size() != 1) return false;
  return PlainBytes(s, false);
}

bool IsSafeMassFolder(const CString& folder) {
  const std::string& s = folder.str();
  if (s.empty()) return false;
  const std::vector<std::string> parts = Components(s);
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (p == "..") return false;
    // "C:/data" passes, its first part being exactly "C:"; "C:data" is one longer part, so its
    // colon fails PlainBytes.
    const bool drive = i == 0 && p.size() == 2 && p[1] == ':' &&
                       ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
    if (!drive && !PlainBytes(p, false)) return false;
  }
  return true;
}
