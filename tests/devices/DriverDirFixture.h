// A fresh program directory per test with the C test drivers copied into
// its "Drivers" folder under the names the host link gives driver files,
// and a second handle on the copied test driver through which the test
// reads the driver's record and sets its answers.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <memory>

#include "devices/testdriver/testdriver.h"
#include "os/CString.h"
#include "os/DynamicLibrary.h"
#include "os/Path.h"
#include "support/ScopedTempDir.h"

class DriverDirTest : public ::testing::Test {
protected:
  static constexpr const char* kDriver = "TESTDRIVER.DRV";
  static constexpr const char* kCollectOnly = "COLLECTONLY.DRV";

  void SetUp() override {
    m_temp = std::make_unique<ScopedTempDir>("vexo-drivers-");
    m_dir = m_temp->String();
    std::filesystem::create_directories(m_dir + "/Drivers");
    const std::string from = VEXO_DEVICE_DRIVER_DIR;
    std::filesystem::copy_file(from + "/testdriver.so", m_dir + "/Drivers/" + kDriver);
    std::filesystem::copy_file(from + "/collectonly.so", m_dir + "/Drivers/" + kCollectOnly);
    SetProgramDirectoryForTests(ToSystemPath(m_dir));
    ASSERT_TRUE(m_driver.Load(ToSystemPath(m_dir + "/Drivers/" + kDriver))) << m_driver.LastError();
    using Reset = void (*)();
    auto reset = reinterpret_cast<Reset>(m_driver.Symbol("TestDriverReset"));
    ASSERT_NE(reset, nullptr);
    reset();
    using Controls = TestDriverControl* (*)();
    using Records = TestDriverRecord* (*)();
    control = reinterpret_cast<Controls>(m_driver.Symbol("TestDriverControls"))();
    record = reinterpret_cast<Records>(m_driver.Symbol("TestDriverRecords"))();
  }

  void TearDown() override {
    m_driver.Free();
    SetProgramDirectoryForTests(CString());
    m_temp.reset();
  }

  const std::string& Dir() const { return m_dir; }

  TestDriverControl* control = nullptr;
  TestDriverRecord* record = nullptr;

private:
  std::string m_dir;
  std::unique_ptr<ScopedTempDir> m_temp;
  CDynamicLibrary m_driver;
};
