// Shared by the real-time curve tests: the registry of sample buffers as the
// animation clock keeps it, a live or dead window document with its curve
// counter, the 0x502D stream record written field by field, and a run
// fixture (real data centre and engine, a fixed clock, a fixed time zone).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/ControlHarness.h"
#include "curves/CurveDocument.h"
#include "curves/CurveSampleBuffer.h"
#include "curves/DrawPic.h"
#include "curves/RegisterCurves.h"
#include "graphics/RunContext.h"
#include "os/Clock.h"
#include "os/Time.h"
#include "os/ScopedTimeZone.h"
#include "rtdb/RunClock.h"
#include "support/DrawArchiveBytes.h"

namespace rtcurve {

// The registry: buffers by name without regard to case; a new one takes its
// first sample with the run clock's time and millisecond 0.
class TestRegistry final : public ICurveSampleRegistry {
public:
  CurveSampleBuffer* RegisterCurveSampleBuffer(const CString& name,
                                               std::unique_ptr<CurveSampleBuffer> buffer) override {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i].CompareNoCase(name) == 0) return buffers[i].get();
    std::int32_t t = 0;
    std::uint32_t ms = 0;
    GetRunClock(t, ms);
    buffers.push_back(std::move(buffer));
    names.push_back(name);
    buffers.back()->Sample(t, 0, GetSteadyMilliseconds());
    return buffers.back().get();
  }
  // One animation pass's sampling.
  void SampleAll() {
    std::int32_t t = 0;
    std::uint32_t ms = 0;
    GetRunClock(t, ms);
    for (auto& b : buffers) b->Sample(t, static_cast<std::int32_t>(ms), GetSteadyMilliseconds());
  }
  std::vector<std::unique_ptr<CurveSampleBuffer>> buffers;
  std::vector<CString> names;
};

class TestDocument final : public CObject, public IDrawDocument, public ICurveDocument {
public:
  // The curves of the document register their buffers with the registry
  // (null: none, they stay without buffers) and see a run on the engine
  // (null: no run) and the data centre.
  explicit TestDocument(ICurveSampleRegistry* registry = nullptr, const CScriptEngine* engine = nullptr,
                        CCenterData* centre = nullptr) {
    EXPECT_TRUE(run.faces.Set<ICurveSampleRegistry>(registry));
    run.pEngine = engine;
    run.pCenterData = centre;
  }
  std::int32_t GetDrawObjectCount() const override { return 0; }
  CDrawObj* GetDrawObjectAt(std::int32_t) const override { return nullptr; }
  CDrawView* GetDrawView() const override { return ctltest::FakeView(); }
  bool IsLiveCurveDocument() const override { return live; }
  std::int32_t TakeCurveNumber() override { return counter++; }
  const CRunContext* GetRunContext() const override { return &run; }
  bool live = true;
  CRunContext run;
  std::int32_t counter = 0;
};

struct Pen {
  std::uint32_t style = 0;
  std::int32_t width = 1;
  std::uint32_t color = 0;
  CTestBytes Bytes() const {
    CTestBytes b;
    b.I32(static_cast<std::int32_t>(style)).I32(width).I32(0).I32(static_cast<std::int32_t>(color));
    return b;
  }
};

// The stream tail of a real-time curve, items 1 to 39 in order.
struct PicRecord {
  std::int32_t dayAligned = 0;
  std::int32_t oldSpanUnit = 7;
  std::int32_t transparent = 0;
  std::int32_t dayStartHour = 0;
  std::int32_t oldLabelFormat = 9;
  std::int32_t yMajor = 4, yMinor = 1, xMajor = 4, xMinor = 1;
  Pen yMajorPen{0, 1, 0x000080}, yMinorPen{0, 1, 0x000040}, xMajorPen{0, 1, 0x008000}, xMinorPen{0, 1, 0x004000};
  std::int32_t hideGrid = 0;
  std::int32_t xMode = 0;
  std::int32_t yDecimals = 0;
  std::uint32_t yLabelColor = 0x0000FF;
  std::int32_t yLabelStep = 1;
  std::int32_t yFontHeight = 10;
  std::int32_t yLabelWidth = 0;
  std::int32_t hideYLabels = 0;
  float xOffset = 0.0f;
  float span = 60.0f;
  std::int32_t spanUnit = 0;
  std::int32_t labelFormat = 5;
  std::uint32_t xLabelColor = 0xFF0000;
  std::int32_t xLabelStep = 1;
  std::int32_t xFontHeight = 10;
  std::int32_t xLabelHeight = 0;
  std::int32_t hideXLabels = 0;
  CByteArray xCode;
  std::int32_t penEnabled[6] = {1, 1, 1, 1, 1, 1};
  std::string penText[6] = {"a", "", "", "", "", ""};
  CByteArray penCode[6];
  Pen pens[6] = {{0, 1, 0x00FFFF}, {0, 1, 0xFF00FF}, {0, 1, 0x808000}, {0, 1, 0x008080}, {0, 1, 0x800080},
                 {0, 1, 0x404040}};
  std::int32_t hasVisible = 0, visibleWhenZero = 0;
  CByteArray visibleCode, yMaxCode, yMinCode, spanCode;

  CTestBytes Tail() const {
    CTestBytes b;
    b.I32(dayAligned).I32(oldSpanUnit).I32(transparent).I32(123).I32(dayStartHour).I32(oldLabelFormat);
    b.Str("t1").Str("t2").Str("t3").Str("t4");
    b.I32(yMajor).Raw(yMajorPen.Bytes()).I32(yMinor).Raw(yMinorPen.Bytes());
    b.I32(xMajor).Raw(xMajorPen.Bytes()).I32(xMinor).Raw(xMinorPen.Bytes());
    b.I32(hideGrid).I32(xMode).I32(yDecimals).I32(static_cast<std::int32_t>(yLabelColor)).I32(yLabelStep);
    b.Raw(ctltest::Font(yFontHeight)).I32(yLabelWidth).I32(hideYLabels).F32(xOffset).F32(span);
    b.I32(spanUnit).I32(labelFormat).I32(static_cast<std::int32_t>(xLabelColor)).I32(xLabelStep);
    b.Raw(ctltest::Font(xFontHeight)).I32(xLabelHeight).I32(hideXLabels).Str("ignored");
    b.Raw(ctltest::Block(xCode));
    for (int k = 0; k < 6; ++k)
      b.I32(penEnabled[k]).Str(penText[k]).Raw(ctltest::Block(penCode[k])).Raw(pens[k].Bytes());
    b.I32(hasVisible).I32(visibleWhenZero);
    b.Raw(ctltest::Block(visibleCode)).Raw(ctltest::Block(yMaxCode)).Raw(ctltest::Block(yMinCode));
    b.Raw(ctltest::Block(spanCode));
    return b;
  }
  // The archive form of the same values (after the control's base part):
  // no superseded items; the grid and transparent flags in one word (bit 0
  // the grid switch: hidden, or for the set-point curve shown); a
  // provisional value range; the span unit with the day alignment in bit 16
  // and the label format with the day start hour in the high half; code
  // blocks as an int32 count and the bytes. With `nested` the text before
  // the visibility holds, after a 0x01, the hexadecimal form of the range
  // codes (and of the span code when there is one).
  archive_bytes::Bytes ArchiveTail(float provisionalMin, float provisionalMax, bool nested,
                                   std::int32_t gridBit) const {
    namespace ab = archive_bytes;
    const auto L = [](std::int32_t v) { return ab::Long(static_cast<std::uint32_t>(v)); };
    const auto C = [](const CByteArray& code) { return ctltest::Block(code).vec(); };
    ab::Bytes out = ab::Cat({L(yMajor), yMajorPen.Bytes().vec(), L(yMinor), yMinorPen.Bytes().vec(), L(xMajor),
                             xMajorPen.Bytes().vec(), L(xMinor), xMinorPen.Bytes().vec(),
                             L(gridBit | (transparent ? 2 : 0)), L(xMode), ab::Float(provisionalMin),
                             ab::Float(provisionalMax), L(yDecimals), L(static_cast<std::int32_t>(yLabelColor)),
                             L(yLabelStep), ctltest::Font(yFontHeight).vec(), L(yLabelWidth), L(hideYLabels),
                             ab::Float(xOffset), ab::Float(span), L((spanUnit & 0xFFFF) | (dayAligned << 16)),
                             L((labelFormat & 0xFFFF) | (dayStartHour << 16)), L(static_cast<std::int32_t>(xLabelColor)),
                             L(xLabelStep), ctltest::Font(xFontHeight).vec(), L(xLabelHeight), L(hideXLabels),
                             ab::ShortText("ignored"), C(xCode)});
    for (int k = 0; k < 6; ++k)
      out = ab::Cat({out, L(penEnabled[k]), ab::ShortText(penText[k]), C(penCode[k]), pens[k].Bytes().vec()});
    std::string text = "range";
    if (nested) {
      const auto A = [](const CByteArray& code) { return ab::ByteArray(code.vec()); };
      ab::Bytes inner = ab::Cat({ab::ShortText("max"), ab::ShortText("min"), A(yMaxCode), A(yMinCode)});
      if (spanCode.GetSize() > 0) inner = ab::Cat({inner, ab::ShortText("span"), A(spanCode)});
      static const char digits[] = "0123456789ABCDEF";
      text += '\x01';
      for (BYTE c : inner) text += {digits[c >> 4], digits[c & 15]};
    }
    const ab::Bytes label = text.size() < 255 ? ab::ShortText(text) : ab::WordText(text);
    return ab::Cat({out, label, L(hasVisible), L(visibleWhenZero), C(visibleCode)});
  }

  // The whole record: a black-bordered object on a white brush.
  CTestBytes Bytes(std::int32_t l = 0, std::int32_t t = 0, std::int32_t r = 200, std::int32_t btm = 100) const {
    graphrec::Base base;
    base.Rect(l, t, r, btm);
    base.penWord = 1;
    base.pen.color = 0x000000;
    base.pen.widthX = 1;
    base.brushWord = 1;
    base.brush.color = 0xFFFFFF;
    return graphrec::Object(DRAW_CODE_REALTIME_CURVE, base, Tail());
  }
};

// Loads a curve record through the factory into the document.
inline std::unique_ptr<CDrawPic> LoadPic(const CTestBytes& bytes, IDrawDocument* doc, std::string* fault = nullptr) {
  EXPECT_TRUE(RegisterCurveClasses());
  auto stream = ReadingStream(bytes);
  CGraphReader in(*stream);
  std::unique_ptr<CDrawObj> obj = LoadDrawObject(in, doc);
  if (fault) *fault = in.Fault();
  auto* pic = dynamic_cast<CDrawPic*>(obj.get());
  if (!pic) return nullptr;
  obj.release();
  return std::unique_ptr<CDrawPic>(pic);
}

// A run with a fixed clock in UTC+8 without summer time: the registry, a
// live document and the real engine over a data centre (float "f").
class PicRunTest : public ctltest::ControlRunTest {
protected:
  PicRunTest() : zone(kTzShanghai), clock(Local(2024, 3, 5, 12, 0, 0), 0, 1000) { SetClockForTests(&clock); }
  ~PicRunTest() override { ResetClockForTests(); }

  static std::int64_t Local(int y, int mo, int d, int h, int mi, int s) {
    return CTime(y, mo, d, h, mi, s, 0).GetTime();
  }
  // Moves the clock in steps of 100 ms, sampling every registered buffer at
  // each step as the animation pass does.
  void RunFor(std::int32_t milliseconds) {
    for (std::int32_t t = 0; t < milliseconds; t += 100) {
      clock.Advance(100);
      registry.SampleAll();
    }
  }
  // Lets the time pass up to a later calendar time: the steady count moves
  // with it, as it does while the calendar clock is not set.
  void PassTo(std::int64_t seconds) {
    const ClockTime now = clock.Now();
    clock.Advance(static_cast<std::uint32_t>((seconds - now.seconds) * 1000 - now.milliseconds));
  }
  std::unique_ptr<CDrawPic> Load(const PicRecord& r) {
    std::string fault;
    auto pic = LoadPic(r.Bytes(), &doc, &fault);
    EXPECT_EQ(fault, "");
    return pic;
  }

  ScopedTimeZone zone;
  FakeClock clock;
  TestRegistry registry;
  TestDocument doc{&registry, &engine, &centre};
};

}  // namespace rtcurve
