/*
 * Moves an item's custom colours and sizes onto the category's standard values. Two other colour
 * pids are first turned into the standard one; then toStandardValues pairs the aliases in
 * propAlias with the dictionary's values by position, for colours and then for sizes. Each
 * replacement goes through replaceInFields, so that the four fields go on naming the same value.
 * Entity decoding closes the step, whether or not the option is on.
 */
#include <string_view>
#include <vector>

#include "rules/rule_catalogue.h"
#include "steps/mapping_patterns.h"
#include "steps/mapping_texts.h"
#include "steps/item_texts.h"
#include "steps/steps.h"
#include "text/markers.h"

namespace lanshan {
namespace {

using namespace mapping;

// The four fields whose pids the conversion rewrites.
void replaceInFields(ItemRecord& record, std::string_view from, std::string_view to) {
  for (Text* field : {&record.propAlias, &record.cateProps, &record.skuProps, &record.picture}) {
    *field = replaceAll(*field, from, to);
  }
}

// Asks the live options at each call, so a setting changed while an item is being converted counts
// from the next check on.
bool converting(StepContext& worker) { return worker.live().convertCustomSalesProps; }

// The i-th alias of `pid` in propAlias whose vid the dictionary does not
// know takes the vid of the category's i-th standard value of that pid.
// `known` tells whether the dictionary knows a ":" + vid text.
template <typename Known>
void toStandardValues(ItemRecord& record, std::string_view pid, const CompiledPattern& aliases, const Rule& standards,
                      Known known, RegexTrouble& trouble) {
  // The aliases are listed once, before any replacement, so index i keeps its meaning while
  // propAlias is rewritten in the loop.
  const std::vector<RegexMatch> own = searchWith(aliases, record.propAlias, trouble);
  if (own.empty()) {
    return;
  }
  const std::vector<RegexMatch> standard = searchFilled(standards, {}, record.PropsDictionary, trouble);
  if (trouble.limitHit()) {
    return;  // the i-th standard value is not known when the list is not whole
  }
  // Known aliases still use up their position: with three aliases of which the second is known,
  // the first takes standard value 1 and the third takes standard value 3.
  for (std::size_t i = 0; i < own.size(); ++i) {
    const Text vidPart = groupOf(own, i, 1);
    if (known(vidPart)) {
      continue;
    }
    replaceInFields(record, Text(pid) + vidPart, Text(pid) + groupOf(standard, i, 1));
  }
}

}  // namespace

StepResult convertCustomColourAndSize(ItemRecord& record, StepContext& worker) {
  const FixedPatterns& patterns = fixedPatterns();
  const ExtractionRules& rules = worker.rules();
  RegexTrouble trouble;
  const Text colourPrefix = Text(kColourPid) + ":";
  // Both pid replacements come before the colour pass, so the aliases they move are also matched
  // against the standard colours.
  if (converting(worker) && record.propAlias.find(kOwnColourPid) != Text::npos) {
    replaceInFields(record, kOwnColourPid, colourPrefix);
  }
  if (converting(worker) && record.propAlias.find(kOtherColourPid) != Text::npos) {
    replaceInFields(record, kOtherColourPid, colourPrefix);
  }
  if (converting(worker) && record.propAlias.find(kColourPid) != Text::npos) {
    const Text& dict = record.PropsDictionary;
    toStandardValues(record, kColourPid, patterns.colourAliases, rules.rule(rule::kDictionaryStandardColours),
                     [&](const Text& vidPart) { return dict.find(vidPart) != Text::npos; }, trouble);
  }
  if (converting(worker) && record.propAlias.find(Text(kSizePid) + ":") != Text::npos) {
    const Text& dict = record.PropsDictionary;
    // The closing brace makes the vid match whole: ":203" is not found in an entry that ends in
    // ":2035}".
    toStandardValues(record, kSizePid, patterns.sizeAliases, rules.rule(rule::kDictionaryStandardSizes),
                     [&](const Text& vidPart) { return dict.find("vid\"" + vidPart + "}") != Text::npos; },
                     trouble);
  }

  record.propAlias = replaceAll(record.propAlias, "&quot;", "''");
  record.propAlias = replaceAll(record.propAlias, "&lt;", "<");
  record.propAlias = replaceAll(record.propAlias, "&gt;", ">");
  record.inputValues = replaceAll(record.inputValues, "&quot;", "''");
  record.inputValues = replaceAll(record.inputValues, "&gt;", ">");
  record.inputValues = replaceAll(record.inputValues, "&lt;", "<");
  // A search limit hit in either pass fails the step, but replacements and decoding already done
  // stay in the record.
  return trouble.limitHit() ? searchLimitFailure(worker, kStepColourAndSize) : StepResult::done();
}

}  // namespace lanshan
