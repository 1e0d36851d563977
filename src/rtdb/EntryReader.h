// Strict reads of project entries in the byte-stream form: every read
// either delivers its whole value or fails and leaves the output alone, and
// a text whose stored length is negative or runs past the end is a failed
// read (the entry is short or damaged), not an empty text.
#pragma once

#include <cstdint>

class CByteArray;
class CByteStream;
class CString;

namespace rtdb {

// A stream in reading mode over a copy of the bytes.
void OpenForReading(CByteStream& stream, const CByteArray& bytes);
// Bytes of a reading stream not read yet.
std::int64_t BytesLeft(const CByteStream& stream);

bool ReadText(CByteStream& stream, CString& text);
bool ReadF32(CByteStream& stream, float& value);
// Reads and drops `count` int32 values.
bool SkipInt32(CByteStream& stream, int count);

// Hexadecimal text to bytes: two characters per byte (a final odd
// character is ignored); each pair is trimmed of blanks and read as a
// hexadecimal number up to its first other character (none: 0).
void HexTextToBytes(const CString& text, CByteArray& out);

}  // namespace rtdb
