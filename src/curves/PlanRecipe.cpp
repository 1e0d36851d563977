/*
 * Keeps a curve's points as two parallel lists, the entered times and values, and derives from
 * them the valid lists that interpolation uses. Methods that change the entered lists finish with
 * RebuildValidPoints; code that writes the public vectors directly must call it too. A negative
 * time marks an entry without a valid point, which keeps its row but takes no part in the curve.
 * Both loaders fill a temporary recipe and assign it at the end, and that assignment rebuilds the
 * valid lists.
 */
#include "curves/PlanRecipe.h"

#include <cstring>
#include <list>

#include "common/ByteStream.h"
#include "os/Archive.h"
#include "os/Encoding.h"
#include "os/Exceptions.h"
#include "common/ShellServices.h"
#include "os/MessageBox.h"

namespace {

constexpr char kUnnamedUtf8[] = "未命名";
constexpr char kCountOutOfRangeUtf8[] = "输入的数目超出范围！";
constexpr char kDropPointsUtf8[] = "输入的值小于当前分段点个数，继续将丢弃多余的分段点，是否继续？";
constexpr size_t kPointBytes = 8;

// Copies the bit pattern through memcpy, since reading a float through an integer pointer would
// break the aliasing rules.
std::uint32_t FloatBits(float f) {
  std::uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  return u;
}

float BitsFloat(std::uint32_t u) {
  float f = 0;
  std::memcpy(&f, &u, 4);
  return f;
}

}  // namespace

CPlanRecipe::CPlanRecipe() : Name(GbkFromUtf8(kUnnamedUtf8)) {}

CPlanRecipe::CPlanRecipe(const CPlanRecipe& other)
    : Name(other.Name), EntryMode(other.EntryMode), TimeUnit(other.TimeUnit), Times(other.Times),
      Values(other.Values) {
  // The valid lists are derived data, so they are built anew from the copied points instead of
  // being copied.
  RebuildValidPoints();
}

CPlanRecipe& CPlanRecipe::operator=(const CPlanRecipe& other) {
  if (this == &other) return *this;
  Name = other.Name;
  EntryMode = other.EntryMode;
  TimeUnit = other.TimeUnit;
  Times = other.Times;
  Values = other.Values;
  RebuildValidPoints();
  return *this;
}

// Names are compared without regard to case, so a recipe whose name changed only in case counts as
// equal. The valid lists are left out because they follow from the entered ones.
bool CPlanRecipe::operator==(const CPlanRecipe& other) const {
  return Name.CompareNoCase(other.Name) == 0 && EntryMode == other.EntryMode && TimeUnit == other.TimeUnit &&
         Times == other.Times && Values == other.Values;
}

void CPlanRecipe::SetPointCount(int n) {
  if (n < 0 || n > kMaxPoints) {
    ShowTitledMessageBox(GbkFromUtf8(kCountOutOfRangeUtf8), MB_OK, nullptr);
    return;
  }
  // The question comes up only when the list shrinks; any answer but yes leaves the points as they
  // are. Added points start at time 0 and value 0.
  if (n < GetPointCount() && ShowTitledMessageBox(GbkFromUtf8(kDropPointsUtf8), MB_YESNO, nullptr) != IDYES) return;
  Times.resize(static_cast<size_t>(n), 0.0f);
  Values.resize(static_cast<size_t>(n), 0.0f);
  RebuildValidPoints();
}

int CPlanRecipe::GetPoint(int i, float& t, float& v) const {
  if (i < 0 || i >= GetPointCount()) return 0;
  t = Times[static_cast<size_t>(i)];
  v = Values[static_cast<size_t>(i)];
  return 1;
}

// Walks back from row i to the nearest row with a time of 0 or more and returns that one. With
// times 5, -1, -1, row 2 gives the point at 5; without such a row the result is 0 and the outputs
// stay unset.
int CPlanRecipe::GetPointOrPrevious(int i, float& t, float& v) const {
  if (i < 0 || i >= GetPointCount()) return 0;
  for (int k = i; k >= 0; --k) {
    if (Times[static_cast<size_t>(k)] >= 0) return GetPoint(k, t, v);
  }
  return 0;
}

int CPlanRecipe::GetValidPoint(int i, float& t, float& v) const {
  if (i < 0 || i >= GetValidCount()) return 0;
  t = ValidTimes[static_cast<size_t>(i)];
  v = ValidValues[static_cast<size_t>(i)];
  return 1;
}

void CPlanRecipe::InsertPoint(int i) {
  // An index outside the list is no error here: it means append.
  const bool append = i < 0 || i >= GetPointCount();
  const size_t at = append ? Times.size() : static_cast<size_t>(i);
  float time = 0.0f;
  // In this mode the new row takes the time of the row it pushes down, or of the last row when
  // appended, so the order of the times is not disturbed. Otherwise it starts at 0.
  if (EntryMode == 1) {
    if (!append) time = Times[at];
    else if (!Times.empty()) time = Times.back();
  }
  Times.insert(Times.begin() + static_cast<std::ptrdiff_t>(at), time);
  Values.insert(Values.begin() + static_cast<std::ptrdiff_t>(at), 0.0f);
  RebuildValidPoints();
}

void CPlanRecipe::DeletePoint(int i) {
  if (i < 0 || i >= GetPointCount()) return;
  Times.erase(Times.begin() + i);
  Values.erase(Values.begin() + i);
  RebuildValidPoints();
}

int CPlanRecipe::SetPoint(int i, float t, float v) {
  if (i < 0 || i >= GetPointCount()) return 0;
  Times[static_cast<size_t>(i)] = t;
  Values[static_cast<size_t>(i)] = v;
  RebuildValidPoints();
  return 1;
}

void CPlanRecipe::RebuildValidPoints() {
  ValidTimes.clear();
  ValidValues.clear();
  for (size_t i = 0; i < Times.size(); ++i) {
    if (Times[i] < 0) continue;
    // Compares with the entered neighbour, so of a run of equal times the first value counts.
    // Times 0, 10, 10, -1, 20 leave 0, 10, 20. This also keeps neighbouring equal times from
    // giving ValueAt a zero span.
    if (i >= 1 && Times[i] == Times[i - 1]) continue;
    ValidTimes.push_back(Times[i]);
    ValidValues.push_back(Values[i]);
  }
}

// Sorts the points by time while rows with a negative time keep their places. Times 30, -1, 10
// become 10, -1, 30, with the values moving along. For EntryMode 1 the entered order stands and
// just the valid lists are rebuilt.
void CPlanRecipe::SortPoints() {
  if (EntryMode == 1) {
    RebuildValidPoints();
    return;
  }
  struct Point {
    float t, v;
  };
  std::list<Point> sorted;
  for (size_t i = 0; i < Times.size(); ++i) {
    const Point p{Times[i], Values[i]};
    if (sorted.empty() || p.t <= sorted.front().t) {
      sorted.push_front(p);
    } else if (p.t >= sorted.back().t) {
      sorted.push_back(p);
    } else {
      auto it = sorted.begin();
      while (it != sorted.end() && it->t < p.t) ++it;
      sorted.insert(it, p);
    }
  }
  // Negative times were sorted to the front. Skipping them leaves as many sorted points as there
  // are rows to fill below.
  auto it = sorted.begin();
  while (it != sorted.end() && it->t < 0) ++it;
  for (size_t i = 0; i < Times.size() && it != sorted.end(); ++i) {
    if (Times[i] < 0) continue;
    Times[i] = it->t;
    Values[i] = it->v;
    ++it;
  }
  RebuildValidPoints();
}

// Finds the two valid points around t by bisection and interpolates between them. The valid times
// must ascend for this to work. v is written only when the result is 1.
int CPlanRecipe::ValueAt(float t, float& v) const {
  const int n = GetValidCount();
  if (n < 1) return -1;
  const std::vector<float>& T = ValidTimes;
  const std::vector<float>& V = ValidValues;
  if (t < T[0]) return 0;
  if (t > T[static_cast<size_t>(n - 1)]) return -1;
  int lo = 0;
  int hi = n - 1;
  for (;;) {
    // The middle is rounded up, so two neighbours probe the upper one. For times 0, 10, 20, 30 and
    // t = 15 the probes are 20 and 10, which leaves lo at 10 and hi at 20.
    const int mid = lo + (hi - lo + 1) / 2;
    if (mid >= n) break;
    if (T[static_cast<size_t>(mid)] == t) {
      v = V[static_cast<size_t>(mid)];
      return 1;
    }
    if (T[static_cast<size_t>(mid)] < t) lo = mid;
    else hi = mid;
    if (lo + 1 >= hi) break;
  }
  // Catches a t equal to the first time, which the probes may never have touched.
  if (T[static_cast<size_t>(lo)] == t || lo == hi) {
    v = V[static_cast<size_t>(lo)];
    return 1;
  }
  // Computed in double to limit rounding. Between (10, 5) and (20, 9), t = 15 gives 5 * 4 / 10 + 5
  // = 7.
  const double span = static_cast<double>(T[static_cast<size_t>(hi)]) - T[static_cast<size_t>(lo)];
  v = static_cast<float>((t - T[static_cast<size_t>(lo)]) *
                             (static_cast<double>(V[static_cast<size_t>(hi)]) - V[static_cast<size_t>(lo)]) / span +
                         V[static_cast<size_t>(lo)]);
  return 1;
}

void CPlanRecipe::Store(CArchive& ar) const {
  ar.WriteString(Name);
  ar.WriteInt32(TimeUnit);
  ar.WriteInt32(EntryMode);
  ar.WriteInt32(GetPointCount());
  for (size_t i = 0; i < Times.size(); ++i) {
    ar.WriteFloat(Times[i]);
    ar.WriteFloat(Values[i]);
  }
}

void CPlanRecipe::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    Store(ar);
    return;
  }
  CPlanRecipe loaded;
  loaded.Name = ar.ReadString();
  loaded.TimeUnit = ar.ReadInt32();
  loaded.EntryMode = ar.ReadInt32();
  const std::int32_t n = ar.ReadInt32();
  // Rejects a negative count and one whose points, at 8 bytes each, exceed the remaining bytes,
  // before memory is taken for them.
  if (n < 0 || static_cast<std::uint64_t>(n) * kPointBytes > ar.GetBytesLeft())
    throw CArchiveException(CArchiveException::endOfFile);
  loaded.Times.resize(static_cast<size_t>(n));
  loaded.Values.resize(static_cast<size_t>(n));
  for (size_t i = 0; i < loaded.Times.size(); ++i) {
    loaded.Times[i] = ar.ReadFloat();
    loaded.Values[i] = ar.ReadFloat();
  }
  *this = loaded;
}

bool CPlanRecipe::SerializeStream(CByteStream& stream) {
  if (stream.IsStoring()) {
    stream.WriteString(Name);
    stream.WriteInt32(TimeUnit);
    stream.WriteInt32(EntryMode);
    stream.WriteInt32(GetPointCount());
    for (size_t i = 0; i < Times.size(); ++i) {
      // The stream form carries a float as the 32-bit integer with the same bits; BitsFloat
      // reverses this on reading.
      stream.WriteInt32(FloatBits(Times[i]));
      stream.WriteInt32(FloatBits(Values[i]));
    }
    return true;
  }
  CPlanRecipe loaded;
  stream.ReadString(loaded.Name);
  std::int32_t n = 0;
  if (!stream.ReadInt32(loaded.TimeUnit) || !stream.ReadInt32(loaded.EntryMode) || !stream.ReadInt32(n)) return false;
  // The division comes first so that the product passed to Reserve stays within an int32:
  // 268435455 points is the largest count let through.
  if (n < 0 || n > 0x7FFFFFFF / static_cast<std::int32_t>(kPointBytes) ||
      !stream.Reserve(n * static_cast<std::int32_t>(kPointBytes)))
    return false;
  loaded.Times.resize(static_cast<size_t>(n));
  loaded.Values.resize(static_cast<size_t>(n));
  for (size_t i = 0; i < loaded.Times.size(); ++i) {
    std::uint32_t t = 0, v = 0;
    if (!stream.ReadInt32(t) || !stream.ReadInt32(v)) return false;
    loaded.Times[i] = BitsFloat(t);
    loaded.Values[i] = BitsFloat(v);
  }
  *this = loaded;
  return true;
}
