/*
 * Checks that CheckLibraryFile notices a shared library that is shorter than its ELF headers
 * claim, and leaves alone what it cannot judge. ElfFile builds a minimal image in memory, Cases
 * changes one property at a time and pairs each image with the expected verdict, and the test
 * writes each image to disk and runs the check on it. For files that are cut short, the text
 * explaining the verdict is checked too.
 */
#include "os/LibraryFileCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/ScopedTempDir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the lowest byte first: value 3 with width 2 at offset 16 gives 03 00. The buffer grows
// with zeros as needed, so fields may be written in any order.
void Put(Bytes& b, size_t at, std::uint64_t value, int width) {
  if (b.size() < at + static_cast<size_t>(width)) b.resize(at + static_cast<size_t>(width), 0);
  for (int i = 0; i < width; ++i) b[at + static_cast<size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A 64-bit little-endian shared object's header, written field by field at
// the offsets of the ELF format, and its program headers of 56 bytes each.
struct ElfFile {
  std::uint8_t elfClass = 2;  // 64-bit
  std::uint64_t phoff = 64;
  std::uint64_t shoff = 0;
  std::uint16_t phnum = 1;
  std::uint16_t shnum = 0;
  struct Segment {
    std::uint32_t type;
    std::uint64_t offset;
    std::uint64_t filesz;
  };
  std::vector<Segment> segments{{1, 0, 120}};  // PT_LOAD of the file's 120 bytes
  // 120 is the header of 64 bytes plus one program header of 56.
  size_t size = 120;                           // bytes of the file

  Bytes Build() const {
    Bytes b = {0x7F, 'E', 'L', 'F', elfClass, 1, 1, 0};
    Put(b, 16, 3, 2);     // e_type: shared object
    Put(b, 18, 0x3E, 2);  // e_machine
    Put(b, 20, 1, 4);     // e_version
    Put(b, 32, phoff, 8);
    Put(b, 40, shoff, 8);
    Put(b, 52, 64, 2);  // e_ehsize
    Put(b, 54, 56, 2);  // e_phentsize
    Put(b, 56, phnum, 2);
    Put(b, 58, 64, 2);  // e_shentsize
    Put(b, 60, shnum, 2);
    for (size_t i = 0; i < segments.size(); ++i) {
      const size_t at = static_cast<size_t>(phoff) + i * 56;
      Put(b, at, segments[i].type, 4);
      Put(b, at + 8, segments[i].offset, 8);
      Put(b, at + 32, segments[i].filesz, 8);
      Put(b, at + 40, segments[i].filesz, 8);  // p_memsz
    }
    // Sets the final length last, cutting off or padding what was written above. The claims in the
    // headers therefore do not lengthen the file.
    b.resize(size, 0);
    return b;
  }
};

// whyHas is looked at for cutShort alone, so other cases leave it empty.
struct CheckCase {
  const char* name;
  Bytes bytes;
  LibraryFileCheck expect;
  const char* whyHas;  // a part of the reason given for cutShort
};

std::vector<CheckCase> Cases() {
  const ElfFile whole;
  ElfFile programTable;  // three program headers claimed, one there
  // The table would end at 64 + 3 * 56 = 232, beyond the 120 bytes present.
  programTable.phnum = 3;
  ElfFile sectionTable;  // two section headers at byte 100
  // The table would end at 100 + 2 * 64 = 228.
  sectionTable.shoff = 100;
  sectionTable.shnum = 2;
  ElfFile segment;  // a loaded segment of 4096 bytes at byte 64
  // The segment would end at 64 + 4096 = 4160.
  segment.segments = {{1, 64, 4096}};
  ElfFile noFileBytes;  // a segment far out with nothing in the file
  // An offset beyond the end does no harm when the segment takes 0 bytes from the file, so this
  // one counts as whole.
  noFileBytes.segments = {{1, 1u << 20, 0}};
  ElfFile otherClass = whole;
  otherClass.elfClass = 1;
  const Bytes wholeBytes = whole.Build();
  return {
      {"whole", wholeBytes, LibraryFileCheck::whole, ""},
      {"empty", {}, LibraryFileCheck::cutShort, "holds only 0 bytes"},
      {"ends inside its header", Bytes(wholeBytes.begin(), wholeBytes.begin() + 40), LibraryFileCheck::cutShort,
       "holds only 40 bytes"},
      {"program header table past the end", programTable.Build(), LibraryFileCheck::cutShort,
       "program header table reaches to byte 232"},
      {"section header table past the end", sectionTable.Build(), LibraryFileCheck::cutShort,
       "section header table reaches to byte 228"},
      {"segment past the end", segment.Build(), LibraryFileCheck::cutShort, "segment reaches to byte 4160"},
      {"segment without file bytes", noFileBytes.Build(), LibraryFileCheck::whole, ""},
      {"another ELF class: left to the loader", otherClass.Build(), LibraryFileCheck::notChecked, ""},
      {"not ELF", Bytes(200, 'M'), LibraryFileCheck::notChecked, ""},
  };
}

}  // namespace

TEST(LibraryFileCheck, RefusesFilesShorterThanTheirHeadersSay) {
  if (sizeof(void*) != 8 || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) GTEST_SKIP() << "the cases are 64-bit LE";
  ScopedTempDir dir("vexo-libcheck-");
  for (const CheckCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("lib.so").string();
    // Each case reuses the path, so truncation is needed to keep the tail of a longer earlier
    // image out. The temporary stream is closed at the end of the statement, before the check
    // reads the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    std::string why;
    EXPECT_EQ(CheckLibraryFile(path, why), c.expect);
    if (c.expect == LibraryFileCheck::cutShort) {
      EXPECT_NE(why.find(c.whyHas), std::string::npos) << why;
      // The reason must also name the real size, so a message shows both the claim and what is
      // there.
      EXPECT_NE(why.find("holds only " + std::to_string(c.bytes.size()) + " bytes"), std::string::npos) << why;
    }
  }
  std::string why;
  // A file that cannot be read as a library is notChecked rather than cutShort, which is kept for
  // files whose bytes prove it.
  EXPECT_EQ(CheckLibraryFile(dir.File("missing.so").string(), why), LibraryFileCheck::notChecked);
  EXPECT_EQ(CheckLibraryFile(dir.String(), why), LibraryFileCheck::notChecked) << "a folder";
}
