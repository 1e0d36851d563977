// CDevDealGroup: a range of channels (first to last, both included) and the
// processing methods applied, in order, to each numeric channel of it. The
// input direction turns what a device delivered into data-object values;
// the output direction turns what goes to the device, and brings numeric
// input channels back into the device's range through the range
// conversions only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "devices/DevDealMethod.h"
#include "os/CString.h"

class CArchive;
class CByteStream;
class CDevFieldIo;
class CDevObj;

class CDevDealGroup {
public:
  CDevDealGroup() = default;
  virtual ~CDevDealGroup() = default;
  CDevDealGroup(const CDevDealGroup&) = delete;
  CDevDealGroup& operator=(const CDevDealGroup&) = delete;

  // Method count, per method its type code and its own form, first channel,
  // last channel, name. An unknown code (0x100 aside, which has no form and
  // gives no method) or a cut stream fails the load; the group then keeps
  // what it had.
  virtual bool LoadStream(CByteStream& stream);
  virtual void StoreStream(CByteStream& stream) const;
  // The archive form: the methods as an object array by class (any method
  // class, the base included), first channel, last channel, name. Loading
  // swaps first and last when last is below first; errors are thrown, and
  // the group then keeps what it had.
  virtual void Serialize(CArchive& archive);

  // Channels from first to last that exist in kinds and in both value
  // arrays; a channel outside them is not touched.
  void ApplyInput(DealValues& work, DealValues& current, const std::vector<std::int32_t>& kinds);
  void ApplyOutput(DealValues& work, DealValues& current, const std::vector<std::int32_t>& kinds);
  void InitMethods(CDevObj* device);
  void NotifyMethods(CDevObj* device);

  CString m_strName;
  std::int32_t m_nFirst = 0;
  std::int32_t m_nLast = 0;
  std::vector<std::unique_ptr<CDevDealMethodBase>> m_methods;

private:
  // Both forms: the methods (by code or by class), then first, last, name.
  bool Exchange(CDevFieldIo& io, std::vector<std::unique_ptr<CDevDealMethodBase>>& methods, std::int32_t& first,
                std::int32_t& last, CString& name) const;
  bool ExchangeMethods(CDevFieldIo& io, std::vector<std::unique_ptr<CDevDealMethodBase>>& methods) const;

  // The end (exclusive) of the channels the group may touch.
  std::int32_t RangeEnd(const DealValues& work, const DealValues& current,
                        const std::vector<std::int32_t>& kinds) const;
};

// A list of groups in a device's settings: a 32-bit count, then each group
// in the form of the exchange (stream or archive). Loading appends to
// groups (the count bounded by the bytes left first).
bool ExchangeDealGroups(CDevFieldIo& io, std::vector<std::unique_ptr<CDevDealGroup>>& groups);
