// Record writers of the history curve, field by field as the project stream
// carries it: a pen, a curve pen with its link, the curve's tail and the
// whole object record; and the same values in the archive form's order and
// encodings. Shared by the curve's own tests and the window runs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/ControlHarness.h"
#include "curves/DrawHisPic.h"
#include "support/DrawArchiveBytes.h"
#include "support/GraphRecordWriter.h"

namespace hisrec_test {

using ctltest::Font;
namespace ab = archive_bytes;

inline ab::Bytes ArchiveOf(const CTestBytes& b) { return b.vec(); }

inline CTestBytes PenBytes(std::uint32_t style = 0, std::int32_t width = 1, std::uint32_t color = 0) {
  CTestBytes b;
  b.I32(static_cast<std::int32_t>(style)).I32(width).I32(0).I32(static_cast<std::int32_t>(color));
  return b;
}

struct PenRec {
  std::string name = "pen";
  std::int32_t linkId = -1;
  std::int32_t shown = 1;
  std::string content;
  std::string unit = "C";
  std::int32_t decimals = 0;
  std::string minText = "0", maxText = "100";
  std::int32_t dataId = -1, dataType = 2;
  std::uint32_t color = 0x0000FF;
  CTestBytes Bytes() const {
    CTestBytes b;
    b.Str(name).Str("second").I32(7).I32(linkId);  // kind before data id
    b.I32(shown).Str(content).Str(unit).I32(decimals).Str(minText).Str(maxText).Str("extra");
    b.I32(dataId).I32(dataType).Raw(PenBytes(0, 1, color));
    return b;
  }
  // The archive form: the name link (name, second text, kind, data id),
  // then the pen's fields in the stream's order.
  ab::Bytes Archive() const {
    return ab::Cat({ab::ShortText(name), ab::ShortText("second"), ab::Long(7), ab::Long(static_cast<std::uint32_t>(linkId)),
                    ab::Long(static_cast<std::uint32_t>(shown)), ab::ShortText(content), ab::ShortText(unit),
                    ab::Long(static_cast<std::uint32_t>(decimals)), ab::ShortText(minText), ab::ShortText(maxText),
                    ab::ShortText("extra"), ab::Long(static_cast<std::uint32_t>(dataId)),
                    ab::Long(static_cast<std::uint32_t>(dataType)), ArchiveOf(PenBytes(0, 1, color))});
  }
};

// The curve's tail as the project stream carries it.
struct HisPicRec {
  std::string name = "Curve1";
  std::int32_t timeMajor = 6, timeMinor = 2, valueMajor = 4, valueMinor = 2;
  std::int32_t gridHidden = 0, transparent = 0, spareFlag = 0, source = 0, spareInt = 0;
  std::string group = "G1", timeField = "VEXO_Time";
  std::int32_t length = 1, unit = 2, format = 5, timeStep = 1, timeHidden = 0, startMode = 1;
  std::int32_t latestCount = 0, latestUnit = 0, todayHour = 0, yesterdayHour = 0, thisDay = 1, lastDay = 1;
  std::vector<PenRec> pens;
  std::vector<std::int32_t> links;
  std::int32_t valueStep = 1, valueHidden = 0, buttons = 1, handles = 1, cursor = 1, live = 0;
  std::int32_t livePeriod = 5, liveHold = 10, spare1 = 0, spare2 = 0;
  std::int32_t gapLimit = 0, gapBreak = 0, follows = 1;
  std::vector<std::string> choices;
  bool countOverflow = false;

  CTestBytes Bytes() const {
    CTestBytes b;
    b.Raw(PenBytes(0, 1, 0x404040)).Raw(PenBytes(2, 1, 0x808080)).Raw(PenBytes(0, 1, 0x404041)).Raw(PenBytes(2, 1, 0x808081));
    b.Str(name);
    b.I32(timeMajor).I32(timeMinor).I32(valueMajor).I32(valueMinor).I32(gridHidden).I32(transparent).I32(spareFlag);
    b.I32(source).Str(group).I32(spareInt);
    for (int i = 0; i < 8; ++i) b.Str("s" + std::to_string(i));
    b.Raw(Font(12)).I32(0x112233).Str(timeField).I32(length).I32(unit).I32(format).I32(timeStep).I32(timeHidden);
    b.I32(startMode).I32(latestCount).I32(latestUnit).I32(todayHour).I32(yesterdayHour).I32(thisDay).I32(lastDay);
    b.Raw(Font(12)).I32(0x445566);
    b.I32(countOverflow ? 1000000 : static_cast<std::int32_t>(pens.size()));
    for (const PenRec& p : pens) b.Raw(p.Bytes());
    b.I32(static_cast<std::int32_t>(links.size()));
    for (std::int32_t id : links) b.Str("link").Str("").I32(0).I32(id);
    b.I32(valueStep).I32(valueHidden).I32(buttons).I32(handles).I32(cursor).I32(live).I32(livePeriod).I32(liveHold);
    b.I32(spare1).I32(spare2);
    b.I32(gapLimit).I32(gapBreak).I32(follows);
    b.I32(static_cast<std::int32_t>(choices.size()));
    for (const std::string& c : choices) b.Str(c);
    return b;
  }

  // The archive form of the same values (after the control's base part):
  // the choices first, the archive's own name where the stream has the
  // object name, the transparent and spare flags in one word (bits 0 and 1),
  // the gap breaking and box-follows flags in one word (bits 0-3 and 4),
  // then the three code blocks.
  ab::Bytes Archive(const std::string& archiveName, const std::array<ab::Bytes, 3>& codes) const {
    const auto L = [](std::int32_t v) { return ab::Long(static_cast<std::uint32_t>(v)); };
    ab::Bytes out = ab::TextArray(choices);
    out = ab::Cat({out, ArchiveOf(PenBytes(0, 1, 0x404040)), ArchiveOf(PenBytes(2, 1, 0x808080)),
                   ArchiveOf(PenBytes(0, 1, 0x404041)), ArchiveOf(PenBytes(2, 1, 0x808081)), ab::ShortText(archiveName),
                   L(timeMajor), L(timeMinor), L(valueMajor), L(valueMinor), L(gridHidden),
                   L((transparent ? 1 : 0) | (spareFlag ? 2 : 0)), L(source), ab::ShortText(group), L(spareInt)});
    for (int i = 0; i < 8; ++i) out = ab::Cat({out, ab::ShortText("s" + std::to_string(i))});
    out = ab::Cat({out, ArchiveOf(Font(12)), L(0x112233), ab::ShortText(timeField), L(length), L(unit), L(format),
                   L(timeStep), L(timeHidden), L(startMode), L(latestCount), L(latestUnit), L(todayHour),
                   L(yesterdayHour), L(thisDay), L(lastDay), ArchiveOf(Font(12)), L(0x445566),
                   L(static_cast<std::int32_t>(pens.size()))});
    for (const PenRec& p : pens) out = ab::Cat({out, p.Archive()});
    out = ab::Cat({out, L(static_cast<std::int32_t>(links.size()))});
    for (std::int32_t id : links) out = ab::Cat({out, ab::ShortText("link"), ab::ShortText(""), L(0), L(id)});
    out = ab::Cat({out, L(valueStep), L(valueHidden), L(buttons), L(handles), L(cursor), L(live), L(livePeriod),
                   L(liveHold), L(spare1), L(spare2), L(gapLimit), L((gapBreak & 0x0F) | (follows ? 0x10 : 0))});
    for (const ab::Bytes& c : codes) out = ab::Cat({out, ab::ByteArray(c)});
    return out;
  }
};

inline CTestBytes HisPicRecord(const HisPicRec& rec, CRect rc = CRect(0, 0, 400, 300)) {
  graphrec::Base base;
  base.Rect(rc.left, rc.top, rc.right, rc.bottom);
  base.penWord = 1;
  base.pen.color = 0x000000;
  base.brushWord = 1;
  base.brush.color = 0xFFFFFF;
  return graphrec::Object(DRAW_CODE_HISPIC, base, rec.Bytes());
}

}  // namespace hisrec_test
