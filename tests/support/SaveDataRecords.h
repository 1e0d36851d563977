// Writes the stored-data browser's part of a project-stream record by hand,
// item by item in the order the window entry holds them (34 items), so that
// the loader is tested against bytes it did not write. The example project's
// generator (scripts/make-example.cpp) writes its browser with it too.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/ByteBuilder.h"

namespace saverec {

// Browser::Bytes writes these nine members in the order they are declared: four int32 values (16
// bytes) and, between the second and third of them, the five texts.
struct Column {
  std::int32_t width = 80;
  std::int32_t alignment = 0;
  std::string field;
  std::string caption;
  std::string unit;
  std::string pattern;
  std::string note;
  std::int32_t outputType = 0;
  std::int32_t outputId = -1;
};

// The defaults form a complete record, so a test sets just the items it is about. Bytes checks and
// clamps nothing. The vectors of pairs and columns go out behind a count taken from their size,
// while the arrays go out bare, so a change to an array's length moves each item after it.
struct Browser {
  std::vector<std::pair<std::string, std::int32_t>> fieldTypes;
  std::vector<Column> columns;
  // Filters as (text 1, compiled condition).
  std::vector<std::pair<std::string, std::vector<BYTE>>> filters;
  std::string name = "Browser1";
  // Written without a length, so the four bytes are part of the layout; a fifth would shift the
  // name's followers by one.
  std::vector<BYTE> reservedBytes{0xA1, 0xA2, 0xA3, 0xA4};
  std::int32_t reserved[6] = {1, 2, 3, 4, 5, 6};
  std::int32_t modify = 1, print = 1, settings = 1;
  std::int32_t reservedValue = 77;
  std::int32_t sourceKind = 0;
  std::string sourceTexts[9] = {"Group1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9"};
  std::int32_t timeFlags[7] = {1, 1, 1, 1, 1, 1, 0};
  std::string endObject = "EndText";
  std::string startObject = "StartText";
  std::string sourceTimeField = "VEXO_Time";
  std::int32_t keyOrder = 0;
  std::string timeFieldName = "VEXO_Time";
  std::int32_t rangeMode = 0;
  std::int32_t minutes = 30;
  std::int32_t period = 2;
  std::int32_t divisionHour = 8;
  std::int32_t barFlags[2] = {1, 0};
  std::int32_t fillRest = 1;
  std::uint32_t fillColour = 0x00112233;
  std::int32_t titleHeight = -16, bodyHeight = -12;
  // The whole 60-byte LOGFONTs when not empty; else a font of the height
  // above with every other field 0.
  std::vector<BYTE> titleFont, bodyFont;
  std::uint32_t titleColours[4] = {0xC0C0C0, 0, 0xFFFFFF, 0x808080};
  std::uint32_t bodyColours[4] = {0xFFFFFF, 0, 0xFFFFFF, 0x808080};
  std::int32_t fixedRows = 1, fixedColumns = 1;
  std::int32_t table[4] = {10, 20, 410, 320};
  std::int32_t second[4] = {0, 0, 5, 6};
  std::int32_t rowCount = 11;
  std::vector<BYTE> endBlock{0xE1, 0xE2};
  std::vector<BYTE> startBlock{0x51, 0x52, 0x53};

  // Height and one zero word make 8 bytes, and the 52 zeros bring the font to the 60 bytes of a
  // LOGFONT.
  static void Font(CTestBytes& b, std::int32_t height) {
    b.I32(height).I32(0);
    for (int i = 0; i < 52; ++i) b.Byte(0);
  }

  CTestBytes Bytes() const {
    CTestBytes b;
    b.I32(static_cast<std::int32_t>(fieldTypes.size()));
    for (const auto& t : fieldTypes) b.Str(t.first).I32(t.second);
    b.I32(static_cast<std::int32_t>(columns.size()));
    for (const Column& c : columns)
      b.I32(c.width).I32(c.alignment).Str(c.field).Str(c.caption).Str(c.unit).Str(c.pattern).Str(c.note)
          .I32(c.outputType).I32(c.outputId);
    b.I32(static_cast<std::int32_t>(filters.size()));
    for (const auto& f : filters) {
      // Only the first text and the condition differ between filters; the values between them are
      // the same for each.
      b.Str(f.first).Str("t2").Str("t3").I32(4).Str("t4").Raw(std::vector<BYTE>{1, 2, 3, 4}).Str("t5");
      // The byte length precedes the condition, so an empty one is still written, as a zero
      // length, and the closing zero word follows either way.
      b.I32(static_cast<std::int32_t>(f.second.size())).Raw(f.second).I32(0);
    }
    b.Str(name);
    b.Raw(reservedBytes);
    for (std::int32_t v : reserved) b.I32(v);
    b.I32(modify).I32(print).I32(settings).I32(reservedValue).I32(sourceKind);
    for (const std::string& t : sourceTexts) b.Str(t);
    for (std::int32_t v : timeFlags) b.I32(v);
    b.Str(endObject).Str(startObject).Str(sourceTimeField).I32(keyOrder).Str(timeFieldName);
    // Only the low byte of the mode is stored and the other three are zero: 2 gives 02 00 00 00,
    // but -1 gives FF 00 00 00, which reads back as 255. The period below is stored the same way.
    b.Raw(std::vector<BYTE>{static_cast<BYTE>(rangeMode), 0, 0, 0}).I32(minutes);
    b.Raw(std::vector<BYTE>{static_cast<BYTE>(period), 0, 0, 0}).I32(divisionHour);
    b.I32(barFlags[0]).I32(barFlags[1]).I32(fillRest).I32(static_cast<std::int32_t>(fillColour));
    // A given font is written as it stands with no length before it, so it must be exactly 60
    // bytes or the items behind it move.
    if (titleFont.empty()) Font(b, titleHeight);
    else b.Raw(titleFont);
    if (bodyFont.empty()) Font(b, bodyHeight);
    else b.Raw(bodyFont);
    for (std::uint32_t v : titleColours) b.I32(static_cast<std::int32_t>(v));
    for (std::uint32_t v : bodyColours) b.I32(static_cast<std::int32_t>(v));
    b.I32(fixedRows).I32(fixedColumns);
    for (std::int32_t v : table) b.I32(v);
    for (std::int32_t v : second) b.I32(v);
    b.I32(rowCount);
    // The end block comes before the start block, as with the two object names above. Each has its
    // own length: the default end block is 02 00 00 00 E1 E2.
    b.I32(static_cast<std::int32_t>(endBlock.size())).Raw(endBlock);
    b.I32(static_cast<std::int32_t>(startBlock.size())).Raw(startBlock);
    return b;
  }
};

}  // namespace saverec
