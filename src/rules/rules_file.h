#pragma once
// Reading a rules file, and choosing the rules a run uses.
//
// Called on the thread that starts a command or a run, before any worker;
// the rules it gives are immutable and shared. A file is taken whole or not
// at all: any fault (syntax, keys or brackets nested too deep, a missing or
// unknown rule, a wrong kind, an empty alternative list, a pattern that does
// not compile, a file too large) refuses it (a pattern is compiled in the
// flavour it is used in, and the markers of every between rule as the
// galleries search them; a between or JSON rule without a known shape is a
// fault too), and the refusal names the file, the rule and the fault; a file
// of a lower version than the built-in rules is refused for that first.
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "rules/extraction_rules.h"
#include "text/text.h"

namespace lanshan {

// Files larger than this are refused unread; so are rules with more
// alternatives, and markers or patterns longer, than these.
inline constexpr std::uintmax_t kMaxRulesFileBytes = 1U << 20;
inline constexpr std::size_t kMaxAlternatives = 32;
inline constexpr std::size_t kMaxRuleTextBytes = 4096;

// A parse: the rules, or none and why (GBK, the rule's name in it when the
// fault belongs to one rule).
struct RulesParse {
  std::shared_ptr<const ExtractionRules> rules;
  Text fault;
  bool ok() const { return rules != nullptr; }
};

// The version a rules text gives, read on its own (none when the text is
// not TOML or gives no positive version): a file older than the program's
// rules is refused for that before its rules are checked.
std::optional<long> rulesTextVersion(std::string_view utf8Text);

// Parses UTF-8 rules text; `origin` names it in the rules and their faults.
RulesParse parseRules(std::string_view utf8Text, const Text& origin);

// Where a program folder keeps a rules file of its own.
std::filesystem::path rulesFilePath(const std::filesystem::path& programFolder);

// The rules in force: the program folder's file when it parses and its
// version is higher than the built-in rules', else the built-in rules.
// `refusal` is the line to log when a file was there but not taken ("" when
// none was there or it was taken; a file of the built-in version is
// quietly left alone).
struct RulesChoice {
  std::shared_ptr<const ExtractionRules> rules;
  Text refusal;
};
RulesChoice chooseRules(const std::filesystem::path& programFolder);

// "提取规则：第 N 版（ORIGIN）" for the run's start.
Text rulesInUseLine(const ExtractionRules& rules);

}  // namespace lanshan
