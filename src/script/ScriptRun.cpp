/*
 * Makes a run's four lists together when any of them is first asked for, and empties them in a
 * fixed order: searches, run objects, names, argument texts.
 */
#include "script/ScriptRun.h"

#include "os/FileSystem.h"

struct CScriptRunResources::Lists {
  std::vector<std::unique_ptr<CFileFind>> searches;
  std::vector<std::unique_ptr<CScriptRunObject>> objects;
  CStringArray names;
  std::vector<std::unique_ptr<CString>> argumentTexts;
};

void CScriptRunResources::ListsDeleter::operator()(Lists* lists) const { delete lists; }

CScriptRunResources::Lists& CScriptRunResources::GetLists() {
  if (!m_lists) m_lists.reset(new Lists());
  return *m_lists;
}

std::vector<std::unique_ptr<CFileFind>>& CScriptRunResources::SearchHandles() { return GetLists().searches; }

std::vector<std::unique_ptr<CScriptRunObject>>& CScriptRunResources::RunObjects() { return GetLists().objects; }

CStringArray& CScriptRunResources::Names() { return GetLists().names; }

CString* CScriptRunResources::AddArgumentText(const CString& text) {
  Lists& lists = GetLists();
  lists.argumentTexts.push_back(std::make_unique<CString>(text));
  // Each text has its own heap allocation, so this pointer stays good when the vector grows.
  m_argumentSlot = lists.argumentTexts.back().get();
  return m_argumentSlot;
}

void CScriptRunResources::ReleaseLists() {
  // Release calls this only when m_lists is set; the emptied Lists stays allocated for reuse.
  Lists& lists = *m_lists;
  for (auto& search : lists.searches) {
    if (search) search->Close();
  }
  lists.searches.clear();
  // Destroy the run objects last made first, as a stack of resources.
  while (!lists.objects.empty()) lists.objects.pop_back();
  lists.names.RemoveAll();
  // A stack cell still holding one of these texts dangles from here on.
  lists.argumentTexts.clear();
}
