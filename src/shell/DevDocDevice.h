// What the device document needs of a device and of the device framework.
// The devices, their stream forms and their collection threads belong to the
// device framework; the shell reaches them only through these interfaces.
#pragma once

#include <cstdint>
#include <memory>

class CByteStream;
class CString;

class IDocDevice {
public:
  virtual ~IDocDevice() = default;

  virtual std::int32_t GetDevType() const = 0;
  virtual const CString& GetName() const = 0;
  // Reads or writes the device body with its children, by the stream's mode.
  // False when the body could not be read whole.
  virtual bool SerializeStream(CByteStream& stream) = 0;

  virtual int GetChildCount() const = 0;
  virtual IDocDevice* GetChild(int index) const = 0;
  // The direct child with exactly this name, else null.
  virtual IDocDevice* FindChildByName(const CString& name) const = 0;
  // The device itself or a descendant with this device id, depth first.
  virtual IDocDevice* FindById(std::int32_t id) = 0;

  // The collection thread: asked to stop (its flag set, its queue told to
  // close), waited for, and when it will not end, left to end by itself.
  virtual bool HasCollectThread() const = 0;
  virtual void RequestCollectStop() = 0;
  // True when the thread has ended within the time.
  virtual bool WaitCollectThread(std::uint32_t timeoutMs) = 0;
  // Gives up the thread that would not end: the device no longer refers to
  // it, and whoever starts the next run waits for it first.
  virtual void DetachCollectThread() = 0;
};

class IDeviceFactory {
public:
  virtual ~IDeviceFactory() = default;
  // A new device of that type id; null for an id the framework does not know.
  virtual std::unique_ptr<IDocDevice> CreateDevice(std::int32_t typeId) = 0;
  // Wakes every thread blocked in port input or output (the shared ports are
  // told to stop).
  virtual void StopAllPorts() = 0;
};
