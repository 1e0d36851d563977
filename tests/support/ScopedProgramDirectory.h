// A fresh temporary folder that is the program directory (where the runtime
// looks for its settings, disk files and drivers) for the object's lifetime;
// the folder goes with what it holds, and the program directory is the
// program file's folder again. Header only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "os/CString.h"
#include "os/Path.h"
#include "support/ScopedTempDir.h"

class ScopedProgramDirectory {
public:
  using Bytes = std::vector<std::uint8_t>;

  explicit ScopedProgramDirectory(const std::string& prefix = "vexo-progdir-") : m_dir(prefix) {
    SetProgramDirectoryForTests(ToSystemPath(m_dir.String()));
  }
  ~ScopedProgramDirectory() { SetProgramDirectoryForTests(CString()); }
  ScopedProgramDirectory(const ScopedProgramDirectory&) = delete;
  ScopedProgramDirectory& operator=(const ScopedProgramDirectory&) = delete;

  std::string Path() const { return m_dir.String(); }
  std::string File(const std::string& name) const { return m_dir.File(name).string(); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }
  // The file's size; 0 when it is not there.
  std::uintmax_t Size(const std::string& name) const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(File(name), ec);
    return ec ? 0 : size;
  }

  // The file's bytes; none when it is not there.
  Bytes Read(const std::string& name) const {
    const std::string text = ReadText(name);
    return Bytes(text.begin(), text.end());
  }
  std::string ReadText(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Writes the whole file, making the folders on its way.
  void Write(const std::string& name, const Bytes& bytes) const {
    WriteText(name, std::string(bytes.begin(), bytes.end()));
  }
  void WriteText(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
    std::ofstream(File(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  // Overwrites bytes of a file in place.
  void Patch(const std::string& name, size_t offset, const Bytes& bytes) const {
    std::fstream f(File(name), std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

private:
  ScopedTempDir m_dir;
};
