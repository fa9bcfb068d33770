#include "steps/price_and_skus.h"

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

Text tmallSkuProps(const Text& pageText, RegexTrouble& trouble) {
  RegexMatcher matcher;
  matcher.compile(kTmallSkuPattern);
  const long count = matcher.execute(pageText);
  trouble.note(matcher.status());
  Text skuProps;
  for (long i = 1; i <= count; ++i) {
    Text entry = matcher.subMatchText(i, 2) + ":" + matcher.subMatchText(i, 3) + "::" + matcher.subMatchText(i, 1) + ";";
    skuProps.insert(0, entry);
  }
  RegexReplacement cleaned = regexReplaceAll(kTmallSkuCleanupPattern, skuProps, "");
  trouble.note(cleaned.status);
  return std::move(cleaned.text);
}

Text taobaoSkuProps(const Text& pageText, const Text& detailSkipText, RegexTrouble& trouble) {
  RegexMatcher combinations;
  combinations.compile(kTaobaoSkuPatternSpaced);
  const long spaced = combinations.execute(pageText);
  trouble.note(combinations.status());
  if (spaced == 0) {
    combinations.compile(kTaobaoSkuPatternCompact);
    combinations.execute(pageText);
    trouble.note(combinations.status());
  }
  Text skuProps;
  RegexMatcher stockMatcher;
  for (long i = 1; i <= combinations.matchCount(); ++i) {
    const Text pairs = combinations.subMatchText(i, 1);
    // The pairs go into the pattern as the page wrote them.
    stockMatcher.compile(pairs + Text(kTaobaoStockPatternTail));
    const long found = stockMatcher.execute(detailSkipText);
    trouble.note(stockMatcher.status());
    const Text stock = found > 0 ? stockMatcher.subMatchText(1, 1) : Text();
    skuProps.insert(0, combinations.subMatchText(i, 2) + ":" + stock + "::" + pairs + ";");
  }
  return skuProps;
}

Text detailSkipAddress(const Text& pageText, const Text& detailSkipHost) {
  Text address = textBetween(pageText, "wholeSibUrl      : '", "'");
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

Text taobaoStockOf(const Text& detailSkipText) {
  Text stock = textBetween(detailSkipText, kStockKeySpaced, kQuoteMark);
  if (stock.empty()) {
    stock = textBetween(detailSkipText, "stock" + kQuoteMark + ":" + Text(36, ' ') + kQuoteMark, kQuoteMark);
  }
  if (stock.empty()) stock = textBetween(detailSkipText, kSellableKey, kSellableEnd);
  return stock;
}

Text taobaoLocationOf(const Text& detailSkipText) {
  Text location = unescapeUnicode(textBetween(detailSkipText, kSendCityKey, kQuoteMark));
  if (location.empty()) location = textBetween(detailSkipText, "location:'", "'");
  return location;
}

StepResult extractPriceAndSkus(ItemRecord& record, StepContext& worker) {
  RegexTrouble trouble;
  if (record.isTmall) {
    record.skuProps = tmallSkuProps(record.pageText, trouble);
    const Location location = splitLocation(textBetween(record.pageText, kTmallRegionKey, kQuoteMark));
    record.location_state = location.state;
    record.location_city = location.city;
    record.price = textBetween(record.pageText, kTmallPriceKey, kQuoteMark);
    record.num = textBetween(record.pageText, kTmallQuantityKey, ",");
    return trouble.limitHit() ? searchLimitFailure(worker, kStepPriceAndSkus) : StepResult::done();
  }

  const ServiceSettings& services = worker.services();
  const Text address = detailSkipAddress(record.pageText, services.detail_skip_host);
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

  record.skuProps = taobaoSkuProps(record.pageText, record.detailSkipText, trouble);
  const Location location = splitLocation(taobaoLocationOf(record.detailSkipText));
  record.location_state = location.state;
  record.location_city = location.city;
  record.price = textBetween(record.pageText, kTaobaoPriceKey, kQuoteMark);
  record.num = taobaoStockOf(record.detailSkipText);
  if (trouble.limitHit()) return searchLimitFailure(worker, kStepPriceAndSkus);
  return result;
}

}  // namespace lanshan
