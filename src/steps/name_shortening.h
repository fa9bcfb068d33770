#pragma once
// Shortening of the names sellers give their own property values, and the
// width conversions it is built on. Pure functions of their arguments; any
// thread may call them.
//
// The conversions touch only ASCII (blank included) and the full-width
// forms of ASCII characters; every other character passes unchanged.
#include "text/text.h"

namespace lanshan::mapping {

// ASCII characters as their two-byte full-width forms (the blank as the
// full-width blank).
Text toFullWidth(std::string_view text);

// Full-width forms of ASCII characters back as ASCII.
Text toHalfWidth(std::string_view text);

// A name longer than 16 bytes, when `dropLongNames` is set, cut to its
// first eight characters as counted in full-width form (so eight letters
// or eight Chinese characters alike). Otherwise the name as it is.
Text shortenCustomName(std::string_view name, bool dropLongNames);

}  // namespace lanshan::mapping
