#pragma once
// What a pipeline step may use, and what it gives back.
//
// A step runs on one worker's thread over that worker's own ItemRecord and
// sees the run only through this narrow context: its requests, its log
// lines, its check points, the picture folder, the settings, the page
// reading rules, the clock, a random source, and one call that runs a piece of work while no other
// worker runs the same piece (the category dictionary's fetch and store).
// The run layer implements it (WorkerContext); the context outlives the
// step call. Every request and log line is a check point: it waits while the
// run is paused, and once the run has ended nothing is sent or logged.
#include <filesystem>
#include <functional>
#include <random>

#include "net/http.h"
#include "net/services.h"
#include "options/download_options.h"
#include "rules/extraction_rules.h"
#include "steps/fetch_ahead.h"
#include "text/clock.h"
#include "text/text.h"

namespace lanshan {

// What a fetch gave: the runner's bytes and why the exchange ended.
struct Answer {
  Bytes body;
  ExchangeOutcome outcome{ExchangeEnd::Cancelled, 0};
};

class StepContext {
 public:
  virtual ~StepContext() = default;

  virtual int workerNumber() const = 0;
  // 1-based number of the item being worked on, 0 before the first.
  virtual int itemNumber() const = 0;
  // Rows of the run.
  virtual int total() const = 0;

  virtual const ServiceSettings& services() const = 0;
  virtual const Clock& clock() const = 0;
  // The settings read at the moment of use, and their source for code that
  // reads them more than once.
  virtual LiveOptions live() const = 0;
  virtual const LiveSettings& liveSettings() const = 0;
  // The options file's values at run start.
  virtual const DownloadOptions& held() const = 0;
  virtual std::mt19937& random() = 0;
  // The picture downloads this worker may have on the way at once.
  virtual FetchSlots& pictureSlots() = 0;
  virtual const std::filesystem::path& pictureFolder() const = 0;
  // The options folder: category cache and archives.
  virtual const std::filesystem::path& optionsFolder() const = 0;
  // The rules that read pages and answers, the same for the whole run.
  virtual const ExtractionRules& rules() const = 0;

  // Check point: waits while paused; false once the run has ended.
  virtual bool pass() const = 0;
  virtual bool ended() const = 0;

  // A check point, then logStamp + message (which carries its own CR LF).
  // False, and nothing logged, when the run has ended.
  virtual bool log(const Text& message) = 0;

  // A check point, then the runner; an ended run sends nothing and gives
  // empty bytes with the outcome Cancelled.
  virtual Answer fetchUrl(const HttpRequest& request) = 0;
  virtual Answer downloadUrl(const HttpRequest& request) = 0;
  // The second engine's picture download, for description pictures.
  virtual Answer comDownload(const Text& address, Reach reach) = 0;

  // Runs `work` while no other worker of the run runs such work. Inside it
  // nothing waits at a check point (no worker pauses holding the turn):
  // downloads go through downloadInTurn, which an ended run cancels.
  virtual void oneAtATime(const std::function<void()>& work) = 0;
  virtual Answer downloadInTurn(const HttpRequest& request) = 0;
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
StepResult searchLimitFailure(StepContext& worker, const Text& step);

// The line for an address of item `itemId` that led into the local network
// and was refused (Reach::PublicOnly): " 线程：N  第：n/total 个宝贝 ID
// 地址指向本机或内部网络，已拒绝：ADDRESS". False when the run has ended.
bool logRefusedAddress(StepContext& worker, const Text& itemId, const Text& address);

}  // namespace lanshan
