#pragma once

// Salted slow password hashes and random texts, from OpenSSL.

#include <cstdint>
#include <string>

namespace corvlib::login {

inline constexpr int32_t kHashIterations = 120000;
inline constexpr size_t kSaltBytes = 16;

// Hex text of `bytes` bytes from the system's CSPRNG.
std::string RandomHex(size_t bytes);
// A random id in the 8-4-4-4-12 form.
std::string RandomUuid();
// Hex PBKDF2-HMAC-SHA256 of the password (32 bytes).
std::string HashPassword(const std::string& password, const std::string& salt_hex,
                         int32_t iterations);
// Compares two texts in time that depends only on their lengths.
bool ConstantTimeEqual(const std::string& a, const std::string& b);

}  // namespace corvlib::login
