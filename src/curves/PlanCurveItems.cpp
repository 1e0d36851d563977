// Reading the set-point curve's own items in both load forms.
#include "curves/PlanCurveItems.h"

#include <cstring>

#include "graphics/GraphReader.h"
#include "os/Archive.h"
#include "os/Exceptions.h"

namespace {

// The least bytes a recipe takes in each form: the name's length (4 bytes
// in the stream, 1 in the archive), the time unit, the entry mode and the
// point count.
constexpr std::int32_t kStreamRecipeBytes = 16;
constexpr std::uint64_t kArchiveRecipeBytes = 13;
// A point is two 4-byte floats, time then value; a pen is four 4-byte fields.
constexpr std::int32_t kPointBytes = 8;
constexpr std::int32_t kPenBytes = 16;

// Returns false at the first failed read, which leaves the recipe partly filled. Times and values
// are stored interleaved but kept in two arrays of equal length.
bool ReadStreamRecipe(CGraphReader& in, CPlanRecipe& r) {
  std::int32_t n = 0;
  if (!in.Text(r.Name) || !in.Int32(r.TimeUnit) || !in.Int32(r.EntryMode) || !in.Count(n, kPointBytes))
    return false;
  r.Times.resize(static_cast<size_t>(n));
  r.Values.resize(static_cast<size_t>(n));
  for (std::int32_t i = 0; i < n; ++i)
    if (!in.Float(r.Times[static_cast<size_t>(i)]) || !in.Float(r.Values[static_cast<size_t>(i)])) return false;
  // Has to follow the loop, since until then the arrays still hold the zeros from resize.
  r.RebuildValidPoints();
  return true;
}

// A pen stored as colour, style, width x, width y.
LOGPEN PenOf(std::uint32_t colour, std::int32_t style, std::int32_t wx, std::int32_t wy) {
  LOGPEN pen;
  pen.lopnColor = colour;
  pen.lopnStyle = static_cast<std::uint32_t>(style);
  pen.lopnWidth.x = wx;
  pen.lopnWidth.y = wy;
  return pen;
}

// Reads a count and throws unless that many items of itemBytes each can still follow, so callers
// may size their arrays by it. With 40 bytes left and 16-byte pens, 2 passes (32) and 3 throws
// (48). The product is formed in 64 bits, so a large count cannot wrap round.
std::int32_t ArchiveCount(CArchive& ar, std::uint64_t itemBytes) {
  const std::int32_t n = ar.ReadInt32();
  if (n < 0 || static_cast<std::uint64_t>(n) * itemBytes > ar.GetBytesLeft())
    throw CArchiveException(CArchiveException::endOfFile);
  return n;
}

}  // namespace

// Drops one trailing star at most: "A*" gives "A" and "A**" gives "A*". An empty suffix comes back
// as it is, the length test keeping the index from going below zero.
CString TrimKeySuffix(const CString& suffix) {
  const int n = suffix.GetLength();
  if (n > 0 && suffix[n - 1] == '*') return suffix.Left(n - 1);
  return suffix;
}

// The reads follow the stored order, so moving one shifts everything after it. Values go straight
// into items, so after a false return it holds a mix of new and earlier values.
bool ReadPlanCurveItems(CGraphReader& in, PlanCurveItems& items) {
  std::int32_t ignored = 0;
  if (!in.Int32(items.OutputPeriod)) return false;
  // These four integers are read only to move past them to the current recipe.
  for (int k = 0; k < 4; ++k)
    if (!in.Int32(ignored)) return false;
  CPlanProfileSet& set = items.Profiles;
  std::int32_t n = 0;
  if (!in.Int32(set.CurRecipe) || !in.Count(n, kStreamRecipeBytes)) return false;
  // Assigning replaces recipes from an earlier load instead of adding to them.
  set.Recipes.assign(static_cast<size_t>(n), CPlanRecipe());
  for (auto& r : set.Recipes)
    if (!ReadStreamRecipe(in, r)) return false;
  if (!in.Float(set.UpperLimit) || !in.Float(set.LowerLimit) || !in.Float(set.UpperBandPercent) ||
      !in.Float(set.LowerBandPercent) || !in.Int32Array(items.LineShown) || !in.Count(n, kPenBytes))
    return false;
  items.LinePens.assign(static_cast<size_t>(n), LOGPEN());
  for (auto& pen : items.LinePens) {
    std::uint32_t colour = 0;
    std::int32_t style = 0, wx = 0, wy = 0;
    if (!in.UInt32(colour) || !in.Int32(style) || !in.Int32(wx) || !in.Int32(wy)) return false;
    pen = PenOf(colour, style, wx, wy);
  }
  CString suffix;
  if (!in.Text(set.OutputName) || !in.Text(suffix) || !in.Int32(items.NoControlBar)) return false;
  items.KeySuffix = TrimKeySuffix(suffix);
  return true;
}

// Takes the same fields in the same order as the stream form, but a count that does not fit leaves
// by an exception, with items partly filled.
void ReadPlanCurveItems(CArchive& ar, PlanCurveItems& items) {
  items.OutputPeriod = ar.ReadInt32();
  for (int k = 0; k < 4; ++k) ar.ReadInt32();
  CPlanProfileSet& set = items.Profiles;
  set.CurRecipe = ar.ReadInt32();
  std::int32_t n = ArchiveCount(ar, kArchiveRecipeBytes);
  set.Recipes.assign(static_cast<size_t>(n), CPlanRecipe());
  for (auto& r : set.Recipes) {
    r.Serialize(ar);
    r.RebuildValidPoints();
  }
  set.UpperLimit = ar.ReadFloat();
  set.LowerLimit = ar.ReadFloat();
  set.UpperBandPercent = ar.ReadFloat();
  set.LowerBandPercent = ar.ReadFloat();
  // Line switches and pens each have their own count, so index each array by its own size.
  n = ArchiveCount(ar, 4);
  items.LineShown.assign(static_cast<size_t>(n), 0);
  for (auto& flag : items.LineShown) flag = ar.ReadInt32();
  n = ArchiveCount(ar, kPenBytes);
  items.LinePens.assign(static_cast<size_t>(n), LOGPEN());
  for (auto& pen : items.LinePens) {
    // Read into locals first because C++ does not fix the order in which call arguments are
    // evaluated.
    const std::uint32_t colour = ar.ReadUInt32();
    const std::int32_t style = ar.ReadInt32();
    const std::int32_t wx = ar.ReadInt32();
    const std::int32_t wy = ar.ReadInt32();
    pen = PenOf(colour, style, wx, wy);
  }
  set.OutputName = ar.ReadString();
  items.KeySuffix = TrimKeySuffix(ar.ReadString());
  items.NoControlBar = ar.ReadInt32();
}
