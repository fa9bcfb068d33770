#pragma once
// The shapes a value read from a page may have. A rule declares the shape of
// what it finds; a finding that does not fit (blanks at both ends aside) is
// no finding, so a marker or pattern that runs past its value, or lands on
// the wrong one, gives nothing instead of a wrong value.
//
// Pure functions; any thread.
#include <optional>
#include <string_view>

#include "text/text.h"

namespace lanshan {

enum class ValueShape {
  Any,      // anything not empty: description markup, listing pieces
  Id,       // digits
  Price,    // digits with up to two decimals (thousands may be set off by commas)
  Stock,    // digits
  Pairs,    // "pid:vid" pairs joined by ";"
  Address,  // a web address: no blanks, quotes, angle brackets or braces
  Text,     // a text without markup and without script punctuation ("," ": { })
  Json,     // one JSON object or array
};

// The shape a rules file names ("id", "price", "stock", "pairs", "address",
// "text", "json", "markup"); nullopt for any other name.
std::optional<ValueShape> shapeNamed(std::string_view name);
std::string_view shapeName(ValueShape shape);

// ASCII blanks, tabs, CR and LF and full-width blanks removed at both ends.
Text trimBlanks(std::string_view text);

// True when the (already trimmed) value has the shape; an empty value never does.
bool fitsShape(std::string_view value, ValueShape shape);

}  // namespace lanshan
