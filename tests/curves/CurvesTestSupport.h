// Shared by the tests of the curves folder: a program directory of its own
// under a temporary folder, a fake data centre for recipe groups, and the
// archive text form written by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>
#include <memory>

#include "curves/RecipeData.h"
#include "os/CString.h"
#include "os/Collections.h"
#include "os/Path.h"
#include "support/ByteBuilder.h"
#include "support/ScopedTempDir.h"

// A fresh program directory for each test, removed afterwards.
class CurvesDirTest : public ::testing::Test {
protected:
  // The folder has to exist before its path is copied to m_dir, and m_dir before it becomes the
  // program directory, since each step feeds the next.
  void SetUp() override {
    m_temp = std::make_unique<ScopedTempDir>("vexo-curves-");
    m_dir = m_temp->String();
    SetProgramDirectoryForTests(ToSystemPath(m_dir));
  }
  void TearDown() override {
    // The program directory is cleared before the folder is deleted, so it does not name a removed
    // folder between tests.
    SetProgramDirectoryForTests(CString());
    m_temp.reset();
  }
  std::string Native(const std::string& relative) const { return m_dir + "/" + relative; }
  // A file that cannot be opened gives an empty vector, the same as an empty file; ExistsNative
  // tells the two apart.
  std::vector<BYTE> ReadNative(const std::string& relative) const {
    std::ifstream in(Native(relative), std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteNative(const std::string& relative, const std::vector<BYTE>& bytes) const {
    // An output stream creates the file but not its folders, so the parents of a nested name such
    // as a/b.dat are made first.
    std::filesystem::create_directories(std::filesystem::path(Native(relative)).parent_path());
    std::ofstream out(Native(relative), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  bool ExistsNative(const std::string& relative) const { return std::filesystem::exists(Native(relative)); }

  std::string m_dir;
  std::unique_ptr<ScopedTempDir> m_temp;
};

// The archive text form: a one-byte length below 255, else 0xFF and a
// 16-bit length, then the bytes.
inline CTestBytes& ArStr(CTestBytes& b, const std::string& s) {
  // 254 is the last size that fits the short form, because 0xFF is the mark of the long one. 255
  // bytes give FF FF 00 and 300 bytes give FF 2C 01, low byte first. Only 16 bits of the length
  // are written, so s must not exceed 65535 bytes.
  if (s.size() < 255) {
    b.Byte(static_cast<BYTE>(s.size()));
  } else {
    b.Byte(0xFF).Byte(static_cast<BYTE>(s.size() & 0xFF)).Byte(static_cast<BYTE>(s.size() >> 8));
  }
  return b.Raw(s);
}

// Data objects by name (case ignored) with their values; every write is
// recorded.
class FakeRecipeData : public IRecipeData {
public:
  struct Object {
    std::int32_t type = 0;
    std::int32_t i = 0;
    float f = 0;
    CString s;
    std::vector<std::int32_t> members;
  };
  struct Delayed {
    std::int32_t seconds;
    std::int32_t id;
    std::string text;
  };

  // Ids are positions in m_names and start at 0, so 0 is a real object and lookups report failure
  // with negative numbers. A name added twice gets two ids, but Find returns the first.
  std::int32_t Add(const std::string& name, std::int32_t type) {
    const std::int32_t id = static_cast<std::int32_t>(m_names.size());
    m_names.push_back(name);
    Object o;
    o.type = type;
    m_objects[id] = o;
    return id;
  }
  // An unknown id throws std::out_of_range. The reference stays valid while more objects are
  // added, because map nodes do not move.
  Object& At(std::int32_t id) { return m_objects.at(id); }

  std::int32_t GetDataType(const CString& name) override {
    const std::int32_t id = Find(name);
    return id < 0 ? 0 : m_objects[id].type;
  }
  std::int32_t GetDataID(const CString& name, std::int32_t type) override {
    const std::int32_t id = Find(name);
    if (id < 0) return -1;
    // Type 0 accepts an object of any type. A known name with another type answers -2, an unknown
    // name -1.
    return type != 0 && type != m_objects[id].type ? -2 : id;
  }
  bool GetNameOfId(std::int32_t id, CString& name) override {
    if (!Valid(id)) return false;
    name = CString(m_names[static_cast<size_t>(id)].c_str());
    return true;
  }
  bool GetTypeOfId(std::int32_t id, std::int32_t& type) override {
    if (!Valid(id)) return false;
    type = m_objects[id].type;
    return true;
  }
  bool GetGroupMembers(std::int32_t id, std::vector<std::int32_t>& members) override {
    // Type -1 marks a group; a plain object is refused and members keeps its old content.
    if (!Valid(id) || m_objects[id].type != -1) return false;
    members = m_objects[id].members;
    return true;
  }
  // The comma expression assigns only after Valid has passed, so v is untouched when the call
  // fails.
  bool GetIntValue(std::int32_t id, std::int32_t& v) override { return Valid(id) && (v = m_objects[id].i, true); }
  bool GetFloatValue(std::int32_t id, float& v) override { return Valid(id) && (v = m_objects[id].f, true); }
  bool GetStringValue(std::int32_t id, CString& v) override { return Valid(id) && (v = m_objects[id].s, true); }
  void SetIntValue(std::int32_t id, std::int32_t v) override {
    if (Valid(id)) m_objects[id].i = v;
    // Counted even for an unknown id, so writes is the number of attempts, not of values changed.
    ++writes;
  }
  void SetFloatValue(std::int32_t id, float v) override {
    if (Valid(id)) m_objects[id].f = v;
    ++writes;
  }
  void SetStringValue(std::int32_t id, const CString& v) override {
    if (Valid(id)) m_objects[id].s = v;
    ++writes;
  }
  bool EvalExpression(const CByteArray& code, float& value) override {
    ++evaluations;
    // Empty code fails just as factorWorks = false does. The call is already counted by then, and
    // value stays as it was.
    if (code.IsEmpty() || !factorWorks) return false;
    value = factor;
    return true;
  }
  void AddDelayedAssignment(std::int32_t seconds, std::int32_t id, const CString& text) override {
    delayed.push_back({seconds, id, std::string(static_cast<const char*>(text))});
  }
  bool ReadProjectEntry(const CString& name, CByteArray& bytes) override {
    auto it = entries.find(std::string(static_cast<const char*>(name)));
    if (it == entries.end()) return false;
    bytes.vec() = it->second;
    // Only entries that were found count as reads.
    ++entryReads;
    return true;
  }

  float factor = 1.0f;
  bool factorWorks = true;
  int writes = 0;
  int evaluations = 0;
  int entryReads = 0;
  std::vector<Delayed> delayed;
  std::map<std::string, std::vector<BYTE>> entries;

private:
  bool Valid(std::int32_t id) const { return m_objects.count(id) != 0; }
  std::int32_t Find(const CString& name) const {
    for (size_t i = 0; i < m_names.size(); ++i)
      if (CString(m_names[i].c_str()).CompareNoCase(name) == 0) return static_cast<std::int32_t>(i);
    return -1;
  }
  std::vector<std::string> m_names;
  std::map<std::int32_t, Object> m_objects;
};
