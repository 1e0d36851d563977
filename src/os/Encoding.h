// Conversion between the runtime's GBK (code page 936) bytes and UTF-8, and
// from GBK to the code points that text is drawn in. Used only at the edges:
// drawing text, file names on disk, the terminal.
#pragma once

#include <string>

class CString;

// GBK bytes to UTF-8. Bytes that do not decode become U+FFFD.
std::string GbkToUtf8(const std::string& gbk);
// UTF-8 to GBK bytes. Characters GBK cannot hold become '?'.
std::string Utf8ToGbk(const std::string& utf8);

// The same for CString: a UTF-8 literal of the system's own texts turned
// into the GBK bytes that project data is compared with.
CString GbkFromUtf8(const char* utf8);
std::string Utf8FromGbk(const CString& gbk);

// GBK bytes to UTF-32 code points, one per character; bytes that form no
// GBK character become U+FFFD. `out` is reused (no allocation once large
// enough).
void DecodeGbkText(const char* gbk, int length, std::u32string& out);
