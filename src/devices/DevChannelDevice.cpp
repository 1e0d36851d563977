/*
 * Carries values between a device's channels and the data objects of the centre, pass by pass.
 * AttachLinks makes the channel links and SizeWorkArrays lays out the per-channel arrays; until
 * the latter has run the pass mask is empty and the read and write loops do nothing. RegularMaskOf
 * derives from the pass counter which channels are due, ReadDueObjects fills the last values and
 * texts of the channels set in the mask, and WriteChangedObjects writes the changed input channels
 * back. Settings go through one exchange routine for loading, storing and copying, so its order of
 * items is the stored format.
 */
#include "devices/DevChannelDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/ByteStream.h"
#include "common/ExceptionPolicy.h"
#include "devices/DevFieldIo.h"
#include "os/Archive.h"
#include "os/Exceptions.h"
#include "devices/DevStream.h"
#include "rtdb/CenterData.h"
#include "rtdb/ChannelLink.h"

namespace {

// The cycle of the channel multiples stops growing here, so that many
// large multiples cannot overflow it.
constexpr std::int64_t kMaxCycleLength = 1 << 30;

}  // namespace

CDevChannelDevice::CDevChannelDevice() = default;

// Defined here, where CChannelLink is a complete type: the header only declares it, and the
// unique_ptr members must be able to delete it.
CDevChannelDevice::~CDevChannelDevice() {
  m_groups.clear();
  DeleteLinks();
}

CChannelLink* CDevChannelDevice::GetChannelLink(int channel) const {
  if (channel < 0 || static_cast<size_t>(channel) >= m_links.size()) return nullptr;
  return m_links[static_cast<size_t>(channel)].get();
}

// The lists come from the settings and may differ in length. With 8 channels, 10 multiples and 4
// end marks the work arrays get 10 entries.
std::int32_t CDevChannelDevice::GetWorkChannelCount() const {
  return std::max({GetChannelCount(), static_cast<std::int32_t>(m_multiples.size()),
                   static_cast<std::int32_t>(m_endMarks.size())});
}

// The three lookups below accept any channel number. Outside the list they give the value that
// means nothing to do: kind 0, data id -1, multiple 0.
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

struct CDevChannelDevice::ChannelSettings {
  CString leading;
  CByteArray blob;
  std::vector<CString> texts1, texts2;
  std::vector<Choice> choices;
  std::vector<CString> editor1;
  std::vector<std::int32_t> numbers, endMarks;
  std::vector<CString> editor2;
  std::vector<std::int32_t> multiples;
};

bool CDevChannelDevice::ExchangeChannelSettings(CDevFieldIo& io, ChannelSettings& s,
                                                std::vector<std::unique_ptr<CDevDealGroup>>& groups) {
  // An absent choice is only its flag; texts follow when the flag is not 0. Any such flag loads as
  // true and is stored again as 1.
  const auto choice = [&io](Choice& c) {
    std::int32_t present = c.present ? 1 : 0;
    if (!io.Int(present)) return false;
    c.present = present != 0;
    return !c.present || io.Texts(c.texts);
  };
  // The chain stops at the first item that fails, so the items after it are neither read nor
  // written. Moving an item changes the format for both directions.
  return io.Text(s.leading) && io.Bytes(s.blob) && io.Texts(s.texts1) && io.Texts(s.texts2) &&
         io.List(s.choices, 4, choice) && io.Texts(s.editor1) && io.Ints(s.numbers) && io.Ints(s.endMarks) &&
         io.Texts(s.editor2) && io.Ints(s.multiples) && ExchangeDealGroups(io, groups);
}

bool CDevChannelDevice::LoadChannelSettings(CDevFieldIo& io, CString& leadingText) {
  // Everything is read into locals first, and the members are replaced only after the whole
  // exchange has succeeded.
  ChannelSettings s;
  std::vector<std::unique_ptr<CDevDealGroup>> groups;
  if (!ExchangeChannelSettings(io, s, groups)) return false;
  leadingText = s.leading;
  m_propertyBlob = s.blob;
  m_propertyTexts1 = std::move(s.texts1);
  m_propertyTexts2 = std::move(s.texts2);
  m_propertyChoices = std::move(s.choices);
  m_editorTexts1 = std::move(s.editor1);
  m_editorNumbers = std::move(s.numbers);
  m_endMarks = std::move(s.endMarks);
  m_editorTexts2 = std::move(s.editor2);
  m_multiples = std::move(s.multiples);
  m_groups = std::move(groups);
  return true;
}

void CDevChannelDevice::StoreChannelSettings(CDevFieldIo& io, const CString& leadingText) const {
  // The fields are filled by position and must follow the declaration order of ChannelSettings.
  // Neighbours such as the editor numbers and the end marks have the same type, so a swap would
  // still compile.
  ChannelSettings s{leadingText,     m_propertyBlob, m_propertyTexts1, m_propertyTexts2, m_propertyChoices,
                    m_editorTexts1, m_editorNumbers, m_endMarks,      m_editorTexts2,   m_multiples};
  // Storing only reads the groups.
  ExchangeChannelSettings(io, s, const_cast<std::vector<std::unique_ptr<CDevDealGroup>>&>(m_groups));
}

void CDevChannelDevice::CopySettingsFrom(const CDevChannelDevice& other) {
  if (&other == this || other.GetRuntimeClass() != GetRuntimeClass()) return;
  try {
    CArchive out;
    // Storing reads the other device only.
    const_cast<CDevChannelDevice&>(other).Serialize(out);
    CArchive in(out.GetBytes().data(), out.GetBytes().size());
    Serialize(in);
  } catch (const CException& e) {
    LogException(e);
  }
}

// --- Links and work arrays -----------------------------------------------------

IDevPortParent* CDevChannelDevice::PortParent() const {
  CDevObj* parent = GetParent();
  return parent != nullptr ? parent->GetPortParent() : nullptr;
}

void CDevChannelDevice::DeleteLinks() {
  for (auto& link : m_links) {
    if (link == nullptr) continue;
    // The centre was given the raw pointer of the link, so the link is detached before it is
    // destroyed.
    if (CCenterData* centre = link->GetAttachedCenter()) centre->DetachChannel(link->GetAttachedId(), link.get());
    link.reset();
  }
  m_links.clear();
}

void CDevChannelDevice::AttachLinks() {
  DeleteLinks();
  CCenterData* centre = GetCenterData();
  const auto& ids = GetChannelDataIds();
  // One slot per data id keeps the index equal to the channel number. Slots without a link stay
  // null, and GetChannelLink returns that null.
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
  // Every channel starts as changed, so its first due write-back happens even when its value
  // equals the initial 0 or empty text.
  m_changed.assign(n, 1);
  m_lastTexts.assign(n, CString());
  m_workValues.assign(n, 0.0f);
  m_passMask.assign(n, 0);
}

std::int32_t CDevChannelDevice::FirstEndMark() const {
  const auto firstEnd = std::find(m_endMarks.begin(), m_endMarks.end(), 1);
  return static_cast<std::int32_t>(firstEnd - m_endMarks.begin());
}

// Multiplies in each multiple that does not yet divide the cycle: 2, 3, 6 give 6, while 4, 6 give
// 24, which both still divide. A multiple of 0 is passed over, and one that would push the cycle
// above the limit is left out. The 64-bit product cannot overflow, as the cycle stays at or below
// 2^30 and a multiple at or below 2^31.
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
  // With a cycle length of 6 the counter runs 0 to 5 and starts over.
  if (++m_nPassCounter >= m_nCycleLength) m_nPassCounter = 0;
}

std::int32_t CDevChannelDevice::RegularMaskOf(std::int32_t channel, bool skipIdle) const {
  const std::int32_t m = MultipleOf(channel);
  // A multiple of 0 means never due here, and it must be caught before the remainder below divides
  // by it.
  if (m == 0 || DataIdOf(channel) < 0) return 0;
  // With a multiple of 3 the channel is due when the counter is 0, 3, 6 and so on. The sign of the
  // kind stays in the mask and later tells input from output.
  std::int32_t mask = m_nPassCounter % m == 0 ? KindOf(channel) : 0;
  CChannelLink* link = GetChannelLink(channel);
  if (skipIdle && link != nullptr && !link->IsInUse()) mask = 0;
  return mask;
}

void CDevChannelDevice::ReadDueObjects(CCenterData& centre) {
  CChannelMute mute(this);
  for (size_t c = 0; c < m_passMask.size(); ++c) {
    const std::int32_t id = DataIdOf(static_cast<std::int32_t>(c));
    if (id < 0 || m_passMask[c] == 0) continue;
    // TypeOf drops the sign, so due output channels are read as well as input ones.
    switch (TypeOf(m_passMask[c])) {
      case 1: {
        std::int32_t v = 0;
        // The integer arrives in a local and replaces the last value only when the call returns 0.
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
}

void CDevChannelDevice::WriteObject(CCenterData& centre, std::int32_t dataId, std::int32_t type, float number,
                                    const CString& text) {
  CChannelMute mute(this);
  switch (type) {
    case 1:
      // The fraction is cut towards zero: 2.9 gives 2 and -2.9 gives -2.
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
  // Covers the whole loop, so an overriding WriteObject also runs muted.
  CChannelMute mute(this);
  for (size_t c = 0; c < m_passMask.size(); ++c) {
    const std::int32_t id = DataIdOf(static_cast<std::int32_t>(c));
    // Output channels have a negative mask and are not written here. A changed channel that is not
    // due keeps its mark and is written in a later pass in which it is due.
    if (id < 0 || m_passMask[c] <= 0 || m_changed[c] == 0) continue;
    WriteObject(centre, id, m_passMask[c], m_lastValues[c], m_lastTexts[c]);
    m_changed[c] = 0;
  }
}
