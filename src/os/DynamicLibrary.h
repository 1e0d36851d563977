// A loaded shared object: opened by a system path ("\" separators, GBK),
// searched for exported symbols, closed by the destructor.
#pragma once

#include <string>

class CString;

class CDynamicLibrary {
public:
  CDynamicLibrary() = default;
  ~CDynamicLibrary();
  CDynamicLibrary(const CDynamicLibrary&) = delete;
  CDynamicLibrary& operator=(const CDynamicLibrary&) = delete;
  CDynamicLibrary(CDynamicLibrary&& other) noexcept;
  CDynamicLibrary& operator=(CDynamicLibrary&& other) noexcept;

  // Loads the library (each load raises its reference count); false when it
  // cannot be loaded, with the loader's message in LastError. A file shorter
  // than its own headers say is refused before the loader sees it
  // (LibraryFileCheck.h): WasCutShort then tells so and LastError how far
  // its headers reach.
  bool Load(const CString& path);
  bool WasCutShort() const { return m_cutShort; }
  bool IsLoaded() const { return m_handle != nullptr; }
  // The address of an exported symbol, or null.
  void* Symbol(const char* name) const;
  void Free();
  const std::string& LastError() const { return m_error; }

private:
  void* m_handle = nullptr;
  std::string m_error;
  bool m_cutShort = false;
};
