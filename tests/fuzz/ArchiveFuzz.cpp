// The archive forms: a user-window document, the control document or one
// graphic object of any class, chosen by the first byte (ArchiveLoader.h);
// what loads is drawn. A refused archive is fine; a crash, a hang, a
// sanitizer report or any other exception is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "gdi/FontTextRenderer.h"
#include "gdi/TextRenderer.h"
#include "os/MessageBox.h"
#include "shell/ShellClasses.h"
#include "shell/ArchiveLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool once = [] {
    SetMessageBoxBackend(nullptr);
    SetTextRenderer(GetFontTextRenderer());
    if (!RegisterRuntimeClasses()) {
      std::fprintf(stderr, "fuzz_archive: the classes could not be registered\n");
      std::abort();
    }
    return true;
  }();
  (void)once;
  archive_load::LoadArchiveInput(data, size);
  return 0;
}
