#include "steps/rules_check.h"

#include <algorithm>

#include "package/item_record.h"
#include "rules/rule_catalogue.h"
#include "steps/item_data.h"
#include "steps/item_texts.h"
#include "steps/mapping_patterns.h"
#include "steps/price_and_skus.h"
#include "steps/required_values.h"
#include "text/charset.h"
#include "text/markers.h"

namespace lanshan {
namespace {

bool declaresGbk(std::string_view bytes) {
  return findText(bytes, "charset=\"gbk", 1, false) > 0 || findText(bytes, "charset=GBK", 1, false) > 0;
}

bool isIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '.';
}

// An answer is bare JSON, or a call around it: "name({...})" or "({...})".
bool looksLikeAnswer(const Text& text) {
  const Text body = trim(text);
  if (body.empty()) return false;
  if (body.front() == '{' || body.front() == '(') return true;
  std::size_t i = 0;
  while (i < body.size() && isIdentifierChar(body[i])) ++i;
  return i > 0 && i < body.size() && body[i] == '(';
}

void addBetween(PageCheck& check, const ExtractionRules& rules, std::string_view name, const Text& text,
                bool required) {
  RuleFinding finding = rules.between(name, text);
  check.lines.push_back({std::string(name), std::move(finding.value), finding.alternative, required});
}

// A combination rule: the list it makes and the alternative that matched.
void addCombinations(PageCheck& check, const ExtractionRules& rules, std::string_view name, const Text& skuProps,
                     const Text& pageText, bool required) {
  RegexTrouble trouble;
  int alternative = 0;
  const Rule& rule = rules.rule(name);
  for (std::size_t i = 0; i < rule.alternatives.size() && alternative == 0; ++i) {
    const RegexSearch search = rule.alternatives[i].pattern.search(pageText, false);
    trouble.note(search.status);
    if (!search.matches.empty()) alternative = static_cast<int>(i + 1);
  }
  check.limitHit = check.limitHit || trouble.limitHit();
  check.lines.push_back({std::string(name), skuProps, alternative, required});
}

}  // namespace

Text savedPageText(std::string_view bytes) {
  Text text(bytes);
  // NUL bytes become blanks, as in a fetched page.
  std::replace(text.begin(), text.end(), '\0', ' ');
  if (declaresGbk(text) || !isWellFormedUtf8(text)) return text;
  return utf8ToGbk(text);
}

SavedPageForm savedPageForm(const Text& text, const ExtractionRules& rules) {
  if (looksLikeAnswer(text)) return SavedPageForm::DetailSkipAnswer;
  return rules.contains(rule::kTmallMark, text).found() ? SavedPageForm::TmallPage : SavedPageForm::TaobaoPage;
}

PageCheck checkSavedPage(const Text& text, const ExtractionRules& rules) {
  PageCheck check;
  check.form = savedPageForm(text, rules);
  if (check.form == SavedPageForm::DetailSkipAnswer) {
    addBetween(check, rules, rule::kTaobaoStock, text, true);
    addBetween(check, rules, rule::kTaobaoLocation, text, false);
    if (check.lines.front().value.empty()) check.missing.emplace_back(kValueStock);
    return check;
  }

  ItemRecord record;
  record.pageText = text;
  record.isTmall = check.form == SavedPageForm::TmallPage;
  addBetween(check, rules, rule::kItemId, text, false);
  const RuleFinding mark = rules.contains(rule::kTmallMark, text);
  check.lines.push_back({std::string(rule::kTmallMark), mark.value, mark.alternative, false});
  record.title = itemTitleOf(text, rules);
  check.lines.push_back({std::string(rule::kTitle), record.title, rules.between(rule::kTitle, text).alternative, true});
  addBetween(check, rules, rule::kCategory, text, true);
  record.cid = check.lines.back().value;

  // Whether the page lists sales values, as the mapping reads them.
  RegexTrouble trouble;
  const mapping::FixedPatterns& patterns = mapping::fixedPatterns();
  const std::vector<RegexMatch> values =
      mapping::searchWith(record.isTmall ? patterns.tmallPageValues : patterns.taobaoPageValues, text, trouble);
  for (std::size_t i = 0; i < values.size(); ++i) record.salesPropList += mapping::groupOf(values, i, 1) + ";";

  if (record.isTmall) {
    record.skuProps = tmallSkuProps(text, trouble, rules);
    addCombinations(check, rules, rule::kTmallSkus, record.skuProps, text, !record.salesPropList.empty());
    addBetween(check, rules, rule::kTmallPrice, text, true);
    record.price = check.lines.back().value;
    addBetween(check, rules, rule::kTmallStock, text, false);
    addBetween(check, rules, rule::kTmallLocation, text, false);
  } else {
    // The stock of each combination comes from the answer, which a page alone does not have.
    record.skuProps = taobaoSkuProps(text, {}, trouble, rules);
    addCombinations(check, rules, rule::kTaobaoSkus, record.skuProps, text, !record.salesPropList.empty());
    addBetween(check, rules, rule::kTaobaoPrice, text, true);
    record.price = check.lines.back().value;
    addBetween(check, rules, rule::kDetailSkipAddress, text, false);
  }
  check.limitHit = check.limitHit || trouble.limitHit();
  check.missing = missingRequiredValues(record);
  return check;
}

}  // namespace lanshan
