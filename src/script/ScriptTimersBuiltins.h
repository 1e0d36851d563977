// The timer built-ins of the scripts (67-77) over the script timers.
#pragma once

class CBuiltinTable;
class CScriptTimers;

// `timers` must outlive the table.
void RegisterScriptTimerBuiltins(CBuiltinTable& table, CScriptTimers& timers);
