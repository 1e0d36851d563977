// Channel processing methods: each turns a channel's value into a new one
// (raw counts into engineering values, sensor curves linearised, readings
// averaged). A processing group (DevDealGroup.h) applies its methods, in
// order, to every numeric channel of its range.
//
// The value arrays are indexed by channel. A channel index taken from a
// method's settings (a polynomial term by channel, a range bound by
// channel, the reference channel, a function input) that lies outside the
// arrays reads no value; what each method then does is said at its class.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "os/ArchiveClass.h"
#include "os/CString.h"
#include "os/DynamicLibrary.h"

class CArchive;
class CByteStream;
class CDevFieldIo;
class CDevObj;

using DealValues = std::vector<float>;

// Each method class has a run-time class record (its archive form is the
// same fields in the same order as its stream form, tables in the
// collection form).
class CDevDealMethodBase : public CObject {
public:
  static constexpr std::int32_t kTypeCode = 0x100;
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  CDevDealMethodBase() = default;
  virtual ~CDevDealMethodBase() = default;
  CDevDealMethodBase(const CDevDealMethodBase&) = delete;
  CDevDealMethodBase& operator=(const CDevDealMethodBase&) = delete;

  virtual std::int32_t GetTypeCode() const { return kTypeCode; }
  virtual void Notify(CDevObj*) {}
  virtual void InitForDevice(CDevObj*) {}
  // The channel's new value; channel is an index into both arrays.
  virtual float ApplyInverse(DealValues& work, DealValues& current, std::int32_t channel);
  virtual float Apply(DealValues& work, DealValues& current, std::int32_t channel);
  // The method's own fields (none here) in their stored order, for both
  // forms; loading answers false (stream) or throws (archive) when they
  // cannot be read whole, and the method is then discarded.
  virtual bool Exchange(CDevFieldIo&) { return true; }
  bool LoadStream(CByteStream& stream);
  void StoreStream(CByteStream& stream) const;
  void Serialize(CArchive& archive) override;
};

// A new method of the class for codes 0x101 to 0x108; none for every other
// code, 0x100 included.
std::unique_ptr<CDevDealMethodBase> CreateDealMethod(std::int32_t code);
// Puts the method classes of the code table (and the base) into the
// archive's class list; false when a name was taken by another record (its
// name in *failedName).
[[nodiscard]] bool RegisterDealMethodClasses(const char** failedName = nullptr);

// The table lookup shared by the two table methods: linear between the
// entries of xs (ascending or descending), the end value outside them; one
// entry gives ys[0]; empty tables or tables of different sizes give 0.
double DealInterpolate(const std::vector<float>& xs, const std::vector<float>& ys, double v);

// Table lookup (signal to engineering value), optionally compensated by a
// reference channel's engineering value. A reference channel outside the
// work values leaves the value unchanged.
class CDevDealMethodCBJS : public CDevDealMethodBase {
public:
  static constexpr std::int32_t kTypeCode = 0x101;
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  std::int32_t GetTypeCode() const override { return kTypeCode; }
  float Apply(DealValues& work, DealValues& current, std::int32_t channel) override;
  bool Exchange(CDevFieldIo& io) override;

  std::int32_t m_nTableWord = 0;
  std::int32_t m_nRefChannel = -1;  // negative: none
  std::vector<float> m_engineering;
  std::vector<float> m_signal;
};

// User table lookup: direction 0 from table A to table B, else back.
class CDevDealMethodCBJSZDY : public CDevDealMethodBase {
public:
  static constexpr std::int32_t kTypeCode = 0x102;
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  std::int32_t GetTypeCode() const override { return kTypeCode; }
  float Apply(DealValues& work, DealValues& current, std::int32_t channel) override;
  bool Exchange(CDevFieldIo& io) override;

  std::int32_t m_nDirection = 0;
  std::vector<float> m_tableA;
  std::vector<float> m_tableB;
};

// Reciprocal; 0 (and not a number) gives 0.
class CDevDealMethodDS : public CDevDealMethodBase {
public:
  static constexpr std::int32_t kTypeCode = 0x103;
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  std::int32_t GetTypeCode() const override { return kTypeCode; }
  float Apply(DealValues& work, DealValues& current, std::int32_t channel) override;
};

// Polynomial of degree up to 5; a term whose mode names a channel outside
// the current values adds nothing.
class CDevDealMethodDXS : public CDevDealMethodBase {
public:
  static constexpr std::int32_t kTypeCode = 0x104;
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  std::int32_t GetTypeCode() const override { return kTypeCode; }
  float Apply(DealValues& work, DealValues& current, std::int32_t channel) override;
  bool Exchange(CDevFieldIo& io) override;

  float m_coef[6] = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  std::int32_t m_mode[6] = {1, 1, 1, 1, 1, 1};
};

// Linear range conversion with clamping (input low, input high, output low,
// output high); a bound with a non-zero mode is read from the work value of
// the channel it names. A bound naming a channel outside the work values
// leaves the value unchanged.
class CDevDealMethodGCZH : public CDevDealMethodBase {
public:
  static constexpr std::int32_t kTypeCode = 0x105;
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  std::int32_t GetTypeCode() const override { return kTypeCode; }
  float ApplyInverse(DealValues& work, DealValues& current, std::int32_t channel) override;
  float Apply(DealValues& work, DealValues& current, std::int32_t channel) override;
  bool Exchange(CDevFieldIo& io) override;

  float m_bound[4] = {0.0f, 5000.0f, 0.0f, 100.0f};
  std::int32_t m_boundMode[4] = {0, 0, 0, 0};

private:
  bool ResolveBounds(const DealValues& work, double bounds[4]) const;
};

// A function of several channels (sum, mean, largest, smallest, the root
// term of operation 4, a library function). Input channels outside the
// current values are left out of the inputs.
//
// Operation 5 calls the named function of the named library with the
// number of inputs and a pointer to them as 32-bit floats; it answers a
// double. The library is loaded on first use, only from a file inside the
// program directory (a project cannot make the runtime load code from
// elsewhere), and stays loaded until the method is deleted. Without the
// file, the library or the function the value stays as it is.
class CDevDealMethodHSDY : public CDevDealMethodBase {
public:
  static constexpr std::int32_t kTypeCode = 0x106;
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  static constexpr std::int32_t kLibraryOperation = 5;
  using LibraryFunction = double (*)(std::int32_t count, float* inputs);

  std::int32_t GetTypeCode() const override { return kTypeCode; }
  float Apply(DealValues& work, DealValues& current, std::int32_t channel) override;
  bool Exchange(CDevFieldIo& io) override;

  // The file a library path names when it lies inside the program
  // directory (a relative path is taken from there), as a native path;
  // empty otherwise or when there is no such file.
  static std::string LibraryFile(const CString& path);
  bool IsLibraryLoaded() const { return m_library.IsLoaded(); }

  CString m_strLibrary;
  CString m_strFunction;
  std::int32_t m_nOperation = 0;
  std::vector<std::int32_t> m_inputs;

private:
  float CallLibrary(std::vector<float>& inputs, float x);

  CDynamicLibrary m_library;
  LibraryFunction m_function = nullptr;
};

// Square root of the absolute value.
class CDevDealMethodKF : public CDevDealMethodBase {
public:
  static constexpr std::int32_t kTypeCode = 0x107;
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  std::int32_t GetTypeCode() const override { return kTypeCode; }
  float Apply(DealValues& work, DealValues& current, std::int32_t channel) override;
};

// Smoothing filter: the first value after initialisation passes, every
// later one gives the mean of it and the previous result.
class CDevDealMethodLB : public CDevDealMethodBase {
public:
  static constexpr std::int32_t kTypeCode = 0x108;
  static const CRuntimeClass kClass;
  const CRuntimeClass* GetRuntimeClass() const override { return &kClass; }
  std::int32_t GetTypeCode() const override { return kTypeCode; }
  void InitForDevice(CDevObj* device) override;
  float Apply(DealValues& work, DealValues& current, std::int32_t channel) override;

private:
  std::vector<std::uint8_t> m_primed;
  std::vector<float> m_previous;
};
