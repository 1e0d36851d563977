// Reading the strategy entry's values from a byte stream in reading mode.
//
// A value read past the end of the stream is 0 (an empty text or block), so a
// cut entry ends with empty remainders. A text or byte block whose length
// runs past the end is cut there: it reads as empty and the rest of the
// stream is consumed, so that no later value is taken from its bytes.
#pragma once

#include <cstdint>

class CByteArray;
class CByteStream;
class CString;

namespace stgy {

// 0 when fewer than 4 bytes are left; those bytes are then consumed, so
// that AtEnd is true after it.
std::int32_t ReadInt(CByteStream& stream);
// int32 length, then the bytes; the text ends at the first zero byte.
void ReadText(CByteStream& stream, CString& text);
// int32 length, then the bytes.
void ReadBlock(CByteStream& stream, CByteArray& block);
// True when a stream in reading mode has no byte left. Loaders stop making
// further elements of a list there: they would all be empty.
bool AtEnd(CByteStream& stream);

}  // namespace stgy
