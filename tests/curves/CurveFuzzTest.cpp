// Damaged records of the three trend curves (real-time 0x502D, history
// 0x502E, set-point 0x503B), loaded and driven as a live window drives them
// (graphics/DrawEntryFuzz.h), and then as the run does: refreshed while the
// clock runs and the buffers sample, pressed, dragged, released and clicked
// at points across the object, and drawn again. Each record's counts, spans
// and rectangles take extreme values, so every walk over grid lines, labels
// or samples must stay bounded by what can show.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "HisPicRecords.h"
#include "PlanCurveRecord.h"
#include "controls/ControlHarness.h"
#include "controls/CtrlSupport.h"
#include "curves/CurveDocument.h"
#include "curves/DrawHisPic.h"
#include "curves/DrawPlanPicRun.h"
#include "curves/RegisterCurves.h"
#include "curves/RtCurveTestSupport.h"
#include "gdi/Dc.h"
#include "gdi/Surface.h"
#include "graphics/DrawEntryFuzz.h"
#include "os/MessageBox.h"
#include "os/Path.h"
#include "storage/HisQueryFakes.h"
#include "support/ScopedTempDir.h"

namespace {

// The object list of a live run-time window: its curves get sample buffers.
class LiveFuzzDocument final : public drawfuzz::FuzzDocument, public ICurveDocument {
public:
  LiveFuzzDocument(CDrawView* view, const CRunContext* run) : FuzzDocument(view, run) {}
  bool IsLiveCurveDocument() const override { return true; }
  std::int32_t TakeCurveNumber() override { return m_counter++; }

private:
  std::int32_t m_counter = 0;
};

class CurveFuzzTest : public rtcurve::PicRunTest {
protected:
  void SetUp() override {
    // The set-point curve writes its recipe file into the program directory
    // and draws its buttons with the program's icons from there (the icons
    // are read once per process: they must be the real ones).
    SetProgramDirectoryForTests(ToSystemPath(dir.String()));
    const std::filesystem::path resources =
        std::filesystem::path(VEXO_FIXTURES_DIR).parent_path().parent_path() / "resources" / "curves";
    const std::filesystem::path icons = std::filesystem::path(dir.String()) / "CurveIcons";
    std::filesystem::create_directories(icons);
    for (int id = 137; id <= 148; ++id) {
      const std::string name = std::to_string(id) + ".bmp";
      std::filesystem::copy_file(resources / name, icons / name);
    }
    EXPECT_TRUE(RegisterCurveClasses());
    GetHeadlessMessageBoxes().Reset();
    // One group for the history curve: a record a minute over the hour
    // before the fixed "now".
    auto& records = tables.AddTable("G1", {"Temp"}).records;
    for (int m = 0; m < 60; ++m) {
      hisq::FakeRecord r;
      r.time = hisq::Dt(2024, 3, 5, 11, m);
      r.values["Temp"] = COleVariant(static_cast<float>(m));
      records.push_back(r);
    }
  }
  void TearDown() override {
    GetHeadlessMessageBoxes().Reset();
    SetProgramDirectoryForTests(CString());
  }

  drawfuzz::Hooks Hooks() {
    drawfuzz::Hooks hooks;
    hooks.document = [this](CDrawView* view) {
      // The objects of the last record are gone: so are their buffers.
      registry.buffers.clear();
      registry.names.clear();
      return std::make_unique<LiveFuzzDocument>(view, &hostRun);
    };
    hooks.drive = [this](CDrawObj& obj, CDrawView* view) { DriveAsTheRun(obj, view); };
    return hooks;
  }

  void Fuzz(const char* name, const CTestBytes& record, std::uint32_t seed, int randomMutants) {
    drawfuzz::FuzzOneRecord(name, record, seed, randomMutants, Hooks());
  }

  // Refreshes while time passes, then works the mouse at the corners, the
  // centre and the bottom strip of the object, refreshing and drawing.
  void DriveAsTheRun(CDrawObj& obj, CDrawView* view) {
    if (auto* his = dynamic_cast<CDrawHisPic*>(&obj)) his->m_query.services.tables = &tables;
    CSurface surface(64, 48);
    CDC dc(&surface);
    for (int pass = 0; pass < 2; ++pass) {
      RunFor(500);
      obj.Update(view, kReasonRefresh);
    }
    CRect rc;
    obj.GetRect(&rc);
    const CRect n = rc.Normalized();
    const auto mid = [](LONG a, LONG b) {
      return static_cast<LONG>((static_cast<std::int64_t>(a) + b) / 2);
    };
    const POINT points[] = {{mid(n.left, n.right), mid(n.top, n.bottom)},
                            {mid(n.left, n.right), ClampedSum(n.bottom, -5)},
                            {ClampedSum(n.right, -1), ClampedSum(n.bottom, -1)}};
    for (const POINT& pt : points) {
      host.mouse = pt;
      obj.Update(view, kReasonPress);
      obj.OnMouseMove(view, MK_LBUTTON, pt.x, pt.y);
      obj.Update(view, kReasonRefresh);
      obj.Update(view, kReasonRelease);
      // The set-point curve's chooser zone opens a modal dialog that nobody
      // here would close.
      const auto* plan = dynamic_cast<const CDrawPlanPic_Run*>(&obj);
      if (!plan || plan->ZoneAt(pt) != kChooserZone) obj.Update(view, kReasonClick);
    }
    obj.Draw(&dc, nullptr);
    host.mouse = POINT{0, 0};
  }

  static constexpr int kChooserZone = 11;
  ScopedTempDir dir{"vexo-curvefuzz-"};
  // The run context of the fuzzed windows: it carries the view host only.
  CRunContext hostRun;
  ctltest::FakeHost host{&hostRun};
  hisq::FakeTableSource tables;
};

// A curve on a small rectangle with both grids, labels and two pens.
rtcurve::PicRecord SmallPic() {
  rtcurve::PicRecord r;
  r.penText[1] = "b";
  return r;
}

TEST_F(CurveFuzzTest, RealTimeCurveRecordsLoadOrAreRefusedCleanly) {
  Fuzz("real-time curve", SmallPic().Bytes(0, 0, 60, 40), 0x5EED0301u, 150);
}

TEST_F(CurveFuzzTest, HistoryCurveRecordsLoadOrAreRefusedCleanly) {
  hisrec_test::HisPicRec rec;
  hisrec_test::PenRec pen;
  pen.content = "Temp";
  rec.pens = {pen};
  rec.choices = {"Temp"};
  Fuzz("history curve", hisrec_test::HisPicRecord(rec, CRect(0, 0, 60, 40)), 0x5EED0302u, 150);
}

TEST_F(CurveFuzzTest, SetPointCurveRecordsLoadOrAreRefusedCleanly) {
  Fuzz("set-point curve", planrec::PlanRecord().Bytes(CRect(0, 0, 80, 60)), 0x5EED0303u, 150);
}

}  // namespace
