#pragma once
// Pattern searches of the property mapping.
//
// The fixed patterns are compiled once per thread (a worker compiles each
// the first time it needs it and keeps it until the thread ends); patterns
// built from page values are compiled for each use. All searches use the
// matcher flavour with case ignored and multi-line. A pattern that does not
// compile finds nothing; a search the engine gives up on finds nothing too,
// and is noted in the caller's RegexTrouble so that the step fails.
#include <string_view>
#include <vector>

#include "text/regex.h"

namespace lanshan::mapping {

struct FixedPatterns {
  CompiledPattern tmallPageValues;
  CompiledPattern taobaoPageValues;
  CompiledPattern netContentProperty;
  CompiledPattern colourAliases;
  CompiledPattern standardColours;
  CompiledPattern sizeAliases;
  CompiledPattern standardSizes;
};

// The calling thread's own compiled fixed patterns.
const FixedPatterns& fixedPatterns();

// Every match of a pattern built for this one use.
std::vector<RegexMatch> searchOnce(std::string_view pattern, std::string_view subject, RegexTrouble& trouble);

// Every match of a compiled pattern.
std::vector<RegexMatch> searchWith(const CompiledPattern& pattern, std::string_view subject, RegexTrouble& trouble);

// Group k (from 1) of match i (from 0); "" when either is missing.
Text groupOf(const std::vector<RegexMatch>& matches, std::size_t i, std::size_t k);

}  // namespace lanshan::mapping
