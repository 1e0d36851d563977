// The stream tails of the knob, the gauge, the slider and the filled slider
// against false counts: a code block or a picture that claims more bytes
// than the stream holds refuses the record instead of allocating for it or
// reading the fields after it from the wrong place.
#include <vector>

#include "ControlHarness.h"
#include "controls/DrawRotateBtn.h"
#include "controls/DrawRotateTbl.h"
#include "controls/DrawSlider.h"
#include "controls/DrawSliderFill.h"

using namespace ctltest;

namespace {

// A tail whose last item is an empty code block, in front of it the fields
// of the class (zeros and empty texts in stream order).
CTestBytes Tail(std::uint32_t code) {
  CTestBytes t;
  switch (code) {
    case DRAW_CODE_ROTATEBTN:
      t.I32(-1).I32(2).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).Raw(Font(10));
      for (int k = 0; k < 9; ++k) t.I32(1);
      t.Str("").I32(0).I32(0).F32(1.0f).F32(0.0f).F32(1.0f).Str("").I32(0);
      break;
    case DRAW_CODE_ROTATETBL:
      t.Str("").Str("").Str("").I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).Raw(Font(10));
      for (int k = 0; k < 9; ++k) t.I32(1);
      t.I32(0).I32(0).F32(0.0f).F32(0.0f).Str("").I32(0).I32(0).I32(0).I32(0).I32(0);
      break;
    case DRAW_CODE_SLIDER:
      for (int k = 0; k < 9; ++k) t.I32(0);
      for (int k = 0; k < 12; ++k) t.I32(1);
      t.Raw(Font(10)).Str("").F32(0.0f).F32(1.0f).Str("").I32(0);
      break;
    default:
      for (int k = 0; k < 5; ++k) t.I32(0);
      for (int k = 0; k < 12; ++k) t.I32(1);
      t.Raw(Font(10)).Str("").Str("").Str("").F32(0.0f).F32(1.0f).Str("").I32(0).I32(0).I32(0).I32(0);
      break;
  }
  return t;
}

CTestBytes Record(std::uint32_t code, const CTestBytes& tail) {
  graphrec::Base base;
  base.Rect(0, 0, 50, 50);
  return graphrec::Object(code, base, tail);
}

const std::uint32_t kCodes[] = {DRAW_CODE_ROTATEBTN, DRAW_CODE_ROTATETBL, DRAW_CODE_SLIDER, DRAW_CODE_SLIDERFILL};

TEST(ValueControlsStream, WholeTailsLoad) {
  for (std::uint32_t code : kCodes) {
    CTestBytes tail = Tail(code);
    tail.I32(0);
    const Loaded l = LoadControl(Record(code, tail));
    EXPECT_EQ("", l.fault) << std::hex << code;
    EXPECT_EQ(l.size, l.position) << std::hex << code;
    EXPECT_TRUE(l.obj) << std::hex << code;
  }
}

TEST(ValueControlsStream, ACodeCountBeyondTheBytesLeftIsRefused) {
  for (std::uint32_t code : kCodes) {
    for (std::int32_t count : {5, 0x7FFFFFF0, -1}) {
      CTestBytes tail = Tail(code);
      tail.I32(count).Raw(std::vector<BYTE>{1, 2, 3, 4});
      const Loaded l = LoadControl(Record(code, tail));
      EXPECT_NE("", l.fault) << std::hex << code << " " << count;
    }
  }
}

TEST(ValueControlsStream, ATruncatedTailIsRefusedAtEveryCut) {
  for (std::uint32_t code : kCodes) {
    CTestBytes tail = Tail(code);
    tail.I32(0);
    const std::vector<BYTE> whole = Record(code, tail).vec();
    const std::size_t tailStart = whole.size() - tail.vec().size();
    for (std::size_t cut = tailStart; cut < whole.size(); cut += 3) {
      CTestBytes part;
      part.Raw(std::vector<BYTE>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
      EXPECT_NE("", LoadControl(part).fault) << std::hex << code << " cut at " << std::dec << cut;
    }
  }
}

TEST(ValueControlsStream, AGaugePictureBeyondWhatMayBeReadIsRefused) {
  for (std::int32_t count : {0x7FFFFFF0, 1000}) {
    CTestBytes t;
    t.Str("").Str("").Str("").I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0).Raw(Font(10));
    for (int k = 0; k < 9; ++k) t.I32(1);
    t.I32(0).I32(0).F32(0.0f).F32(0.0f).Str("").I32(0);
    t.I32(count).I32(0).I32(0).I32(0).I32(0);  // the picture's count, then four empty codes
    const Loaded l = LoadControl(Record(DRAW_CODE_ROTATETBL, t));
    EXPECT_NE("", l.fault) << count;
  }
}

}  // namespace
