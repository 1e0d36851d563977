// The controls' archive forms on hand-written bytes: each class loads by its
// class name from a whole archive (the graphic base part, then its own
// part), and the after-load rules that only the archive form has.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "controls/ArchiveLoadFuzz.h"
#include "controls/ControlArchive.h"
#include "controls/CtrlSupport.h"
#include "controls/DrawButton.h"
#include "controls/DrawComboBox.h"
#include "controls/DrawEdit.h"
#include "controls/DrawFilePlay.h"
#include "controls/DrawFlow.h"
#include "controls/DrawMulState.h"
#include "controls/DrawRotateBtn.h"
#include "controls/DrawRotateTbl.h"
#include "controls/DrawSlider.h"
#include "controls/DrawSliderFill.h"
#include "gdi/Dib.h"
#include "gdi/Surface.h"
#include "os/Archive.h"
#include "os/Exceptions.h"

namespace {

using archive_bytes::ByteArray;
using archive_bytes::Bytes;
using archive_bytes::Cat;
using archive_bytes::Long;
using archive_bytes::NewClass;
using archive_bytes::ShortText;
using archive_bytes::Word;

// The archive holds a float as its four raw bytes, so the bits are copied into a 32-bit integer
// and written as a Long. memcpy does this without the undefined behaviour of a pointer cast.
Bytes Float(float f) {
  std::uint32_t u = 0;
  static_assert(sizeof u == sizeof f, "float");
  std::memcpy(&u, &f, 4);
  return Long(u);
}
// Each value becomes one 32-bit field, in the order given, so a run of neighbouring fields can be
// read off the call from left to right.
Bytes Longs(std::initializer_list<std::uint32_t> values) {
  Bytes out;
  for (std::uint32_t v : values) out = Cat({out, Long(v)});
  return out;
}
// Sixty zero bytes are the length of the font field in each own part that has one. Load checks
// that no bytes are left over, so another length here would fail those tests.
Bytes Font() { return Bytes(60, 0); }
// The bitmap's archive form of an empty picture: flags 3, size 0 x 0.
Bytes NoPicture() { return Longs({3, 0, 0}); }
// A picture w x h: flags 0, the size, the length and a BMP file of 1 bit
// per pixel, bottom-up, every pixel of colour table entry 0 (given as the
// table stores it: blue, green, red, 0).
Bytes Picture(std::int32_t w, std::int32_t h, std::uint32_t entry0 = 0) {
  // A BMP row is padded to a multiple of 4 bytes. At 1 bit per pixel a width of 100 gives 131 / 32
  // = 4 units, so 16 bytes, and a width of 6 gives 37 / 32 = 1 unit, so 4 bytes.
  const std::uint32_t row = static_cast<std::uint32_t>((w + 31) / 32 * 4);
  const std::uint32_t bits = row * static_cast<std::uint32_t>(h);
  // File header, info header and a colour table of two entries, then the pixels. For 100 x 50 that
  // is 14 + 40 + 8 + 16 * 50 = 862 bytes, and the pixels start at offset 62, the value stored in
  // the file header.
  const std::uint32_t fileSize = 14 + 40 + 8 + bits;
  const Bytes file = Cat({Word(0x4D42), Long(fileSize), Long(0), Long(14 + 40 + 8),
                          Longs({40, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)}),
                          Word(1), Word(1), Longs({0, bits, 0, 0, 2, 0}), Longs({entry0, 0x00FFFFFF}),
                          Bytes(bits, 0)});
  // The size is written twice, in the BMP header above and in the archive form around the file.
  // Both come from the same w and h, so they agree.
  return ctlarchive::PictureOf(file, w, h);
}
// The picture array of a multi-state control, an array of owned objects:
// the element count, then each picture as an object. The first names its
// class (the new-class tag FF FF, schema 0, the name's length and
// "COwnerBitmap"); in these archives the control's class is index 1 and the
// control 2, so the bitmap class is index 3 and later pictures take the
// class tag 0x8003. An empty entry is an empty slot (the null tag).
Bytes PictureObjects(std::initializer_list<Bytes> pictures) {
  // The element count is a 16-bit word and includes the empty slots, because a null tag fills a
  // place in the array just as a picture does.
  Bytes out = Word(static_cast<std::uint16_t>(pictures.size()));
  // Turns false at the first real picture and not at the first slot. After a leading empty slot
  // the next picture must still spell out the class name, since a tag 0x8003 would point to a
  // class that has not been stored yet.
  bool first = true;
  for (const Bytes& picture : pictures) {
    if (picture.empty()) {
      out = Cat({out, Word(0)});
      continue;
    }
    out = Cat({out, first ? Cat({Word(0xFFFF), Word(0), Word(12), archive_bytes::Text("COwnerBitmap")}) : Word(0x8003),
               picture});
    first = false;
  }
  return out;
}
// Stand-alone bytes for a condition or an expression. The tests look at its length, 4, or at the
// effect of its being non-empty, and not at what the bytes mean.
const Bytes kCode = {1, 2, 3, 4};
using ctlarchive::PropertyText;

// Loads one control the way a document does, by class name. The caller owns the result and must
// keep it while using the pointer it gets from dynamic_cast. An archive exception is not caught
// here, so it fails the calling test.
std::unique_ptr<CObject> Load(const std::string& cls, const Bytes& own, ctlarchive::Base base = {}) {
  const Bytes whole = Cat({NewClass(cls), ctlarchive::BasePart(base), own});
  CArchive ar(whole.data(), whole.size());
  std::unique_ptr<CObject> obj = ar.ReadObject();
  // The own part must be used up to the last byte. A field that the loader skips, or reads with
  // the wrong width, shows up here even if no test looks at its value.
  EXPECT_EQ(ar.GetBytesLeft(), 0u) << cls;
  return obj;
}

// ReadObject finds a class by the name in the archive, so the control classes have to be
// registered before a test body runs.
class ControlArchiveTest : public ::testing::Test {
protected:
  // This runs before each test, so registering again in the same process must also return true. A
  // failed ASSERT in SetUp keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(RegisterControlClasses()); }
};

// --- the push button ------------------------------------------------------

Bytes ButtonPart(const Bytes& condition, std::uint32_t style) {
  // The order is the condition, three counted arrays, the single items and last the click script.
  // The texts, parameters and kinds each carry their own count, 2 here, so the arrays on the
  // object can be longer than the stored ones.
  return Cat({ByteArray(condition),
              Word(2), ShortText("a"), ShortText("cmd"),  // action texts
              Word(2), Longs({5, 7}),                     // action parameters
              Word(2), Longs({1, 1}),                     // action kinds
              Long(style), Long(0x0000FF), ShortText("Go"), Long(1), Long(2), NoPicture(), Font(),
              Long(0x41), Long(2), ShortText("x"), Long(1), ShortText("y"), ByteArray({9, 9, 9, 9})});
}

TEST_F(ControlArchiveTest, ButtonReadsArraysFirstThenItemsThenTheClickScript) {
  struct Case {
    Bytes condition;
    std::uint32_t style;
    std::int32_t frame, natural, visible;
  } cases[] = {
      {kCode, 10001, 1, 0, 0},  // a condition starts hidden; 10000 + style: stretched picture
      {{}, 2, 2, 1, 1},
  };
  for (const Case& c : cases) {
    auto obj = Load("CDrawButton", ButtonPart(c.condition, c.style));
    auto* b = dynamic_cast<CDrawButton*>(obj.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_nFrameStyle, c.frame);
    EXPECT_EQ(b->m_bNaturalSize, c.natural);
    EXPECT_EQ(b->m_bVisible, c.visible);
    // Two stored fields make one hot key: 0x41 in the low byte and the 2 that follows it one byte
    // higher, so 0x41 + 2 * 0x100 = 0x241.
    EXPECT_EQ(b->m_nHotKey, 0x241);
    EXPECT_EQ(b->m_strText, "Go");
    EXPECT_EQ(b->m_arrParams[1], 7);
    EXPECT_EQ(b->m_arrParams[2], -1) << "slots beyond the stored array are off";
    EXPECT_EQ(b->m_arrTexts[1], "cmd");
    EXPECT_EQ(b->m_clickScript.GetSize(), 4);
    // The base part stores 0 as its list word, so the 3 comes from the control and not from that
    // word.
    EXPECT_EQ(b->m_nListFlags, 3);
  }
}

TEST_F(ControlArchiveTest, ACutArchiveKeepsWhatWasReadAndThrows) {
  const Bytes own = ButtonPart(kCode, 1);
  // There is no class tag in front, because Serialize is called directly below and starts at the
  // base part.
  const Bytes whole = Cat({ctlarchive::BasePart(), own});
  // Cut inside the caption's colour: the arrays and the condition were read.
  const size_t cut = ctlarchive::BasePart().size() + 6 + 1 + 2 + 4 + 2 + 8 + 2 + 8 + 4 + 2;
  CArchive ar(whole.data(), cut);
  // The object is made here and not by ReadObject, which hands back no object when it throws. This
  // way the half-read state can still be inspected after the exception.
  CDrawButton b;
  try {
    b.Serialize(ar);
    ADD_FAILURE() << "a cut archive must throw";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
  }
  EXPECT_EQ(b.m_condition.GetSize(), 4);
  EXPECT_EQ(b.m_arrKinds[0], 1);
  // The frame style is the last whole field before the cut. It is already in place, so the loader
  // must store each field as it reads it and not hold the values back until the end.
  EXPECT_EQ(b.m_nFrameStyle, 1);
}

// --- combo box: name text 3, the index id and the reserved word are absent -

Bytes ComboOwn() { return Cat({Word(2), ShortText("one"), ShortText("two"), ShortText("n1"), ShortText("n2"), Long(0),
                         Long(3), Long(0x00FFFF), Long(0x0000FF), Long(4), Font()}); }

TEST_F(ControlArchiveTest, ComboBoxRecordBaseIsCObjectAndAbsentFieldsKeepTheirValues) {
  // The bytes end with the font: there is no third name, no index id and no reserved word. A
  // loader that tried to read them would run off the end and throw.
  const Bytes own = ComboOwn();
  auto obj = Load("CDrawComboBox", own);
  auto* c = dynamic_cast<CDrawComboBox*>(obj.get());
  ASSERT_NE(c, nullptr);
  // Code that follows m_pBaseClass goes from this class straight to CObject, although the fuzz
  // test below needs a C++ cast of the same object to CDrawObj to succeed. The two hierarchies
  // must not be taken for one.
  EXPECT_EQ(c->GetRuntimeClass()->m_pBaseClass, &CObject::kClass);
  ASSERT_EQ(c->m_arrItems.size(), 2u);
  EXPECT_EQ(c->m_arrItems[1], "two");
  EXPECT_EQ(c->m_strName2, "n2");
  EXPECT_EQ(c->m_nDataType, 3);
  EXPECT_EQ(c->m_nSelMode, 4);
  // The next three fields are not in the archive, so they must still hold what the object had
  // before loading: an empty text, -1 and 0.
  EXPECT_TRUE(c->m_strName3.IsEmpty());
  EXPECT_EQ(c->m_nIndexId, -1);
  EXPECT_EQ(c->m_nReserved, 0);
  EXPECT_EQ(c->m_nListFlags, 3);
}

// --- edit box: only the archive form starts hidden with a condition --------

Bytes EditOwn(const Bytes& condition) {
  // The maximum, 50, is stored before the minimum, -5. The pair 0x42 and 1 after them is the hot
  // key, put together as in the button: 0x42 + 1 * 0x100 = 0x142.
  return Cat({ByteArray(condition), Long(1), Long(2), Long(3), Long(1), Long(1), Long(6), Long(2),
                           ShortText("x"), Float(50.0f), Float(-5.0f), Long(0x42), Long(1), ShortText("y"), Long(0),
                           Font()});
}

TEST_F(ControlArchiveTest, EditBoxWithAConditionStartsHidden) {
  for (const Bytes& condition : {kCode, Bytes()}) {
    const Bytes own = EditOwn(condition);
    auto obj = Load("CDrawEdit", own);
    auto* e = dynamic_cast<CDrawEdit*>(obj.get());
    ASSERT_NE(e, nullptr);
    // The base part is the same in both passes, so the condition alone makes the difference: with
    // it the edit box starts hidden and the control flag is 1, without it the box is visible and
    // the flag is 0.
    EXPECT_EQ(e->m_bVisible, condition.empty() ? 1 : 0);
    EXPECT_EQ(e->m_nCtrlFlag, condition.empty() ? 0 : 1);
    EXPECT_EQ(e->m_nHotKey, 0x142);
    EXPECT_FLOAT_EQ(e->m_fMax, 50.0f);
    EXPECT_FLOAT_EQ(e->m_fMin, -5.0f);
    EXPECT_EQ(e->m_nDataId, 6);
  }
}

// --- file player: item 5 is kept apart from the object's name ----------------

TEST_F(ControlArchiveTest, FilePlayerKeepsItemFiveApartFromTheName) {
  const Bytes own = Cat({ByteArray({7, 7}), ByteArray({}), Long(4), Long(3), Long(-1u), Long(0), ShortText("item5"),
                         ShortText("/p.bmp"), Long(1), Long(0), ShortText("a"), ShortText("b"), ShortText("c"), Long(0),
                         Long(1), Long(2), Long(1)});
  auto obj = Load("CDrawFilePlay", own);
  auto* f = dynamic_cast<CDrawFilePlay*>(obj.get());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->m_strArchiveName, "item5");
  // The object's own name has to stay empty. If item 5 were written there, loading would rename
  // the object.
  EXPECT_TRUE(f->m_strName.IsEmpty());
  EXPECT_EQ(f->m_strFixedPath, "/p.bmp");
  EXPECT_EQ(f->m_nVAlign, 1);
  // The first byte array is filled ({7, 7}) and the player still starts visible, whereas a filled
  // first array hides the filled slider further down. Which array hides a control depends on its
  // class.
  EXPECT_EQ(f->m_bVisible, 1);
  EXPECT_EQ(f->m_nListFlags, 1);
}

// --- flow bar: the stream's order, with archive encodings ------------------

Bytes FlowOwn() { return Cat({Long(0xFF), Long(6), Long(3), Long(2), Long(1), Long(0), ShortText(""), Long(3), ShortText(""),
                         Long(0), Long(2), Long(8), Longs({0, 0, 100, 0}), ByteArray({}), ByteArray(kCode)}); }

TEST_F(ControlArchiveTest, FlowBarReadsTheStreamOrder) {
  const Bytes own = FlowOwn();
  auto obj = Load("CDrawFlow", own);
  auto* f = dynamic_cast<CDrawFlow*>(obj.get());
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->m_arrPoints.size(), 2u);
  // The four longs 0, 0, 100, 0 are two points, (0, 0) and (100, 0), stored as x then y.
  EXPECT_EQ(f->m_arrPoints[1].x, 100);
  EXPECT_EQ(f->m_nStopValue, 1);
  EXPECT_EQ(f->m_bDashesWhenStopped, 1);
  // The mask keeps the check to this one bit, so other list flags may be set without failing the
  // test.
  EXPECT_EQ(f->m_nListFlags & LIST_PHASE2, LIST_PHASE2);
  // The first of the two byte arrays at the end is empty and the second holds kCode. With these
  // bytes the flow bar starts hidden.
  EXPECT_EQ(f->m_bVisible, 0);
  EXPECT_EQ(f->m_nPhase, 2);
}

// --- multi-state controls: the unscaled-picture rule -----------------------

TEST_F(ControlArchiveTest, UnscaledFlagFollowsTheFirstPictureSize) {
  // The object's rectangle is 100 x 50. A picture counts as the same size while each side differs
  // by at most 3: 103 and 47 pass, 104 and 54 do not. Each row gives the pictures, the flag as
  // stored and the flag expected after loading.
  struct Case {
    Bytes pictures;
    std::int32_t stored, expected;
  } cases[] = {
      {PictureObjects({Picture(100, 50)}), 0, 1},
      {PictureObjects({Picture(103, 47)}), 0, 1},
      {PictureObjects({Picture(104, 50)}), 0, 0},
      {PictureObjects({Picture(100, 54)}), 0, 0},
      {PictureObjects({Picture(104, 50), Picture(100, 50)}), 0, 0},  // the first picture decides
      {PictureObjects({{}, Picture(100, 50)}), 0, 0},               // an empty first slot decides nothing
      {Word(0), 0, 0},
      {Word(0), 1, 1},  // without pictures the stored flag stays
  };
  for (const Case& c : cases) {
    // The stored flag is the fourth field here, and again the fourth in disItems below, but the
    // fields around it differ between the two classes.
    const Bytes items = Cat({Long(2), Long(2), ShortText(""), Long(static_cast<std::uint32_t>(c.stored)),
                             ShortText(""), Long(0)});
    // The button stores its pictures before its states. The display below stores a second byte
    // array and the states first. Plain arrays take no object index, so the bitmap class has index
    // 3 in both and the same picture bytes fit either class.
    auto btn = Load("CDrawMulBtn", Cat({ByteArray({}), c.pictures, Word(1), Float(1.0f), items}));
    auto* b = dynamic_cast<CDrawMulBtn*>(btn.get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_bUnscaled, c.expected);
    const Bytes disItems = Cat({ShortText(""), Long(0), Long(0), Long(static_cast<std::uint32_t>(c.stored)),
                                ShortText(""), Long(1)});
    auto dis = Load("CDrawMulDis", Cat({ByteArray(kCode), ByteArray({}), Word(1), Float(1.0f), c.pictures, disItems}));
    auto* d = dynamic_cast<CDrawMulDis*>(dis.get());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_bUnscaled, c.expected);
    EXPECT_EQ(d->m_bInvert, 1);
    EXPECT_EQ(d->m_valueExpr.GetSize(), 4);
  }
}

// --- multi-state controls: the picture arrays ------------------------------

COLORREF FirstPixel(const COwnerBitmap& picture) {
  // Picture fills the whole bitmap with one colour, so a single pixel is enough and the row order
  // does not matter. The function returns a value, which rules out ASSERT, so a failed decode is
  // recorded and the pixel is read all the same.
  CSurface surface;
  EXPECT_TRUE(picture.Decode(surface));
  return surface.GetPixel(0, 0);
}

// The button's and the display's own parts around a picture array; the
// rectangle is 100 x 50.
Bytes MulBtnOwn(const Bytes& pictures) {
  // The unscaled flag is stored as 0 here and in MulDisOwn. A 1 after loading therefore comes from
  // comparing sizes.
  return Cat({ByteArray({}), pictures, Word(2), Float(1.0f), Float(2.0f), Long(2), Long(2), ShortText(""), Long(0),
              ShortText(""), Long(0)});
}
Bytes MulDisOwn(const Bytes& pictures) {
  return Cat({ByteArray(kCode), ByteArray({}), Word(2), Float(1.0f), Float(2.0f), pictures, ShortText(""), Long(0),
              Long(0), Long(0), ShortText(""), Long(1)});
}

// Works for both classes because they use the same names for pictures, states and flag. An ASSERT
// that fails in here leaves just this function, so the calling test goes on and must check its own
// pointers.
template <class T>
void ExpectTwoPictures(const CObject* obj, const char* cls) {
  const auto* control = dynamic_cast<const T*>(obj);
  ASSERT_NE(control, nullptr) << cls;
  ASSERT_EQ(control->m_arrPictures.size(), 2u) << cls;
  // Borrowed pointers: the control owns its pictures, and they go away with it.
  const COwnerBitmap* first = control->m_arrPictures[0].get();
  const COwnerBitmap* second = control->m_arrPictures[1].get();
  ASSERT_NE(first, nullptr) << cls;
  ASSERT_NE(second, nullptr) << cls;
  EXPECT_EQ(first->GetSize().cx, 100) << cls;
  EXPECT_EQ(first->GetSize().cy, 50) << cls;
  // The colour table keeps blue first, so the entry 0x00FF0000 is red, while the COLORREF for the
  // same red is 0x000000FF. A loader that mixed up the two orders would return blue here.
  EXPECT_EQ(FirstPixel(*first), RGB(255, 0, 0)) << cls;
  EXPECT_EQ(second->GetSize().cx, 6) << cls;
  EXPECT_EQ(second->GetSize().cy, 4) << cls;
  EXPECT_EQ(FirstPixel(*second), RGB(0, 255, 0)) << cls;
  // The first picture is the object's size: drawn unscaled.
  EXPECT_EQ(control->m_bUnscaled, 1) << cls;
  // Exact comparison of floats is fine here, since 1 and 2 have exact float values and the archive
  // carries the bits unchanged.
  EXPECT_EQ(control->m_arrStates, (std::vector<float>{1.0f, 2.0f})) << cls;
}

TEST_F(ControlArchiveTest, MultiStatePicturesAreBitmapObjects) {
  // Two pictures: the first object names the bitmap class (schema 0), the
  // second names it by its index 3; each is followed by the bitmap's form.
  const Bytes pictures = Cat({Word(2), Word(0xFFFF), Word(0), Word(12), archive_bytes::Text("COwnerBitmap"),
                              Picture(100, 50, 0x00FF0000), Word(0x8003), Picture(6, 4, 0x0000FF00)});
  auto button = Load("CDrawMulBtn", MulBtnOwn(pictures));
  ExpectTwoPictures<CDrawMulBtn>(button.get(), "CDrawMulBtn");
  auto display = Load("CDrawMulDis", MulDisOwn(pictures));
  ExpectTwoPictures<CDrawMulDis>(display.get(), "CDrawMulDis");
  auto* d = dynamic_cast<CDrawMulDis*>(display.get());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->m_bInvert, 1);
  EXPECT_EQ(d->m_valueExpr.GetSize(), 4);
}

TEST_F(ControlArchiveTest, AnEmptyPictureSlotStaysEmpty) {
  // The null tag, then a picture that names the class.
  const Bytes pictures = Cat({Word(2), Word(0), Word(0xFFFF), Word(0), Word(12), archive_bytes::Text("COwnerBitmap"),
                              Picture(6, 4, 0x000000FF)});
  auto obj = Load("CDrawMulBtn", MulBtnOwn(pictures));
  auto* b = dynamic_cast<CDrawMulBtn*>(obj.get());
  ASSERT_NE(b, nullptr);
  // The empty slot still counts, so the second picture stays at position 1 and is not moved to the
  // front.
  ASSERT_EQ(b->m_arrPictures.size(), 2u);
  // Code that walks m_arrPictures has to expect null entries like this one.
  EXPECT_EQ(b->m_arrPictures[0], nullptr);
  ASSERT_NE(b->m_arrPictures[1], nullptr);
  EXPECT_EQ(FirstPixel(*b->m_arrPictures[1]), RGB(0, 0, 255));
  // The first slot is empty, so there is no size to compare, and the stored 0 stands.
  EXPECT_EQ(b->m_bUnscaled, 0);
}

TEST_F(ControlArchiveTest, APictureArrayOfOtherObjectsOrCutIsRefused) {
  const Bytes bitmapClass = Cat({Word(0xFFFF), Word(0), Word(12), archive_bytes::Text("COwnerBitmap")});
  const Bytes picture = Picture(6, 4);
  // Each row gives a picture array and the exact cause it must be refused with. Index 5 is bad
  // because just the control's class (1) and the control (2) have been stored by then. The last
  // row uses the long form of the count, a word 0xFFFF and then 0x00100000, which is 1048576
  // elements with one picture behind them.
  const struct {
    const char* what;
    Bytes pictures;
    int cause;
  } cases[] = {
      {"an object of a control class", Cat({Word(1), NewClass("CDrawMulDis")}), CArchiveException::badClass},
      {"an unknown class", Cat({Word(1), NewClass("CBitmapX")}), CArchiveException::badClass},
      {"the bitmap class of schema 1",
       Cat({Word(1), Word(0xFFFF), Word(1), Word(12), archive_bytes::Text("COwnerBitmap"), picture}),
       CArchiveException::badSchema},
      {"a class index never stored", Cat({Word(1), Word(0x8005), picture}), CArchiveException::badIndex},
      {"a bitmap cut by the end", Cat({Word(1), bitmapClass, Bytes(picture.begin(), picture.end() - 3)}),
       CArchiveException::endOfFile},
      {"a count beyond the bytes", Cat({Word(0xFFFF), Long(0x00100000), bitmapClass, picture}),
       CArchiveException::endOfFile},
  };
  for (const auto& c : cases) {
    // The archive stops right after the picture array. If a wrong class, schema or index were let
    // through, reading would run into the end and give endOfFile instead of the expected cause.
    const Bytes whole = Cat({NewClass("CDrawMulBtn"), ctlarchive::BasePart(), ByteArray({}), c.pictures});
    CArchive ar(whole.data(), whole.size());
    // Starts as none, which no row expects, so an array that loads without an exception fails the
    // comparison below.
    int cause = CArchiveException::none;
    try {
      ar.ReadObject();
    } catch (const CArchiveException& e) {
      cause = e.m_cause;
    }
    EXPECT_EQ(cause, c.cause) << c.what;
  }
}

// --- knob, gauge, sliders --------------------------------------------------

Bytes CircularSettings() { return Cat({Longs({1, 2, 3}), Font(), Longs({0, 0, 5, 3, 1, 1, 1, 0, 1})}); }
// The font follows the numbers here but sits between them in CircularSettings. Both come to 12 * 4
// + 60 = 108 bytes, so the check for left-over bytes would not notice one used in place of the
// other.
Bytes LinearSettings() { return Cat({Longs({1, 2, 3}), Longs({0, 4, 5, 3, 1, 1, 1, 0, 1}), Font()}); }

Bytes KnobOwn() { return Cat({ByteArray({}), Long(3), Long(2), Long(0xFF), Long(4), Long(0x00020010), CircularSettings(),
                         ShortText(""), Long(135), Long(135), Float(20.0f), Float(20.0f), Float(1.0f), ShortText(""),
                         Long(0)}); }

TEST_F(ControlArchiveTest, KnobValueIsTheMinimumAndAnEmptyRangeWidens) {
  const Bytes own = KnobOwn();
  auto obj = Load("CDrawRotateBtn", own);
  auto* k = dynamic_cast<CDrawRotateBtn*>(obj.get());
  ASSERT_NE(k, nullptr);
  EXPECT_FLOAT_EQ(k->m_fValue, 20.0f);
  // Both ends are stored as 20. The maximum is raised by 1, so the range is 1 and not 0, and the
  // value stays at the minimum.
  EXPECT_FLOAT_EQ(k->m_fMax, 21.0f);
  EXPECT_EQ(k->m_scale.nMajor, 1) << "0 divisions become 1";
  EXPECT_EQ(k->m_nListFlags, 3);
}

TEST_F(ControlArchiveTest, GaugeRangeComesFromThePropertyTextOrTheFixedValues) {
  // PropertyText turns each of these bytes into two hex digits after the marker, for example the
  // letter a (0x61) into the characters 61. Decoded, they are two texts and then the two codes.
  const Bytes nested = Cat({ShortText("a"), ShortText("b"), ByteArray({1, 1, 1, 1}), ByteArray({2, 2, 2, 2})});
  struct Case {
    std::string text;
    float max, min;
    int maxCode, minCode;
  } cases[] = {
      {PropertyText("p", nested), 100.0f, 0.0f, 4, 4},  // with the marker the fixed values are not used
      {"plain", 80.0f, 10.0f, 0, 0},
  };
  for (const Case& c : cases) {
    const Bytes own = Cat({ByteArray({}), ByteArray(kCode), Long(0xFF), Long(3), Long(2), Long(0), Long(0),
                           CircularSettings(), ShortText(c.text), Long(135), Long(135), Float(80.0f), Float(10.0f),
                           ShortText(""), Long(0), NoPicture()});
    auto obj = Load("CDrawRotateTbl", own);
    auto* g = dynamic_cast<CDrawRotateTbl*>(obj.get());
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->m_fMax, c.max);
    EXPECT_FLOAT_EQ(g->m_fMin, c.min);
    // The value starts at whichever minimum applies: 0 from the marked text, 10 from the fixed
    // values. The fixed maximum, 80, is stored before the fixed minimum.
    EXPECT_FLOAT_EQ(g->m_fValue, c.min);
    EXPECT_EQ(g->m_maxCode.GetSize(), c.maxCode);
    EXPECT_EQ(g->m_minCode.GetSize(), c.minCode);
    // The filled byte array is the second one here, and the gauge starts visible.
    EXPECT_EQ(g->m_bVisible, 1);
    EXPECT_EQ(g->m_nListFlags, 1);
  }
}

Bytes SliderOwn() { return Cat({ByteArray({}), Long(0), Long(4), Long(2), Long(1), Long(2), Long(0), Long(10), Long(8),
                         Long(4), LinearSettings(), ShortText(""), Float(50.0f), Float(10.0f), ShortText(""),
                         Long(0)}); }

TEST_F(ControlArchiveTest, SliderValueIsTheMinimumEvenAboveTheMaximum) {
  const Bytes own = SliderOwn();
  auto obj = Load("CDrawSlider", own);
  auto* s = dynamic_cast<CDrawSlider*>(obj.get());
  ASSERT_NE(s, nullptr);
  // The slider stores its minimum first: 50, then 10. The reversed range is kept as it is, neither
  // swapped nor clamped, so the value begins above the maximum. Code that uses the range must cope
  // with max - min being negative.
  EXPECT_FLOAT_EQ(s->m_fValue, 50.0f);
  EXPECT_FLOAT_EQ(s->m_fMax, 10.0f);
  EXPECT_EQ(s->m_nListFlags, 3);
}

TEST_F(ControlArchiveTest, FilledSliderCodesComeFromThePropertyText) {
  // The two codes differ in length, 4 and 8 bytes, so taking the minimum's code for the maximum's
  // would show in the sizes below.
  const Bytes nested =
      Cat({ShortText(""), ShortText(""), ByteArray({1, 1, 1, 1}), ByteArray({2, 2, 2, 2, 2, 2, 2, 2}), ByteArray({})});
  struct Case {
    std::string text;
    int minCode, maxCode;
  } cases[] = {
      {PropertyText("", nested), 4, 8},
      {"no marker", 0, 0},
  };
  for (const Case& c : cases) {
    const Bytes own = Cat({ByteArray(kCode), ByteArray({}), Long(1), Long(0xFF), Long(0xFFFFFF), Long(1), Long(0),
                           LinearSettings(), ShortText(c.text), Float(5.0f), Float(5.0f), ShortText(""), Long(0)});
    auto obj = Load("CDrawSliderFill", own);
    auto* f = dynamic_cast<CDrawSliderFill*>(obj.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_minCode.GetSize(), c.minCode);
    EXPECT_EQ(f->m_maxCode.GetSize(), c.maxCode);
    EXPECT_FLOAT_EQ(f->m_fValue, 5.0f);
    // Equal ends are widened as in the knob: 5 and 5 become 5 and 6.
    EXPECT_FLOAT_EQ(f->m_fMax, 6.0f);
    // Hidden because the first byte array, kCode, is filled.
    EXPECT_EQ(f->m_bVisible, 0);
    EXPECT_EQ(f->m_nListFlags, 1);
  }
}

// --- damaged archives: each loads or is refused, nothing misbehaves ----------

TEST_F(ControlArchiveTest, DamagedArchivesLoadOrAreRefusedCleanly) {
  const struct {
    const char* cls;
    Bytes own;
  } seeds[] = {
      {"CDrawButton", ButtonPart(kCode, 1)}, {"CDrawComboBox", ComboOwn()}, {"CDrawEdit", EditOwn(kCode)},
      {"CDrawFlow", FlowOwn()},             {"CDrawRotateBtn", KnobOwn()}, {"CDrawSlider", SliderOwn()},
  };
  // Each class gets the next seed: the button 0x5EED0A00, the slider 0x5EED0A05. A class added at
  // the end leaves the others' random damage as it was, while one added in the middle shifts the
  // seeds of those after it.
  std::uint32_t seed = 0x5EED0A00u;
  // An archive of n bytes is loaded n times cut, 4n times overwritten and 100 times with random
  // damage, so 200 bytes mean 1100 damaged loads. Keep the seeds short. Each must also load
  // undamaged first.
  for (const auto& s : seeds)
    archfuzz::FuzzArchivedObject(s.cls, Cat({NewClass(s.cls), ctlarchive::BasePart(), s.own}), seed++);
}

TEST_F(ControlArchiveTest, DamagedArchivesOfTheOtherControlsLoadOrAreRefusedCleanly) {
  // By far the largest part of these archives: 16 bytes of picture fields and an 862-byte file
  // make 878 bytes, so about 4390 of the cuts and overwrites fall inside the picture.
  const Bytes picture = PictureObjects({Picture(100, 50)});
  // With the marked text in the gauge and the filled slider, the damage also reaches the hex
  // digits and the nested arrays, which a plain text would leave out.
  const Bytes gaugeNested = Cat({ShortText("a"), ShortText("b"), ByteArray({1, 1, 1, 1}), ByteArray({2, 2, 2, 2})});
  const Bytes fillNested =
      Cat({ShortText(""), ShortText(""), ByteArray({1, 1, 1, 1}), ByteArray({2, 2, 2, 2, 2, 2, 2, 2}), ByteArray({})});
  const struct {
    const char* cls;
    Bytes own;
  } seeds[] = {
      {"CDrawFilePlay", Cat({ByteArray({7, 7}), ByteArray({}), Long(4), Long(3), Long(-1u), Long(0), ShortText("item5"),
                             ShortText("/p.bmp"), Long(1), Long(0), ShortText("a"), ShortText("b"), ShortText("c"),
                             Long(0), Long(1), Long(2), Long(1)})},
      {"CDrawMulBtn", Cat({ByteArray({}), picture, Word(1), Float(1.0f), Long(2), Long(2), ShortText(""), Long(0),
                           ShortText(""), Long(0)})},
      {"CDrawMulDis", Cat({ByteArray(kCode), ByteArray({}), Word(1), Float(1.0f), picture, ShortText(""), Long(0),
                           Long(0), Long(0), ShortText(""), Long(1)})},
      {"CDrawRotateTbl", Cat({ByteArray({}), ByteArray(kCode), Long(0xFF), Long(3), Long(2), Long(0), Long(0),
                              CircularSettings(), ShortText(PropertyText("p", gaugeNested)), Long(135), Long(135),
                              Float(80.0f), Float(10.0f), ShortText(""), Long(0), NoPicture()})},
      {"CDrawSliderFill", Cat({ByteArray(kCode), ByteArray({}), Long(1), Long(0xFF), Long(0xFFFFFF), Long(1), Long(0),
                               LinearSettings(), ShortText(PropertyText("", fillNested)), Float(5.0f), Float(5.0f),
                               ShortText(""), Long(0)})},
  };
  // Starts 16 above the first seed of the other test, so the two tests share no seed as long as
  // that one has at most 16 classes.
  std::uint32_t seed = 0x5EED0A10u;
  for (const auto& s : seeds)
    archfuzz::FuzzArchivedObject(s.cls, Cat({NewClass(s.cls), ctlarchive::BasePart(), s.own}), seed++);
}

}  // namespace
