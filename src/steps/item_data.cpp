/*
 * Takes one item from its id to a filled record. readItemData clears the record, has fetchItemData
 * bring the answer, and cuts the shop mark, title and category out of the decoded body before it
 * judges the outcome. fetchItemData lets fetchPathOf choose among three request forms; only the
 * open-API form goes through buildApiRequestUrl, while the proxy form carries its own digest in a
 * POST body. A refused id or service comes back as an outcome, which readItemData turns into a
 * failed or skipped step.
 */
#include "steps/item_data.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "rules/rule_catalogue.h"
#include "steps/item_texts.h"
#include "text/charset.h"
#include "text/digest.h"
#include "text/markers.h"

namespace lanshan {
namespace {

// The empty test is needed because all_of accepts an empty range.
bool allDigits(const Text& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The size test comes first: with a longer tail the unsigned subtraction would wrap and substr
// would throw.
bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

Text apiTimestamp(const Clock& clock) {
  const LocalTime t = localTimeOf(clock.now());
  char text[48];
  // A four-digit year gives 19 characters, and snprintf cuts a longer text instead of writing past
  // the buffer.
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return text;
}

// The parameters are taken by value, so adding, sorting and erasing here leaves the caller's list
// as it was.
Text buildApiRequestUrl(const Text& gateway, const Text& appKey, const AppSecret& appSecret, const Text& session,
                        const Text& format, const Text& signMethod, const Text& apiMethod,
                        std::vector<ApiParameter> parameters, const Clock& clock) {
  if (appKey.empty() || appSecret.empty()) return {};
  parameters.push_back({"app_key", appKey});
  parameters.push_back({"format", format.empty() ? Text("xml") : format});
  parameters.push_back({"sign_method", signMethod.empty() ? Text("md5") : signMethod});
  parameters.push_back({"v", "2.0"});
  parameters.push_back({"method", apiMethod});
  parameters.push_back({"session", session});
  parameters.push_back({"timestamp", apiTimestamp(clock)});
  // Byte-wise order of the names (std::string compares as unsigned bytes).
  std::stable_sort(parameters.begin(), parameters.end(),
                   [](const ApiParameter& a, const ApiParameter& b) { return a.name < b.name; });
  // Empty pairs go before signing, so the signature and the query cover the same list. The empty
  // session that fetchItemData passes therefore appears in neither.
  std::erase_if(parameters, [](const ApiParameter& p) { return p.name.empty() || p.value.empty(); });

  Text signedText = appSecret.reveal();
  Text query;
  for (const ApiParameter& p : parameters) {
    // With the pairs a=1 and b=2 and the secret S, the signed text becomes Sa1b2S while the query
    // reads a=1&b=2. Both are built in the same sorted order.
    signedText += p.name + p.value;
    if (!query.empty()) query += '&';
    query += p.name + "=" + p.value;
  }
  signedText += appSecret.reveal();
  Text sign = md5Hex(signedText);
  // The open-API signature is sent in upper-case hex, unlike the digest in itemProxyBody.
  std::transform(sign.begin(), sign.end(), sign.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });

  Text base = gateway;
  // One final slash is dropped because the path added next starts with its own.
  if (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/router/rest?" + query + "&sign=" + sign;
}

Bytes itemProxyBody(const Text& itemId, const AppSecret& appSecret) {
  return "_id=" + itemId + "&m=" + md5Hex(itemId + appSecret.reveal());
}

// A key such as 1299 goes to the proxy and 1288 to the item service. Every other key, an empty one
// included, takes the open API.
FetchPath fetchPathOf(const Text& appKey) {
  if (endsWith(appKey, "99")) return FetchPath::ItemProxy;
  if (endsWith(appKey, "88")) return FetchPath::ItemService;
  return FetchPath::OpenApi;
}

Answer fetchItemData(const Text& itemId, const ApiCredential& credential, StepContext& worker) {
  // The id is tested first because the proxy body and the service address take it in unescaped.
  if (!allDigits(itemId)) {
    Answer none;
    none.outcome = {ExchangeEnd::RefusedBeforeSending, 0};
    return none;
  }
  const ServiceSettings& services = worker.services();
  const FetchPath path = fetchPathOf(credential.appKey);
  // A service that is not configured is not asked: the id alone is no address.
  const Text& base = path == FetchPath::ItemProxy     ? services.item_proxy
                     : path == FetchPath::ItemService ? services.item_service
                                                      : services.api_gateway;
  if (trim(base).empty()) {
    Answer none;
    none.outcome = {ExchangeEnd::RefusedBeforeSending, 0};
    return none;
  }
  switch (path) {
    case FetchPath::ItemProxy: {
      HttpRequest request;
      request.address = services.item_proxy + "/item_get";
      request.method = "POST";
      request.postData = itemProxyBody(itemId, credential.appSecret);
      return worker.downloadUrl(request);
    }
    case FetchPath::ItemService:
      // The id is joined on directly, so the configured address must already end where the id
      // belongs, for example with a slash or an equals sign.
      return worker.fetchUrl(HttpRequest{services.item_service + itemId, "GET", {}, {}, 0});
    case FetchPath::OpenApi:
      break;
  }
  const Text address =
      buildApiRequestUrl(services.api_gateway, credential.appKey, credential.appSecret, "", "xml", "md5",
                         "taobao.item.get", {{"fields", Text(kItemFields)}, {"num_iid", itemId}}, worker.clock());
  return worker.downloadUrl(HttpRequest{address, "GET", {}, {}, 0});
}

// No replacement puts in an ampersand, so none can form a new entity and the order of the lines
// does not matter. A quote entity becomes two quote characters.
Text decodeTitleEntities(Text title) {
  title = replaceAll(title, "&apos;", "'");
  title = replaceAll(title, "&lt;", "<");
  title = replaceAll(title, "&gt;", ">");
  title = replaceAll(title, "&middot;", kMiddleDot);
  title = replaceAll(title, "&rsquo;", kRightQuote);
  title = replaceAll(title, "&mdash;", ::lanshan::kEmDash);
  title = replaceAll(title, "&lsquo;", kLeftQuote);
  title = replaceAll(title, "&quot;", "\"\"");
  return title;
}

Text itemTitleOf(const Text& pageText, const ExtractionRules& rules) {
  return decodeTitleEntities(rules.between(rule::kTitle, pageText).value);
}

Text categoryIdOf(const Text& pageText, const ExtractionRules& rules) {
  return rules.between(rule::kCategory, pageText).value;
}

StepResult readItemData(ItemRecord& record, StepContext& worker, const Text& itemId, const Text& listTitle,
                        const ApiCredential& credential) {
  const Text n = numberText(worker.itemNumber());
  const Text ofTotal = n + "/" + numberText(worker.total());
  const Text thread = kHeadThread + numberText(worker.workerNumber());
  // A fresh record keeps values of an earlier item from surviving when this one ends early.
  record = ItemRecord{};
  record.num_id = itemId;
  if (!worker.log(thread + kHeadStartDownload + ofTotal + kHeadItemTitle + listTitle + "\r\n")) {
    return StepResult::ended();
  }
  const Answer answer = fetchItemData(itemId, credential, worker);
  // An ended run is reported as ended before the answer is read, so it is not taken for a failed
  // download.
  if (worker.ended()) return StepResult::ended();
  record.pageText = decodePage(answer.body);
  const ExtractionRules& rules = worker.rules();
  record.isTmall = rules.contains(rule::kTmallMark, record.pageText).found();
  if (!worker.log(thread + kHeadStartBasic + ofTotal + kHeadBasicInfo + "\r\n")) return StepResult::ended();
  record.title = itemTitleOf(record.pageText, rules);
  record.cid = categoryIdOf(record.pageText, rules);
  // The constants are the record's defaults; skuProps and salesPropList start empty.
  if (!allDigits(itemId)) return StepResult::failed(kItemIdNotDigits);
  // fetchItemData gives a bad id and an unconfigured service the same outcome. The id test above
  // has already taken the first, so the second counts as skipped, not failed.
  if (answer.outcome.end == ExchangeEnd::RefusedBeforeSending) return StepResult::skipped();
  if (!answer.outcome.succeeded()) return StepResult::failed(describeOutcome(answer.outcome));
  return StepResult::done();
}

}  // namespace lanshan
