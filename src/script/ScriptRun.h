// What one run of the engine owns and lends to built-ins and methods.
#pragma once

#include <memory>
#include <vector>

#include "os/Collections.h"
#include "os/CString.h"

class CFileFind;
class CScriptStack;
class CScriptTemps;

// An object a built-in makes for the rest of the run (the ini-file objects of
// the ini built-ins); destroyed through its virtual destructor when the run
// ends.
class CScriptRunObject {
public:
  virtual ~CScriptRunObject() = default;
};

// The run loop's resources: empty when a run starts, released on every exit
// of the run (the destructor closes every search and destroys every run
// object). Most runs use none of the lists: they are made at their first use,
// so that a run that needs none of them costs nothing to set up or end.
class CScriptRunResources {
public:
  // Inline: a run that uses no list makes and ends its resources with a few
  // stores and tests.
  CScriptRunResources() = default;
  ~CScriptRunResources() { Release(); }
  CScriptRunResources(const CScriptRunResources&) = delete;
  CScriptRunResources& operator=(const CScriptRunResources&) = delete;

  // File searches that built-ins leave open for the run.
  std::vector<std::unique_ptr<CFileFind>>& SearchHandles();
  // Objects made for the run, with the name list kept at the same indexes.
  std::vector<std::unique_ptr<CScriptRunObject>>& RunObjects();
  CStringArray& Names();

  // The argument-text slot of the argument-taking run: the text of the last
  // text argument pushed. The texts stay owned here until the run ends, so a
  // cell that still holds one never dangles.
  CString* AddArgumentText(const CString& text);
  CString* GetArgumentText() const { return m_argumentSlot; }
  void ClearArgumentText() { m_argumentSlot = nullptr; }

  // Closes the searches, destroys the run objects, empties every list.
  void Release() {
    m_argumentSlot = nullptr;
    if (m_lists) ReleaseLists();
    if (!m_objectPath.IsEmpty()) m_objectPath.RemoveAll();
  }

  // The byte array the object opcodes read their reference into.
  CByteArray& ObjectPath() { return m_objectPath; }

private:
  struct Lists;
  // Deletes the lists where their type is complete (ScriptRun.cpp).
  struct ListsDeleter {
    void operator()(Lists* lists) const;
  };
  Lists& GetLists();
  void ReleaseLists();

  std::unique_ptr<Lists, ListsDeleter> m_lists;
  CString* m_argumentSlot = nullptr;
  CByteArray m_objectPath;
};

// One run as built-ins and object-model methods see it.
struct CScriptFrame {
  CScriptStack& stack;
  CScriptTemps& temps;
  CScriptRunResources& resources;
  bool uiThread;
};
