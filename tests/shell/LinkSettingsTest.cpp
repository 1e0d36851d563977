/*
 * Feeds port offsets to the link environment through an ini object in memory and checks which
 * texts are accepted; blanks around the number do no harm.
 */
#include "shell/LinkSettings.h"

#include <gtest/gtest.h>

#include "common/IniFile.h"

namespace {

TEST(LinkSettings, UdpPortOffsetIsAPlainDecimalUpTo65000) {
  const struct {
    const char* value;
    std::int32_t offset;
  } cases[] = {
      {"40000", 40000}, {" 7 ", 7}, {"65000", 65000}, {"0", 0},
      // Malformed values keep 0.
      {"65001", 0}, {"-5", 0}, {"12ab", 0}, {"", 0}, {"0x10", 0}, {"999999", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    CIniFile ini;
    ini.SetString("Link", "UdpPortOffset", c.value);
    CShellLinkEnvironment environment;
    environment.Read(ini);
    EXPECT_EQ(c.offset, environment.GetUdpPortOffset());
  }
  CShellLinkEnvironment none;
  // A file that does not exist leaves the offset at 0.
  none.Load("\\no\\such\\dir\\System.ini");
  EXPECT_EQ(0, none.GetUdpPortOffset());
}

}  // namespace
