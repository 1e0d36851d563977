// The rows of the window twin test for the controls (see DocTwin.h): each
// control with distinct values in every field, written by hand in both forms.
// The differences between the forms: the file player's fifth item is the object's
// name in the stream and a field of its own in the archive; the multi-state
// controls take the unscaled flag from a picture of the object's size in the
// archive only; the combo box's archive holds no third name, index object or
// reserved word; the slider's archive value is the minimum even above the
// maximum; the dial gauge without a marked property text takes its fixed
// range in the archive only; the gauge's and the filled slider's range codes
// travel in the archive's property text.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DocTwin.h"
#include "controls/ControlArchive.h"
#include "controls/ControlRecords.h"
#include "controls/DrawFilePlay.h"
#include "controls/DrawFlow.h"
#include "controls/DrawMulState.h"
#include "controls/DrawRotateBtn.h"
#include "controls/DrawSlider.h"
#include "controls/DrawSliderFill.h"

namespace twin {
namespace ctl {

// The cast keeps the bit pattern, so negative values can be written too: -1 becomes 0xFFFFFFFF.
inline Bytes L(std::int32_t v) { return ab::Long(static_cast<std::uint32_t>(v)); }
// The values follow each other with no count in front, unlike the archive's arrays.
inline Bytes Longs(std::initializer_list<std::int32_t> values) {
  Bytes out;
  for (std::int32_t v : values) out = ab::Cat({out, L(v)});
  return out;
}
// Builds a script or expression block from plain bytes. The rows compare these blocks as bytes, so
// different contents or lengths are enough to show two blocks that were swapped.
inline CByteArray Code(std::initializer_list<BYTE> bytes) {
  CByteArray a;
  for (BYTE b : bytes) a.Add(b);
  return a;
}
// The archive form of a code block; the same block goes into the stream through ctltest::Block.
inline Bytes Arr(const CByteArray& a) { return ab::ByteArray(a.vec()); }
// The font has the same bytes in both forms, so the stream's helper serves the archive too.
inline Bytes FontBytes(std::int32_t height) { return ToBytes(ctltest::Font(height)); }
// The same BMP file in the picture's two forms.
inline Bytes ArchivePicture(const std::vector<BYTE>& file, std::int32_t w, std::int32_t h) {
  // The size is passed beside the file and has to match the one the BMP was made with, as in 6, 5
  // for the button's picture.
  return ctlarchive::PictureOf(file, w, h);
}

template <class T>
const T& As(const CDrawObj& o) {
  // A cast of a reference throws std::bad_cast when the loader made another class, so the test
  // fails there and never reads fields of the wrong type.
  return dynamic_cast<const T&>(o);
}

inline void ExpectSameFont(const LOGFONT& s, const LOGFONT& a, const std::string& what) {
  // The whole structure is compared, the face name's buffer to its end, so stray bytes after the
  // name's terminator count as a difference.
  EXPECT_EQ(0, std::memcmp(&s, &a, sizeof(LOGFONT))) << what;
}
// Compares the size and the bitmap data, so the two ways of storing the picture must end in the
// same pixels and not just in the same dimensions.
inline void ExpectSamePicture(const COwnerBitmap& s, const COwnerBitmap& a, const std::string& what) {
  EXPECT_EQ(s.GetSize().cx, a.GetSize().cx) << what;
  EXPECT_EQ(s.GetSize().cy, a.GetSize().cy) << what;
  EXPECT_EQ(s.GetDib(), a.GetDib()) << what;
}
inline void ExpectSamePictures(const ctrl::CPictureList& s, const ctrl::CPictureList& a, const std::string& what) {
  // On unequal counts this leaves the helper before the loop could index past the shorter list.
  // The calling check goes on with its other fields.
  ASSERT_EQ(s.size(), a.size()) << what;
  for (size_t i = 0; i < s.size(); ++i) ExpectSamePicture(*s[i], *a[i], what);
}
// Each row's check starts with this: the frame shared by all objects, then the flag that controls
// add to it.
inline void ExpectSameCtrl(const CDrawObj& s, const CDrawObj& a, const std::string& what) {
  ExpectSameFrame(s, a, what);
  EXPECT_EQ(As<CDrawCtrl>(s).m_nCtrlFlag, As<CDrawCtrl>(a).m_nCtrlFlag) << what;
}

// The circular scale: colours, font, nine settings, two angles.
struct Circular {
  // Small distinct colours and a font height of its own, so a value that lands in the wrong field
  // differs from the one expected there.
  std::int32_t major = 0x0000A1, minor = 0x0000A2, label = 0x0000A3, fontHeight = 13;
  // The order is the order in both forms. The first entry is the number of major divisions, which
  // ExpectSameScale checks as 6; when changing it, change that check too.
  std::vector<std::int32_t> settings = {6, 3, 9, 4, 2, 1, 2, 1, 2};
  // Kept out of Settings because the knob and the gauge write a text between the nine settings and
  // these angles. They are written as integers and held as floats.
  std::int32_t start = 120, end = 150;

  // Appends the stream form to b. The overload without arguments returns the archive form; both
  // must write the colours, the font and the settings in the same order.
  void Settings(CTestBytes& b) const {
    b.I32(major).I32(minor).I32(label).Raw(ctltest::Font(fontHeight));
    for (std::int32_t v : settings) b.I32(v);
  }
  // The archive counterpart of the overload above, returned as bytes because the archive tails are
  // put together from pieces.
  Bytes Settings() const {
    Bytes out = ab::Cat({Longs({major, minor, label}), FontBytes(fontHeight)});
    for (std::int32_t v : settings) out = ab::Cat({out, L(v)});
    return out;
  }
};
// Works in two steps: the objects must agree field by field, and one field must have the written
// number. Without the second step, two objects that both kept their defaults would pass.
inline void ExpectSameScale(const circscale::Settings& s, const circscale::Settings& a, const std::string& what) {
  EXPECT_EQ(s.crMajor, a.crMajor) << what;
  EXPECT_EQ(s.crMinor, a.crMinor) << what;
  EXPECT_EQ(s.crLabel, a.crLabel) << what;
  ExpectSameFont(s.font, a.font, what);
  EXPECT_EQ(s.nMajor, a.nMajor) << what;
  EXPECT_EQ(s.nMinor, a.nMinor) << what;
  EXPECT_EQ(s.nMajorLength, a.nMajorLength) << what;
  EXPECT_EQ(s.nMinorLength, a.nMinorLength) << what;
  EXPECT_EQ(s.nMajorPen, a.nMajorPen) << what;
  EXPECT_EQ(s.nMinorPen, a.nMinorPen) << what;
  EXPECT_EQ(s.nLabelInterval, a.nLabelInterval) << what;
  EXPECT_EQ(s.nDecimals, a.nDecimals) << what;
  EXPECT_EQ(s.nStyle, a.nStyle) << what;
  EXPECT_FLOAT_EQ(s.fStart, a.fStart) << what;
  EXPECT_FLOAT_EQ(s.fEnd, a.fEnd) << what;
  EXPECT_EQ(6, a.nMajor) << what;  // the values written, not the defaults
}

// The linear scale: colours and nine settings (the font follows elsewhere).
inline const std::vector<std::int32_t> kLinear = {0x0000B1, 0x0000B2, 0x0000B3, 5, 2, 8, 4, 2, 1, 3, 1, 2};
// Writes the three colours and nine settings to the stream without a font. Both sliders add the
// font right after the call, and in the archive form as well.
inline void Linear(CTestBytes& b) {
  for (std::int32_t v : kLinear) b.I32(v);
}
// Same numbers in the same order for the archive, so one list feeds both forms.
inline Bytes Linear() {
  Bytes out;
  for (std::int32_t v : kLinear) out = ab::Cat({out, L(v)});
  return out;
}
// The font is compared here although Linear does not write it; the row supplies it. The closing
// check for 5 refers to the fourth entry of kLinear, the first after the three colours.
inline void ExpectSameScale(const linscale::Settings& s, const linscale::Settings& a, const std::string& what) {
  EXPECT_EQ(s.crMajor, a.crMajor) << what;
  EXPECT_EQ(s.crMinor, a.crMinor) << what;
  EXPECT_EQ(s.crLabel, a.crLabel) << what;
  EXPECT_EQ(s.nMajor, a.nMajor) << what;
  EXPECT_EQ(s.nMinor, a.nMinor) << what;
  EXPECT_EQ(s.nMajorLength, a.nMajorLength) << what;
  EXPECT_EQ(s.nMinorLength, a.nMinorLength) << what;
  EXPECT_EQ(s.nMajorPen, a.nMajorPen) << what;
  EXPECT_EQ(s.nMinorPen, a.nMinorPen) << what;
  EXPECT_EQ(s.nLabelInterval, a.nLabelInterval) << what;
  EXPECT_EQ(s.nDecimals, a.nDecimals) << what;
  EXPECT_EQ(s.nPosition, a.nPosition) << what;
  ExpectSameFont(s.font, a.font, what);
  EXPECT_EQ(5, a.nMajor) << what;
}

// Puts a row together. The stream form goes by the numeric code and the archive form by the class
// name, so both must mean the same control. The tails hold the control's own fields, and
// expectSame compares the two loaded objects.
inline Row Make(std::uint32_t code, const char* cls, CTestBytes stream, ArchiveTailFn archive, ExpectFn expect) {
  Row r;
  r.code = code;
  r.cls = cls;
  r.streamTail = std::move(stream);
  r.archiveTail = std::move(archive);
  r.expectSame = std::move(expect);
  return r;
}
inline Row Make(std::uint32_t code, const char* cls, CTestBytes stream, Bytes archive, ExpectFn expect) {
  // For controls whose archive bytes do not depend on class tags: the bytes are copied into a
  // function that ignores its argument, so they outlive the row's builder. Rows with owned
  // pictures pass a function themselves.
  return Make(code, cls, std::move(stream), ArchiveTailFn([archive](Tags&) { return archive; }), std::move(expect));
}

inline Row Button() {
  ctltest::ButtonRecord b;
  b.frameStyle = 10002;  // frame 2, the picture stretched
  b.textColor = 0x00C0FFEE;
  b.text = "Start";
  b.hAlign = 2;
  b.vAlign = 0;
  b.picture = ctltest::SolidBmp(6, 5, 0x123456);
  b.fontHeight = 17;
  // The key and its modifiers are two values in the file and one in the object: modifiers 2 above
  // key 0x41 give 0x241, which the last check of this row expects.
  b.hotKey = 0x41;
  b.hotKeyMods = 2;
  b.invert = 1;
  b.clickScript = Code({9, 8, 7});
  b.condition = Code({1, 2, 3, 4});
  b.texts = {"t0", "t1", "t2", "t3", "t4", "t5", "cmd", "t7"};
  b.params = {10, 11, 12, 13, 14, 15, 16, 17};
  // The last kind, 0x103, does not fit into a byte, so a form that cut the values to bytes would
  // differ from the other.
  b.kinds = {1, 0, 1, 1, 0, 1, 1, 0x103};
  // The archive helper takes unsigned vectors, so the record's lists are copied; the values stay
  // the same.
  std::vector<std::uint32_t> params(b.params.begin(), b.params.end()), kinds(b.kinds.begin(), b.kinds.end());
  // The condition and the three arrays come first here and the click script last. The texts "hot
  // key text" and "condition text" are not compared below, but they must stand in their places or
  // the fields after them would be read from the wrong bytes.
  const Bytes archive = ab::Cat({Arr(b.condition), ab::TextArray(b.texts), ab::LongArray(params), ab::LongArray(kinds),
                                 L(b.frameStyle), ab::Long(b.textColor), ab::ShortText(b.text), L(b.hAlign),
                                 L(b.vAlign), ArchivePicture(b.picture, 6, 5), FontBytes(b.fontHeight), L(b.hotKey),
                                 L(b.hotKeyMods), ab::ShortText("hot key text"), L(b.invert),
                                 ab::ShortText("condition text"), Arr(b.clickScript)});
  return Make(DRAW_CODE_BUTTON, "CDrawButton", b.Tail(), archive, [](const CDrawObj& so, const CDrawObj& ao, const std::string& what) {
    ExpectSameCtrl(so, ao, what);
    const auto& s = As<CDrawButton>(so);
    const auto& a = As<CDrawButton>(ao);
    EXPECT_EQ(s.m_nFrameStyle, a.m_nFrameStyle) << what;
    // Follows from the frame style and is not written by itself: 10002 has to be split into frame
    // and picture mode in the same way in both forms.
    EXPECT_EQ(s.m_bNaturalSize, a.m_bNaturalSize) << what;
    ExpectSameFont(s.m_lfFont, a.m_lfFont, what);
    EXPECT_EQ(s.m_crText, a.m_crText) << what;
    ExpectSamePicture(s.m_picture, a.m_picture, what);
    EXPECT_EQ(s.m_nHAlign, a.m_nHAlign) << what;
    EXPECT_EQ(s.m_nVAlign, a.m_nVAlign) << what;
    EXPECT_EQ(s.m_strText, a.m_strText) << what;
    EXPECT_EQ(s.m_bInvert, a.m_bInvert) << what;
    EXPECT_EQ(s.m_condition.vec(), a.m_condition.vec()) << what;
    EXPECT_EQ(s.m_arrKinds, a.m_arrKinds) << what;
    EXPECT_EQ(s.m_arrParams, a.m_arrParams) << what;
    EXPECT_EQ(s.m_arrTexts, a.m_arrTexts) << what;
    EXPECT_EQ(s.m_clickScript.vec(), a.m_clickScript.vec()) << what;
    EXPECT_EQ(s.m_nHotKey, a.m_nHotKey) << what;
    EXPECT_EQ(s.m_nHotKeyMods, a.m_nHotKeyMods) << what;
    EXPECT_EQ(0x241, a.m_nHotKey) << what;
  });
}

// The edit box. Its record builds the stream tail, while the archive tail is listed by hand with
// the condition in front and the font at the end.
inline Row Edit() {
  ctltest::EditRecord e;
  e.textColor = 0x0000E1;
  e.backColor = 0x00E2E2E2;
  e.border = 2;
  e.hAlign = 0;
  e.bound = 1;
  e.dataId = 6;
  e.dataType = 1;
  // Both forms give the maximum before the minimum; 50 and -5 differ in size and sign, so
  // exchanged limits would show.
  e.maximum = 50.0f;
  e.minimum = -5.0f;
  // Key 0x42 with modifiers 1 becomes 0x142 in the object. The button uses another key and
  // modifier, so the two rows test the combination with different numbers.
  e.hotKey = 0x42;
  e.hotKeyMods = 1;
  e.invert = 1;
  e.fontHeight = 15;
  e.condition = Code({5, 6, 7, 8});
  const Bytes archive =
      ab::Cat({Arr(e.condition), ab::Long(e.textColor), ab::Long(e.backColor), L(e.border), L(e.hAlign), L(e.bound),
               L(e.dataId), L(e.dataType), ab::ShortText("name"), ab::Float(e.maximum), ab::Float(e.minimum),
               L(e.hotKey), L(e.hotKeyMods), ab::ShortText("x"), L(e.invert), FontBytes(e.fontHeight)});
  Row r = Make(DRAW_CODE_EDIT, "CDrawEdit", e.Tail(), archive, [](const CDrawObj& so, const CDrawObj& ao, const std::string& what) {
    ExpectSameCtrl(so, ao, what);
    const auto& s = As<CDrawEdit>(so);
    const auto& a = As<CDrawEdit>(ao);
    EXPECT_EQ(s.m_crText, a.m_crText) << what;
    EXPECT_EQ(s.m_crBack, a.m_crBack) << what;
    EXPECT_EQ(s.m_nBorder, a.m_nBorder) << what;
    EXPECT_EQ(s.m_nHAlign, a.m_nHAlign) << what;
    ExpectSameFont(s.m_lfFont, a.m_lfFont, what);
    EXPECT_EQ(s.m_bBound, a.m_bBound) << what;
    EXPECT_EQ(s.m_nDataId, a.m_nDataId) << what;
    EXPECT_EQ(s.m_nDataType, a.m_nDataType) << what;
    EXPECT_EQ(s.m_condition.vec(), a.m_condition.vec()) << what;
    EXPECT_EQ(s.m_bInvert, a.m_bInvert) << what;
    EXPECT_FLOAT_EQ(s.m_fMax, a.m_fMax) << what;
    EXPECT_FLOAT_EQ(s.m_fMin, a.m_fMin) << what;
    EXPECT_EQ(s.m_nHotKey, a.m_nHotKey) << what;
    EXPECT_EQ(s.m_nHotKeyMods, a.m_nHotKeyMods) << what;
    EXPECT_EQ(0x142, a.m_nHotKey) << what;
    // The archive form alone starts a box with a condition hidden, but the
    // window's first refresh after loading applies the condition in both.
    EXPECT_EQ(s.m_bVisible, a.m_bVisible) << what;
  });
  return r;
}

// The one row where several fields are meant to differ. The archive has no place for three of the
// stream's items, and the checks state both sides' values for these.
inline Row Combo() {
  ctltest::ComboRecord c;
  c.items = {"one", "two", "three"};
  c.dataId = 4;
  c.dataType = 2;
  // Written in the stream alone; the archive object must keep its initial -1, and 0 for the
  // reserved word below.
  c.indexId = 9;
  c.reserved = 77;
  c.selMode = 2;
  c.fontHeight = 11;
  c.back = 0x00C1C2C3;
  c.text = 0x00000C4;
  // The names "n1" and "n2" repeat the ones that the record writes by default, since this row does
  // not set them. Change them together with the record.
  const Bytes archive = ab::Cat({ab::TextArray(c.items), ab::ShortText("n1"), ab::ShortText("n2"), L(c.dataId),
                                 L(c.dataType), ab::Long(c.back), ab::Long(c.text), L(c.selMode),
                                 FontBytes(c.fontHeight)});
  return Make(DRAW_CODE_COMBOBOX, "CDrawComboBox", c.Tail(), archive,
              [](const CDrawObj& so, const CDrawObj& ao, const std::string& what) {
                ExpectSameCtrl(so, ao, what);
                const auto& s = As<CDrawComboBox>(so);
                const auto& a = As<CDrawComboBox>(ao);
                EXPECT_EQ(s.m_arrItems, a.m_arrItems) << what;
                EXPECT_EQ(s.m_strName1, a.m_strName1) << what;
                EXPECT_EQ(s.m_strName2, a.m_strName2) << what;
                EXPECT_EQ(s.m_nDataId, a.m_nDataId) << what;
                EXPECT_EQ(s.m_nDataType, a.m_nDataType) << what;
                EXPECT_EQ(s.m_crBack, a.m_crBack) << what;
                EXPECT_EQ(s.m_crText, a.m_crText) << what;
                EXPECT_EQ(s.m_nSelMode, a.m_nSelMode) << what;
                ExpectSameFont(s.m_lfFont, a.m_lfFont, what);
                // No item of the archive bytes above carries this flag; loading has to set it, and
                // to 1 in both forms.
                EXPECT_EQ(s.m_bBound, a.m_bBound) << what;
                EXPECT_EQ(1, a.m_bBound) << what;
                // Name text 3, the index object and the reserved word are not
                // in the archive form: they keep their initial values there.
                EXPECT_EQ(CString("n3"), s.m_strName3) << what;
                EXPECT_TRUE(a.m_strName3.IsEmpty()) << what;
                EXPECT_EQ(9, s.m_nIndexId) << what;
                EXPECT_EQ(-1, a.m_nIndexId) << what;
                EXPECT_EQ(77, s.m_nReserved) << what;
                EXPECT_EQ(0, a.m_nReserved) << what;
              });
}

inline Row FilePlay() {
  // Distinct bytes, unlike the 7, 7, 7 of the array that precedes the condition in the archive. If
  // the two arrays were taken in the wrong order, the comparison would fail.
  const CByteArray condition = Code({3, 1, 4});
  CTestBytes s;
  // The order is the archive's except for the condition: here it closes the tail, there it follows
  // the first byte array. "item5" has the same place in both but ends up in different fields.
  s.I32(5).I32(3).I32(7).I32(1).Str("item5").Str("/pic/a.bmp").I32(1).I32(1).Str("ta").Str("tb").Str("tc");
  s.I32(1).I32(1).I32(2).I32(2).Raw(ctltest::Block(condition));
  // The first byte array is not compared below; it takes its place in front of the condition so
  // that the fields after it are read from the right bytes.
  const Bytes archive =
      ab::Cat({ab::ByteArray({7, 7, 7}), Arr(condition), Longs({5, 3, 7, 1}), ab::ShortText("item5"),
               ab::ShortText("/pic/a.bmp"), Longs({1, 1}), ab::ShortText("ta"), ab::ShortText("tb"),
               ab::ShortText("tc"), Longs({1, 1, 2, 2})});
  Row r = Make(DRAW_CODE_FILEPLAY, "CDrawFilePlay", s, archive, [](const CDrawObj& so, const CDrawObj& ao, const std::string& what) {
    ExpectSameCtrl(so, ao, what);
    const auto& s = As<CDrawFilePlay>(so);
    const auto& a = As<CDrawFilePlay>(ao);
    EXPECT_EQ(s.m_condition.vec(), a.m_condition.vec()) << what;
    EXPECT_EQ(s.m_nPathId, a.m_nPathId) << what;
    EXPECT_EQ(s.m_nPathType, a.m_nPathType) << what;
    EXPECT_EQ(s.m_nSecondId, a.m_nSecondId) << what;
    EXPECT_EQ(s.m_nSecondType, a.m_nSecondType) << what;
    EXPECT_EQ(s.m_strFixedPath, a.m_strFixedPath) << what;
    EXPECT_EQ(s.m_bUseData, a.m_bUseData) << what;
    EXPECT_EQ(s.m_nMode, a.m_nMode) << what;
    EXPECT_EQ(s.m_strText1, a.m_strText1) << what;
    EXPECT_EQ(s.m_strText2, a.m_strText2) << what;
    EXPECT_EQ(s.m_strText3, a.m_strText3) << what;
    EXPECT_EQ(s.m_bInvert, a.m_bInvert) << what;
    EXPECT_EQ(s.m_bStretch, a.m_bStretch) << what;
    EXPECT_EQ(s.m_nHAlign, a.m_nHAlign) << what;
    EXPECT_EQ(s.m_nVAlign, a.m_nVAlign) << what;
    EXPECT_EQ(1, s.m_bVisible) << what;  // visible after loading in both, condition or not
    EXPECT_EQ(1, a.m_bVisible) << what;
    // Item 5 is the object's name in the stream and a field of the file
    // player's own in the archive, which keeps the base part's name.
    EXPECT_EQ(CString("item5"), s.m_strName) << what;
    EXPECT_TRUE(s.m_strArchiveName.IsEmpty()) << what;
    EXPECT_EQ(CString("item5"), a.m_strArchiveName) << what;
    EXPECT_NE(a.m_strName, s.m_strName) << what;
    EXPECT_FALSE(a.m_strName.IsEmpty()) << what;
  });
  // The stream object ends up named "item5" and the archive object keeps another name, so the row
  // is marked as one whose names differ by design.
  r.nameDiffers = true;
  return r;
}

inline Row Flow() {
  // Two and three bytes long, so the flow condition and the visibility condition cannot change
  // places unnoticed.
  const CByteArray flowCondition = Code({2, 2}), condition = Code({4, 4, 4});
  CTestBytes s;
  s.I32(0x0000F1).I32(6).I32(3).I32(2).I32(1).I32(1).Str("").I32(3).Str("").I32(1).I32(2).I32(8);
  s.I32(0).I32(5).I32(100).I32(5).Raw(ctltest::Block(flowCondition)).Raw(ctltest::Block(condition));
  // Unlike the button and the other rows with a leading condition, this control has both code
  // blocks at the end of the archive tail, in the stream's order.
  const Bytes archive = ab::Cat({Longs({0x0000F1, 6, 3, 2, 1, 1}), ab::ShortText(""), L(3), ab::ShortText(""),
                                 Longs({1, 2, 8, 0, 5, 100, 5}), Arr(flowCondition), Arr(condition)});
  return Make(DRAW_CODE_FLOW, "CDrawFlow", s, archive, [](const CDrawObj& so, const CDrawObj& ao, const std::string& what) {
    ExpectSameCtrl(so, ao, what);
    const auto& s = As<CDrawFlow>(so);
    const auto& a = As<CDrawFlow>(ao);
    EXPECT_EQ(s.m_bFlowing, a.m_bFlowing) << what;
    EXPECT_EQ(s.m_nPipeWidth, a.m_nPipeWidth) << what;
    // Stops this check on unequal counts, so the loop does not read past the shorter list. The
    // points are compared by coordinate because POINT has no comparison operator.
    ASSERT_EQ(s.m_arrPoints.size(), a.m_arrPoints.size()) << what;
    for (size_t i = 0; i < s.m_arrPoints.size(); ++i) {
      EXPECT_EQ(s.m_arrPoints[i].x, a.m_arrPoints[i].x) << what;
      EXPECT_EQ(s.m_arrPoints[i].y, a.m_arrPoints[i].y) << what;
    }
    EXPECT_EQ(s.m_bHasFlowCondition, a.m_bHasFlowCondition) << what;
    EXPECT_EQ(s.m_flowCondition.vec(), a.m_flowCondition.vec()) << what;
    EXPECT_EQ(s.m_condition.vec(), a.m_condition.vec()) << what;
    EXPECT_EQ(s.m_nPhase, a.m_nPhase) << what;
    EXPECT_EQ(s.m_crDash, a.m_crDash) << what;
    EXPECT_EQ(s.m_nDashLength, a.m_nDashLength) << what;
    EXPECT_EQ(s.m_nGapLength, a.m_nGapLength) << what;
    EXPECT_EQ(s.m_nInset, a.m_nInset) << what;
    EXPECT_EQ(s.m_nSpeed, a.m_nSpeed) << what;
    EXPECT_EQ(s.m_bReverse, a.m_bReverse) << what;
    EXPECT_EQ(s.m_nStopValue, a.m_nStopValue) << what;
    EXPECT_EQ(s.m_bDashesWhenStopped, a.m_bDashesWhenStopped) << what;
    EXPECT_EQ(s.m_bInvert, a.m_bInvert) << what;
    // An absolute count: two objects that both loaded no points would agree with each other but
    // fail here.
    EXPECT_EQ(2u, a.m_arrPoints.size()) << what;
  });
}

// The multi-state controls: a first picture of about the objects' size (the
// window test's rectangles of rows 42 and 43 are 58 and 57 wide, 60 high) and
// a smaller one.
inline const std::vector<BYTE>& FullPicture() {
  // Built on the first call and then shared, so the stream tail, the archive tail and both
  // multi-state rows use the same bytes.
  static const std::vector<BYTE> file = ctltest::SolidBmp(58, 60, 0x00AA00);
  return file;
}
// Far from the objects' size on purpose: the unscaled rule looks at the first picture, so this one
// must stay second in both forms.
inline const std::vector<BYTE>& SmallPicture() {
  static const std::vector<BYTE> file = ctltest::SolidBmp(4, 3, 0x0000BB);
  return file;
}
// The count as a plain 32-bit number, then the pictures with no class tags, which belong to the
// archive form.
inline CTestBytes StreamPictures() {
  CTestBytes b;
  b.I32(2).Raw(ctltest::Picture(FullPicture())).Raw(ctltest::Picture(SmallPicture()));
  return b;
}
// The archive's array of owned pictures: the count, then each picture as an
// object of the bitmap class (its tag, then the bitmap's archive form).
inline Bytes ArchivePictures(Tags& tags) {
  // The second tag differs from the first: an MFC archive writes a class name once and refers back
  // to it later. The tags must therefore be requested in file order, which the braced list
  // ensures, as its elements are evaluated from left to right.
  return ab::Cat({ab::Count(2), tags.Tag("COwnerBitmap"), ArchivePicture(FullPicture(), 58, 60),
                  tags.Tag("COwnerBitmap"), ArchivePicture(SmallPicture(), 4, 3)});
}
// The same two values that the rows give to ctltest::States for the stream. One is negative and
// both have a fraction, so a reading as integers would show.
inline Bytes ArchiveStates() { return ab::Cat({ab::Count(2), ab::Float(1.5f), ab::Float(-2.5f)}); }

// The unscaled flag: stored 0 in both; only the archive sets it, for a first
// picture within 4 pixels of the object's size each way.
inline void ExpectUnscaledRule(const CDrawObj& a, const ctrl::CPictureList& pictures, std::int32_t fromStream,
                               std::int32_t fromArchive, const std::string& what) {
  // Must come before front(), which may not be called on an empty list.
  ASSERT_FALSE(pictures.empty()) << what;
  const SIZE size = pictures.front()->GetSize();
  // For the 58 x 60 picture the width differs by 0 from a 58 wide object and by 1 from a 57 wide
  // one, and the height by 0. The limit is strict: a difference of 3 counts as near, one of 4 does
  // not.
  const bool near = std::abs(size.cx - a.m_rcPos.Width()) < 4 && std::abs(size.cy - a.m_rcPos.Height()) < 4;
  // Checks the test's own data: if the window's rows or rectangles change so that the picture no
  // longer fits, this message names the reason before the flags are compared.
  ASSERT_TRUE(near) << what << ": the first picture is sized to the object's rectangle";
  EXPECT_EQ(0, fromStream) << what;
  EXPECT_EQ(1, fromArchive) << what;
}

// The multi-state button. Its archive tail is a function and not fixed bytes, because the picture
// tags depend on what the archive has already written.
inline Row MulBtn() {
  const CByteArray condition = Code({6, 6});
  CTestBytes s;
  // The 0 between the two empty texts is the stored unscaled flag. It is 0 in the archive tail
  // too, so a 1 in the archive object comes from the picture's size.
  s.I32(12).I32(1).Str("").I32(0).Str("").I32(1).Raw(ctltest::Block(condition)).Raw(StreamPictures());
  s.Raw(ctltest::States({1.5f, -2.5f}));
  // The condition is captured by value because the function runs after this builder has returned;
  // the tags come by reference, so their state carries on through the archive.
  const ArchiveTailFn archive = [condition](Tags& tags) {
    return ab::Cat({Arr(condition), ArchivePictures(tags), ArchiveStates(), Longs({12, 1}), ab::ShortText(""), L(0),
                    ab::ShortText(""), L(1)});
  };
  return Make(DRAW_CODE_MULBTN, "CDrawMulBtn", s, archive, [](const CDrawObj& so, const CDrawObj& ao, const std::string& what) {
    ExpectSameCtrl(so, ao, what);
    const auto& s = As<CDrawMulBtn>(so);
    const auto& a = As<CDrawMulBtn>(ao);
    EXPECT_EQ(s.m_nDataId, a.m_nDataId) << what;
    EXPECT_EQ(s.m_nDataType, a.m_nDataType) << what;
    EXPECT_EQ(s.m_bInvert, a.m_bInvert) << what;
    EXPECT_EQ(s.m_condition.vec(), a.m_condition.vec()) << what;
    ExpectSamePictures(s.m_arrPictures, a.m_arrPictures, what);
    EXPECT_EQ(s.m_arrStates, a.m_arrStates) << what;
    // The current value and state are not written in either tail; both forms have to start them
    // alike.
    EXPECT_EQ(s.m_fValue, a.m_fValue) << what;
    EXPECT_EQ(s.m_nState, a.m_nState) << what;
    EXPECT_EQ(2u, a.m_arrPictures.size()) << what;
    ExpectUnscaledRule(a, a.m_arrPictures, s.m_bUnscaled, a.m_bUnscaled, what);
  });
}

inline Row MulDis() {
  // The value expression has three bytes and the condition two; the size check at the end depends
  // on that difference.
  const CByteArray condition = Code({7, 7}), value = Code({8, 8, 8});
  CTestBytes s;
  // The stream puts the value expression last, behind the pictures and states, while the archive
  // begins with it.
  s.Str("").I32(1).I32(2).I32(0).Str("").I32(1).Raw(ctltest::Block(condition)).Raw(StreamPictures());
  s.Raw(ctltest::States({1.5f, -2.5f})).Raw(ctltest::Block(value));
  const ArchiveTailFn archive = [condition, value](Tags& tags) {
    // Here the states come before the pictures; in the multi-state button's archive the pictures
    // come first. Copying one list to the other row would misplace what follows.
    return ab::Cat({Arr(value), Arr(condition), ArchiveStates(), ArchivePictures(tags), ab::ShortText(""),
                    Longs({1, 2, 0}), ab::ShortText(""), L(1)});
  };
  return Make(DRAW_CODE_MULDIS, "CDrawMulDis", s, archive, [](const CDrawObj& so, const CDrawObj& ao, const std::string& what) {
    ExpectSameCtrl(so, ao, what);
    const auto& s = As<CDrawMulDis>(so);
    const auto& a = As<CDrawMulDis>(ao);
    EXPECT_EQ(s.m_valueExpr.vec(), a.m_valueExpr.vec()) << what;
    EXPECT_EQ(s.m_nAnimate, a.m_nAnimate) << what;
    EXPECT_EQ(s.m_nSpeed, a.m_nSpeed) << what;
    EXPECT_EQ(s.m_condition.vec(), a.m_condition.vec()) << what;
    EXPECT_EQ(s.m_bInvert, a.m_bInvert) << what;
    EXPECT_EQ(s.m_nState, a.m_nState) << what;
    EXPECT_EQ(s.m_arrStates, a.m_arrStates) << what;
    ExpectSamePictures(s.m_arrPictures, a.m_arrPictures, what);
    // Confirms that the three-byte block arrived as the value expression and not the two-byte
    // condition.
    EXPECT_EQ(3u, a.m_valueExpr.vec().size()) << what;
    ExpectUnscaledRule(a, a.m_arrPictures, s.m_bUnscaled, a.m_bUnscaled, what);
  });
}

// The knob. Both tails have the same order except for the condition, which ends the stream's and
// begins the archive's.
inline Row Knob() {
  const Circular scale;
  const CByteArray condition = Code({9, 9});
  CTestBytes s;
  s.I32(21).I32(2).I32(0x0000D1).I32(4).I32(0x00020010);
  scale.Settings(s);
  // The floats are the maximum, the minimum and the step, in this order. The start value is
  // checked against 10, the second of them.
  s.Str("").I32(scale.start).I32(scale.end).F32(90.0f).F32(10.0f).F32(2.5f).Str("").I32(1);
  s.Raw(ctltest::Block(condition));
  // The scale's settings are followed by a text and then by the angles, which is why Circular
  // keeps the angles apart from Settings.
  const Bytes archive = ab::Cat({Arr(condition), Longs({21, 2, 0x0000D1, 4, 0x00020010}), scale.Settings(),
                                 ab::ShortText(""), Longs({scale.start, scale.end}), ab::Float(90.0f),
                                 ab::Float(10.0f), ab::Float(2.5f), ab::ShortText(""), L(1)});
  return Make(DRAW_CODE_ROTATEBTN, "CDrawRotateBtn", s, archive,
              [](const CDrawObj& so, const CDrawObj& ao, const std::string& what) {
                ExpectSameCtrl(so, ao, what);
                const auto& s = As<CDrawRotateBtn>(so);
                const auto& a = As<CDrawRotateBtn>(ao);
                EXPECT_FLOAT_EQ(s.m_fValue, a.m_fValue) << what;
                EXPECT_EQ(s.m_condition.vec(), a.m_condition.vec()) << what;
                EXPECT_EQ(s.m_nDataId, a.m_nDataId) << what;
                EXPECT_EQ(s.m_nDataType, a.m_nDataType) << what;
                EXPECT_EQ(s.m_crPointer, a.m_crPointer) << what;
                EXPECT_EQ(s.m_nPointerInset, a.m_nPointerInset) << what;
                EXPECT_EQ(s.m_nPointerSize, a.m_nPointerSize) << what;
                ExpectSameScale(s.m_scale, a.m_scale, what);
                EXPECT_FLOAT_EQ(s.m_fMax, a.m_fMax) << what;
                EXPECT_FLOAT_EQ(s.m_fMin, a.m_fMin) << what;
                EXPECT_FLOAT_EQ(s.m_fStep, a.m_fStep) << what;
                EXPECT_EQ(s.m_bInvert, a.m_bInvert) << what;
                EXPECT_FLOAT_EQ(10.0f, a.m_fValue) << what;  // the value starts at the minimum in both
              });
}

// The dial gauge, with the range codes in a marked property text or, without
// the marker, with the fixed range and no codes.
inline Row Gauge(bool marked) {
  const Circular scale;
  // The range codes are four and five bytes long, so exchanging maximum and minimum shows in the
  // size check as well as in the bytes.
  const CByteArray condition = Code({1, 1}), value = Code({2, 3}), maxCode = Code({4, 4, 4, 4}),
                   minCode = Code({5, 5, 5, 5, 5});
  const CByteArray noCode;
  const std::vector<BYTE> face = ctltest::SolidBmp(8, 6, 0x00EE00);
  CTestBytes s;
  // The stream has three texts in front where the archive has none; the archive's one property
  // text comes after the scale. The -1 shows that the picture's offset may be negative.
  s.Str("a").Str("b").Str("c").I32(0x0000D2).I32(3).I32(2).I32(1).I32(-1);
  scale.Settings(s);
  s.I32(scale.start).I32(scale.end).F32(80.0f).F32(10.0f).Str("").I32(1).Raw(ctltest::Picture(face));
  s.Raw(ctltest::Block(condition)).Raw(ctltest::Block(value));
  // Without the marker empty blocks are written, not left out, so the stream has the same sequence
  // of fields in both cases.
  s.Raw(ctltest::Block(marked ? maxCode : noCode)).Raw(ctltest::Block(marked ? minCode : noCode));
  // Inside the marked text the maximum's code precedes the minimum's, behind two texts. The filled
  // slider has them the other way round, so the two lists cannot be shared.
  const std::string text =
      marked ? ctlarchive::PropertyText("p", ab::Cat({ab::ShortText("x"), ab::ShortText("y"), Arr(maxCode), Arr(minCode)}))
             : std::string("plain");
  // The same fixed range, 80 and 10, is written in both cases; whether the archive object uses it
  // depends on the property text alone.
  const Bytes archive = ab::Cat({Arr(condition), Arr(value), Longs({0x0000D2, 3, 2, 1, -1}), scale.Settings(),
                                 ab::ShortText(text), Longs({scale.start, scale.end}), ab::Float(80.0f),
                                 ab::Float(10.0f), ab::ShortText(""), L(1), ArchivePicture(face, 8, 6)});
  return Make(DRAW_CODE_ROTATETBL, "CDrawRotateTbl", s, archive,
              [marked](const CDrawObj& so, const CDrawObj& ao, const std::string& what) {
                ExpectSameCtrl(so, ao, what);
                const auto& s = As<CDrawRotateTbl>(so);
                const auto& a = As<CDrawRotateTbl>(ao);
                EXPECT_EQ(s.m_minCode.vec(), a.m_minCode.vec()) << what;
                EXPECT_EQ(s.m_maxCode.vec(), a.m_maxCode.vec()) << what;
                // Neither tail writes this state; the two loaded objects merely have to agree on
                // it.
                EXPECT_EQ(s.m_bImageValid, a.m_bImageValid) << what;
                EXPECT_EQ(s.m_condition.vec(), a.m_condition.vec()) << what;
                EXPECT_EQ(s.m_valueCode.vec(), a.m_valueCode.vec()) << what;
                EXPECT_EQ(s.m_crNeedle, a.m_crNeedle) << what;
                ExpectSamePicture(s.m_picture, a.m_picture, what);
                EXPECT_EQ(s.m_nNeedleInset, a.m_nNeedleInset) << what;
                EXPECT_EQ(s.m_nNeedleHalfWidth, a.m_nNeedleHalfWidth) << what;
                EXPECT_EQ(s.m_nPictureDx, a.m_nPictureDx) << what;
                EXPECT_EQ(s.m_nPictureDy, a.m_nPictureDy) << what;
                ExpectSameScale(s.m_scale, a.m_scale, what);
                EXPECT_EQ(s.m_bInvert, a.m_bInvert) << what;
                // Five bytes with the marker and none without it, so a property text that was not
                // understood cannot pass as two equal empty codes.
                EXPECT_EQ(marked ? 5u : 0u, a.m_minCode.vec().size()) << what;
                if (marked) {
                  // The codes give the range: the fixed values are not used.
                  EXPECT_FLOAT_EQ(s.m_fMax, a.m_fMax) << what;
                  EXPECT_FLOAT_EQ(s.m_fMin, a.m_fMin) << what;
                  EXPECT_FLOAT_EQ(s.m_fValue, a.m_fValue) << what;
                } else {
                  // Without codes the stream keeps 0 to 100; the archive
                  // takes the fixed range when its text has no marker.
                  EXPECT_FLOAT_EQ(100.0f, s.m_fMax) << what;
                  EXPECT_FLOAT_EQ(0.0f, s.m_fMin) << what;
                  EXPECT_FLOAT_EQ(80.0f, a.m_fMax) << what;
                  EXPECT_FLOAT_EQ(10.0f, a.m_fMin) << what;
                  EXPECT_FLOAT_EQ(0.0f, s.m_fValue) << what;  // the value is the minimum in both
                  EXPECT_FLOAT_EQ(10.0f, a.m_fValue) << what;
                }
              });
}

// The slider, with a range that is reversed on purpose, because the two forms choose different
// start values for it.
inline Row Slider() {
  const CByteArray condition = Code({3, 3});
  CTestBytes s;
  s.I32(1).I32(14).I32(2).I32(0x0000E5).I32(0x0000E6).I32(2).I32(12).I32(7).I32(5);
  Linear(s);
  // This control has the minimum before the maximum, unlike the knob and the gauge. So the minimum
  // is 50 and the maximum 10: the stream starts at 10, the archive at 50.
  s.Raw(ctltest::Font(9)).Str("").F32(50.0f).F32(10.0f).Str("").I32(1).Raw(ctltest::Block(condition));
  const Bytes archive =
      ab::Cat({Arr(condition), Longs({1, 14, 2, 0x0000E5, 0x0000E6, 2, 12, 7, 5}), Linear(), FontBytes(9),
               ab::ShortText(""), ab::Float(50.0f), ab::Float(10.0f), ab::ShortText(""), L(1)});
  return Make(DRAW_CODE_SLIDER, "CDrawSlider", s, archive, [](const CDrawObj& so, const CDrawObj& ao, const std::string& what) {
    ExpectSameCtrl(so, ao, what);
    const auto& s = As<CDrawSlider>(so);
    const auto& a = As<CDrawSlider>(ao);
    // Of the track just the direction is compared, since this is the part that the tail stores.
    EXPECT_EQ(s.m_track.bHorizontal, a.m_track.bHorizontal) << what;
    EXPECT_EQ(s.m_condition.vec(), a.m_condition.vec()) << what;
    EXPECT_EQ(s.m_nDataId, a.m_nDataId) << what;
    EXPECT_EQ(s.m_nDataType, a.m_nDataType) << what;
    EXPECT_EQ(s.m_crThumb, a.m_crThumb) << what;
    EXPECT_EQ(s.m_crGroove, a.m_crGroove) << what;
    EXPECT_EQ(s.m_nThumbStyle, a.m_nThumbStyle) << what;
    EXPECT_EQ(s.m_nThumbLength, a.m_nThumbLength) << what;
    EXPECT_EQ(s.m_nThumbThickness, a.m_nThumbThickness) << what;
    EXPECT_EQ(s.m_nGrooveWidth, a.m_nGrooveWidth) << what;
    ExpectSameScale(s.m_scale, a.m_scale, what);
    // The limits themselves stay reversed in both objects; neither form may sort them, though the
    // start values differ.
    EXPECT_FLOAT_EQ(s.m_fMin, a.m_fMin) << what;
    EXPECT_FLOAT_EQ(s.m_fMax, a.m_fMax) << what;
    EXPECT_EQ(s.m_bInvert, a.m_bInvert) << what;
    // A reversed range: the stream starts at the smaller end, the archive
    // at the minimum.
    EXPECT_FLOAT_EQ(10.0f, s.m_fValue) << what;
    EXPECT_FLOAT_EQ(50.0f, a.m_fValue) << what;
  });
}

inline Row SliderFill() {
  // The four blocks have different contents and the lengths 2, 3, 4 and 6, so each can be told
  // from the others after loading.
  const CByteArray condition = Code({4, 2}), value = Code({6, 6, 6}), minCode = Code({1, 1, 1, 1}),
                   maxCode = Code({2, 2, 2, 2, 2, 2});
  CTestBytes s;
  s.I32(0).I32(0x0000F7).I32(0x00F8F8F8).I32(2).I32(1);
  Linear(s);
  // Three texts stand before the range here; the archive has a single one there, and it carries
  // the range codes.
  s.Raw(ctltest::Font(8)).Str("").Str("").Str("").F32(-20.0f).F32(40.0f).Str("").I32(1);
  s.Raw(ctltest::Block(condition)).Raw(ctltest::Block(value)).Raw(ctltest::Block(minCode)).Raw(ctltest::Block(maxCode));
  // The text in front of the marker is empty here, while the gauge uses "p", so both cases are
  // covered. The minimum's code comes first, and the array 9, 9 after the two codes must not
  // disturb them.
  const std::string text = ctlarchive::PropertyText(
      "", ab::Cat({ab::ShortText("u"), ab::ShortText("v"), Arr(minCode), Arr(maxCode), ab::ByteArray({9, 9})}));
  const Bytes archive = ab::Cat({Arr(condition), Arr(value), Longs({0, 0x0000F7, 0x00F8F8F8, 2, 1}), Linear(),
                                 FontBytes(8), ab::ShortText(text), ab::Float(-20.0f), ab::Float(40.0f),
                                 ab::ShortText(""), L(1)});
  return Make(DRAW_CODE_SLIDERFILL, "CDrawSliderFill", s, archive,
              [](const CDrawObj& so, const CDrawObj& ao, const std::string& what) {
                ExpectSameCtrl(so, ao, what);
                const auto& s = As<CDrawSliderFill>(so);
                const auto& a = As<CDrawSliderFill>(ao);
                EXPECT_FLOAT_EQ(s.m_fValue, a.m_fValue) << what;
                EXPECT_EQ(s.m_track.bHorizontal, a.m_track.bHorizontal) << what;
                EXPECT_EQ(s.m_condition.vec(), a.m_condition.vec()) << what;
                EXPECT_EQ(s.m_valueCode.vec(), a.m_valueCode.vec()) << what;
                // The range codes come from the property text in the archive.
                EXPECT_EQ(s.m_minCode.vec(), a.m_minCode.vec()) << what;
                EXPECT_EQ(s.m_maxCode.vec(), a.m_maxCode.vec()) << what;
                EXPECT_EQ(s.m_crPercent, a.m_crPercent) << what;
                EXPECT_EQ(s.m_crBack, a.m_crBack) << what;
                EXPECT_EQ(s.m_nBorder, a.m_nBorder) << what;
                EXPECT_EQ(s.m_bHidePercent, a.m_bHidePercent) << what;
                ExpectSameScale(s.m_scale, a.m_scale, what);
                EXPECT_FLOAT_EQ(s.m_fMin, a.m_fMin) << what;
                EXPECT_FLOAT_EQ(s.m_fMax, a.m_fMax) << what;
                EXPECT_EQ(s.m_bInvert, a.m_bInvert) << what;
                EXPECT_EQ(6u, a.m_maxCode.vec().size()) << what;
                // The start value is the written minimum in both forms. It is negative, so an
                // object left at 0 would fail.
                EXPECT_FLOAT_EQ(-20.0f, a.m_fValue) << what;
              });
}

}  // namespace ctl

// The order matters: the multi-state controls are the fourth and fifth rows, so the first one here
// is row 39 of the window. Adding or moving a row before them gives them other rectangles, and
// ExpectUnscaledRule then stops at its size check. New rows belong behind them. The gauge appears
// twice, with and without the marked property text.
inline std::vector<Row> ControlRows() {
  // The multi-state rows are rows 42 and 43 of the window (see FullPicture).
  return {ctl::Edit(),   ctl::Flow(),       ctl::Button(),     ctl::MulBtn(),      ctl::MulDis(),   ctl::Slider(),
          ctl::Knob(),   ctl::SliderFill(), ctl::Gauge(true),  ctl::Gauge(false),  ctl::FilePlay(), ctl::Combo()};
}

}  // namespace twin
