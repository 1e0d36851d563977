/*
 * Turns a path named by the peer into a path below the program directory, or refuses it.
 * ResolvePeerFilePath splits the text into components, strips the program directory from an
 * absolute path, checks each remaining component and rebuilds the result from GetAppDirectory. The
 * last component is then matched against a list that GetRefusedFileNames builds afresh on each
 * call from fixed names, the settings and the running program's own name.
 */
#include "hostlink/HostLinkPaths.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "common/ShellServices.h"
#include "os/Encoding.h"
#include "os/Path.h"
#include "hostlink/HostLinkSettings.h"
#include "common/InstanceLockName.h"
#include "storage/MassPathRules.h"
#include "storage/StorageDisk.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Components between separators, split on whole GBK characters; empty ones
// dropped.
std::vector<CString> SplitComponents(const std::string& s) {
  std::vector<CString> parts;
  std::string cur;
  for (size_t i = 0; i < s.size(); ++i) {
    // A GBK trail byte can be 0x5C, the code of the backslash, so both bytes are copied together;
    // otherwise such a character would split a name in two.
    if (IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
      cur += s[i];
      cur += s[++i];
    } else if (IsSeparator(s[i])) {
      if (!cur.empty()) parts.emplace_back(cur);
      cur.clear();
    } else {
      cur += s[i];
    }
  }
  if (!cur.empty()) parts.emplace_back(cur);
  return parts;
}

// The name of the running program file, in GBK; empty when unknown.
CString ProgramFileName() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return CString();
  return CString(Utf8ToGbk(exe.filename().string()));
}

}  // namespace

std::vector<CString> GetRefusedFileNames(const CHostLinkSettings& settings) {
  std::vector<CString> names = {CStorageDisk::GetDiskFileName(0), CStorageDisk::GetDiskFileName(1), "VexoE.ini",
                                "System.ini", kInstanceLockFileName, settings.localChannelName};
  const CString program = ProgramFileName();
  if (!program.IsEmpty()) names.push_back(program);
  return names;
}

bool IsRefusedFileName(const CString& name, const CHostLinkSettings& settings) {
  for (const CString& refused : GetRefusedFileNames(settings)) {
    if (!refused.IsEmpty() && name.CompareNoCase(refused) == 0) return true;
  }
  return false;
}

bool IsDriverFileName(const CString& name) {
  return name.GetLength() > 4 && name.Right(4).CompareNoCase(".DRV") == 0;
}

bool ResolvePeerFilePath(const CString& peerPath, const CHostLinkSettings& settings, CString& out) {
  const std::string& s = peerPath.str();
  if (s.empty()) return false;
  std::vector<CString> parts = SplitComponents(s);
  if (IsSeparator(s[0])) {
    // Absolute: only below the program directory.
    const std::vector<CString> base = SplitComponents(GetAppDirectory().str());
    // With a program directory of two components, "/opt/vexo" is refused because it is the
    // directory itself, while "/opt/vexo/a/b" leaves a and b after the erase.
    if (parts.size() <= base.size()) return false;
    for (size_t i = 0; i < base.size(); ++i) {
      if (parts[i].CompareNoCase(base[i]) != 0) return false;
    }
    parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(base.size()));
  }
  if (parts.empty()) return false;
  CString path = GetAppDirectory();
  for (const CString& part : parts) {
    // A plain component: no "." or "..", no ":" (so no drive), no control
    // character.
    if (!IsSafeMassName(part)) return false;
    path += "\\";
    path += part;
  }
  // Only the last component is compared, in whatever folder it lies, so "sub\System.ini" is
  // refused too; out is still untouched at this point.
  if (IsRefusedFileName(parts.back(), settings)) return false;
  out = path;
  return true;
}
