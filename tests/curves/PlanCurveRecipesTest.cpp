// The recipe side of the set-point curve's script methods against a real
// data centre.
#include <gtest/gtest.h>

#include "curves/PlanCurveRecipes.h"
#include "curves/PlanProfileSet.h"
#include "rtdb/CenterData.h"
#include "support/DataCentreBuilder.h"

namespace {

class PlanCurveRecipesTest : public ::testing::Test {
protected:
  void SetUp() override {
    DataCentreBuilder b;
    intId = b.AddInteger("i", 0);
    floatId = b.AddFloat("f", 0);
    textId = b.AddString("s", "keep");
    b.Build(centre);
    CPlanRecipe r;
    r.Name = "Heat";
    r.EntryMode = 1;
    // A time of -1 marks a point without a time. With entry mode 1 a point's time is given as the
    // duration since an earlier point.
    r.Times = {0, 60, 150, -1, 200.5f};
    r.Values = {1, 2.5f, 3, 4, 5};
    r.RebuildValidPoints();
    profiles.Recipes.push_back(r);
    // The second recipe is a copy with the same points, so the two differ only by name.
    r.Name = "cool";
    profiles.Recipes.push_back(r);
    profiles.CurRecipe = 0;
  }
  float FloatOf(std::int32_t id) {
    // The start value matches no expected result, so a read that leaves it untouched cannot pass
    // for a zero.
    float v = -99;
    centre.GetFloatValue(id, v);
    return v;
  }
  std::int32_t IntOf(std::int32_t id) {
    std::int32_t v = -99;
    centre.GetIntValue(id, v);
    return v;
  }

  CCenterData centre;
  CPlanProfileSet profiles;
  std::int32_t intId = 0, floatId = 0, textId = 0;
};

TEST_F(PlanCurveRecipesTest, NamesMatchIgnoringCase) {
  EXPECT_EQ(FindRecipeByName(profiles, "HEAT"), 0);
  EXPECT_EQ(FindRecipeByName(profiles, "Cool"), 1);
  EXPECT_EQ(FindRecipeByName(profiles, "warm"), -1);
}

TEST_F(PlanCurveRecipesTest, RelativeTimesAreDurations) {
  EXPECT_EQ(WriteRecipePoint(centre, profiles, 2, floatId, PlanPointField::kTime), 0);
  // 150 - 60 = 90.
  EXPECT_FLOAT_EQ(FloatOf(floatId), 90);
  // Past a point without a time: from the nearest earlier one that has one.
  EXPECT_EQ(WriteRecipePoint(centre, profiles, 4, floatId, PlanPointField::kTime), 0);
  // Point 3 has no time, so the duration counts from point 2: 200.5 - 150 = 50.5. The integer
  // object below loses the fraction and gets 50.
  EXPECT_FLOAT_EQ(FloatOf(floatId), 50.5f);
  EXPECT_EQ(WriteRecipePoint(centre, profiles, 4, intId, PlanPointField::kTime), 0);
  EXPECT_EQ(IntOf(intId), 50);
  // In entry mode 0 the stored time is written as it is.
  profiles.Recipes[0].EntryMode = 0;
  EXPECT_EQ(WriteRecipePoint(centre, profiles, 2, floatId, PlanPointField::kTime), 0);
  EXPECT_FLOAT_EQ(FloatOf(floatId), 150);
}

TEST_F(PlanCurveRecipesTest, ValuesByTheObjectsType) {
  EXPECT_EQ(WriteRecipePoint(centre, profiles, 1, floatId, PlanPointField::kValue), 0);
  EXPECT_FLOAT_EQ(FloatOf(floatId), 2.5f);
  EXPECT_EQ(WriteRecipePoint(centre, profiles, 1, intId, PlanPointField::kValue), 0);
  EXPECT_EQ(IntOf(intId), 2);
  // A text object is left alone, yet the call still reports success.
  EXPECT_EQ(WriteRecipePoint(centre, profiles, 1, textId, PlanPointField::kValue), 0);
  CString text;
  centre.GetStringValue(textId, text);
  EXPECT_EQ(text, CString("keep"));
}

TEST_F(PlanCurveRecipesTest, RefusedWithoutObjectRecipeOrPoint) {
  EXPECT_EQ(WriteRecipePoint(centre, profiles, 1, 9999, PlanPointField::kValue), -1);
  // The recipe has points 0 to 4, so 5 is the first index past the end.
  EXPECT_EQ(WriteRecipePoint(centre, profiles, 5, floatId, PlanPointField::kValue), -1);
  EXPECT_EQ(WriteRecipePoint(centre, profiles, -1, floatId, PlanPointField::kValue), -1);
  // With two recipes, index 2 selects none.
  profiles.CurRecipe = 2;
  EXPECT_EQ(CurrentRecipe(profiles), nullptr);
  EXPECT_EQ(WriteRecipePoint(centre, profiles, 1, floatId, PlanPointField::kValue), -1);
  // The object still has its value from the build, so none of the refused calls wrote to it.
  EXPECT_FLOAT_EQ(FloatOf(floatId), 0);
}

}  // namespace
