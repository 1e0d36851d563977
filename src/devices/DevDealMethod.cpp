#include "devices/DevDealMethod.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include "common/ByteStream.h"
#include "common/ExceptionPolicy.h"
#include "devices/DevObj.h"
#include "devices/DevStream.h"
#include "os/Exceptions.h"
#include "os/Path.h"

namespace {

// The value of channel n, false when n lies outside the values.
bool ReadChannel(const DealValues& values, double n, float& out) {
  if (!(n >= 0.0) || n >= static_cast<double>(values.size())) return false;
  out = values[static_cast<size_t>(n)];
  return true;
}

float CurrentOf(const DealValues& current, std::int32_t channel) {
  float x = 0.0f;
  return ReadChannel(current, channel, x) ? x : 0.0f;
}

double Clamp(double x, double a, double b) {
  return a < b ? std::min(std::max(x, a), b) : std::min(std::max(x, b), a);
}

double Rescale(double x, double fromLow, double fromHigh, double toLow, double toHigh) {
  if (fromLow == fromHigh) fromHigh = fromLow + 1.0;
  x = Clamp(x, fromLow, fromHigh);
  return (toHigh - toLow) * (x - fromLow) / (fromHigh - fromLow) + toLow;
}

// n pairs of a float and an int32, as the polynomial and the range
// conversion store their settings; nothing changes unless all are read.
bool LoadPairs(CByteStream& stream, float* floats, std::int32_t* ints, int n) {
  std::vector<float> f(static_cast<size_t>(n));
  std::vector<std::int32_t> i(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    if (!ReadStreamFloat(stream, f[static_cast<size_t>(k)]) || !stream.ReadInt32(i[static_cast<size_t>(k)])) {
      return false;
    }
  }
  std::copy(f.begin(), f.end(), floats);
  std::copy(i.begin(), i.end(), ints);
  return true;
}

void StorePairs(CByteStream& stream, const float* floats, const std::int32_t* ints, int n) {
  for (int k = 0; k < n; ++k) {
    WriteStreamFloat(stream, floats[k]);
    stream.WriteInt32(ints[k]);
  }
}

}  // namespace

float CDevDealMethodBase::ApplyInverse(DealValues&, DealValues&, std::int32_t) { return 0.0f; }
float CDevDealMethodBase::Apply(DealValues&, DealValues&, std::int32_t) { return 0.0f; }

std::unique_ptr<CDevDealMethodBase> CreateDealMethod(std::int32_t code) {
  switch (code) {
    case CDevDealMethodCBJS::kTypeCode: return std::make_unique<CDevDealMethodCBJS>();
    case CDevDealMethodCBJSZDY::kTypeCode: return std::make_unique<CDevDealMethodCBJSZDY>();
    case CDevDealMethodDS::kTypeCode: return std::make_unique<CDevDealMethodDS>();
    case CDevDealMethodDXS::kTypeCode: return std::make_unique<CDevDealMethodDXS>();
    case CDevDealMethodGCZH::kTypeCode: return std::make_unique<CDevDealMethodGCZH>();
    case CDevDealMethodHSDY::kTypeCode: return std::make_unique<CDevDealMethodHSDY>();
    case CDevDealMethodKF::kTypeCode: return std::make_unique<CDevDealMethodKF>();
    case CDevDealMethodLB::kTypeCode: return std::make_unique<CDevDealMethodLB>();
    default: return nullptr;
  }
}

double DealInterpolate(const std::vector<float>& xs, const std::vector<float>& ys, double v) {
  const size_t n = xs.size();
  if (n != ys.size() || n == 0) return 0.0;
  if (n == 1) return ys[0];
  const bool ascending = xs[0] <= xs[n - 1];
  if (ascending ? v < xs[0] : v > xs[0]) return ys[0];
  if (ascending ? v > xs[n - 1] : v < xs[n - 1]) return ys[n - 1];
  size_t lo = 0;
  size_t hi = n - 1;
  while (lo + 1 < hi) {
    const size_t mid = (lo + hi) / 2;
    if (ascending ? v >= xs[mid] : v <= xs[mid]) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  if (xs[lo] == xs[hi]) return ys[lo];
  return static_cast<double>(ys[lo]) + (static_cast<double>(ys[hi]) - ys[lo]) * (v - xs[lo]) /
                                           (static_cast<double>(xs[hi]) - xs[lo]);
}

float CDevDealMethodCBJS::Apply(DealValues& work, DealValues& current, std::int32_t channel) {
  const float x = CurrentOf(current, channel);
  if (m_nRefChannel < 0) return static_cast<float>(DealInterpolate(m_signal, m_engineering, x));
  float reference = 0.0f;
  if (!ReadChannel(work, m_nRefChannel, reference)) return x;
  const double signal = DealInterpolate(m_engineering, m_signal, reference);
  return static_cast<float>(DealInterpolate(m_signal, m_engineering, signal + x));
}

bool CDevDealMethodCBJS::LoadStream(CByteStream& stream) {
  std::vector<float> engineering;
  std::vector<float> signal;
  std::int32_t word = 0;
  std::int32_t reference = 0;
  if (!ReadStreamFloats(stream, engineering) || !ReadStreamFloats(stream, signal) ||
      !stream.ReadInt32(word) || !stream.ReadInt32(reference)) {
    return false;
  }
  m_engineering = std::move(engineering);
  m_signal = std::move(signal);
  m_nTableWord = word;
  m_nRefChannel = reference;
  return true;
}

void CDevDealMethodCBJS::StoreStream(CByteStream& stream) const {
  WriteStreamFloats(stream, m_engineering);
  WriteStreamFloats(stream, m_signal);
  stream.WriteInt32(m_nTableWord);
  stream.WriteInt32(m_nRefChannel);
}

float CDevDealMethodCBJSZDY::Apply(DealValues&, DealValues& current, std::int32_t channel) {
  const float x = CurrentOf(current, channel);
  return static_cast<float>(m_nDirection == 0 ? DealInterpolate(m_tableA, m_tableB, x)
                                              : DealInterpolate(m_tableB, m_tableA, x));
}

bool CDevDealMethodCBJSZDY::LoadStream(CByteStream& stream) {
  std::vector<float> a;
  std::vector<float> b;
  std::int32_t direction = 0;
  if (!ReadStreamFloats(stream, a) || !ReadStreamFloats(stream, b) || !stream.ReadInt32(direction)) {
    return false;
  }
  m_tableA = std::move(a);
  m_tableB = std::move(b);
  m_nDirection = direction;
  return true;
}

void CDevDealMethodCBJSZDY::StoreStream(CByteStream& stream) const {
  WriteStreamFloats(stream, m_tableA);
  WriteStreamFloats(stream, m_tableB);
  stream.WriteInt32(m_nDirection);
}

float CDevDealMethodDS::Apply(DealValues&, DealValues& current, std::int32_t channel) {
  const float x = CurrentOf(current, channel);
  if (x == 0.0f || std::isnan(x)) return 0.0f;
  return 1.0f / x;
}

float CDevDealMethodDXS::Apply(DealValues&, DealValues& current, std::int32_t channel) {
  const double x = CurrentOf(current, channel);
  double y = 0.0;
  for (int k = 0; k < 6; ++k) {
    const double c = m_coef[k];
    const std::int32_t mode = m_mode[k];
    if (c == 0.0 && mode >= 0) continue;
    const double p = std::pow(x, k);
    float other = 0.0f;
    switch (mode) {
      case 1: y += p * c; break;
      case 2: y += p / c; break;
      case -1:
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

bool CDevDealMethodDXS::LoadStream(CByteStream& stream) { return LoadPairs(stream, m_coef, m_mode, 6); }

void CDevDealMethodDXS::StoreStream(CByteStream& stream) const { StorePairs(stream, m_coef, m_mode, 6); }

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

float CDevDealMethodGCZH::ApplyInverse(DealValues& work, DealValues& current, std::int32_t channel) {
  const float x = CurrentOf(current, channel);
  double b[4];
  if (!ResolveBounds(work, b)) return x;
  return static_cast<float>(Rescale(x, b[2], b[3], b[0], b[1]));
}

bool CDevDealMethodGCZH::LoadStream(CByteStream& stream) {
  return LoadPairs(stream, m_bound, m_boundMode, 4);
}

void CDevDealMethodGCZH::StoreStream(CByteStream& stream) const {
  StorePairs(stream, m_bound, m_boundMode, 4);
}

float CDevDealMethodHSDY::Apply(DealValues&, DealValues& current, std::int32_t channel) {
  const float x = CurrentOf(current, channel);
  std::vector<float> inputs;
  for (std::int32_t index : m_inputs) {
    float value = 0.0f;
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
    case 1: return inputs.empty() ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(sum / k);
    case 2: return inputs.empty() ? x : *std::max_element(inputs.begin(), inputs.end());
    case 3: return inputs.empty() ? x : *std::min_element(inputs.begin(), inputs.end());
    case 4: return static_cast<float>(std::sqrt(squares - sum * sum / k));
    case kLibraryOperation: return CallLibrary(inputs, x);
    default: return x;
  }
}

std::string CDevDealMethodHSDY::LibraryFile(const CString& path) {
  namespace fs = std::filesystem;
  if (path.IsEmpty()) return std::string();
  const CString home = GetProgramDirectory();
  const char first = path[0];
  const bool rooted = first == '\\' || first == '/' || (path.GetLength() >= 2 && path[1] == ':');
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(ToNativePath(home), ec);
  if (ec) return std::string();
  const fs::path file = fs::weakly_canonical(ToNativePath(rooted ? path : home + "\\" + path), ec);
  if (ec || !fs::is_regular_file(file, ec)) return std::string();
  // Inside: the program directory's components are the file's first ones.
  auto b = base.begin();
  auto f = file.begin();
  for (; b != base.end(); ++b, ++f) {
    if (f == file.end() || *b != *f) return std::string();
  }
  return file.string();
}

float CDevDealMethodHSDY::CallLibrary(std::vector<float>& inputs, float x) {
  if (m_strLibrary.IsEmpty() || m_strFunction.IsEmpty()) return x;
  if (!m_library.IsLoaded()) {
    const std::string file = LibraryFile(m_strLibrary);
    if (file.empty() || !m_library.Load(ToSystemPath(file))) return x;
    m_function = reinterpret_cast<LibraryFunction>(m_library.Symbol(m_strFunction.c_str()));
  }
  if (m_function == nullptr) return x;
  try {
    return static_cast<float>(m_function(static_cast<std::int32_t>(inputs.size()), inputs.data()));
  } catch (const CException& e) {
    LogException(e);
  }
  return x;
}

bool CDevDealMethodHSDY::LoadStream(CByteStream& stream) {
  std::vector<std::int32_t> inputs;
  std::int32_t operation = 0;
  CString library;
  CString function;
  if (!ReadStreamInts(stream, inputs) || !stream.ReadInt32(operation) ||
      !stream.ReadStringChecked(library) || !stream.ReadStringChecked(function)) {
    return false;
  }
  m_inputs = std::move(inputs);
  m_nOperation = operation;
  m_strLibrary = library;
  m_strFunction = function;
  return true;
}

void CDevDealMethodHSDY::StoreStream(CByteStream& stream) const {
  WriteStreamInts(stream, m_inputs);
  stream.WriteInt32(m_nOperation);
  stream.WriteString(m_strLibrary);
  stream.WriteString(m_strFunction);
}

float CDevDealMethodKF::Apply(DealValues&, DealValues& current, std::int32_t channel) {
  return std::sqrt(std::fabs(CurrentOf(current, channel)));
}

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
  const float result = m_primed[c] != 0 ? (m_previous[c] + x) / 2.0f : x;
  m_primed[c] = 1;
  m_previous[c] = result;
  return result;
}
