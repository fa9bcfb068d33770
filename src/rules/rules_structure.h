#pragma once
// How deep a rules text nests, told before the TOML parser sees it.
//
// The parser builds a table for every segment of a dotted key or table
// header and recurses once per level, both while it reads and while the
// tables are freed: a file of a few hundred kilobytes could nest deep
// enough to exhaust the stack. This check walks the text once, without
// recursion, knowing only enough TOML to pass over strings and comments,
// and refuses a text whose keys, headers or brackets go deeper than a
// rules file ever needs.
//
// Pure function of its argument; any thread. Called by rules_file.cpp
// before every parse.
#include <cstddef>
#include <optional>
#include <string_view>

#include "text/text.h"

namespace lanshan {

// The most segments of one dotted key or table header ("a.b.c" has three),
// and the most brackets ("[" of arrays and headers, "{" of inline tables)
// open at once. A rules file needs three or four of each.
inline constexpr std::size_t kMaxRulesKeySegments = 32;
inline constexpr std::size_t kMaxRulesNesting = 32;

// The fault of a text nested past those bounds, with the line where it
// goes too deep ("第 N 行：..."); nothing for a text within them, whether
// or not it is valid TOML (the parser judges the rest).
std::optional<Text> rulesNestingFault(std::string_view utf8Text);

}  // namespace lanshan
