/*
 * Computes one channel's new value with a set of interchangeable processing methods: table lookup,
 * reciprocal, polynomial, range conversion, combination of several channels, square root and
 * smoothing. Apply takes the channel's value from the current values; some methods also read other
 * channels, from the work or the current values. One table of codes and class records serves both
 * creation from the stream and registration for the archive. Each method with settings lists its
 * fields once in Exchange, and the base class uses that list for loading and storing in both
 * forms.
 */
#include "devices/DevDealMethod.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "common/ByteStream.h"
#include "common/ExceptionPolicy.h"
#include "devices/DevFieldIo.h"
#include "devices/DevObj.h"
#include "os/Archive.h"
#include "devices/DevStream.h"
#include "os/Exceptions.h"
#include "os/Path.h"

namespace {

// The value of channel n, false when n lies outside the values.
bool ReadChannel(const DealValues& values, double n, float& out) {
  // Written as a negation so that NaN is refused too. Both checks are made on the double, before
  // the conversion to size_t, which has no defined result for values out of range.
  if (!(n >= 0.0) || n >= static_cast<double>(values.size())) return false;
  out = values[static_cast<size_t>(n)];
  return true;
}

float CurrentOf(const DealValues& current, std::int32_t channel) {
  float x = 0.0f;
  return ReadChannel(current, channel, x) ? x : 0.0f;
}

// Takes the bounds in either order: 12 between 10 and 0 gives 10.
double Clamp(double x, double a, double b) {
  return a < b ? std::min(std::max(x, a), b) : std::min(std::max(x, b), a);
}

// Maps x linearly after limiting it to the source range: 12 in 4 to 20 becomes 50 in 0 to 100, and
// 25 becomes 100. Either range may run downwards.
double Rescale(double x, double fromLow, double fromHigh, double toLow, double toHigh) {
  // Avoids a division by zero: a source range of 5 to 5 is treated as 5 to 6.
  if (fromLow == fromHigh) fromHigh = fromLow + 1.0;
  x = Clamp(x, fromLow, fromHigh);
  return (toHigh - toLow) * (x - fromLow) / (fromHigh - fromLow) + toLow;
}

// n pairs of a float and an int32, as the polynomial and the range
// conversion store their settings.
bool ExchangePairs(CDevFieldIo& io, float* floats, std::int32_t* ints, int n) {
  for (int k = 0; k < n; ++k) {
    if (!io.Float(floats[k]) || !io.Int(ints[k])) return false;
  }
  return true;
}

}  // namespace

// CDevDealGroup calls the inverse only on methods with the code of CDevDealMethodGCZH, so the
// other classes can leave this default.
float CDevDealMethodBase::ApplyInverse(DealValues&, DealValues&, std::int32_t) { return 0.0f; }
float CDevDealMethodBase::Apply(DealValues&, DealValues&, std::int32_t) { return 0.0f; }

namespace {

// The methods' one code table: a code and its class record. The stream
// form creates by code, the archive form by the record's name; both come
// from here.
struct DealMethodRow {
  std::int32_t code;
  const CRuntimeClass* record;
};
// A new method class needs its row here, or its code is unknown to the stream form and its record
// is not registered. The base has no row, since the group skips its code before creating anything.
const DealMethodRow kDealMethodRows[] = {
    {CDevDealMethodCBJS::kTypeCode, &CDevDealMethodCBJS::kClass},
    {CDevDealMethodCBJSZDY::kTypeCode, &CDevDealMethodCBJSZDY::kClass},
    {CDevDealMethodDS::kTypeCode, &CDevDealMethodDS::kClass},
    {CDevDealMethodDXS::kTypeCode, &CDevDealMethodDXS::kClass},
    {CDevDealMethodGCZH::kTypeCode, &CDevDealMethodGCZH::kClass},
    {CDevDealMethodHSDY::kTypeCode, &CDevDealMethodHSDY::kClass},
    {CDevDealMethodKF::kTypeCode, &CDevDealMethodKF::kClass},
    {CDevDealMethodLB::kTypeCode, &CDevDealMethodLB::kClass},
};

}  // namespace

std::unique_ptr<CDevDealMethodBase> CreateDealMethod(std::int32_t code) {
  for (const DealMethodRow& row : kDealMethodRows) {
    if (row.code != code) continue;
    std::unique_ptr<CObject> object = row.record->m_pfnCreateObject();
    auto* method = dynamic_cast<CDevDealMethodBase*>(object.get());
    if (method == nullptr) return nullptr;
    // Ownership is handed over only after the cast has succeeded; until then the CObject pointer
    // deletes the object on return.
    object.release();
    return std::unique_ptr<CDevDealMethodBase>(method);
  }
  return nullptr;
}

bool RegisterDealMethodClasses(const char** failedName) {
  // The base too: an archive may hold it (it processes nothing).
  std::vector<const CRuntimeClass*> records{&CDevDealMethodBase::kClass};
  for (const DealMethodRow& row : kDealMethodRows) records.push_back(row.record);
  const CRuntimeClass* failed = nullptr;
  if (AddRuntimeClasses(records.data(), records.size(), &failed)) return true;
  // A failure may come without a record, so the name is then replaced by a fixed text. The caller
  // may pass null when it does not want the name.
  if (failedName != nullptr) *failedName = failed != nullptr ? failed->m_lpszClassName : "(no class record)";
  return false;
}

// Linear interpolation in a table whose xs rise or fall steadily; the first and last entry decide
// the direction. Outside the table the nearest end's y is returned, without extrapolation. Tables
// that are empty or of unequal length give 0.
double DealInterpolate(const std::vector<float>& xs, const std::vector<float>& ys, double v) {
  const size_t n = xs.size();
  if (n != ys.size() || n == 0) return 0.0;
  if (n == 1) return ys[0];
  const bool ascending = xs[0] <= xs[n - 1];
  if (ascending ? v < xs[0] : v > xs[0]) return ys[0];
  if (ascending ? v > xs[n - 1] : v < xs[n - 1]) return ys[n - 1];
  size_t lo = 0;
  size_t hi = n - 1;
  // Halves the interval while v stays between xs[lo] and xs[hi]. With xs 0, 10, 20, ys 0, 100, 400
  // and v 15 it ends at 10 and 20, and the result is 100 + 300 * 5 / 10 = 250.
  while (lo + 1 < hi) {
    const size_t mid = (lo + hi) / 2;
    if (ascending ? v >= xs[mid] : v <= xs[mid]) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  // Two equal xs form a step in the table; the lower entry's y is taken, as the slope would divide
  // by zero.
  if (xs[lo] == xs[hi]) return ys[lo];
  return static_cast<double>(ys[lo]) + (static_cast<double>(ys[hi]) - ys[lo]) * (v - xs[lo]) /
                                           (static_cast<double>(xs[hi]) - xs[lo]);
}

// Without a reference channel this is a plain lookup from signal to engineering. With one, the
// reference value is turned back into a signal, added to x, and the sum is looked up. With signal
// 0 to 10 for engineering 0 to 100, a reference of 20 gives signal 2, and x of 5 then gives 7,
// hence 70.
float CDevDealMethodCBJS::Apply(DealValues& work, DealValues& current, std::int32_t channel) {
  const float x = CurrentOf(current, channel);
  if (m_nRefChannel < 0) return static_cast<float>(DealInterpolate(m_signal, m_engineering, x));
  float reference = 0.0f;
  // The reference comes from the work values, so a lower channel in the same group is already
  // converted. If the channel does not exist, x passes unchanged.
  if (!ReadChannel(work, m_nRefChannel, reference)) return x;
  const double signal = DealInterpolate(m_engineering, m_signal, reference);
  return static_cast<float>(DealInterpolate(m_signal, m_engineering, signal + x));
}

bool CDevDealMethodCBJS::Exchange(CDevFieldIo& io) {
  return io.Floats(m_engineering) && io.Floats(m_signal) && io.Int(m_nTableWord) && io.Int(m_nRefChannel);
}

float CDevDealMethodCBJSZDY::Apply(DealValues&, DealValues& current, std::int32_t channel) {
  const float x = CurrentOf(current, channel);
  // Direction 0 looks up from table A to table B, every other value from B to A.
  return static_cast<float>(m_nDirection == 0 ? DealInterpolate(m_tableA, m_tableB, x)
                                              : DealInterpolate(m_tableB, m_tableA, x));
}

bool CDevDealMethodCBJSZDY::Exchange(CDevFieldIo& io) {
  return io.Floats(m_tableA) && io.Floats(m_tableB) && io.Int(m_nDirection);
}

float CDevDealMethodDS::Apply(DealValues&, DealValues& current, std::int32_t channel) {
  const float x = CurrentOf(current, channel);
  // Zero and NaN both give 0, so neither an infinity nor a NaN is passed on from them.
  if (x == 0.0f || std::isnan(x)) return 0.0f;
  return 1.0f / x;
}

// Adds up to six terms, one for each power of x from 0 to 5; the mode says how a coefficient
// enters. With x = 2, coefficient 3 in mode 1 at power 1 adds 6, and coefficient 4 in mode 2 at
// power 2 adds 4 / 4 = 1.
float CDevDealMethodDXS::Apply(DealValues&, DealValues& current, std::int32_t channel) {
  const double x = CurrentOf(current, channel);
  double y = 0.0;
  for (int k = 0; k < 6; ++k) {
    const double c = m_coef[k];
    const std::int32_t mode = m_mode[k];
    // A zero coefficient adds nothing in mode 1 and would be a divisor in mode 2. In the negative
    // modes it is a channel number, and channel 0 is a valid one.
    if (c == 0.0 && mode >= 0) continue;
    const double p = std::pow(x, k);
    float other = 0.0f;
    switch (mode) {
      case 1: y += p * c; break;
      case 2: y += p / c; break;
      case -1:
        // Here the coefficient names the channel whose current value is the factor. A channel
        // outside the values drops the term.
        if (ReadChannel(current, std::trunc(c), other)) y += p * other;
        break;
      case -2:
        if (ReadChannel(current, std::trunc(c), other)) y += p / other;
        break;
      default: break;
    }
  }
  return static_cast<float>(y);
}

bool CDevDealMethodDXS::Exchange(CDevFieldIo& io) { return ExchangePairs(io, m_coef, m_mode, 6); }

// With mode 0 the bound is the number itself, otherwise the number of a channel whose work value
// is the bound. One channel that cannot be read fails all four, and the callers then return x
// unchanged.
bool CDevDealMethodGCZH::ResolveBounds(const DealValues& work, double bounds[4]) const {
  for (int k = 0; k < 4; ++k) {
    float value = m_bound[k];
    if (m_boundMode[k] != 0 && !ReadChannel(work, std::trunc(m_bound[k]), value)) return false;
    bounds[k] = value;
  }
  return true;
}

float CDevDealMethodGCZH::Apply(DealValues& work, DealValues& current, std::int32_t channel) {
  const float x = CurrentOf(current, channel);
  double b[4];
  if (!ResolveBounds(work, b)) return x;
  return static_cast<float>(Rescale(x, b[0], b[1], b[2], b[3]));
}

// The same conversion with the two ranges exchanged. If Apply maps 0 to 100 onto 4 to 20, then 50
// becomes 12 and 12 comes back as 50. A value that Apply had to limit does not come back.
float CDevDealMethodGCZH::ApplyInverse(DealValues& work, DealValues& current, std::int32_t channel) {
  const float x = CurrentOf(current, channel);
  double b[4];
  if (!ResolveBounds(work, b)) return x;
  return static_cast<float>(Rescale(x, b[2], b[3], b[0], b[1]));
}

bool CDevDealMethodGCZH::Exchange(CDevFieldIo& io) { return ExchangePairs(io, m_bound, m_boundMode, 4); }

float CDevDealMethodHSDY::Apply(DealValues&, DealValues& current, std::int32_t channel) {
  const float x = CurrentOf(current, channel);
  std::vector<float> inputs;
  for (std::int32_t index : m_inputs) {
    float value = 0.0f;
    // Channels that do not exist are left out and not counted: inputs 0, 1 and 99 with values only
    // for the first two, 4 and 8, have a mean of 6. The channel's own value x takes part only if
    // its number is listed.
    if (ReadChannel(current, index, value)) inputs.push_back(value);
  }
  const double k = static_cast<double>(inputs.size());
  double sum = 0.0;
  double squares = 0.0;
  for (float v : inputs) {
    sum += v;
    squares += static_cast<double>(v) * v;
  }
  switch (m_nOperation) {
    case 0: return static_cast<float>(sum);
    // Without inputs there is no mean and the result is NaN, whereas the maximum and minimum fall
    // back to x.
    case 1: return inputs.empty() ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(sum / k);
    case 2: return inputs.empty() ? x : *std::max_element(inputs.begin(), inputs.end());
    case 3: return inputs.empty() ? x : *std::min_element(inputs.begin(), inputs.end());
    case 4: return static_cast<float>(std::sqrt(squares - sum * sum / k));
    case kLibraryOperation: return CallLibrary(inputs, x);
    default: return x;
  }
}

// Gives the full path of an existing regular file inside the program directory, or an empty
// string. A path without a root is taken relative to that directory.
std::string CDevDealMethodHSDY::LibraryFile(const CString& path) {
  namespace fs = std::filesystem;
  if (path.IsEmpty()) return std::string();
  const CString home = GetProgramDirectory();
  const char first = path[0];
  const bool rooted = first == '\\' || first == '/' || (path.GetLength() >= 2 && path[1] == ':');
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(ToNativePath(home), ec);
  if (ec) return std::string();
  // Dot-dot parts and links are resolved before the comparison below, so it works on the real
  // location.
  const fs::path file = fs::weakly_canonical(ToNativePath(rooted ? path : home + "\\" + path), ec);
  if (ec || !fs::is_regular_file(file, ec)) return std::string();
  // Inside: the program directory's components are the file's first ones.
  auto b = base.begin();
  auto f = file.begin();
  // Compares whole components, not text: with the base /opt/app, the file /opt/app2/x fails at
  // app2 although its text begins the same way.
  for (; b != base.end(); ++b, ++f) {
    if (f == file.end() || *b != *f) return std::string();
  }
  return file.string();
}

float CDevDealMethodHSDY::CallLibrary(std::vector<float>& inputs, float x) {
  if (m_strLibrary.IsEmpty() || m_strFunction.IsEmpty()) return x;
  // The library is loaded at the first use and then kept. A failed load is tried again at the next
  // call, but a missing function in a loaded library is not looked up again.
  if (!m_library.IsLoaded()) {
    const std::string file = LibraryFile(m_strLibrary);
    if (file.empty() || !m_library.Load(ToSystemPath(file))) return x;
    m_function = reinterpret_cast<LibraryFunction>(m_library.Symbol(m_strFunction.c_str()));
  }
  if (m_function == nullptr) return x;
  try {
    // The function gets the number of inputs and a pointer to them. The array is a local copy made
    // by Apply, so what the function writes there does not reach the channels.
    return static_cast<float>(m_function(static_cast<std::int32_t>(inputs.size()), inputs.data()));
  } catch (const CException& e) {
    LogException(e);
  }
  return x;
}

bool CDevDealMethodHSDY::Exchange(CDevFieldIo& io) {
  return io.Ints(m_inputs) && io.Int(m_nOperation) && io.Text(m_strLibrary) && io.Text(m_strFunction);
}

float CDevDealMethodKF::Apply(DealValues&, DealValues& current, std::int32_t channel) {
  // The sign is dropped before the root, so -9 gives 3 and not NaN.
  return std::sqrt(std::fabs(CurrentOf(current, channel)));
}

// Forgets the history of every channel. Without a device the arrays are empty, and Apply enlarges
// them as channels turn up.
void CDevDealMethodLB::InitForDevice(CDevObj* device) {
  const size_t channels = device != nullptr ? static_cast<size_t>(device->GetChannelCount()) : 0;
  m_primed.assign(channels, 0);
  m_previous.assign(channels, 0.0f);
}

float CDevDealMethodLB::Apply(DealValues&, DealValues& current, std::int32_t channel) {
  const float x = CurrentOf(current, channel);
  if (channel < 0) return x;
  const auto c = static_cast<size_t>(channel);
  if (c >= m_primed.size()) {
    m_primed.resize(c + 1, 0);
    m_previous.resize(c + 1, 0.0f);
  }
  // Averages with the previous result, not the previous reading: readings 10, 20, 30 give 10, 15,
  // 22.5. The first value passes unchanged, so that the initial 0 does not pull it down. Every
  // call advances this history.
  const float result = m_primed[c] != 0 ? (m_previous[c] + x) / 2.0f : x;
  m_primed[c] = 1;
  m_previous[c] = result;
  return result;
}

// --- Persistent forms -------------------------------------------------------------

bool CDevDealMethodBase::LoadStream(CByteStream& stream) {
  CDevStreamIo io(stream);
  // Fields are read straight into the object, so a failed load may leave it half filled. The group
  // drops such a method.
  return Exchange(io);
}

void CDevDealMethodBase::StoreStream(CByteStream& stream) const {
  CDevStreamIo io(stream);
  // Storing only reads the fields.
  const_cast<CDevDealMethodBase*>(this)->Exchange(io);
}

void CDevDealMethodBase::Serialize(CArchive& archive) {
  CDevArchiveIo io(archive);
  Exchange(io);
}

// The class name is what an archive uses to find the class, so changing it would make stored
// archives unreadable. The row table further up holds only the addresses of these records, so they
// can be defined after it.
const CRuntimeClass CDevDealMethodBase::kClass{"CDevDealMethodBase", 0, &CObject::kClass,
                                               CreateObjectOf<CDevDealMethodBase>};
// The method records name the base as their parent, which is the class CDevDealGroup gives
// ReadObjectArray for its list.
const CRuntimeClass CDevDealMethodCBJS::kClass{"CDevDealMethodCBJS", 0, &CDevDealMethodBase::kClass,
                                               CreateObjectOf<CDevDealMethodCBJS>};
const CRuntimeClass CDevDealMethodCBJSZDY::kClass{"CDevDealMethodCBJSZDY", 0, &CDevDealMethodBase::kClass,
                                                  CreateObjectOf<CDevDealMethodCBJSZDY>};
const CRuntimeClass CDevDealMethodDS::kClass{"CDevDealMethodDS", 0, &CDevDealMethodBase::kClass,
                                             CreateObjectOf<CDevDealMethodDS>};
const CRuntimeClass CDevDealMethodDXS::kClass{"CDevDealMethodDXS", 0, &CDevDealMethodBase::kClass,
                                              CreateObjectOf<CDevDealMethodDXS>};
const CRuntimeClass CDevDealMethodGCZH::kClass{"CDevDealMethodGCZH", 0, &CDevDealMethodBase::kClass,
                                               CreateObjectOf<CDevDealMethodGCZH>};
const CRuntimeClass CDevDealMethodHSDY::kClass{"CDevDealMethodHSDY", 0, &CDevDealMethodBase::kClass,
                                               CreateObjectOf<CDevDealMethodHSDY>};
const CRuntimeClass CDevDealMethodKF::kClass{"CDevDealMethodKF", 0, &CDevDealMethodBase::kClass,
                                             CreateObjectOf<CDevDealMethodKF>};
const CRuntimeClass CDevDealMethodLB::kClass{"CDevDealMethodLB", 0, &CDevDealMethodBase::kClass,
                                             CreateObjectOf<CDevDealMethodLB>};
