#pragma once
// What one worker of a download run works with, and what a pipeline step
// gives back.
//
// RunShared is owned by the run (from startRun to the end of finishRun or
// stopRun) and shared by its five workers; the front end owns the pieces it
// refers to (client, settings, log, clock) and keeps them alive for the run.
// WorkerContext is one worker's view of it, on that worker's thread only.
//
// Every request and log line of a step goes through the WorkerContext, so
// that each one is a check point of the run: it waits while the run is
// paused, and once the run has ended nothing is sent or logged any more.
#include <filesystem>
#include <mutex>
#include <random>

#include "core/log.h"
#include "download/fetch_ahead.h"
#include "download/run_gate.h"
#include "net/http.h"
#include "net/services.h"
#include "options/download_options.h"
#include "text/clock.h"
#include "text/text.h"

namespace lanshan {

struct RunShared {
  HttpClient& http;
  const ServiceSettings& services;
  const LiveSettings& live;
  const Clock& clock;
  LogSink& log;
  DownloadOptions held;                 // the options file's values at run start
  std::filesystem::path optionsFolder;  // category cache and archives
  std::filesystem::path pictureFolder;  // the package's picture folder
  int total = 0;                        // rows of the run
  RunGate gate{};
  // Fetching and storing a category dictionary goes one worker at a time,
  // across the fetch: a second worker that needs the same category then
  // finds it in the cache. Only that step takes it, and nothing else waits
  // for it: the run's own state has a lock of its own that is never held
  // across a request, and ending the gate cancels the fetch under way.
  std::mutex dictionaryLock{};
};

// What a fetch gave: the runner's bytes and why the exchange ended.
struct Answer {
  Bytes body;
  ExchangeOutcome outcome{ExchangeEnd::Cancelled, 0};
};

class WorkerContext {
 public:
  WorkerContext(RunShared& run, int workerNumber)
      : run_(run),
        workerNumber_(workerNumber),
        random_(seedFor(workerNumber)),
        pictureSlots_(run.services.network.picturesAtOnce) {}

  RunShared& run() { return run_; }
  int workerNumber() const { return workerNumber_; }
  // 1-based number of the item being worked on, 0 before the first.
  int itemNumber() const { return itemNumber_; }
  void setItemNumber(int n) { itemNumber_ = n; }
  int total() const { return run_.total; }

  const ServiceSettings& services() const { return run_.services; }
  const Clock& clock() const { return run_.clock; }
  LiveOptions live() const { return run_.live.current(); }
  const DownloadOptions& held() const { return run_.held; }
  std::mt19937& random() { return random_; }
  // The picture downloads this worker may have on the way at once.
  FetchSlots& pictureSlots() { return pictureSlots_; }

  // Check point: waits while paused; false once the run has ended.
  bool pass() const { return run_.gate.pass(); }
  bool ended() const { return run_.gate.ended(); }

  // A check point, then logStamp + message (which carries its own CR LF).
  // False, and nothing logged, when the run has ended.
  bool log(const Text& message);

  // A check point, then the runner; an ended run sends nothing and gives
  // empty bytes with the outcome Cancelled.
  Answer fetchUrl(const HttpRequest& request);
  Answer downloadUrl(const HttpRequest& request);

  // The line for an address of item `itemId` that led into the local
  // network and was refused (Reach::PublicOnly): " 线程：N  第：n/total 个宝贝
  // ID 地址指向本机或内部网络，已拒绝：ADDRESS". False when the run has ended.
  bool logRefusedAddress(const Text& itemId, const Text& address);

 private:
  static unsigned seedFor(int workerNumber);

  RunShared& run_;
  int workerNumber_;
  int itemNumber_ = 0;
  std::mt19937 random_;
  FetchSlots pictureSlots_;
};

// What one pipeline step did with an item.
enum class StepStatus {
  Done,     // the step filled its fields
  Skipped,  // the step did not apply, or its service is not configured
  Failed,   // an exchange or a file failed; `cause` says why
  Ended,    // the run was ended while the step ran
};

struct StepResult {
  StepStatus status = StepStatus::Done;
  Text cause;  // plain Chinese (GBK) for a failure, e.g. describeOutcome's text

  static StepResult done() { return {}; }
  static StepResult skipped() { return {StepStatus::Skipped, {}}; }
  static StepResult failed(Text why) { return {StepStatus::Failed, std::move(why)}; }
  static StepResult ended() { return {StepStatus::Ended, {}}; }
  bool isEnded() const { return status == StepStatus::Ended; }
};

// The failure of a step whose pattern searches the engine gave up on (a page
// too long or too tangled for its limits): logs the item and the step, and
// gives the failure with that cause. `step` names the step in Chinese.
StepResult searchLimitFailure(WorkerContext& worker, const Text& step);

}  // namespace lanshan
