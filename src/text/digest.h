#pragma once
// Digests, hex text and the RC4 stream cipher.
#include <string_view>

#include "text/text.h"

namespace lanshan {

// MD5 of the text's bytes as 32 lower-case hex digits; with shortForm, the
// 16 digits from the 9th to the 24th.
Text md5Hex(std::string_view text, bool shortForm = false);

// Two upper-case hex digits per byte; empty bytes give "".
Text hexUpper(std::string_view bytes);

// One byte per pair of hex digits (either case); any other character counts
// as 0 and a last unpaired character is ignored.
Bytes hexToBytes(std::string_view text);

// RC4 of the bytes under the key; enciphering and deciphering are the same
// operation. An empty key gives empty bytes.
Bytes rc4(std::string_view key, std::string_view bytes);

}  // namespace lanshan
