// The automation object of the data centre: the dispatch interface through
// which driver libraries and other programs read and write data objects,
// query devices, windows and strategies and request saves. Registered under
// the ProgID "QuorinRun.DataCentre".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "os/CString.h"
#include "os/Dispatch.h"

class IAutomationSource;

// What GetDataFromID reports of one data object.
struct AutomationDataInfo {
  CString name;  // trimmed
  std::int32_t type = 0;
  // The retained text read as a decimal number.
  float initial = 0.0f;
  CString text;  // the first text, trimmed
  // Integer and float objects report their range; others leave the caller's
  // maximum and minimum as they were.
  bool hasRange = false;
  float maximum = 0.0f;
  float minimum = 0.0f;
  std::int32_t extra = 0;
};

constexpr char AUTOMATION_PROG_ID[] = "QuorinRun.DataCentre";
constexpr char AUTOMATION_CLASS_ID[] = "{1D312306-1DBA-11D1-A313-0040333D97AD}";
constexpr char AUTOMATION_INTERFACE_ID[] = "{1D312305-1DBA-11D1-A313-0040333D97AD}";

class CAutomationCentre : public IDispatchObject {
public:
  explicit CAutomationCentre(IAutomationSource& source);

  HRESULT GetIDsOfNames(const char* name, DISPID& id) override;
  HRESULT Invoke(DISPID id, std::uint16_t flags, std::vector<CDispVariant>& args, CDispVariant* result) override;

  // The members, callable directly as well.
  std::int32_t GetDataID(const CString& name, std::int32_t type);
  std::int32_t GetValueFromID(std::int32_t id, CDispVariant& value);
  std::int32_t SetValueFromID(std::int32_t id, const CDispVariant& value);
  std::int32_t GetValueArray(std::int32_t count, const CDispVariant& ids, const CDispVariant& values);
  std::int32_t SetValueArray(std::int32_t count, const CDispVariant& ids, const CDispVariant& values);
  std::int32_t GetNames(const CDispVariant& names, const std::vector<CString>& list);
  // 1 for a bad id, else 0 with the object's fields.
  std::int32_t GetDataFromID(std::int32_t id, AutomationDataInfo& info);
  // `id` receives the name's id (negative for an unknown name or a system
  // variable, which answer 1); else as GetDataFromID.
  std::int32_t GetDataFromName(const CString& name, std::int32_t& id, AutomationDataInfo& info);
  // `count` is -1 first; 1 for an unknown name or a non-group, and for a
  // wrong array (count then holds the member count); else 0 with the member
  // ids copied into the array.
  std::int32_t GetGroupObj(const CString& group, std::int32_t& count, const CDispVariant& ids);
  // Saves a group at a local time given as DATE: 2 bad id, 0 not stored or
  // queued, -1 another type code or a time that has no 32-bit seconds.
  std::int32_t SaveDataOnTime(double date, std::int32_t milliseconds, std::int32_t id);
  // Reads a data object's property by its name: 0 with the value, -1 for an
  // unknown object, -3 when the property cannot be read.
  std::int32_t GetDataProperty(const CString& object, const CString& property, CDispVariant& value);

  IAutomationSource& Source() const { return m_source; }

private:
  IAutomationSource& m_source;
};

// Registers the class factory of the ProgID: every creation makes a new
// automation object over `source`, which must outlive the registration.
bool RegisterAutomationCentre(IAutomationSource& source);
void RevokeAutomationCentre();
