/*
 * Checks how command line options become run settings and how the port table of System.ini turns
 * COM names into device paths. The port tests write an ini file into a temporary directory, load
 * it into a CPortMap and query the result. The last one also installs the table in the serial
 * layer, which is shared state and has to be emptied again afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "os/CString.h"
#include "os/Encoding.h"
#include "os/Path.h"
#include "os/SerialPort.h"
#include "shell/RuntimeAppCommandLine.h"
#include "support/ScopedTempDir.h"

TEST(AppCommandLineTest, Cases) {
  const struct {
    const char* arg;
    const char* skin;
    // Expected values after parsing; an argument that is not understood leaves the defaults 0, 1,
    // 57600 and 1. Port 40 falls back to 1, and the baud rates 100 and 300000 both become 115200.
    int mode, port, baud, idle;
  } cases[] = {
      {"CN", "", 0, 1, 57600, 1},
      {"CE", "", 2, 1, 57600, 1},
      {"Ce", "", 2, 1, 57600, 1},
      {"CS:3,9600", "", 1, 3, 9600, 1},
      {"CS:40,9600", "", 1, 1, 9600, 1},
      {"CS:2", "", 1, 2, 57600, 1},
      {"CS:2,100", "", 1, 2, 115200, 1},
      {"CS:2,300000", "", 1, 2, 115200, 1},
      {"CX", "", 0, 1, 57600, 1},
      {"I:skin.ini/CE", "skin.ini", 2, 1, 57600, 1},
      {"Iskin.ini", "", 0, 1, 57600, 1},
      {"S:n", "", 0, 1, 57600, 0},
      {"S", "", 0, 1, 57600, 1},
      {"cs:3", "", 0, 1, 57600, 1},  // the option letter is case-sensitive
  };
  for (const auto& c : cases) {
    // A fresh object for each case keeps one argument's settings from leaking into the next.
    CRunCommandLineInfo info;
    info.ParseParam(c.arg, true, true);
    EXPECT_TRUE(info.m_strSkinFile == c.skin) << c.arg;
    EXPECT_EQ(info.m_nLinkMode, c.mode) << c.arg;
    EXPECT_EQ(info.m_nSerialPort, c.port) << c.arg;
    EXPECT_EQ(info.m_nBaudRate, c.baud) << c.arg;
    EXPECT_EQ(info.m_nIdleDisplay, c.idle) << c.arg;
    EXPECT_EQ(info.m_nSocketPort, 39211);
  }
}

TEST(AppPortMapTest, ReadsNonBlankKeysAndMapsByName) {
  const ScopedTempDir temp("portmaptest");
  const std::string dir = temp.String();
  {
    // The enclosing block closes the stream, so the file is fully written before Load reads it.
    // The section name is stored in GBK.
    std::ofstream f(dir + "/System.ini");
    f << GbkFromUtf8("[串口映射表]").c_str() << "\r\nCOM1=/dev/ttyS0\r\nCOM3=   \r\nCOM256= /dev/ttyUSB9 \r\n"
      << "[Other]\r\nCOM2=/dev/nothere\r\n";
  }
  CPortMap map;
  EXPECT_FALSE(map.Load(ToSystemPath(dir + "/missing.ini")));
  EXPECT_EQ(map.Keys().GetSize(), 0);
  ASSERT_TRUE(map.Load(ToSystemPath(dir + "/System.ini")));
  // COM1 and COM256 remain: COM3 has a blank value and COM2 stands in another section.
  ASSERT_EQ(map.Keys().GetSize(), 2);
  EXPECT_TRUE(map.Values()[1] == "/dev/ttyUSB9");
  EXPECT_TRUE(map.MapPortName("com1") == "/dev/ttyS0");
  // A name without an entry comes back unchanged.
  EXPECT_TRUE(map.MapPortName("COM3") == "COM3");
  EXPECT_TRUE(map.MapPortName("COM2") == "COM2");
}

TEST(AppPortMapTest, GivesTheSerialLayerEachMappedPort) {
  const ScopedTempDir temp("portmaptest");
  const std::string dir = temp.String();
  {
    std::ofstream f(dir + "/System.ini", std::ios::binary);
    f << GbkFromUtf8("[串口映射表]").c_str() << "\r\nCOM1=/dev/ttyUSB0\r\nCOM2=com7\r\nCOM3=\r\n"
      << "COM4=" << GbkFromUtf8("/dev/串口4").c_str() << "\r\n";
  }
  CPortMap map;
  ASSERT_TRUE(map.Load(ToSystemPath(dir + "/System.ini")));
  // The empty COM3 is dropped, and the GBK value of COM4 comes out as UTF-8.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"COM1", "/dev/ttyUSB0"}, {"COM2", "com7"}, {"COM4", "/dev/串口4"}};
  EXPECT_EQ(map.ToSerialPortMap(), expected);

  // Installed, the table decides which device a port name opens.
  SetSerialPortMap(map.ToSerialPortMap());
  // COM2 maps to com7, which resolves further to /dev/ttyS6, since the device number is one below
  // the port number. COM3 and COM5 have no entry and follow the same rule directly.
  const struct {
    const char* name;
    const char* device;
  } cases[] = {
      {"\\\\.\\COM1", "/dev/ttyUSB0"}, {"com1", "/dev/ttyUSB0"}, {"COM2", "/dev/ttyS6"},
      {"COM3", "/dev/ttyS2"},          {"COM4", "/dev/串口4"},   {"COM5", "/dev/ttyS4"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveSerialDevice(c.name), c.device) << c.name;
  // Without this the installed table would still apply to later tests in the process.
  SetSerialPortMap({});
  EXPECT_EQ(ResolveSerialDevice("COM1"), "/dev/ttyS0");
}
