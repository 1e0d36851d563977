// Strict readers of the device stream forms' arrays: a count is refused
// when it is negative or more than the bytes left can hold (texts are read
// with CByteStream::ReadStringChecked); on failure the destination is left
// as it was.
#pragma once

#include <cstdint>
#include <vector>

class CByteStream;
class CString;

// An int32 count, then that many int32 values / float bit patterns.
bool ReadStreamInts(CByteStream& stream, std::vector<std::int32_t>& values);
bool ReadStreamFloats(CByteStream& stream, std::vector<float>& values);
bool ReadStreamFloat(CByteStream& stream, float& value);
// An int32 count, then that many texts.
bool ReadStreamTexts(CByteStream& stream, std::vector<CString>& texts);
void WriteStreamTexts(CByteStream& stream, const std::vector<CString>& texts);

void WriteStreamInts(CByteStream& stream, const std::vector<std::int32_t>& values);
void WriteStreamFloats(CByteStream& stream, const std::vector<float>& values);
void WriteStreamFloat(CByteStream& stream, float value);
