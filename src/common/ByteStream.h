// CByteStream: the binary serialisation buffer behind every project entry,
// container directory, stored record and host-link payload. A growable byte
// buffer with a position and a mode; values go in and out at the position in
// fixed little-endian encodings with no framing, tags or alignment.
//
// Writing mode (1): the buffer grows on demand (by 16534 bytes at a time, or
// exactly to the need when that is larger), so writes never fail and reading
// past the end yields zero bytes and lengthens the buffer. Reading mode (0):
// the buffer never grows and an operation that needs more bytes than remain
// fails without moving the position or touching its destination.
//
// Streams are built with mode 1. A parser writes the stored bytes, calls
// Finish (which rewinds) and switches to mode 0 before reading.
#pragma once

#include <cstdint>

#include "os/Collections.h"

class CString;
class COleDateTime;
struct LOGFONT;

class CByteStream {
public:
  static constexpr std::int32_t kGrowBy = 16534;

  explicit CByteStream(std::int32_t mode = 1);
  virtual ~CByteStream();

  CByteStream(const CByteStream&) = delete;
  CByteStream& operator=(const CByteStream&) = delete;

  void SetMode(std::int32_t mode) { m_mode = mode; }
  bool IsStoring() const { return m_mode == 1; }

  // Makes room for n bytes at the position (writing mode) or tells whether n
  // bytes remain (reading mode). A negative n is refused.
  bool Reserve(std::int32_t n);

  bool Write(const void* data, std::int32_t n);
  bool Read(void* dest, std::int32_t n);

  bool WriteByte(BYTE value);
  bool ReadByte(BYTE& value);
  bool WriteWord(std::uint16_t value);
  bool ReadWord(std::uint16_t& value);
  bool WriteInt32(std::int32_t value);
  bool ReadInt32(std::int32_t& value);
  bool ReadInt32(std::uint32_t& value);

  // int32 byte count (up to the text's first zero byte), then the bytes.
  bool WriteString(const CString& text);
  // The stored count, then that many bytes; the text ends at the first zero
  // byte among them. A count that is negative or larger than what remains
  // yields an empty text and leaves the position just after the count.
  void ReadString(CString& text);
  // The same form read strictly, for loaders that refuse damaged records: a
  // count that is negative or larger than what remains answers false and
  // leaves the text as it was.
  bool ReadStringChecked(CString& text);

  // Reading mode: true when `count` items of at least `itemBytes` bytes each
  // can still be read; a negative count, or one whose bytes overflow, is
  // refused. Loaders ask it before they allocate for a stored count.
  bool CountFits(std::int64_t count, std::int32_t itemBytes);

  // Six int32: year, month, day, hour, minute, second.
  void WriteTime(const COleDateTime& time);
  // The out time is invalid when the six numbers are no valid date and time
  // or when not all six could be read.
  void ReadTime(COleDateTime& time);

  // The 60-byte font record as it lies in memory.
  bool WriteLogFont(const LOGFONT& font);
  bool ReadLogFont(LOGFONT& font);

  // The array's bytes with no length in front.
  bool WriteBytes(const CByteArray& bytes);
  // Fills the whole (already sized) array from the stream.
  bool ReadBytes(CByteArray& bytes);

  std::int32_t GetPosition() const { return m_position; }

  // Cuts the buffer to the position (when it is not 0) and rewinds.
  CByteStream& Finish();

  // The buffer, or null when it is empty.
  CByteArray* GetDataOrNull() { return m_buffer.IsEmpty() ? nullptr : &m_buffer; }
  const CByteArray* GetDataOrNull() const { return m_buffer.IsEmpty() ? nullptr : &m_buffer; }

private:
  std::int32_t Size() const { return m_buffer.GetSize(); }
  std::int32_t Remaining() const { return Size() - m_position; }

  CByteArray m_buffer;
  std::int32_t m_position = 0;
  std::int32_t m_mode = 1;
};
