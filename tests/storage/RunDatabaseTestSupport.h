// Shared pieces of the data-group store and run database tests: a fresh
// program directory on drive "C:" (a temporary folder), a free-space figure
// that the test sets, a data centre with several groups for the queries'
// columns, and builders of save records and group save records.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/ByteBuilder.h"
#include "os/Collections.h"
#include "os/CString.h"
#include "os/FileSystem.h"
#include "os/Messages.h"
#include "os/Path.h"
#include "os/ScopedTimeZone.h"
#include "os/Variant.h"
#include "storage/MassDataCentre.h"
#include "storage/MassTableDef.h"
#include "storage/RunDatabase.h"
#include "storage/RunDatabaseHost.h"
#include "storage/RunDatabaseMessages.h"
#include "storage/StorageDiskSet.h"
#include "support/ScopedTempDir.h"

namespace rundbtest {

namespace fs = std::filesystem;

using Bytes = CTestBytes;

// A member of a group: its name, its type (1 integer, 2 float, 3 string)
// and the value a record carries.
struct Member {
  std::string name;
  std::int32_t type;
};

inline CTableDefRec Definition(const std::string& group, const std::vector<Member>& members) {
  CTableDefRec d;
  d.name = CString(group);
  for (const Member& m : members) d.AddMember(CString(m.name), m.type, -1);
  return d;
}

// A save record of a group whose members are all strings.
inline CByteArray TextRecord(std::int32_t t, std::int32_t ms, const std::vector<std::string>& texts) {
  Bytes b;
  b.I32(t).I32(ms);
  for (const std::string& s : texts) b.Str(s);
  return b.Array();
}

// The free space of every drive, as the test sets it.
class FakeDiskSpace : public IDiskSpaceProvider {
public:
  FakeDiskSpace() { SetDiskSpaceProvider(this); }
  ~FakeDiskSpace() override { SetDiskSpaceProvider(nullptr); }
  bool Query(const std::string&, DiskSpace& out) override {
    ++queries;
    if (fail) return false;
    out.totalBytes = totalBytes;
    out.totalFreeBytes = freeBytes ? freeBytes() : totalBytes / 2;
    out.freeBytesAvailable = availableBytes ? availableBytes() : out.totalFreeBytes;
    return true;
  }
  std::uint64_t totalBytes = 2ull * 1024 * 1024 * 1024;
  std::function<std::uint64_t()> freeBytes;
  // The part of the free space this process may write into (all of it
  // when unset).
  std::function<std::uint64_t()> availableBytes;
  bool fail = false;
  int queries = 0;
};

// A data centre that knows several groups and their members.
class GroupsDataCentre : public IMassDataCentre {
public:
  void AddGroup(const std::string& group, const std::vector<Member>& members) {
    m_groups[Upper(group)] = m_ids.size();
    m_ids.push_back(members);
  }
  std::int32_t FindDataIdAndType(const CString& name, std::int32_t& type) override {
    auto it = m_groups.find(Upper(name.str()));
    if (it == m_groups.end()) return -1;
    type = -1;
    return static_cast<std::int32_t>(it->second) * 1000;
  }
  std::int32_t GetGroupMembers(std::int32_t id, std::vector<std::int32_t>& ids) override {
    const size_t group = static_cast<size_t>(id / 1000);
    if (id % 1000 != 0 || group >= m_ids.size()) return -1;
    ids.clear();
    for (size_t i = 0; i < m_ids[group].size(); ++i) ids.push_back(id + 1 + static_cast<std::int32_t>(i));
    return 0;
  }
  std::int32_t GetNameById(std::int32_t id, CString& name) override {
    const Member* m = Find(id);
    if (!m) return 0;
    name = CString(m->name);
    return 1;
  }
  std::int32_t GetTypeById(std::int32_t id, std::int32_t& type) override {
    const Member* m = Find(id);
    if (!m) return 2;
    type = m->type;
    return 0;
  }
  std::int32_t EvalExpressionWithArgs(const CByteArray&, float& value, const COleVariant*, int) override {
    value = 1.0f;
    return 0;
  }

private:
  static std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  const Member* Find(std::int32_t id) const {
    const size_t group = static_cast<size_t>(id / 1000);
    const int member = id % 1000 - 1;
    if (id < 0 || group >= m_ids.size() || member < 0 || static_cast<size_t>(member) >= m_ids[group].size()) {
      return nullptr;
    }
    return &m_ids[group][static_cast<size_t>(member)];
  }
  std::map<std::string, size_t> m_groups;
  std::vector<std::vector<Member>> m_ids;
};

// A temporary folder that drive "C:" maps to, with the program directory
// "C:\prog" inside it; the default mass-storage path is then "C:\prog\Data\".
class ProgramDirectoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_temp = std::make_unique<ScopedTempDir>("vexo_rundb_");
    m_root = m_temp->String();
    SetDriveRoot(m_root);
    fs::create_directories(m_root + "/prog");
    SetProgramDirectoryForTests(CString("C:\\prog"));
    SetMassDataCentre(&centre);
  }
  void TearDown() override {
    SetMassDataCentre(nullptr);
    SetProgramDirectoryForTests(CString());
    SetDriveRoot("");
    m_temp.reset();
  }
  std::string Native(const std::string& rel) const { return m_root + "/" + rel; }
  bool Exists(const std::string& rel) const { return fs::exists(Native(rel)); }
  void WriteSettings(const std::string& text) const {
    std::ofstream out(Native("prog/VexoE.ini"), std::ios::binary);
    out << text;
  }
  std::vector<BYTE> ReadNative(const std::string& rel) const {
    std::ifstream in(Native(rel), std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
  }
  // Data files of a group's folder under the default mass-storage path.
  size_t DataFileCount(const std::string& group) const {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Native("prog/Data/" + group), ec)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }

  ScopedTimeZone tz{kTzUtc};
  GroupsDataCentre centre;
  std::string m_root;
  std::unique_ptr<ScopedTempDir> m_temp;
};

// The data centre's side of a run database: a heap of group save records
// that counts what is still out (a record freed twice or never allocated
// fails the test), a fixed run clock and the object names by id.
class RecordHeapHost : public IRunDatabaseHost {
public:
  RecordHeapHost(std::int32_t seconds, std::int32_t milliseconds, std::vector<std::string> objectNames = {})
      : names(std::move(objectNames)), m_seconds(seconds), m_milliseconds(milliseconds) {}

  BYTE* Allocate(const std::vector<BYTE>& bytes) {
    auto block = std::make_unique<BYTE[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), block.get());
    BYTE* p = block.get();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocks[p] = std::move(block);
    return p;
  }
  void FreeSaveRecord(BYTE* record) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    EXPECT_EQ(1u, m_blocks.erase(record)) << "a record freed twice or never allocated";
    ++freed;
  }
  void GetRunClock(std::int32_t& seconds, std::int32_t& milliseconds) override {
    seconds = m_seconds;
    milliseconds = m_milliseconds;
  }
  bool GetObjectName(std::int32_t id, CString& name) override {
    if (id < 0 || static_cast<size_t>(id) >= names.size()) return false;
    name = CString(names[static_cast<size_t>(id)]);
    return true;
  }
  size_t Outstanding() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocks.size();
  }

  std::vector<std::string> names;
  int freed = 0;

private:
  std::int32_t m_seconds;
  std::int32_t m_milliseconds;
  std::mutex m_mutex;
  std::map<BYTE*, std::unique_ptr<BYTE[]>> m_blocks;
};

// The main window's storage requests while a run is active.
class StorageRequestWindow : public CMessageTarget {
public:
  StorageRequestWindow(CRunDatabase& db, CStorageDiskSet& set) : m_db(db), m_set(set) {}
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    LRESULT result = -1;
    HandleStorageRequest(&m_db, &m_set, StorageRequestState{true, true}, message, wParam, lParam, result);
    return result;
  }

private:
  CRunDatabase& m_db;
  CStorageDiskSet& m_set;
};

}  // namespace rundbtest
