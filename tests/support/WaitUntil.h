// A bounded wait for a condition another thread makes true, for tests that
// watch a thread, a process or a socket. Header only.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// True once the condition holds, false when the time passed first. The
// ceiling is far above the normal time, for a busy or instrumented machine.
inline bool WaitUntil(const std::function<bool()>& condition, int limitMs = 30000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
