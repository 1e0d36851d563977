// SHA-256, HMAC-SHA-256 and PBKDF2-HMAC-SHA-256 against the published test
// vectors (FIPS 180-2 examples, RFC 4231, RFC 7914 and the widely published
// PBKDF2-HMAC-SHA-256 vectors).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/Sha256.h"

namespace {

// Both overloads give plain hex text, so a failed comparison prints two readable digests instead
// of raw bytes.
std::string Hex(const CSha256::Digest& d) { return ToHexText(d.data(), d.size()); }
std::string Hex(const std::vector<std::uint8_t>& v) { return ToHexText(v.data(), v.size()); }

TEST(Sha256Test, StandardVectors) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the padding needs a second block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  // The length is passed separately, so the hash does not depend on a terminating zero. The
  // comparison is by content, because the right side is a std::string.
  for (const auto& c : cases) EXPECT_EQ(c.digest, Hex(CSha256::Hash(c.message.data(), c.message.size()))) << c.message;
}

TEST(Sha256Test, MillionAsInUnevenPieces) {
  CSha256 sha;
  // 997 is no multiple of the 64-byte block, so the pieces end at shifting places inside a block:
  // 37 bytes are left over after the first Update, 10 after the second.
  const std::string chunk(997, 'a');
  size_t left = 1000000;
  while (left > 0) {
    // Takes the smaller of the two, so left cannot wrap below zero. After 1003 full pieces (999991
    // bytes) the last one has 9 bytes.
    const size_t n = left < chunk.size() ? left : chunk.size();
    sha.Update(chunk.data(), n);
    left -= n;
  }
  EXPECT_EQ("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0", Hex(sha.Final()));
  // Final resets: the object hashes afresh.
  sha.Update("abc", 3);
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", Hex(sha.Final()));
}

TEST(Sha256Test, HmacRfc4231) {
  const std::string key1(20, '\x0b');
  // This key has 20 bytes, less than a block, so HMAC pads it with zeros instead of hashing it.
  EXPECT_EQ("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
            Hex(HmacSha256(key1.data(), key1.size(), "Hi There", 8)));
  const std::string data2 = "what do ya want for nothing?";
  EXPECT_EQ("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
            Hex(HmacSha256("Jefe", 4, data2.data(), data2.size())));
  // A key longer than a block is hashed first.
  const std::string key6(131, '\xaa');
  const std::string data6 = "Test Using Larger Than Block-Size Key - Hash Key First";
  EXPECT_EQ("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
            Hex(HmacSha256(key6.data(), key6.size(), data6.data(), data6.size())));
}

TEST(Sha256Test, Pbkdf2Rfc7914) {
  // 64 bytes of key are exactly two 32-byte HMAC outputs, so the block counter has to advance even
  // with a single iteration.
  EXPECT_EQ(
      "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
      "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783",
      Hex(Pbkdf2HmacSha256("passwd", 6, "salt", 4, 1, 64)));
  const struct {
    const char* password;
    const char* salt;
    std::uint32_t iterations;
    size_t length;
    const char* key;
  } cases[] = {
      {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 2, 32, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
      {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
      // Two blocks, the second one cut.
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
       "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
  };
  // The length asked for sets the length of the hex text: 32 bytes give 64 digits. The 40-byte
  // case takes all of the first block and 8 bytes of the second, which makes 80 digits.
  for (const auto& c : cases) {
    const std::string p(c.password);
    const std::string salt(c.salt);
    EXPECT_EQ(c.key, Hex(Pbkdf2HmacSha256(p.data(), p.size(), salt.data(), salt.size(), c.iterations, c.length)))
        << c.iterations;
  }
}

}  // namespace
