// The automation object of the data centre: the dispatch interface through
// which driver libraries and other programs read and write data objects,
// query devices, windows and strategies and request saves. Registered under
// the ProgID "QuorinRun.DataCentre".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/CString.h"
#include "platform/Dispatch.h"

class IAutomationSource;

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

  IAutomationSource& Source() const { return m_source; }

  // The fields behind the member properties.
  std::int32_t m_winVer = 1;
  CString m_setName;
  CString m_saveName;
  std::shared_ptr<IDispatchObject> m_svrDevice;
  std::shared_ptr<IDispatchObject> m_svrPackage;
  std::shared_ptr<IDispatchObject> m_parentDev;

private:
  IAutomationSource& m_source;
};

// Registers the class factory of the ProgID: every creation makes a new
// automation object over `source`, which must outlive the registration.
bool RegisterAutomationCentre(IAutomationSource& source);
void RevokeAutomationCentre();
