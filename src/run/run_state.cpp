#include "run/run_state.h"

#include "run/run_texts.h"

namespace lanshan {

std::optional<int> RunController::Run::takeNextItem() {
  std::lock_guard<std::mutex> lock(stateLock);
  if (shared.gate.ended() || counters.nextIndex >= counters.total) return std::nullopt;
  return counters.nextIndex++;
}

RunSummary RunController::Run::summary(RunEnd end) {
  RunSummary summary;
  summary.end = end;
  summary.csvPath = package.csvPath;
  summary.rootFolder = package.rootFolder;
  summary.pictureFolder = package.pictureFolder;
  // The gate is ended or every worker has left: once the journal's lock
  // has been had, no row is added any more.
  std::lock_guard<std::mutex> journal(journalLock);
  std::lock_guard<std::mutex> lock(stateLock);
  summary.total = counters.total;
  summary.successCount = counters.successCount;
  summary.skippedCount = counters.skippedCount;
  const bool nothingWritten = end == RunEnd::StoppedDiscarded;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (skipped[i]) {
      summary.skipped.push_back(SkippedItem{rows[i], *skipped[i]});
      continue;
    }
    if (nothingWritten || !gotRow[i]) summary.unfinished.push_back(rows[i]);
    if (gotRow[i]) continue;
    if (failed[i]) {
      summary.failures.push_back(*failed[i]);
    } else if (static_cast<int>(i) < counters.nextIndex) {
      // Taken, and its worker has not yet come back from its request.
      summary.failures.push_back(FailedItem{rows[i], stepUnderWay[i], Text(kStoppedCause), true});
    } else {
      ++summary.notStarted;
    }
  }
  summary.failedCount = static_cast<int>(summary.failures.size());
  counters.failedCount = summary.failedCount;
  return summary;
}

}  // namespace lanshan
