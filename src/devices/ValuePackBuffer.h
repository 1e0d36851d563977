// CValuePackBuffer: the flat run of typed values that the synchronisation
// protocols write and read back in the same order. The codes are not stored:
// writer and reader agree on the sequence. Values are little-endian:
//   code 1, 2, 3  a 32-bit signed integer from the first, second or third
//                 integer slot of the value cell (a 32-bit float travels
//                 through slot 3 as its four bytes)
//   code 4        an IEEE 754 double from the real slot
//   code 5        a 32-bit length n, then the n bytes of the text
// Writing grows the data in steps of 2048 bytes; the capacity beyond the
// position stays until the writer takes the first GetLength() bytes. A read
// that does not lie wholly inside the data fails with -1 and leaves the
// cell's slot unchanged.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "os/CString.h"
#include "os/Collections.h"

// The value cell the protocols hand to the buffer. The six list members are
// never filled by the system; they are kept so the record has its full form.
struct DevMsgRecord {
  std::int32_t nValue1 = 0;
  std::int32_t nValue2 = 0;
  std::int32_t nValue3 = 0;
  double dValue = 0.0;
  CString strValue;
  std::vector<std::int32_t> intList1;
  std::vector<std::int32_t> intList2;
  std::vector<double> realList1;
  std::vector<double> realList2;
  std::vector<CString> textList;
  std::vector<CByteArray> byteList;
};

class CValuePackBuffer {
public:
  enum : std::int32_t { kWriting = 0, kReading = 1 };
  static constexpr int kGrowStep = 0x800;

  explicit CValuePackBuffer(std::int32_t mode) : m_nMode(mode) {}

  // Position 0 and the data emptied; the mode stays.
  void Reset();
  // 0, or -1 in reading mode. Codes other than 1 to 5 write nothing (0).
  std::int32_t WriteValue(const DevMsgRecord& cell, std::int32_t code);
  // 0, or -1 in writing mode, when the value does not lie wholly inside the
  // data, or for code 6. Other unknown codes read nothing (0).
  std::int32_t ReadValue(DevMsgRecord& cell, std::int32_t code);
  // Writing: the bytes written; reading: the data's size. Also kept.
  std::int32_t GetLength();

  // Copies the text's bytes (no terminator) into a new block of exactly that
  // size; returns the byte count. An empty text gives no block and 0.
  static int DupStringBytes(const CString& text, std::unique_ptr<BYTE[]>& block);

  CByteArray& Data() { return m_data; }
  const CByteArray& Data() const { return m_data; }
  std::int32_t GetPosition() const { return m_nPosition; }
  std::int32_t GetMode() const { return m_nMode; }
  bool IsReading() const { return m_nMode != kWriting; }

private:
  void EnsureRoom(std::int64_t needed);
  void PutBytes(const void* bytes, int count);
  // True and the bytes when count bytes lie at the position.
  bool TakeBytes(void* out, std::int64_t count);

  CByteArray m_data;
  std::int32_t m_nPosition = 0;
  std::int32_t m_nMode = kWriting;
  std::int32_t m_nLength = 0;
};
