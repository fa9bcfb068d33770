#pragma once
// Basic text vocabulary of the core.
//
// Inside the core, text is GBK bytes held in a std::string: positions and
// lengths count bytes, and a byte with its high bit set starts a two-byte
// character. Raw network or file bytes use the same container but may hold
// NUL bytes; the alias says which one a function means.
#include <string>
#include <string_view>
#include <vector>

namespace lanshan {

using Text = std::string;   // GBK text, never holding a NUL byte
using Bytes = std::string;  // counted bytes, may hold NUL

// True when the byte starts a two-byte GBK character.
constexpr bool isLeadByte(char c) { return (static_cast<unsigned char>(c) & 0x80U) != 0; }

// Removes ASCII blanks and full-width blanks (GBK A1 A1) at both ends.
// Tabs, CR and LF stay.
Text trim(std::string_view text);

// ASCII letters lowered; the trail byte of a two-byte character, which may
// look like a capital, is left alone.
Text lowerAscii(std::string_view text);

// True when `text` starts with `prefix`, ASCII case ignored.
bool startsWithNoCase(std::string_view text, std::string_view prefix);

// Splits at every separator: each separator closes a field (empty ones
// count), the text after the last separator is a field only when it is not
// empty, and an empty text has no fields.
std::vector<Text> splitText(std::string_view text, std::string_view separator);

// Reads a decimal number at the start of the text: leading blanks skipped,
// optional sign, digits, optional decimal point and fraction; the rest is
// ignored. No number gives 0.
double readNumber(std::string_view text);

// The integer part of readNumber, saturated to the range of long long.
long long readInteger(std::string_view text);

// Decimal text of an integer.
Text numberText(long long value);

}  // namespace lanshan
