/*
 * Checks how [HostLink] keys, read from System.ini on disk or from a CIniFile in memory, change a
 * default-built CHostLinkSettings, and which bad values leave a default standing.
 */
#include <gtest/gtest.h>

#include "HostLinkTestSupport.h"
#include "common/IniFile.h"
#include "hostlink/HostLinkSettings.h"
#include "os/Socket.h"

using namespace hostlink_test;

TEST(HostLinkSettings, DefaultsServeTheLoopbackPeerOnly) {
  CHostLinkSettings s;
  EXPECT_EQ(s.bindAddress, "127.0.0.1");
  EXPECT_EQ(s.socketPort, 39211u);
  EXPECT_TRUE(s.IsPeerAllowed(kLoopbackIPv4));
  EXPECT_FALSE(s.IsPeerAllowed(0x7F000002));
  EXPECT_FALSE(s.IsPeerAllowed(0xC0A80001));
}

TEST(HostLinkSettings, ReadsTheHostLinkSectionOfSystemIni) {
  ScopedProgramDirectory dir;
  dir.WriteText("System.ini",
            "[HostLink]\r\nBindAddress = 0.0.0.0\r\nAllowedPeers = 192.168.1.5, 10.0.0.7;bogus\r\n"
            "MassStorageRoots = D:\\Hist ; \\srv\\data\r\nLocalChannel = link.sock\r\n");
  CHostLinkSettings s;
  // No path is passed: the file is found through the program directory that dir set up, so dir
  // must outlive this call.
  ASSERT_TRUE(LoadHostLinkSettings(s));
  EXPECT_EQ(s.bindAddress, "0.0.0.0");
  EXPECT_EQ(s.allowedPeers, std::vector<std::uint32_t>({0xC0A80105u, 0x0A000007u}));
  EXPECT_TRUE(s.IsPeerAllowed(0x0A000007u));
  EXPECT_FALSE(s.IsPeerAllowed(kLoopbackIPv4));  // a list replaces the default
  ASSERT_EQ(s.massStorageRoots.size(), 2u);
  EXPECT_EQ(s.massStorageRoots[0], "D:\\Hist");
  EXPECT_EQ(s.massStorageRoots[1], "\\srv\\data");
  EXPECT_EQ(s.localChannelName, "link.sock");
}

TEST(HostLinkSettings, AnyPeerOnlyWhenSaidSoAndBadAddressesKeepTheDefault) {
  CIniFile ini;
  ini.SetString("HostLink", "AllowedPeers", "*");
  ini.SetString("HostLink", "BindAddress", "not-an-address");
  CHostLinkSettings s;
  ReadHostLinkSettings(ini, s);
  EXPECT_TRUE(s.IsPeerAllowed(0xC0A80001));
  // The bad address falls back alone; the "*" read from the same section still applies.
  EXPECT_EQ(s.bindAddress, "127.0.0.1");
}

TEST(HostLinkSettings, PortIsAPlainDecimalUpTo65535) {
  const struct {
    const char* value;
    std::uint32_t port;
  } cases[] = {
      {"40000", 40000}, {" 0 ", 0}, {"65535", 65535},
      // Malformed values keep the default.
      {"65536", 39211}, {"-1", 39211}, {"12ab", 39211}, {"", 39211}, {"0x10", 39211}, {"999999", 39211},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    CIniFile ini;
    ini.SetString("HostLink", "Port", c.value);
    // Fresh for each case, so 39211 can only be the default and not a port left by an earlier
    // case.
    CHostLinkSettings s;
    ReadHostLinkSettings(ini, s);
    EXPECT_EQ(s.socketPort, c.port);
  }
}
