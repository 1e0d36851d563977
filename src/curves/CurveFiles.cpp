#include "curves/CurveFiles.h"

#include <cstdio>

#include "os/Exceptions.h"
#include "os/File.h"
#include "os/FileSystem.h"
#include "os/Path.h"

CString GetRecipeFolder() { return GetProgramDirectory() + "\\data\\recipe"; }

CString GetPlanPicFolder() { return GetProgramDirectory() + "\\DATA\\PlanPic"; }

bool IsPlainFileName(const CString& name) {
  const int length = name.GetLength();
  if (length == 0) return false;
  if (name == "." || name == "..") return false;
  const char* p = name;
  for (int i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < length) {
      ++i;  // a GBK lead byte: its trail byte may be any value
      continue;
    }
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
  }
  return true;
}

FileReadResult ReadWholeFile(const CString& path, std::vector<std::uint8_t>& out) {
  out.clear();
  if (!FileExists(path)) return FileReadResult::kMissing;
  try {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return FileReadResult::kUnreadable;
    const std::uint64_t length = file.GetLength();
    if (length > 0x7FFFFFFFu) return FileReadResult::kUnreadable;
    out.resize(static_cast<size_t>(length));
    size_t done = 0;
    while (done < out.size()) {
      const unsigned got = file.Read(out.data() + done, static_cast<unsigned>(out.size() - done));
      if (got == 0) break;
      done += got;
    }
    if (done != out.size()) {
      out.clear();
      return FileReadResult::kUnreadable;
    }
    return FileReadResult::kRead;
  } catch (const CException&) {
    out.clear();
    return FileReadResult::kUnreadable;
  }
}

bool ReplaceFileWithBytes(const CString& path, const std::vector<std::uint8_t>& bytes) {
  const CString temporary = path + ".tmp";
  try {
    CFile file;
    if (!file.Open(temporary, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive)) return false;
    if (!bytes.empty()) file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    file.Flush();
    file.Close();
  } catch (const CException&) {
    DeleteFile(temporary);
    return false;
  }
  const std::string from = ToNativePath(temporary);
  const std::string to = ToNativePath(path);
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    DeleteFile(temporary);
    return false;
  }
  return true;
}
