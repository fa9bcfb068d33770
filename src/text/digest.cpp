/*
 * Hashes, hex-encodes and enciphers byte strings. The functions are independent of each other and
 * keep no state between calls; MD5 comes from OpenSSL, while the hex conversion and RC4 are done
 * here.
 */
#include "text/digest.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <utility>

namespace lanshan {
namespace {

constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";

// Gives 0 for a character that is no hex digit, so a caller cannot tell it from '0'; hexToBytes
// turns "4G" into the byte 0x40.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return 0;
}

}  // namespace

Text md5Hex(std::string_view text, bool shortForm) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Requiring 16 bytes guarantees the 32 digits that the short form is cut from. A failed digest
  // gives empty text.
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1 || length != 16) {
    return {};
  }
  Text hex;
  hex.reserve(32);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kLowerDigits[digest[i] >> 4U];
    hex += kLowerDigits[digest[i] & 0x0FU];
  }
  return shortForm ? hex.substr(8, 16) : hex;
}

Text hexUpper(std::string_view bytes) {
  Text hex;
  hex.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Plain char may be signed, and a byte from 0x80 up would then index the digit table with a
    // negative number.
    const auto b = static_cast<unsigned char>(c);
    hex += kUpperDigits[b >> 4U];
    hex += kUpperDigits[b & 0x0FU];
  }
  return hex;
}

Bytes hexToBytes(std::string_view text) {
  Bytes bytes;
  bytes.reserve(text.size() / 2);
  // Written as i + 1 < size because size - 1 would wrap around for empty text.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes += static_cast<char>(hexDigit(text[i]) * 16 + hexDigit(text[i + 1]));
  }
  return bytes;
}

Bytes rc4(std::string_view key, std::string_view bytes) {
  // Key scheduling takes i modulo the key length, which must not be zero.
  if (key.empty()) {
    return {};
  }
  // Key scheduling.
  std::array<unsigned char, 256> s{};
  for (std::size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<unsigned char>(i);
  }
  unsigned j = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    j = (j + s[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFFU;
    std::swap(s[i], s[j]);
  }
  // Keystream, combined with the data.
  Bytes out(bytes);
  // The keystream starts afresh in each call, so data enciphered in one call must be deciphered
  // from its first byte.
  unsigned a = 0;
  unsigned b = 0;
  for (char& c : out) {
    a = (a + 1) & 0xFFU;
    b = (b + s[a]) & 0xFFU;
    // The swap must precede the lookup below, since the summed index may point at one of the two
    // swapped cells.
    std::swap(s[a], s[b]);
    c = static_cast<char>(static_cast<unsigned char>(c) ^ s[(s[a] + s[b]) & 0xFFU]);
  }
  return out;
}

}  // namespace lanshan
