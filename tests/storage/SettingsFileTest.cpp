// The settings file "VexoE.ini" when it is there but cannot give its
// settings: said on standard error, and the defaults are taken.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "os/Path.h"
#include "storage/StorageManager.h"
#include "support/ScopedProgramDirectory.h"

TEST(SettingsFile, AFileThatCannotGiveItsSettingsIsSaidAndTheDefaultsAreTaken) {
  const struct {
    const char* name;
    const char* content;  // nullptr: no file, a folder or a link, by the name
    size_t length;
    const char* says;  // "" for nothing said
  } cases[] = {
      {"missing", nullptr, 0, ""},
      {"settings", "[RootStorage]\r\nDBEXInfoSize = 4096\r\n", 36, ""},
      {"empty", "", 0, "it holds no line"},
      {"zero bytes only, as a cut write leaves it", "\0\0\0\0\0\0\0\0", 8, "it holds no line"},
      {"a folder", nullptr, 0, "it is not a file"},
      {"a link to itself", nullptr, 0, "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedProgramDirectory dir;
    const std::string file = dir.File("VexoE.ini");
    if (c.content != nullptr) {
      dir.WriteText("VexoE.ini", std::string(c.content, c.length));
    } else if (std::string(c.name) == "a folder") {
      std::filesystem::create_directory(file);
    } else if (std::string(c.name) != "missing") {
      std::filesystem::create_symlink(file, file);
    }
    testing::internal::CaptureStderr();
    SayUnreadableStorageSettings();
    const std::string said = testing::internal::GetCapturedStderr();
    if (*c.says == '\0') {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(said, "vexo_runtime: the settings file " + file + " cannot be read (" + c.says +
                          "): the run goes on with the default storage settings\n");
    }
    EXPECT_EQ(GetDBEXInfoSize(), std::string(c.name) == "settings" ? 4096 : CStorageManager::kDefaultInfoSize);
  }
}
