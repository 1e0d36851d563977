/*
 * Owns one dlopen handle and passes it on by move. Load releases the previous library, has the
 * file's length checked and only then calls the loader, leaving a message in m_error on failure.
 */
#include "os/DynamicLibrary.h"

#include <dlfcn.h>

#include <utility>

#include "os/CString.h"
#include "os/LibraryFileCheck.h"
#include "os/Path.h"

CDynamicLibrary::~CDynamicLibrary() { Free(); }

// Taking the handle out of the source keeps its destructor from closing the library a second time.
CDynamicLibrary::CDynamicLibrary(CDynamicLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)),
      m_error(std::move(other.m_error)),
      m_cutShort(std::exchange(other.m_cutShort, false)) {}

CDynamicLibrary& CDynamicLibrary::operator=(CDynamicLibrary&& other) noexcept {
  if (this != &other) {
    Free();
    m_handle = std::exchange(other.m_handle, nullptr);
    m_error = std::move(other.m_error);
    m_cutShort = std::exchange(other.m_cutShort, false);
  }
  return *this;
}

bool CDynamicLibrary::Load(const CString& path) {
  Free();
  const std::string native = ToNativePath(path);
  m_cutShort = CheckLibraryFile(native, m_error) == LibraryFileCheck::cutShort;
  if (m_cutShort) return false;
  // RTLD_NOW makes an unresolved function fail here, where it can be reported, instead of at its
  // first call.
  m_handle = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_handle) {
    const char* e = ::dlerror();
    m_error = e ? e : "dlopen failed";
    return false;
  }
  m_error.clear();
  return true;
}

void* CDynamicLibrary::Symbol(const char* name) const {
  if (!m_handle || !name) return nullptr;
  return ::dlsym(m_handle, name);
}

void CDynamicLibrary::Free() {
  if (m_handle) ::dlclose(m_handle);
  m_handle = nullptr;
}
