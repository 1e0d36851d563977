/*
 * Registers the link devices in a factory, creates one for each of three type ids and checks its
 * reported type, its base class and its defaults.
 */
#include "ports/LinkDevices.h"

#include <gtest/gtest.h>

#include "devices/DevObj.h"
#include "ports/DevCommBase.h"

namespace {

TEST(LinkDevices, FactoryMakesEachLinkByItsTypeId) {
  CDevFactory factory;
  EXPECT_TRUE(RegisterLinkDevices(factory));
  for (std::int32_t type : {33, 36, 37}) {
    auto device = factory.CreateDevice(type);
    ASSERT_NE(nullptr, device) << type;
    EXPECT_EQ(type, device->GetDevType());
    auto* link = dynamic_cast<CDevCommBase*>(device.get());
    ASSERT_NE(nullptr, link) << type;
    // Built with the defaults of the base: enabled, period 0.
    EXPECT_EQ(1, link->GetEnabled());
    EXPECT_EQ(0, link->GetCollectPeriod());
    EXPECT_NE(nullptr, link->GetIDispatch());
  }
  // An id that no class is registered for gives a null device.
  EXPECT_EQ(nullptr, factory.CreateDevice(34));
}

}  // namespace
