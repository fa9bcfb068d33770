#include "steps/mapping_patterns.h"

#include <optional>
#include <set>

#include "rules/rule_catalogue.h"
#include "steps/mapping_texts.h"

namespace lanshan::mapping {
namespace {

CompiledPattern matcher(std::string_view pattern, PatternUse use = PatternUse::Kept) {
  return CompiledPattern(pattern, RegexFlavour::Matcher, true, true, use);
}

FixedPatterns compileFixedPatterns() {
  return {
      matcher(kColourAliases),
      matcher(kSizeAliases),
  };
}

}  // namespace

const FixedPatterns& fixedPatterns() {
#ifdef _WIN32
  // mingw-w64 runs the destructors of thread_local objects after it has
  // freed their storage, which crashes every thread that ends: there each
  // thread's patterns are compiled once and left.
  thread_local const FixedPatterns* patterns = new FixedPatterns(compileFixedPatterns());
  return *patterns;
#else
  thread_local const FixedPatterns patterns = compileFixedPatterns();
  return patterns;
#endif
}

std::vector<RegexMatch> searchOnce(std::string_view pattern, std::string_view subject, RegexTrouble& trouble) {
  return searchWith(matcher(pattern, PatternUse::Once), subject, trouble);
}

std::vector<RegexMatch> searchWith(const CompiledPattern& pattern, std::string_view subject, RegexTrouble& trouble) {
  RegexSearch found = pattern.search(subject);
  trouble.note(found.status);
  return std::move(found.matches);
}

Text groupOf(const std::vector<RegexMatch>& matches, std::size_t i, std::size_t k) {
  if (i >= matches.size() || k == 0 || k > matches[i].groups.size()) {
    return {};
  }
  return matches[i].groups[k - 1];
}

std::vector<PageValue> pageValuesOf(const Text& pageText, bool isTmall, const ExtractionRules& rules,
                                    RegexTrouble& trouble) {
  const Rule& rule = rules.rule(isTmall ? rule::kTmallPageValues : rule::kTaobaoPageValues);
  std::vector<PageValue> values;
  std::set<Text> seen;
  // Every alternative is read: a page of a later year lists some properties
  // in the described form and others only in a later one, so a form that
  // finds some values must not hide the values only another form finds.
  for (std::size_t a = 0; a < rule.alternatives.size(); ++a) {
    std::vector<RegexMatch> found = searchWith(rule.alternatives[a].pattern, pageText, trouble);
    // A value whose groups lack their shapes is left out; the others stay.
    std::erase_if(found, [&rule](const RegexMatch& match) {
      std::vector<RegexMatch> one{match};
      return !matchesFitShapes(one, rule.groupShapes);
    });
    for (std::size_t i = 0; i < found.size(); ++i) {
      PageValue value{groupOf(found, i, 1), groupOf(found, i, 3)};
      if (a > 0 && (seen.contains(value.pv) || pageText.find(";" + value.pv + ";") == Text::npos)) continue;
      seen.insert(value.pv);
      values.push_back(std::move(value));
    }
  }
  return values;
}

namespace {

// The pattern with each mark replaced by its place's text; nullopt when a mark is missing.
std::optional<Text> filled(const Text& pattern, std::initializer_list<Place> places) {
  for (const Place& place : places) {
    if (pattern.find(place.mark) == Text::npos) return std::nullopt;
  }
  Text out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const auto byte = static_cast<unsigned char>(pattern[i]);
    if (byte >= 0x81 && i + 1 < pattern.size()) {
      // A two-byte character: its trail byte is never the start of a mark.
      out.append(pattern, i, 2);
      i += 2;
      continue;
    }
    const Place* hit = nullptr;
    for (const Place& place : places) {
      if (pattern.compare(i, place.mark.size(), place.mark) == 0) hit = &place;
    }
    if (hit != nullptr) {
      out += hit->text;
      i += hit->mark.size();
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

}  // namespace

std::vector<RegexMatch> searchFilled(const Rule& rule, std::initializer_list<Place> places, std::string_view subject,
                                     RegexTrouble& trouble) {
  for (const RuleAlternative& alternative : rule.alternatives) {
    const std::optional<Text> pattern = filled(alternative.left, places);
    if (!pattern) continue;
    std::vector<RegexMatch> found = searchOnce(*pattern, subject, trouble);
    if (!found.empty()) return found;
  }
  return {};
}

std::vector<RegexMatch> customValueOnPage(const Text& pageText, bool isTmall, const Text& inPage,
                                          const ExtractionRules& rules, RegexTrouble& trouble) {
  const Rule& rule = rules.rule(isTmall ? rule::kTmallCustomValue : rule::kTaobaoCustomValue);
  return searchFilled(rule, {{kValuePlace, inPage}}, pageText, trouble);
}

}  // namespace lanshan::mapping
