// A fresh folder under /tmp for one test, removed with all it holds when the
// object goes. Header only: it needs nothing but the standard library and
// POSIX, so every test program may use it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class ScopedTempDir {
public:
  // The folder is named /tmp/<prefix>XXXXXX; a folder that cannot be made
  // throws, which fails the test that asked for it.
  explicit ScopedTempDir(const std::string& prefix = "vexo-test-") {
    std::string pattern = "/tmp/" + prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a temporary folder from " + pattern);
    }
    m_path = pattern;
  }
  ~ScopedTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  // The folder as text, for the tests that join paths by hand.
  std::string String() const { return m_path.string(); }
  // A file (or folder) inside, by its relative name.
  std::filesystem::path File(const std::string& name) const { return m_path / name; }

private:
  std::filesystem::path m_path;
};
