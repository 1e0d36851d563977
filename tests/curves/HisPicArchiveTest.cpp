// The history curve's archive form on hand-written bytes: the whole object
// (the graphic base part, then its own part) loads by its class name; the
// content choices come first, the archive's own name is kept apart from the
// object name, the two flag words are unpacked, pens keep their shown flag
// whatever their content, and the three code blocks follow in both
// directions; storing writes only the choices and the code blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/ArchiveLoadFuzz.h"
#include "curves/DrawHisPic.h"
#include "curves/RegisterCurves.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "support/DrawArchiveBytes.h"

namespace {

using namespace archive_bytes;

Bytes Longs(std::initializer_list<std::uint32_t> values) {
  Bytes out;
  for (std::uint32_t v : values) out = Cat({out, Long(v)});
  return out;
}
// A pen record of 16 bytes: style, width x and y, colour.
Bytes Pen(std::uint32_t style, std::uint32_t color) { return Longs({style, 1, 1, color}); }
Bytes Font() { return Bytes(60, 0); }

// A link record: name, second text, kind, data id.
Bytes Link(const std::string& name, std::uint32_t dataId) {
  return Cat({ShortText(name), ShortText("t2"), Long(0), Long(dataId)});
}

struct PenRec {
  std::string content = "Temp";
  std::uint32_t shown = 1;
  std::string minText = "0", maxText = "50";
  Bytes Build() const {
    return Cat({Link("Pen A", 0xFFFFFFFFu), Long(shown), ShortText(content), ShortText("degC"), Long(2),
                ShortText(minText), ShortText(maxText), ShortText("extra"), Long(7), Long(2), Pen(0, 0x0000FF)});
  }
};

struct HisPicArchive {
  std::vector<std::string> choices = {"Temp", "Flow"};
  std::string archiveName = "arch";
  std::uint32_t timeMajor = 10, valueMajor = 4;
  std::uint32_t flags1 = 0;
  std::uint32_t flags2 = 0x10;
  std::uint32_t timeLabelStep = 3;
  std::vector<PenRec> pens = {PenRec()};
  std::vector<Bytes> codes = {{1, 2, 3}, {}, {9}};

  // The own part, up to the pens (inclusive).
  Bytes UpToPens() const {
    Bytes out = Cat({TextArray(choices), Pen(0, 1), Pen(1, 2), Pen(2, 3), Pen(3, 4), ShortText(archiveName),
                     Longs({timeMajor, 5, valueMajor, 2, 0}), Long(flags1),
                     // data source, group name, spare int, the eight source texts
                     Long(0), ShortText("G1"), Long(11)});
    for (int k = 0; k < 8; ++k) out = Cat({out, ShortText("s" + std::to_string(k))});
    out = Cat({out, Font(), Long(0x00112233), ShortText("VEXO_Time"),
               // length, unit, format, step, hidden, start mode, latest count and
               // unit, today and yesterday hour, this- and last-month day
               Longs({2, 4, 8, timeLabelStep, 0, 7, 3, 1, 6, 5, 2, 9}), Font(), Long(0x00445566),
               Long(static_cast<std::uint32_t>(pens.size()))});
    for (const PenRec& p : pens) out = Cat({out, p.Build()});
    return out;
  }
  Bytes Own() const {
    Bytes out = Cat({UpToPens(), Long(2), Link("Start", 10), Link("Length", 11),
                     // value label step and hidden, buttons, handles, cursor, live,
                     // period, hold, two spare ints, gap limit
                     Longs({2, 0, 1, 1, 0, 1, 30, 60, 21, 22, 600}), Long(flags2)});
    for (const Bytes& c : codes) out = Cat({out, ByteArray(c)});
    return out;
  }
};

// The base part with a name block: the object's own name "Trend".
Bytes NamedBase() {
  DrawBaseFields f;
  f.right = 400;
  f.bottom = 300;
  f.flags = 0x8000;
  f.name = "Trend";
  return f.Build();
}

class HisPicArchiveTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(RegisterCurveClasses()); }

  static std::unique_ptr<CDrawHisPic> Load(const HisPicArchive& rec) {
    const Bytes whole = Cat({NewClass("CDrawHisPic"), NamedBase(), rec.Own()});
    CArchive ar(whole.data(), whole.size());
    std::unique_ptr<CObject> obj = ar.ReadObject();
    EXPECT_EQ(ar.GetBytesLeft(), 0u);
    auto* curve = dynamic_cast<CDrawHisPic*>(obj.get());
    EXPECT_NE(curve, nullptr);
    if (!curve) return nullptr;
    obj.release();
    return std::unique_ptr<CDrawHisPic>(curve);
  }
};

TEST_F(HisPicArchiveTest, TheWholeObjectLoadsByItsClassName) {
  HisPicArchive rec;
  auto c = Load(rec);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_rcPos.right, 400);
  EXPECT_EQ(c->m_strName, "Trend") << "the archive's own name does not replace the object name";
  EXPECT_EQ(c->m_strArchiveName, "arch");
  ASSERT_EQ(c->m_arrChoices.size(), 2u);
  EXPECT_EQ(c->m_arrChoices[1], "Flow");
  EXPECT_EQ(c->m_penValueMajor.lopnColor, 1u);
  EXPECT_EQ(c->m_penTimeMinor.lopnStyle, 3u);
  EXPECT_EQ(c->m_nTimeMajor, 10);
  EXPECT_EQ(c->m_nValueMinor, 2);
  EXPECT_EQ(c->m_strGroup, "G1");
  EXPECT_EQ(c->m_nSpareInt, 11);
  EXPECT_EQ(c->m_strSource[7], "s7");
  EXPECT_EQ(c->m_crTime, 0x00112233u);
  EXPECT_EQ(c->m_strTimeField, "VEXO_Time");
  EXPECT_EQ(c->m_nLengthUnit, 4);
  EXPECT_EQ(c->m_nStartMode, 7);
  EXPECT_EQ(c->m_nLastMonthDay, 9);
  EXPECT_EQ(c->m_crValue, 0x00445566u);
  ASSERT_EQ(c->m_arrPens.size(), 1u);
  const HisCurveItem& pen = c->m_arrPens[0];
  EXPECT_EQ(pen.nameLink.name, "Pen A");
  EXPECT_EQ(pen.nameLink.text2, "t2");
  EXPECT_EQ(pen.nameLink.dataId, -1);
  EXPECT_EQ(pen.content, "Temp");
  EXPECT_EQ(pen.unit, "degC");
  EXPECT_EQ(pen.extra, "extra");
  EXPECT_EQ(pen.dataId, 7);
  EXPECT_EQ(pen.dataType, 2);
  EXPECT_EQ(pen.line.lopnColor, 0x0000FFu);
  EXPECT_FLOAT_EQ(pen.maximum, 50.0f);
  ASSERT_EQ(c->m_arrLinks.size(), 2u);
  EXPECT_EQ(c->m_arrLinks[1].name, "Length");
  EXPECT_EQ(c->m_arrLinks[1].dataId, 11);
  EXPECT_EQ(c->m_nValueLabelStep, 2);
  EXPECT_EQ(c->m_bButtons, 1);
  EXPECT_EQ(c->m_bLive, 1);
  EXPECT_EQ(c->m_nLiveHold, 60);
  EXPECT_EQ(c->m_nSpare2, 22);
  EXPECT_EQ(c->m_nGapLimit, 600);
  EXPECT_EQ(c->m_arrCodes[0].GetSize(), 3);
  EXPECT_EQ(c->m_arrCodes[1].GetSize(), 0);
  EXPECT_EQ(c->m_arrCodes[2][0], 9);
  // After loading: shown, attribute word 3, the axes prepared (10 major
  // divisions in steps of 3: 4 label positions; 2 months of 31 days).
  EXPECT_EQ(c->m_bVisible, 1);
  EXPECT_EQ(c->m_nListFlags, 3);
  EXPECT_EQ(c->LabelCount(), 4);
  EXPECT_FLOAT_EQ(c->m_fSpan, 5356800.0f);
  EXPECT_EQ(c->m_nTimeZoom[0], 100);
  EXPECT_EQ(c->m_nValueZoom[1], 750);
}

TEST_F(HisPicArchiveTest, TheTwoFlagWordsAreUnpacked) {
  struct Case {
    std::uint32_t flags1, flags2;
    std::int32_t transparent, spare, gapBreak, boxFollows;
  } cases[] = {
      {0, 0, 0, 0, 0, 0},          {1, 0x10, 1, 0, 0, 1},   {2, 0x0F, 0, 1, 15, 0},
      {3, 0x1F, 1, 1, 15, 1},      {0xFFFFFFFCu, 0x05, 0, 0, 5, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.flags1 << " " << k.flags2);
    HisPicArchive rec;
    rec.flags1 = k.flags1;
    rec.flags2 = k.flags2;
    auto c = Load(rec);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_bTransparent, k.transparent);
    EXPECT_EQ(c->m_nSpareFlag, k.spare);
    EXPECT_EQ(c->m_bGapBreak, k.gapBreak);
    EXPECT_EQ(c->m_bBoxFollows, k.boxFollows);
  }
}

TEST_F(HisPicArchiveTest, PensKeepTheirShownFlagWhateverTheirContent) {
  struct Case {
    std::vector<std::string> choices;
    std::string content;
    std::uint32_t shown;
  } cases[] = {
      {{}, "Temp", 1},            // no choices at all
      {{"Flow"}, "Temp", 1},      // content not among the choices
      {{"Temp"}, "Temp", 1},
      {{"Flow"}, "Temp", 0},      // a hidden pen stays hidden
  };
  for (const Case& k : cases) {
    HisPicArchive rec;
    rec.choices = k.choices;
    rec.pens[0].content = k.content;
    rec.pens[0].shown = k.shown;
    auto c = Load(rec);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->m_arrPens.size(), 1u);
    EXPECT_EQ(c->m_arrPens[0].shown, static_cast<std::int32_t>(k.shown));
  }
}

TEST_F(HisPicArchiveTest, EqualRangeTextsGiveAHundredAboveTheMinimum) {
  HisPicArchive rec;
  rec.pens[0].minText = rec.pens[0].maxText = "5";
  auto c = Load(rec);
  ASSERT_NE(c, nullptr);
  EXPECT_FLOAT_EQ(c->m_arrPens[0].minimum, 5.0f);
  EXPECT_FLOAT_EQ(c->m_arrPens[0].maximum, 105.0f);
  EXPECT_FLOAT_EQ(c->m_fValueTop, 105.0f);
  EXPECT_FLOAT_EQ(c->m_fValueBottom, 5.0f);
}

TEST_F(HisPicArchiveTest, StoringWritesTheChoicesAndTheThreeCodeBlocksOnly) {
  CDrawHisPic c;
  c.m_arrChoices = {"Temp", "Flow"};
  c.m_strArchiveName = "not written";
  c.m_nTimeMajor = 12;
  c.m_arrPens.emplace_back();
  c.m_arrCodes[0].vec() = {1, 2, 3};
  c.m_arrCodes[2].vec() = {9};
  CArchive ar;
  c.Serialize(ar);
  const Bytes expected = Cat({TextArray({"Temp", "Flow"}), ByteArray({1, 2, 3}), ByteArray({}), ByteArray({9})});
  EXPECT_EQ(ar.GetBytes(), expected);
}

TEST_F(HisPicArchiveTest, ACutArchiveKeepsWhatWasReadAndThrows) {
  HisPicArchive rec;
  rec.pens = {PenRec(), PenRec()};
  rec.pens[1].content = "Flow";
  const Bytes whole = Cat({NamedBase(), rec.Own()});
  // Cut inside the live items: before it 20 of their 44 bytes, the gap flags
  // word and the three code blocks (5 + 2 + 3 bytes) are missing.
  const size_t cut = whole.size() - 10 - 4 - 20;
  CArchive ar(whole.data(), cut);
  CDrawHisPic c;
  try {
    c.Serialize(ar);
    ADD_FAILURE() << "a cut archive must throw";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
  }
  EXPECT_EQ(c.m_strName, "Trend");
  EXPECT_EQ(c.m_strArchiveName, "arch");
  EXPECT_EQ(c.m_arrChoices.size(), 2u);
  ASSERT_EQ(c.m_arrPens.size(), 2u);
  EXPECT_EQ(c.m_arrPens[1].content, "Flow");
  EXPECT_EQ(c.m_arrLinks.size(), 2u);
  EXPECT_EQ(c.m_bButtons, 1) << "the live items before the cut were read";
  EXPECT_EQ(c.m_bBoxFollows, 1) << "the flags word after the cut keeps the default";
  EXPECT_TRUE(c.m_arrCodes[0].IsEmpty());
}

// A pen count larger than the bytes left can hold is refused before any pen
// is read or allocated (also when the bytes left would hold some pens).
TEST_F(HisPicArchiveTest, CountsBeyondTheBytesLeftThrowBeforeAllocating) {
  for (std::uint32_t count : {0x7FFFFFFFu, 0x80000000u, 1000u, 2u}) {
    HisPicArchive rec;
    Bytes own = rec.UpToPens();  // one pen
    const size_t penBytes = PenRec().Build().size();
    own.erase(own.end() - static_cast<std::ptrdiff_t>(penBytes) - 4, own.end() - static_cast<std::ptrdiff_t>(penBytes));
    const Bytes stored = Long(count);
    own.insert(own.end() - static_cast<std::ptrdiff_t>(penBytes), stored.begin(), stored.end());
    const Bytes whole = Cat({NamedBase(), own});
    CArchive ar(whole.data(), whole.size());
    CDrawHisPic c;
    EXPECT_THROW(c.Serialize(ar), CArchiveException) << count;
    EXPECT_TRUE(c.m_arrPens.empty());
  }
}

TEST_F(HisPicArchiveTest, DamagedArchivesLoadOrAreRefusedCleanly) {
  archfuzz::FuzzArchivedObject("CDrawHisPic", Cat({NewClass("CDrawHisPic"), NamedBase(), HisPicArchive().Own()}),
                               0x5EED0B01u);
}

}  // namespace
