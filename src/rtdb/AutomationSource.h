// What the automation object of the data centre needs of it: the data
// objects by id and name with the data centre's result codes (0 done, 1 wrong
// type, 2 bad id), the system variables, devices, windows and strategies,
// alarm and save operations and the main-window requests. The data centre
// implements it; tests install a fake.
#pragma once

#include <cstdint>
#include <vector>

class CString;

// Type codes of data objects.
constexpr std::int32_t AUTO_TYPE_INT = 1;
constexpr std::int32_t AUTO_TYPE_FLOAT = 2;
constexpr std::int32_t AUTO_TYPE_STRING = 3;
constexpr std::int32_t AUTO_TYPE_EVENT = 4;

class IAutomationSource {
public:
  virtual ~IAutomationSource() = default;

  virtual std::int32_t ObjectCount() = 0;
  // The data id of a name (compared ignoring case); with `withSystem` the
  // names of the system variables give their ids -1 .. -13. False when
  // unknown.
  virtual bool FindIdByName(const CString& name, bool withSystem, std::int32_t& id) = 0;
  virtual CString GetName(std::int32_t id) = 0;
  // The type code; 0 for a bad id.
  virtual std::int32_t GetType(std::int32_t id) = 0;

  virtual std::uint32_t GetIntValue(std::int32_t id, std::int32_t& v) = 0;
  virtual std::uint32_t GetFloatValue(std::int32_t id, float& v) = 0;
  // A string object's text or an event object's whole text.
  virtual std::uint32_t GetStringValue(std::int32_t id, CString& v) = 0;
  virtual std::uint32_t SetIntValue(std::int32_t id, std::int32_t v) = 0;
  virtual std::uint32_t SetFloatValue(std::int32_t id, float v) = 0;
  virtual std::uint32_t SetStringValue(std::int32_t id, const CString& v) = 0;
  virtual std::uint32_t SetEventValue(std::int32_t id, const CString& v, std::int32_t stamp) = 0;
  // System variables -1 .. -10 (numbers) and -11 .. -13 (texts).
  virtual float SystemNumber(std::int32_t id) = 0;
  virtual CString SystemText(std::int32_t id) = 0;

  virtual int GetDeviceState(const CString& device) = 0;
  virtual int SetDevice(const CString& device, std::int32_t operation, const CString& parameter) = 0;
  virtual CString GetDeviceName(std::int32_t id) = 0;
  virtual CString GetWindowName(std::int32_t index) = 0;
  virtual std::int32_t StrategyCount() = 0;
  virtual CString GetStgyName(std::int32_t index) = 0;
  virtual std::int32_t RunStrategyByName(const CString& name) = 0;

  virtual bool SetAlarmLimitByKind(std::int32_t id, std::int32_t kind, float value) = 0;
  // The previous state.
  virtual bool EnableAlarm(std::int32_t id, bool on) = 0;
  virtual int SaveDataById(std::int32_t id) = 0;
  // Sends the retain-all request to the main window.
  virtual void RetainAll() = 0;
  virtual void PostSetActiveX(const CString& first, std::int32_t number, const CString& second) = 0;

  // The database id of an object; -1 for a bad id.
  virtual std::int32_t GetDbId(std::int32_t id) = 0;
  // The first data id with that database id, or -1.
  virtual std::int32_t FindIdByDbId(std::int32_t dbId) = 0;
  // Runs compiled expression bytes (the script engine); false when the run
  // failed.
  virtual bool EvalExpression(const std::vector<std::uint8_t>& code, float& out) = 0;
  virtual bool EvalStringExpression(const std::vector<std::uint8_t>& code, CString& out) = 0;

  // Names of the groups with timed saving, and of every group followed by
  // every other object with alarm information, each part sorted ignoring
  // case.
  virtual std::vector<CString> TimedSaveGroupNames() = 0;
  virtual std::vector<CString> AlarmObjectNames() = 0;
};
