// The run as the graphic objects reach it: through the run context of their
// document, handed in by the shell. A run is on while the context carries
// the run's engine; the data centre is the program's one (rtdb's accessor),
// reached here only while a run is on. A null context is no run.
#pragma once

class CCenterData;
class CScriptEngine;
struct CRunContext;

// The run's engine, or null when no run is on.
const CScriptEngine* GetRunEngine(const CRunContext* run);
// True from the run's start to its stop.
bool IsRunOn(const CRunContext* run);
// The program's data centre while a run is on, else null.
CCenterData* GetRunCenterData(const CRunContext* run);
