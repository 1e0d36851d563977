// A run as the graphic objects see it, for the life of the scope: the data
// centre published as the program's, and a run context carrying it and the
// engine,
// handed to the objects through a document of no objects and no view. The
// published centre is put back as it was at the end.
#pragma once

#include "graphics/DrawObj.h"
#include "graphics/RunContext.h"
#include "rtdb/CenterData.h"

class ScopedGraphicsRun final : public IDrawDocument {
public:
  ScopedGraphicsRun(CCenterData& centre, const CScriptEngine& engine) : m_pPreviousCentre(GetCenterData()) {
    SetCenterData(&centre);
    context.pEngine = &engine;
    context.pCenterData = &centre;
  }
  ~ScopedGraphicsRun() override { SetCenterData(m_pPreviousCentre); }
  ScopedGraphicsRun(const ScopedGraphicsRun&) = delete;
  ScopedGraphicsRun& operator=(const ScopedGraphicsRun&) = delete;

  std::int32_t GetDrawObjectCount() const override { return 0; }
  CDrawObj* GetDrawObjectAt(std::int32_t) const override { return nullptr; }
  CDrawView* GetDrawView() const override { return nullptr; }
  const CRunContext* GetRunContext() const override { return &context; }

  // Gives an object without a document this one, and so the run.
  void Join(CDrawObj& obj) {
    if (obj.m_pDocument == nullptr) obj.m_pDocument = this;
  }
  // Ends the run for the objects early (the data centre stays published).
  void End() { context.pEngine = nullptr; }

  CRunContext context;

private:
  CCenterData* m_pPreviousCentre;
};
