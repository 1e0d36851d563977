/*
 * Applies a group's processing methods to its range of channels and keeps the group in two stored
 * forms, byte stream and archive. Both forms go through Exchange, which loads into variables of
 * the caller, so that the group's members change only after a complete load. ApplyInput and
 * ApplyOutput run the methods in list order on the current values and then copy each result to the
 * work values, where methods of later channels can read it.
 */
#include "devices/DevDealGroup.h"

#include <algorithm>
#include <utility>

#include "common/ByteStream.h"
#include "devices/DevFieldIo.h"
#include "devices/DevStream.h"
#include "os/Archive.h"

// Loading fills the methods parameter, while storing ignores it and writes m_methods.
bool CDevDealGroup::ExchangeMethods(CDevFieldIo& io,
                                    std::vector<std::unique_ptr<CDevDealMethodBase>>& methods) const {
  if (CArchive* ar = io.Archive()) {
    if (io.IsLoading()) {
      ReadObjectArray<CDevDealMethodBase>(*ar, methods, &CDevDealMethodBase::kClass);
    } else {
      WriteObjectArray(*ar, m_methods);
    }
    return true;
  }
  CByteStream& stream = *io.Stream();
  if (!io.IsLoading()) {
    stream.WriteInt32(static_cast<std::int32_t>(m_methods.size()));
    for (const auto& method : m_methods) {
      stream.WriteInt32(method->GetTypeCode());
      method->StoreStream(stream);
    }
    return true;
  }
  std::int32_t count = 0;
  // Each method takes at least its 4-byte code, so a count that the remaining bytes cannot hold is
  // refused before the loop.
  if (!stream.ReadInt32(count) || !stream.CountFits(count, 4)) return false;
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t code = 0;
    if (!stream.ReadInt32(code)) return false;
    if (code == CDevDealMethodBase::kTypeCode) continue;  // no fields, no method
    std::unique_ptr<CDevDealMethodBase> method = CreateDealMethod(code);
    // The stream holds no length per method, so the fields of an unknown code could not be skipped
    // and the load has to fail.
    if (!method || !method->LoadStream(stream)) return false;
    methods.push_back(std::move(method));
  }
  return true;
}

bool CDevDealGroup::Exchange(CDevFieldIo& io, std::vector<std::unique_ptr<CDevDealMethodBase>>& methods,
                             std::int32_t& first, std::int32_t& last, CString& name) const {
  return ExchangeMethods(io, methods) && io.Int(first) && io.Int(last) && io.Text(name);
}

bool CDevDealGroup::LoadStream(CByteStream& stream) {
  CDevStreamIo io(stream);
  std::vector<std::unique_ptr<CDevDealMethodBase>> methods;
  std::int32_t first = 0;
  std::int32_t last = 0;
  CString name;
  // The range is taken as it stands: a stored 9 to 4 stays so and covers no channel, as the loops
  // would start at 9 and end before 5.
  if (!Exchange(io, methods, first, last, name)) return false;
  m_methods = std::move(methods);
  m_nFirst = first;
  m_nLast = last;
  m_strName = name;
  return true;
}

void CDevDealGroup::StoreStream(CByteStream& stream) const {
  CDevStreamIo io(stream);
  std::vector<std::unique_ptr<CDevDealMethodBase>> none;
  std::int32_t first = m_nFirst;
  std::int32_t last = m_nLast;
  CString name = m_strName;
  Exchange(io, none, first, last, name);
}

void CDevDealGroup::Serialize(CArchive& archive) {
  CDevArchiveIo io(archive);
  std::vector<std::unique_ptr<CDevDealMethodBase>> methods;
  std::int32_t first = m_nFirst;
  std::int32_t last = m_nLast;
  CString name = m_strName;
  // The result is not needed: archive errors are thrown, which leaves this method before the
  // members are assigned.
  Exchange(io, methods, first, last, name);
  if (archive.IsStoring()) return;
  // Only the archive form puts a reversed range the right way round.
  if (last < first) std::swap(first, last);
  m_methods = std::move(methods);
  m_nFirst = first;
  m_nLast = last;
  m_strName = name;
}

std::int32_t CDevDealGroup::RangeEnd(const DealValues& work, const DealValues& current,
                                     const std::vector<std::int32_t>& kinds) const {
  const size_t end = std::min({kinds.size(), work.size(), current.size()});
  // Must come before the conversion to size_t, which would turn a negative last channel into a
  // huge number. With last 7 and arrays of 5 entries the end is 5; with last 2 it is 3.
  if (m_nLast < 0) return 0;
  return static_cast<std::int32_t>(std::min(end, static_cast<size_t>(m_nLast) + 1));
}

// Handles only input channels of integer or float kind; output, text and event channels keep their
// values.
void CDevDealGroup::ApplyInput(DealValues& work, DealValues& current,
                               const std::vector<std::int32_t>& kinds) {
  const std::int32_t end = RangeEnd(work, current, kinds);
  for (std::int32_t c = std::max(m_nFirst, 0); c < end; ++c) {
    const std::int32_t kind = kinds[static_cast<size_t>(c)];
    if (kind != 1 && kind != 2) continue;
    // Each result goes back into current, so the next method starts from it. Work keeps the
    // channel's old value until the last method is done.
    for (auto& method : m_methods) current[static_cast<size_t>(c)] = method->Apply(work, current, c);
    // Channels run upwards, so a method that reads work sees the finished values of lower channels
    // in the range, but not yet those of higher ones.
    work[static_cast<size_t>(c)] = current[static_cast<size_t>(c)];
  }
}

void CDevDealGroup::ApplyOutput(DealValues& work, DealValues& current,
                                const std::vector<std::int32_t>& kinds) {
  const std::int32_t end = RangeEnd(work, current, kinds);
  for (std::int32_t c = std::max(m_nFirst, 0); c < end; ++c) {
    const std::int32_t kind = kinds[static_cast<size_t>(c)];
    const auto at = static_cast<size_t>(c);
    if (kind == -1 || kind == -2) {
      for (auto& method : m_methods) current[at] = method->Apply(work, current, c);
    } else if (kind == 1 || kind == 2) {
      // Only the range conversions run backwards: the data object's value
      // goes back into the device's range to be compared with its reading.
      for (auto& method : m_methods) {
        if (method->GetTypeCode() == CDevDealMethodGCZH::kTypeCode) {
          current[at] = method->ApplyInverse(work, current, c);
        }
      }
    } else {
      // Skips the copy below as well, so unused, string and event channels stay untouched in both
      // arrays.
      continue;
    }
    work[at] = current[at];
  }
}

// Gives methods with a state per channel, such as the previous values of CDevDealMethodLB, the
// chance to reset and size it for the device.
void CDevDealGroup::InitMethods(CDevObj* device) {
  for (auto& method : m_methods) method->InitForDevice(device);
}

void CDevDealGroup::NotifyMethods(CDevObj* device) {
  for (auto& method : m_methods) method->Notify(device);
}

// A failed stream load leaves the groups read so far in the list. LoadChannelSettings therefore
// passes a local list and drops it on failure.
bool ExchangeDealGroups(CDevFieldIo& io, std::vector<std::unique_ptr<CDevDealGroup>>& groups) {
  // Least bytes of a group: the stream's count, first, last and name length;
  // the archive's count word, first, last and name length byte.
  const std::int32_t least = io.IsArchive() ? 11 : 16;
  std::int32_t count = static_cast<std::int32_t>(groups.size());
  if (!io.Count(count, least)) return false;
  if (!io.IsLoading()) {
    for (const auto& group : groups) {
      if (CArchive* ar = io.Archive()) {
        group->Serialize(*ar);
      } else {
        group->StoreStream(*io.Stream());
      }
    }
    return true;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    auto group = std::make_unique<CDevDealGroup>();
    if (CArchive* ar = io.Archive()) {
      group->Serialize(*ar);
    } else if (!group->LoadStream(*io.Stream())) {
      return false;
    }
    groups.push_back(std::move(group));
  }
  return true;
}
