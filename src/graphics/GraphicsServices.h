// The run as the graphic objects reach it: through the run context of their
// document, handed in by the shell. A run is on while the context carries
// the run's engine; the data centre is the context's, reached here only
// while a run is on. A null context is no run.
#pragma once

class CCenterData;
class CScriptEngine;
class IAutomationStrategies;
class IPopupInput;
struct CRunContext;

// The run's engine, or null when no run is on.
const CScriptEngine* GetRunEngine(const CRunContext* run);
// True from the run's start to its stop.
bool IsRunOn(const CRunContext* run);
// The run's data centre while a run is on, else null.
CCenterData* GetRunCenterData(const CRunContext* run);
// The run's strategies, or null.
IAutomationStrategies* GetRunStrategies(const CRunContext* run);
// The run's pop-up keyboard and keypad; the widgets' built-in ones without
// a context or without one in it.
IPopupInput& GetRunPopupInput(const CRunContext* run);
