// Little-endian bytes written by hand, field by field, for the tests that
// pin stored forms: int32 values, floats by their bits, texts as an int32
// length and the bytes, raw runs.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "os/Collections.h"

class CTestBytes {
public:
  CTestBytes& I32(std::int32_t v) {
    for (int i = 0; i < 4; ++i) m_b.push_back(static_cast<BYTE>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
    return *this;
  }
  CTestBytes& W16(std::uint16_t v) {
    m_b.push_back(static_cast<BYTE>(v & 0xFF));
    m_b.push_back(static_cast<BYTE>(v >> 8));
    return *this;
  }
  CTestBytes& F32(float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, 4);
    return I32(static_cast<std::int32_t>(u));
  }
  CTestBytes& Str(const std::string& s) {
    I32(static_cast<std::int32_t>(s.size()));
    return Raw(s);
  }
  CTestBytes& Raw(const std::string& s) {
    m_b.insert(m_b.end(), s.begin(), s.end());
    return *this;
  }
  CTestBytes& Raw(const std::vector<BYTE>& b) {
    m_b.insert(m_b.end(), b.begin(), b.end());
    return *this;
  }
  CTestBytes& Raw(const CTestBytes& other) { return Raw(other.m_b); }
  CTestBytes& Byte(BYTE b) {
    m_b.push_back(b);
    return *this;
  }
  CTestBytes& Fill(BYTE b, size_t n) {
    m_b.insert(m_b.end(), n, b);
    return *this;
  }
  size_t size() const { return m_b.size(); }
  const std::vector<BYTE>& vec() const { return m_b; }
  CByteArray Array() const {
    CByteArray a;
    a.vec() = m_b;
    return a;
  }

private:
  std::vector<BYTE> m_b;
};
