#pragma once
// What one worker of a download run works with.
//
// RunShared is owned by the run (from startRun to the end of finishRun or
// stopRun) and shared by its five workers; the front end owns the pieces it
// refers to (client, settings, log, clock) and keeps them alive for the run.
// WorkerContext is one worker's view of it, on that worker's thread only,
// and the step context (steps/step_context.h) its steps see: every request
// and log line of a step goes through it, so that each one is a check point
// of the run.
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>

#include "core/log.h"
#include "net/http.h"
#include "net/services.h"
#include "options/download_options.h"
#include "run/run_gate.h"
#include "steps/step_context.h"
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
  // The rules that read pages; the built-in rules when not set.
  std::shared_ptr<const ExtractionRules> rules{};
};

// One worker's view of its run: the step context its steps see, and the
// item number the item worker sets (run/item_job.h).
class WorkerContext final : public StepContext {
 public:
  WorkerContext(RunShared& run, int workerNumber)
      : run_(run),
        workerNumber_(workerNumber),
        random_(seedFor(workerNumber)),
        pictureSlots_(run.services.network.picturesAtOnce) {}

  int workerNumber() const override { return workerNumber_; }
  int itemNumber() const override { return itemNumber_; }
  void setItemNumber(int n) { itemNumber_ = n; }
  int total() const override { return run_.total; }

  const ServiceSettings& services() const override { return run_.services; }
  const Clock& clock() const override { return run_.clock; }
  LiveOptions live() const override { return run_.live.current(); }
  const LiveSettings& liveSettings() const override { return run_.live; }
  const DownloadOptions& held() const override { return run_.held; }
  std::mt19937& random() override { return random_; }
  FetchSlots& pictureSlots() override { return pictureSlots_; }
  const std::filesystem::path& pictureFolder() const override { return run_.pictureFolder; }
  const std::filesystem::path& optionsFolder() const override { return run_.optionsFolder; }
  const ExtractionRules& rules() const override { return run_.rules ? *run_.rules : *builtInRules(); }

  bool pass() const override { return run_.gate.pass(); }
  bool ended() const override { return run_.gate.ended(); }
  bool log(const Text& message) override;

  Answer fetchUrl(const HttpRequest& request) override;
  Answer downloadUrl(const HttpRequest& request) override;
  Answer comDownload(const Text& address, Reach reach) override;

  void oneAtATime(const std::function<void()>& work) override;
  Answer downloadInTurn(const HttpRequest& request) override;

 private:
  static unsigned seedFor(int workerNumber);

  RunShared& run_;
  int workerNumber_;
  int itemNumber_ = 0;
  std::mt19937 random_;
  FetchSlots pictureSlots_;
};

}  // namespace lanshan
