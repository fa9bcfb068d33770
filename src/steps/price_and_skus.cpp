#include "steps/price_and_skus.h"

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
    if (!search.matches.empty()) return std::move(search.matches);
  }
  return {};
}

namespace {

// Group k (from 1) of a match; "" when the pattern has no such group.
Text groupOf(const RegexMatch& match, std::size_t k) { return k <= match.groups.size() ? match.groups[k - 1] : Text(); }

}  // namespace

Text tmallSkuProps(const Text& pageText, RegexTrouble& trouble, const ExtractionRules& rules) {
  Text skuProps;
  for (const RegexMatch& match : firstMatchingAlternative(rules.rule(rule::kTmallSkus), pageText, trouble)) {
    skuProps.insert(0, groupOf(match, 2) + ":" + groupOf(match, 3) + "::" + groupOf(match, 1) + ";");
  }
  for (const RuleAlternative& cleanup : rules.rule(rule::kTmallSkuCleanup).alternatives) {
    RegexReplacement cleaned = regexReplaceAll(cleanup.left, skuProps, "");
    trouble.note(cleaned.status);
    skuProps = std::move(cleaned.text);
  }
  return skuProps;
}

Text taobaoSkuProps(const Text& pageText, const Text& detailSkipText, RegexTrouble& trouble,
                    const ExtractionRules& rules) {
  const Rule& stockRule = rules.rule(rule::kTaobaoSkuStock);
  Text skuProps;
  RegexMatcher stockMatcher;
  for (const RegexMatch& match : firstMatchingAlternative(rules.rule(rule::kTaobaoSkus), pageText, trouble)) {
    const Text pairs = groupOf(match, 1);
    Text stock;
    for (const RuleAlternative& tail : stockRule.alternatives) {
      // The pairs go into the pattern as the page wrote them.
      stockMatcher.compile(pairs + tail.left);
      const long found = stockMatcher.execute(detailSkipText);
      trouble.note(stockMatcher.status());
      if (found > 0) {
        stock = stockMatcher.subMatchText(1, 1);
        break;
      }
    }
    skuProps.insert(0, groupOf(match, 2) + ":" + stock + "::" + pairs + ";");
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
  const bool longProvince = findText(location, kHeilongjiang, 1, false) > 0 ||
                            findText(location, kInnerMongolia, 1, false) > 0;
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
    record.price = rules.between(rule::kTmallPrice, record.pageText).value;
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
  record.price = rules.between(rule::kTaobaoPrice, record.pageText).value;
  record.num = taobaoStockOf(record.detailSkipText, rules);
  if (trouble.limitHit()) return searchLimitFailure(worker, kStepPriceAndSkus);
  return result;
}

}  // namespace lanshan
