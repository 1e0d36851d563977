// PNG output of a surface: window snapshots, the print spool and test
// artefacts. The surface's 0x00RRGGBB pixels become an 8-bit RGB image
// without alpha.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CSurface;

// Writes the surface to the file at the POSIX path `path`, replacing it.
// Returns false when the surface is empty or the file cannot be written;
// `error`, when given, then receives the reason.
bool WriteSurfacePng(const CSurface& surface, const std::string& path, std::string* error = nullptr);

// Encodes the surface as PNG bytes into `out` (replacing its contents).
bool EncodeSurfacePng(const CSurface& surface, std::vector<std::uint8_t>& out, std::string* error = nullptr);
