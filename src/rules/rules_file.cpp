/*
 * Turns a TOML text into an immutable rule set, or into one line that names the first fault.
 * parseRules bounds the text, parses it, and reads one block per catalogue entry through readRule,
 * readShape and readAlternative, which report by filling `fault`; an empty `fault` means success.
 * Nothing partial gets out: a refusal carries no rules. chooseRules sits on top and decides
 * between the file beside the program and the built-in set, which is its answer to every refusal.
 */
#include "rules/rules_file.h"

#include <toml++/toml.h>

#include <climits>
#include <optional>
#include <set>
#include <sstream>

#include "core/settings_file.h"
#include "rules/json_search.h"
#include "rules/rule_catalogue.h"
#include "rules/rules_structure.h"
#include "rules/rules_texts.h"
#include "rules/value_shape.h"
#include "text/charset.h"
#include "text/markers.h"
#include "text/regex.h"

namespace lanshan {
namespace {

// These words are what a block's "kind" must say; readRule compares them exactly, so their case
// counts.
std::string_view kindName(RuleKind kind) {
  switch (kind) {
    case RuleKind::Between:
      return "between";
    case RuleKind::Contains:
      return "contains";
    case RuleKind::Pattern:
      return "pattern";
    case RuleKind::Json:
      return "json";
  }
  return "";
}

// The fault line for one rule: origin, rule, fault.
Text ruleFault(const Text& origin, std::string_view rule, const Text& fault) {
  return origin + kRulesRuleWord + Text(rule) + ": " + fault;
}

Text alternativeFault(std::size_t index, const Text& what) {
  // People count alternatives from 1: index 0 is reported as alternative 1.
  return kRulesFaultAlternative + numberText(static_cast<long long>(index + 1)) + what;
}

// A text field of an alternative as GBK, bounded; nullopt when absent or not text.
std::optional<Text> textField(const toml::table& alternative, std::string_view key) {
  const std::optional<std::string_view> value = alternative[key].value<std::string_view>();
  if (!value) return std::nullopt;
  return utf8ToGbk(*value);
}

// Reads a JSON alternative's marker and paths (a path or a list of them).
bool readJsonAlternative(const toml::table& table, RuleAlternative& alternative) {
  const std::optional<Text> marker = textField(table, "json");
  // An empty marker is accepted here, unlike an empty left or right: jsonValuesAfter takes it as
  // the start of the text.
  if (!marker) return false;
  alternative.json = true;
  alternative.left = replaceAll(*marker, kQuotePlaceholder, "\"");
  std::vector<std::string_view> paths;
  if (const std::optional<std::string_view> one = table["path"].value<std::string_view>()) {
    paths.push_back(*one);
  } else if (const toml::array* list = table["path"].as_array()) {
    if (list->size() > kMaxAlternatives) return false;
    for (const toml::node& each : *list) {
      const std::optional<std::string_view> path = each.value<std::string_view>();
      if (!path) return false;
      paths.push_back(*path);
    }
  }
  // Catches an absent path, a path of the wrong type and an empty list alike.
  if (paths.empty()) return false;
  for (std::string_view path : paths) {
    if (path.size() > kMaxRuleTextBytes) return false;
    alternative.paths.push_back(splitJsonPath(path));
  }
  return true;
}

// Reads one alternative; `fault` set when it is not well-formed.
RuleAlternative readAlternative(const toml::table& table, const CataloguedRule& expected, std::size_t index,
                                Text& fault) {
  const RuleKind kind = expected.kind;
  RuleAlternative alternative;
  // Used as `return missing(key), alternative`: the comma operator records the fault first and
  // then returns the half-read alternative, which readRule drops because `fault` is set.
  const auto missing = [&](std::string_view key) { fault = alternativeFault(index, kRulesFaultField + Text(key)); };
  std::set<std::string_view> allowed;
  // In a Between rule the mere presence of "json" selects this form, so a "left" or "right" beside
  // it is then refused as an unknown key.
  if (kind == RuleKind::Json || (kind == RuleKind::Between && table.contains("json"))) {
    allowed = {"json", "path"};
    if (!table["json"].is_string()) return missing("json"), alternative;
    // Whether "json" is text was settled on the line before, so what can still fail here concerns
    // the paths.
    if (!readJsonAlternative(table, alternative)) return missing("path"), alternative;
  } else if (kind == RuleKind::Between) {
    allowed = {"left", "right", "from", "ignore_case", "unescape"};
    const std::optional<Text> left = textField(table, "left");
    const std::optional<Text> right = textField(table, "right");
    if (!left || left->empty()) return missing("left"), alternative;
    if (!right || right->empty()) return missing("right"), alternative;
    // "#引号" stands for a double quote in every between rule, the ones read
    // for every piece included.
    alternative.left = replaceAll(*left, kQuotePlaceholder, "\"");
    alternative.right = replaceAll(*right, kQuotePlaceholder, "\"");
    if (table.contains("from")) {
      // The exact form takes only a TOML integer: 2.0 or "2" is refused, not converted.
      const std::optional<int64_t> from = table["from"].value_exact<int64_t>();
      // The upper bound, 1073741824, fits a long of 32 bits, so the cast below keeps the value.
      if (!from || *from < 1 || *from > (1LL << 30)) return missing("from"), alternative;
      alternative.from = static_cast<long>(*from);
    }
    if (table.contains("ignore_case")) {
      const std::optional<bool> flag = table["ignore_case"].value_exact<bool>();
      if (!flag) return missing("ignore_case"), alternative;
      alternative.ignoreCase = *flag;
    }
    if (table.contains("unescape")) {
      const std::optional<bool> flag = table["unescape"].value_exact<bool>();
      if (!flag) return missing("unescape"), alternative;
      alternative.unescape = *flag;
    }
  } else if (kind == RuleKind::Contains) {
    allowed = {"text"};
    const std::optional<Text> text = textField(table, "text");
    if (!text || text->empty()) return missing("text"), alternative;
    // Taken as written: the quote placeholder is replaced in markers, but neither here nor in
    // patterns.
    alternative.left = *text;
  } else {
    allowed = {"pattern"};
    const std::optional<Text> pattern = textField(table, "pattern");
    if (!pattern || pattern->empty()) return missing("pattern"), alternative;
    alternative.left = *pattern;
  }
  // Runs after the fields are read, so an alternative with both a missing field and a stray key is
  // reported for the missing field.
  for (const auto& [key, value] : table) {
    if (!allowed.contains(key.str())) {
      fault = alternativeFault(index, kRulesFaultUnknownKey + utf8ToGbk(key.str()));
      return alternative;
    }
  }
  // Lengths are those of the GBK text after the placeholder is replaced. The test stands before
  // compilation, so an overlong pattern never reaches the regex engine.
  if (alternative.left.size() > kMaxRuleTextBytes || alternative.right.size() > kMaxRuleTextBytes) {
    fault = alternativeFault(index, Text(kRulesFaultTooLong));
    return alternative;
  }
  // Each pattern is compiled in the flavour it is used in, so that one that
  // passes here also runs.
  if (kind == RuleKind::Pattern) {
    alternative.pattern = CompiledPattern(alternative.left, expected.flavour);
    if (!alternative.pattern.valid()) fault = alternativeFault(index, Text(kRulesFaultPattern));
  } else if (kind == RuleKind::Between && !alternative.json) {
    // Compiled for each marker-pair alternative, even if its rule is only read with `between`;
    // betweenAll can then run on any of them.
    alternative.pieces = CompiledPattern(piecesPattern(alternative.left, alternative.right), RegexFlavour::Matcher);
    if (!alternative.pieces.valid()) fault = alternativeFault(index, Text(kRulesFaultPattern));
  }
  return alternative;
}

// The shape a rule declares: one name for a between or JSON rule, a list
// (one per group) for a pattern rule; a pattern rule may leave it out.
bool readShape(const toml::table& table, Rule& rule) {
  const toml::node_view<const toml::node> node = table["shape"];
  if (rule.kind == RuleKind::Between || rule.kind == RuleKind::Json) {
    const std::optional<std::string_view> name = node.value<std::string_view>();
    // For these kinds a missing shape is a fault; a rule that wants no check has to name a shape
    // that makes none.
    if (!name) return false;
    const std::optional<ValueShape> shape = shapeNamed(*name);
    if (!shape) return false;
    rule.shape = *shape;
    return true;
  }
  if (!node) return true;
  // Only a Contains rule gets this far without being a Pattern: it may leave the shape out but not
  // declare one.
  if (rule.kind != RuleKind::Pattern) return false;
  const toml::array* list = node.as_array();
  if (list == nullptr || list->size() > kMaxAlternatives) return false;
  for (const toml::node& each : *list) {
    const std::optional<std::string_view> name = each.value<std::string_view>();
    const std::optional<ValueShape> shape = name ? shapeNamed(*name) : std::nullopt;
    if (!shape) return false;
    // Position matters: the first name belongs to group 1. A list shorter than the groups leaves
    // the rest unchecked.
    rule.groupShapes.push_back(*shape);
  }
  return true;
}

// Reads one rule block; `fault` set when anything in it is wrong.
Rule readRule(const toml::node& node, const CataloguedRule& expected, Text& fault) {
  Rule rule;
  rule.name = std::string(expected.name);
  rule.kind = expected.kind;
  const toml::table* table = node.as_table();
  // Assignment binds tighter than the comma, so this sets `fault` and returns `rule`. The returns
  // below work the same way.
  if (table == nullptr) return fault = kRulesFaultNotTable, rule;
  const std::optional<std::string_view> kind = (*table)["kind"].value<std::string_view>();
  if (!kind || *kind != kindName(expected.kind)) return fault = kRulesFaultKind + Text(kindName(expected.kind)), rule;
  // Comes before the shape is read, so a misspelt "shape" key is reported as unknown instead of as
  // a missing shape.
  for (const auto& [key, value] : *table) {
    if (key.str() != "kind" && key.str() != "alternatives" && key.str() != "shape") {
      return fault = kRulesFaultUnknownKey + utf8ToGbk(key.str()), rule;
    }
  }
  if (!readShape(*table, rule)) return fault = kRulesFaultShape, rule;
  const toml::array* alternatives = (*table)["alternatives"].as_array();
  if (alternatives == nullptr || alternatives->empty()) return fault = kRulesFaultNoAlternatives, rule;
  if (alternatives->size() > kMaxAlternatives) return fault = kRulesFaultTooMany, rule;
  for (std::size_t i = 0; i < alternatives->size(); ++i) {
    const toml::table* entry = (*alternatives)[i].as_table();
    if (entry == nullptr) return fault = alternativeFault(i, Text(kRulesFaultNotTable)), rule;
    RuleAlternative alternative = readAlternative(*entry, expected, i, fault);
    // Relies on `fault` being empty on entry; parseRules passes a fresh one for each rule.
    if (!fault.empty()) return rule;
    rule.alternatives.push_back(std::move(alternative));
  }
  return rule;
}

}  // namespace

// Reads the version and nothing else, so that a file can be judged by its age before its rules
// are. Whatever prevents that gives nullopt, and the caller goes on to parseRules for the reason.
std::optional<long> rulesTextVersion(std::string_view utf8Text) {
  // The same two bounds as in parseRules are needed here, because chooseRules runs this parse
  // first.
  if (utf8Text.size() > kMaxRulesFileBytes || rulesNestingFault(utf8Text)) return std::nullopt;
  try {
    const toml::table top = toml::parse(utf8Text);
    const std::optional<int64_t> version = top["version"].value_exact<int64_t>();
    // The comparison with LONG_MAX matters where long has 32 bits: a larger version would change
    // its value in the cast.
    if (!version || *version < 1 || *version > LONG_MAX) return std::nullopt;
    return static_cast<long>(*version);
  } catch (const toml::parse_error&) {
    // The full parse names the fault.
    return std::nullopt;
  }
}

RulesParse parseRules(std::string_view utf8Text, const Text& origin) {
  if (utf8Text.size() > kMaxRulesFileBytes) return {nullptr, origin + ": " + kRulesFaultTooLarge};
  // The parser recurses once per level: a text nested too deep never reaches it.
  if (const std::optional<Text> deep = rulesNestingFault(utf8Text)) return {nullptr, origin + ": " + *deep};
  toml::table top;
  try {
    top = toml::parse(utf8Text);
  } catch (const toml::parse_error& error) {
    // A broken file is an ordinary outcome here: its fault becomes the refusal.
    std::ostringstream where;
    where << error.source().begin.line << ":" << error.source().begin.column;
    return {nullptr, origin + ":" + where.str() + ": " + kRulesFaultSyntax + utf8ToGbk(error.description())};
  }
  const std::optional<int64_t> version = top["version"].value_exact<int64_t>();
  if (!version || *version < 1) return {nullptr, origin + ": " + kRulesFaultVersion};

  std::map<std::string, Rule> rules;
  // Driven by the catalogue, not by the file, so a missing rule is noticed and the first fault
  // reported follows catalogue order.
  for (const CataloguedRule& expected : kRuleCatalogue) {
    const toml::node* node = top.get(expected.name);
    if (node == nullptr) return {nullptr, ruleFault(origin, expected.name, Text(kRulesFaultMissing))};
    Text fault;
    Rule rule = readRule(*node, expected, fault);
    if (!fault.empty()) return {nullptr, ruleFault(origin, expected.name, fault)};
    rules.emplace(rule.name, std::move(rule));
  }
  // The opposite check: by now `rules` holds exactly the catalogued names, so any other key except
  // "version" is a misspelt or foreign rule.
  for (const auto& [key, node] : top) {
    if (key.str() != "version" && !rules.contains(std::string(key.str()))) {
      return {nullptr, ruleFault(origin, utf8ToGbk(key.str()), Text(kRulesFaultUnknown))};
    }
  }
  return {std::make_shared<const ExtractionRules>(static_cast<long>(*version), origin, std::move(rules)), {}};
}

std::filesystem::path rulesFilePath(const std::filesystem::path& programFolder) {
  return programFolder / "rules" / "extraction_rules.toml";
}

// Takes the file's rules only when they are valid and newer. If the built-in version were 7, a
// file with version 6 would be refused with a message, one with 7 would give the built-in rules
// silently, and a valid one with 8 would be used.
RulesChoice chooseRules(const std::filesystem::path& programFolder) {
  const std::shared_ptr<const ExtractionRules>& builtIn = builtInRules();
  const std::filesystem::path path = rulesFilePath(programFolder);
  const SettingsFileRead read = readSettingsFile(path, kMaxRulesFileBytes);
  // Having no rules file is the ordinary case and gives no message.
  if (read.status == SettingsFileStatus::Missing) return {builtIn, {}};
  const Text origin = utf8ToGbk(path.string());
  if (!read.ok())
    return {builtIn, kRulesRefused + origin + " " + utf8ToGbk(describeSettingsRead(read, kMaxRulesFileBytes)) + "\r\n"};
  const Text lower = kRulesRefused + origin + ": " + kRulesFaultLowerVersion + numberText(builtIn->version()) +
                     kRulesFaultLowerVersionEnd + "\r\n";
  // An older file lacks the rules added since: its version is the clear reason, not the first missing rule.
  const std::optional<long> version = rulesTextVersion(read.bytes);
  if (version && *version < builtIn->version()) return {builtIn, lower};
  RulesParse parse = parseRules(read.bytes, origin);
  if (!parse.ok()) return {builtIn, kRulesRefused + parse.fault + "\r\n"};
  if (parse.rules->version() < builtIn->version()) return {builtIn, lower};
  // The file was parsed in full before this, so a faulty file of the same version is still
  // reported. A valid one is passed over: edited rules take effect only once their version is
  // raised.
  if (parse.rules->version() == builtIn->version()) return {builtIn, {}};
  return {parse.rules, {}};
}

// Names the version and the origin, which together tell a file's rules from the built-in ones.
Text rulesInUseLine(const ExtractionRules& rules) {
  return kRulesInUse + numberText(rules.version()) + kRulesVersionEnd + rules.origin() + kRulesLineEnd;
}

}  // namespace lanshan
