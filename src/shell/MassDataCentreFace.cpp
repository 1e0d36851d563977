/*
 * Forwards the mass storage's lookups to the data centre and its expressions to the script engine,
 * passing results back through the callers' references and holding no state beyond the two
 * references, whose objects must outlive it.
 */
#include "shell/MassDataCentreFace.h"

#include "os/Messages.h"
#include "rtdb/CenterData.h"
#include "script/ScriptEngine.h"

std::int32_t CMassDataCentreFace::FindDataIdAndType(const CString& name, std::int32_t& type) {
  return m_centre.FindDataIdAndType(name, type);
}

std::int32_t CMassDataCentreFace::GetGroupMembers(std::int32_t id, std::vector<std::int32_t>& memberIds) {
  return m_centre.GetGroupMembers(id, memberIds);
}

std::int32_t CMassDataCentreFace::GetNameById(std::int32_t id, CString& name) {
  return m_centre.GetNameById(id, name);
}

std::int32_t CMassDataCentreFace::GetTypeById(std::int32_t id, std::int32_t& type) {
  return static_cast<std::int32_t>(m_centre.GetTypeById(id, type));
}

std::int32_t CMassDataCentreFace::EvalExpressionWithArgs(const CByteArray& code, float& value,
                                                         const COleVariant* args, int argCount) {
  // The thread is checked on each call, since the engine is told whether it runs on the UI thread.
  return static_cast<std::int32_t>(m_engine.EvalExpressionWithArgs(code, value, IsUiThread(), args, argCount));
}
