// Text helpers shared by the engine and the text built-ins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The longest leading decimal number of a text, as the C library reads it:
// leading white space skipped, then an optional sign, digits with an optional
// point, and an exponent when digits follow it. 0.0 when there is none.
// Independent of the process locale; no hexadecimal, infinity or NaN forms.
double ParseDecimalPrefix(const char* text);

// An integer in the given base (8 or 16) as scanf's "%o" and "%x" read it:
// leading white space, an optional sign, for base 16 an optional "0x"
// prefix, then digits up to the first other character. The value wraps
// modulo 2^32; 0 when no digit is read.
std::int32_t ParseUnsignedPrefix(const char* text, int base);

// Double-byte characters of GBK text: a lead byte (0x81..0xFE) and the byte
// after it form one character; every other byte is a character of its own.
// Byte offset of the end of the first `count` characters of s[0, end).
std::size_t GbkCharsToBytes(const std::string& s, std::size_t end, std::size_t count);
// Number of characters of s[0, end).
std::size_t GbkCharCount(const std::string& s, std::size_t end);
