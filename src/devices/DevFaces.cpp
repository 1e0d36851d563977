/*
 * Passes calls from the collection thread and the data centre's automation on to the device that
 * owns the face. Calls about a child arrive with the child's face, which is first looked up in the
 * owner's tree to get the device behind it. The automation side also works out which thread and
 * which synchronisation object a caller has to use, depending on whether the device has a
 * collection thread.
 */
#include "devices/DevFaces.h"

#include <utility>

#include "devices/DevObj.h"
#include "os/CString.h"

void CDevCollectFace::OnTick(std::uint32_t tick) { m_device.OnTick(tick); }

std::uint32_t CDevCollectFace::MsUntilDue(std::uint32_t tick) const { return m_device.MsUntilDue(tick); }

ICollectDevice* CDevCollectFace::FindServedDevice(WPARAM param) {
  CDevObj* found = m_device.FindByMessageParam(param);
  return found != nullptr ? &found->GetCollectDevice() : nullptr;
}

int CDevCollectFace::AttachThread(CThreadCollect* thread) { return m_device.AttachThread(thread); }

void CDevCollectFace::ClearThread() { m_device.ClearThread(); }

void CDevCollectFace::InitRun() { m_device.InitRun(); }

void CDevCollectFace::Collect(int argument) { m_device.Collect(argument); }

void CDevCollectFace::CollectChild(ICollectDevice& child, int argument) {
  // A face that is not found gives null and the call is dropped. The device's own face is refused
  // too, so a device is not collected as its own child; its own pass comes in through Collect.
  CDevObj* served = m_device.FindByCollectFace(child);
  if (served != nullptr && served != &m_device) m_device.CollectChild(*served, argument);
}

void CDevCollectFace::WriteChannel(std::unique_ptr<CString> text) { m_device.WriteChannel(std::move(text)); }

void CDevCollectFace::WriteChild(ICollectDevice& child, std::unique_ptr<CString> text) {
  CDevObj* served = m_device.FindByCollectFace(child);
  if (served != nullptr && served != &m_device) m_device.WriteChild(*served, std::move(text));
}

void CDevCollectFace::SetPeriod(std::int32_t milliseconds) { m_device.SetPeriod(milliseconds); }

// Stored as exactly 1 or 0, since IsEnabled on the automation face compares with 1.
void CDevCollectFace::SetEnabled(bool enabled) { m_device.SetEnabled(enabled ? 1 : 0); }

void CDevCollectFace::OnScriptCall(std::unique_ptr<CDeviceScriptCall> call) {
  m_device.OnScriptCall(std::move(call));
}

void CDevCollectFace::StopRun() { m_device.StopRun(); }

std::int32_t CDevCollectFace::GetCollectPeriod() const { return m_device.GetCollectPeriod(); }

void CDevCollectFace::SetCollectPeriod(std::int32_t milliseconds) { m_device.SetCollectPeriod(milliseconds); }

bool CDevCollectFace::ChildrenOnParentThread() const { return m_device.GetChildrenDetached() == 0; }

bool CDevCollectFace::ChildrenCollectedOnOwn() const { return m_device.GetChildrenTickedSeparately() == 1; }

int CDevCollectFace::GetChildCount() const { return m_device.GetChildCount(); }

ICollectDevice* CDevCollectFace::GetChild(int index) const {
  CDevObj* child = m_device.GetChild(index);
  return child != nullptr ? &child->GetCollectDevice() : nullptr;
}

bool CDevAutomationFace::IsEnabled() { return m_device.GetEnabled() == 1; }

bool CDevAutomationFace::IsRunning() { return m_device.IsRunning(); }

WPARAM CDevAutomationFace::GetMessageParam() { return m_device.GetMessageParam(); }

// A thread object alone is not enough: while the id is still 0 or is -1 the answer is false.
bool CDevAutomationFace::HasCollectionThread() {
  const DWORD id = m_device.GetThreadId();
  return m_device.GetCollectThread() != nullptr && id != 0 && id != static_cast<DWORD>(-1);
}

DWORD CDevAutomationFace::GetThreadId() { return m_device.GetThreadId(); }

// Only the direct parent is asked. With a parent on thread 12 whose children are not ticked
// separately the answer is 12; without a parent, or with separate ticking, it is the device's own
// thread id.
DWORD CDevAutomationFace::GetPeriodThreadId() {
  const CDevObj* parent = m_device.GetParent();
  if (parent != nullptr && parent->GetChildrenTickedSeparately() == 0) return parent->GetThreadId();
  return m_device.GetThreadId();
}

// Without a thread the same m_own comes back at each call, so callers still share one lock. The
// shared pointer keeps the object alive for a caller after the thread has ended.
std::shared_ptr<CRequestSync> CDevAutomationFace::GetRequestSync() {
  CThreadCollect* thread = m_device.GetCollectThread();
  return thread != nullptr ? thread->GetRequestSync() : m_own;
}

void CDevAutomationFace::SetAnswerValue(std::int32_t value) { m_device.SetRequestResult(value); }

std::int32_t CDevAutomationFace::GetAnswerValue() { return m_device.GetRequestResult(); }
