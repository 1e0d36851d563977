// The table of external library functions that scripts call by one name,
// "library:function". Each name is resolved once: its function address, or
// the fact that it cannot be resolved, is cached until the table is cleared.
// Libraries are looked for only inside the program directory.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CDynamicLibrary;
class CString;

// A callable function: two pointer-sized arguments (an address and a count
// fit), a 32-bit result.
using DllFunction = std::int32_t (*)(std::intptr_t, std::intptr_t);

class CDllFuncTable {
public:
  static constexpr std::int32_t kEmptyName = -1;
  static constexpr std::int32_t kUnresolved = -2;

  CDllFuncTable();
  ~CDllFuncTable();
  CDllFuncTable(const CDllFuncTable&) = delete;
  CDllFuncTable& operator=(const CDllFuncTable&) = delete;

  // Trims the name in place and calls its function: its result, -1 for an
  // empty name, -2 for a name that cannot be resolved.
  std::int32_t Call(CString& name, std::intptr_t a, std::intptr_t b);
  // Empties the caches; loaded libraries stay loaded.
  void Clear();
  // Frees every library, then empties the caches.
  void FreeAll();

  // How often a library load was tried (a test seam for the cache).
  int LoadAttempts() const;

  // The library file a name's library part stands for, inside the program
  // directory; empty when the name would leave it (a ".." component, a
  // drive or root outside it). ".dll" names the shared object ".so".
  static CString LibraryPath(const CString& library);

private:
  void Resolve(const std::string& name);

  mutable std::mutex m_lock;
  std::map<std::string, bool> m_failed;
  std::map<std::string, DllFunction> m_functions;
  std::map<std::string, std::unique_ptr<CDynamicLibrary>> m_libraries;
  std::vector<std::unique_ptr<CDynamicLibrary>> m_kept;  // still loaded after Clear
  int m_loadAttempts = 0;
};
