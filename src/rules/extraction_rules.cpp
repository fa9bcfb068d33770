#include "rules/extraction_rules.h"

#include <stdexcept>

#include "rules/rules_file.h"
#include "rules/rules_texts.h"
#include "text/charset.h"
#include "text/markers.h"

namespace lanshan {

const Rule& ExtractionRules::rule(std::string_view name) const {
  const auto found = rules_.find(std::string(name));
  if (found == rules_.end()) throw std::logic_error("extraction rule not loaded: " + std::string(name));
  return found->second;
}

Text betweenAlternative(const RuleAlternative& alternative, std::string_view text) {
  // The plain form where it applies, so that the described searches stay exactly as they were.
  Text value =
      alternative.from <= 1 && alternative.ignoreCase
          ? textBetween(text, alternative.left, alternative.right)
          : textBetweenFrom(text, alternative.left, alternative.right, alternative.from, alternative.ignoreCase);
  if (alternative.unescape) value = unescapeUnicode(value);
  return value;
}

RuleFinding ExtractionRules::between(std::string_view name, std::string_view text) const {
  const Rule& found = rule(name);
  for (std::size_t i = 0; i < found.alternatives.size(); ++i) {
    Text value = betweenAlternative(found.alternatives[i], text);
    if (!value.empty()) return {std::move(value), static_cast<int>(i + 1)};
  }
  return {};
}

RuleFinding ExtractionRules::contains(std::string_view name, std::string_view text) const {
  const Rule& found = rule(name);
  for (std::size_t i = 0; i < found.alternatives.size(); ++i) {
    if (findText(text, found.alternatives[i].left, 1, false) > 0) {
      return {found.alternatives[i].left, static_cast<int>(i + 1)};
    }
  }
  return {};
}

RulePieces ExtractionRules::betweenAll(std::string_view name, std::string_view text) const {
  const Rule& found = rule(name);
  RulePieces result;
  for (std::size_t i = 0; i < found.alternatives.size(); ++i) {
    TextPieces pieces = textBetweenAll(text, found.alternatives[i].left, found.alternatives[i].right);
    if (!pieces.complete()) {
      result.status = pieces.status;
      return result;
    }
    if (!pieces.pieces.empty()) {
      result.pieces = std::move(pieces.pieces);
      result.alternative = static_cast<int>(i + 1);
      return result;
    }
  }
  return result;
}

const std::shared_ptr<const ExtractionRules>& builtInRules() {
  // The shipped text is checked by the build's tests; a fault here is a broken build.
  static const std::shared_ptr<const ExtractionRules> rules = [] {
    RulesParse parse = parseRules(builtInRulesText(), kRulesBuiltIn);
    if (!parse.ok()) throw std::logic_error("built-in extraction rules refused: " + gbkToUtf8(parse.fault));
    return parse.rules;
  }();
  return rules;
}

}  // namespace lanshan
