/*
 * Builds two log lines shared by the steps, each naming the worker and item, and reports an ended
 * run to the caller, one as a StepResult, the other as a bool.
 */
#include "steps/step_context.h"

#include <algorithm>
#include <string>

#include "net/net_texts.h"
#include "steps/item_texts.h"
#include "text/regex.h"

namespace lanshan {

StepResult searchLimitFailure(StepContext& worker, const Text& step) {
  const Text cause = step + kStepCauseSeparator + describeRegexStatus(RegexStatus::LimitHit);
  // A false log means the run has ended, which outranks the failure: the step then gives Ended,
  // without the cause.
  if (!worker.log(kHeadThread + numberText(worker.workerNumber()) + kItemNumber + numberText(worker.itemNumber()) +
                  "/" + numberText(worker.total()) + kSearchLimitItem + cause + "\r\n")) {
    return StepResult::ended();
  }
  return StepResult::failed(cause);
}

bool logRefusedAddress(StepContext& worker, const Text& itemId, const Text& address) {
  // A page may hold an address of any length; the line keeps its head,
  // never half of a two-byte character.
  constexpr std::size_t kShown = 300;
  // A lead byte at index 299 moves end to 301, one past kShown; a lone lead byte closing the
  // address moves it past size(), which the min below brings back.
  std::size_t end = 0;
  while (end < address.size() && end < kShown) end += static_cast<unsigned char>(address[end]) >= 0x81 ? 2 : 1;
  const Text shown = address.substr(0, std::min(end, address.size()));
  return worker.log(kRefusedThread + std::to_string(worker.workerNumber()) + kRefusedItemNo +
                    std::to_string(worker.itemNumber()) + "/" + std::to_string(worker.total()) + kRefusedItemWord +
                    itemId + " " + kLocalNetworkCause + kRefusedAddress + shown + "\r\n");
}

}  // namespace lanshan
