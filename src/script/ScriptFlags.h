// The script exit flag: 1 asks every running script to stop at its next word
// (the run ends with 7). The run scheduler sets and clears it; the engine
// reads it before every word.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<std::uint8_t> g_bStopScripts;

inline bool ScriptsStopRequested() { return g_bStopScripts.load(std::memory_order_relaxed) == 1; }
