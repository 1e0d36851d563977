#include "devices/DevDealGroup.h"

#include <algorithm>
#include <utility>

#include "common/ByteStream.h"
#include "devices/DevStream.h"

bool CDevDealGroup::LoadStream(CByteStream& stream) {
  std::int32_t count = 0;
  if (!stream.ReadInt32(count) || !stream.CountFits(count, 4)) return false;
  std::vector<std::unique_ptr<CDevDealMethodBase>> methods;
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t code = 0;
    if (!stream.ReadInt32(code)) return false;
    if (code == CDevDealMethodBase::kTypeCode) continue;  // no fields, no method
    std::unique_ptr<CDevDealMethodBase> method = CreateDealMethod(code);
    if (!method || !method->LoadStream(stream)) return false;
    methods.push_back(std::move(method));
  }
  std::int32_t first = 0;
  std::int32_t last = 0;
  CString name;
  if (!stream.ReadInt32(first) || !stream.ReadInt32(last) || !stream.ReadStringChecked(name)) {
    return false;
  }
  m_methods = std::move(methods);
  m_nFirst = first;
  m_nLast = last;
  m_strName = name;
  return true;
}

void CDevDealGroup::StoreStream(CByteStream& stream) const {
  stream.WriteInt32(static_cast<std::int32_t>(m_methods.size()));
  for (const auto& method : m_methods) {
    stream.WriteInt32(method->GetTypeCode());
    method->StoreStream(stream);
  }
  stream.WriteInt32(m_nFirst);
  stream.WriteInt32(m_nLast);
  stream.WriteString(m_strName);
}

std::int32_t CDevDealGroup::RangeEnd(const DealValues& work, const DealValues& current,
                                     const std::vector<std::int32_t>& kinds) const {
  const size_t end = std::min({kinds.size(), work.size(), current.size()});
  if (m_nLast < 0) return 0;
  return static_cast<std::int32_t>(std::min(end, static_cast<size_t>(m_nLast) + 1));
}

void CDevDealGroup::ApplyInput(DealValues& work, DealValues& current,
                               const std::vector<std::int32_t>& kinds) {
  const std::int32_t end = RangeEnd(work, current, kinds);
  for (std::int32_t c = std::max(m_nFirst, 0); c < end; ++c) {
    const std::int32_t kind = kinds[static_cast<size_t>(c)];
    if (kind != 1 && kind != 2) continue;
    for (auto& method : m_methods) current[static_cast<size_t>(c)] = method->Apply(work, current, c);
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
      continue;
    }
    work[at] = current[at];
  }
}

void CDevDealGroup::InitMethods(CDevObj* device) {
  for (auto& method : m_methods) method->InitForDevice(device);
}

void CDevDealGroup::NotifyMethods(CDevObj* device) {
  for (auto& method : m_methods) method->Notify(device);
}
