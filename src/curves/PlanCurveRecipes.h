// What the set-point curve's script methods read of its recipes: the recipe
// of a name, the current recipe's counts and modes, and one point's time or
// value written into a data object.
#pragma once

#include <cstdint>

#include "os/CString.h"

class CCenterData;
class CPlanProfileSet;
class CPlanRecipe;

// The current recipe, or none when CurRecipe is outside the list.
const CPlanRecipe* CurrentRecipe(const CPlanProfileSet& profiles);
// The index of the first recipe whose name equals the text ignoring case; -1.
int FindRecipeByName(const CPlanProfileSet& profiles, const CString& name);

enum class PlanPointField { kTime, kValue };
// Writes the time (in relative entry, for a point after the first with a
// non-negative time, its duration since the nearest earlier point with a
// non-negative time) or the value of point i of the current recipe into the
// data object: an integer object gets it truncated toward zero, a float
// object as it is, other types nothing. 0; -1 for a bad data id, no current
// recipe or no point i.
int WriteRecipePoint(CCenterData& centre, const CPlanProfileSet& profiles, int i, std::int32_t dataId,
                     PlanPointField field);
