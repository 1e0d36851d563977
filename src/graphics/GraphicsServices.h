// The run as the graphic objects reach it (event handlers and connections).
// The shell installs the run's bytecode engine at run start and clears it at
// run stop: a run is on exactly while the engine is installed. The data
// centre is the program's one (rtdb's accessor), reached here only while a
// run is on.
#pragma once

class CCenterData;
class CScriptEngine;

// True from the run's start to its stop.
bool IsGraphicsRunOn();
// The program's data centre while a run is on, else null.
CCenterData* GetRunCenterData();
const CScriptEngine* GetGraphicsScriptEngine();
void SetGraphicsScriptEngine(const CScriptEngine* pEngine);
