/*
 * Drives CDevDllModule with real driver libraries from the fixture's Drivers folder. The fixture
 * loads a small device from a stream and hands it with a settings blob to each module it makes.
 * Calls go through the module's entry points into the test driver; the tests steer that driver
 * through control and read from record what it received. Leaving a driver happens when the module
 * is destroyed, and that is when changed settings can come back into the blob.
 */
#include "devices/DevDllModule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "devices/DevObj.h"
#include "devices/DevTestStreams.h"
#include "devices/DriverDirFixture.h"
#include "support/DeviceStreamBuilder.h"

namespace {

// Adds nothing to CDevObj; it gives the module a device to describe in its context.
class CPlainDev : public CDevObj {};

class DevDllModuleTest : public DriverDirTest {
protected:
  void SetUp() override {
    DriverDirTest::SetUp();
    TestDeviceBase base;
    base.name = "Pump";
    base.description = "north";
    base.period = 250;
    CDevFactory factory;
    CDevLoadContext context(factory);
    auto in = Reading(base.Bytes());
    ASSERT_TRUE(device.LoadStream(*in, context));
    // Two 32-bit words, 8 bytes; the driver later reports this length and the first word.
    blob = CTestBytes().I32(0x1234).I32(9).Array();
  }
  // The module works on the fixture's blob itself and can write to it on destruction, so blob and
  // device have to outlive the module.
  std::unique_ptr<CDevDllModule> Make(const CString& name) {
    return std::make_unique<CDevDllModule>(name, device, blob);
  }
  CPlainDev device;
  CByteArray blob;
};

// Where a driver name leads: always into the program directory's "Drivers"
// folder, by the name's last component.
TEST_F(DevDllModuleTest, DriverNamesLoadOnlyFromTheDriversFolder) {
  const CString drivers = GetProgramDirectory() + "\\Drivers\\";
  struct Case {
    const char* name;
    const char* path;  // after the Drivers folder; empty: nothing is loaded
    bool loads;
  };
  const Case cases[] = {
      {"TESTDRIVER.DRV", "TESTDRIVER.DRV", true},
      {"testdriver.drv", "testdriver.drv", true},
      {"D:\\nowhere\\at\\all\\TestDriver.drv", "TestDriver.drv", true},
      {"..\\..\\TESTDRIVER.DRV", "TESTDRIVER.DRV", true},
      {"missing.drv", "missing.drv", false},
      {"", "", false},
      {"Drivers\\..", "", false},
      {"a\\.", "", false},
  };
  for (const Case& c : cases) {
    // DriverPath works on the name alone: missing.drv gets a path though no such file exists. A
    // last component of . or .., or an empty name, gives an empty path.
    const CString expected = *c.path != '\0' ? drivers + c.path : CString();
    EXPECT_EQ(expected, CDevDllModule::DriverPath(c.name)) << c.name;
    EXPECT_EQ(c.loads, Make(c.name)->IsLoaded()) << c.name;
  }
}

TEST_F(DevDllModuleTest, ALibraryOutsideTheDriversFolderIsNotLoaded) {
  // The build's own copy, named by its full path, is not a driver of the
  // program directory.
  const std::string outside = std::string(VEXO_DEVICE_DRIVER_DIR) + "/testdriver.so";
  // Makes sure the refusal below is about the place, not about an absent file.
  ASSERT_TRUE(std::filesystem::exists(outside));
  EXPECT_FALSE(Make(ToSystemPath(outside))->IsLoaded());
  // Nor is a copy beside the program.
  std::filesystem::copy_file(Dir() + "/Drivers/" + kDriver, Dir() + "/BESIDE.DRV");
  EXPECT_FALSE(Make("BESIDE.DRV")->IsLoaded());
}

// A driver file cut short (as a power cut during its download leaves it)
// is never opened, since the load would end the process: the module tells
// its device why (the device says it once). The whole file loads as before.
TEST_F(DevDllModuleTest, ADriverFileCutShortIsRefusedAndTheModuleSaysWhy) {
  const std::string cut = Dir() + "/Drivers/CUT.DRV";
  std::filesystem::copy_file(Dir() + "/Drivers/" + kCollectOnly, cut);
  std::filesystem::resize_file(cut, 8192);
  auto refused = Make("CUT.DRV");
  EXPECT_FALSE(refused->IsLoaded());
  EXPECT_TRUE(refused->WasCutShort());
  EXPECT_NE(refused->GetLoadError().find("the file holds only 8192 bytes"), std::string::npos)
      << refused->GetLoadError();
  // The uncut source of the same file loads, so the refusal comes from the missing bytes.
  auto whole = Make(kCollectOnly);
  EXPECT_TRUE(whole->IsLoaded());
  EXPECT_FALSE(whole->WasCutShort());
}

TEST_F(DevDllModuleTest, ContextCarriesTheDeviceAndTheSettingsStream) {
  auto module = Make(kDriver);
  ASSERT_TRUE(module->IsLoaded());
  EXPECT_FALSE(module->SetName("other.drv")) << "renaming a loaded module is refused";
  VexoDriverContext& context = module->GetContext();
  EXPECT_STREQ("Pump", context.deviceName);
  EXPECT_STREQ("north", context.description);
  EXPECT_EQ(250, context.collectPeriod);
  EXPECT_EQ(0, context.reserved);
  EXPECT_EQ(&device, context.device);
  EXPECT_EQ(0, context.propertyBlobChanged);
  EXPECT_EQ(VEXO_DRIVER_ABI_VERSION, context.abiVersion);
  EXPECT_EQ(static_cast<intptr_t>(sizeof(VexoDriverContext)), context.contextSize);
  // The driver's own record has to agree with the context read above, down to the settings stream
  // of 8 bytes.
  EXPECT_EQ(0, module->InitDevRun());
  EXPECT_EQ(1, record->initCalls);
  EXPECT_STREQ("Pump", record->deviceName);
  EXPECT_EQ(250, record->collectPeriod);
  EXPECT_EQ(8, record->blobLength);
  EXPECT_EQ(0x1234, record->blobFirst);
}

// reset destroys the module, which calls the driver's exit. rewriteBlob lets the driver change the
// stream there, and flagBlob lets it mark the change; the module stores the stream only when it is
// marked. rewriteBlob stays set for the second half, so the flag is the one difference.
TEST_F(DevDllModuleTest, DriverLeftWithAChangedStreamStoresItsSettingsOnlyWithTheFlag) {
  control->rewriteBlob = 1;
  control->blobValue = 77;
  Make(kDriver).reset();
  EXPECT_EQ(1, record->exitCalls);
  EXPECT_EQ(CTestBytes().I32(0x1234).I32(9).Array(), blob) << "rewritten without the flag: kept";

  control->flagBlob = 1;
  Make(kDriver).reset();
  EXPECT_EQ(2, record->exitCalls);
  EXPECT_EQ(CTestBytes().I32(77).Array(), blob);
}

TEST_F(DevDllModuleTest, EntryPointsReceiveTheArraysInPlace) {
  auto module = Make(kDriver);
  control->collectResult = 4;
  control->deliver = 1;
  control->states[0] = 3;
  control->numbers[0] = 2.5;
  std::strcpy(control->texts[0], "on");
  // Channel 1 gets an answer prepared but enters with state 0, not asked, so its state must stay
  // 0.
  control->states[1] = 2;
  std::vector<std::int32_t> states{1, 0};
  std::vector<double> numbers{1.25, 8.0};
  std::vector<CString> texts{CString("a"), CString("b")};
  EXPECT_EQ(4, module->CollectDevData(states, numbers, texts));
  EXPECT_EQ(2, record->channelCount);
  EXPECT_EQ(1, record->inStates[0]);
  EXPECT_EQ(0, record->inStates[1]);
  EXPECT_DOUBLE_EQ(1.25, record->inNumbers[0]);
  EXPECT_STREQ("b", record->inTexts[1]);
  EXPECT_EQ((std::vector<std::int32_t>{3, 0}), states) << "only the asked channel is answered";
  EXPECT_DOUBLE_EQ(2.5, numbers[0]);
  EXPECT_DOUBLE_EQ(8.0, numbers[1]);
  EXPECT_EQ(CString("on"), texts[0]);

  control->ioResult = -7;
  EXPECT_EQ(-7, module->DevIOCtrl("VEXO_WRITE(1=2.000000)", numbers, texts));
  EXPECT_STREQ("VEXO_WRITE(1=2.000000)", record->command);
  EXPECT_DOUBLE_EQ(8.0, record->ioNumbers[1]);

  std::vector<CString> first{CString("one"), CString("two")};
  std::vector<CString> second{CString("x")};
  // The argument order is the reverse of the driver's: the second argument arrives as texts1, the
  // first as texts2.
  module->SetProperty(second, first);
  EXPECT_EQ(2, record->texts1Count);
  EXPECT_EQ(1, record->texts2Count);
  EXPECT_STREQ("one", record->texts1First);
  EXPECT_STREQ("x", record->texts2First);

  // Only the address of token travels through the call and is compared; there is no dispatch
  // object behind it.
  int token = 0;
  module->SetRunIDispatch(reinterpret_cast<IDispatchObject*>(&token));
  EXPECT_EQ(&token, record->dispatch);
}

// A driver that exports only the collection: the other calls answer 0 and
// a missing write entry point reports the write failed.
TEST_F(DevDllModuleTest, OnlyTheCollectionExported) {
  auto module = Make(kCollectOnly);
  ASSERT_TRUE(module->IsLoaded());
  EXPECT_TRUE(module->HasEntry(CDevDllModule::kCollectDevData));
  EXPECT_FALSE(module->HasEntry(CDevDllModule::kInitDevRun));
  std::vector<CString> texts(1);
  EXPECT_EQ(0, module->InitDevRun());
  EXPECT_EQ(0, module->SetProperty(texts, texts));
  EXPECT_EQ(0, module->SetRunIDispatch(nullptr));
  EXPECT_EQ(0, module->EditCustomProperty());
  std::vector<std::int32_t> states{1};
  std::vector<double> numbers{0.0};
  EXPECT_EQ(0, module->CollectDevData(states, numbers, texts));
  // The result 0 would also come from a missing entry, so the changed state and number prove that
  // the call reached the driver.
  EXPECT_EQ(3, states[0]);
  EXPECT_DOUBLE_EQ(7.0, numbers[0]);
  EXPECT_EQ(CDevDllModule::kMissingEntryResult, module->DevIOCtrl("x", numbers, texts));
}

TEST_F(DevDllModuleTest, EveryEntryPointIsLookedUpByItsName) {
  auto module = Make(kDriver);
  const CDevDllModule::Entry exported[] = {CDevDllModule::kSetProperty, CDevDllModule::kInitDevRun,
                                           CDevDllModule::kCollectDevData, CDevDllModule::kDevIOCtrl,
                                           CDevDllModule::kExitDevRun, CDevDllModule::kSetRunIDispatch};
  for (auto e : exported) EXPECT_TRUE(module->HasEntry(e)) << CDevDllModule::EntryName(e);
  // An entry the driver does not export, which rules out a HasEntry that answers true to whatever
  // is asked.
  EXPECT_FALSE(module->HasEntry(CDevDllModule::kGetDevInfo));
  EXPECT_STREQ("SvrGetProperty", CDevDllModule::EntryName(CDevDllModule::kGetProperty));
  EXPECT_STREQ("SvrReleaseSetIDispatch", CDevDllModule::EntryName(CDevDllModule::kReleaseSetIDispatch));
}

TEST(DriverSystemCallbackTest, OnlyTheHistoryCodeFillsTheSlot) {
  int marker = 0;
  void* slot = &marker;
  // The return value is -1 for both codes, so a caller learns only from the slot whether it was
  // filled.
  EXPECT_EQ(-1, DriverSystemCallback(0x2000, &slot));
  EXPECT_EQ(&marker, slot);
  EXPECT_EQ(-1, DriverSystemCallback(0x2001, &slot));
  EXPECT_NE(&marker, slot);
  EXPECT_NE(nullptr, slot);
}

}  // namespace
