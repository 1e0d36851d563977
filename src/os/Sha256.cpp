/*
 * Computes SHA-256 piece by piece and builds HMAC and PBKDF2 on top of it. Update passes bytes
 * through a 64-byte buffer to Compress, which folds each full block into the eight-word state;
 * Final pads through the same Update, writes the state out and resets the object. HmacKeys holds
 * two hash objects that have already taken in the padded key, and its Mac works on copies of them,
 * so one key setup serves all PBKDF2 rounds.
 */
#include "os/Sha256.h"

#include <cstring>

namespace {

constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::uint32_t kInitialState[8] = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// n must lie in 1..31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value. The callers here use 2 to 25.
inline std::uint32_t RotateRight(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Built byte by byte, so p needs no alignment and the host's byte order does not matter: 01 02 03
// 04 gives 0x01020304.
inline std::uint32_t LoadBigEndian(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

inline void StoreBigEndian(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

void CSha256::Reset() {
  std::memcpy(m_state.data(), kInitialState, sizeof(kInitialState));
  m_buffered = 0;
  m_totalBytes = 0;
}

// Reads exactly 64 bytes from block. The additions rely on unsigned arithmetic wrapping modulo
// 2^32.
void CSha256::Compress(const std::uint8_t* block) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = LoadBigEndian(block + 4 * i);
  // Stretches the 16 message words to 64. Each new word depends on earlier ones, the nearest being
  // w[i - 2], so the loop must run upwards.
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
  std::uint32_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
    const std::uint32_t choose = (e & f) ^ (~e & g);
    const std::uint32_t t1 = h + s1 + choose + kRoundConstants[i] + w[i];
    const std::uint32_t s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    const std::uint32_t t2 = s0 + majority;
    // The variables move down one place, last first, so that each takes its neighbour's old value;
    // e must be formed from d before d is overwritten.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Adding to the old state, not replacing it, chains this block to those before it.
  m_state[0] += a;
  m_state[1] += b;
  m_state[2] += c;
  m_state[3] += d;
  m_state[4] += e;
  m_state[5] += f;
  m_state[6] += g;
  m_state[7] += h;
}

void CSha256::Update(const void* data, size_t length) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  // Counts the padding that Final feeds in as well, which is why Final reads the total first.
  m_totalBytes += length;
  if (m_buffered > 0) {
    // Tops up a partly filled block first. With 60 bytes buffered and 10 arriving, 4 complete the
    // block and the other 6 end up at the start of the buffer.
    const size_t take = length < kBlockSize - m_buffered ? length : kBlockSize - m_buffered;
    std::memcpy(m_buffer.data() + m_buffered, p, take);
    m_buffered += take;
    p += take;
    length -= take;
    if (m_buffered < kBlockSize) return;
    Compress(m_buffer.data());
    m_buffered = 0;
  }
  // The buffer is empty here, so whole blocks are compressed straight from the caller's memory.
  while (length >= kBlockSize) {
    Compress(p);
    p += kBlockSize;
    length -= kBlockSize;
  }
  if (length > 0) {
    std::memcpy(m_buffer.data(), p, length);
    m_buffered = length;
  }
}

CSha256::Digest CSha256::Final() {
  // The length in bits must be taken before the padding goes through Update and raises the total.
  const std::uint64_t bits = m_totalBytes * 8;
  std::uint8_t padding[kBlockSize * 2] = {0x80};
  // Pads to 56 bytes into a block, leaving room for the 8 length bytes. With 3 bytes buffered that
  // is 53; with 60 it is also 60, running into a second block. The result is 1 to 64, so the 0x80
  // marker is always included.
  const size_t padLength = m_buffered < 56 ? 56 - m_buffered : 120 - m_buffered;
  std::uint8_t lengthBytes[8];
  for (int i = 0; i < 8; ++i) lengthBytes[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  Update(padding, padLength);
  Update(lengthBytes, sizeof(lengthBytes));
  Digest digest;
  for (size_t i = 0; i < 8; ++i) StoreBigEndian(digest.data() + 4 * i, m_state[i]);
  Reset();
  return digest;
}

CSha256::Digest CSha256::Hash(const void* data, size_t length) {
  CSha256 sha;
  sha.Update(data, length);
  return sha.Final();
}

namespace {

// The hash states after the two padded keys of HMAC, prepared once so that
// PBKDF2's rounds do not hash the key blocks again.
struct HmacKeys {
  CSha256 inner;
  CSha256 outer;

  HmacKeys(const void* key, size_t keyLength) {
    std::uint8_t block[CSha256::kBlockSize] = {};
    // A key longer than a block is replaced by its digest; a shorter one is filled up with zeros.
    if (keyLength > CSha256::kBlockSize) {
      const CSha256::Digest hashed = CSha256::Hash(key, keyLength);
      std::memcpy(block, hashed.data(), hashed.size());
    } else if (keyLength > 0) {
      std::memcpy(block, key, keyLength);
    }
    std::uint8_t pad[CSha256::kBlockSize];
    for (size_t i = 0; i < CSha256::kBlockSize; ++i) pad[i] = static_cast<std::uint8_t>(block[i] ^ 0x36);
    // The pad is exactly one block, so it is compressed at once and the saved state has an empty
    // buffer.
    inner.Update(pad, sizeof(pad));
    for (size_t i = 0; i < CSha256::kBlockSize; ++i) pad[i] = static_cast<std::uint8_t>(block[i] ^ 0x5c);
    outer.Update(pad, sizeof(pad));
  }

  // Works on a copy of the prepared states, so they can be used again. The optional second part
  // lets PBKDF2 append its block counter to the salt without joining them in memory.
  CSha256::Digest Mac(const void* a, size_t aLength, const void* b = nullptr, size_t bLength = 0) const {
    CSha256 sha = inner;
    sha.Update(a, aLength);
    if (bLength > 0) sha.Update(b, bLength);
    const CSha256::Digest innerDigest = sha.Final();
    sha = outer;
    sha.Update(innerDigest.data(), innerDigest.size());
    return sha.Final();
  }
};

}  // namespace

CSha256::Digest HmacSha256(const void* key, size_t keyLength, const void* message, size_t length) {
  return HmacKeys(key, keyLength).Mac(message, length);
}

std::vector<std::uint8_t> Pbkdf2HmacSha256(const void* password, size_t passwordLength, const void* salt,
                                           size_t saltLength, std::uint32_t iterations, size_t outLength) {
  if (iterations == 0) iterations = 1;
  const HmacKeys keys(password, passwordLength);
  std::vector<std::uint8_t> out;
  out.reserve(outLength);
  // Each pass yields up to 32 bytes, with the block number, counted from 1, mixed into its first
  // MAC. An outLength of 0 returns an empty vector.
  for (std::uint32_t blockIndex = 1; out.size() < outLength; ++blockIndex) {
    std::uint8_t counter[4];
    StoreBigEndian(counter, blockIndex);
    CSha256::Digest u = keys.Mac(salt, saltLength, counter, sizeof(counter));
    CSha256::Digest t = u;
    // Starts at 1 because the first MAC is already in u and t; with one iteration the loop does
    // not run.
    for (std::uint32_t round = 1; round < iterations; ++round) {
      u = keys.Mac(u.data(), u.size());
      for (size_t i = 0; i < t.size(); ++i) t[i] ^= u[i];
    }
    // Cuts the last block to size: for 40 bytes, the first pass adds 32 and the second 8.
    const size_t take = outLength - out.size() < t.size() ? outLength - out.size() : t.size();
    out.insert(out.end(), t.begin(), t.begin() + static_cast<std::ptrdiff_t>(take));
  }
  return out;
}

std::string ToHexText(const std::uint8_t* bytes, size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    // High half first, so 0x0A becomes "0a".
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}
