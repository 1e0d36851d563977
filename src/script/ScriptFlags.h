// The script exit flag: 1 asks every running script to stop (the run ends
// with 7). The run scheduler sets and clears it; the engine reads it when a
// run starts, at every backward jump and after every call, store, wait or
// method, so that a run stops within a straight stretch of its own words.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<std::uint8_t> g_bStopScripts;

inline bool ScriptsStopRequested() { return g_bStopScripts.load(std::memory_order_relaxed) == 1; }
