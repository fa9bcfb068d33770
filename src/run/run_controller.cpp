#include "run/run_controller.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "package/journal.h"
#include "package/package_target.h"
#include "package/package_writer.h"
#include "package/row_store.h"
#include "rules/rules_file.h"
#include "run/item_job.h"
#include "run/item_stages.h"
#include "run/package_output.h"
#include "run/run_state.h"
#include "run/run_texts.h"
#include "text/charset.h"
#include "text/path_text.h"

namespace lanshan {

namespace fs = std::filesystem;

namespace {

Text pathText(const fs::path& path) { return utf8ToGbk(utf8OfPath(path)); }

// " 线程：N 第：n/total", the start of the run's lines about an item.
Text itemLabel(int workerNumber, int n, int total) {
  // Built in steps: GCC 12 takes "/" + text, inlined here, for an overlapping copy (-Wrestrict).
  Text label = kItemDoneThread + numberText(workerNumber) + kItemNumber + numberText(n);
  label += "/";
  label += numberText(total);
  return label;
}

}  // namespace

RunController::RunController(RunEnvironment environment, Pipeline pipeline)
    : env_(std::move(environment)), pipeline_(std::move(pipeline)) {}

RunController::~RunController() {
  std::vector<std::shared_ptr<Run>> runs;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    runs = runs_;
  }
  // Ending the gate first trips every request's cancel token; no lock is
  // taken that a worker could hold across a request.
  for (const auto& run : runs) run->shared.gate.end();
  for (const auto& run : runs) {
    for (std::thread& worker : run->workers) {
      if (worker.joinable()) worker.join();
    }
  }
}

StartOutcome RunController::startRun(const DownloadOptions& held) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != RunState::Idle) return StartOutcome::AlreadyRunning;
  }
  reapEndedRuns();
  ItemList& list = env_.list;
  if (list.rowCount() == 0) return StartOutcome::EmptyList;
  if (env_.credentials.size() == 0) return StartOutcome::NoCredentials;

  fs::path csvPath = env_.observer.savePath();
  if (csvPath.empty()) {
    csvPath = defaultCsvPath(env_.clock, env_.desktop);
    env_.observer.showSavePath(csvPath);
  }
  DataPackage package = derivePackagePaths(csvPath);

  if (list.rowCount() > kMaxRunRows) {
    env_.observer.showMessage(kTooManyRowsMessage, kNoticeTitle);
    return StartOutcome::TooManyRows;
  }
  // A run that could not end in a package, or keep its journal, would do
  // all its work for nothing: it does not start.
  if (const PackageTargetCheck target = checkPackageTarget(package); !target.ok) return refusePackage(target.cause);
  // What an interrupted write of an earlier run to this path left behind.
  if (const LeftoverRemoval removed = removeLeftoverTempFiles(package.csvPath); removed.files > 0) {
    logLine(env_.log, env_.clock,
            kLeftoversRemoved + numberText(removed.files) + kLeftoversBytes + std::to_string(removed.bytes) +
                kLeftoversEnd);
  }
  for (int row = list.rowCount() - 1; row >= 0; --row) {
    if (list.cell(row, kItemIdColumn).empty()) list.deleteRow(row);
  }
  logLine(env_.log, env_.clock, kPrepareLine);
  logLine(env_.log, env_.clock, rulesInUseLine(env_.rules ? *env_.rules : *builtInRules()));
  list.refreshCount();
  std::vector<ItemListRow> rows = list.rows();

  if (env_.live.current().useLatestPropertyMatching) env_.observer.openLoginWindow();

  auto run = std::make_shared<Run>(env_, held, std::move(package), std::move(rows));
  if (const StartOutcome opened = openRun(*run); opened != StartOutcome::Started) return opened;
  launch(run);
  return StartOutcome::Started;
}

StartOutcome RunController::refusePackage(const std::string& cause) {
  env_.observer.showMessage(kPackageRefusedMessage + utf8ToGbk(cause), kNoticeTitle);
  return StartOutcome::PackageRefused;
}

StartOutcome RunController::openRun(Run& run) {
  run.counters.total = run.shared.total;
  {
    std::error_code error;
    run.madePictureFolder = !fs::exists(fs::symlink_status(run.package.pictureFolder, error));
  }
  if (const PackageTargetCheck folder = makePictureFolder(run.package.pictureFolder); !folder.ok) {
    return refusePackage(folder.cause);
  }
  if (const FileWriteResult journal = run.finished.open(run.package.csvPath, run.format); !journal.ok) {
    return refusePackage(journal.error);
  }
  // The marker only lets the next start find the journal by itself; without
  // it (an unwritable options folder) the journal beside the package still
  // holds every row, and `recover` takes its path. Not worth refusing a run.
  (void)markRunStarted(env_.optionsFolder.parent_path(), RunJournal::pathFor(run.package.csvPath));
  run.sellerInputs = prepareSellerInputs(run.seller, run.rows, env_.optionsFolder.parent_path(), env_.log, env_.clock);
  return StartOutcome::Started;
}

void RunController::launch(const std::shared_ptr<Run>& run) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = run;
    runs_.push_back(run);
  }
  run->alive = kWorkerCount;
  std::lock_guard<std::mutex> starting(run->startLock);
  for (int n = 1; n <= kWorkerCount; ++n) {
    run->workers.emplace_back([this, run, n] { workerLoop(run, n); });
  }
  setState(RunState::Running, nullptr);
}

void RunController::workerLoop(const std::shared_ptr<Run>& runHolder, int workerNumber) {
  Run& run = *runHolder;
  { std::lock_guard<std::mutex> started(run.startLock); }
  WorkerContext worker(run.shared, workerNumber);
  const ItemInputs inputs{env_.credentials,
                          run.seller,
                          run.sellerInputs.words,
                          run.sellerInputs.copiedBefore,
                          run.format,
                          env_.services.tmall_item_host,
                          run.package.csvPath};
  // The front end may end the run while this worker waits on a request:
  // the report then names the step the item was in.
  ItemWorker items(worker, inputs, pipeline_, [&run](int index, const Text& step) {
    std::lock_guard<std::mutex> lock(run.stateLock);
    run.stepUnderWay[static_cast<std::size_t>(index)] = step;
  });
  int lastItem = 0;
  while (worker.pass()) {
    const std::optional<int> index = run.takeNextItem();
    if (!index) break;
    lastItem = *index + 1;
    if (!handOver(run, worker, *index, items.processItem(run.rows[static_cast<std::size_t>(*index)], *index))) break;
  }
  leaveLoop(run, workerNumber, lastItem);
}

bool RunController::handOver(Run& run, WorkerContext& worker, int index, ItemOutcome outcome) {
  const auto i = static_cast<std::size_t>(index);
  const Text item = itemLabel(worker.workerNumber(), index + 1, run.shared.total);
  switch (outcome.end) {
    case ItemOutcome::End::Skipped: {
      // Left out on purpose: counted, logged, and in neither the package nor the failures.
      {
        std::lock_guard<std::mutex> lock(run.stateLock);
        run.skipped[i] = outcome.reason;
        ++run.counters.skippedCount;
        ++run.counters.doneCount;
      }
      return worker.log(item + kItemSkipped + outcome.reason + "\r\n");
    }
    case ItemOutcome::End::Stopped: {
      // A stop caught the item half-way: it failed in the step under way.
      std::lock_guard<std::mutex> lock(run.stateLock);
      run.failed[i] = FailedItem{run.rows[i], outcome.step, outcome.cause, true};
      return false;
    }
    case ItemOutcome::End::Row:
      if (!addRow(run, index, std::move(outcome))) return false;
      break;
    case ItemOutcome::End::Failed: {
      // The log says why, so that a seller reading it needs no other window.
      const Text line = item + kItemFailed + outcome.step + kStepCauseSeparator + outcome.cause + "\r\n";
      {
        std::lock_guard<std::mutex> lock(run.stateLock);
        run.failed[i] = FailedItem{run.rows[i], std::move(outcome.step), std::move(outcome.cause)};
        ++run.counters.doneCount;
      }
      if (!worker.log(line)) return false;
      break;
    }
  }
  return worker.log(item + kItemDone + "\r\n");
}

bool RunController::addRow(Run& run, int index, ItemOutcome outcome) {
  // The row and what the passes will find in it were made before any lock
  // is taken; the row goes into the journal (fsync included) under the
  // journal's lock alone, and is counted with it.
  const auto i = static_cast<std::size_t>(index);
  std::lock_guard<std::mutex> journal(run.journalLock);
  if (run.shared.gate.ended()) {
    std::lock_guard<std::mutex> lock(run.stateLock);
    run.failed[i] = FailedItem{run.rows[i], outcome.underWay, Text(kStoppedCause), true};
    return false;
  }
  run.finished.add(outcome.row);
  env_.list.selectRow(index);
  std::lock_guard<std::mutex> lock(run.stateLock);
  run.needs.add(outcome.needs);
  run.copies.push_back(std::move(outcome.copy));
  ++run.counters.successCount;
  ++run.counters.doneCount;
  run.gotRow[i] = true;
  return true;
}

void RunController::leaveLoop(Run& run, int workerNumber, int lastItem) {
  bool last = false;
  {
    std::lock_guard<std::mutex> lock(run.stateLock);
    ++run.counters.finishedWorkers;
    if (run.counters.finishedWorkers == kWorkerCount && !run.shared.gate.ended()) {
      run.finishing = true;
      last = true;
    }
  }
  if (last) finishRun(run, workerNumber, lastItem);
  bool dropFolder = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    dropFolder = --run.alive == 0 && !run.dropFolder.empty();
  }
  if (dropFolder) removeWhatTheRunWrote(run);
  changed_.notify_all();
}

void RunController::finishRun(Run& run, int workerNumber, int lastItem) {
  int success = 0;
  int failed = 0;
  PassNeeds needs;
  {
    // Every worker has left its loop: the numbers are final.
    std::lock_guard<std::mutex> lock(run.stateLock);
    run.counters.failedCount = run.counters.total - run.counters.successCount - run.counters.skippedCount;
    success = run.counters.successCount;
    failed = run.counters.failedCount;
    needs = run.needs;
  }
  env_.observer.clearMultiAddressBuffer();
  const PackagePasses passes =
      choosePasses(PassRule::Completed, needs, env_.live.current(), run.finishedRows(), pipeline_);
  logPasses(passes, env_.log, env_.clock);
  WorkerContext worker(run.shared, workerNumber);
  const bool logged = worker.log(kFinishThread + numberText(workerNumber) + kItemNumber + numberText(lastItem) + "/" +
                                 numberText(run.shared.total) + kFinishCounts + numberText(success) + kFinishFailed +
                                 numberText(failed) + kFinishWriting + "\r\n");
  // Only the controller's destructor ends a run that is finishing.
  if (!logged || !worker.pass()) return;
  endRun(run, RunEnd::Completed, passes);
}

void RunController::endRun(Run& run, RunEnd end, const PackagePasses& passes) {
  RunSummary summary = run.summary(end);
  if (end != RunEnd::StoppedDiscarded) writePackage(run, passes, summary);
  if (end == RunEnd::StoppedDiscarded && run.madePictureFolder) movePicturesAside(run);
  // The journal has served its purpose once the rows are in the package or
  // were dropped on purpose; after a failed write it stays for recovery.
  if (end == RunEnd::StoppedDiscarded || summary.packageWritten || summary.packageKept) {
    std::lock_guard<std::mutex> journal(run.journalLock);
    run.finished.discard();
    markRunEnded(env_.optionsFolder.parent_path());
  }
  if (summary.historyError.empty()) summary.historyError = run.sellerInputs.historyError;
  env_.observer.runEnded(summary);
  setState(RunState::Idle, &run);
}

void RunController::writePackage(Run& run, const PackagePasses& passes, RunSummary& summary) {
  // A run that finished nothing has nothing to put in place of a package
  // that is already there (a file or a stream at the path): it stays.
  std::error_code existing;
  if (summary.successCount == 0 && std::filesystem::exists(run.package.csvPath, existing)) {
    summary.packageKept = true;
    logLine(env_.log, env_.clock, kPackageKept + pathText(run.package.csvPath) + "\r\n");
    return;
  }
  // The run's gate is ended, so no worker adds a row any more: the rows
  // are read without the run's lock.
  const FileWriteResult written =
      writePackageWithPasses(run.package.csvPath, run.format, run.finishedRows(), passes, pipeline_);
  summary.packageWritten = written.ok;
  if (written.ok) {
    logLine(env_.log, env_.clock, kWriteSucceeded);
    logLine(env_.log, env_.clock, kPackageLocation + pathText(run.package.csvPath) + "\r\n");
    // A history that already failed at the start has been reported once.
    if (run.sellerInputs.historyError.empty()) {
      std::vector<CopyRecord> copies;
      {
        std::lock_guard<std::mutex> lock(run.stateLock);
        copies = std::move(run.copies);
      }
      summary.historyError = recordRunCopies(run.sellerInputs.historyFile, copies, env_.log, env_.clock);
    }
    env_.observer.resetSavePath();
    env_.list.deleteSelectedRows();
    return;
  }
  // Nothing was written, so nothing leaves the list: the finished items
  // are still there to be run again.
  summary.writeError = utf8ToGbk(written.error);
  logLine(env_.log, env_.clock, kWriteFailed + summary.writeError + " " + pathText(run.package.csvPath) + "\r\n");
  env_.list.clearSelection();
  env_.observer.showMessage(kWriteFailedMessage + pathText(run.package.csvPath) + "\r\n" + summary.writeError,
                            kNoticeTitle);
  summary.unfinished = run.rows;
}

void RunController::movePicturesAside(Run& run) {
  // A name of its own beside the package, so that no later run's folder
  // is ever the one removed.
  static std::atomic<unsigned> stops{0};
  // Built in steps: GCC 12 takes "." + text, inlined here, for an overlapping copy (-Wrestrict).
  std::string name = ".";
  name += run.package.pictureFolder.filename().string();
  name += ".stopped-" + std::to_string(::getpid()) + "-" + std::to_string(++stops);
  const fs::path aside = run.package.pictureFolder.parent_path() / name;
  std::error_code error;
  fs::rename(run.package.pictureFolder, aside, error);
  if (error) return;
  bool now = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    run.dropFolder = aside;
    now = run.alive == 0;
  }
  if (now) removeWhatTheRunWrote(run);
}

void RunController::togglePause() {
  std::lock_guard<std::mutex> announcing(announceMutex_);
  std::shared_ptr<Run> run;
  RunState next;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == RunState::Idle || !current_) return;
    run = current_;
    next = state_ == RunState::Running ? RunState::Paused : RunState::Running;
  }
  if (next == RunState::Paused) {
    run->shared.gate.pause();
  } else {
    run->shared.gate.resume();
  }
  announce(next);
}

StopOutcome RunController::stopRun(StopAnswer answer) {
  if (answer == StopAnswer::Cancel) return StopOutcome::Cancelled;
  std::shared_ptr<Run> run;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ == RunState::Idle || !current_) return StopOutcome::NotRunning;
    run = current_;
  }
  {
    // Decided under the state lock, which no worker holds across a request:
    // ending the gate trips every request's cancel token at once.
    std::lock_guard<std::mutex> lock(run->stateLock);
    if (run->finishing) return StopOutcome::AlreadyFinishing;
    if (run->shared.gate.ended()) return StopOutcome::NotRunning;
    run->shared.gate.end();
  }
  if (answer == StopAnswer::No) {
    endRun(*run, RunEnd::StoppedDiscarded, PackagePasses{});
    return StopOutcome::Stopped;
  }
  PassNeeds needs;
  {
    std::lock_guard<std::mutex> journal(run->journalLock);
    std::lock_guard<std::mutex> lock(run->stateLock);
    needs = run->needs;
  }
  const PackagePasses passes =
      choosePasses(PassRule::Stopped, needs, env_.live.current(), run->finishedRows(), pipeline_);
  logPasses(passes, env_.log, env_.clock);
  endRun(*run, RunEnd::StoppedWritten, passes);
  return StopOutcome::Stopped;
}

void RunController::removeWhatTheRunWrote(Run& run) {
  fs::path folder;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    folder = std::exchange(run.dropFolder, fs::path());
  }
  std::error_code ignored;
  if (!folder.empty()) fs::remove_all(folder, ignored);
}

void RunController::setState(RunState state, const Run* onlyFor) {
  std::lock_guard<std::mutex> announcing(announceMutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (onlyFor != nullptr && current_.get() != onlyFor) return;
  }
  announce(state);
}

void RunController::announce(RunState state) {
  // The observer hears of the state before anyone waiting for it wakes.
  env_.observer.stateChanged(state, state == RunState::Paused ? kResumeCaption.text() : kPauseCaption.text());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = state;
  }
  changed_.notify_all();
}

RunState RunController::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

RunCounters RunController::counters() const {
  std::shared_ptr<Run> run;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    run = current_;
  }
  if (!run) return {};
  std::lock_guard<std::mutex> lock(run->stateLock);
  return run->counters;
}

bool RunController::waitUntilIdle(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return state_ == RunState::Idle; });
}

int RunController::workersAlive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  int alive = 0;
  for (const auto& run : runs_) alive += run->alive.load();
  return alive;
}

bool RunController::waitForWorkers(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] {
    for (const auto& run : runs_) {
      if (run->alive.load() != 0) return false;
    }
    return true;
  });
}

void RunController::reapEndedRuns() {
  std::vector<std::shared_ptr<Run>> done;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = runs_.begin(); it != runs_.end();) {
      if ((*it)->alive.load() == 0 && *it != current_) {
        done.push_back(*it);
        it = runs_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const auto& run : done) {
    for (std::thread& worker : run->workers) {
      if (worker.joinable()) worker.join();
    }
  }
}

}  // namespace lanshan
