#include "os/CommandLine.h"

#include "os/CString.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Bytes of the character at i: 2 for a lead byte with its trail byte.
size_t CharAt(const std::string& s, size_t i) {
  return IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// The program: up to the closing quote when quoted, else up to a blank.
size_t ReadProgram(const std::string& s, size_t i, std::string& out) {
  if (s[i] == '"') {
    ++i;
    while (i < s.size() && s[i] != '"') {
      const size_t n = CharAt(s, i);
      out.append(s, i, n);
      i += n;
    }
    if (i < s.size()) ++i;  // the closing quote
    return i;
  }
  while (i < s.size() && !IsBlank(s[i])) {
    const size_t n = CharAt(s, i);
    out.append(s, i, n);
    i += n;
  }
  return i;
}

// One later argument, with the quote and backslash rules.
size_t ReadArgument(const std::string& s, size_t i, std::string& out) {
  bool quoted = false;
  while (i < s.size()) {
    const char c = s[i];
    if (!quoted && IsBlank(c)) break;
    if (c == '\\') {
      size_t backslashes = 0;
      while (i < s.size() && s[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < s.size() && s[i] == '"') {
        out.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          out += '"';
          ++i;
        }
        // An even count leaves the quote to be read as a quote.
      } else {
        out.append(backslashes, '\\');
      }
      continue;
    }
    if (c == '"') {
      if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
        out += '"';
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    const size_t n = CharAt(s, i);
    out.append(s, i, n);
    i += n;
  }
  return i;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> args;
  const std::string& s = commandLine;
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  if (i == s.size()) return args;
  std::string program;
  i = ReadProgram(s, i, program);
  args.push_back(std::move(program));
  for (;;) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i >= s.size()) break;
    std::string arg;
    i = ReadArgument(s, i, arg);
    args.push_back(std::move(arg));
  }
  return args;
}
