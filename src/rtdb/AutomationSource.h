// What the automation object of the data centre needs of it: the data
// objects by id and name with the data centre's result codes (0 done, 1 wrong
// type, 2 bad id), the system variables, devices, windows and strategies,
// alarm and save operations, property reads and the main-window requests.
// CCenterDataAutomationSource implements it over the data centre; tests
// install a fake.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "os/CString.h"

// Type codes of data objects.
constexpr std::int32_t AUTO_TYPE_INT = 1;
constexpr std::int32_t AUTO_TYPE_FLOAT = 2;
constexpr std::int32_t AUTO_TYPE_STRING = 3;
constexpr std::int32_t AUTO_TYPE_EVENT = 4;
constexpr std::int32_t AUTO_TYPE_GROUP = -1;

// The fields of one data object that GetDataFromID reports, read together
// under the data lock.
struct AutomationDataRecord {
  CString name;
  std::int32_t type = 0;
  CString retainedText;
  CString firstText;
  // Integer and float objects have a range (integer bounds as floats).
  bool hasRange = false;
  float minimum = 0.0f;
  float maximum = 0.0f;
  std::int32_t extraWord = 0;
};

class IDispatchObject;

// The member properties of the automation interface: fields of the data
// centre, shared by every automation object made over it, so that what the
// shell sets (the project's file names) every client sees. Read and written
// under `lock`.
struct AutomationProperties {
  std::mutex lock;
  // 1: the operating system is of the NT family.
  std::int32_t winVer = 1;
  CString setName;
  CString saveName;
  // Kept for clients; none until a client sets one.
  std::shared_ptr<IDispatchObject> svrDevice;
  std::shared_ptr<IDispatchObject> svrPackage;
  std::shared_ptr<IDispatchObject> parentDev;
};

class IAutomationSource {
public:
  virtual ~IAutomationSource() = default;

  virtual AutomationProperties& Properties() = 0;

  virtual std::int32_t ObjectCount() = 0;
  // The data id of a name (compared ignoring case); with `withSystem` the
  // names of the system variables give their ids -1 .. -13. False when
  // unknown.
  virtual bool FindIdByName(const CString& name, bool withSystem, std::int32_t& id) = 0;
  virtual CString GetName(std::int32_t id) = 0;
  // The type code; 0 for a bad id.
  virtual std::int32_t GetType(std::int32_t id) = 0;
  // The reported fields of an object; false for a bad id.
  virtual bool GetDataRecord(std::int32_t id, AutomationDataRecord& record) = 0;
  // The member ids of the first object with that name (compared ignoring
  // case); false when no object has the name or it is not a group.
  virtual bool GetGroupMembersByName(const CString& name, std::vector<std::int32_t>& members) = 0;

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

  // A data object's property by number, as the data object reads it
  // (argument type 1 integer, 2 float, 3 text, 4 event text); non-zero for a
  // bad id.
  virtual std::uint32_t GetPropertyById(std::int32_t id, int property, float& f, std::int32_t& i, CString& text,
                                        std::int32_t& argType) = 0;
  // The position of a property name (compared ignoring case) in the
  // property list of a type node of the script object model; false when the
  // node or the name is not there.
  virtual bool FindPropertyNumber(std::int32_t typeNode, const CString& property, int& number) = 0;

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
  // True when the run database keeps a history column for the object.
  virtual bool IsHistoryStored(std::int32_t id) = 0;
  // The data centre's save with a given time: 2 bad id, 0 nothing queued, 1
  // queued (or a single object, for which nothing is stored).
  virtual std::uint32_t SaveDataAtTime(std::int32_t seconds, std::int32_t milliseconds, std::int32_t id) = 0;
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
