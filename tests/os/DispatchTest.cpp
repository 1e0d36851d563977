/*
 * Checks that objects can be created by a registered name and called by method name, and that
 * variants report their type and give out arrays only for the matching element type. A small
 * adding object stands behind the registry tests.
 */
#include <gtest/gtest.h>

#include "os/Dispatch.h"

namespace {

class Counter : public IDispatchObject {
public:
  HRESULT GetIDsOfNames(const char* name, DISPID& id) override {
    if (std::string(name) != "Add") return DISP_E_UNKNOWNNAME;
    id = 7;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, std::uint16_t, std::vector<CDispVariant>& args, CDispVariant* result) override {
    if (id != 7) return DISP_E_MEMBERNOTFOUND;
    if (args.size() != 2) return DISP_E_BADPARAMCOUNT;
    // The sum is kept in the object, so it carries over between calls.
    total += args[0].l + args[1].l;
    if (result) *result = CDispVariant::Long(total);
    return S_OK;
  }
  std::int32_t total = 0;
};

TEST(DispatchTest, RegistryMakesANewObjectPerCreationByProgId) {
  int made = 0;
  // The factory refers to a local counter, so it must be revoked before this test ends.
  ASSERT_TRUE(RegisterClassFactory("Test.Counter", "{0000}", [&made] {
    ++made;
    return std::make_shared<Counter>();
  }));
  std::shared_ptr<IDispatchObject> a, b;
  // The name is matched without regard to case.
  ASSERT_EQ(S_OK, CreateDispatchObject("test.COUNTER", a));
  ASSERT_EQ(S_OK, CreateDispatchObject("Test.Counter", b));
  EXPECT_NE(a, b);
  EXPECT_EQ(2, made);
  std::vector<CDispVariant> args{CDispVariant::Long(2), CDispVariant::Long(3)};
  CDispVariant r;
  EXPECT_EQ(S_OK, InvokeByName(*a, "Add", DISPATCH_METHOD, args, &r));
  EXPECT_EQ(5, r.l);
  EXPECT_EQ(DISP_E_UNKNOWNNAME, InvokeByName(*a, "Sub", DISPATCH_METHOD, args, &r));
  RevokeClassFactory("Test.Counter");
  std::shared_ptr<IDispatchObject> c;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CreateDispatchObject("Test.Counter", c));
  EXPECT_FALSE(c);
}

TEST(DispatchTest, ArraysAreFoundByElementTypeByValueAndByReference) {
  // Four elements from lower bound 2 give the upper bound 2 + 4 - 1 = 5.
  auto longs = std::make_shared<CSafeArray>(VT_I4, 4, 2);
  EXPECT_EQ(2, longs->LowerBound());
  EXPECT_EQ(5, longs->UpperBound());
  const CDispVariant byRef = CDispVariant::RefArray(&longs);
  // 0x6003 is VT_BYREF 0x4000, VT_ARRAY 0x2000 and VT_I4 3 combined.
  EXPECT_EQ(0x6003, byRef.GetType());
  EXPECT_EQ(longs.get(), byRef.ArrayOf(VT_I4));
  EXPECT_EQ(nullptr, byRef.ArrayOf(VT_R4));
  const CDispVariant byValue = CDispVariant::Array(std::make_shared<CSafeArray>(VT_BSTR, 1));
  EXPECT_EQ(VT_ARRAY | VT_BSTR, byValue.GetType());
  EXPECT_NE(nullptr, byValue.ArrayOf(VT_BSTR));
  EXPECT_EQ(nullptr, CDispVariant::Long(1).ArrayOf(VT_I4));
  float f = 1.5f;
  EXPECT_EQ(VT_BYREF | VT_R4, CDispVariant::RefFloat(&f).GetType());
}

}  // namespace
