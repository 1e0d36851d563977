/*
 * Answers questions about a device's threads, flags and answer value through the link interface
 * that the device object may also implement. The link and the thread are looked up on every call,
 * so a restarted collection thread is picked up; without them the answers fall back to 0 or false.
 * Name and id lookups go to the current device document and give null when there is none.
 */
#include "shell/FrmDeviceView.h"

#include "script/ThreadCollect.h"
#include "shell/DevDoc.h"
#include "shell/DevDocDevice.h"
#include "shell/FrmMainAutomation.h"

// IDocDevice and the link are unrelated bases of the same object, so only a run-time cast leads
// from one to the other.
IFrmAutomationDeviceLink* CFrmDeviceView::Link() const { return dynamic_cast<IFrmAutomationDeviceLink*>(&m_device); }

CThreadCollect* CFrmDeviceView::Serving() const {
  IFrmAutomationDeviceLink* link = Link();
  return link != nullptr ? link->GetServingThread() : nullptr;
}

WPARAM CFrmDeviceView::GetMessageParam() {
  IFrmAutomationDeviceLink* link = Link();
  return link != nullptr ? link->GetThreadParam() : 0;
}

DWORD CFrmDeviceView::GetThreadId() {
  const CThreadCollect* thread = Serving();
  return thread != nullptr ? thread->m_nThreadID : 0;
}

DWORD CFrmDeviceView::GetPeriodThreadId() {
  IFrmAutomationDeviceLink* link = Link();
  const CThreadCollect* thread = link != nullptr ? link->GetPeriodThread() : nullptr;
  return thread != nullptr ? thread->m_nThreadID : 0;
}

std::shared_ptr<CRequestSync> CFrmDeviceView::GetRequestSync() {
  CThreadCollect* thread = Serving();
  return thread != nullptr ? thread->GetRequestSync() : m_own;
}

bool CFrmDeviceView::IsEnabled() { return m_device.GetEnabled(); }

bool CFrmDeviceView::IsRunning() {
  IFrmAutomationDeviceLink* link = Link();
  return link != nullptr && link->GetRunFlag();
}

bool CFrmDeviceView::HasCollectionThread() {
  const CThreadCollect* thread = Serving();
  // A thread object can still be held after its thread has ended, so having one is not enough.
  return thread != nullptr && thread->m_nThreadID != 0 && !thread->HasEnded();
}

void CFrmDeviceView::SetAnswerValue(std::int32_t value) {
  if (IFrmAutomationDeviceLink* link = Link()) link->SetAnswerValue(value);
}

std::int32_t CFrmDeviceView::GetAnswerValue() {
  IFrmAutomationDeviceLink* link = Link();
  return link != nullptr ? link->GetAnswerValue() : 0;
}


CFrmDeviceView& CFrmDeviceViews::ViewOf(IDocDevice& device) {
  std::lock_guard<std::mutex> guard(m_lock);
  // A new device gets an empty entry here, filled under the same lock, so two callers share one
  // view.
  std::unique_ptr<CFrmDeviceView>& view = m_views[&device];
  if (!view) view = std::make_unique<CFrmDeviceView>(device);
  return *view;
}

IDocDevice* CFrmDevDocLookup::FindDeviceByName(const CString& name) {
  C0DocDev* doc = GetDevDoc();
  return doc != nullptr ? doc->FindDeviceByName(name) : nullptr;
}

IDocDevice* CFrmDevDocLookup::FindDeviceById(std::int32_t id) {
  C0DocDev* doc = GetDevDoc();
  return doc != nullptr ? doc->FindDeviceById(id) : nullptr;
}
