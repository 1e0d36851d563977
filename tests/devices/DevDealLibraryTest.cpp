/*
 * Runs the library operation of CDevDealMethodHSDY against a real shared object copied into the
 * program directory's lib folder. Method builds the object, and Apply on channel 1 then tells by
 * its result whether the library's function ran: 6 comes from the function, 3.5 is channel 1's own
 * value handed back. IsLibraryLoaded separates a refused or missing library from a missing
 * function.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "devices/DevDealMethod.h"
#include "devices/DriverDirFixture.h"

namespace {

class DevDealLibraryTest : public DriverDirTest {
protected:
  void SetUp() override {
    DriverDirTest::SetUp();
    std::filesystem::create_directories(Dir() + "/lib");
    std::filesystem::copy_file(std::string(VEXO_DEVICE_DRIVER_DIR) + "/dealfunc.so", Dir() + "/lib/DEALFUNC.DLL");
  }
  std::unique_ptr<CDevDealMethodHSDY> Method(const CString& library, const CString& function) {
    auto m = std::make_unique<CDevDealMethodHSDY>();
    m->m_nOperation = CDevDealMethodHSDY::kLibraryOperation;
    m->m_inputs = {2, 0, 9};  // channel 9 lies outside the values
    m->m_strLibrary = library;
    m->m_strFunction = function;
    return m;
  }
};

// Inputs current[2] = 4 and current[0] = 1: weighted 4 * 1 + 1 * 2 = 6.
TEST_F(DevDealLibraryTest, TheNamedFunctionOfALibraryInsideTheProgramDirectoryGivesTheValue) {
  // The same build output that SetUp copies, so a refusal of this path comes from where the file
  // lies and not from its content.
  const std::string outside = ToSystemPath(std::string(VEXO_DEVICE_DRIVER_DIR) + "/dealfunc.so").str();
  struct Case {
    std::string library;
    const char* function;
    float expect;
    bool loaded;
  };
  const Case cases[] = {
      {"lib\\DEALFUNC.DLL", "WeightedSum", 6.0f, true},
      {"lib\\dealfunc.dll", "WeightedSum", 6.0f, true},
      {"C:\\lib\\DEALFUNC.DLL", "WeightedSum", 6.0f, true},
      {"lib\\DEALFUNC.DLL", "NoSuchFunction", 3.5f, true},
      {"lib\\MISSING.DLL", "WeightedSum", 3.5f, false},
      {"lib\\..\\..\\DEALFUNC.DLL", "WeightedSum", 3.5f, false},
      {outside, "WeightedSum", 3.5f, false},
      {"", "WeightedSum", 3.5f, false},
      {"lib\\DEALFUNC.DLL", "", 3.5f, false},
  };
  for (const Case& c : cases) {
    auto method = Method(CString(c.library), c.function);
    DealValues work{0.0f, 0.0f, 0.0f};
    DealValues current{1.0f, 3.5f, 4.0f};
    EXPECT_FLOAT_EQ(c.expect, method->Apply(work, current, 1)) << c.library << " " << c.function;
    EXPECT_EQ(c.loaded, method->IsLibraryLoaded()) << c.library;
  }
}

TEST_F(DevDealLibraryTest, ALibraryThatAppearsLaterIsLoadedOnTheNextUse) {
  auto method = Method("lib\\LATER.DLL", "WeightedSum");
  DealValues work{0.0f, 0.0f, 0.0f};
  DealValues current{1.0f, 3.5f, 4.0f};
  // The failed load must not be remembered: the second Apply goes through the same object and
  // finds the file copied in between.
  EXPECT_FLOAT_EQ(3.5f, method->Apply(work, current, 1));
  std::filesystem::copy_file(Dir() + "/lib/DEALFUNC.DLL", Dir() + "/lib/LATER.DLL");
  EXPECT_FLOAT_EQ(6.0f, method->Apply(work, current, 1));
}

}  // namespace
