// What the device document needs of a device and of the device framework.
// The devices, their stream forms and their collection threads belong to the
// device framework; the shell reaches them only through these interfaces.
#pragma once

#include <cstdint>
#include <memory>

#include "devices/DevRequest.h"
#include "os/CString.h"

class C0DocDev;
class CArchive;
struct CDevLoadContext;
class CByteStream;
class CWinThread;
class IRunThreadHost;
class IScriptDevice;

// A device-script call as the document sees it: the call record of the
// script object model, whose target object carries the device's name; the
// object model fills the request fields (method index, its operand stack
// and temporary texts) and reads the done flag.
class IDeviceCallRecord : public CDevRequest {
public:
  virtual ~IDeviceCallRecord() = default;
  virtual const CString& GetTargetDeviceName() const = 0;
};

// A script device: it takes a device-script call and queues it to the
// collection thread that serves it.
class IScriptDevice {
public:
  virtual ~IScriptDevice() = default;
  virtual bool ExecRequest(IDeviceCallRecord& record) = 0;
};

class IDocDevice {
public:
  virtual ~IDocDevice() = default;

  virtual std::int32_t GetDevType() const = 0;
  virtual const CString& GetName() const = 0;
  // Reads or writes the device body with its children, by the stream's mode.
  // False when the body could not be read whole.
  virtual bool SerializeStream(CByteStream& stream) = 0;
  // The archive form: the runtime class name that tags the device, and its
  // fields with its children, by the archive's direction. Archive errors
  // are thrown (CArchiveException).
  virtual const char* GetRuntimeClassName() const = 0;
  virtual void SerializeArchive(CArchive& archive) = 0;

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
  // True when the thread has ended within the time (kNoTimeLimit: waits
  // until it ends or the program is closing).
  static constexpr std::uint32_t kNoTimeLimit = 0xFFFFFFFFu;
  virtual bool WaitCollectThread(std::uint32_t timeoutMs) = 0;
  // Gives up the thread that would not end: the device no longer refers to
  // it, and whoever starts the next run waits for it first.
  virtual void DetachCollectThread() = 0;
  // Frees the collection thread that has ended: the device no longer refers
  // to it.
  virtual void ClearCollectThread() = 0;
  // A new collection thread for this top-level device, working for the
  // document: created suspended at normal priority, handed to the
  // application's run-and-wait without time limit, which resumes it. False
  // when no thread could be started.
  virtual bool StartCollectThread(C0DocDev& doc) = 0;
  // The collection thread of this top-level device at the run start:
  // created suspended at the highest priority, telling host when its
  // initialisation is done; the device owns it. None only when the thread
  // could not be made: the run start then fails.
  virtual CWinThread* CreateCollectThread(IRunThreadHost& /*host*/) { return nullptr; }

  // The device's running flag.
  virtual void SetRunFlag() = 0;
  // The enabled flag: while it is clear, the device timer asks for no
  // collection.
  virtual bool GetEnabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  // Runs the device's property dialog; non-zero when the user changed the
  // settings.
  virtual std::int32_t EditProperties() = 0;

  // The device as a script device, or null for every other kind.
  virtual IScriptDevice* AsScriptDevice() { return nullptr; }

  // What keeps the device from working in this run, as the run's start
  // notice names it (its driver cannot be loaded, its port cannot be had);
  // empty while nothing does.
  virtual CString GetFailureNotice() const { return CString(); }
};

class IDeviceFactory {
public:
  virtual ~IDeviceFactory() = default;
  // A new device of that type id; null for an id the framework does not know.
  virtual std::unique_ptr<IDocDevice> CreateDevice(std::int32_t typeId) = 0;
  // A new device of that runtime class name; null for a name it does not
  // know (a framework without archive forms knows none).
  virtual std::unique_ptr<IDocDevice> CreateDeviceByClass(const CString& /*className*/) { return nullptr; }
  // What the device archives number and set up their devices with; none in
  // a framework without archive forms.
  virtual CDevLoadContext* GetDeviceLoadContext() { return nullptr; }
  // The process-wide device id counter back to 0 (every device read takes
  // the next number); a framework that numbers no devices has none.
  virtual void ResetDeviceIdCounter() {}
  // Wakes every thread blocked in port input or output (the shared ports are
  // told to stop).
  virtual void StopAllPorts() = 0;
  // Lets the libraries that no automation object uses any more go (after a
  // device's thread has ended and before its property dialog runs).
  virtual void FreeUnusedLibraries() = 0;
};
