#pragma once
// GBK text spelled so that a UTF-8 regular-expression engine sees each
// two-byte character as one character.
//
// ASCII bytes stay as they are. A byte with its high bit set and the byte
// after it (whatever that byte is, as every search of the core reads them)
// become one code point in a private-use plane, U+F0000 + lead * 256 +
// trail; a lead byte with nothing after it becomes U+F0000 + that byte. The
// mapping is exact both ways for any bytes, needs no character tables, and
// keeps every trail byte out of the engine's sight: a "|" or "\" that ends a
// GBK character can no longer act as a pattern metacharacter or match one.
//
// Pure functions; any thread.
#include <string_view>

#include "text/text.h"

namespace lanshan {

// True when the text holds a byte with its high bit set (it then differs
// from its character-unit form).
bool hasHighBytes(std::string_view text);

// The character-unit form (valid UTF-8) of GBK text or any bytes.
Text toCharUnits(std::string_view gbk);

// Back from the character-unit form. Exact for whatever toCharUnits made,
// and for any piece of it cut at code point boundaries.
Text fromCharUnits(std::string_view units);

}  // namespace lanshan
