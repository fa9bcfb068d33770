#pragma once
// The rules that read item pages and the detail-skip answer: marker pairs,
// marks and patterns, each with its alternatives in the order they are tried.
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

#include "text/regex.h"
#include "text/text.h"

namespace lanshan {

enum class RuleKind { Between, Contains, Pattern };

// One alternative of a rule. Between: left, right, from, ignoreCase,
// unescape. Contains: text (in `left`). Pattern: the compiled pattern.
struct RuleAlternative {
  Text left;
  Text right;
  long from = 1;
  bool ignoreCase = true;
  bool unescape = false;
  CompiledPattern pattern;
};

struct Rule {
  std::string name;
  RuleKind kind = RuleKind::Between;
  std::vector<RuleAlternative> alternatives;
};

// What a rule found, and which alternative (1-based) found it; 0 when none did.
struct RuleFinding {
  Text value;
  int alternative = 0;
  bool found() const { return alternative > 0; }
};

// Every piece one between alternative found, and which alternative it was.
struct RulePieces {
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

  // Between rule: the first alternative that finds a non-empty text.
  RuleFinding between(std::string_view name, std::string_view text) const;
  // Contains rule: the first alternative whose text occurs.
  RuleFinding contains(std::string_view name, std::string_view text) const;
  // Between rule read for every piece: the pieces of the first alternative
  // that finds any (its left and right markers only); the engine's reason
  // in `status` when it gave up on a search.
  RulePieces betweenAll(std::string_view name, std::string_view text) const;

 private:
  long version_;
  Text origin_;
  std::map<std::string, Rule> rules_;
};

// The text of one between alternative over `text` ("" when absent).
Text betweenAlternative(const RuleAlternative& alternative, std::string_view text);

// The rules compiled into the program: the shipped rules file's text.
std::string_view builtInRulesText();

// Those rules, parsed once; the same object on every call.
const std::shared_ptr<const ExtractionRules>& builtInRules();

}  // namespace lanshan
