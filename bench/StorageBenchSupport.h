// Shared by the storage benchmarks: a data centre of one data group (id 0)
// whose members (ids 1 to n) are all floats named by a prefix and their
// number, and a temporary program directory on drive C: with a clock and the
// data centre installed for its lifetime.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "os/CString.h"
#include "os/Clock.h"
#include "os/Path.h"
#include "storage/MassDataCentre.h"

class FloatGroupCentre : public IMassDataCentre {
public:
  FloatGroupCentre(const char* group, int members, const char* prefix)
      : m_group(group), m_members(members), m_prefix(prefix) {}

  std::int32_t FindDataIdAndType(const CString& name, std::int32_t& type) override {
    if (name.CompareNoCase(m_group) != 0) return -1;
    type = -1;
    return 0;
  }
  std::int32_t GetGroupMembers(std::int32_t id, std::vector<std::int32_t>& ids) override {
    if (id != 0) return -1;
    ids.clear();
    for (int i = 1; i <= m_members; ++i) ids.push_back(i);
    return 0;
  }
  std::int32_t GetNameById(std::int32_t id, CString& name) override {
    name.Format("%s%d", m_prefix, id);
    return 1;
  }
  std::int32_t GetTypeById(std::int32_t, std::int32_t& type) override {
    type = 2;
    return 0;
  }
  std::int32_t EvalExpressionWithArgs(const CByteArray&, float&, const COleVariant*, int) override { return 1; }

private:
  CString m_group;
  int m_members;
  const char* m_prefix;
};

class ScopedBenchProgramDirectory {
public:
  // The folder is made under /var/tmp with the tag in its name, and removed
  // at the end; with an existing folder (one that another process made)
  // that folder is used and left in place.
  ScopedBenchProgramDirectory(const std::string& tag, IClock* clock, IMassDataCentre* centre,
                              const std::string& existing = std::string())
      : m_owned(existing.empty()) {
    if (m_owned) {
      std::string pattern = "/var/tmp/vexo_" + tag + "_XXXXXX";
      std::vector<char> tmpl(pattern.begin(), pattern.end());
      tmpl.push_back('\0');
      const char* made = ::mkdtemp(tmpl.data());
      root = made ? made : "";
    } else {
      root = existing;
    }
    std::filesystem::create_directories(root + "/prog");
    SetDriveRoot(root);
    SetProgramDirectoryForTests(CString("C:\\prog"));
    SetClockForTests(clock);
    SetMassDataCentre(centre);
  }
  ~ScopedBenchProgramDirectory() {
    SetMassDataCentre(nullptr);
    ResetClockForTests();
    SetProgramDirectoryForTests(CString());
    SetDriveRoot("");
    std::error_code ec;
    if (m_owned && !root.empty()) std::filesystem::remove_all(root, ec);
  }
  ScopedBenchProgramDirectory(const ScopedBenchProgramDirectory&) = delete;
  ScopedBenchProgramDirectory& operator=(const ScopedBenchProgramDirectory&) = delete;

  std::string root;

private:
  bool m_owned;
};
