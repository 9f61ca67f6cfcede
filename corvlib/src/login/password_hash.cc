/*
 * Encodes bytes as lower-case hex and decodes hex back, and draws random hex texts and 8-4-4-4-12
 * ids from OpenSSL's random generator. It also derives a 32-byte PBKDF2-HMAC-SHA256 hash and
 * compares two texts without stopping at the first differing byte. HashPassword decodes the salt
 * with FromHex, hashes, and returns the result through ToHex. RandomHex and RandomUuid also go
 * through ToHex.
 */
#include "password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <vector>

#include "corvlib/error.h"

namespace corvlib::login {
namespace {

std::string ToHex(const unsigned char* data, size_t size) {
  static const char* kDigits = "0123456789abcdef";
  std::string text(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    // High nibble first, so the byte 0xA7 becomes "a7".
    text[2 * i] = kDigits[data[i] >> 4];
    text[2 * i + 1] = kDigits[data[i] & 15];
  }
  return text;
}

std::vector<unsigned char> FromHex(const std::string& text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Odd lengths throw. Empty text yields no bytes and no error. Upper-case digits are accepted
  // too.
  if (text.size() % 2 != 0) throw corvlib::Error("用户库的盐值格式错误");
  std::vector<unsigned char> bytes(text.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    int high = digit(text[2 * i]);
    int low = digit(text[2 * i + 1]);
    if (high < 0 || low < 0) throw corvlib::Error("用户库的盐值格式错误");
    bytes[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return bytes;
}

}  // namespace

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  // RAND_bytes returns 1 only on success, and any other result throws.
  if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
    throw corvlib::Error("无法取得安全随机数");
  }
  return ToHex(buffer.data(), buffer.size());
}

std::string RandomUuid() {
  std::string hex = RandomHex(16);
  // The 16 random bytes give 32 hex digits, split as 8+4+4+4+12.
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

std::string HashPassword(const std::string& password, const std::string& salt_hex,
                         int32_t iterations) {
  std::vector<unsigned char> salt = FromHex(salt_hex);
  unsigned char out[32];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(), sizeof out,
                        out) != 1) {
    throw corvlib::Error("密码散列计算失败");
  }
  std::string hex = ToHex(out, sizeof out);
  // The raw hash bytes are wiped from the stack once their hex copy exists.
  OPENSSL_cleanse(out, sizeof out);
  return hex;
}

bool ConstantTimeEqual(const std::string& a, const std::string& b) {
  // Texts of unequal length return at once, so only the length shows in the timing. Equal lengths
  // go through CRYPTO_memcmp, whose time does not depend on where the texts differ.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace corvlib::login
