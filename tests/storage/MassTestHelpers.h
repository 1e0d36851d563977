// Shared pieces of the mass-storage tests: a temporary drive root, an
// in-memory index store, a fake data centre, and byte builders for
// hand-written records, pages and index entries.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>
#include <memory>

#include "support/ByteBuilder.h"
#include "os/Clock.h"
#include "os/Collections.h"
#include "os/CString.h"
#include "os/FileFaults.h"
#include "os/Path.h"
#include "os/ScopedTimeZone.h"
#include "os/Time.h"
#include "os/Variant.h"
#include "storage/MassDataCentre.h"
#include "storage/MassIndexStore.h"
#include "support/ScopedTempDir.h"

namespace masstest {

namespace fs = std::filesystem;

using Bytes = CTestBytes;

// A record of a group with one integer member: time, ms, value.
inline Bytes IntRecord(std::int32_t t, std::int32_t ms, std::int32_t value) {
  return Bytes().I32(t).I32(ms).I32(value);
}

// A page as it lies in a data file, from its record bytes.
inline Bytes Page(const std::vector<Bytes>& records, std::int32_t earliest, std::int32_t latest) {
  Bytes body;
  for (const Bytes& r : records) body.I32(static_cast<std::int32_t>(r.size())).Raw(r);
  const auto n = static_cast<std::int32_t>(body.size());
  return Bytes().I32(n).I32(n).I32(earliest).I32(latest).Raw(body).Fill('X', 8);
}

// The index entry store of disk 1, in memory.
class FakeIndexStore : public IMassIndexStore {
public:
  std::int32_t ReadIndexEntry(const CString& name, CByteArray& out) override {
    ++reads;
    auto it = entries.find(Key(name));
    if (it == entries.end()) return kNoEntry;
    out = it->second;
    return kDone;
  }
  std::int32_t WriteIndexEntry(const CString& name, const CByteArray& bytes) override {
    ++writes;
    if (failWrites || (room >= 0 && bytes.GetSize() > room)) return kNoSpace;
    entries[Key(name)] = bytes;
    return kDone;
  }
  void ReportIndexFull(const CString& group, int filesDeleted, bool written) override {
    reports.push_back({group.str(), filesDeleted, written});
  }
  std::int32_t DeleteIndexEntry(const CString& name) override {
    return entries.erase(Key(name)) ? kDone : kNoEntry;
  }
  static std::string Key(const CString& name) {
    CString upper(name);
    upper.MakeUpper();
    return upper.str();
  }
  bool Has(const char* name) const { return entries.count(Key(CString(name))) != 0; }
  const CByteArray& Get(const char* name) const { return entries.at(Key(CString(name))); }

  struct Report {
    std::string group;
    int filesDeleted;
    bool written;
  };
  std::map<std::string, CByteArray> entries;
  bool failWrites = false;
  // The largest entry that fits (-1: any); a larger one answers 5.
  int room = -1;
  std::vector<Report> reports;
  int reads = 0;
  int writes = 0;
};

// A data centre with one group "G" (id 0) and members given by the test.
class FakeDataCentre : public IMassDataCentre {
public:
  struct Member {
    std::string name;
    std::int32_t type;
  };
  explicit FakeDataCentre(std::vector<Member> members, std::string group = "G")
      : m_group(std::move(group)), m_members(std::move(members)) {}

  std::int32_t FindDataIdAndType(const CString& name, std::int32_t& type) override {
    if (name.CompareNoCase(m_group.c_str()) != 0) return -1;
    type = -1;
    return 0;
  }
  std::int32_t GetGroupMembers(std::int32_t id, std::vector<std::int32_t>& ids) override {
    if (id != 0) return -1;
    ids.clear();
    for (size_t i = 0; i < m_members.size(); ++i) ids.push_back(static_cast<std::int32_t>(i + 1));
    return 0;
  }
  std::int32_t GetNameById(std::int32_t id, CString& name) override {
    if (id < 1 || id > static_cast<std::int32_t>(m_members.size())) return 0;
    name = CString(m_members[static_cast<size_t>(id - 1)].name);
    return 1;
  }
  std::int32_t GetTypeById(std::int32_t id, std::int32_t& type) override {
    if (id < 1 || id > static_cast<std::int32_t>(m_members.size())) return 2;
    type = m_members[static_cast<size_t>(id - 1)].type;
    return 0;
  }
  // The condition is a stand-in: its first byte names the member column
  // whose value must not be 0 (an integer column).
  std::int32_t EvalExpressionWithArgs(const CByteArray& code, float& value, const COleVariant* args,
                                      int count) override {
    ++evaluations;
    const int column = code.GetSize() > 0 ? code[0] : 0;
    if (column >= count) return 13;
    value = static_cast<float>(args[column].GetLong());
    return 0;
  }
  int evaluations = 0;

private:
  std::string m_group;
  std::vector<Member> m_members;
};

// Installs a data centre for one test.
class ScopedDataCentre {
public:
  explicit ScopedDataCentre(IMassDataCentre* centre) : m_previous(GetMassDataCentre()) { SetMassDataCentre(centre); }
  ~ScopedDataCentre() { SetMassDataCentre(m_previous); }
  ScopedDataCentre(const ScopedDataCentre&) = delete;
  ScopedDataCentre& operator=(const ScopedDataCentre&) = delete;

private:
  IMassDataCentre* m_previous;
};

// A fresh temporary folder that drive "C:" maps to, removed afterwards.
class MassDiskTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_temp = std::make_unique<ScopedTempDir>("vexo_mass_");
    m_root = m_temp->String();
    SetDriveRoot(m_root);
  }
  void TearDown() override {
    ClearFileFaults();
    SetDriveRoot("");
    m_temp.reset();
  }
  std::string Native(const std::string& rel) const { return m_root + "/" + rel; }
  std::vector<BYTE> ReadNative(const std::string& rel) const {
    std::ifstream in(Native(rel), std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
  }
  void WriteNative(const std::string& rel, const std::vector<BYTE>& bytes) const {
    fs::create_directories(fs::path(Native(rel)).parent_path());
    std::ofstream out(Native(rel), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The names of the files in a folder under the root, sorted.
  std::vector<std::string> FilesIn(const std::string& rel) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Native(rel), ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A data file of full length: the given pages from offset 0, the used
  // length words at the end.
  static std::vector<BYTE> DataFile(const Bytes& pages, std::int32_t used1, std::int32_t used2) {
    std::vector<BYTE> file(32776, 0);
    std::copy(pages.vec().begin(), pages.vec().end(), file.begin());
    std::memcpy(file.data() + 32768, &used2, 4);
    std::memcpy(file.data() + 32772, &used1, 4);
    return file;
  }

  std::string m_root;
  std::unique_ptr<ScopedTempDir> m_temp;
};

}  // namespace masstest
