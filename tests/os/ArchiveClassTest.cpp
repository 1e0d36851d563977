// Objects by run-time class name against hand-written archive bytes: the
// class list, objects and object arrays of mixed classes, the refusals
// (unknown name, other schema, wrong base, back-reference, nesting), doubles
// and variants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/Archive.h"
#include "os/ArchiveClass.h"
#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "support/ArchiveBytes.h"

namespace {

using namespace archive_bytes;

// A shape keeps one number; a box holds children of any class.
class CTestShape : public CObject {
public:
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  // Both directions must handle the same four bytes, or every object after this one in the archive
  // would be read from the wrong place.
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar.WriteInt32(value);
    } else {
      value = ar.ReadInt32();
      // Copied only while loading, so that a test can see which document pointer the archive
      // carried when the object was read.
      document = ar.m_pDocument;
    }
  }
  std::int32_t value = 0;
  CObject* document = nullptr;
};

// Inherits Serialize, so its data looks just like a shape's; only the stored class name tells the
// two apart.
class CTestRound : public CTestShape {
public:
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
};

// Its children go through the archive's own object functions, so a box within a box recurses. The
// nesting and back-reference cases are built on this.
class CTestBox : public CObject {
public:
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      WriteObjectArray(ar, children);
    } else {
      ReadObjectArray(ar, children);
    }
  }
  // The box owns its children. An element may be null, as the innermost box of the nesting test
  // shows.
  std::vector<std::unique_ptr<CObject>> children;
};

// A class whose record says schema 1.
class CTestMenu : public CObject {
public:
  // Serialize is not overridden here, and a class record without any data after it loads
  // completely.
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
};

// Each record gives the name, the schema, the base record and the function that creates an object.
// The base link lets a round be read where a shape is asked for.
const CRuntimeClass CTestShape::kClass{"CTestShape", 0, &CObject::kClass, CreateObjectOf<CTestShape>};
const CRuntimeClass CTestRound::kClass{"CTestRound", 0, &CTestShape::kClass, CreateObjectOf<CTestRound>};
const CRuntimeClass CTestBox::kClass{"CTestBox", 0, &CObject::kClass, CreateObjectOf<CTestBox>};
const CRuntimeClass CTestMenu::kClass{"CTestMenu", 1, &CObject::kClass, CreateObjectOf<CTestMenu>};

class ArchiveClassTest : public ::testing::Test {
protected:
  // Runs before each test of the fixture, while the class list outlasts them. Adding a record that
  // is already listed must therefore count as success, or the assertion would fail from the second
  // test in the same process on.
  void SetUp() override {
    const CRuntimeClass* records[] = {&CTestShape::kClass, &CTestRound::kClass, &CTestBox::kClass,
                                      &CTestMenu::kClass};
    ASSERT_TRUE(AddRuntimeClasses(records, 4));
  }
};

// Gives the cause as a plain number so that refusals fit in a table. The loaded object is dropped
// at once, and an exception of another type is not caught and fails the test.
int LoadFailure(const Bytes& bytes, const CRuntimeClass* expected = nullptr) {
  CArchive ar(bytes.data(), bytes.size());
  try {
    ar.ReadObject(expected);
  } catch (const CArchiveException& e) {
    return e.m_cause;
  }
  return CArchiveException::none;
}

TEST_F(ArchiveClassTest, TheClassListTakesANameOnceAndSaysSo) {
  EXPECT_EQ(RuntimeClasses().Find("CTestShape"), &CTestShape::kClass);
  EXPECT_EQ(RuntimeClasses().Find("CObject"), &CObject::kClass);
  // Names are compared with case.
  EXPECT_EQ(RuntimeClasses().Find("ctestshape"), nullptr);
  EXPECT_EQ(RuntimeClasses().Add(&CTestShape::kClass), CRuntimeClassList::AddResult::sameRecord);
  // Equal to the shape's record in every field but at another address. The list answers nameTaken,
  // not sameRecord, so a record is identified by its address. It is static because the list hands
  // out the pointers it was given.
  static const CRuntimeClass impostor{"CTestShape", 0, &CObject::kClass, CreateObjectOf<CTestShape>};
  EXPECT_EQ(RuntimeClasses().Add(&impostor), CRuntimeClassList::AddResult::nameTaken);
  EXPECT_EQ(RuntimeClasses().Find("CTestShape"), &CTestShape::kClass);
  static const CRuntimeClass nameless{"", 0, &CObject::kClass, nullptr};
  EXPECT_EQ(RuntimeClasses().Add(&nameless), CRuntimeClassList::AddResult::badRecord);

  // The box is already listed and passes; the impostor is what stops the call, and it is the
  // record reported through the last argument.
  const CRuntimeClass* both[] = {&CTestBox::kClass, &impostor};
  const CRuntimeClass* failed = nullptr;
  EXPECT_FALSE(AddRuntimeClasses(both, 2, &failed));
  EXPECT_EQ(failed, &impostor);
}

TEST_F(ArchiveClassTest, AnObjectIsCreatedByItsStoredClassName) {
  const Bytes bytes = Cat({NewClass("CTestRound"), Long(77)});
  CArchive ar(bytes.data(), bytes.size());
  CTestShape documentStandIn;
  ar.m_pDocument = &documentStandIn;
  // The caller asks for a shape and the bytes name a round: the derived class is accepted and
  // created as itself, not as its base.
  std::unique_ptr<CTestShape> shape = ReadObjectAs<CTestShape>(ar, &CTestShape::kClass);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->GetRuntimeClass(), &CTestRound::kClass);
  EXPECT_EQ(shape->value, 77);
  EXPECT_EQ(shape->document, &documentStandIn);
  EXPECT_EQ(ar.GetBytesLeft(), 0u);
}

// Classes and objects share one numbering that starts with the box itself: box class 1, box object
// 2, shape class 3, shape object 4, round class 5, round object 6. The third child names its class
// by 0x8000 + 3 = 0x8003 instead of repeating the record.
TEST_F(ArchiveClassTest, AnArrayHoldsObjectsOfDifferentClasses) {
  // A box of three: a shape (new class, index 1 class, 2 object), a round
  // (new class 3, object 4), a shape again by class index 1 (0x8001).
  const Bytes bytes = Cat({NewClass("CTestBox"), Word(3), NewClass("CTestShape"), Long(1), NewClass("CTestRound"),
                           Long(2), Word(0x8003), Long(3)});
  CArchive ar(bytes.data(), bytes.size());
  std::unique_ptr<CObject> object = ar.ReadObject();
  auto* box = dynamic_cast<CTestBox*>(object.get());
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->children.size(), 3u);
  const CRuntimeClass* classes[] = {&CTestShape::kClass, &CTestRound::kClass, &CTestShape::kClass};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(box->children[i]->GetRuntimeClass(), classes[i]) << i;
    // The cast holds for all three children because a round derives from a shape; the values 1, 2,
    // 3 also prove the order.
    EXPECT_EQ(static_cast<CTestShape*>(box->children[i].get())->value, static_cast<int>(i + 1));
  }
  EXPECT_EQ(ar.GetBytesLeft(), 0u);

  // What the storing side writes is read back the same.
  CArchive out;
  // A fresh archive numbers from the start again, so equal bytes show that the writer assigns the
  // same indexes and also refers back to a class already written.
  out.WriteObject(box);
  EXPECT_EQ(out.GetBytes(), bytes);
}

TEST_F(ArchiveClassTest, RefusalsCarryTheirCause) {
  // A null expected class means that any class is accepted, so in those rows the refusal comes
  // from the bytes alone.
  struct Case {
    const char* what;
    Bytes bytes;
    const CRuntimeClass* expected;
    int cause;
  } cases[] = {
      {"unknown class name", Cat({NewClass("CNoSuchClass"), Long(1)}), nullptr, CArchiveException::badClass},
      {"class that cannot be created", NewClass("CObject"), nullptr, CArchiveException::badClass},
      {"schema 0 for a schema-1 class", NewClass("CTestMenu", 0), nullptr, CArchiveException::badSchema},
      {"schema 1 for a schema-0 class", Cat({NewClass("CTestShape", 1), Long(1)}), nullptr,
       CArchiveException::badSchema},
      {"a box where a shape is asked for", Cat({NewClass("CTestBox"), Word(0)}), &CTestShape::kClass,
       CArchiveException::badClass},
      // Box (class 1, object 2) holding itself by object index 2.
      {"back-reference", Cat({NewClass("CTestBox"), Word(1), Word(0x0002)}), nullptr, CArchiveException::badIndex},
      {"count beyond the bytes", Cat({NewClass("CTestBox"), Word(0xFFFF), Long(0x10000000)}), nullptr,
       CArchiveException::endOfFile},
      {"cut inside an object", Cat({NewClass("CTestShape"), Word(7)}), nullptr, CArchiveException::endOfFile},
  };
  // CObject is in the list but cannot be created, hence badClass as for an unknown name. The
  // schema must match exactly, neither lower nor higher. The large count claims 0x10000000
  // elements with no byte behind it, and the cut shape has two of its four data bytes.
  for (const Case& c : cases) EXPECT_EQ(LoadFailure(c.bytes, c.expected), c.cause) << c.what;
  // The counterpart to the schema rows: the menu's own schema loads without a refusal.
  EXPECT_EQ(LoadFailure(Cat({NewClass("CTestMenu", 1)})), CArchiveException::none);
}

TEST_F(ArchiveClassTest, NestingIsBounded) {
  // Boxes each holding one box: the first by its class record, the rest by
  // class index 1 (0x8001).
  auto nested = [](int depth) {
    // For depth 2 this gives the record, count 1, 0x8001, count 1 and a closing 0. Every box
    // announces one element, so the final null is needed to complete the innermost one.
    Bytes bytes = Cat({NewClass("CTestBox"), Word(1)});
    for (int i = 1; i < depth; ++i) bytes = Cat({bytes, Word(0x8001), Word(1)});
    return Cat({bytes, Word(0)});  // the innermost holds a null element
  };
  // The limit itself is still allowed and one level more is refused. The null inside the deepest
  // box does not count as a level.
  EXPECT_EQ(LoadFailure(nested(CArchive::kMaxObjectDepth)), CArchiveException::none);
  EXPECT_EQ(LoadFailure(nested(CArchive::kMaxObjectDepth + 1)), CArchiveException::badIndex);
}

TEST_F(ArchiveClassTest, ACutArrayKeepsTheElementsReadBeforeTheCut) {
  // No box surrounds this array, so the shape's class is number 1 and later elements name it by
  // 0x8001. The last element has only two of its four data bytes.
  const Bytes bytes = Cat({Word(3), NewClass("CTestShape"), Long(5), Word(0x8001), Long(6), Word(0x8001), Word(1)});
  CArchive ar(bytes.data(), bytes.size());
  std::vector<std::unique_ptr<CTestShape>> shapes;
  EXPECT_THROW(ReadObjectArray(ar, shapes, &CTestShape::kClass), CArchiveException);
  // The vector is filled as elements complete: the two whole shapes stay after the exception, and
  // the half-read third is not among them.
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[1]->value, 6);
}

TEST(ArchiveVariantTest, EachTypeHasItsLayout) {
  COleVariant i2, boolean, byte, i4, error, r4, r8, date, cy, text, null;
  i2.SetShort(-2);
  boolean.SetBool(true);
  byte.SetByte(0xAB);
  i4.SetLong(-5);
  // The cast is needed because the code lies above the largest signed 32-bit value.
  error.SetError(static_cast<std::int32_t>(0x80020004u));
  r4.SetFloat(1.5f);
  r8.SetDouble(-2.25);
  date.SetDate(2.5);
  cy.SetCurrency(0x0102030405060708LL);
  // The string is held in GBK, where it takes 5 bytes, while the archive stores it as UTF-16 in 6.
  // Reading and writing must both convert, and the stored count is in bytes, not characters.
  text.SetString(GbkFromUtf8("温度A"));
  null.SetNull();
  // Every layout starts with the type as a little-endian word, followed by the value without
  // padding. So -2 as a short is FE FF, true is FF FF, and 1.5f (0x3FC00000) is 00 00 C0 3F.
  struct Case {
    COleVariant value;
    Bytes bytes;
  } cases[] = {
      {COleVariant(), {0x00, 0x00}},
      {null, {0x01, 0x00}},
      {i2, {0x02, 0x00, 0xFE, 0xFF}},
      {i4, {0x03, 0x00, 0xFB, 0xFF, 0xFF, 0xFF}},
      {r4, {0x04, 0x00, 0x00, 0x00, 0xC0, 0x3F}},
      {r8, {0x05, 0x00, 0, 0, 0, 0, 0, 0, 0x02, 0xC0}},
      {cy, {0x06, 0x00, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
      {date, {0x07, 0x00, 0, 0, 0, 0, 0, 0, 0x04, 0x40}},
      // "温度A": U+6E29 U+5EA6 U+0041, 6 bytes.
      {text, {0x08, 0x00, 0x06, 0x00, 0x00, 0x00, 0x29, 0x6E, 0xA6, 0x5E, 0x41, 0x00}},
      {error, {0x0A, 0x00, 0x04, 0x00, 0x02, 0x80}},
      {boolean, {0x0B, 0x00, 0xFF, 0xFF}},
      {byte, {0x11, 0x00, 0xAB}},
  };
  for (const Case& c : cases) {
    CArchive in(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(in.ReadVariant(), c.value) << "type " << c.value.GetType();
    // Nothing may be left over: a value read too short would shift whatever follows it in a real
    // archive.
    EXPECT_EQ(in.GetBytesLeft(), 0u);
    CArchive out;
    out.WriteVariant(c.value);
    EXPECT_EQ(out.GetBytes(), c.bytes) << "type " << c.value.GetType();
  }
}

TEST(ArchiveVariantTest, ArraysAndRefusals) {
  // The collection count (a word), then the variants.
  const Bytes array = {0x02, 0x00, 0x03, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00};
  // Count 2, then type 3 with the value 7, then type 0, which has no data.
  CArchive in(array.data(), array.size());
  std::vector<COleVariant> values;
  in.ReadVariantArray(values);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].GetLong(), 7);
  EXPECT_TRUE(values[1].IsEmpty());

  struct Case {
    const char* what;
    Bytes bytes;
    int cause;
  } cases[] = {
      {"type word 9 (a dispatch pointer)", {0x09, 0x00}, CArchiveException::badSchema},
      {"a by-reference type", {0x03, 0x40, 0, 0, 0, 0}, CArchiveException::badSchema},
      {"odd text byte count", {0x08, 0x00, 0x03, 0, 0, 0, 0x41, 0x00, 0x42}, CArchiveException::badSchema},
      {"text beyond the bytes", {0x08, 0x00, 0x00, 0x00, 0x00, 0x40, 0x41, 0x00}, CArchiveException::endOfFile},
  };
  // The by-reference row is type 3 with the 0x4000 bit set. Three text bytes cannot form whole
  // UTF-16 units, which is a bad layout and not a short file. The last row claims 0x40000000 bytes
  // with only two present.
  for (const Case& c : cases) {
    CArchive bad(c.bytes.data(), c.bytes.size());
    int cause = CArchiveException::none;
    try {
      bad.ReadVariant();
    } catch (const CArchiveException& e) {
      cause = e.m_cause;
    }
    EXPECT_EQ(cause, c.cause) << c.what;
  }
  // The extended count says 0x7FFFFFFF, but the two bytes behind it have room for a single empty
  // element.
  const Bytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00};
  CArchive hugeIn(huge.data(), huge.size());
  EXPECT_THROW(hugeIn.ReadVariantArray(values), CArchiveException);
}

// From 0xFFFF on the count is the word FF FF and a 32-bit value; the count
// is bounded by the bytes left, two (a type word) an element.
TEST(ArchiveVariantTest, ArrayCountOfTheCollectionForm) {
  // The rows sit on both sides of the switch: 0xFFFE is the largest count that fits the word, and
  // 0xFFFF already needs the long form because FF FF is its mark.
  struct Case {
    const char* what;
    Bytes count;
    size_t elements;  // VT_EMPTY elements that follow
    size_t loaded;    // 0 with refused set: refused
    bool refused;
  } const cases[] = {
      {"a word", {0x03, 0x00}, 3, 3, false},
      {"0xFFFE as a word", {0xFE, 0xFF}, 0xFFFE, 0xFFFE, false},
      {"0xFFFF after FF FF", {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, 0xFFFF, 0xFFFF, false},
      {"0x10000 after FF FF", {0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}, 0x10000, 0x10000, false},
      {"0x10000, one element short", {0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}, 0xFFFF, 0, true},
      {"a word count beyond the bytes", {0x05, 0x00}, 4, 0, true},
  };
  for (const Case& c : cases) {
    Bytes bytes = c.count;
    // The added zeros are the elements, since an empty variant is just the type word 0. For
    // 0x10000 elements that is 131,072 bytes; the row that is one short has 131,070 and is
    // refused.
    bytes.resize(bytes.size() + 2 * c.elements, 0);
    CArchive in(bytes.data(), bytes.size());
    std::vector<COleVariant> values;
    int cause = CArchiveException::none;
    try {
      in.ReadVariantArray(values);
    } catch (const CArchiveException& e) {
      cause = e.m_cause;
    }
    EXPECT_EQ(c.refused ? CArchiveException::endOfFile : CArchiveException::none, cause) << c.what;
    // A refused count leaves the vector empty, unlike the object array above, which keeps what it
    // had read.
    EXPECT_EQ(c.loaded, values.size()) << c.what;
    if (!c.refused) {
      EXPECT_EQ(0u, in.GetBytesLeft()) << c.what;
    }
  }
  // Storing writes the same count forms.
  for (const Case& c : cases) {
    // In the refused rows the count does not match the elements, so a writer could not produce
    // those bytes.
    if (c.refused) continue;
    CArchive out;
    out.WriteVariantArray(std::vector<COleVariant>(c.elements));
    // Only the count form is compared byte by byte; the size check below covers the rest, for
    // example 6 + 131,070 = 131,076 bytes for 0xFFFF elements.
    const Bytes head(out.GetBytes().begin(), out.GetBytes().begin() + static_cast<std::ptrdiff_t>(c.count.size()));
    EXPECT_EQ(c.count, head) << c.what;
    EXPECT_EQ(c.count.size() + 2 * c.elements, out.GetBytes().size()) << c.what;
  }
}

// 5.5 is 1.375 times 4, which as a double is 0x4016000000000000, so the two non-zero bytes come
// last.
TEST(ArchiveDoubleTest, EightBytesLittleEndian) {
  // The document format version 5.5.
  const Bytes bytes = {0, 0, 0, 0, 0, 0, 0x16, 0x40};
  CArchive in(bytes.data(), bytes.size());
  EXPECT_EQ(in.ReadDouble(), 5.5);
  CArchive out;
  out.WriteDouble(5.5);
  EXPECT_EQ(out.GetBytes(), bytes);
  // One byte short must throw instead of giving a value made from seven bytes.
  CArchive cut(bytes.data(), 7);
  EXPECT_THROW(cut.ReadDouble(), CArchiveException);
}

}  // namespace
