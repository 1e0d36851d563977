// The single-instance lock file of the program directory. The running
// runtime holds an exclusive lock on it for its whole life, so that a second
// runtime started in the same directory ends at once; the host link never
// writes, replaces or deletes it.
#pragma once

constexpr const char* kInstanceLockFileName = "VEXOCE_1.2.lock";
