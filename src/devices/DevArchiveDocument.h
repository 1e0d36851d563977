// The device document as the device archives see it.
#pragma once

struct CDevLoadContext;

// What a device archive needs of the document it belongs to (the archive's
// document): the load context that numbers the devices and sets them up
// (none: the devices keep their numbers), and the document becoming the
// current device document.
class IDevArchiveDocument {
public:
  virtual ~IDevArchiveDocument() = default;
  virtual CDevLoadContext* GetDeviceLoadContext() = 0;
  virtual void MakeCurrentDeviceDocument() = 0;
};
