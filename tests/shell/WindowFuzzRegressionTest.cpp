// The window fuzz target's past findings, run as the target runs them: with
// the control, curve and table classes registered as the runtime registers
// them, each input of tests/fuzz/regressions/window is loaded as a
// user-window entry and drawn, whole and through a clip rectangle. Under the
// sanitizer build a finding that comes back stops the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/ByteStream.h"
#include "controls/CtrlSupport.h"
#include "curves/RegisterCurves.h"
#include "gdi/Dc.h"
#include "gdi/FontTextRenderer.h"
#include "gdi/Surface.h"
#include "gdi/TextRenderer.h"
#include "os/MessageBox.h"
#include "shell/UserDoc.h"
#include "tables/DrawAlm.h"
#include "tables/DrawGrid.h"

namespace {

namespace fs = std::filesystem;

fs::path RegressionDir() { return fs::path(VEXO_FIXTURES_DIR).parent_path() / "fuzz" / "regressions" / "window"; }

std::vector<fs::path> Inputs() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(RegressionDir()))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

CByteArray ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CByteArray array;
  array.vec().assign(bytes.begin(), bytes.end());
  return array;
}

TEST(WindowFuzzRegression, EveryPastFindingLoadsAndDraws) {
  SetMessageBoxBackend(nullptr);
  ASSERT_TRUE(RegisterControlClasses());
  ASSERT_TRUE(RegisterCurveClasses());
  ASSERT_TRUE(RegisterTableControls());
  ASSERT_TRUE(RegisterAlarmDisplay());
  ITextRenderer* previous = GetTextRenderer();
  SetTextRenderer(GetFontTextRenderer());
  const std::vector<fs::path> files = Inputs();
  ASSERT_FALSE(files.empty()) << RegressionDir();
  size_t loaded = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    CByteStream stream;
    stream.WriteBytes(ReadAll(file));
    stream.Finish().SetMode(0);
    C0DocUser doc;
    if (!doc.LoadFromStream(stream)) continue;
    ++loaded;
    CSurface surface(800, 600, 0x00FFFFFF);
    CDC dc(&surface);
    doc.DrawLayers(&dc, nullptr, nullptr, 1);
    dc.IntersectClipRect(100, 100, 300, 250);
    doc.DrawLayers(&dc, nullptr, nullptr, 1);
  }
  SetTextRenderer(previous);
  // The dial finding is a whole window: it loads, and so is drawn.
  EXPECT_GE(loaded, 1u);
}

}  // namespace
