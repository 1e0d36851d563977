// CScriptTemps: the list of temporary text objects of one run. Every text that
// comes into being during a run (string-mode opcodes, built-ins with a new
// text result) is made here; the run's owner frees them all when the run
// returns (Clear, or the destructor), on success and on failure alike.
#pragma once

#include <memory>
#include <vector>

#include "os/CString.h"

class CScriptTemps {
public:
  CScriptTemps() = default;
  ~CScriptTemps() = default;
  CScriptTemps(const CScriptTemps&) = delete;
  CScriptTemps& operator=(const CScriptTemps&) = delete;

  // A new text (empty, or a copy) owned by the list.
  CString* New();
  CString* New(const CString& text);

  bool Contains(const CString* text) const;
  // Takes the text out of the list and deletes it; false (and nothing
  // deleted) when the list does not hold it.
  bool Delete(CString* text);
  void Clear() { m_texts.clear(); }
  int GetCount() const { return static_cast<int>(m_texts.size()); }

private:
  std::vector<std::unique_ptr<CString>> m_texts;
};
