// The rows of the window twin test for the bitmap and the curves (see
// DocTwin.h): the bitmap shape with a palette bitmap, the real-time curve and
// the set-point curve each with the range codes in the archive's nested part
// and with the archive's provisional range instead, and the history curve
// with pens, links and code blocks. Both forms of each row come from one set
// of values written by the folders' record builders; the differences the
// archive form has are asserted side by side.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "DocTwin.h"
#include "curves/DrawHisPic.h"
#include "curves/DrawPic.h"
#include "curves/DrawPlanPicRun.h"
#include "curves/HisPicRecords.h"
#include "curves/PlanCurveRecord.h"
#include "curves/RtCurveTestSupport.h"
#include "graphics/DrawShapes.h"

namespace twin {

namespace curvetwin {

// A 2 x 2 bitmap of 4 bits a pixel with two colours, bottom-up: an info
// header, the colour table (so that a palette is made) and two rows.
inline Bytes PaletteBmpFile() {
  CTestBytes dib;
  dib.I32(40).I32(2).I32(2).W16(1).W16(4).I32(0).I32(0).I32(2835).I32(2835).I32(2).I32(0);
  dib.Byte(0x30).Byte(0x20).Byte(0x10).Byte(0).Byte(0x60).Byte(0x50).Byte(0x40).Byte(0);
  dib.I32(0x10).I32(0x01);
  CTestBytes file;
  file.W16(0x4D42).I32(static_cast<std::int32_t>(14 + dib.size())).W16(0).W16(0).I32(14 + 40 + 8).Raw(dib);
  return file.vec();
}

inline Row BitmapRow() {
  const Bytes file = PaletteBmpFile();
  CTestBytes stream;
  stream.I32(static_cast<std::int32_t>(file.size())).Raw(file);
  // Flags 0, a size that is not used (the size comes from the bitmap), the
  // length and the same file form.
  const Bytes archive = ab::Cat({ab::Long(0), ab::Long(7), ab::Long(9), ab::Long(static_cast<std::uint32_t>(file.size())), file});
  return {0x5009, "CDrawBitmap", stream, [archive](Tags&) { return archive; },
          [](const CDrawObj& s, const CDrawObj& a, const std::string& what) {
            ExpectSameFrame(s, a, what);
            const COwnerBitmap& sb = dynamic_cast<const CDrawBitmap&>(s).m_Bitmap;
            const COwnerBitmap& abm = dynamic_cast<const CDrawBitmap&>(a).m_Bitmap;
            ASSERT_FALSE(sb.IsEmpty()) << what;
            EXPECT_EQ(2, sb.GetSize().cx) << what;
            EXPECT_EQ(sb.GetSize().cx, abm.GetSize().cx) << what;
            EXPECT_EQ(sb.GetSize().cy, abm.GetSize().cy) << what;
            EXPECT_EQ(sb.GetDib(), abm.GetDib()) << what;
            ASSERT_EQ(2u, sb.GetPalette().size()) << what;
            ASSERT_EQ(sb.GetPalette().size(), abm.GetPalette().size()) << what;
            for (size_t i = 0; i < sb.GetPalette().size(); ++i)
              EXPECT_EQ(0, std::memcmp(&sb.GetPalette()[i], &abm.GetPalette()[i], sizeof(PALETTEENTRY))) << what;
            EXPECT_EQ(sb.GetLastStatus(), abm.GetLastStatus()) << what;
          }};
}

inline CByteArray Code(std::initializer_list<BYTE> bytes) {
  CByteArray a;
  a.vec() = bytes;
  return a;
}

inline bool SamePen(const LOGPEN& x, const LOGPEN& y) { return std::memcmp(&x, &y, sizeof(LOGPEN)) == 0; }
inline bool SameFont(const LOGFONT& x, const LOGFONT& y) { return std::memcmp(&x, &y, sizeof(LOGFONT)) == 0; }

// A real-time curve's values, none of them a default; `withCodes` gives the
// range and span codes (the archive carries them in its nested part).
inline rtcurve::PicRecord PicValues(bool withCodes) {
  rtcurve::PicRecord r;
  r.dayAligned = 1;
  r.transparent = 1;
  r.dayStartHour = 6;
  r.yMajor = 5, r.yMinor = 2, r.xMajor = 6, r.xMinor = 3;
  r.yMajorPen = {1, 2, 0x000081};
  r.hideGrid = 1;
  r.yDecimals = 2;
  r.yLabelColor = 0x0000FE;
  r.yLabelStep = 2;
  r.yFontHeight = 14;
  r.yLabelWidth = 33;
  r.hideYLabels = 1;
  r.xOffset = 1.5f;
  r.span = 2.5f;
  r.spanUnit = 2;
  r.labelFormat = 3;
  r.xLabelColor = 0xFE0000;
  r.xLabelStep = 3;
  r.xFontHeight = 11;
  r.xLabelHeight = 17;
  r.hideXLabels = 1;
  r.xCode = Code({0xA1, 0xA2});
  const char* texts[6] = {"a", "b", "", "d", "", "f"};
  for (int k = 0; k < 6; ++k) {
    r.penEnabled[k] = k % 2;
    r.penText[k] = texts[k];
    r.penCode[k] = Code({static_cast<BYTE>(0xC0 + k)});
  }
  r.hasVisible = 1;
  r.visibleWhenZero = 1;
  r.visibleCode = Code({0xB1, 0xB2, 0xB3});
  if (withCodes) {
    r.yMaxCode = Code({1, 2, 3});
    r.yMinCode = Code({4, 5});
    r.spanCode = Code({6, 7, 8, 9});
  }
  return r;
}

// The archive's provisional value range (taken only without the nested part).
constexpr float kProvisionalMin = -5.0f;
constexpr float kProvisionalMax = 95.0f;

// The fields the real-time curve's two forms share (the set-point curve's
// too), with the value range apart.
inline void ExpectSamePicFields(const CDrawPic& s, const CDrawPic& a, const std::string& what) {
  ExpectSameFrame(s, a, what);
  EXPECT_EQ(s.m_bHasSpanCode, a.m_bHasSpanCode) << what;
  EXPECT_EQ(s.m_spanCode, a.m_spanCode) << what;
  EXPECT_EQ(s.m_nDayStartHour, a.m_nDayStartHour) << what;
  EXPECT_EQ(s.m_bDayAligned, a.m_bDayAligned) << what;
  EXPECT_EQ(s.m_yMinCode, a.m_yMinCode) << what;
  EXPECT_EQ(s.m_yMaxCode, a.m_yMaxCode) << what;
  EXPECT_EQ(s.GetBuffer(), a.GetBuffer()) << what;  // none: the window is not a live one
  EXPECT_EQ(s.m_nYMajorCount, a.m_nYMajorCount) << what;
  EXPECT_TRUE(SamePen(s.m_yMajorPen, a.m_yMajorPen)) << what;
  EXPECT_EQ(s.m_nYMinorCount, a.m_nYMinorCount) << what;
  EXPECT_TRUE(SamePen(s.m_yMinorPen, a.m_yMinorPen)) << what;
  EXPECT_EQ(s.m_nXMajorCount, a.m_nXMajorCount) << what;
  EXPECT_TRUE(SamePen(s.m_xMajorPen, a.m_xMajorPen)) << what;
  EXPECT_EQ(s.m_nXMinorCount, a.m_nXMinorCount) << what;
  EXPECT_TRUE(SamePen(s.m_xMinorPen, a.m_xMinorPen)) << what;
  EXPECT_EQ(s.m_bHideGrid, a.m_bHideGrid) << what;
  EXPECT_EQ(s.m_bTransparent, a.m_bTransparent) << what;
  EXPECT_EQ(s.m_nXMode, a.m_nXMode) << what;
  EXPECT_EQ(s.m_nYDecimals, a.m_nYDecimals) << what;
  EXPECT_EQ(s.m_crYLabel, a.m_crYLabel) << what;
  EXPECT_EQ(s.m_nYLabelStep, a.m_nYLabelStep) << what;
  EXPECT_TRUE(SameFont(s.m_yLabelFont, a.m_yLabelFont)) << what;
  EXPECT_EQ(s.m_nYLabelWidth, a.m_nYLabelWidth) << what;
  EXPECT_EQ(s.m_bHideYLabels, a.m_bHideYLabels) << what;
  EXPECT_EQ(s.m_fXOffset, a.m_fXOffset) << what;
  EXPECT_EQ(s.m_fSpan, a.m_fSpan) << what;
  EXPECT_EQ(s.m_nSpanUnit, a.m_nSpanUnit) << what;
  EXPECT_EQ(s.m_nXLabelFormat, a.m_nXLabelFormat) << what;
  EXPECT_EQ(s.m_crXLabel, a.m_crXLabel) << what;
  EXPECT_TRUE(SameFont(s.m_xLabelFont, a.m_xLabelFont)) << what;
  EXPECT_EQ(s.m_nXLabelStep, a.m_nXLabelStep) << what;
  EXPECT_EQ(s.m_nXLabelHeight, a.m_nXLabelHeight) << what;
  EXPECT_EQ(s.m_bHideXLabels, a.m_bHideXLabels) << what;
  for (int k = 0; k < CDrawPic::kPens; ++k) {
    EXPECT_TRUE(SamePen(s.m_penStyles[k], a.m_penStyles[k])) << what << " pen " << k;
    EXPECT_EQ(s.m_bPenEnabled[k], a.m_bPenEnabled[k]) << what << " pen " << k;
    EXPECT_EQ(s.m_penCode[k], a.m_penCode[k]) << what << " pen " << k;
    EXPECT_EQ(s.m_strPenText[k], a.m_strPenText[k]) << what << " pen " << k;
  }
  EXPECT_EQ(s.m_xCode, a.m_xCode) << what;
  EXPECT_EQ(s.m_visibleCode, a.m_visibleCode) << what;
  EXPECT_EQ(s.m_bHasVisibleCondition, a.m_bHasVisibleCondition) << what;
  EXPECT_EQ(s.m_bVisibleWhenZero, a.m_bVisibleWhenZero) << what;
  EXPECT_EQ(s.GetBufferName(), a.GetBufferName()) << what;
  EXPECT_EQ(s.m_rcPlot, a.m_rcPlot) << what;
  EXPECT_EQ(s.m_nShownIndex, a.m_nShownIndex) << what;
  EXPECT_EQ(s.m_nOrigin, a.m_nOrigin) << what;
  EXPECT_EQ(s.m_fScale, a.m_fScale) << what;
  EXPECT_EQ(s.m_bRedraw, a.m_bRedraw) << what;
  // The values are those written, not defaults both forms kept.
  EXPECT_EQ(5, s.m_nYMajorCount) << what;
  EXPECT_EQ(6, s.m_nDayStartHour) << what;
  EXPECT_EQ(1, s.m_bDayAligned) << what;
}

// The value range: the stream has none (the top and bottom stay 10000 and 0
// until the codes give values); the archive takes its provisional range
// when it has no nested part with the codes.
inline void ExpectRange(const CDrawPic& s, const CDrawPic& a, bool withCodes, const std::string& what) {
  EXPECT_EQ(10000.0f, s.m_fYMax) << what;
  EXPECT_EQ(0.0f, s.m_fYMin) << what;
  EXPECT_EQ(withCodes ? 10000.0f : kProvisionalMax, a.m_fYMax) << what;
  EXPECT_EQ(withCodes ? 0.0f : kProvisionalMin, a.m_fYMin) << what;
}

inline Row PicRow(bool withCodes) {
  const rtcurve::PicRecord r = PicValues(withCodes);
  const Bytes archive = r.ArchiveTail(kProvisionalMin, kProvisionalMax, withCodes, r.hideGrid);
  return {DRAW_CODE_REALTIME_CURVE, "CDrawPic", r.Tail(), [archive](Tags&) { return archive; },
          [withCodes](const CDrawObj& so, const CDrawObj& ao, const std::string& what) {
            const auto& s = dynamic_cast<const CDrawPic&>(so);
            const auto& a = dynamic_cast<const CDrawPic&>(ao);
            ExpectSamePicFields(s, a, what);
            ExpectRange(s, a, withCodes, what);
            EXPECT_EQ(withCodes ? 1 : 0, s.m_bHasSpanCode) << what;
            EXPECT_EQ(s.m_fMinAdvance, a.m_fMinAdvance) << what;
            EXPECT_EQ(s.m_bInitialised, a.m_bInitialised) << what;
          }};
}

inline void ExpectSameRecipe(const CPlanRecipe& s, const CPlanRecipe& a, const std::string& what) {
  EXPECT_EQ(s.Name, a.Name) << what;
  EXPECT_EQ(s.TimeUnit, a.TimeUnit) << what;
  EXPECT_EQ(s.EntryMode, a.EntryMode) << what;
  EXPECT_EQ(s.Times, a.Times) << what;
  EXPECT_EQ(s.Values, a.Values) << what;
  EXPECT_EQ(s.ValidTimes, a.ValidTimes) << what;
  EXPECT_EQ(s.ValidValues, a.ValidValues) << what;
}

inline void ExpectSamePlanItems(const PlanCurveItems& s, const PlanCurveItems& a, const std::string& what) {
  EXPECT_EQ(s.OutputPeriod, a.OutputPeriod) << what;
  EXPECT_EQ(s.Profiles.CurRecipe, a.Profiles.CurRecipe) << what;
  ASSERT_EQ(2u, s.Profiles.Recipes.size()) << what;
  ASSERT_EQ(s.Profiles.Recipes.size(), a.Profiles.Recipes.size()) << what;
  for (size_t i = 0; i < s.Profiles.Recipes.size(); ++i)
    ExpectSameRecipe(s.Profiles.Recipes[i], a.Profiles.Recipes[i], what + " recipe " + std::to_string(i));
  EXPECT_EQ(s.Profiles.UpperLimit, a.Profiles.UpperLimit) << what;
  EXPECT_EQ(s.Profiles.LowerLimit, a.Profiles.LowerLimit) << what;
  EXPECT_EQ(s.Profiles.UpperBandPercent, a.Profiles.UpperBandPercent) << what;
  EXPECT_EQ(s.Profiles.LowerBandPercent, a.Profiles.LowerBandPercent) << what;
  EXPECT_EQ(s.Profiles.OutputName, a.Profiles.OutputName) << what;
  EXPECT_EQ(s.LineShown, a.LineShown) << what;
  ASSERT_EQ(s.LinePens.size(), a.LinePens.size()) << what;
  for (size_t i = 0; i < s.LinePens.size(); ++i) EXPECT_TRUE(SamePen(s.LinePens[i], a.LinePens[i])) << what;
  EXPECT_EQ(s.KeySuffix, a.KeySuffix) << what;
  EXPECT_EQ(CString("W2"), s.KeySuffix) << what;  // the last '*' dropped in both
  EXPECT_EQ(s.NoControlBar, a.NoControlBar) << what;
}

inline Row PlanRow(bool withCodes) {
  planrec::PlanRecord r;
  r.pic = PicValues(withCodes);
  // A span code would be evaluated by the stream's set-up (the archive has
  // none): the set-point rows keep to the range codes.
  r.pic.spanCode = CByteArray();
  r.suffix = "W2*";
  r.noBar = 1;
  r.cur = 1;
  r.outputPeriod = 250;
  r.limits[0] = 80;
  r.limits[3] = 12;
  r.output = "setpoint";
  const Bytes archive = r.ArchiveTail(kProvisionalMin, kProvisionalMax, withCodes);
  return {DRAW_CODE_PLAN_CURVE, "CDrawPlanPic_Run", r.Tail(), [archive](Tags&) { return archive; },
          [withCodes](const CDrawObj& so, const CDrawObj& ao, const std::string& what) {
            const auto& s = dynamic_cast<const CDrawPlanPic_Run&>(so);
            const auto& a = dynamic_cast<const CDrawPlanPic_Run&>(ao);
            ExpectSamePicFields(s, a, what);
            ExpectRange(s, a, withCodes, what);
            EXPECT_EQ(0, s.m_bHasSpanCode) << what;
            EXPECT_EQ(9000.0f, s.m_fSpan) << what;  // 2.5 hours in seconds, in both
            ExpectSamePlanItems(s.m_items, a.m_items, what);
            EXPECT_EQ(s.m_run.Key(), a.m_run.Key()) << what;  // no run manager: not registered
            EXPECT_EQ(s.m_nRunStart, a.m_nRunStart) << what;
            EXPECT_EQ(s.m_nButtonCount, a.m_nButtonCount) << what;
            EXPECT_EQ(s.m_view.PageOffset, a.m_view.PageOffset) << what;
            EXPECT_EQ(s.m_view.PageCount, a.m_view.PageCount) << what;
            EXPECT_EQ(s.m_view.XZoom, a.m_view.XZoom) << what;
            EXPECT_EQ(s.m_view.YZoom, a.m_view.YZoom) << what;
            EXPECT_EQ(s.m_view.OriginFraction, a.m_view.OriginFraction) << what;
            // Only the stream's load initialises the curve; the archive's
            // leaves it to the first update or drawing.
            EXPECT_EQ(1, s.m_bInitialised) << what;
            EXPECT_EQ(0, a.m_bInitialised) << what;
            EXPECT_EQ(1, s.m_bDrawBorder) << what;
            EXPECT_EQ(0, a.m_bDrawBorder) << what;
            EXPECT_TRUE(s.m_run.PeekRedrawRequest()) << what;
            EXPECT_FALSE(a.m_run.PeekRedrawRequest()) << what;
            EXPECT_EQ(s.m_fSpan / 280.0f, s.m_fMinAdvance) << what;
            EXPECT_EQ(0.0f, a.m_fMinAdvance) << what;
            EXPECT_NE(0, s.m_view.Origin) << what;  // the clock's time at the set-up
            EXPECT_EQ(0, a.m_view.Origin) << what;
            EXPECT_EQ(s.m_fSpan, s.m_view.Span) << what;
            EXPECT_EQ(1.0f, a.m_view.Span) << what;
            EXPECT_EQ(s.m_fYMax, s.m_view.YMax) << what;
            EXPECT_EQ(s.m_fYMin, s.m_view.ViewYMin) << what;
            EXPECT_EQ(s.m_fYMax - s.m_fYMin, s.m_view.ViewYRange) << what;
            EXPECT_EQ(10000.0f, a.m_view.ViewYMax) << what;
          }};
}

// A history curve's values, none of them a default; the second pen shows a
// content that is not among the choices.
inline hisrec_test::HisPicRec HisValues() {
  hisrec_test::HisPicRec r;
  r.timeMajor = 10, r.timeMinor = 3, r.valueMajor = 5, r.valueMinor = 4;
  r.gridHidden = 1, r.transparent = 1, r.spareFlag = 1, r.source = 2, r.spareInt = 11;
  r.group = "G7";
  r.length = 2, r.unit = 3, r.format = 8, r.timeStep = 3, r.timeHidden = 1;
  // Start mode 0 places the window from a fixed start, not from the clock.
  r.startMode = 0;
  r.latestCount = 4, r.latestUnit = 1, r.todayHour = 6, r.yesterdayHour = 7, r.thisDay = 8, r.lastDay = 9;
  hisrec_test::PenRec p1;
  p1.name = "P1", p1.linkId = 12, p1.content = "Temp", p1.unit = "degC", p1.decimals = 2;
  p1.minText = "5", p1.maxText = "50", p1.dataId = 21, p1.dataType = 3, p1.color = 0x00AA00;
  hisrec_test::PenRec p2;
  p2.name = "P2", p2.content = "Other", p2.minText = "1", p2.maxText = "1", p2.color = 0x0000AA;
  r.pens = {p1, p2};
  r.links = {31, 32, 33};
  r.valueStep = 2, r.valueHidden = 1, r.buttons = 1, r.handles = 0, r.cursor = 1, r.live = 1;
  r.livePeriod = 30, r.liveHold = 60, r.spare1 = 21, r.spare2 = 22;
  r.gapLimit = 600, r.gapBreak = 5, r.follows = 0;
  r.choices = {"Temp", "Flow"};
  return r;
}

inline void ExpectSameLink(const HisCurveLink& s, const HisCurveLink& a, const std::string& what) {
  EXPECT_EQ(s.name, a.name) << what;
  EXPECT_EQ(s.text2, a.text2) << what;
  EXPECT_EQ(s.dataId, a.dataId) << what;
  EXPECT_EQ(s.kind, a.kind) << what;
}

inline void ExpectSameHisPens(const CDrawHisPic& s, const CDrawHisPic& a, const std::string& what) {
  ASSERT_EQ(2u, s.m_arrPens.size()) << what;
  ASSERT_EQ(s.m_arrPens.size(), a.m_arrPens.size()) << what;
  for (size_t i = 0; i < s.m_arrPens.size(); ++i) {
    const HisCurveItem& sp = s.m_arrPens[i];
    const HisCurveItem& ap = a.m_arrPens[i];
    const std::string pen = what + " pen " + std::to_string(i);
    EXPECT_EQ(sp.offset, ap.offset) << pen;
    EXPECT_EQ(sp.factor, ap.factor) << pen;
    EXPECT_EQ(sp.content, ap.content) << pen;
    EXPECT_EQ(sp.unit, ap.unit) << pen;
    EXPECT_EQ(sp.decimals, ap.decimals) << pen;
    EXPECT_EQ(sp.minText, ap.minText) << pen;
    EXPECT_EQ(sp.maxText, ap.maxText) << pen;
    EXPECT_EQ(sp.minimum, ap.minimum) << pen;
    EXPECT_EQ(sp.maximum, ap.maximum) << pen;
    EXPECT_EQ(sp.extra, ap.extra) << pen;
    EXPECT_EQ(sp.dataId, ap.dataId) << pen;
    EXPECT_EQ(sp.dataType, ap.dataType) << pen;
    EXPECT_TRUE(SamePen(sp.line, ap.line)) << pen;
    ExpectSameLink(sp.nameLink, ap.nameLink, pen);
  }
  // A shown pen whose content is not a choice is hidden by the stream's
  // load only; the archive's load keeps it shown.
  EXPECT_EQ(1, s.m_arrPens[0].shown) << what;
  EXPECT_EQ(1, a.m_arrPens[0].shown) << what;
  EXPECT_EQ(0, s.m_arrPens[1].shown) << what;
  EXPECT_EQ(1, a.m_arrPens[1].shown) << what;
  EXPECT_EQ(101.0f, s.m_arrPens[1].maximum) << what;  // equal range texts: 100 above the minimum
}

inline void ExpectSameHisConfig(const CDrawHisPic& s, const CDrawHisPic& a, const std::string& what) {
  EXPECT_TRUE(SamePen(s.m_penValueMajor, a.m_penValueMajor)) << what;
  EXPECT_TRUE(SamePen(s.m_penValueMinor, a.m_penValueMinor)) << what;
  EXPECT_TRUE(SamePen(s.m_penTimeMajor, a.m_penTimeMajor)) << what;
  EXPECT_TRUE(SamePen(s.m_penTimeMinor, a.m_penTimeMinor)) << what;
  EXPECT_EQ(s.m_nTimeMajor, a.m_nTimeMajor) << what;
  EXPECT_EQ(s.m_nTimeMinor, a.m_nTimeMinor) << what;
  EXPECT_EQ(s.m_nValueMajor, a.m_nValueMajor) << what;
  EXPECT_EQ(s.m_nValueMinor, a.m_nValueMinor) << what;
  EXPECT_EQ(s.m_bGridHidden, a.m_bGridHidden) << what;
  EXPECT_EQ(s.m_bTransparent, a.m_bTransparent) << what;
  EXPECT_EQ(s.m_nSpareFlag, a.m_nSpareFlag) << what;
  EXPECT_EQ(s.m_nDataSource, a.m_nDataSource) << what;
  EXPECT_EQ(s.m_strGroup, a.m_strGroup) << what;
  EXPECT_EQ(s.m_nSpareInt, a.m_nSpareInt) << what;
  EXPECT_EQ(s.m_strSource, a.m_strSource) << what;
  EXPECT_EQ(s.m_arrChoices, a.m_arrChoices) << what;
  EXPECT_TRUE(SameFont(s.m_fontTime, a.m_fontTime)) << what;
  EXPECT_EQ(s.m_crTime, a.m_crTime) << what;
  EXPECT_EQ(s.m_strTimeField, a.m_strTimeField) << what;
  EXPECT_EQ(s.m_nLength, a.m_nLength) << what;
  EXPECT_EQ(s.m_nLengthUnit, a.m_nLengthUnit) << what;
  EXPECT_EQ(s.m_nLabelFormat, a.m_nLabelFormat) << what;
  EXPECT_EQ(s.m_nTimeLabelStep, a.m_nTimeLabelStep) << what;
  EXPECT_EQ(s.m_bTimeLabelsHidden, a.m_bTimeLabelsHidden) << what;
  EXPECT_EQ(s.m_nStartMode, a.m_nStartMode) << what;
  EXPECT_EQ(s.m_nLatestCount, a.m_nLatestCount) << what;
  EXPECT_EQ(s.m_nLatestUnit, a.m_nLatestUnit) << what;
  EXPECT_EQ(s.m_nTodayHour, a.m_nTodayHour) << what;
  EXPECT_EQ(s.m_nYesterdayHour, a.m_nYesterdayHour) << what;
  EXPECT_EQ(s.m_nThisMonthDay, a.m_nThisMonthDay) << what;
  EXPECT_EQ(s.m_nLastMonthDay, a.m_nLastMonthDay) << what;
  EXPECT_TRUE(SameFont(s.m_fontValue, a.m_fontValue)) << what;
  EXPECT_EQ(s.m_crValue, a.m_crValue) << what;
  EXPECT_EQ(s.m_nValueLabelStep, a.m_nValueLabelStep) << what;
  EXPECT_EQ(s.m_bValueLabelsHidden, a.m_bValueLabelsHidden) << what;
  ASSERT_EQ(3u, s.m_arrLinks.size()) << what;
  ASSERT_EQ(s.m_arrLinks.size(), a.m_arrLinks.size()) << what;
  for (size_t i = 0; i < s.m_arrLinks.size(); ++i) ExpectSameLink(s.m_arrLinks[i], a.m_arrLinks[i], what);
  EXPECT_EQ(s.m_bButtons, a.m_bButtons) << what;
  EXPECT_EQ(s.m_bHandles, a.m_bHandles) << what;
  EXPECT_EQ(s.m_bCursor, a.m_bCursor) << what;
  EXPECT_EQ(s.m_bLive, a.m_bLive) << what;
  EXPECT_EQ(s.m_nLivePeriod, a.m_nLivePeriod) << what;
  EXPECT_EQ(s.m_nLiveHold, a.m_nLiveHold) << what;
  EXPECT_EQ(s.m_nSpare1, a.m_nSpare1) << what;
  EXPECT_EQ(s.m_nSpare2, a.m_nSpare2) << what;
  EXPECT_EQ(s.m_nGapLimit, a.m_nGapLimit) << what;
  EXPECT_EQ(s.m_bGapBreak, a.m_bGapBreak) << what;
  EXPECT_EQ(s.m_bBoxFollows, a.m_bBoxFollows) << what;
  // The values are those written, not defaults both forms kept.
  EXPECT_EQ(1, s.m_nSpareFlag) << what;
  EXPECT_EQ(5, s.m_bGapBreak) << what;
  EXPECT_EQ(0, s.m_bBoxFollows) << what;
  EXPECT_EQ(22, s.m_nSpare2) << what;
}

// What the preparation after either load works out.
inline void ExpectSameHisAxes(const CDrawHisPic& s, const CDrawHisPic& a, const std::string& what) {
  EXPECT_EQ(s.m_nTimeZoom[0], a.m_nTimeZoom[0]) << what;
  EXPECT_EQ(s.m_nTimeZoom[1], a.m_nTimeZoom[1]) << what;
  EXPECT_EQ(s.m_nValueZoom[0], a.m_nValueZoom[0]) << what;
  EXPECT_EQ(s.m_nValueZoom[1], a.m_nValueZoom[1]) << what;
  EXPECT_EQ(s.m_arrValues.size(), a.m_arrValues.size()) << what;
  EXPECT_EQ(s.m_arrLabelTimes, a.m_arrLabelTimes) << what;
  EXPECT_EQ(4, s.LabelCount()) << what;
  EXPECT_EQ(s.m_arrValueLabels, a.m_arrValueLabels) << what;
  EXPECT_EQ(s.m_fSpan, a.m_fSpan) << what;
  EXPECT_EQ(s.m_fPreparedSpan, a.m_fPreparedSpan) << what;
  EXPECT_EQ(s.m_fLiveInterval, a.m_fLiveInterval) << what;
  EXPECT_EQ(s.m_fSecondsPerLabel, a.m_fSecondsPerLabel) << what;
  EXPECT_EQ(s.m_fValueTop, a.m_fValueTop) << what;
  EXPECT_EQ(s.m_fValueBottom, a.m_fValueBottom) << what;
  EXPECT_EQ(s.m_fRefMax, a.m_fRefMax) << what;
  EXPECT_EQ(s.m_fRefMin, a.m_fRefMin) << what;
  EXPECT_EQ(s.m_strLabelPattern, a.m_strLabelPattern) << what;
  EXPECT_TRUE(s.m_tStart == a.m_tStart) << what;
  EXPECT_TRUE(s.m_tEnd == a.m_tEnd) << what;
  // The information box has a column for each shown pen: the archive's
  // has one more, for the pen that only the stream's load hides.
  for (size_t c = 0; c < s.m_info.size(); ++c) {
    ASSERT_EQ(s.m_info[c].size() + 1, a.m_info[c].size()) << what;
    EXPECT_TRUE(std::equal(s.m_info[c].begin(), s.m_info[c].end(), a.m_info[c].begin())) << what;
  }
  EXPECT_EQ(s.m_bRedraw, a.m_bRedraw) << what;
}

inline Row HisPicRow() {
  const hisrec_test::HisPicRec r = HisValues();
  const std::array<Bytes, 3> codes = {Bytes{1, 2, 3}, Bytes{}, Bytes{9}};
  const Bytes archive = r.Archive("arch", codes);
  Row row{DRAW_CODE_HISPIC, "CDrawHisPic", {}, [archive](Tags&) { return archive; },
          [](const CDrawObj& so, const CDrawObj& ao, const std::string& what) {
            const auto& s = dynamic_cast<const CDrawHisPic&>(so);
            const auto& a = dynamic_cast<const CDrawHisPic&>(ao);
            ExpectSameFrame(s, a, what);
            ExpectSameHisConfig(s, a, what);
            ExpectSameHisPens(s, a, what);
            ExpectSameHisAxes(s, a, what);
            // The archive's own name and the three code blocks are in the
            // archive form only.
            EXPECT_EQ(CString(), s.m_strArchiveName) << what;
            EXPECT_EQ(CString("arch"), a.m_strArchiveName) << what;
            for (size_t k = 0; k < 3; ++k) EXPECT_TRUE(s.m_arrCodes[k].IsEmpty()) << what;
            EXPECT_EQ(3, a.m_arrCodes[0].GetSize()) << what;
            EXPECT_TRUE(a.m_arrCodes[1].IsEmpty()) << what;
            EXPECT_EQ(Bytes{9}, a.m_arrCodes[2].vec()) << what;
          }};
  // The stream's name item replaces the object's name: it is written as the
  // object's own, so that the name the archive keeps from its base part is
  // the same.
  row.streamTailOf = [r](const Common& c) {
    hisrec_test::HisPicRec named = r;
    named.name = c.name;
    return named.Bytes();
  };
  return row;
}

}  // namespace curvetwin

inline std::vector<Row> CurveRows() {
  return {curvetwin::BitmapRow(), curvetwin::PicRow(true),  curvetwin::PicRow(false),
          curvetwin::HisPicRow(), curvetwin::PlanRow(true), curvetwin::PlanRow(false)};
}

}  // namespace twin
