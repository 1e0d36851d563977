/*
 * Turns a password into a salted, iterated text form and checks typed text against it. Making and
 * checking both go through DeriveKey, so they agree on case folding and key length. Parse is the
 * one gate for stored fields: what it refuses counts as no hash, and verification then fails
 * before deriving anything. No state is kept between calls.
 */
#include "rtdb/PasswordHash.h"

#include <random>
#include <string>
#include <vector>

#include "os/CString.h"
#include "os/SecureRandom.h"
#include "os/Sha256.h"

namespace rtdb {
namespace {

constexpr char kPrefix[] = "\x01pbkdf2-sha256$";
// sizeof counts the terminating zero too; the escape is one character, so 16 - 1 gives 15.
constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;
constexpr size_t kSaltBytes = 16;
constexpr size_t kKeyBytes = 32;
constexpr std::uint32_t kMaxIterations = 10000000;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two digits make one byte, so "1f" gives 1 * 16 + 15 = 31. Empty text succeeds with no bytes, so
// callers check the length themselves.
bool ParseHex(const std::string& text, std::vector<std::uint8_t>& out) {
  if (text.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexValue(text[i]);
    const int lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return true;
}

struct ParsedHash {
  std::uint32_t iterations = 0;
  std::vector<std::uint8_t> salt;
  std::vector<std::uint8_t> key;
};

bool Parse(const CString& stored, ParsedHash& parsed) {
  const std::string& s = stored.str();
  if (s.compare(0, kPrefixLength, kPrefix) != 0) return false;
  const size_t first = s.find('$', kPrefixLength);
  if (first == std::string::npos) return false;
  const size_t second = s.find('$', first + 1);
  if (second == std::string::npos) return false;
  const std::string count = s.substr(kPrefixLength, first - kPrefixLength);
  // Eight digits reach at most 99999999, which fits 32 bits, so the sum below cannot wrap before
  // the limit is tested.
  if (count.empty() || count.size() > 8) return false;
  std::uint32_t iterations = 0;
  for (char c : count) {
    if (c < '0' || c > '9') return false;
    iterations = iterations * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (iterations == 0 || iterations > kMaxIterations) return false;
  parsed.iterations = iterations;
  // A further '$' lands in the key text and fails there as a non-hex digit. The key must be
  // exactly 32 bytes because verification indexes it that far.
  return ParseHex(s.substr(first + 1, second - first - 1), parsed.salt) && !parsed.salt.empty() &&
         ParseHex(s.substr(second + 1), parsed.key) && parsed.key.size() == kKeyBytes;
}

std::vector<std::uint8_t> DeriveKey(const CString& password, const std::vector<std::uint8_t>& salt,
                                    std::uint32_t iterations) {
  CString lower(password);
  lower.MakeLower();
  return Pbkdf2HmacSha256(lower.c_str(), static_cast<size_t>(lower.GetLength()), salt.data(), salt.size(),
                          iterations, kKeyBytes);
}

// A salt from the standard library's random device when the system's
// random source refuses (it draws on the same sources by other means).
void FallbackSalt(std::vector<std::uint8_t>& salt) {
  std::random_device device;
  for (std::uint8_t& b : salt) b = static_cast<std::uint8_t>(device());
}

}  // namespace

bool IsPasswordHash(const CString& stored) {
  ParsedHash parsed;
  return Parse(stored, parsed);
}

CString MakePasswordHash(const CString& password) {
  std::vector<std::uint8_t> salt(kSaltBytes);
  if (!FillSecureRandom(salt.data(), salt.size())) FallbackSalt(salt);
  const std::vector<std::uint8_t> key = DeriveKey(password, salt, kPasswordHashIterations);
  std::string out(kPrefix);
  out += std::to_string(kPasswordHashIterations);
  out += '$';
  out += ToHexText(salt.data(), salt.size());
  out += '$';
  out += ToHexText(key.data(), key.size());
  return CString(out);
}

bool VerifyPasswordHash(const CString& stored, const CString& typed) {
  ParsedHash parsed;
  if (!Parse(stored, parsed)) return false;
  // Takes salt and count from the stored field, so a hash made with another iteration count still
  // verifies.
  const std::vector<std::uint8_t> key = DeriveKey(typed, parsed.salt, parsed.iterations);
  // Compares every byte, whatever the first difference.
  std::uint8_t difference = 0;
  for (size_t i = 0; i < kKeyBytes; ++i) difference |= static_cast<std::uint8_t>(key[i] ^ parsed.key[i]);
  return difference == 0;
}

}  // namespace rtdb
