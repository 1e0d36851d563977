// A run as the graphic objects see it, for the life of the scope: the data
// centre published as the program's and the engine installed for the
// objects. Both are put back as they were at the end.
#pragma once

#include "graphics/GraphicsServices.h"
#include "rtdb/CenterData.h"

class ScopedGraphicsRun {
public:
  ScopedGraphicsRun(CCenterData& centre, const CScriptEngine& engine)
      : m_pPreviousCentre(GetCenterData()), m_pPreviousEngine(GetGraphicsScriptEngine()) {
    SetCenterData(&centre);
    SetGraphicsScriptEngine(&engine);
  }
  ~ScopedGraphicsRun() {
    SetGraphicsScriptEngine(m_pPreviousEngine);
    SetCenterData(m_pPreviousCentre);
  }
  ScopedGraphicsRun(const ScopedGraphicsRun&) = delete;
  ScopedGraphicsRun& operator=(const ScopedGraphicsRun&) = delete;

  // Ends the run for the objects early (the data centre stays published).
  static void End() { SetGraphicsScriptEngine(nullptr); }

private:
  CCenterData* m_pPreviousCentre;
  const CScriptEngine* m_pPreviousEngine;
};
