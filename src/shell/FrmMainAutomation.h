// CFrmAutomation: the data centre's automation object as the main frame
// publishes it. It answers the automation interface's questions that reach
// beyond the data centre (devices and their collection threads, the window
// table, the strategy blocks, compiled expressions, the object model's
// property names) over the frame's objects, owns the automation source and
// the real user dialogs, and puts them in place (Install) and takes them out
// again (Uninstall, also on destruction).
//
// Installed, the ProgID "QuorinRun.DataCentre" creates automation objects
// over the frame's data centre, the centre's project file names are set and
// its login, change of password and user manager run the real dialogs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "os/CString.h"
#include "os/WinTypes.h"
#include "rtdb/CenterDataAutomationServices.h"
#include "shell/FrmDeviceView.h"

class CCenterData;
class CCenterDataAutomationSource;
class CRunScheduler;
class CScriptEngine;
class CStrategyBlocks;
class CThreadCollect;
class CUserDialogProvider;
class IDocDevice;

// What a device of the device framework offers the automation interface
// beyond the document's view of it: its run flag, the collection threads
// that serve its requests and the answer value of a write command. A device
// that does not implement it is reported as not running and without a
// collection thread.
class IFrmAutomationDeviceLink {
public:
  virtual ~IFrmAutomationDeviceLink() = default;
  virtual bool GetRunFlag() const = 0;
  // The device as the wParam of its thread messages.
  virtual WPARAM GetThreadParam() = 0;
  // The collection thread that serves the device's requests; none when it
  // has none (never started, or ended).
  virtual CThreadCollect* GetServingThread() = 0;
  // The thread of a period change: the parent's when the device has a
  // parent that does not collect its children on their own, else its own.
  virtual CThreadCollect* GetPeriodThread() = 0;
  // Set by the collection thread when it has carried out a write command.
  virtual std::int32_t GetAnswerValue() const = 0;
  virtual void SetAnswerValue(std::int32_t value) = 0;
};

// What the automation neighbours read of the frame. Every member is looked
// up at each call, so the objects of a run may come and go between runs.
struct CFrmAutomationLinks {
  // Row `index` of the window table: false (name untouched) when out of
  // range. Empty: no windows.
  std::function<bool(std::int32_t index, CString& name)> windowNameAt;
  // The devices; none: those of the device document that is loaded
  // (GetDevDoc).
  IFrmDeviceLookup* devices = nullptr;
  // The run scheduler; empty: g_pRunScheduler.
  std::function<CRunScheduler*()> scheduler;
  // The strategy blocks of the run; none: g_StrategyBlocks.
  const CStrategyBlocks* strategies = nullptr;
  // The script engine of the run's expressions; none: every expression
  // fails.
  const CScriptEngine* engine = nullptr;
  // The object model's property lists; none: property reads by name fail.
  IDataPropertyNames* propertyNames = nullptr;
};

class CFrmAutomation final : public IAutomationDevices,
                             public IAutomationWindows,
                             public IAutomationStrategies,
                             public IAutomationExpressions {
public:
  // The data centre must outlive this object.
  CFrmAutomation(CCenterData& centre, CFrmAutomationLinks links);
  ~CFrmAutomation() override;
  CFrmAutomation(const CFrmAutomation&) = delete;
  CFrmAutomation& operator=(const CFrmAutomation&) = delete;

  // Registers the automation class factory over the data centre, sets the
  // project file names (VexoSetName, VexoSaveName) and makes the real user
  // dialogs the centre's. False when the class factory could not be
  // registered (the names and the dialogs are set all the same). Installing
  // again only sets the names anew.
  bool Install(const CString& setName, const CString& saveName);
  // Revokes the class factory and takes the dialogs out of the centre.
  // Objects already created keep working while this object lives.
  void Uninstall();
  // The data-object property names of GetDataProperty (not owned; null:
  // none).
  void SetPropertyNames(IDataPropertyNames* names);
  bool IsInstalled() const { return m_installed; }

  CCenterDataAutomationSource& Source() { return *m_source; }
  CUserDialogProvider& Dialogs() { return *m_dialogs; }

  // IAutomationDevices
  IAutomationDevice* FindDeviceByName(const CString& name) override;
  bool GetDeviceNameById(std::int32_t id, CString& name) override;
  // IAutomationWindows
  bool GetWindowNameAt(std::int32_t index, CString& name) override;
  // IAutomationStrategies
  std::int32_t GetStrategyCount() override;
  bool GetStrategyName(std::int32_t index, CString& name) override;
  std::int32_t RunStrategyByName(const CString& name) override;
  // IAutomationExpressions
  bool EvalExpression(const std::vector<std::uint8_t>& code, float& out) override;
  bool EvalStringExpression(const std::vector<std::uint8_t>& code, CString& out) override;

private:
  IFrmDeviceLookup& Devices();
  const CStrategyBlocks& Strategies() const;

  CCenterData& m_centre;
  CFrmAutomationLinks m_links;
  CFrmDevDocLookup m_devDocLookup;
  std::unique_ptr<CCenterDataAutomationSource> m_source;
  std::unique_ptr<CUserDialogProvider> m_dialogs;
  CFrmDeviceViews m_views;
  bool m_installed = false;
};
