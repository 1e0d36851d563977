// The salted password hash of the user file. A stored password field is
// either clear text (as the project was downloaded) or
//   "\x01" "pbkdf2-sha256$" <iterations> "$" <salt, 32 hex digits> "$" <key, 64 hex digits>
// The leading control character cannot be typed into a password, so a
// clear-text password is never taken for a hash. The key is derived from
// the password in lower case (DBCS-aware), so the comparison stays
// case-insensitive as it always was.
#pragma once

#include <cstdint>

class CString;

namespace rtdb {

constexpr std::uint32_t kPasswordHashIterations = 10000;

// True when the stored field is in the hash form above (well-formed).
bool IsPasswordHash(const CString& stored);
// The hash form of a password, with a fresh random salt.
CString MakePasswordHash(const CString& password);
// True when the typed text (case ignored) is the password the hash was
// made from. False for a field that is not a well-formed hash.
bool VerifyPasswordHash(const CString& stored, const CString& typed);

}  // namespace rtdb
