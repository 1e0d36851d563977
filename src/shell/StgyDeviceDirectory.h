// CStgyDeviceDirectory: the devices of the running project for the device
// function of run strategies. A name is looked up anew at every call (a
// top-level device or a direct child of one, ignoring case, as the data
// centre finds devices), so the directory can be handed out before the run's
// device document is loaded and outlives every run.
#pragma once

#include "script/StgyFuncDev.h"
#include "shell/FrmDeviceView.h"

class CString;

class CStgyDeviceDirectory final : public IStgyDeviceDirectory {
public:
  // lookup (not owned) finds the devices; none: the devices of the device
  // document that is loading or was loaded last.
  explicit CStgyDeviceDirectory(IFrmDeviceLookup* lookup = nullptr) : m_lookup(lookup) {}

  IStgyDevice* FindStgyDevice(const CString& name) override;

private:
  IFrmDeviceLookup* m_lookup;
  CFrmDevDocLookup m_devDocLookup;
  CFrmDeviceViews m_views;
};
