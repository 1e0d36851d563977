#include "common/PathUtil.h"

#include <cstring>

#include "os/Collections.h"
#include "os/CString.h"
#include "os/FileSystem.h"

namespace {

bool IsDrive(const CString& text) {
  if (text.GetLength() != 2 || text[1] != ':') return false;
  const char c = text[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

CString GetBaseName(const CString& path) {
  // ReverseFind steps over double-byte characters: a trail byte 0x5C or
  // 0x2E is never taken for "\" or ".".
  const int slash = path.ReverseFind('\\');
  const CString name = path.Mid(slash + 1);
  const int dot = name.ReverseFind('.');
  return dot < 0 ? CString() : name.Left(dot);
}

CString GetFileNamePart(const CString& path) {
  const int slash = path.ReverseFind('\\');
  return slash < 0 ? path : path.Mid(slash + 1);
}

CString GetDirectoryPart(const CString& path) {
  const int slash = path.ReverseFind('\\');
  return slash < 0 ? CString() : path.Left(slash);
}

bool EnsureDirectory(const CString& path) {
  if (PathExists(path)) return true;
  return CreateDirectory(path);
}

bool MakeFullPath(const CString& path) {
  const std::string& s = path.str();
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
      ++i;  // a trail byte is never a separator
      continue;
    }
    if (s[i] != '\\') continue;
    // The text before a leading "\" or the one after the drive is no folder
    // that could be created.
    const CString before(s.substr(0, i));
    if (before.IsEmpty() || IsDrive(before)) continue;
    if (!EnsureDirectory(before)) return false;
  }
  return EnsureDirectory(path);
}

bool StringToByteArray(const CString& text, CByteArray& out) {
  const int n = text.GetLength();
  out.SetSize(n + 1);
  if (n > 0) std::memcpy(out.GetData(), text.c_str(), static_cast<size_t>(n));
  out[n] = 0;
  return true;
}

bool ByteArrayToString(CByteArray& bytes, CString& out) {
  if (bytes.IsEmpty()) {
    out.Empty();
    return true;
  }
  if (bytes[bytes.GetSize() - 1] != 0) bytes.Add(0);
  const char* data = reinterpret_cast<const char*>(bytes.GetData());
  out = CString(data, static_cast<int>(std::strlen(data)));
  return true;
}
