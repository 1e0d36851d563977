/*
 * Compares the byte ranges that an ELF file's headers name with the length fstat reports.
 * CheckLibraryFile opens the file, reads the header, then tests the program header table and the
 * section header table before CheckSegments reads the program headers. That order matters, because
 * the table must be known to lie inside the file before it is read. The first range that does not
 * fit ends the check, and only then is `why` written.
 */
#include "os/LibraryFileCheck.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// One open descriptor, closed when it goes.
class ScopedDescriptor {
public:
  explicit ScopedDescriptor(int fd) : m_fd(fd) {}
  ~ScopedDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  ScopedDescriptor(const ScopedDescriptor&) = delete;
  ScopedDescriptor& operator=(const ScopedDescriptor&) = delete;
  int Get() const { return m_fd; }

private:
  int m_fd;
};

// Loops because pread may return fewer bytes than asked. End of file counts as failure, so true
// means that all `count` bytes were filled.
bool ReadAt(int fd, std::uint64_t offset, void* out, std::size_t count) {
  auto* p = static_cast<char*>(out);
  while (count > 0) {
    const ssize_t r = ::pread(fd, p, count, static_cast<off_t>(offset));
    if (r <= 0) return false;
    p += r;
    offset += static_cast<std::uint64_t>(r);
    count -= static_cast<std::size_t>(r);
  }
  return true;
}

// Whether `count` bytes from `offset` lie inside a file of `size` bytes
// (without overflow).
bool Inside(std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
  // The first test keeps `size - offset` from wrapping. With size 100, offset 90 and count 20, 20
  // <= 10 fails; adding offset and count instead could overflow for huge header values.
  return offset <= size && count <= size - offset;
}

std::string Reach(const char* what, std::uint64_t offset, std::uint64_t count, std::uint64_t size) {
  return std::string(what) + " reaches to byte " + std::to_string(offset + count) + ", but the file holds only " +
         std::to_string(size) + " bytes";
}

LibraryFileCheck CutShort(std::string& why, std::string text) {
  why = std::move(text);
  return LibraryFileCheck::cutShort;
}

constexpr unsigned char kNativeClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kNativeData = ELFDATA2LSB;
#else
constexpr unsigned char kNativeData = ELFDATA2MSB;
#endif

// The program headers' segments, each inside the file.
LibraryFileCheck CheckSegments(int fd, const ElfW(Ehdr)& header, std::uint64_t size, std::string& why) {
  // The table is read straight into an array of Phdr, so entries of another size would be misread.
  if (header.e_phentsize != sizeof(ElfW(Phdr))) return LibraryFileCheck::notChecked;
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!segments.empty() &&
      !ReadAt(fd, header.e_phoff, segments.data(), segments.size() * sizeof(ElfW(Phdr)))) {
    return LibraryFileCheck::notChecked;
  }
  for (const ElfW(Phdr)& segment : segments) {
    // A segment without file bytes, such as pure zero-filled data, takes nothing from the file, so
    // its offset does not matter.
    if (segment.p_filesz == 0 || Inside(segment.p_offset, segment.p_filesz, size)) continue;
    return CutShort(why, Reach("a segment", segment.p_offset, segment.p_filesz, size));
  }
  return LibraryFileCheck::whole;
}

}  // namespace

LibraryFileCheck CheckLibraryFile(const std::string& nativePath, std::string& why) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before fstat can turn
  // it away.
  const ScopedDescriptor file(::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return LibraryFileCheck::notChecked;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  ElfW(Ehdr) header;
  std::memset(&header, 0, sizeof header);
  const std::size_t held = size < sizeof header ? static_cast<std::size_t>(size) : sizeof header;
  if (held > 0 && !ReadAt(file.Get(), 0, &header, held)) return LibraryFileCheck::notChecked;
  // An empty file, or one that ends inside the header of an ELF file.
  if (held < sizeof header) {
    // Only the bytes present are compared, at most the four of the magic. An empty file compares
    // equal and so counts as cut short, while a 10-byte text file is notChecked.
    if (std::memcmp(header.e_ident, ELFMAG, held < SELFMAG ? held : SELFMAG) != 0) {
      return LibraryFileCheck::notChecked;
    }
    return CutShort(why, "the file holds only " + std::to_string(size) + " bytes, fewer than the " +
                             std::to_string(sizeof header) + " of a library's header");
  }
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != kNativeClass ||
      header.e_ident[EI_DATA] != kNativeData) {
    return LibraryFileCheck::notChecked;
  }
  // Widened to 64 bits first, since two 16-bit factors can give a product too large for int.
  const std::uint64_t programTable = std::uint64_t{header.e_phnum} * header.e_phentsize;
  if (!Inside(header.e_phoff, programTable, size)) {
    return CutShort(why, Reach("the program header table", header.e_phoff, programTable, size));
  }
  // With more sections than the header can count, the count is in the first
  // section header: that one must be there.
  const std::uint64_t sectionTable =
      std::uint64_t{header.e_shnum == 0 ? 1u : header.e_shnum} * header.e_shentsize;
  // An e_shoff of 0 means the file has no section header table, so there is nothing to test.
  if (header.e_shoff != 0 && !Inside(header.e_shoff, sectionTable, size)) {
    return CutShort(why, Reach("the section header table", header.e_shoff, sectionTable, size));
  }
  return CheckSegments(file.Get(), header, size, why);
}
