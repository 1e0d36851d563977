#include "devices/DevObj.h"

#include <algorithm>
#include <utility>

#include "common/ByteStream.h"
#include "devices/DevStream.h"
#include "script/ThreadCollect.h"

void CDevFactory::Register(std::int32_t typeId, Maker maker) {
  if (maker) m_makers[typeId] = std::move(maker);
}

std::unique_ptr<CDevObj> CDevFactory::CreateDevice(std::int32_t typeId) const {
  auto it = m_makers.find(typeId);
  if (it == m_makers.end()) return nullptr;
  return it->second();
}

CDevObj::CDevObj() = default;
CDevObj::~CDevObj() = default;

void CDevObj::BeginChild(CDevObj&) {}
void CDevObj::EndChild(CDevObj&) {}

bool CDevObj::LoadTail(CByteStream&, CDevLoadContext&) { return true; }
void CDevObj::StoreTail(CByteStream&) const {}

bool CDevObj::PostToThread(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostThreadMessage(m_nThreadId, message, wParam, lParam) != FALSE;
}

void CDevObj::OnTick(std::uint32_t tick) {
  if (m_nEnabled.load() != 1 || m_nPeriod.load() == 0) return;
  if (tick < m_nLastTick) m_nLastTick = 0;  // the tick count wrapped
  const auto period = static_cast<std::uint32_t>(m_nPeriod.load());
  if (tick <= m_nLastTick + period) return;
  if (m_nPendingCollects.load() != 0) {
    m_nLastTick = tick;  // one request at a time
    return;
  }
  m_nPendingCollects.fetch_add(1);
  // A request that could not be posted never ends a pass: take it back so
  // that the device is asked again at the next period.
  if (!PostToThread(kCollectMessage, GetMessageParam(), 0)) EndPendingCollect();
  m_nLastTick = tick;
}

void CDevObj::EndPendingCollect() {
  std::int32_t n = m_nPendingCollects.load();
  while (n > 0 && !m_nPendingCollects.compare_exchange_weak(n, n - 1)) {
  }
}

std::int32_t CDevObj::AttachThread(CThreadCollect* thread) {
  m_nLastTick = 0;
  m_nPendingCollects.store(0);
  m_pThread = thread;
  if (thread != nullptr) {
    m_nThreadId = thread->m_nThreadID;
    PostToThread(kInitRunMessage, GetMessageParam(), 0);
  } else {
    m_nThreadId = static_cast<DWORD>(-1);
  }
  if (m_nChildrenDetached == 0) {
    for (auto& child : m_children) {
      CDevChildGuard guard(*this, *child);
      child->AttachThread(thread);
    }
  }
  return 0;
}

std::int32_t CDevObj::WriteChannel(std::unique_ptr<CString>) { return 0; }

std::int32_t CDevObj::WriteChild(CDevObj& child, std::unique_ptr<CString> text) {
  CDevChildGuard guard(*this, child);
  return child.WriteChannel(std::move(text));
}

void CDevObj::StopRun() {
  m_bRunning = 0;
  for (auto& child : m_children) child->StopRun();
  m_nThreadId = 0;
  m_pThread = nullptr;
}

void CDevObj::SetPeriod(std::int32_t milliseconds) {
  if (milliseconds < 0) return;
  const std::int32_t enabled = m_nEnabled.exchange(0);
  m_nPeriod.store(milliseconds == 0 ? 0 : std::max(milliseconds, 30));
  m_nEnabled.store(enabled);
}

CDevObj* CDevObj::GetChild(int index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return m_children[static_cast<size_t>(index)].get();
}

std::int32_t CDevObj::GetChannelCount() const {
  return static_cast<std::int32_t>(
      std::max({m_channelNames.size(), m_channelDataIds.size(), m_channelKinds.size()}));
}

CDevObj* CDevObj::FindChildByName(const CString& name) const {
  for (const auto& child : m_children) {
    if (child->m_strName == name) return child.get();
  }
  return nullptr;
}

CDevObj* CDevObj::FindById(std::int32_t id) {
  if (m_nDeviceId == id) return this;
  for (auto& child : m_children) {
    if (CDevObj* found = child->FindById(id)) return found;
  }
  return nullptr;
}

namespace {

bool ReadTexts(CByteStream& stream, std::vector<CString>& texts) {
  std::int32_t count = 0;
  if (!stream.ReadInt32(count) || !StreamCountFits(stream, count, 4)) return false;
  std::vector<CString> read(static_cast<size_t>(count));
  for (auto& text : read) {
    if (!ReadStreamText(stream, text)) return false;
  }
  texts = std::move(read);
  return true;
}

}  // namespace

bool CDevObj::LoadChildren(CByteStream& stream, CDevLoadContext& context,
                           std::vector<std::unique_ptr<CDevObj>>& children) {
  std::int32_t count = 0;
  if (!stream.ReadInt32(count) || !StreamCountFits(stream, count, 4)) return false;
  if (count > 0 && context.depth >= CDevLoadContext::kMaxDepth) return false;
  ++context.depth;
  bool ok = true;
  for (std::int32_t i = 0; ok && i < count; ++i) {
    std::int32_t typeId = 0;
    std::unique_ptr<CDevObj> child;
    ok = stream.ReadInt32(typeId) && (child = context.factory.CreateDevice(typeId)) != nullptr &&
         child->LoadStream(stream, context);
    if (ok) children.push_back(std::move(child));
  }
  --context.depth;
  return ok;
}

bool CDevObj::LoadStream(CByteStream& stream, CDevLoadContext& context) {
  m_nDeviceId = context.deviceCounter++;
  std::vector<CString> names;
  std::vector<std::int32_t> dataIds;
  std::vector<std::int32_t> kinds;
  std::vector<std::unique_ptr<CDevObj>> children;
  CString name;
  CString description;
  std::int32_t words[8] = {};
  if (!ReadTexts(stream, names) || !ReadStreamInts(stream, dataIds) || !ReadStreamInts(stream, kinds) ||
      !LoadChildren(stream, context, children) || !ReadStreamText(stream, name) ||
      !ReadStreamText(stream, description)) {
    return false;
  }
  for (auto& word : words) {
    if (!stream.ReadInt32(word)) return false;
  }
  m_channelNames = std::move(names);
  m_channelDataIds = std::move(dataIds);
  m_channelKinds = std::move(kinds);
  m_children = std::move(children);
  m_strName = name;
  m_strDescription = description;
  m_nSetting1 = words[0];
  m_nSetting2 = words[1];
  m_nChildrenDetached = words[2];
  m_nSetting3 = words[3];
  m_nPeriod.store(words[4]);  // as stored, without the SetPeriod rule
  m_nChildrenTicked = words[5];
  m_nEnabled.store(words[6] == 1 ? 1 : 0);
  m_nConfiguredEnabled = m_nEnabled.load();
  m_nSetting4 = words[7];
  for (auto& child : m_children) child->m_pParent = this;
  return LoadTail(stream, context);
}

void CDevObj::StoreStream(CByteStream& stream) const {
  stream.WriteInt32(static_cast<std::int32_t>(m_channelNames.size()));
  for (const CString& text : m_channelNames) stream.WriteString(text);
  WriteStreamInts(stream, m_channelDataIds);
  WriteStreamInts(stream, m_channelKinds);
  stream.WriteInt32(static_cast<std::int32_t>(m_children.size()));
  for (const auto& child : m_children) {
    stream.WriteInt32(child->GetDevType());
    child->StoreStream(stream);
  }
  stream.WriteString(m_strName);
  stream.WriteString(m_strDescription);
  const std::int32_t words[8] = {m_nSetting1, m_nSetting2,      m_nChildrenDetached, m_nSetting3,
                                 m_nPeriod.load(), m_nChildrenTicked, m_nEnabled.load(), m_nSetting4};
  for (std::int32_t word : words) stream.WriteInt32(word);
  StoreTail(stream);
}
