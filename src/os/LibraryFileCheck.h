// Whether a shared-object file holds all that its own headers say it holds,
// checked before the file is opened as a library.
//
// The loader maps a shared object's segments as its program headers give
// them; pages of a mapping that lie past the end of a file cut short (a
// write cut off by a power cut) cannot be read, and the first touch of one
// ends the process with SIGBUS. So a library file is refused when it is
// shorter than its ELF header, or when its program header table, its
// section header table or one of its segments reaches past its end. Only a
// file of this machine's ELF class and byte order is looked into; any other
// file is left to the loader, which refuses what it cannot load.
#pragma once

#include <string>

enum class LibraryFileCheck {
  notChecked,  // not an ELF file of this machine, or not readable: the loader decides
  whole,       // everything its headers name lies inside the file
  cutShort,    // shorter than its headers say: never to be loaded
};

// Checks the file at the POSIX path. For cutShort, `why` tells how far the
// headers reach and how long the file is.
LibraryFileCheck CheckLibraryFile(const std::string& nativePath, std::string& why);
