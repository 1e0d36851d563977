// SHA-256 (FIPS 180-4), HMAC-SHA-256 (RFC 2104) and PBKDF2 with HMAC-SHA-256
// (RFC 8018), for the salted password hashes of the user file. Small and
// self-contained; no allocation in the hash itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CSha256 {
public:
  static constexpr size_t kDigestSize = 32;
  static constexpr size_t kBlockSize = 64;
  using Digest = std::array<std::uint8_t, kDigestSize>;

  CSha256() { Reset(); }

  void Reset();
  void Update(const void* data, size_t length);
  // The digest of everything updated since the last reset; the object is
  // reset afterwards.
  Digest Final();

  // One-shot digest.
  static Digest Hash(const void* data, size_t length);

private:
  void Compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> m_state{};
  std::array<std::uint8_t, kBlockSize> m_buffer{};
  size_t m_buffered = 0;
  std::uint64_t m_totalBytes = 0;
};

// HMAC-SHA-256 of the message under the key.
CSha256::Digest HmacSha256(const void* key, size_t keyLength, const void* message, size_t length);

// PBKDF2-HMAC-SHA-256: `outLength` bytes derived from the password and salt
// with `iterations` rounds (at least 1).
std::vector<std::uint8_t> Pbkdf2HmacSha256(const void* password, size_t passwordLength, const void* salt,
                                           size_t saltLength, std::uint32_t iterations, size_t outLength);

// Lower-case hexadecimal text of bytes.
std::string ToHexText(const std::uint8_t* bytes, size_t length);
