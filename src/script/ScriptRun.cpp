#include "script/ScriptRun.h"

#include "os/FileSystem.h"

CScriptRunResources::CScriptRunResources() = default;

CScriptRunResources::~CScriptRunResources() { Release(); }

CString* CScriptRunResources::AddArgumentText(const CString& text) {
  m_argumentTexts.push_back(std::make_unique<CString>(text));
  m_argumentSlot = m_argumentTexts.back().get();
  return m_argumentSlot;
}

void CScriptRunResources::ReleaseAll() {
  for (auto& search : m_searches) {
    if (search) search->Close();
  }
  m_searches.clear();
  // Destroy the run objects last made first, as a stack of resources.
  while (!m_objects.empty()) m_objects.pop_back();
  m_names.RemoveAll();
  m_argumentTexts.clear();
  m_objectPath.RemoveAll();
}
