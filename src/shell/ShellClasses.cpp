/*
 * Runs the class registration of the graphics, controls, curves, tables and alarm display in turn,
 * then adds this folder's own archive records and returns the combined outcome.
 */
#include "shell/ShellClasses.h"

#include <cstdio>

#include "controls/CtrlSupport.h"
#include "curves/RegisterCurves.h"
#include "graphics/DrawFactory.h"
#include "os/ArchiveClass.h"
#include "shell/CtrlDocMenu.h"
#include "shell/SubWnd.h"
#include "tables/DrawAlm.h"
#include "tables/DrawGrid.h"

namespace {
// The records of this folder's classes that an archive creates by name.
const CRuntimeClass* const kShellRecords[] = {&CDrawSubWnd::kClass, &CMenuObj::kClass};
}  // namespace

bool RegisterRuntimeClasses() {
  bool ok = RegisterGraphicClasses();
  // The call stands left of &&, so it runs even after an earlier refusal; with ok first, one
  // failure would skip the remaining registrations and their reports.
  ok = RegisterControlClasses() && ok;
  ok = RegisterCurveClasses() && ok;
  ok = RegisterTableControls() && ok;
  ok = RegisterAlarmDisplay() && ok;
  const CRuntimeClass* failed = nullptr;
  if (!AddRuntimeClasses(kShellRecords, sizeof kShellRecords / sizeof kShellRecords[0], &failed)) {
    std::fprintf(stderr, "vexo_runtime: the class %s is refused: its name is taken by another class\n",
                 failed != nullptr && failed->m_lpszClassName != nullptr ? failed->m_lpszClassName : "(none)");
    ok = false;
  }
  return ok;
}
