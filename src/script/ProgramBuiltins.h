// The built-ins through which scripts act on other programs: typing keys
// into the focused window of the runtime (51 SendKeys), starting a program
// (52 Exec) and closing the program that owns a window with a given title,
// first politely and then by force (123 CloseProgram).
#pragma once

#include <cstdint>

class CBuiltinTable;
class CString;
class ISystemServices;

// With `services` null the built-ins use the installed system services at
// each call; otherwise `services`, which must outlive the table.
void RegisterProgramBuiltins(CBuiltinTable& table, ISystemServices* services = nullptr);

// The time-out of CloseProgram: seconds x 1000 ms, at most 60,000 and at
// least 50.
std::uint32_t CloseProgramTimeout(std::int32_t seconds);
// CloseProgram itself: 0.0 when the program ended by itself within the time,
// 1.0 otherwise (no such window, a refusal, or a forced end).
float CloseProgram(const CString& title, std::int32_t seconds, ISystemServices& services);
