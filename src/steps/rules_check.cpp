/*
 * Sorts a saved text into one of the page or answer forms, runs the rules that read this form, and
 * gathers what they find in a PageCheck. Text flows from savedPageText through savedPageForm into
 * checkSavedPage, which hands listing and description forms to their own functions and works
 * through the other forms itself. The add... helpers append to check.lines in call order, and
 * several steps then read back(), front() or a fixed index, so moving a call changes which finding
 * they see. Item pages also fill a partial ItemRecord, so that missingRequiredValues judges them
 * by the same test as the run.
 */
#include "steps/rules_check.h"

#include <algorithm>

#include "package/item_record.h"
#include "rules/rule_catalogue.h"
#include "steps/description_forms.h"
#include "steps/item_data.h"
#include "steps/item_texts.h"
#include "steps/mapping_patterns.h"
#include "steps/price_and_skus.h"
#include "steps/required_values.h"
#include "text/charset.h"
#include "text/markers.h"

namespace lanshan {
namespace {

// The dot counts as part of a name, so a call on a member, such as "a.b({...})", is still taken
// for an answer.
bool isIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '.';
}

// An answer is bare JSON, or a call around it: "name({...})" or "({...})".
bool looksLikeAnswer(const Text& text) {
  const Text body = trim(text);
  if (body.empty()) return false;
  if (body.front() == '{' || body.front() == '(') return true;
  // The name must run straight into the bracket: "cb({" stops at i = 2 on '(' and passes, "var x =
  // (" stops at the blank and fails, and "<html" stops at 0 and fails.
  std::size_t i = 0;
  while (i < body.size() && isIdentifierChar(body[i])) ++i;
  return i > 0 && i < body.size() && body[i] == '(';
}

// The line is appended even when nothing was found, so a caller may read check.lines.back()
// straight after the call.
void addBetween(PageCheck& check, const ExtractionRules& rules, std::string_view name, const Text& text,
                bool required) {
  RuleFinding finding = rules.between(name, text);
  check.lines.push_back({std::string(name), std::move(finding.value), finding.alternative, required});
}

// A combination rule: the list it makes and the alternative that matched
// with its shapes; when none did, the SKU map's JSON rule that made it.
void addCombinations(PageCheck& check, const ExtractionRules& rules, std::string_view name, const Text& skuProps,
                     const Text& pageText, bool required) {
  RegexTrouble trouble;
  int alternative = 0;
  const Rule& rule = rules.rule(name);
  // An alternative whose matches do not fit the rule's group shapes is passed over like one
  // without matches, and the next is tried.
  for (std::size_t i = 0; i < rule.alternatives.size() && alternative == 0; ++i) {
    RegexSearch search = rule.alternatives[i].pattern.search(pageText);
    trouble.note(search.status);
    if (!search.matches.empty() && matchesFitShapes(search.matches, rule.groupShapes)) {
      // Alternatives are numbered from 1 because 0 means that nothing was found.
      alternative = static_cast<int>(i + 1);
    }
  }
  check.limitHit = check.limitHit || trouble.limitHit();
  // There is a list but no pattern made it, so the line carries both rule names, and its
  // alternative number is that of the JSON rule.
  if (alternative == 0 && !skuProps.empty()) {
    const RulePieces map = rules.jsonValues(rule::kSkuMapPrices, pageText);
    check.lines.push_back(
        {std::string(name) + " (" + std::string(rule::kSkuMapPrices) + ")", skuProps, map.alternative, required});
    return;
  }
  check.lines.push_back({std::string(name), skuProps, alternative, required});
}

// A rule that finds many: "N: first" (empty when none).
Text countedFinding(const std::vector<Text>& found) {
  // The empty text, rather than "0: ", lets callers test the value for emptiness. Three pictures
  // whose first is "a" give "3: a".
  if (found.empty()) return {};
  return numberText(static_cast<long long>(found.size())) + ": " + found.front();
}

// A pattern rule's matches by its first alternative that finds any; group `group` of each.
void addMatches(PageCheck& check, const ExtractionRules& rules, std::string_view name, const Text& text,
                std::size_t group, bool required) {
  const Rule& rule = rules.rule(name);
  RegexTrouble trouble;
  for (std::size_t i = 0; i < rule.alternatives.size(); ++i) {
    const RegexSearch search = rule.alternatives[i].pattern.search(text);
    // Noted before the test for matches, so a search that gave up without any still reaches
    // limitHit, even when a later alternative succeeds.
    trouble.note(search.status);
    if (search.matches.empty()) continue;
    std::vector<Text> found;
    for (const RegexMatch& match : search.matches) {
      // Groups are counted from 1, so `group` must not be 0: the subtraction would wrap. A match
      // with too few groups adds an empty text and still counts towards the total.
      found.push_back(group <= match.groups.size() ? match.groups[group - 1] : Text());
    }
    check.lines.push_back({std::string(name), countedFinding(found), static_cast<int>(i + 1), required});
    check.limitHit = check.limitHit || trouble.limitHit();
    return;
  }
  check.limitHit = check.limitHit || trouble.limitHit();
  check.lines.push_back({std::string(name), {}, 0, required});
}

// A JSON map rule's values with what each belongs to: "N: key value; key value; ...".
void addKeyedValues(PageCheck& check, const ExtractionRules& rules, std::string_view name, const Text& text) {
  const RulePieces found = rules.jsonValues(name, text);
  Text value;
  // Pieces "5" and "7" under keys "11" and "12" give "2: 11 5; 12 7;". With no pieces the value
  // stays empty, without a count.
  if (!found.pieces.empty()) value = numberText(static_cast<long long>(found.pieces.size())) + ":";
  for (std::size_t i = 0; i < found.pieces.size(); ++i) {
    // A piece beyond the end of the keys is shown with an empty key instead of reading past the
    // vector.
    value += " " + (i < found.keys.size() ? found.keys[i] : Text()) + " " + found.pieces[i] + ";";
  }
  check.lines.push_back({std::string(name), value, found.alternative, false});
}

// The absence of a mark is a finding in itself, so its line is not marked as required.
void addContains(PageCheck& check, const ExtractionRules& rules, std::string_view name, const Text& text) {
  const RuleFinding mark = rules.contains(name, text);
  check.lines.push_back({std::string(name), mark.value, mark.alternative, false});
}

void checkListingPage(PageCheck& check, const ExtractionRules& rules, const Text& text, const ListingReader& listing) {
  addBetween(check, rules, rule::kListingTotal, text, false);
  addBetween(check, rules, rule::kListingPageCount, text, true);
  // Reads the page count's line, so it has to stay directly behind the call that adds it.
  if (check.lines.back().value.empty()) check.missing.emplace_back(kValuePageCount);
  addContains(check, rules, rule::kListingCutEnd, text);
  addContains(check, rules, rule::kListingCutStart, text);
  // Without a reader the items are not looked at, so they are not reported as missing either.
  if (!listing) return;
  const ListedItems found = listing(text);
  check.limitHit = check.limitHit || found.limitHit;
  check.lines.push_back({std::string(rule::kListingItems), countedFinding(found.items),
                         found.items.empty() ? 0 : found.itemAlternative, true});
  check.lines.push_back({std::string(rule::kListingPrices), countedFinding(found.prices),
                         found.prices.empty() ? 0 : found.priceAlternative, false});
  if (found.items.empty()) check.missing.emplace_back(kValueListedItems);
}

// Expects check.lines to be empty on entry: the indexes 0 and 1 below stand for the two
// description rules just run. The Tmall finding wins when both have a value.
void checkDescriptionAnswer(PageCheck& check, const ExtractionRules& rules, const Text& text) {
  addBetween(check, rules, rule::kTmallDescription, text, false);
  addBetween(check, rules, rule::kTaobaoDescription, text, false);
  Text description = check.lines[0].value.empty() ? check.lines[1].value : check.lines[0].value;
  // The pictures are read from the description as the package keeps it.
  description = normaliseDescription(description);
  addMatches(check, rules, rule::kDescriptionPictures, description, 1, false);
  addMatches(check, rules, rule::kDescriptionBackgrounds, description, 1, false);
  // Tested after normalising, so a description of which normalising leaves nothing counts as
  // missing too.
  if (description.empty()) check.missing.emplace_back(kValueDescription);
}

void checkMobileDescriptionAnswer(PageCheck& check, const ExtractionRules& rules, const Text& text) {
  addBetween(check, rules, rule::kWirelessDescription, text, true);
  // The text argument refers into check.lines. This holds because addContains finishes its search
  // before its own push_back, which may move the vector's elements.
  addContains(check, rules, rule::kWirelessPictureMark, check.lines.back().value);
  RegexTrouble trouble;
  const Text mobile = normaliseWirelessDescription(wirelessDescriptionOf(text, trouble, rules));
  check.limitHit = check.limitHit || trouble.limitHit();
  addMatches(check, rules, rule::kWirelessDescriptionPictures, mobile, 1, false);
  // Judged by the rule's own finding in the first line, not by the normalised text the pictures
  // were read from.
  if (check.lines.front().value.empty()) check.missing.emplace_back(kValueDescription);
}

}  // namespace

Text savedPageText(std::string_view bytes) {
  Text text(bytes);
  // NUL bytes become blanks, as in a fetched page.
  std::replace(text.begin(), text.end(), '\0', ' ');
  // A browser saves a page in UTF-8 and keeps its GBK declaration: text
  // that is well-formed UTF-8 is UTF-8 whatever it declares (ASCII reads
  // the same either way).
  if (!isWellFormedUtf8(text)) return text;
  // Both ways out give GBK text, so the rules need not know how the file was saved.
  return utf8ToGbk(text);
}

// The order of the tests decides: a text that several rules would match takes the first form that
// fits. Once a text looks like an answer, it can no longer become a listing or item page. An
// answer with a title and no stock is mobile detail data; one with both, or with neither, is a
// detail-skip answer. A text that passes no test ends as a Taobao page.
SavedPageForm savedPageForm(const Text& text, const ExtractionRules& rules) {
  if (rules.between(rule::kTmallDescription, text).found() || rules.between(rule::kTaobaoDescription, text).found()) {
    return SavedPageForm::DescriptionAnswer;
  }
  if (looksLikeAnswer(text)) {
    if (rules.between(rule::kWirelessDescription, text).found()) return SavedPageForm::MobileDescriptionAnswer;
    // Item data without a stock is the mobile detail data, read as an item page.
    if (!rules.between(rule::kTaobaoStock, text).found() && rules.between(rule::kTitle, text).found()) {
      return SavedPageForm::MobileDetailData;
    }
    return SavedPageForm::DetailSkipAnswer;
  }
  if (rules.between(rule::kListingPageCount, text).found() || rules.between(rule::kListingTotal, text).found()) {
    return SavedPageForm::ListingPage;
  }
  return rules.contains(rule::kTmallMark, text).found() ? SavedPageForm::TmallPage : SavedPageForm::TaobaoPage;
}

PageCheck checkSavedPage(const Text& text, const ExtractionRules& rules, const ListingReader& listing) {
  PageCheck check;
  check.form = savedPageForm(text, rules);
  if (check.form == SavedPageForm::DetailSkipAnswer) {
    addBetween(check, rules, rule::kTaobaoStock, text, true);
    addBetween(check, rules, rule::kTaobaoLocation, text, false);
    // front() is the stock's line, so the stock rule has to run first.
    if (check.lines.front().value.empty()) check.missing.emplace_back(kValueStock);
    addKeyedValues(check, rules, rule::kDetailSkipSkuStocks, text);
    return check;
  }
  if (check.form == SavedPageForm::MobileDetailData) {
    addBetween(check, rules, rule::kItemId, text, false);
    addBetween(check, rules, rule::kTitle, text, true);
    addBetween(check, rules, rule::kCategory, text, true);
    const RulePieces gallery = rules.betweenAll(rule::kTmallGallery, text);
    check.lines.push_back(
        {std::string(rule::kTmallGallery), countedFinding(gallery.pieces), gallery.alternative, true});
    for (const RuleCheckLine& line : check.lines) {
      // Only required lines count here: the item id may be absent without a report, while the
      // title, category and gallery may not.
      if (line.required && line.alternative == 0) check.missing.push_back(Text(line.rule));
    }
    return check;
  }
  switch (check.form) {
    case SavedPageForm::ListingPage:
      checkListingPage(check, rules, text, listing);
      return check;
    case SavedPageForm::DescriptionAnswer:
      checkDescriptionAnswer(check, rules, text);
      return check;
    case SavedPageForm::MobileDescriptionAnswer:
      checkMobileDescriptionAnswer(check, rules, text);
      return check;
    default:
      break;
  }

  // Holds just what missingRequiredValues and the price and SKU readers need. The page kind is set
  // early because the choice of rules below depends on it.
  ItemRecord record;
  record.pageText = text;
  record.isTmall = check.form == SavedPageForm::TmallPage;
  addBetween(check, rules, rule::kItemId, text, false);
  const RuleFinding mark = rules.contains(rule::kTmallMark, text);
  check.lines.push_back({std::string(rule::kTmallMark), mark.value, mark.alternative, false});
  record.title = itemTitleOf(text, rules);
  // The value comes from itemTitleOf, the alternative from a separate run of the title rule.
  check.lines.push_back({std::string(rule::kTitle), record.title, rules.between(rule::kTitle, text).alternative, true});
  addBetween(check, rules, rule::kCategory, text, true);
  record.cid = check.lines.back().value;

  // Whether the page lists sales values, as the mapping reads them.
  RegexTrouble trouble;
  for (const mapping::PageValue& value : mapping::pageValuesOf(text, record.isTmall, rules, trouble)) {
    // Joined as the mapping does it: "1:2" and "1:3" become "1:2;1:3;". Here it matters only
    // whether the list is empty, since sales values make the combinations required.
    record.salesPropList += value.pv + ";";
  }

  if (record.isTmall) {
    // The combinations come before the price because itemPriceOf takes them as an input.
    record.skuProps = tmallSkuProps(text, trouble, rules);
    addCombinations(check, rules, rule::kTmallSkus, record.skuProps, text, !record.salesPropList.empty());
    addBetween(check, rules, rule::kTmallPrice, text, true);
    record.price = itemPriceOf(text, check.lines.back().value, record.skuProps, rules);
    // The rule's raw finding served as input to itemPriceOf; the line now shows the resulting
    // price but keeps the price rule's alternative.
    check.lines.back().value = record.price;
    addBetween(check, rules, rule::kTmallStock, text, false);
    addBetween(check, rules, rule::kTmallLocation, text, false);
  } else {
    // The stock of each combination comes from the answer, which a page alone
    // does not have: the page's own map shows it where it holds one.
    record.skuProps = taobaoSkuProps(text, {}, trouble, rules, true);
    addCombinations(check, rules, rule::kTaobaoSkus, record.skuProps, text, !record.salesPropList.empty());
    addBetween(check, rules, rule::kTaobaoPrice, text, true);
    record.price = itemPriceOf(text, check.lines.back().value, record.skuProps, rules);
    check.lines.back().value = record.price;
    addBetween(check, rules, rule::kDetailSkipAddress, text, false);
  }
  addBetween(check, rules, rule::kPriceRange, text, false);
  // Folded in only here, after the sales values and both kinds of combinations have noted their
  // searches in `trouble`.
  check.limitHit = check.limitHit || trouble.limitHit();

  // The pictures and the description's whereabouts.
  const RulePieces gallery = rules.betweenAll(record.isTmall ? rule::kTmallGallery : rule::kTaobaoGallery, text);
  check.limitHit = check.limitHit || gallery.status != RegexStatus::Complete;
  check.lines.push_back({std::string(record.isTmall ? rule::kTmallGallery : rule::kTaobaoGallery),
                         countedFinding(gallery.pieces), gallery.alternative, true});
  addMatches(check, rules, rule::kSalesPropertyPictures, text, 2, false);
  addMatches(check, rules, record.isTmall ? rule::kTmallPageValues : rule::kTaobaoPageValues, text, 1, false);
  addBetween(check, rules, record.isTmall ? rule::kTmallSubtitle : rule::kTaobaoSubtitle, text, false);
  if (record.isTmall) addBetween(check, rules, rule::kTmallDescriptionAddress, text, false);
  // Needs the finished record. A gallery search that hit its limit is not listed as missing; it
  // shows through limitHit instead.
  check.missing = missingRequiredValues(record, rules);
  return check;
}

}  // namespace lanshan
