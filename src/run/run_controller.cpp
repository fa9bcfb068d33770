#include "run/run_controller.h"

#include <sys/stat.h>

#include <atomic>
#include <optional>
#include <thread>

#include "steps/description_texts.h"
#include "steps/item_data.h"
#include "run/package_output.h"
#include "run/run_texts.h"
#include "rules/rules_file.h"
#include "package/journal.h"
#include "package/package_target.h"
#include "package/package_writer.h"
#include "package/row_store.h"
#include "text/charset.h"
#include "text/markers.h"

namespace lanshan {

namespace fs = std::filesystem;

namespace {

// What the package-wide passes will find in the finished rows, noted as
// each row is added, so that the rows need not be read again to know
// whether a pass has work and its log lines are due.
struct PassNeeds {
  bool table = false;      // "TABLE" in any letter case
  bool href = false;       // "href" in any letter case
  bool hrefExact = false;  // "href" as written

  static PassNeeds of(const Text& row) {
    return {containsNoCase(row, "TABLE"), containsNoCase(row, "href"), row.find("href") != Text::npos};
  }
  void add(const PassNeeds& row) {
    table = table || row.table;
    href = href || row.href;
    hrefExact = hrefExact || row.hrefExact;
  }
};

}  // namespace

struct RunController::Run {
  Run(const RunEnvironment& env, const DownloadOptions& held, DataPackage package, std::vector<ItemListRow> rows)
      : shared{env.http, env.services, env.live, env.clock, env.log, held, env.optionsFolder, package.pictureFolder,
               static_cast<int>(rows.size())},
        package(std::move(package)),
        format(held.packageFormat),
        rows(std::move(rows)),
        gotRow(this->rows.size(), false),
        failed(this->rows.size()) {
    shared.rules = env.rules ? env.rules : builtInRules();
  }

  RunShared shared;
  const DataPackage package;
  const PackageFormat format;
  // The run's rows as they stood at the start: the workers read item ids
  // here, never in the live list that the window may edit meanwhile.
  const std::vector<ItemListRow> rows;

  // The run's state: taking items, counting, finishing. Held only for a few
  // instructions, never across a request, a file write or an fsync, so the
  // front end's progress reads and stop never wait on the network or disk.
  mutable std::mutex stateLock;
  RunCounters counters;
  PassNeeds needs;
  std::vector<bool> gotRow;
  std::vector<std::optional<FailedItem>> failed;  // by row index: items taken that got no row
  bool finishing = false;  // finishRun has begun: a stop answer has no effect any more

  // The finished rows, in the journal beside the package as they are added
  // (a run killed half-way loses none of them), and held nowhere else.
  // journalLock orders the appends (each with its fsync) in finishing order;
  // it is taken without stateLock, and the end of the run takes it once the
  // gate is ended, after which no worker appends.
  std::mutex journalLock;
  RowStore finished;

  // The finished rows as the package writer takes them.
  RowWalk finishedRows() const {
    return [this](const RowStore::RowVisitor& each, std::string& error) { return finished.forEachRow(each, error); };
  }

  std::vector<std::thread> workers;
  std::atomic<int> alive{0};
  // Held by startRun until the run shows as Running, so that a run too short
  // to notice cannot end before it has begun.
  std::mutex startLock;
};

namespace {

Text pathText(const fs::path& path) { return utf8ToGbk(path.string()); }

// Takes the next row index, or nothing when the run's rows are used up.
std::optional<int> takeNextItem(RunController::Run& run) {
  std::lock_guard<std::mutex> lock(run.stateLock);
  if (run.shared.gate.ended() || run.counters.nextIndex >= run.counters.total) return std::nullopt;
  return run.counters.nextIndex++;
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
  const auto refuse = [this](const std::string& cause) {
    env_.observer.showMessage(kPackageRefusedMessage + utf8ToGbk(cause), kNoticeTitle);
    return StartOutcome::PackageRefused;
  };
  if (const PackageTargetCheck target = checkPackageTarget(package); !target.ok) return refuse(target.cause);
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
  run->counters.total = run->shared.total;
  if (const PackageTargetCheck folder = makePictureFolder(run->package.pictureFolder); !folder.ok) {
    return refuse(folder.cause);
  }
  if (const FileWriteResult journal = run->finished.open(run->package.csvPath, run->format); !journal.ok) {
    return refuse(journal.error);
  }
  markRunStarted(env_.optionsFolder.parent_path(), RunJournal::pathFor(run->package.csvPath));

  {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = run;
    runs_.push_back(run);
  }
  run->alive = kWorkerCount;
  {
    std::lock_guard<std::mutex> starting(run->startLock);
    for (int n = 1; n <= kWorkerCount; ++n) {
      run->workers.emplace_back([this, run, n] { workerLoop(run, n); });
    }
    setState(RunState::Running, nullptr);
  }
  return StartOutcome::Started;
}

void RunController::workerLoop(const std::shared_ptr<Run>& runHolder, int workerNumber) {
  Run& run = *runHolder;
  { std::lock_guard<std::mutex> started(run.startLock); }
  WorkerContext worker(run.shared, workerNumber);
  int cursor = 0;
  int lastItem = 0;
  const Text thread = kItemDoneThread + numberText(workerNumber);
  // Built in two steps: GCC 12 takes "/" + text, inlined here, for an overlapping copy (-Wrestrict).
  Text ofTotal = "/";
  ofTotal += numberText(run.shared.total);

  while (worker.pass()) {
    const std::optional<int> index = takeNextItem(run);
    if (!index) break;
    const int n = *index + 1;
    const auto i = static_cast<std::size_t>(*index);
    lastItem = n;
    worker.setItemNumber(n);
    cursor = cursor == env_.credentials.size() ? 1 : cursor + 1;

    // The item's first failure, and the step under way should the run end.
    FailedItem failure{run.rows[i], {}, {}};
    Text underWay = kStepItemData;
    const auto noteResult = [&](const Text& step, const StepResult& result) {
      if (result.status == StepStatus::Failed && failure.step.empty()) {
        failure.step = step;
        failure.cause = result.cause;
      }
    };

    ItemRecord record;
    const StepResult head =
        readItemData(record, worker, run.rows[i].itemId, run.rows[i].title, env_.credentials.at(cursor));
    bool ended = head.isEnded();
    noteResult(kStepItemData, head);
    // Every later step works from the item data: without it they could only
    // wait out their own time-outs. The item fails here, with its cause.
    const bool noItemData = head.status == StepStatus::Failed;
    if (!ended && noItemData) {
      record.title.clear();
      ended = !worker.log(kHeadThread + numberText(workerNumber) + kHeadBasicFailed + numberText(n) + ofTotal +
                          kHeadBasicInfo + kHeadCause + head.cause + "\r\n");
    }
    bool valuesMissing = false;
    const auto runSteps = [&](const std::vector<PipelineStep>& steps) {
      for (const PipelineStep& step : steps) {
        if (ended || noItemData || valuesMissing) return;
        underWay = step.name;
        const StepResult result = step.run(record, worker);
        ended = result.isEnded();
        noteResult(step.name, result);
      }
    };
    runSteps(pipeline_.basicSteps);
    if (!ended && !noItemData && pipeline_.checkValues && !record.title.empty()) {
      // Values the rules no longer find on the page: reported, not packaged.
      const StepResult check = pipeline_.checkValues(record);
      noteResult(kStepRequiredValues, check);
      if (check.status == StepStatus::Failed) {
        valuesMissing = true;
        record.title.clear();
        ended = !worker.log(kHeadThread + numberText(workerNumber) + kHeadBasicFailed + numberText(n) + ofTotal +
                            kHeadBasicInfo + kHeadCause + check.cause + "\r\n");
      }
    }
    if (!ended && !noItemData && !valuesMissing) {
      ended = !worker.log(kHeadThread + numberText(workerNumber) + kHeadBasicDone + numberText(n) + ofTotal +
                          kHeadBasicInfo + "\r\n");
    }
    runSteps(pipeline_.contentSteps);
    if (ended || !worker.pass()) {
      // A stop caught the item half-way: it failed in the step under way.
      std::lock_guard<std::mutex> lock(run.stateLock);
      run.failed[i] = FailedItem{run.rows[i], underWay, Text(kStoppedCause)};
      break;
    }
    if (!record.title.empty()) {
      // The row and what the passes will find in it are made before any
      // lock is taken; the row goes into the journal (fsync included) under
      // the journal's lock alone, and is counted with it.
      const Text row = packageRow(record, run.format, env_.services.tmall_item_host);
      const PassNeeds rowNeeds = PassNeeds::of(row);
      std::lock_guard<std::mutex> journal(run.journalLock);
      if (run.shared.gate.ended()) {
        std::lock_guard<std::mutex> lock(run.stateLock);
        run.failed[i] = FailedItem{run.rows[i], underWay, Text(kStoppedCause)};
        break;
      }
      run.finished.add(row);
      env_.list.selectRow(*index);
      std::lock_guard<std::mutex> lock(run.stateLock);
      run.needs.add(rowNeeds);
      ++run.counters.successCount;
      ++run.counters.doneCount;
      run.gotRow[i] = true;
    } else {
      if (failure.step.empty()) {
        failure.step = underWay;
        failure.cause = kNoTitleCause;
      }
      std::lock_guard<std::mutex> lock(run.stateLock);
      run.failed[i] = std::move(failure);
      ++run.counters.doneCount;
    }
    if (!worker.log(thread + kItemNumber + numberText(n) + ofTotal + kItemDone + "\r\n")) break;
  }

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
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --run.alive;
  }
  changed_.notify_all();
}

void RunController::finishRun(Run& run, int workerNumber, int lastItem) {
  int success = 0;
  int failed = 0;
  PassNeeds needs;
  {
    // Every worker has left its loop: the numbers are final.
    std::lock_guard<std::mutex> lock(run.stateLock);
    run.counters.failedCount = run.counters.total - run.counters.successCount;
    success = run.counters.successCount;
    failed = run.counters.failedCount;
    needs = run.needs;
  }
  env_.observer.clearMultiAddressBuffer();
  PackagePasses passes;
  passes.live = env_.live.current();
  const LiveOptions& live = passes.live;
  {
    // The passes themselves run as the package is written, row by row.
    if (live.stripPromoTables && pipeline_.removePromoTables && needs.table) {
      logLine(env_.log, env_.clock, description_texts::kPromoTablesStartLine);
      passes.promoTables = true;
      logLine(env_.log, env_.clock, description_texts::kPromoTablesDoneLine);
    }
    if (live.hyperlinkMode != HyperlinkMode::Keep && pipeline_.applyHyperlinkMode && needs.href &&
        (!passes.promoTables || hrefOutsidePromoTables(run.finishedRows(), pipeline_))) {
      logLine(env_.log, env_.clock, description_texts::kHyperlinksStartLine);
      passes.hyperlinks = true;
      logLine(env_.log, env_.clock, description_texts::kHyperlinksDoneLine);
    }
  }
  WorkerContext worker(run.shared, workerNumber);
  const bool logged =
      worker.log(kFinishThread + numberText(workerNumber) + kItemNumber + numberText(lastItem) + "/" +
                 numberText(run.shared.total) + kFinishCounts + numberText(success) + kFinishFailed +
                 numberText(failed) + kFinishWriting + "\r\n");
  // Only the controller's destructor ends a run that is finishing.
  if (!logged || !worker.pass()) return;
  endRun(run, RunEnd::Completed, passes);
}

void RunController::endRun(Run& run, RunEnd end, const PackagePasses& passes) {
  RunSummary summary;
  summary.end = end;
  summary.csvPath = run.package.csvPath;
  summary.rootFolder = run.package.rootFolder;
  summary.pictureFolder = run.package.pictureFolder;
  {
    // The gate is ended or every worker has left: once the journal's lock
    // has been had, no row is added any more.
    std::lock_guard<std::mutex> journal(run.journalLock);
    std::lock_guard<std::mutex> lock(run.stateLock);
    summary.total = run.counters.total;
    summary.successCount = run.counters.successCount;
    const bool nothingWritten = end == RunEnd::StoppedDiscarded;
    for (std::size_t i = 0; i < run.rows.size(); ++i) {
      if (nothingWritten || !run.gotRow[i]) summary.unfinished.push_back(run.rows[i]);
      if (run.gotRow[i]) continue;
      if (run.failed[i]) {
        summary.failures.push_back(*run.failed[i]);
      } else if (static_cast<int>(i) < run.counters.nextIndex) {
        // Taken, and its worker has not yet come back from its request.
        summary.failures.push_back(FailedItem{run.rows[i], {}, Text(kStoppedCause)});
      } else {
        ++summary.notStarted;
      }
    }
    summary.failedCount = static_cast<int>(summary.failures.size());
    run.counters.failedCount = summary.failedCount;
  }

  // A run that finished nothing has nothing to put in place of a package
  // that is already there (a file or a stream at the path): it stays.
  struct stat existing {};
  const bool keepPackage = end != RunEnd::StoppedDiscarded && summary.successCount == 0 &&
                           ::stat(run.package.csvPath.c_str(), &existing) == 0;
  if (keepPackage) {
    summary.packageKept = true;
    logLine(env_.log, env_.clock, kPackageKept + pathText(run.package.csvPath) + "\r\n");
  } else if (end != RunEnd::StoppedDiscarded) {
    // The run's gate is ended, so no worker adds a row any more: the rows
    // are read without the run's lock.
    const FileWriteResult written =
        writePackageWithPasses(run.package.csvPath, run.format, run.finishedRows(), passes, pipeline_);
    summary.packageWritten = written.ok;
    if (written.ok) {
      logLine(env_.log, env_.clock, kWriteSucceeded);
      logLine(env_.log, env_.clock, kPackageLocation + pathText(run.package.csvPath) + "\r\n");
      env_.observer.resetSavePath();
      env_.list.deleteSelectedRows();
    } else {
      // Nothing was written, so nothing leaves the list: the finished items
      // are still there to be run again.
      summary.writeError = utf8ToGbk(written.error);
      logLine(env_.log, env_.clock, kWriteFailed + summary.writeError + " " + pathText(run.package.csvPath) + "\r\n");
      env_.list.clearSelection();
      env_.observer.showMessage(kWriteFailedMessage + pathText(run.package.csvPath) + "\r\n" + summary.writeError,
                                kNoticeTitle);
      summary.unfinished = run.rows;
    }
  }
  // The journal has served its purpose once the rows are in the package or
  // were dropped on purpose; after a failed write it stays for recovery.
  if (end == RunEnd::StoppedDiscarded || summary.packageWritten || summary.packageKept) {
    std::lock_guard<std::mutex> journal(run.journalLock);
    run.finished.discard();
    markRunEnded(env_.optionsFolder.parent_path());
  }
  env_.observer.runEnded(summary);
  setState(RunState::Idle, &run);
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
  PackagePasses passes;
  passes.live = env_.live.current();
  bool hrefExact = false;
  {
    std::lock_guard<std::mutex> journal(run->journalLock);
    std::lock_guard<std::mutex> lock(run->stateLock);
    hrefExact = run->needs.hrefExact;
  }
  {
    // Here the test is case-sensitive, and only the hyperlink pass runs.
    if (passes.live.hyperlinkMode != HyperlinkMode::Keep && pipeline_.applyHyperlinkMode && hrefExact) {
      logLine(env_.log, env_.clock, description_texts::kHyperlinksStartLine);
      passes.hyperlinks = true;
      logLine(env_.log, env_.clock, description_texts::kHyperlinksDoneLine);
    }
  }
  endRun(*run, RunEnd::StoppedWritten, passes);
  return StopOutcome::Stopped;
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
