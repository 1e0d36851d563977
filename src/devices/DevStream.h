// Strict readers of the device stream forms: an array count is refused
// when it is negative or more than the bytes left can hold, a text length
// likewise; on failure the destination is left as it was.
#pragma once

#include <cstdint>
#include <vector>

class CByteStream;
class CString;

// An int32 length, then the bytes; the text ends at the first zero byte.
bool ReadStreamText(CByteStream& stream, CString& text);
// An int32 count, then that many int32 values / float bit patterns.
bool ReadStreamInts(CByteStream& stream, std::vector<std::int32_t>& values);
bool ReadStreamFloats(CByteStream& stream, std::vector<float>& values);
// True when count elements of at least minBytes each can still be read.
bool StreamCountFits(CByteStream& stream, std::int32_t count, std::int32_t minBytes);
bool ReadStreamFloat(CByteStream& stream, float& value);

void WriteStreamInts(CByteStream& stream, const std::vector<std::int32_t>& values);
void WriteStreamFloats(CByteStream& stream, const std::vector<float>& values);
void WriteStreamFloat(CByteStream& stream, float value);
