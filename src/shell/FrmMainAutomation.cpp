/*
 * Answers the automation source's questions by passing each one to an object named in m_links,
 * with the loaded device document, g_StrategyBlocks and g_pRunScheduler standing in where no link
 * is set. The constructor hooks this object into the source first, so the source can already reach
 * it when Install publishes it. Install puts the dialogs in before it registers the source, and
 * Uninstall undoes both. A question whose object is not there gets false, null or, for running a
 * strategy, 1.
 */
#include "shell/FrmMainAutomation.h"

#include <atomic>
#include <utility>

#include "os/Collections.h"
#include "os/Messages.h"
#include "os/Sync.h"
#include "rtdb/AutomationCentre.h"
#include "rtdb/CenterData.h"
#include "rtdb/CenterDataAutomationSource.h"
#include "userdlg/UserDialogProvider.h"
#include "script/RunScheduler.h"
#include "script/ScriptEngine.h"
#include "script/StrategyBlock.h"
#include "script/StrategyBlocks.h"
#include "script/ThreadCollect.h"
#include "shell/DevDoc.h"
#include "shell/DevDocDevice.h"

CFrmAutomation::CFrmAutomation(CCenterData& centre, CFrmAutomationLinks links)
    : m_centre(centre),
      m_links(std::move(links)),
      m_source(std::make_unique<CCenterDataAutomationSource>(centre)),
      m_dialogs(std::make_unique<CUserDialogProvider>()) {
  m_source->SetDevices(this);
  m_source->SetWindows(this);
  m_source->SetStrategies(this);
  m_source->SetExpressions(this);
  m_source->SetPropertyNames(m_links.propertyNames);
}

CFrmAutomation::~CFrmAutomation() { Uninstall(); }

// The source got its own pointer in the constructor, so a change has to reach both the link and
// the source.
void CFrmAutomation::SetPropertyNames(IDataPropertyNames* names) {
  m_links.propertyNames = names;
  m_source->SetPropertyNames(names);
}

bool CFrmAutomation::Install(const CString& setName, const CString& saveName) {
  m_source->SetProjectFileNames(setName, saveName);
  if (m_installed) return true;
  // After a failed registration m_installed stays false, so the next Install passes through here
  // and tries to register again.
  m_dialogs->Install(m_centre);
  m_installed = RegisterAutomationCentre(*m_source);
  return m_installed;
}

void CFrmAutomation::Uninstall() {
  // Only a registration that succeeded is revoked, while the dialogs are taken out in either case,
  // because Install puts them in before it knows the outcome.
  if (m_installed) RevokeAutomationCentre();
  m_installed = false;
  m_dialogs->Uninstall();
}

// --- Devices -----------------------------------------------------------------

IFrmDeviceLookup& CFrmAutomation::Devices() {
  return m_links.devices != nullptr ? *m_links.devices : m_devDocLookup;
}

IAutomationDevice* CFrmAutomation::FindDeviceByName(const CString& name) {
  IDocDevice* device = Devices().FindDeviceByName(name);
  if (device == nullptr) return nullptr;
  return &m_views.ViewOf(*device);
}

bool CFrmAutomation::GetDeviceNameById(std::int32_t id, CString& name) {
  IDocDevice* device = Devices().FindDeviceById(id);
  if (device == nullptr) return false;
  name = device->GetName();
  return true;
}

// --- Windows -------------------------------------------------------------------

bool CFrmAutomation::GetWindowNameAt(std::int32_t index, CString& name) {
  // The link is tested first because calling an empty std::function throws.
  return m_links.windowNameAt && m_links.windowNameAt(index, name);
}

// --- Strategies ------------------------------------------------------------------

const CStrategyBlocks& CFrmAutomation::Strategies() const {
  return m_links.strategies != nullptr ? *m_links.strategies : g_StrategyBlocks;
}

std::int32_t CFrmAutomation::GetStrategyCount() { return Strategies().GetSize(); }

bool CFrmAutomation::GetStrategyName(std::int32_t index, CString& name) {
  const CStrategyBlock* block = Strategies().GetAt(index);
  if (block == nullptr) return false;
  name = block->GetName();
  return true;
}

std::int32_t CFrmAutomation::RunStrategyByName(const CString& name) {
  // A scheduler link that is set but returns null does not fall back to g_pRunScheduler; nothing
  // runs and the caller gets 1.
  CRunScheduler* scheduler = m_links.scheduler ? m_links.scheduler() : g_pRunScheduler;
  return scheduler != nullptr ? scheduler->RunStrategyByName(name) : 1;
}

// --- Expressions -------------------------------------------------------------------

namespace {

// The engine takes its code as a CByteArray with int indexes, so the interface's vector is copied
// byte by byte; empty code gives an array of size 0.
CByteArray ToByteArray(const std::vector<std::uint8_t>& code) {
  CByteArray bytes(static_cast<int>(code.size()));
  for (size_t i = 0; i < code.size(); ++i) bytes[static_cast<int>(i)] = code[i];
  return bytes;
}

}  // namespace

bool CFrmAutomation::EvalExpression(const std::vector<std::uint8_t>& code, float& out) {
  if (m_links.engine == nullptr) return false;
  // IsUiThread is asked here, on the caller's thread, so the engine is told where the expression
  // really runs. Every result but SCRIPT_OK becomes false.
  return m_links.engine->EvalExpression(ToByteArray(code), out, IsUiThread()) == SCRIPT_OK;
}

bool CFrmAutomation::EvalStringExpression(const std::vector<std::uint8_t>& code, CString& out) {
  if (m_links.engine == nullptr) return false;
  return m_links.engine->EvalStringExpression(ToByteArray(code), out, IsUiThread()) == SCRIPT_OK;
}
