/*
 * Gives each text its own heap object, so pointers handed out stay valid while the list grows or
 * drops other entries.
 */
#include "script/ScriptTemps.h"

namespace {
constexpr size_t kBlockSize = 10;
}

CString* CScriptTemps::New() { return New(CString()); }

CString* CScriptTemps::New(const CString& text) {
  // Reserved with the first text, so a run that makes none allocates no list storage here.
  if (m_texts.capacity() == 0) m_texts.reserve(kBlockSize);
  m_texts.push_back(std::make_unique<CString>(text));
  return m_texts.back().get();
}

bool CScriptTemps::Contains(const CString* text) const {
  for (const auto& t : m_texts) {
    if (t.get() == text) return true;
  }
  return false;
}

bool CScriptTemps::Delete(CString* text) {
  if (!text) return false;
  // The text stored is most often the one made last: search from the end.
  for (size_t i = m_texts.size(); i-- > 0;) {
    if (m_texts[i].get() == text) {
      m_texts.erase(m_texts.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}
