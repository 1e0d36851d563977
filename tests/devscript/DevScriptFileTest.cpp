// The whole-file built-ins of the device-script engine (110-112).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "DsTestOwner.h"
#include "os/Path.h"
#include "support/ScopedTempDir.h"

namespace {

// Runs each file built-in from a real script procedure and checks both its answer and the files
// left behind. SetUp maps the drive root to a fresh temporary directory, so a script's "C:\\a.txt"
// and the helpers' "a.txt" name the same file.
class DevScriptFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_temp = std::make_unique<ScopedTempDir>("vexo_dsfile_");
    m_root = m_temp->String();
    SetDriveRoot(m_root);
  }
  void TearDown() override {
    // The root is global state, so it is reset before its directory goes.
    SetDriveRoot("");
    m_temp.reset();
  }
  void Write(const std::string& name, const std::string& bytes) { std::ofstream(m_root + "/" + name) << bytes; }
  std::string Read(const std::string& name) {
    std::ifstream in(m_root + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(m_root + "/" + name); }

  // The texts are pushed in order, source first. Built-in 300 records the stack; a depth of 1
  // means the arguments were popped and one result pushed.
  std::int32_t Call(std::uint32_t n, std::initializer_list<const char*> texts) {
    DsTestOwner owner;
    DsCode c = DsCode::Procedure();
    for (const char* t : texts) c.Text(t);
    c.CALLB(n).CALLB(300).END();
    EXPECT_EQ(owner.Run(c), DEVSCRIPT_DONE);
    EXPECT_EQ(owner.Last().depth, 1);
    EXPECT_EQ(owner.Last().top.GetType(), SCRIPT_VT_INT);
    return owner.Last().top.AsInt();
  }

  std::string m_root;
  std::unique_ptr<ScopedTempDir> m_temp;
};

TEST_F(DevScriptFileTest, CopyDeleteAndMoveAnswerOneOrZero) {
  Write("a.txt", "new");
  Write("b.txt", "old");
  EXPECT_EQ(Call(110, {"C:\\a.txt", "C:\\b.txt"}), 1);
  EXPECT_EQ(Read("b.txt"), "new");  // the destination is replaced
  EXPECT_EQ(Call(110, {"C:\\none.txt", "C:\\c.txt"}), 0);
  EXPECT_EQ(Call(112, {"C:\\a.txt", "C:\\moved.txt"}), 1);
  EXPECT_FALSE(Exists("a.txt"));
  EXPECT_EQ(Read("moved.txt"), "new");
  EXPECT_EQ(Call(111, {"C:\\moved.txt"}), 1);
  // The same delete again finds no file and answers 0.
  EXPECT_EQ(Call(111, {"C:\\moved.txt"}), 0);
}

}  // namespace
