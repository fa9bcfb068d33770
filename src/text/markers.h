#pragma once
// Cutting fields out of fetched text with literal markers.
//
// Every search steps over two-byte GBK characters as one unit, so a match
// never starts on a trail byte. Positions are 1-based byte positions and a
// search that finds nothing gives -1, the convention the listing and the
// download code were written against.
#include <string_view>

#include "text/gbk_literal.h"
#include "text/text.h"

namespace lanshan {

// Stands for a double quote inside a marker written in a settings file.
inline constexpr auto kQuotePlaceholder = "#引号"_text;

// First position at or after `start` where `pattern` occurs, or -1.
long findText(std::string_view text, std::string_view pattern, long start, bool ignoreCase);

// Last position where `pattern` occurs in the whole text, or -1.
long findLast(std::string_view text, std::string_view pattern, bool ignoreCase);

// Replaces every occurrence of `from`, left to right, without overlap,
// case-sensitively and on character boundaries. An empty `from` changes nothing.
Text replaceAll(std::string_view text, std::string_view from, std::string_view to);

// The text between the first `left` and the first `right` after it; ASCII
// case is ignored. "#引号" in a marker stands for a double quote.
Text textBetween(std::string_view text, std::string_view left, std::string_view right);

// As textBetween, searching from a 1-based start position, case as asked.
Text textBetweenFrom(std::string_view text, std::string_view left, std::string_view right, long start,
                     bool ignoreCase);

// The text left of the first occurrence of `marker` (case-sensitive); empty when absent.
Text textBefore(std::string_view text, std::string_view marker);

// The text right of the last occurrence of `marker` (case-sensitive); empty when absent.
Text textAfterLast(std::string_view text, std::string_view marker);

// True when `part` occurs in the text, ASCII case ignored.
bool containsNoCase(std::string_view text, std::string_view part);

// Occurrences of `part`, overlapping ones included, ASCII case ignored.
long countOccurrences(std::string_view text, std::string_view part);

// Bytes before the first NUL.
long byteLength(std::string_view text);

}  // namespace lanshan
