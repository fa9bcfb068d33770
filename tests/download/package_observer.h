#pragma once
// A front end for the tests that run a whole download: it names the
// package's path when the run asks for it, keeps the run's summary and
// shows nothing. Used on the test's thread and the run's; the summary is
// read after the run has ended.
#include <filesystem>
#include <optional>
#include <utility>

#include "run/run_observer.h"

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

}  // namespace lanshan::testing
