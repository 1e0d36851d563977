#include "devices/DevChannelDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/ByteStream.h"
#include "devices/DevStream.h"
#include "rtdb/CenterData.h"
#include "rtdb/ChannelLink.h"

namespace {

// The cycle of the channel multiples stops growing here, so that many
// large multiples cannot overflow it.
constexpr std::int64_t kMaxCycleLength = 1 << 30;

}  // namespace

CDevChannelDevice::CDevChannelDevice() = default;

CDevChannelDevice::~CDevChannelDevice() {
  m_groups.clear();
  DeleteLinks();
}

CChannelLink* CDevChannelDevice::GetChannelLink(int channel) const {
  if (channel < 0 || static_cast<size_t>(channel) >= m_links.size()) return nullptr;
  return m_links[static_cast<size_t>(channel)].get();
}

std::int32_t CDevChannelDevice::GetWorkChannelCount() const {
  return std::max({GetChannelCount(), static_cast<std::int32_t>(m_multiples.size()),
                   static_cast<std::int32_t>(m_endMarks.size())});
}

std::int32_t CDevChannelDevice::KindOf(std::int32_t channel) const {
  const auto& kinds = GetChannelKinds();
  return channel >= 0 && static_cast<size_t>(channel) < kinds.size() ? kinds[static_cast<size_t>(channel)] : 0;
}

std::int32_t CDevChannelDevice::DataIdOf(std::int32_t channel) const {
  const auto& ids = GetChannelDataIds();
  return channel >= 0 && static_cast<size_t>(channel) < ids.size() ? ids[static_cast<size_t>(channel)] : -1;
}

std::int32_t CDevChannelDevice::MultipleOf(std::int32_t channel) const {
  return channel >= 0 && static_cast<size_t>(channel) < m_multiples.size() ? m_multiples[static_cast<size_t>(channel)]
                                                                           : 0;
}

bool CDevChannelDevice::IsNumericKind(std::int32_t kind) {
  const std::int32_t type = TypeOf(kind);
  return type == 1 || type == 2;
}

// --- Stream form ------------------------------------------------------------

bool CDevChannelDevice::LoadChannelSettings(CByteStream& stream, CString& leadingText) {
  CString leading;
  std::int32_t blobSize = 0;
  if (!stream.ReadStringChecked(leading) || !stream.ReadInt32(blobSize) || !stream.CountFits(blobSize, 1)) {
    return false;
  }
  CByteArray blob(blobSize);
  std::vector<CString> texts1, texts2, editor1, editor2;
  std::vector<std::int32_t> numbers, endMarks, multiples;
  std::vector<Choice> choices;
  std::int32_t choiceCount = 0;
  if (!stream.ReadBytes(blob) || !ReadStreamTexts(stream, texts1) || !ReadStreamTexts(stream, texts2) ||
      !stream.ReadInt32(choiceCount) || !stream.CountFits(choiceCount, 4)) {
    return false;
  }
  choices.resize(static_cast<size_t>(choiceCount));
  for (Choice& choice : choices) {
    std::int32_t present = 0;
    if (!stream.ReadInt32(present)) return false;
    choice.present = present != 0;
    if (choice.present && !ReadStreamTexts(stream, choice.texts)) return false;
  }
  std::int32_t groupCount = 0;
  if (!ReadStreamTexts(stream, editor1) || !ReadStreamInts(stream, numbers) || !ReadStreamInts(stream, endMarks) ||
      !ReadStreamTexts(stream, editor2) || !ReadStreamInts(stream, multiples) || !stream.ReadInt32(groupCount) ||
      !stream.CountFits(groupCount, 16)) {
    return false;
  }
  std::vector<std::unique_ptr<CDevDealGroup>> groups;
  for (std::int32_t i = 0; i < groupCount; ++i) {
    auto group = std::make_unique<CDevDealGroup>();
    if (!group->LoadStream(stream)) return false;
    groups.push_back(std::move(group));
  }
  leadingText = leading;
  m_propertyBlob = blob;
  m_propertyTexts1 = std::move(texts1);
  m_propertyTexts2 = std::move(texts2);
  m_propertyChoices = std::move(choices);
  m_editorTexts1 = std::move(editor1);
  m_editorNumbers = std::move(numbers);
  m_endMarks = std::move(endMarks);
  m_editorTexts2 = std::move(editor2);
  m_multiples = std::move(multiples);
  m_groups = std::move(groups);
  return true;
}

void CDevChannelDevice::StoreChannelSettings(CByteStream& stream, const CString& leadingText) const {
  stream.WriteString(leadingText);
  stream.WriteInt32(m_propertyBlob.GetSize());
  stream.WriteBytes(m_propertyBlob);
  WriteStreamTexts(stream, m_propertyTexts1);
  WriteStreamTexts(stream, m_propertyTexts2);
  stream.WriteInt32(static_cast<std::int32_t>(m_propertyChoices.size()));
  for (const Choice& choice : m_propertyChoices) {
    stream.WriteInt32(choice.present ? 1 : 0);
    if (choice.present) WriteStreamTexts(stream, choice.texts);
  }
  WriteStreamTexts(stream, m_editorTexts1);
  WriteStreamInts(stream, m_editorNumbers);
  WriteStreamInts(stream, m_endMarks);
  WriteStreamTexts(stream, m_editorTexts2);
  WriteStreamInts(stream, m_multiples);
  stream.WriteInt32(static_cast<std::int32_t>(m_groups.size()));
  for (const auto& group : m_groups) group->StoreStream(stream);
}

// --- Links and work arrays -----------------------------------------------------

IDevPortParent* CDevChannelDevice::PortParent() const {
  CDevObj* parent = GetParent();
  return parent != nullptr ? parent->GetPortParent() : nullptr;
}

void CDevChannelDevice::DeleteLinks() {
  for (auto& link : m_links) {
    if (link == nullptr) continue;
    if (CCenterData* centre = link->GetAttachedCenter()) centre->DetachChannel(link->GetAttachedId(), link.get());
    link.reset();
  }
  m_links.clear();
}

void CDevChannelDevice::SetLinksEnabled(bool enabled) {
  for (auto& link : m_links) {
    if (link != nullptr && link->GetDevice() == static_cast<IChannelDevice*>(this)) link->SetEnabled(enabled);
  }
}

void CDevChannelDevice::AttachLinks() {
  DeleteLinks();
  CCenterData* centre = GetCenterData();
  const auto& ids = GetChannelDataIds();
  m_links.resize(ids.size());
  if (centre == nullptr) return;
  const DWORD threadId = GetThreadId();
  for (size_t c = 0; c < ids.size(); ++c) {
    const std::int32_t kind = KindOf(static_cast<std::int32_t>(c));
    if (kind == 0 || ids[c] < 0) continue;
    m_links[c] = std::make_unique<CChannelLink>(this, threadId, static_cast<std::int32_t>(c));
    // An output channel gets its data object's value at once.
    centre->AttachChannel(ids[c], m_links[c].get(), kind < 0);
  }
}

void CDevChannelDevice::SizeWorkArrays() {
  const size_t n = static_cast<size_t>(GetWorkChannelCount());
  m_lastValues.assign(n, 0.0f);
  m_changed.assign(n, 1);
  m_lastTexts.assign(n, CString());
  m_workValues.assign(n, 0.0f);
  m_passMask.assign(n, 0);
}

std::int32_t CDevChannelDevice::FirstEndMark() const {
  const auto firstEnd = std::find(m_endMarks.begin(), m_endMarks.end(), 1);
  return static_cast<std::int32_t>(firstEnd - m_endMarks.begin());
}

void CDevChannelDevice::ComputeCycleLength(std::int32_t channels) {
  std::int64_t cycle = 1;
  for (std::int32_t c = 0; c < channels; ++c) {
    const std::int64_t m = std::llabs(MultipleOf(c));
    if (m != 0 && cycle % m != 0 && cycle * m <= kMaxCycleLength) cycle *= m;
  }
  m_nCycleLength = static_cast<std::int32_t>(cycle);
}

// --- A pass ---------------------------------------------------------------------

void CDevChannelDevice::AdvancePassCounter() {
  if (++m_nPassCounter >= m_nCycleLength) m_nPassCounter = 0;
}

std::int32_t CDevChannelDevice::RegularMaskOf(std::int32_t channel, bool skipIdle) const {
  const std::int32_t m = MultipleOf(channel);
  if (m == 0 || DataIdOf(channel) < 0) return 0;
  std::int32_t mask = m_nPassCounter % m == 0 ? KindOf(channel) : 0;
  CChannelLink* link = GetChannelLink(channel);
  if (skipIdle && link != nullptr && !link->IsInUse()) mask = 0;
  return mask;
}

void CDevChannelDevice::ReadDueObjects(CCenterData& centre) {
  SetLinksEnabled(false);
  for (size_t c = 0; c < m_passMask.size(); ++c) {
    const std::int32_t id = DataIdOf(static_cast<std::int32_t>(c));
    if (id < 0 || m_passMask[c] == 0) continue;
    switch (TypeOf(m_passMask[c])) {
      case 1: {
        std::int32_t v = 0;
        if (centre.GetIntValue(id, v) == 0) m_lastValues[c] = static_cast<float>(v);
        break;
      }
      case 2:
        centre.GetFloatValue(id, m_lastValues[c]);
        break;
      case 3:
        centre.GetStringValue(id, m_lastTexts[c]);
        break;
      case 4:
        centre.GetEventValue(id, m_lastTexts[c]);
        break;
      default:
        break;
    }
  }
  SetLinksEnabled(true);
}

void CDevChannelDevice::WriteObject(CCenterData& centre, std::int32_t dataId, std::int32_t type, float number,
                                    const CString& text) {
  switch (type) {
    case 1:
      centre.SetIntValue(dataId, static_cast<std::int32_t>(std::trunc(number)));
      break;
    case 2:
      centre.SetFloatValue(dataId, number);
      break;
    case 3:
      centre.SetStringValue(dataId, text);
      break;
    case 4:
      if (text.GetLength() > kEventStampLength) centre.SetEventValue(dataId, text, 0);
      break;
    default:
      break;
  }
}

void CDevChannelDevice::WriteChangedObjects(CCenterData& centre) {
  SetLinksEnabled(false);
  for (size_t c = 0; c < m_passMask.size(); ++c) {
    const std::int32_t id = DataIdOf(static_cast<std::int32_t>(c));
    if (id < 0 || m_passMask[c] <= 0 || m_changed[c] == 0) continue;
    WriteObject(centre, id, m_passMask[c], m_lastValues[c], m_lastTexts[c]);
    m_changed[c] = 0;
  }
  SetLinksEnabled(true);
}
