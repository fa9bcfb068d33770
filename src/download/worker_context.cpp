/*
 * Puts the run's gate in front of a worker's log lines and requests, so that a step learns from
 * the return value or the outcome that the run has ended. Requests also carry the gate's cancel
 * token, which lets an exchange already under way be broken off.
 */
#include "download/worker_context.h"

#include <algorithm>
#include <chrono>

#include "download/run_texts.h"
#include "net/net_texts.h"
#include "text/regex.h"

namespace lanshan {

bool WorkerContext::log(const Text& message) {
  return run_.gate.whileOpen([&] { logLine(run_.log, run_.clock, message); });
}

// If the line can no longer be logged, the run is over and the step reports ended, not failed, so
// the item is not blamed.
StepResult searchLimitFailure(WorkerContext& worker, const Text& step) {
  const Text cause = step + kStepCauseSeparator + describeRegexStatus(RegexStatus::LimitHit);
  if (!worker.log(kHeadThread + numberText(worker.workerNumber()) + kItemNumber + numberText(worker.itemNumber()) +
                  "/" + numberText(worker.total()) + kSearchLimitItem + cause + "\r\n")) {
    return StepResult::ended();
  }
  return StepResult::failed(cause);
}

Answer WorkerContext::fetchUrl(const HttpRequest& request) {
  Answer answer;
  if (!pass()) return answer;
  answer.body = run_.http.fetchUrl(request, run_.gate.cancelToken(), {}, &answer.outcome);
  return answer;
}

Answer WorkerContext::downloadUrl(const HttpRequest& request) {
  Answer answer;
  if (!pass()) return answer;
  answer.body = run_.http.downloadUrl(request, run_.gate.cancelToken(), &answer.outcome);
  return answer;
}

bool WorkerContext::logRefusedAddress(const Text& itemId, const Text& address) {
  // A page may hold an address of any length; the line keeps its head,
  // never half of a two-byte character.
  constexpr std::size_t kShown = 300;
  // Counts whole characters: after 299 ASCII bytes a two-byte character moves the end to 301 and
  // is kept whole. A lead byte at the very end can push it one past the address, hence the min
  // below.
  std::size_t end = 0;
  while (end < address.size() && end < kShown) end += static_cast<unsigned char>(address[end]) >= 0x81 ? 2 : 1;
  const Text shown = address.substr(0, std::min(end, address.size()));
  return log(kRefusedThread + std::to_string(workerNumber_) + kRefusedItemNo + std::to_string(itemNumber_) + "/" +
             std::to_string(run_.total) + kRefusedItemWord + itemId + " " + kLocalNetworkCause + kRefusedAddress +
             shown + "\r\n");
}

// Multiplying by an odd number keeps different workers different, so two contexts made on the same
// clock tick still get different seeds.
unsigned WorkerContext::seedFor(int workerNumber) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<unsigned>(now) ^ (static_cast<unsigned>(workerNumber) * 2654435761U);
}

}  // namespace lanshan
