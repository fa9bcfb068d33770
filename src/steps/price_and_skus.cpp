#include "steps/price_and_skus.h"

#include <optional>

#include "rules/rule_catalogue.h"
#include "steps/item_texts.h"
#include "steps/steps.h"
#include "text/charset.h"
#include "text/markers.h"
#include "text/regex.h"

namespace lanshan {
namespace {

// The first `count` bytes from 1-based byte `from`, as the location rules count them.
Text midBytes(const Text& text, std::size_t from, std::size_t count) {
  if (from < 1 || from > text.size()) return {};
  return text.substr(from - 1, count);
}

}  // namespace

std::vector<RegexMatch> firstMatchingAlternative(const Rule& rule, std::string_view subject, RegexTrouble& trouble) {
  for (const RuleAlternative& alternative : rule.alternatives) {
    RegexSearch search = alternative.pattern.search(subject);
    trouble.note(search.status);
    // Matches whose groups lack their shapes are no finding: the next alternative is tried.
    if (!search.matches.empty() && matchesFitShapes(search.matches, rule.groupShapes)) {
      return std::move(search.matches);
    }
  }
  return {};
}

namespace {

// Group k (from 1) of a match; "" when the pattern has no such group.
Text groupOf(const RegexMatch& match, std::size_t k) { return k <= match.groups.size() ? match.groups[k - 1] : Text(); }

}  // namespace

namespace {

// A combination key of a JSON SKU map without its outer semicolons.
Text pairsOfKey(const Text& key) {
  std::size_t from = 0;
  std::size_t to = key.size();
  while (from < to && key[from] == ';') ++from;
  while (to > from && key[to - 1] == ';') --to;
  return key.substr(from, to - from);
}

// The value given for a combination's pairs in a JSON map's findings; "" when none.
Text valueOfPairs(const RulePieces& found, const Text& pairs) {
  for (std::size_t i = 0; i < found.keys.size() && i < found.pieces.size(); ++i) {
    if (pairsOfKey(found.keys[i]) == pairs) return found.pieces[i];
  }
  return {};
}

}  // namespace

std::vector<SkuMapEntry> skuMapOf(const Text& pageText, const ExtractionRules& rules) {
  std::vector<SkuMapEntry> entries;
  const RulePieces prices = rules.jsonValues(rule::kSkuMapPrices, pageText);
  if (prices.alternative == 0) return entries;
  const RulePieces stocks = rules.jsonValues(rule::kSkuMapStocks, pageText);
  for (std::size_t i = 0; i < prices.pieces.size() && i < prices.keys.size(); ++i) {
    Text pairs = pairsOfKey(prices.keys[i]);
    // A key that is no list of pairs would put page text into the package's structure.
    if (!fitsShape(pairs, ValueShape::Pairs)) return {};
    entries.push_back({pairs, prices.pieces[i], valueOfPairs(stocks, pairs)});
  }
  return entries;
}

Text lowestPrice(const Text& skuProps) {
  Text lowest;
  double lowestValue = 0;
  // An entry is "price:stock::pairs;", its pairs separated by ";" too: an
  // entry's first piece is the one that holds "::".
  for (const Text& piece : splitText(skuProps, ";")) {
    if (piece.find("::") == Text::npos) continue;
    const Text price = piece.substr(0, piece.find(':'));
    if (!fitsShape(price, ValueShape::Price)) continue;
    const double value = readNumber(replaceAll(price, ",", ""));
    if (lowest.empty() || value < lowestValue) {
      lowest = price;
      lowestValue = value;
    }
  }
  return lowest;
}

Text itemPriceOf(const Text& pageText, const Text& described, const Text& skuProps, const ExtractionRules& rules) {
  const RuleFinding range = rules.between(rule::kPriceRange, pageText);
  if (!range.found() || range.value.find('-') == Text::npos) return described;
  const Text lowest = lowestPrice(skuProps);
  return lowest.empty() ? described : lowest;
}

namespace {

// Text of one combination entry: price, stock, the empty merchant code, pairs.
Text skuEntry(const Text& price, const Text& stock, const Text& pairs) {
  return price + ":" + stock + "::" + pairs + ";";
}

}  // namespace

Text tmallSkuProps(const Text& pageText, RegexTrouble& trouble, const ExtractionRules& rules) {
  Text skuProps;
  const std::vector<RegexMatch> matches = firstMatchingAlternative(rules.rule(rule::kTmallSkus), pageText, trouble);
  for (const RegexMatch& match : matches) {
    skuProps.insert(0, skuEntry(groupOf(match, 2), groupOf(match, 3), groupOf(match, 1)));
  }
  if (matches.empty()) {
    for (const SkuMapEntry& entry : skuMapOf(pageText, rules)) {
      skuProps.insert(0, skuEntry(entry.price, entry.stock, entry.pairs));
    }
  }
  for (const RuleAlternative& cleanup : rules.rule(rule::kTmallSkuCleanup).alternatives) {
    RegexReplacement cleaned = regexReplaceAll(cleanup.left, skuProps, "");
    trouble.note(cleaned.status);
    skuProps = std::move(cleaned.text);
  }
  return skuProps;
}

Text taobaoSkuProps(const Text& pageText, const Text& detailSkipText, RegexTrouble& trouble,
                    const ExtractionRules& rules, bool pageStocks) {
  const Rule& stockRule = rules.rule(rule::kTaobaoSkuStock);
  const ValueShape stockShape = stockRule.groupShapes.empty() ? ValueShape::Any : stockRule.groupShapes.front();
  Text skuProps;
  RegexMatcher stockMatcher;
  std::vector<SkuMapEntry> combinations;
  for (const RegexMatch& match : firstMatchingAlternative(rules.rule(rule::kTaobaoSkus), pageText, trouble)) {
    combinations.push_back({groupOf(match, 1), groupOf(match, 2), {}});
  }
  // The later forms, read only when the patterns find nothing: the SKU map as JSON.
  if (combinations.empty()) combinations = skuMapOf(pageText, rules);
  // The answer's (and, when asked, the page's) stock maps, read once when a pattern finds no stock.
  std::optional<RulePieces> answerStocks;
  std::optional<RulePieces> pageMapStocks;
  for (const SkuMapEntry& combination : combinations) {
    const Text& pairs = combination.pairs;
    Text stock;
    bool found = false;
    for (const RuleAlternative& tail : stockRule.alternatives) {
      // The pairs go into the pattern as the page wrote them; a pattern
      // made for one combination is searched once.
      stockMatcher.compile(pairs + tail.left, true, true, true, PatternUse::Once);
      const long count = stockMatcher.execute(detailSkipText);
      trouble.note(stockMatcher.status());
      if (count > 0) {
        // The described search's finding as it stands when it has no shape to keep.
        stock = stockMatcher.subMatchText(1, 1);
        if (stockShape == ValueShape::Any) {
          found = true;
          break;
        }
        stock = shapedFinding(stock, stockShape);
        if (!stock.empty()) {
          found = true;
          break;
        }
      }
    }
    if (!found) {
      if (!answerStocks) answerStocks = rules.jsonValues(rule::kDetailSkipSkuStocks, detailSkipText);
      stock = valueOfPairs(*answerStocks, pairs);
      if (stock.empty() && pageStocks) {
        if (!pageMapStocks) pageMapStocks = rules.jsonValues(rule::kSkuMapStocks, pageText);
        stock = valueOfPairs(*pageMapStocks, pairs);
      }
    }
    skuProps.insert(0, skuEntry(combination.price, stock, pairs));
  }
  return skuProps;
}

Text detailSkipAddress(const Text& pageText, const Text& detailSkipHost, const ExtractionRules& rules) {
  Text address = rules.between(rule::kDetailSkipAddress, pageText).value;
  if (address.empty()) {
    const Text hostMarker = "//" + detailSkipHost + "/";
    address = hostMarker + textBetween(pageText, hostMarker, "'");
  }
  return "https:" + address;
}

Text detailSkipHeaders(const ServiceSettings& services, const Text& itemId) {
  return "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
         "Referer: https://" +
         services.item_page_host + "/item.htm?id=" + itemId +
         "\r\n"
         "User-Agent: Mozilla/4.0\r\n"
         "Host: " +
         services.detail_skip_host + "\r\nPragma: no-cache";
}

bool isDetailSkipAddress(const Text& address, const Text& detailSkipHost) {
  return !detailSkipHost.empty() && lowerAscii(hostOf(address)) == lowerAscii(detailSkipHost);
}

Location splitLocation(const Text& location) {
  Location out;
  const bool longProvince =
      findText(location, kHeilongjiang, 1, false) > 0 || findText(location, kInnerMongolia, 1, false) > 0;
  if (longProvince) {
    out.city = midBytes(location, 7, 100);
    out.state = location.substr(0, 6);
  } else {
    out.city = midBytes(location, 5, 100);
    out.state = location.substr(0, 4);
  }
  if (out.city.empty()) out.city = out.state;
  return out;
}

Text taobaoStockOf(const Text& detailSkipText, const ExtractionRules& rules) {
  return rules.between(rule::kTaobaoStock, detailSkipText).value;
}

Text taobaoLocationOf(const Text& detailSkipText, const ExtractionRules& rules) {
  return rules.between(rule::kTaobaoLocation, detailSkipText).value;
}

StepResult extractPriceAndSkus(ItemRecord& record, StepContext& worker) {
  RegexTrouble trouble;
  const ExtractionRules& rules = worker.rules();
  if (record.isTmall) {
    record.skuProps = tmallSkuProps(record.pageText, trouble, rules);
    const Location location = splitLocation(rules.between(rule::kTmallLocation, record.pageText).value);
    record.location_state = location.state;
    record.location_city = location.city;
    record.price =
        itemPriceOf(record.pageText, rules.between(rule::kTmallPrice, record.pageText).value, record.skuProps, rules);
    record.num = rules.between(rule::kTmallStock, record.pageText).value;
    return trouble.limitHit() ? searchLimitFailure(worker, kStepPriceAndSkus) : StepResult::done();
  }

  const ServiceSettings& services = worker.services();
  const Text address = detailSkipAddress(record.pageText, services.detail_skip_host, rules);
  StepResult result = StepResult::done();
  record.detailSkipText.clear();
  if (isDetailSkipAddress(address, services.detail_skip_host)) {
    HttpRequest request;
    request.address = address;
    request.extraHeaders = detailSkipHeaders(services, record.num_id);
    const Answer answer = worker.fetchUrl(request);
    if (worker.ended()) return StepResult::ended();
    // Taken as it came: no charset conversion.
    record.detailSkipText = answer.body;
    if (!answer.outcome.succeeded()) result = StepResult::failed(describeOutcome(answer.outcome));
  } else {
    result = StepResult::skipped();
  }

  record.skuProps = taobaoSkuProps(record.pageText, record.detailSkipText, trouble, rules);
  const Location location = splitLocation(taobaoLocationOf(record.detailSkipText, rules));
  record.location_state = location.state;
  record.location_city = location.city;
  record.price =
      itemPriceOf(record.pageText, rules.between(rule::kTaobaoPrice, record.pageText).value, record.skuProps, rules);
  record.num = taobaoStockOf(record.detailSkipText, rules);
  if (trouble.limitHit()) return searchLimitFailure(worker, kStepPriceAndSkus);
  return result;
}

}  // namespace lanshan
