#pragma once
// A whole download for the tests that check a package end to end: the run
// controller over a list, with a program folder's services and credentials,
// and a quiet front end that names the package's path and keeps the run's
// summary. Called on the test's thread; it returns once the run has ended.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <utility>

#include "core/log.h"
#include "itemlist/item_list.h"
#include "net/services.h"
#include "options/download_options.h"
#include "run/run_controller.h"
#include "steps/credentials.h"
#include "text/clock.h"

namespace lanshan::testing {

class PackageObserver final : public RunObserver {
 public:
  explicit PackageObserver(std::filesystem::path csv) : csv_(std::move(csv)) {}
  void stateChanged(RunState, const Text&) override {}
  std::filesystem::path savePath() override { return csv_; }
  void showSavePath(const std::filesystem::path&) override {}
  void resetSavePath() override {}
  void showMessage(const Text&, const Text&) override {}
  void openLoginWindow() override {}
  void clearMultiAddressBuffer() override {}
  void runEnded(const RunSummary& s) override { summary = s; }

  std::optional<RunSummary> summary;

 private:
  std::filesystem::path csv_;
};

// Downloads `list` whole, with the program folder `home` and the options
// `held`, into `csv`: the run's summary. None, with the case failed, when
// the credentials do not load or the run does not start or end within a
// minute.
inline std::optional<RunSummary> downloadWhole(const std::filesystem::path& home, ItemList& list,
                                               const std::filesystem::path& csv, const DownloadOptions& held = {}) {
  const ServiceSettings services = loadServiceSettings(home);
  HttpClient http(services.network);
  CredentialLoad credentials = loadCredentialPool(services, home, http);
  if (!credentials.ok()) {
    ADD_FAILURE() << "the credentials did not load";
    return std::nullopt;
  }
  const FixedLiveSettings live;
  SystemClock clock;
  RecordingLog log;
  std::filesystem::create_directories(csv.parent_path());
  PackageObserver observer(csv);
  RunController controller(
      RunEnvironment{http, services, credentials.pool, live, clock, log, list, observer, home / "options", home});
  if (controller.startRun(held) != StartOutcome::Started) {
    ADD_FAILURE() << "the run did not start";
    return std::nullopt;
  }
  if (!controller.waitUntilIdle(std::chrono::seconds(60))) {
    ADD_FAILURE() << "the run did not end within a minute";
    return std::nullopt;
  }
  if (!observer.summary) ADD_FAILURE() << "the run ended without a summary";
  return observer.summary;
}

}  // namespace lanshan::testing
