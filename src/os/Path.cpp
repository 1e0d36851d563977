#include "os/Path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "os/CString.h"
#include "os/Encoding.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCaseAscii(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == '\0' || FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return b[i] == '\0';
}

bool NameExists(const std::string& native) {
  struct stat st;
  return ::lstat(native.c_str(), &st) == 0;
}

// Drops separators at the end of a GBK path; a trail byte 0x5C of the last
// character is part of that character and stays.
void StripTrailingSeparators(std::string& s) {
  size_t keep = 0;  // length up to the end of the last non-separator character
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
      keep = ++i + 1;
    } else if (!IsSeparator(s[i])) {
      keep = i + 1;
    }
  }
  s.resize(keep);
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The entry of `dir` whose name equals `name` without regard to ASCII case;
// the byte-wise smallest when several do, "" when none does. A folder that
// exists but cannot be read leaves its errno in *lookUpError.
std::string FindNoCase(const std::string& dir, const std::string& name, int* lookUpError) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) {
    if (lookUpError != nullptr && errno != ENOENT && errno != ENOTDIR) *lookUpError = errno;
    return {};
  }
  std::string best;
  while (const dirent* e = ::readdir(d)) {
    if (EqualNoCaseAscii(name, e->d_name) && (best.empty() || best.compare(e->d_name) > 0)) {
      best = e->d_name;
    }
  }
  ::closedir(d);
  return best;
}

// Components of a system path between separators, split on whole GBK
// characters so that a trail byte 0x5C never counts as "\". Empty
// components (doubled or trailing separators) are dropped.
std::vector<std::string> SplitComponents(const std::string& s, size_t from) {
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = from; i < s.size(); ++i) {
    const char c = s[i];
    if (IsGbkLeadByte(static_cast<unsigned char>(c)) && i + 1 < s.size()) {
      cur += c;
      cur += s[++i];
    } else if (IsSeparator(c)) {
      if (!cur.empty()) parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  return parts;
}

// The path's root and its components in UTF-8; answers the components
// joined to the root as written. The root is the drive root for a drive
// letter, "/" for a leading separator and `relativeBase` for any other name
// (a relative name of the project is the program directory's, as on the
// panel, never the working directory's); an empty path stays empty.
std::string WrittenForm(const std::string& path, const std::string& driveRoot, const std::string& relativeBase,
                        std::string& base, std::vector<std::string>& parts) {
  size_t from = 0;
  base.clear();
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
    base = driveRoot.empty() ? std::string("/") : driveRoot;
    from = 2;
  } else if (!path.empty() && IsSeparator(path[0])) {
    base = "/";
  } else if (!path.empty()) {
    base = relativeBase;
  }
  parts = SplitComponents(path, from);
  std::string whole = base;
  for (std::string& p : parts) {
    p = GbkToUtf8(p);
    whole = Join(whole, p);
  }
  return whole;
}

// The conversion itself, with the roots that drive letters and relative
// names stand for given.
std::string ConvertPath(const std::string& path, const std::string& driveRoot, const std::string& relativeBase,
                        int* lookUpError = nullptr) {
  std::string base;
  std::vector<std::string> parts;
  const std::string whole = WrittenForm(path, driveRoot, relativeBase, base, parts);
  // Fast path: the name exists as written (or there is nothing to look up).
  if (parts.empty() || NameExists(whole)) return whole;

  // Walk the components; each one that does not exist as written is looked
  // up without regard to case in its (existing) parent. Once a component is
  // missing altogether, nothing below it can exist: the rest is kept as is.
  std::string cur = base;
  bool parentExists = true;
  for (const std::string& p : parts) {
    std::string next = Join(cur, p);
    if (parentExists && !NameExists(next)) {
      const std::string match = FindNoCase(cur, p, lookUpError);
      if (match.empty()) {
        parentExists = false;
      } else {
        next = Join(cur, match);
      }
    }
    cur = std::move(next);
  }
  return cur;
}

std::string NormalizeRoot(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// Folder of the running program file as a POSIX path.
const std::string& ExecutableDirectoryNative() {
  static const std::string dir = [] {
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    std::string exe = n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string();
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) {
      char cwd[4096];
      return std::string(::getcwd(cwd, sizeof cwd) ? cwd : "/");
    }
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
  }();
  return dir;
}

}  // namespace

CString ToSystemPath(const std::string& native) {
  // Separators are replaced before the conversion: UTF-8 never has '/'
  // inside a character, GBK may have '\' as a trail byte.
  std::string s;
  size_t start = 0;
  while (start <= native.size()) {
    size_t slash = native.find('/', start);
    if (slash == std::string::npos) slash = native.size();
    if (start > 0) s += '\\';
    s += Utf8ToGbk(native.substr(start, slash - start));
    start = slash + 1;
  }
  StripTrailingSeparators(s);
  return CString(s);
}

namespace {

struct PathState {
  std::mutex mutex;
  std::string driveRoot;        // set explicitly; "" = follow the program directory
  bool programDirOverridden = false;
  CString programDirOverride;
  bool programRootValid = false;
  std::string programRoot;      // native form of the overridden program directory
};

PathState& State() {
  static PathState state;
  return state;
}

// The program directory as a POSIX path: the base of relative names.
std::string ProgramRootNative() {
  PathState& st = State();
  CString programDir;
  {
    std::lock_guard<std::mutex> lock(st.mutex);
    if (!st.programDirOverridden) return ExecutableDirectoryNative();
    if (st.programRootValid) return st.programRoot;
    programDir = st.programDirOverride;
  }
  // An overridden program directory is itself a system path: a drive letter
  // in it stands for the folder of the program file; a relative one is taken
  // as given.
  std::string root = NormalizeRoot(ConvertPath(programDir.str(), ExecutableDirectoryNative(), std::string()));
  std::lock_guard<std::mutex> lock(st.mutex);
  if (st.programDirOverridden && st.programDirOverride == programDir) {
    st.programRoot = root;
    st.programRootValid = true;
  }
  return root;
}

}  // namespace

std::string ToNativePath(const CString& path) {
  return ConvertPath(path.str(), GetDriveRoot(), ProgramRootNative());
}

std::string ToNativePath(const CString& path, int* lookUpError) {
  if (lookUpError != nullptr) *lookUpError = 0;
  return ConvertPath(path.str(), GetDriveRoot(), ProgramRootNative(), lookUpError);
}

int PathLookUpError(const CString& path) {
  int error = 0;
  ToNativePath(path, &error);
  return error;
}

std::string ToNativePathAsWritten(const CString& path) {
  std::string base;
  std::vector<std::string> parts;
  return WrittenForm(path.str(), GetDriveRoot(), ProgramRootNative(), base, parts);
}

void SetDriveRoot(const std::string& posixRoot) {
  PathState& st = State();
  std::lock_guard<std::mutex> lock(st.mutex);
  st.driveRoot = posixRoot.empty() ? std::string() : NormalizeRoot(posixRoot);
}

std::string GetDriveRoot() {
  {
    PathState& st = State();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (!st.driveRoot.empty()) return st.driveRoot;
  }
  // Without a root of their own, drive letters follow the program directory.
  return ProgramRootNative();
}

CString GetProgramDirectory() {
  PathState& st = State();
  {
    std::lock_guard<std::mutex> lock(st.mutex);
    if (st.programDirOverridden) return st.programDirOverride;
  }
  static const CString dir = ToSystemPath(ExecutableDirectoryNative());
  return dir;
}

void SetProgramDirectoryForTests(const CString& dir) {
  PathState& st = State();
  std::lock_guard<std::mutex> lock(st.mutex);
  st.programDirOverridden = !dir.IsEmpty();
  std::string s = dir.str();
  StripTrailingSeparators(s);
  st.programDirOverride = CString(s);
  st.programRootValid = false;
  st.programRoot.clear();
}

CString LastPathComponent(const CString& path) {
  const std::string& s = path.str();
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
      ++i;
    } else if (s[i] == '\\' || s[i] == '/') {
      start = i + 1;
    }
  }
  return CString(s.substr(start));
}
