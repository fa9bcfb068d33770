/*
 * Runs named rules over a text. A lookup fetches its rule and tries the alternatives in order; the
 * first that succeeds is reported by its number, counted from 1, and 0 means that none did. Single
 * findings pass through betweenAlternative and shapedFinding, while lists are accepted or rejected
 * one whole alternative at a time, so a caller never gets part of a list. Lookups change nothing
 * in the rule set.
 */
#include "rules/extraction_rules.h"

#include <stdexcept>

#include "rules/json_search.h"
#include "rules/rules_file.h"
#include "rules/rules_texts.h"
#include "text/charset.h"
#include "text/markers.h"

namespace lanshan {

const Rule& ExtractionRules::rule(std::string_view name) const {
  const auto found = rules_.find(std::string(name));
  // parseRules refuses a set that lacks a catalogued name, so for a parsed set this is reached
  // only by a name outside the catalogue: a programming error, not a page that failed to match.
  if (found == rules_.end()) throw std::logic_error("extraction rule not loaded: " + std::string(name));
  return found->second;
}

Text shapedFinding(const Text& value, ValueShape shape) {
  if (shape == ValueShape::Any) return value;
  Text trimmed = trimBlanks(value);
  return fitsShape(trimmed, shape) ? trimmed : Text();
}

// Trims in place while checking, so after a false result the groups before the failing one may
// already be trimmed. With two shapes and three groups, the third group is left as it was.
bool matchesFitShapes(std::vector<RegexMatch>& matches, const std::vector<ValueShape>& groupShapes) {
  for (RegexMatch& match : matches) {
    for (std::size_t k = 0; k < groupShapes.size() && k < match.groups.size(); ++k) {
      if (groupShapes[k] == ValueShape::Any) continue;
      Text trimmed = trimBlanks(match.groups[k]);
      if (!fitsShape(trimmed, groupShapes[k])) return false;
      match.groups[k] = std::move(trimmed);
    }
  }
  return true;
}

Text betweenAlternative(const RuleAlternative& alternative, std::string_view text) {
  if (alternative.json) {
    std::vector<JsonValue> values = jsonValuesAfter(text, alternative.left, alternative.paths);
    return values.empty() ? Text() : std::move(values.front().value);
  }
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
    // An empty text between the markers counts as not found, even for the shape Any, and the next
    // alternative gets its turn.
    Text value = shapedFinding(betweenAlternative(found.alternatives[i], text), found.shape);
    if (!value.empty()) return {std::move(value), static_cast<int>(i + 1)};
  }
  return {};
}

RuleFinding ExtractionRules::contains(std::string_view name, std::string_view text) const {
  const Rule& found = rule(name);
  for (std::size_t i = 0; i < found.alternatives.size(); ++i) {
    // findText counts positions from 1, so a mark at the very start gives 1. The search keeps
    // case.
    if (findText(text, found.alternatives[i].left, 1, false) > 0) {
      return {found.alternatives[i].left, static_cast<int>(i + 1)};
    }
  }
  return {};
}

namespace {

// The values of one JSON alternative, each of the shape; none when any is not.
bool shapedJsonValues(const RuleAlternative& alternative, ValueShape shape, std::string_view text, RulePieces& out) {
  std::vector<JsonValue> values = jsonValuesAfter(text, alternative.left, alternative.paths);
  if (values.empty()) return false;
  std::vector<Text> keys;
  std::vector<Text> pieces;
  // Collected in locals first: the caller passes the same result to the next alternative, and a
  // value that fails late must leave nothing behind in it.
  for (JsonValue& value : values) {
    Text piece = shapedFinding(value.value, shape);
    if (piece.empty()) return false;
    keys.push_back(std::move(value.key));
    pieces.push_back(std::move(piece));
  }
  out.keys = std::move(keys);
  out.pieces = std::move(pieces);
  return true;
}

}  // namespace

RulePieces ExtractionRules::betweenAll(std::string_view name, std::string_view text) const {
  const Rule& found = rule(name);
  RulePieces result;
  for (std::size_t i = 0; i < found.alternatives.size(); ++i) {
    const RuleAlternative& alternative = found.alternatives[i];
    if (alternative.json) {
      if (shapedJsonValues(alternative, found.shape, text, result)) {
        result.alternative = static_cast<int>(i + 1);
        return result;
      }
      continue;
    }
    RegexSearch search =
        alternative.pieces.valid() ? alternative.pieces.search(text) : RegexSearch{{}, RegexStatus::BadPattern};
    // A search that gave up is not taken for "nothing there": the lookup ends with the engine's
    // status and no pieces, and later alternatives are not tried.
    if (!search.complete()) {
      result.status = search.status;
      return result;
    }
    std::vector<Text> pieces;
    pieces.reserve(search.matches.size());
    bool fits = true;
    for (RegexMatch& match : search.matches) {
      Text piece = match.groups.empty() ? Text() : shapedFinding(match.groups[0], found.shape);
      if (piece.empty()) {
        fits = false;
        break;
      }
      pieces.push_back(std::move(piece));
    }
    // With no matches at all `fits` is still true, so the emptiness test is what lets the next
    // alternative run.
    if (fits && !pieces.empty()) {
      result.pieces = std::move(pieces);
      result.alternative = static_cast<int>(i + 1);
      return result;
    }
  }
  return result;
}

RulePieces ExtractionRules::jsonValues(std::string_view name, std::string_view text) const {
  const Rule& found = rule(name);
  RulePieces result;
  for (std::size_t i = 0; i < found.alternatives.size(); ++i) {
    if (shapedJsonValues(found.alternatives[i], found.shape, text, result)) {
      result.alternative = static_cast<int>(i + 1);
      return result;
    }
  }
  return result;
}

// The local static is initialised under the language's own guard, so concurrent first calls wait
// for a single parse. If that throws, the next call tries again.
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
