// The description step: the item's description, its mobile form and its
// selling point, fetched and made field-ready. Runs on the worker's thread
// over the worker's own record.
#include <algorithm>

#include "steps/description_forms.h"
#include "steps/description_texts.h"
#include "steps/item_texts.h"
#include "steps/steps.h"
#include "net/outcome.h"
#include "text/charset.h"

namespace lanshan {
namespace {

// How an answer's bytes become text, once, before anything is searched in
// it: searched as raw UTF-8, a run of three-byte characters would pair its
// last byte with the "<" after it, and the UTF-8 would reach the package.
enum class AnswerCharset {
  // The mobile services answer in UTF-8; only a declared GBK answer is kept.
  Utf8UnlessDeclared,
  // The description address a page gives answers in GBK or, lately, in
  // UTF-8, mostly without saying which.
  Either,
};

Text answerText(const Bytes& body, AnswerCharset charset) {
  return charset == AnswerCharset::Either ? decodeGbkOrUtf8(body) : decodePage(body);
}

HttpRequest addressOnly(const Text& address) {
  HttpRequest request;
  request.address = address;
  return request;
}

bool isDigits(const Text& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One fetch of the step. The first exchange that failed is remembered for
// the step's result; the fields it should have filled stay empty.
struct Fetcher {
  StepContext& worker;
  ExchangeOutcome firstFailure{ExchangeEnd::Done, 200};
  bool failed = false;

  // The mobile description service's answer.
  Text get(const Text& address) { return answerText(fetch(addressOnly(address)), AnswerCharset::Utf8UnlessDeclared); }

  // An address the page gave: it may not lead into the local network, and
  // a refusal is logged with the item and the address.
  Text getPageAddress(const Text& address, const Text& itemId) {
    HttpRequest request = addressOnly(address);
    request.reach = Reach::PublicOnly;
    Answer answer;
    answer.body = fetch(request, &answer.outcome);
    // An ended run, which logs nothing, is seen by the step after its fetches.
    if (answer.outcome.end == ExchangeEnd::LocalNetworkRefused) {
      static_cast<void>(logRefusedAddress(worker, itemId, address));
    }
    return answerText(answer.body, AnswerCharset::Either);
  }

  Bytes fetch(const HttpRequest& request, ExchangeOutcome* outcome = nullptr) {
    Answer answer = worker.downloadUrl(request);
    note(answer.outcome);
    if (outcome != nullptr) *outcome = answer.outcome;
    return std::move(answer.body);
  }
  // An item id that is not a plain number is never put into an address.
  void refuse() { note(ExchangeOutcome{ExchangeEnd::RefusedBeforeSending, 0}); }

  void note(const ExchangeOutcome& outcome) {
    if (!outcome.succeeded() && !failed) {
      failed = true;
      firstFailure = outcome;
    }
  }
};

Text progressLine(const StepContext& worker, const Text& what) {
  return description_texts::kThread + std::to_string(worker.workerNumber()) + what +
         std::to_string(worker.itemNumber()) + "/" + std::to_string(worker.total()) +
         description_texts::kDescriptionEnd;
}

}  // namespace

StepResult fetchDescription(ItemRecord& record, StepContext& worker) {
  if (!worker.log(progressLine(worker, description_texts::kStartFetching))) return StepResult::ended();

  Fetcher fetcher{worker};
  const bool plainId = isDigits(record.num_id);
  const Text mobileHost = "http://" + worker.services().mobile_desc_host;
  const ExtractionRules& rules = worker.rules();

  Text description;
  if (record.isTmall) {
    record.subtitle = tmallSubtitle(record.pageText, rules);
    description = tmallDescriptionOf(
        fetcher.getPageAddress(tmallDescriptionAddress(record.pageText, rules), record.num_id), rules);
  } else {
    record.subtitle = taobaoSubtitle(record.pageText, rules);
    if (plainId) {
      description = taobaoDescriptionOf(fetcher.get(mobileHost + "/cache/wdesc/5.0?id=" + record.num_id), rules);
    } else {
      fetcher.refuse();
    }
  }

  Text mobileAnswer;
  if (plainId) {
    mobileAnswer = fetcher.get(mobileHost + "/cache/mdesc/5.0?id=" + record.num_id);
  } else {
    fetcher.refuse();
  }
  if (worker.ended()) return StepResult::ended();

  record.description = normaliseDescription(description);
  RegexTrouble trouble;
  record.wireless_desc = normaliseWirelessDescription(wirelessDescriptionOf(mobileAnswer, trouble, rules));
  if (trouble.limitHit()) return searchLimitFailure(worker, kStepDescription);

  if (!worker.log(progressLine(worker, description_texts::kFetched))) return StepResult::ended();
  if (fetcher.failed) return StepResult::failed(describeOutcome(fetcher.firstFailure));
  return StepResult::done();
}

}  // namespace lanshan
