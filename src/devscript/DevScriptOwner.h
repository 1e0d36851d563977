// What the device-script engine needs of the device that runs it, and the
// services the program hands the engine (installed by the shell, fakes in
// tests).
#pragma once

#include <atomic>
#include <cstdint>

class CDevScriptEngine;
class CDevScriptGlobals;
class IDevScriptPorts;
class CScriptStack;
class CScriptTemps;
class CString;
class ISystemClockSetter;
class IScriptRandom;

// The method list of the script object model's second root: entry i carries
// a built-in word (0xF0000000 + n) that a reference block of kind 1 calls.
class IDevScriptMethodList {
public:
  virtual ~IDevScriptMethodList() = default;
  // True and the entry's built-in word; false for an index outside the list.
  virtual bool GetMethodWord(std::int32_t index, std::uint32_t& word) const = 0;
};

// The later built-in stages (time and system figures, channels, ports,
// arrays, byte fields, texts). Returns 0 when handled, 3 when the caller is
// to replace two integers by the integer 1, 1 for a number no stage knows
// (the stack untouched).
class IDevScriptBuiltinStage {
public:
  virtual ~IDevScriptBuiltinStage() = default;
  virtual int Call(CDevScriptEngine& engine, std::uint32_t word, CScriptStack& stack, CScriptTemps& temps) = 0;
};

// Top-level windows by title, for the window test of built-in 123.
class IDevScriptWindows {
public:
  virtual ~IDevScriptWindows() = default;
  // True when a top-level window has this title (compared without case).
  virtual bool HasTopLevelWindow(const CString& title) const = 0;
};

// The data objects of the real-time database as the data-object built-ins
// reach them: ids by name and typed reads and writes answering 0 done,
// 1 wrong type, 2 bad id (an out value is left as it was on failure).
class IDevScriptDataObjects {
public:
  virtual ~IDevScriptDataObjects() = default;
  // The id of the object of that name; negative for none and for the
  // system variables.
  virtual std::int32_t FindDataId(const CString& name) = 0;
  virtual int GetIntValue(std::int32_t id, std::int32_t& value) = 0;
  virtual int GetFloatValue(std::int32_t id, float& value) = 0;
  virtual int GetStringValue(std::int32_t id, CString& value) = 0;
  virtual int SetIntValue(std::int32_t id, std::int32_t value) = 0;
  virtual int SetFloatValue(std::int32_t id, float value) = 0;
  virtual int SetStringValue(std::int32_t id, const CString& value) = 0;
};

// The owner device's per-channel tables as the channel built-ins see them.
// The tables may differ in length (a project whose channel count differs
// from its class table): the built-ins use an index only when it is below
// every count, so the accessors are called with valid indexes only.
class IDevScriptChannels {
public:
  virtual ~IDevScriptChannels() = default;
  virtual std::int32_t GetNameCount() const = 0;
  virtual const CString& GetName(std::int32_t channel) const = 0;
  // Kinds: the data type as absolute value (1 integer, 2 float, 3 text,
  // 4 event), positive for inputs, negative for outputs, 0 no exchange.
  virtual std::int32_t GetKindCount() const = 0;
  virtual std::int32_t GetKind(std::int32_t channel) const = 0;
  // Length of the run tables (values and set flags).
  virtual std::int32_t GetRunCount() const = 0;
  // Stores the value and sets the channel's set flag: non-zero when stored.
  virtual int SetChannelValue(std::int32_t channel, float value) = 0;
  virtual float GetChannelValue(std::int32_t channel) const = 0;
  // True when a channel of this device is linked to the data object.
  virtual bool IsLinkedData(std::int32_t dataId) const = 0;
};

// Pointers to services; a missing one makes its built-ins do nothing
// (no clock change, no window found, the process's random source; without
// data objects the data centre's own are used).
struct CDevScriptServices {
  const IDevScriptMethodList* methods = nullptr;
  IDevScriptBuiltinStage* laterStages = nullptr;
  IDevScriptDataObjects* dataObjects = nullptr;
  IDevScriptWindows* windows = nullptr;
  ISystemClockSetter* clockSetter = nullptr;
  IScriptRandom* random = nullptr;
};

// The device that owns an engine (the script device).
class IDevScriptOwner {
public:
  virtual ~IDevScriptOwner() = default;
  virtual CDevScriptGlobals& Globals() = 0;
  // Pushes the callee's frame of callable procedure `index` onto the engine
  // and binds its parameters from the stack: 0 bound, 1 refused.
  virtual int CallProcedure(CDevScriptEngine& engine, std::int32_t index, CScriptStack& stack) = 0;
  // True and string constant k; false when k is out of range.
  virtual bool GetStringConstant(std::int32_t k, CString& out) const = 0;
  // Set when the device's thread is stopping: every run ends at its next
  // jump or call.
  virtual const std::atomic<bool>& StopToken() const = 0;
  // Waits up to `ms` milliseconds or until the stop token is set; true when
  // it is set. Takes no message from the calling thread's queue.
  virtual bool WaitUnlessStopped(std::uint32_t ms) = 0;
  virtual const CDevScriptServices& Services() const = 0;
  // The device's channel tables; none for an owner without channels.
  virtual IDevScriptChannels* Channels() { return nullptr; }
  // The device's serial, parent-port and I/O-port operations; none for an
  // owner without them.
  virtual IDevScriptPorts* Ports() { return nullptr; }
};
