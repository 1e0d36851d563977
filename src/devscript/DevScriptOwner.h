// What the device-script engine needs of the device that runs it, and the
// services the program hands the engine (installed by the shell, fakes in
// tests).
#pragma once

#include <atomic>
#include <cstdint>

class CDevScriptEngine;
class CDevScriptGlobals;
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

// Pointers to services; a missing one makes its built-ins do nothing
// (no clock change, no window found, the process's random source).
struct CDevScriptServices {
  IDevScriptMethodList* methods = nullptr;
  IDevScriptBuiltinStage* laterStages = nullptr;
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
};
