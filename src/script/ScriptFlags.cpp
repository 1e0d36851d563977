/*
 * Defines the process-wide stop flag, initially 0: no stop requested.
 */
#include "script/ScriptFlags.h"

std::atomic<std::uint8_t> g_bStopScripts{0};
