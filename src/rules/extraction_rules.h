#pragma once
// The rules that read item pages and the detail-skip answer: marker pairs,
// marks, patterns and JSON paths, each with its alternatives in the order
// they are tried, and the shape of what each finds (value_shape.h): a
// finding without that shape is no finding, and the next alternative is
// tried.
//
// Made once (rules_file.h parses them from text) and only read afterwards:
// an ExtractionRules is immutable, so the run's workers, listing and the
// rules check share one instance on any thread without a lock. Steps find a
// rule by the name the rules file gives it; the names and kinds the program
// needs are listed in rule_catalogue.h.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rules/value_shape.h"
#include "text/regex.h"
#include "text/text.h"

namespace lanshan {

// Json: every value that paths reach in the JSON object or array after a
// marker (json_search.h).
enum class RuleKind { Between, Contains, Pattern, Json };

// One alternative of a rule. Between: left, right, from, ignoreCase,
// unescape, and `pieces`, the markers quoted whole as a pattern for the
// rules read for every piece. Contains: text (in `left`). Pattern: the
// compiled pattern. A JSON alternative (the only kind of a Json rule, and
// allowed in a between rule): the marker in `left`, its paths in `paths`.
struct RuleAlternative {
  Text left;
  Text right;
  long from = 1;
  bool ignoreCase = true;
  bool unescape = false;
  CompiledPattern pattern;
  CompiledPattern pieces;
  bool json = false;
  std::vector<std::vector<std::string>> paths;
};

// `shape`: what a between or Json rule finds. `groupShapes`: what a pattern
// rule's groups hold, group 1 first (Any: not checked; groups past the
// list are not checked).
struct Rule {
  std::string name;
  RuleKind kind = RuleKind::Between;
  std::vector<RuleAlternative> alternatives;
  ValueShape shape = ValueShape::Any;
  std::vector<ValueShape> groupShapes;
};

// True when every checked group of every match has its shape (blanks at
// both ends aside); the groups are trimmed when their shape is not Any.
bool matchesFitShapes(std::vector<RegexMatch>& matches, const std::vector<ValueShape>& groupShapes);

// What a rule found, and which alternative (1-based) found it; 0 when none did.
struct RuleFinding {
  Text value;
  int alternative = 0;
  bool found() const { return alternative > 0; }
};

// Every piece one between alternative found (every value, for a Json
// rule), and which alternative it was. `keys`: for a Json rule, what each
// value's path's "*" stood for.
struct RulePieces {
  std::vector<Text> keys;
  std::vector<Text> pieces;
  int alternative = 0;
  RegexStatus status = RegexStatus::Complete;
};

class ExtractionRules {
 public:
  ExtractionRules(long version, Text origin, std::map<std::string, Rule> rules)
      : version_(version), origin_(std::move(origin)), rules_(std::move(rules)) {}

  long version() const { return version_; }
  // Where the rules came from: "built-in" or the file's path (GBK).
  const Text& origin() const { return origin_; }
  const std::map<std::string, Rule>& all() const { return rules_; }

  // The rule of that name; every catalogued name is present in a loaded set.
  const Rule& rule(std::string_view name) const;

  // Between rule: the first alternative that finds a text of the rule's
  // shape (trimmed unless the shape is Any).
  RuleFinding between(std::string_view name, std::string_view text) const;
  // Contains rule: the first alternative whose text occurs.
  RuleFinding contains(std::string_view name, std::string_view text) const;
  // Between rule read for every piece: the pieces of the first alternative
  // that finds any (its left and right markers only); the engine's reason
  // in `status` when it gave up on a search.
  // Every piece has the rule's shape, or the alternative found nothing.
  RulePieces betweenAll(std::string_view name, std::string_view text) const;
  // Json rule: the values of the first alternative whose values all have
  // the rule's shape (trimmed), with their keys.
  RulePieces jsonValues(std::string_view name, std::string_view text) const;

 private:
  long version_;
  Text origin_;
  std::map<std::string, Rule> rules_;
};

// The text of one between alternative over `text` ("" when absent); of a
// JSON alternative, the first value its paths reach.
Text betweenAlternative(const RuleAlternative& alternative, std::string_view text);

// The finding as the rule's shape takes it: trimmed, and "" when it does
// not fit. A finding of shape Any is kept as it is.
Text shapedFinding(const Text& value, ValueShape shape);

// The rules compiled into the program: the shipped rules file's text.
std::string_view builtInRulesText();

// Those rules, parsed once; the same object on every call.
const std::shared_ptr<const ExtractionRules>& builtInRules();

}  // namespace lanshan
