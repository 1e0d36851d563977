// The data centre and the script engine of a run as the mass storage sees
// them: the columns of a saved group's rows come from the group's members,
// and record conditions run on the run's engine. The frame installs it for
// a run and takes it away at the stop; without it a history query finds the
// record times but none of the members' values.
#pragma once

#include "storage/MassDataCentre.h"

class CCenterData;
class CScriptEngine;

class CMassDataCentreFace final : public IMassDataCentre {
public:
  CMassDataCentreFace(CCenterData& centre, const CScriptEngine& engine) : m_centre(centre), m_engine(engine) {}

  std::int32_t FindDataIdAndType(const CString& name, std::int32_t& type) override;
  std::int32_t GetGroupMembers(std::int32_t id, std::vector<std::int32_t>& memberIds) override;
  std::int32_t GetNameById(std::int32_t id, CString& name) override;
  std::int32_t GetTypeById(std::int32_t id, std::int32_t& type) override;
  std::int32_t EvalExpressionWithArgs(const CByteArray& code, float& value, const COleVariant* args,
                                      int argCount) override;

private:
  CCenterData& m_centre;
  const CScriptEngine& m_engine;
};
