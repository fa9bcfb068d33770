#include "steps/mapping_patterns.h"

#include <set>

#include "rules/rule_catalogue.h"
#include "steps/mapping_texts.h"

namespace lanshan::mapping {
namespace {

CompiledPattern matcher(std::string_view pattern) { return CompiledPattern(pattern, RegexFlavour::Matcher); }

}  // namespace

const FixedPatterns& fixedPatterns() {
  thread_local const FixedPatterns patterns{
      matcher(kNetContentProperty.text()),
      matcher(kColourAliases),
      matcher(kStandardColours),
      matcher(kSizeAliases),
      matcher(kStandardSizes),
  };
  return patterns;
}

std::vector<RegexMatch> searchOnce(std::string_view pattern, std::string_view subject, RegexTrouble& trouble) {
  return searchWith(matcher(pattern), subject, trouble);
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
  for (std::size_t a = 0; a < rule.alternatives.size(); ++a) {
    const std::vector<RegexMatch> found = searchWith(rule.alternatives[a].pattern, pageText, trouble);
    for (std::size_t i = 0; i < found.size(); ++i) {
      PageValue value{groupOf(found, i, 1), groupOf(found, i, 3)};
      if (a > 0 && (seen.contains(value.pv) || pageText.find(";" + value.pv + ";") == Text::npos)) continue;
      seen.insert(value.pv);
      values.push_back(std::move(value));
    }
  }
  return values;
}

std::vector<RegexMatch> customValueOnPage(const Text& pageText, bool isTmall, const Text& inPage,
                                          const ExtractionRules& rules, RegexTrouble& trouble) {
  const Rule& rule = rules.rule(isTmall ? rule::kTmallCustomValue : rule::kTaobaoCustomValue);
  for (const RuleAlternative& alternative : rule.alternatives) {
    const std::size_t place = alternative.left.find(kValuePlace);
    if (place == Text::npos) continue;
    Text pattern = alternative.left;
    pattern.replace(place, kValuePlace.size(), inPage);
    std::vector<RegexMatch> found = searchOnce(pattern, pageText, trouble);
    if (!found.empty()) return found;
  }
  return {};
}

}  // namespace lanshan::mapping
