/*
 * Pins the memory layout and constants that device drivers are built against, and the answers a
 * device gives when it overrides nothing. The layout tests compare offsets and sizes from the
 * headers with literal slot numbers, so a field that is moved, widened or inserted fails here and
 * not in a driver reading the wrong slot.
 */
#include "devices/DriverAbi.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "devices/DevObj.h"
#include "devices/DevPortParent.h"

namespace {

constexpr std::size_t kPointer = sizeof(void*);

// The context keeps the fields of the 32-bit record in their order, each one
// pointer wide, so a driver built from the header alone finds every field.
TEST(DriverAbiTest, ContextFieldsArePointerWideInTheRecordOrder) {
  // The slot is the expected offset counted in pointers, so one table serves every pointer width:
  // slot 5 means byte 20 with 4-byte pointers and byte 40 with 8-byte ones.
  struct Field {
    std::size_t offset;
    std::size_t slot;
    const char* name;
  };
  const Field fields[] = {
      {offsetof(VexoDriverContext, deviceName), 0, "device name"},
      {offsetof(VexoDriverContext, description), 1, "description"},
      {offsetof(VexoDriverContext, collectPeriod), 2, "collect period"},
      {offsetof(VexoDriverContext, propertyStream), 3, "property stream"},
      {offsetof(VexoDriverContext, reserved), 4, "reserved"},
      {offsetof(VexoDriverContext, portKind), 5, "port kind"},
      {offsetof(VexoDriverContext, portHandle), 6, "port handle"},
      {offsetof(VexoDriverContext, callback), 7, "callback"},
      {offsetof(VexoDriverContext, device), 8, "device"},
      {offsetof(VexoDriverContext, propertyBlobChanged), 9, "blob changed"},
      {offsetof(VexoDriverContext, abiVersion), 10, "version"},
      {offsetof(VexoDriverContext, contextSize), 11, "size"},
  };
  for (const Field& f : fields) EXPECT_EQ(f.slot * kPointer, f.offset) << f.name;
  // Twelve slots and nothing behind them: a field appended without a row above still changes this
  // size.
  EXPECT_EQ(12 * kPointer, sizeof(VexoDriverContext));
  EXPECT_EQ(1, VEXO_DRIVER_ABI_VERSION);
  EXPECT_EQ(2, VEXO_PORT_SERIAL);
  EXPECT_EQ(1, VEXO_PORT_TCPIP);
  EXPECT_EQ(0x2001, VEXO_CALLBACK_GROUP_HISTORY);
}

TEST(DriverAbiTest, ArrayViewsStartWithTheirItems) {
  EXPECT_EQ(0u, offsetof(VexoIntArray, items));
  EXPECT_EQ(kPointer, offsetof(VexoIntArray, count));
  EXPECT_EQ(0u, offsetof(VexoDoubleArray, items));
  EXPECT_EQ(kPointer, offsetof(VexoDoubleArray, count));
  // The size leads the record, so its place stays the same whatever calls follow it.
  EXPECT_EQ(0u, offsetof(VexoSocketCalls, size));
}

class CPlainDev : public CDevObj {};

// What the base answers for the operations only some devices fill in.
TEST(DriverAbiTest, BaseDeviceAnswersTheOptionalOperations) {
  CPlainDev device;
  struct CNoRequest : CDevRequest {} request;
  EXPECT_TRUE(device.ExecRequest(request));
  EXPECT_EQ(0, device.EditProperties());
  EXPECT_EQ(nullptr, device.GetIDispatch());
  EXPECT_EQ(nullptr, device.GetPortParent());
  device.PrepareRun();
  EXPECT_FALSE(device.IsRunning());
  EXPECT_EQ(0, device.GetChildCount());
}

}  // namespace
