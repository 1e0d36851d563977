// The archive forms of the control document, its menus and the user-window
// document on hand-written bytes: the property lists by index with the
// defaults of shorter lists, the menu items' A and B words and numbering, the
// window's extension with its nested handlers, and group flattening.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/DrawContainers.h"
#include "graphics/EventDispatch.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "shell/CtrlDoc.h"
#include "shell/ShellClasses.h"
#include "shell/UserDoc.h"
#include "support/DrawArchiveBytes.h"

namespace {

using namespace archive_bytes;

// Registration comes first because the tests read archives that give classes by name, and one test
// looks a class up in the runtime table directly. The fatal assertion in SetUp keeps a test's body
// from running when registration fails, so such a failure shows as itself and not as a row of
// wrong values.
class DocArchiveTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(RegisterRuntimeClasses()); }
};

// A menu item's fields after its tag, in the archive's order.
struct MenuFields {
  std::vector<std::uint32_t> values;
  // A count of zero makes the item a leaf. A parent puts a count here, followed by the Build()
  // bytes of its sub-items, so nesting can go as deep as a test needs.
  Bytes items = Count(0);
  std::vector<std::string> texts;
  std::vector<std::uint32_t> flags;
  // Not zero, so a test that expects number 0 for the first item shows that the reading put its
  // own number over the stored one.
  std::uint32_t commandId = 77;
  std::string text;
  std::uint32_t a = 0;
  std::uint32_t hotKey = 0;
  std::uint32_t b = 0;
  Bytes script;

  // The order of the parts is the format: each has its own length or a fixed size and no label, so
  // a part moved or left out makes every later field read from the wrong bytes. The sub-items
  // stand second, before the parent's own texts and words.
  Bytes Build() const {
    return Cat({LongArray(values), items, TextArray(texts), LongArray(flags), Long(commandId), ShortText(text), Long(a),
                Long(hotKey), Long(b), ShortText("x"), ShortText("y"), ByteArray(script)});
  }
};

// A control document with the menus and the property list given.
Bytes CtrlDocument(const Bytes& menus, const std::vector<Bytes>& props) {
  // The menus stand straight after the head, where a window document has its object list. Behind
  // them come one startup name and one startup id, then an empty text array and an empty integer
  // array, which still have to be there for the property list to start at the right byte.
  return Cat({DocumentHead(), menus, TextArray({"start"}), LongArray({3}), TextArray({}), LongArray({}),
              VariantArray(props)});
}

// A property list of n integer elements 100, 101, ...; element 4, the exit
// rights text, is a text.
std::vector<Bytes> CtrlProps(size_t n, const std::string& exitRights = "7") {
  std::vector<Bytes> props;
  // Each integer carries its own index plus 100, so a wrong value names the element it was taken
  // from: 113 in a field means element 13. A list of n elements ends at index n - 1, which is why
  // element 18 needs a list of at least 19.
  for (size_t i = 0; i < n; ++i) props.push_back(i == 4 ? VariantText(exitRights) : VariantLong(100 + i));
  return props;
}

// The check on the bytes left catches a reader that stops early. A list longer than the fields
// taken from it must still be consumed to its end.
void LoadCtrl(C0DocCtrl& doc, const Bytes& bytes) {
  CArchive ar(bytes.data(), bytes.size());
  doc.Serialize(ar);
  EXPECT_EQ(0u, ar.GetBytesLeft());
}

// The lengths sit on both sides of the points where fields begin to be taken. With 17 elements the
// last index is 16, so elements 17 and 18 give 0; with 19 they give 117 and 118. Elements 19 to 22
// are taken together from 23 on, before which the defaults 1, 80, 300 and 3 hold. A list of 24
// does have element 23, yet its value stays 0: elements 23 and 24 are taken as a pair, from 25 on.
TEST_F(DocArchiveTest, ControlPropertyListByIndexWithTheDefaultsOfShorterLists) {
  struct Case {
    size_t elements;
    std::int32_t values15To20[6];
    std::int32_t value13, security;
  } const cases[] = {
      {17, {1, 80, 300, 3, 0, 0}, 0, 0},
      {19, {1, 80, 300, 3, 0, 0}, 117, 118},
      {22, {1, 80, 300, 3, 0, 0}, 117, 118},
      {23, {119, 120, 121, 122, 0, 0}, 117, 118},
      {24, {119, 120, 121, 122, 0, 0}, 117, 118},
      {25, {119, 120, 121, 122, 123, 124}, 117, 118},
  };
  for (const Case& c : cases) {
    C0DocCtrl doc;
    // A value that neither the list nor the defaults contain. The case of 17 elements expects 0,
    // so it fails if a short list merely leaves the old value in place.
    doc.m_nValue13 = 55;
    LoadCtrl(doc, CtrlDocument(Count(0), CtrlProps(c.elements)));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c.values15To20[i], doc.m_nValues15To20[i]) << c.elements << " value " << 15 + i;
    EXPECT_EQ(c.value13, doc.m_nValue13) << c.elements;
    EXPECT_EQ(c.security, doc.m_nSecurityMode) << c.elements;
    EXPECT_EQ(100, doc.m_info.nFlags);
    EXPECT_EQ(CString("101"), doc.m_info.strWindowName);
    EXPECT_EQ(106, doc.m_nMenuMode);
    EXPECT_EQ(0, doc.m_nOptionWord);  // element 7 is 107
    EXPECT_EQ(108, doc.m_nCoverTime);
    EXPECT_EQ(111, doc.m_nRefreshPeriod);
    EXPECT_EQ(113, doc.m_nBlinkPeriod3);
    EXPECT_EQ(114, doc.m_nBlinkPeriod2);
    EXPECT_EQ(116, doc.m_nValue12);
    ASSERT_EQ(1, doc.m_arrStartupNames.GetSize());
    EXPECT_EQ(std::vector<std::int32_t>{3}, doc.m_arrStartupIds);
  }
}

// The element is turned round on its way in: 0 gives 1, while 1 and 5 both give 0. Testing 5 as
// well as 1 tells this from a reading that looks at the lowest bit or subtracts from one.
TEST_F(DocArchiveTest, OptionWordIsOneOnlyForAnElement7OfZero) {
  for (std::uint32_t element7 : {0u, 1u, 5u}) {
    std::vector<Bytes> props = CtrlProps(19);
    props[7] = VariantLong(element7);
    C0DocCtrl doc;
    LoadCtrl(doc, CtrlDocument(Count(0), props));
    EXPECT_EQ(element7 == 0 ? 1 : 0, doc.m_nOptionWord) << element7;
  }
}

// Reading stops at the first character that is no digit, so "12ab" gives 12, and a text that
// starts with a letter or is empty gives 0. Leading zeros do not make the number octal: "0040" is
// 40, not 32.
TEST_F(DocArchiveTest, ExitRightsAreTheLeadingDigitsOfTheirText) {
  struct Case {
    const char* text;
    std::int32_t rights;
  } const cases[] = {{"12ab", 12}, {"ab12", 0}, {"", 0}, {"0040", 40}, {"7", 7}};
  for (const Case& c : cases) {
    C0DocCtrl doc;
    // Preset so that the two cases expecting 0 show a value written by the load, not one left from
    // before.
    doc.m_nExitRights = 99;
    LoadCtrl(doc, CtrlDocument(Count(0), CtrlProps(19, c.text)));
    EXPECT_EQ(c.rights, doc.m_nExitRights) << c.text;
  }
}

// The low half of A is the kind, 5. The rights are put together from two high halves: that of A,
// 3, becomes the low half and that of B, 7, the high half, which gives 0x00070003. The hot key
// also has both halves set, but is kept whole.
TEST_F(DocArchiveTest, MenuKindAndRightsComeFromTheAAndBWords) {
  MenuFields item;
  item.a = 0x00030005u;
  item.b = 0x00070000u;
  item.text = "File";
  item.hotKey = 0x00020041u;
  item.values = {1, 2};
  item.flags = {0, 1};
  item.texts = {"", "t"};
  item.script = {1, 2, 3, 4};
  C0DocCtrl doc;
  LoadCtrl(doc, CtrlDocument(Cat({Count(1), item.Build()}), CtrlProps(19)));
  ASSERT_EQ(1u, doc.m_arrMenus.size());
  const CMenuObj& m = doc.m_arrMenus[0];
  EXPECT_EQ(5, m.m_nKind);
  EXPECT_EQ(0x00070003u, m.m_dwRights);
  EXPECT_EQ(CString("File"), m.m_strText);
  EXPECT_EQ(0x00020041, m.m_nHotKey);
  EXPECT_EQ((std::vector<std::int32_t>{1, 2}), m.m_arrActionValue);
  EXPECT_EQ((std::vector<std::int32_t>{0, 1}), m.m_arrActionFlag);
  EXPECT_EQ(2, m.m_arrActionText.GetSize());
  EXPECT_EQ(4, m.m_script.GetSize());
  EXPECT_EQ(0, m.m_nCommandId);  // replaced: the first item read
}

// Numbers are given as items are read, a parent before its sub-items,
// starting at 0 for each reading.
TEST_F(DocArchiveTest, MenuItemsAreNumberedParentsBeforeSubItems) {
  MenuFields leaf;
  MenuFields parent;
  parent.items = Cat({Count(2), leaf.Build(), leaf.Build()});
  MenuFields second;
  const Bytes menus = Cat({Count(2), parent.Build(), second.Build()});
  C0DocCtrl doc;
  // The same document is loaded twice. The second reading must replace the menus, leaving two and
  // not four, and must count from 0 again instead of going on at 4.
  for (int reading = 0; reading < 2; ++reading) {
    LoadCtrl(doc, CtrlDocument(menus, CtrlProps(19)));
    ASSERT_EQ(2u, doc.m_arrMenus.size());
    EXPECT_EQ(0, doc.m_arrMenus[0].m_nCommandId);
    ASSERT_EQ(2u, doc.m_arrMenus[0].m_arrItems.size());
    EXPECT_EQ(1, doc.m_arrMenus[0].m_arrItems[0].m_nCommandId);
    EXPECT_EQ(2, doc.m_arrMenus[0].m_arrItems[1].m_nCommandId);
    EXPECT_EQ(3, doc.m_arrMenus[1].m_nCommandId);
  }
}

// Where an item is read as an object by its tag.
TEST_F(DocArchiveTest, MenuRecordOfSchemaZeroIsRefused) {
  // The fields behind the tag are complete and well formed, so the schema number in the tag is the
  // one thing left to refuse. Checking the cause tells this from an archive that ends too soon,
  // which would raise the same exception type.
  const Bytes bytes = Cat({NewClass("CMenuObj", 0), MenuFields{}.Build()});
  CArchive ar(bytes.data(), bytes.size());
  try {
    ar.ReadObject(&CMenuObj::kClass);
    // Reached when nothing is thrown; without it a record that loads would pass the test in
    // silence.
    ADD_FAILURE() << "loaded";
  } catch (const CArchiveException& e) {
    EXPECT_EQ(CArchiveException::badSchema, e.m_cause);
  }
}

// A window's property list: 21 elements, element 13 given.
std::vector<Bytes> WindowProps(std::uint32_t element13) {
  // Elements 1 to 3 are the texts w1 to w3 and the others are 200 plus their index, so an expected
  // value names its element. Element 13 is left to the caller because its bit 0x100 decides
  // whether an extension follows the list.
  std::vector<Bytes> props;
  for (size_t i = 0; i < 21; ++i) {
    if (i >= 1 && i <= 3)
      props.push_back(VariantText("w" + std::to_string(i)));
    else
      props.push_back(VariantLong(i == 13 ? element13 : static_cast<std::uint32_t>(200 + i)));
  }
  return props;
}

// Element 13 is 0x101: bit 0x100 announces the extension, and the low 8 bits, here 1, are what the
// setting keeps. The handlers are a small archive of their own inside one of the extension's byte
// arrays, with a count and class tags, and must come out in stored order, event 10 before event 8.
TEST_F(DocArchiveTest, WindowSettingsAndTheExtensionWithItsNestedHandlers) {
  EventFields resize;
  resize.event = 10;
  EventFields shown;
  shown.event = 8;
  // The second handler refers back to the class named by the first, and that reference has to be
  // resolved within these nested bytes.
  const Bytes handlers = Cat({Count(2), NewClass("CEventDispatch"), resize.Build(), ClassRef(1), shown.Build()});
  // The extension has no markers between its parts, so order alone decides where a value goes: 250
  // is the cyclic period, the first byte array the opening script and the third, which begins with
  // 9, the closing one. The final check of the bytes left covers the parts not compared one by
  // one.
  const Bytes extension = Cat({ShortText("a"), ShortText("b"), Long(250), ShortText("c"), Long(1), Long(2), Long(3),
                               ShortText("d"), ShortText("e"), ShortText("f"), ByteArray({1, 2, 3, 4}),
                               ByteArray({5, 6, 7, 8}), ByteArray({9, 10, 11, 12}),
                               ByteArray(Cat({handlers, ByteArray({})})), ByteArray({1}), ByteArray({})});
  const Bytes bytes = Cat({DocumentHead(), Count(0), VariantArray(WindowProps(0x101)), extension});
  CArchive ar(bytes.data(), bytes.size());
  C0DocUser doc;
  doc.Serialize(ar);
  EXPECT_EQ(0u, ar.GetBytesLeft());
  const CWndSettings& s = doc.m_settings;
  EXPECT_EQ(200, s.nWindowId);
  EXPECT_EQ(CString("w1"), s.strName);
  EXPECT_EQ(CString("w3"), s.strCaption);
  EXPECT_EQ(204, s.nLeft);
  EXPECT_EQ(207, s.nHeight);
  EXPECT_EQ(208, s.arrSettings5to11[0]);
  EXPECT_EQ(212, s.arrSettings5to11[4]);
  EXPECT_EQ(1, s.arrSettings5to11[5]);  // the low 8 bits of 0x101
  EXPECT_EQ(214, s.arrSettings5to11[6]);
  EXPECT_EQ(215u, s.crBackground);
  EXPECT_EQ(216, s.arrSettings12to16[0]);
  EXPECT_EQ(220, s.arrSettings12to16[4]);
  EXPECT_EQ(250, doc.m_nCyclicPeriod);
  EXPECT_EQ(4, doc.m_openScript.GetSize());
  EXPECT_EQ(9, doc.m_closeScript.GetData()[0]);
  ASSERT_EQ(2u, doc.m_arrWndEvents.size());
  EXPECT_EQ(10, doc.m_arrWndEvents[0]->m_nEvent);
  EXPECT_EQ(8, doc.m_arrWndEvents[1]->m_nEvent);
}

// 0xFF sets all low 8 bits and leaves 0x100 clear, so none of the low bits may bring in the
// extension. The text placed behind the list must stay unread: one length byte and eight
// characters make the 9 bytes left.
TEST_F(DocArchiveTest, WithoutTheExtensionBitNothingFollowsTheProperties) {
  const Bytes bytes = Cat({DocumentHead(), Count(0), VariantArray(WindowProps(0xFF)), ShortText("not read")});
  CArchive ar(bytes.data(), bytes.size());
  C0DocUser doc;
  doc.Serialize(ar);
  EXPECT_EQ(9u, ar.GetBytesLeft());
  EXPECT_EQ(0xFF, doc.m_settings.arrSettings5to11[5]);
  EXPECT_TRUE(doc.m_arrWndEvents.empty());
}

// A group of two is flattened: its members, scaled into its rectangle,
// precede it in member order; then every object is filed.
TEST_F(DocArchiveTest, GroupOfTwoIsFlattenedInMemberOrder) {
  // Members are stored in ten-thousandths of the group's rectangle, here 200 wide and 100 high at
  // (100, 100). The first member's right and bottom of 5000 become 100 + 100 = 200 and 100 + 50 =
  // 150. The second starts halfway across, at 200, and ends at the group's own corner.
  DrawBaseFields group = {};
  group.left = 100;
  group.top = 100;
  group.right = 300;
  group.bottom = 200;
  DrawBaseFields first = {};
  first.right = 5000;
  first.bottom = 5000;
  first.listFlags = 0x01;
  DrawBaseFields second = {};
  second.left = 5000;
  second.right = 10000;
  second.bottom = 10000;
  DrawBaseFields before = {};
  before.listFlags = 0x02;
  // The first member's tag refers back to the rectangle class named by the object before the
  // group: members share the class numbering of the list around them and do not start a new one.
  const Bytes objects = Cat({Count(2), NewClass("CDrawRect"), before.Build(), NewClass("CDrawUnit"), group.Build(),
                             Count(2), ClassRef(1), first.Build(), NewClass("CDrawEllipse"), second.Build()});
  const Bytes bytes = Cat({DocumentHead(), objects, VariantArray(WindowProps(0))});
  CArchive ar(bytes.data(), bytes.size());
  C0DocUser doc;
  doc.Serialize(ar);
  // Two objects are stored and four come out: the plain rectangle, the two members, then their
  // group, which stays in the list but gives up its children.
  ASSERT_EQ(4u, doc.m_arrDraw.size());
  EXPECT_STREQ("CDrawRect", doc.m_arrDraw[0]->GetRuntimeClass()->m_lpszClassName);
  EXPECT_STREQ("CDrawRect", doc.m_arrDraw[1]->GetRuntimeClass()->m_lpszClassName);
  EXPECT_STREQ("CDrawEllipse", doc.m_arrDraw[2]->GetRuntimeClass()->m_lpszClassName);
  EXPECT_STREQ("CDrawUnit", doc.m_arrDraw[3]->GetRuntimeClass()->m_lpszClassName);
  EXPECT_EQ(CRect(100, 100, 200, 150), doc.m_arrDraw[1]->m_rcPos);
  EXPECT_EQ(CRect(200, 100, 300, 200), doc.m_arrDraw[2]->m_rcPos);
  EXPECT_TRUE(dynamic_cast<CDrawUnit&>(*doc.m_arrDraw[3]).m_arrChildren.empty());
  for (const auto& obj : doc.m_arrDraw) EXPECT_EQ(&doc, obj->m_pDocument);
  // List flag 0x01 files an object for refresh and 0x02 for input. The refresh entry is a former
  // group member, so filing has to come after flattening. Both lists hold plain pointers to
  // objects owned by m_arrDraw.
  ASSERT_EQ(1u, doc.m_arrRefresh.size());
  EXPECT_EQ(doc.m_arrDraw[1].get(), doc.m_arrRefresh[0]);
  ASSERT_EQ(1u, doc.m_arrInput.size());
  EXPECT_EQ(doc.m_arrDraw[0].get(), doc.m_arrInput[0]);
}

// The combo box's record names CObject as its base: it loads all the same
// in a window's object list, where objects are taken by class name.
TEST_F(DocArchiveTest, ComboBoxWhoseRecordNamesCObjectLoadsInTheObjectList) {
  // The combo box's own fields: two items, two names, the data type and
  // colours, the selection mode and the font.
  const Bytes combo = Cat({Word(2), ShortText("one"), ShortText("two"), ShortText("n1"), ShortText("n2"), Long(0), Long(3),
                           Long(0x00FFFF), Long(0x0000FF), Long(4), Bytes(60, 0)});
  const Bytes objects = Cat({Count(2), NewClass("CDrawRect"), DrawBaseFields{}.Build(), NewClass("CDrawComboBox"),
                             DrawBaseFields{}.Build(), combo});
  const Bytes bytes = Cat({DocumentHead(), objects, VariantArray(WindowProps(0))});
  // Checks the premise: if the table named another base, the rest would pass without testing
  // anything special.
  ASSERT_EQ(&CObject::kClass, RuntimeClasses().Find("CDrawComboBox")->m_pBaseClass);
  CArchive ar(bytes.data(), bytes.size());
  C0DocUser doc;
  doc.Serialize(ar);
  EXPECT_EQ(0u, ar.GetBytesLeft());
  ASSERT_EQ(2u, doc.m_arrDraw.size());
  EXPECT_STREQ("CDrawComboBox", doc.m_arrDraw[1]->GetRuntimeClass()->m_lpszClassName);
  // The C++ class still derives from CDrawCtrl, whatever the runtime record names as base, so code
  // that needs a control can find out by a cast.
  EXPECT_NE(nullptr, dynamic_cast<CDrawCtrl*>(doc.m_arrDraw[1].get()));
}

// A cut archive keeps the objects read before the cut, filed, and says so.
TEST_F(DocArchiveTest, CutWindowArchiveKeepsTheObjectsReadBefore) {
  // The count promises three objects, but behind the third tag there are just ten zero bytes, too
  // few for its fields. The reading therefore fails inside an object, after two complete ones.
  const Bytes objects = Cat({Count(3), NewClass("CDrawRect"), DrawBaseFields{}.Build(), ClassRef(1),
                             DrawBaseFields{}.Build(), ClassRef(1)});
  const Bytes bytes = Cat({DocumentHead(), objects, Bytes(10, 0)});
  CArchive ar(bytes.data(), bytes.size());
  C0DocUser doc;
  // The exception still reaches the caller, so a caller that catches it has to expect a partly
  // filled document: the two complete objects are in the list, the third is not, and the load
  // fault has a text.
  EXPECT_THROW(doc.Serialize(ar), CArchiveException);
  EXPECT_EQ(2u, doc.m_arrDraw.size());
  EXPECT_FALSE(doc.GetLoadFault().empty());
}

}  // namespace
