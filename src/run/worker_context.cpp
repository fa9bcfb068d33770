/*
 * Passes a step's log lines and requests through the run's shared gate, so that ending the run
 * stops them. The ordinary requests ask pass() first and send nothing when it refuses; each
 * request carries the gate's cancel token. Dictionary work takes turns under one lock shared by
 * the run's workers.
 */
#include "run/worker_context.h"

#include <chrono>

namespace lanshan {

bool WorkerContext::log(const Text& message) {
  return run_.gate.whileOpen([&] { logLine(run_.log, run_.clock, message); });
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

Answer WorkerContext::comDownload(const Text& address, Reach reach) {
  Answer answer;
  if (!pass()) return answer;
  answer.body = run_.http.comDownload(address, run_.gate.cancelToken(), &answer.outcome, reach);
  return answer;
}

// The mutex is not recursive: work must not call oneAtATime again on the same thread.
void WorkerContext::oneAtATime(const std::function<void()>& work) {
  std::lock_guard<std::mutex> lock(run_.dictionaryLock);
  work();
}

Answer WorkerContext::downloadInTurn(const HttpRequest& request) {
  // No check point: a worker never pauses holding its turn. Ending the run
  // cancels the request, which then returns at once.
  Answer answer;
  if (ended()) return answer;
  answer.body = run_.http.downloadUrl(request, run_.gate.cancelToken(), &answer.outcome);
  return answer;
}

unsigned WorkerContext::seedFor(int workerNumber) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  // Workers made at the same clock reading still get different seeds, because the multiplier is
  // odd and so keeps distinct worker numbers apart.
  return static_cast<unsigned>(now) ^ (static_cast<unsigned>(workerNumber) * 2654435761U);
}

}  // namespace lanshan
