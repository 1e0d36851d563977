// Typed writing and reading of the synchronisation protocols' messages on a
// CValuePackBuffer: integers as code 2, 32-bit floats by their bits as code
// 3, dates (day counts) as code 4 and texts as code 5. A reader's failures
// are sticky: once a value did not lie inside the message every later read
// fails too, so a caller may check Ok() once at the end of a record.
#pragma once

#include <cstdint>
#include <cstring>

#include "devices/ValuePackBuffer.h"
#include "os/CString.h"
#include "os/Collections.h"

class CValuePackWriter {
public:
  CValuePackWriter() : m_buffer(CValuePackBuffer::kWriting) {}

  CValuePackWriter& Int(std::int32_t value) {
    m_cell.nValue2 = value;
    m_buffer.WriteValue(m_cell, 2);
    return *this;
  }
  CValuePackWriter& Float(float value) {
    std::int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    m_cell.nValue3 = bits;
    m_buffer.WriteValue(m_cell, 3);
    return *this;
  }
  CValuePackWriter& Date(double days) {
    m_cell.dValue = days;
    m_buffer.WriteValue(m_cell, 4);
    return *this;
  }
  CValuePackWriter& Text(const CString& text) {
    m_cell.strValue = text;
    m_buffer.WriteValue(m_cell, 5);
    return *this;
  }
  // The bytes written so far.
  CByteArray Bytes() {
    CByteArray out;
    const std::int32_t n = m_buffer.GetLength();
    out.SetSize(n);
    if (n > 0) std::memcpy(out.GetData(), m_buffer.Data().GetData(), static_cast<size_t>(n));
    return out;
  }

private:
  CValuePackBuffer m_buffer;
  DevMsgRecord m_cell;
};

class CValuePackReader {
public:
  explicit CValuePackReader(const CByteArray& message) : m_buffer(CValuePackBuffer::kReading) {
    m_buffer.Data() = message;
  }

  bool Int(std::int32_t& value) {
    if (!Take(2)) return false;
    value = m_cell.nValue2;
    return true;
  }
  bool Float(float& value) {
    if (!Take(3)) return false;
    std::memcpy(&value, &m_cell.nValue3, sizeof value);
    return true;
  }
  bool Date(double& days) {
    if (!Take(4)) return false;
    days = m_cell.dValue;
    return true;
  }
  bool Text(CString& text) {
    if (!Take(5)) return false;
    text = m_cell.strValue;
    return true;
  }
  bool Ok() const { return m_ok; }
  // Bytes not read yet.
  std::int32_t Remaining() const { return m_buffer.Data().GetSize() - m_buffer.GetPosition(); }

private:
  bool Take(std::int32_t code) {
    if (m_ok && m_buffer.ReadValue(m_cell, code) != 0) m_ok = false;
    return m_ok;
  }

  CValuePackBuffer m_buffer;
  DevMsgRecord m_cell;
  bool m_ok = true;
};
