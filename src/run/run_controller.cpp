#include "run/run_controller.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <utility>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "steps/description_texts.h"
#include "steps/item_data.h"
#include "steps/seller_rules.h"
#include "run/package_output.h"
#include "run/run_texts.h"
#include "package/copy_history.h"
#include "rules/rules_file.h"
#include "package/journal.h"
#include "package/package_target.h"
#include "package/package_writer.h"
#include "package/row_store.h"
#include "text/charset.h"
#include "text/markers.h"
#include "text/path_text.h"

namespace lanshan {

namespace fs = std::filesystem;

struct RunController::Run {
  Run(const RunEnvironment& env, const DownloadOptions& held, DataPackage package, std::vector<ItemListRow> rows)
      : shared{env.http, env.services, env.live, env.clock, env.log, held, env.optionsFolder, package.pictureFolder,
               static_cast<int>(rows.size())},
        package(std::move(package)),
        format(held.packageFormat),
        rows(std::move(rows)),
        seller(held.seller),
        gotRow(this->rows.size(), false),
        failed(this->rows.size()),
        stepUnderWay(this->rows.size()),
        skipped(this->rows.size()) {
    shared.rules = env.rules ? env.rules : builtInRules();
  }

  RunShared shared;
  const DataPackage package;
  const PackageFormat format;
  // The run's rows as they stood at the start: the workers read item ids
  // here, never in the live list that the window may edit meanwhile.
  const std::vector<ItemListRow> rows;

  // The seller's rules, the title word lists and the items copied before,
  // settled before the workers start and only read afterwards.
  const SellerOptions seller;
  WordLists words;
  std::unordered_set<Text> copiedBefore;
  fs::path historyFile;
  Text historyError;  // the history failed at the start: the run goes on without it

  // The run's state: taking items, counting, finishing. Held only for a few
  // instructions, never across a request, a file write or an fsync, so the
  // front end's progress reads and stop never wait on the network or disk.
  mutable std::mutex stateLock;
  RunCounters counters;
  PassNeeds needs;
  std::vector<bool> gotRow;
  std::vector<std::optional<FailedItem>> failed;  // by row index: items taken that got no row
  std::vector<Text> stepUnderWay;                  // by row index: the step an unfinished item is in
  std::vector<std::optional<Text>> skipped;        // by row index: items the rules left out, and why
  std::vector<CopyRecord> copies;                  // the finished rows, for the copy history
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
  // The picture folder was made by this run: a stop with "否" moves it aside
  // at once (the next run to the same path starts with a fresh folder) and
  // the last worker to leave removes it. Under the controller's mutex_.
  bool madePictureFolder = false;
  std::filesystem::path dropFolder;
  // Held by startRun until the run shows as Running, so that a run too short
  // to notice cannot end before it has begun.
  std::mutex startLock;
};

namespace {

Text pathText(const fs::path& path) { return utf8ToGbk(utf8OfPath(path)); }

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
  {
    std::error_code error;
    run->madePictureFolder = !fs::exists(fs::symlink_status(run->package.pictureFolder, error));
  }
  if (const PackageTargetCheck folder = makePictureFolder(run->package.pictureFolder); !folder.ok) {
    return refuse(folder.cause);
  }
  if (const FileWriteResult journal = run->finished.open(run->package.csvPath, run->format); !journal.ok) {
    return refuse(journal.error);
  }
  // The marker only lets the next start find the journal by itself; without
  // it (an unwritable options folder) the journal beside the package still
  // holds every row, and `recover` takes its path. Not worth refusing a run.
  (void)markRunStarted(env_.optionsFolder.parent_path(), RunJournal::pathFor(run->package.csvPath));
  prepareSellerRules(*run);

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
    // Left out on purpose: counted, logged, and in neither the package nor the failures.
    const auto skip = [&](const Text& reason) {
      {
        std::lock_guard<std::mutex> lock(run.stateLock);
        run.skipped[i] = reason;
        ++run.counters.skippedCount;
        ++run.counters.doneCount;
      }
      return worker.log(thread + kItemNumber + numberText(n) + ofTotal + kItemSkipped + reason + "\r\n");
    };
    if (run.copiedBefore.count(run.rows[i].itemId) != 0) {
      if (!skip(kSkippedCopied)) break;
      continue;
    }
    cursor = cursor == env_.credentials.size() ? 1 : cursor + 1;

    // The item's first failure, and the step under way should the run end.
    FailedItem failure{run.rows[i], {}, {}};
    Text underWay = kStepItemData;
    // The front end may end the run while this worker waits on a request:
    // the report then names the step the item was in.
    const auto enterStep = [&](const Text& step) {
      underWay = step;
      std::lock_guard<std::mutex> lock(run.stateLock);
      run.stepUnderWay[i] = step;
    };
    enterStep(kStepItemData);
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
    if (!ended && !noItemData) {
      // The title is settled before anything else is fetched for the item:
      // a skipped item costs no more requests, and its pictures' folder is
      // named after the title the package will hold.
      const TitleVerdict verdict = applyTitleRules(record.title, run.seller.title, run.words);
      if (verdict.skip) {
        if (!skip(verdict.bannedWord.empty() ? Text(kSkippedEmptyTitle) : kSkippedBanned + verdict.bannedWord)) break;
        continue;
      }
      record.title = verdict.title;
    }
    bool valuesMissing = false;
    const auto runSteps = [&](const std::vector<PipelineStep>& steps) {
      for (const PipelineStep& step : steps) {
        if (ended || noItemData || valuesMissing) return;
        enterStep(step.name);
        const StepResult result = step.run(record, worker);
        ended = result.isEnded();
        noteResult(step.name, result);
      }
    };
    runSteps(pipeline_.basicSteps);
    if (!ended && !noItemData && pipeline_.checkValues && !record.title.empty()) {
      // Values the rules no longer find on the page: reported, not packaged.
      const StepResult check = pipeline_.checkValues(record, worker);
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
      applyPriceRules(record, run.seller.price);
      const Text row = packageRow(record, run.format, env_.services.tmall_item_host);
      const PassNeeds rowNeeds = PassNeeds::of(row);
      CopyRecord copy{record.num_id, shopIdOf(record.pageText), replaceAll(record.title, "\"\"", "\""),
                      record.price,  run.package.csvPath,       env_.clock.now().unixMillis / 1000};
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
      run.copies.push_back(std::move(copy));
      ++run.counters.successCount;
      ++run.counters.doneCount;
      run.gotRow[i] = true;
    } else {
      if (failure.step.empty()) {
        failure.step = underWay;
        failure.cause = kNoTitleCause;
      }
      // The log says why, so that a seller reading it needs no other window.
      const Text line = thread + kItemNumber + numberText(n) + ofTotal + kItemFailed + failure.step +
                        kStepCauseSeparator + failure.cause + "\r\n";
      {
        std::lock_guard<std::mutex> lock(run.stateLock);
        run.failed[i] = std::move(failure);
        ++run.counters.doneCount;
      }
      if (!worker.log(line)) break;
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
  logPasses(passes);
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
    summary.skippedCount = run.counters.skippedCount;
    const bool nothingWritten = end == RunEnd::StoppedDiscarded;
    for (std::size_t i = 0; i < run.rows.size(); ++i) {
      if (run.skipped[i]) {
        summary.skipped.push_back(SkippedItem{run.rows[i], *run.skipped[i]});
        continue;
      }
      if (nothingWritten || !run.gotRow[i]) summary.unfinished.push_back(run.rows[i]);
      if (run.gotRow[i]) continue;
      if (run.failed[i]) {
        summary.failures.push_back(*run.failed[i]);
      } else if (static_cast<int>(i) < run.counters.nextIndex) {
        // Taken, and its worker has not yet come back from its request.
        summary.failures.push_back(FailedItem{run.rows[i], run.stepUnderWay[i], Text(kStoppedCause)});
      } else {
        ++summary.notStarted;
      }
    }
    summary.failedCount = static_cast<int>(summary.failures.size());
    run.counters.failedCount = summary.failedCount;
  }

  // A run that finished nothing has nothing to put in place of a package
  // that is already there (a file or a stream at the path): it stays.
  std::error_code existing;
  const bool keepPackage = end != RunEnd::StoppedDiscarded && summary.successCount == 0 &&
                           std::filesystem::exists(run.package.csvPath, existing);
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
      summary.historyError = recordRunCopies(run);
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
  if (end == RunEnd::StoppedDiscarded && run.madePictureFolder) {
    // A name of its own beside the package, so that no later run's folder
    // is ever the one removed.
    static std::atomic<unsigned> stops{0};
    const fs::path aside = run.package.pictureFolder.parent_path() /
                           ("." + run.package.pictureFolder.filename().string() + ".stopped-" +
                            std::to_string(::getpid()) + "-" + std::to_string(++stops));
    std::error_code error;
    fs::rename(run.package.pictureFolder, aside, error);
    if (!error) {
      bool now = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        run.dropFolder = aside;
        now = run.alive == 0;
      }
      if (now) removeWhatTheRunWrote(run);
    }
  }
  // The journal has served its purpose once the rows are in the package or
  // were dropped on purpose; after a failed write it stays for recovery.
  if (end == RunEnd::StoppedDiscarded || summary.packageWritten || summary.packageKept) {
    std::lock_guard<std::mutex> journal(run.journalLock);
    run.finished.discard();
    markRunEnded(env_.optionsFolder.parent_path());
  }
  if (summary.historyError.empty()) summary.historyError = run.historyError;
  env_.observer.runEnded(summary);
  setState(RunState::Idle, &run);
}

void RunController::prepareSellerRules(Run& run) {
  const fs::path programFolder = env_.optionsFolder.parent_path();
  run.historyFile = copyHistoryPath(programFolder);
  if (run.seller.title.enabled) {
    run.words = loadWordLists(programFolder);
    for (const std::string& refusal : run.words.refusedFiles) {
      logLine(env_.log, env_.clock, kWordListRefused + utf8ToGbk(refusal) + "\r\n");
    }
    for (const std::string& problem : run.words.problems) {
      logLine(env_.log, env_.clock, kWordListProblem + utf8ToGbk(problem) + "\r\n");
    }
  }
  const HistoryRules& history = run.seller.history;
  if (history.skip == CopiedItemSkip::Never) return;
  const std::int64_t since = copiedSinceCutoff(history, env_.clock.now().unixMillis / 1000);
  std::vector<Text> ids;
  ids.reserve(run.rows.size());
  for (const ItemListRow& row : run.rows) ids.push_back(row.itemId);
  CopiedItems copied = findCopied(run.historyFile, ids, since);
  if (!copied.result.ok) {
    run.historyError = utf8ToGbk(copied.result.error);
    logLine(env_.log, env_.clock, kHistoryUnusable + run.historyError + "\r\n");
    return;
  }
  run.copiedBefore = std::move(copied.ids);
}

Text RunController::recordRunCopies(Run& run) {
  // A history that already failed at the start has been reported once.
  if (!run.historyError.empty()) return {};
  std::vector<CopyRecord> copies;
  {
    std::lock_guard<std::mutex> lock(run.stateLock);
    copies = std::move(run.copies);
  }
  const HistoryResult recorded = recordCopies(run.historyFile, copies);
  if (recorded.ok) return {};
  const Text error = utf8ToGbk(recorded.error);
  logLine(env_.log, env_.clock, kHistoryUnusable + error + "\r\n");
  return error;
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
  logPasses(passes);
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

void RunController::logPasses(const PackagePasses& passes) {
  // The passes themselves run as the package is written, row by row.
  if (passes.promoTables) {
    logLine(env_.log, env_.clock, description_texts::kPromoTablesStartLine);
    logLine(env_.log, env_.clock, description_texts::kPromoTablesDoneLine);
  }
  if (passes.hyperlinks) {
    logLine(env_.log, env_.clock, description_texts::kHyperlinksStartLine);
    logLine(env_.log, env_.clock, description_texts::kHyperlinksDoneLine);
  }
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
