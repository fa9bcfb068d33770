#pragma once
// Pattern searches of the property mapping.
//
// The fixed patterns are compiled once per thread (a worker compiles each
// the first time it needs it and keeps it until the thread ends); patterns
// built from page values are compiled for each use. All searches use the
// matcher flavour with case ignored and multi-line. A pattern that does not
// compile finds nothing; a search the engine gives up on finds nothing too,
// and is noted in the caller's RegexTrouble so that the step fails.
#include <initializer_list>
#include <string_view>
#include <vector>

#include "rules/extraction_rules.h"
#include "text/regex.h"

namespace lanshan::mapping {

struct FixedPatterns {
  CompiledPattern colourAliases;
  CompiledPattern sizeAliases;
};

// The calling thread's own compiled fixed patterns.
const FixedPatterns& fixedPatterns();

// Every match of a pattern built for this one use.
std::vector<RegexMatch> searchOnce(std::string_view pattern, std::string_view subject, RegexTrouble& trouble);

// Every match of a compiled pattern.
std::vector<RegexMatch> searchWith(const CompiledPattern& pattern, std::string_view subject, RegexTrouble& trouble);

// Group k (from 1) of match i (from 0); "" when either is missing.
Text groupOf(const std::vector<RegexMatch>& matches, std::size_t i, std::size_t k);

// A sales value shown on the item page: its "pid:vid" and its name.
struct PageValue {
  Text pv;
  Text name;
};

// The page's sales values by the "tmall_page_values" or "taobao_page_values"
// rule, in the order of the rule's alternatives and, within one, of the
// page (a value without the rule's shapes is left out). Every alternative
// is read. The first alternative's values are taken as found; a later one's
// only when no earlier alternative gave the same pid:vid and a SKU
// combination of the page names them (";pid:vid;"), since the maps a later
// form reads may hold values no combination has.
std::vector<PageValue> pageValuesOf(const Text& pageText, bool isTmall, const ExtractionRules& rules,
                                    RegexTrouble& trouble);

// A text of the item put into a rule's pattern where `mark` stands.
struct Place {
  std::string_view mark;  // "{name}", "{value}", ...
  const Text& text;
};

// Every match of the first alternative of a pattern rule that finds any,
// each alternative with the places' texts put where their marks stand (in
// one pass: a put text is never searched for marks). An alternative
// without every mark finds nothing; one that does not compile once filled
// finds nothing either.
std::vector<RegexMatch> searchFilled(const Rule& rule, std::initializer_list<Place> places, std::string_view subject,
                                     RegexTrouble& trouble);

// A value of the seller's own (`inPage`, as the page writes it) among the
// page's sales values, by the "tmall_custom_value" or "taobao_custom_value"
// rule with the value in place of "{value}".
std::vector<RegexMatch> customValueOnPage(const Text& pageText, bool isTmall, const Text& inPage,
                                          const ExtractionRules& rules, RegexTrouble& trouble);

}  // namespace lanshan::mapping
