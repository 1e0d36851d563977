// The data centre as the source of its automation object: data objects,
// system variables, alarms, saves and property reads go to CCenterData; the
// devices, windows, strategies, expressions and object-model property lists
// go to the neighbours installed here (none at first: the members then
// answer their failure codes); the retain-all and SetActiveX requests go to
// the main window.
#pragma once

#include <cstdint>
#include <vector>

#include "os/CString.h"
#include "os/WinTypes.h"
#include "rtdb/AutomationSource.h"

class CCenterData;
class IAutomationDevice;
class IAutomationDevices;
class IAutomationExpressions;
class IAutomationStrategies;
class IAutomationWindows;
class IDataPropertyNames;
struct CRequestSync;

class CCenterDataAutomationSource : public IAutomationSource {
public:
  // How long SetDevice waits for the device thread's answer.
  static constexpr DWORD kDeviceAnswerWaitMs = 2500;
  // Writes are not posted while this many are pending on the device thread.
  static constexpr std::int32_t kMaxPendingWrites = 100;
  // A shorter collect period is not set.
  static constexpr std::int32_t kMinPeriodMs = 30;

  // The data centre must outlive the source.
  explicit CCenterDataAutomationSource(CCenterData& centre);

  // Neighbours (not owned; null removes one).
  void SetDevices(IAutomationDevices* devices) { m_devices = devices; }
  void SetWindows(IAutomationWindows* windows) { m_windows = windows; }
  void SetStrategies(IAutomationStrategies* strategies) { m_strategies = strategies; }
  void SetExpressions(IAutomationExpressions* expressions) { m_expressions = expressions; }
  void SetPropertyNames(IDataPropertyNames* names) { m_propertyNames = names; }

  // The project's file names (VexoSetName, VexoSaveName), set by the shell.
  void SetProjectFileNames(const CString& setName, const CString& saveName);

  AutomationProperties& Properties() override { return m_properties; }
  std::int32_t ObjectCount() override;
  bool FindIdByName(const CString& name, bool withSystem, std::int32_t& id) override;
  CString GetName(std::int32_t id) override;
  std::int32_t GetType(std::int32_t id) override;
  bool GetDataRecord(std::int32_t id, AutomationDataRecord& record) override;
  bool GetGroupMembersByName(const CString& name, std::vector<std::int32_t>& members) override;

  std::uint32_t GetIntValue(std::int32_t id, std::int32_t& v) override;
  std::uint32_t GetFloatValue(std::int32_t id, float& v) override;
  std::uint32_t GetStringValue(std::int32_t id, CString& v) override;
  std::uint32_t SetIntValue(std::int32_t id, std::int32_t v) override;
  std::uint32_t SetFloatValue(std::int32_t id, float v) override;
  std::uint32_t SetStringValue(std::int32_t id, const CString& v) override;
  std::uint32_t SetEventValue(std::int32_t id, const CString& v, std::int32_t stamp) override;
  float SystemNumber(std::int32_t id) override;
  CString SystemText(std::int32_t id) override;

  std::uint32_t GetPropertyById(std::int32_t id, int property, float& f, std::int32_t& i, CString& text,
                                std::int32_t& argType) override;
  bool FindPropertyNumber(std::int32_t typeNode, const CString& property, int& number) override;

  // 0 for an unknown device; else 1 enabled and running, 2 enabled only, 3
  // running only, 4 neither.
  int GetDeviceState(const CString& device) override;
  // Operation (low 8 bits) 1 enable, 2 disable, 3 state, 4 collect now, 5
  // set the period to the parameter, 6 write the parameter; see the source.
  int SetDevice(const CString& device, std::int32_t operation, const CString& parameter) override;
  CString GetDeviceName(std::int32_t id) override;
  CString GetWindowName(std::int32_t index) override;
  std::int32_t StrategyCount() override;
  CString GetStgyName(std::int32_t index) override;
  std::int32_t RunStrategyByName(const CString& name) override;

  bool SetAlarmLimitByKind(std::int32_t id, std::int32_t kind, float value) override;
  bool EnableAlarm(std::int32_t id, bool on) override;
  int SaveDataById(std::int32_t id) override;
  bool IsHistoryStored(std::int32_t id) override;
  std::uint32_t SaveDataAtTime(std::int32_t seconds, std::int32_t milliseconds, std::int32_t id) override;
  void RetainAll() override;
  void PostSetActiveX(const CString& first, std::int32_t number, const CString& second) override;

  std::int32_t GetDbId(std::int32_t id) override;
  std::int32_t FindIdByDbId(std::int32_t dbId) override;
  bool EvalExpression(const std::vector<std::uint8_t>& code, float& out) override;
  bool EvalStringExpression(const std::vector<std::uint8_t>& code, CString& out) override;

  std::vector<CString> TimedSaveGroupNames() override;
  std::vector<CString> AlarmObjectNames() override;

private:
  // Posts the request of an operation to the device's thread: 1 posted (or
  // nothing to post), 0 refused at once, -1 an unknown operation.
  int PostDeviceRequest(IAutomationDevice& device, CRequestSync& sync, int operation, const CString& parameter);

  CCenterData& m_centre;
  AutomationProperties m_properties;
  IAutomationDevices* m_devices = nullptr;
  IAutomationWindows* m_windows = nullptr;
  IAutomationStrategies* m_strategies = nullptr;
  IAutomationExpressions* m_expressions = nullptr;
  IDataPropertyNames* m_propertyNames = nullptr;
};
