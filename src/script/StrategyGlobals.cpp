// The run's strategy globals, defined in one place so that they are built in
// this order and destroyed in the reverse one: the blocks (whose timers and
// counters leave their lists when destroyed) go before the lists.
#include "script/StgyTickList.h"
#include "script/StrategyBlock.h"
#include "script/StrategyBlocks.h"

CStgyTickList g_TimerFuncs;
CStgyTickList g_CounterFuncs;
CStrategyBlocks g_StrategyBlocks;
