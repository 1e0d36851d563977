/*
 * Looks a device up by name on each call and returns its view from m_views, or null when none is
 * found.
 */
#include "shell/StgyDeviceDirectory.h"

#include "os/CString.h"
#include "shell/DevDocDevice.h"

IStgyDevice* CStgyDeviceDirectory::FindStgyDevice(const CString& name) {
  IFrmDeviceLookup& lookup = m_lookup != nullptr ? *m_lookup : m_devDocLookup;
  IDocDevice* device = lookup.FindDeviceByName(name);
  return device != nullptr ? &m_views.ViewOf(*device) : nullptr;
}
