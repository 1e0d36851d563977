// The recipe side of the set-point curve's script methods.
#include "curves/PlanCurveRecipes.h"

#include "curves/PlanCurveView.h"
#include "curves/PlanProfileSet.h"
#include "rtdb/CenterData.h"

namespace {

constexpr std::int32_t kTypeInteger = 1;
constexpr std::int32_t kTypeFloat = 2;

// The entered time of point i as a script reads it.
float PointTime(const CPlanRecipe& r, int i) {
  const float t = r.Times[static_cast<size_t>(i)];
  if (r.EntryMode != 1 || i < 1 || t < 0) return t;
  // Points with a negative time are skipped on the way back: times 10, -1, 25 give 15 for point 2.
  // With no earlier non-negative time the point's own time is returned.
  for (int k = i - 1; k >= 0; --k) {
    const float earlier = r.Times[static_cast<size_t>(k)];
    if (earlier >= 0) return t - earlier;
  }
  return t;
}

}  // namespace

// The pointer leads into the set's own list, so it must not be kept across a change to that list.
const CPlanRecipe* CurrentRecipe(const CPlanProfileSet& profiles) {
  const std::int32_t i = profiles.CurRecipe;
  if (i < 0 || i >= static_cast<std::int32_t>(profiles.Recipes.size())) return nullptr;
  return &profiles.Recipes[static_cast<size_t>(i)];
}

int FindRecipeByName(const CPlanProfileSet& profiles, const CString& name) {
  for (size_t i = 0; i < profiles.Recipes.size(); ++i)
    if (profiles.Recipes[i].Name.CompareNoCase(name) == 0) return static_cast<int>(i);
  return -1;
}

int WriteRecipePoint(CCenterData& centre, const CPlanProfileSet& profiles, int i, std::int32_t dataId,
                     PlanPointField field) {
  std::int32_t type = 0;
  // This check and the one on the point both come before the first write, so -1 means the data
  // object was left as it was.
  if (centre.GetTypeById(dataId, type) != 0) return -1;
  const CPlanRecipe* r = CurrentRecipe(profiles);
  if (r == nullptr || i < 0 || i >= r->GetPointCount()) return -1;
  const float x = field == PlanPointField::kTime ? PointTime(*r, i) : r->Values[static_cast<size_t>(i)];
  // TruncToInt keeps odd values in range: 15.9 is written as 15, a NaN as 0.
  if (type == kTypeInteger) centre.SetIntValue(dataId, TruncToInt(x));
  if (type == kTypeFloat) centre.SetFloatValue(dataId, x);
  return 0;
}
