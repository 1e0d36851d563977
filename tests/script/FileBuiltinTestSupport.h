// A fixture for the file, ini, record-file, program and export built-ins:
// an engine over a fake data centre and object model with those families
// registered, a call frame to push arguments on, and a fresh temporary
// folder that the drive letters map to (so "C:\x" is <folder>/x).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>

#include "ScriptTestSupport.h"
#include "os/FileFaults.h"
#include "os/Path.h"
#include "script/ExportBuiltin.h"
#include "script/FileBuiltins.h"
#include "script/IniBuiltins.h"
#include "script/ProgramBuiltins.h"
#include "script/RecordFileBuiltins.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"
#include "support/ScopedTempDir.h"

// For a test of relative names: a program directory of its own and a
// working directory elsewhere, both given back at the end.
class ScopedProgramAndWorkingDirectory {
public:
  ScopedProgramAndWorkingDirectory()
      : m_program("vexo_program_"), m_working("vexo_cwd_"), m_before(std::filesystem::current_path()) {
    SetProgramDirectoryForTests(ToSystemPath(m_program.String()));
    std::filesystem::current_path(m_working.String());
  }
  ~ScopedProgramAndWorkingDirectory() {
    std::filesystem::current_path(m_before);
    SetProgramDirectoryForTests(CString());
  }
  ScopedProgramAndWorkingDirectory(const ScopedProgramAndWorkingDirectory&) = delete;
  ScopedProgramAndWorkingDirectory& operator=(const ScopedProgramAndWorkingDirectory&) = delete;
  std::string Program(const std::string& rel) const { return m_program.String() + "/" + rel; }
  std::string Working(const std::string& rel) const { return m_working.String() + "/" + rel; }

private:
  ScopedTempDir m_program;
  ScopedTempDir m_working;
  std::filesystem::path m_before;
};

class FileBuiltinTest : public ::testing::Test {
public:
  FileBuiltinTest() : engine(data, table, &model), frame{storage.Stack(), temps, resources, false} {
    RegisterFileBuiltins(table);
    RegisterIniBuiltins(table);
    g_bStopScripts = 0;
  }
  ~FileBuiltinTest() override { g_bStopScripts = 0; }

  void SetUp() override {
    m_temp = std::make_unique<ScopedTempDir>("vexo_fileblt_");
    root = m_temp->String();
    SetDriveRoot(root);
  }
  void TearDown() override {
    ClearFileFaults();
    SetDriveRoot("");
    m_temp.reset();
  }

  // --- the disk -------------------------------------------------------------
  std::string Native(const std::string& rel) const { return root + "/" + rel; }
  void Write(const std::string& rel, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(Native(rel)).parent_path());
    std::ofstream(Native(rel), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& rel) const {
    std::ifstream in(Native(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& rel) const { return std::filesystem::exists(Native(rel)); }

  // --- arguments ------------------------------------------------------------
  FileBuiltinTest& Text(const std::string& s) {
    frame.stack.PushString(temps.New(CString(s)));
    return *this;
  }
  FileBuiltinTest& Int(std::int32_t v) {
    frame.stack.PushInt(v);
    return *this;
  }
  FileBuiltinTest& Float(float f) {
    frame.stack.PushFloat(f);
    return *this;
  }
  // An output argument: the variable's value cell and its path; the
  // variable is made in the object model with the given type.
  FileBuiltinTest& Out(const std::string& name, int type = SCRIPT_PROP_TEXT) {
    if (!model.properties.count(name)) model.properties[name] = FakeObjectModel::Property{type, 0.0f, 0, CString()};
    frame.stack.PushInt(12345);
    CByteArray path;
    for (char c : name) path.Add(static_cast<BYTE>(c));
    frame.stack.PushObjectPath(path);
    return *this;
  }
  const FakeObjectModel::Property& Var(const std::string& name) { return model.properties.at(name); }

  // Calls built-in n; the stack must then hold exactly its one result.
  void Call(std::int32_t n) {
    ASSERT_EQ(BUILTIN_DONE, engine.CallBuiltin(SCRIPT_BUILTIN_BASE + static_cast<std::uint32_t>(n), frame)) << n;
    ASSERT_EQ(1, frame.stack.GetDepth()) << "built-in " << n << " must leave one cell";
    ASSERT_FALSE(frame.stack.HasFault());
  }
  std::int32_t CallInt(std::int32_t n) {
    Call(n);
    CScriptValue c;
    frame.stack.Pop(c);
    EXPECT_TRUE(c.IsType(SCRIPT_VT_INT)) << "built-in " << n << " pushes an integer";
    return c.AsInt();
  }
  float CallFloat(std::int32_t n) {
    Call(n);
    CScriptValue c;
    frame.stack.Pop(c);
    EXPECT_TRUE(c.IsType(SCRIPT_VT_FLOAT)) << "built-in " << n << " pushes a float";
    return c.AsFloat();
  }

  FakeScriptData data;
  FakeObjectModel model;
  CBuiltinTable table;
  CScriptEngine engine;
  CStatementStack storage;
  CScriptTemps temps;
  CScriptRunResources resources;
  CScriptFrame frame;
  std::string root;
  std::unique_ptr<ScopedTempDir> m_temp;
};
