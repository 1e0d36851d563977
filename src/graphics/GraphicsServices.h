// The run's data centre and bytecode engine as the graphic objects reach
// them (event handlers and connections). The shell sets both at run start
// and clears them at run stop; null means there is no run.
#pragma once

class CCenterData;
class CScriptEngine;

CCenterData* GetGraphicsCenterData();
void SetGraphicsCenterData(CCenterData* pCentre);
const CScriptEngine* GetGraphicsScriptEngine();
void SetGraphicsScriptEngine(const CScriptEngine* pEngine);
