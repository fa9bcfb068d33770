#pragma once
// JSON embedded in pages and answers: the object or array that follows a
// marker (a script's "skuMap     :", "TShop.Setup(", a JSONP call's name,
// a quoted key), decoded as exactly one JSON value that ends where its
// closing bracket does, whatever script follows, and read by paths with
// fallbacks ("valItemInfo.skuMap.*.price").
//
// The text is GBK; the value is found and cut on the GBK bytes (a trail
// byte never opens or closes anything), decoded from its UTF-8 form, and
// its strings come back as GBK. Bounded: a value larger than
// kMaxJsonBytes, or nested deeper than kMaxJsonDepth, is no value.
//
// Pure functions; any thread.
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace lanshan {

inline constexpr std::size_t kMaxJsonBytes = 8U << 20;
inline constexpr std::size_t kMaxJsonDepth = 256;
// Occurrences of a marker tried before the search gives up.
inline constexpr int kMaxJsonMarkerTries = 16;

// The end (one past the closing bracket) of the object or array that
// starts at byte `from` after any blanks; npos when none starts there or it
// is not closed within the bounds.
std::size_t jsonValueEnd(std::string_view text, std::size_t from);

// One value a path reached: what the path's first "*" stood for (a key, or
// an element's position from 0; "" without "*"), and the value as text: a
// string's characters, a number or true/false as written, an object or
// array as compact JSON. A null reaches nothing.
struct JsonValue {
  Text key;
  Text value;
};

// A path: keys separated by ".", "*" for every member or element, a number
// for an array's element.
std::vector<std::string> splitJsonPath(std::string_view path);

// The values that the first path reaching any reaches, in the value's own
// order, in the first object or array after an occurrence of `marker` that
// decodes and that a path reaches into. An empty marker stands for the
// start of the text. The marker's case is kept.
std::vector<JsonValue> jsonValuesAfter(std::string_view text, std::string_view marker,
                                       const std::vector<std::vector<std::string>>& paths);

}  // namespace lanshan
