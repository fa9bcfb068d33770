#pragma once
// The download run: five worker threads walk a snapshot of the item list,
// hand each item to the pipeline (run/item_job.h, which returns the item's
// outcome), add its row to the run's journal and count it; the last worker
// to leave writes the package and removes the finished rows.
//
// The front end owns the controller and calls startRun, togglePause, stopRun
// and counters from its own thread (the desktop's window thread, the command
// line's main thread). None of them waits on the network or the disk: the
// run's state has a lock that no worker holds across a request or an fsync,
// and stop ends the run's gate, which cancels every request under way,
// before it takes any lock. Each run has its own counters, journal, gate and
// locks, so the workers of an ended run, which leave at their next check
// point or when their request returns, never touch a later run; a new run
// may start at once. The destructor ends the current run without writing
// and joins every worker.
//
// Lock order: journalLock before stateLock; the dictionary lock (held by
// the dictionary step across its fetch) is taken with neither.
//
// The run's end is told through RunObserver::runEnded with its RunSummary:
// the counts, the package, each failed item with its first failed step and
// cause, and the items a stop never reached. The log sink and the observer
// may be called from worker threads; they must not wait for the thread that
// calls stopRun or togglePause.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/log.h"
#include "itemlist/item_list.h"
#include "net/http.h"
#include "net/services.h"
#include "options/download_options.h"
#include "package/journal.h"
#include "run/pipeline.h"
#include "run/run_observer.h"
#include "steps/credentials.h"
#include "text/clock.h"

namespace lanshan {

struct PackagePasses;
struct ItemOutcome;

// The pieces of the front end a run works with; each must outlive the controller.
struct RunEnvironment {
  HttpClient& http;
  const ServiceSettings& services;
  const CredentialPool& credentials;
  const LiveSettings& live;
  const Clock& clock;
  LogSink& log;
  ItemList& list;
  RunObserver& observer;
  std::filesystem::path optionsFolder;  // category cache and archives
  std::filesystem::path desktop;        // where default packages go
  // The rules that read pages (rules/rules_file.h chooses them); the
  // built-in rules when not set.
  std::shared_ptr<const ExtractionRules> rules{};
};

inline constexpr int kWorkerCount = 5;
inline constexpr int kMaxRunRows = 1000;
static_assert(kMaxRunRows <= kMostJournalRecords, "every row of a run must fit the journal's numbering");

// PackageRefused: the package, its journal or its picture folder cannot be
// made where the path says; the observer was shown why.
enum class StartOutcome { Started, EmptyList, TooManyRows, AlreadyRunning, NoCredentials, PackageRefused };
enum class StopOutcome { Stopped, NotRunning, Cancelled, AlreadyFinishing };

// The counters of one run, as a snapshot.
struct RunCounters {
  int total = 0;
  int nextIndex = 0;
  int successCount = 0;
  int failedCount = 0;
  int finishedWorkers = 0;
  int doneCount = 0;     // items whose pipeline has run, with or without a row, or that were left out
  int skippedCount = 0;  // items the seller's rules left out
};

class RunController {
 public:
  explicit RunController(RunEnvironment environment, Pipeline pipeline = standardPipeline());
  ~RunController();
  RunController(const RunController&) = delete;
  RunController& operator=(const RunController&) = delete;

  // The button "生成数据包". `held` are the options file's values now.
  // Before any row is taken the package path is checked, temporary files
  // an interrupted write to it left are removed, the picture folder is made
  // and the journal created; any of these failing refuses the run.
  StartOutcome startRun(const DownloadOptions& held);
  // The pause button: Running <-> Paused.
  void togglePause();
  // The stop button, with the user's answer to the stop question.
  StopOutcome stopRun(StopAnswer answer);

  RunState state() const;
  // The counters of the current (or last) run.
  RunCounters counters() const;

  // For front ends without an event loop and for tests.
  bool waitUntilIdle(std::chrono::milliseconds timeout) const;
  // Worker threads still inside their loop, of every run (ended ones too).
  int workersAlive() const;
  bool waitForWorkers(std::chrono::milliseconds timeout) const;

  // One run's state, shared by its workers (run/run_state.h).
  struct Run;

 private:
  // The start, once the package path is settled and checked: the picture
  // folder, the journal, the seller's inputs; then the five workers.
  StartOutcome openRun(Run& run);
  StartOutcome refusePackage(const std::string& cause);
  void launch(const std::shared_ptr<Run>& run);
  // A worker takes items and hands each one's outcome over until none is
  // left or the run ends.
  void workerLoop(const std::shared_ptr<Run>& run, int workerNumber);
  // The outcome into the journal and the counters, and the item's last log
  // lines; false when the worker is to leave (the run ended).
  bool handOver(Run& run, WorkerContext& worker, int index, ItemOutcome outcome);
  bool addRow(Run& run, int index, ItemOutcome outcome);
  void leaveLoop(Run& run, int workerNumber, int lastItem);
  void finishRun(Run& run, int workerNumber, int lastItem);
  // The package (unless the rows are dropped) and what follows it, in
  // every way a run ends.
  void endRun(Run& run, RunEnd end, const PackagePasses& passes);
  RunSummary summarize(Run& run, RunEnd end);
  // The package and the copy history, or the package left as it was.
  void writePackage(Run& run, const PackagePasses& passes, RunSummary& summary);
  // A run stopped with "否" whose picture folder it made itself: the folder
  // is moved aside at once and goes once no worker is left.
  void movePicturesAside(Run& run);
  void removeWhatTheRunWrote(Run& run);
  void setState(RunState state, const Run* onlyFor);
  // Tells the observer, then makes the state current; under announceMutex_.
  void announce(RunState state);
  void reapEndedRuns();

  RunEnvironment env_;
  Pipeline pipeline_;
  // Held while a state change is decided and told, so that the observer
  // hears the changes in the order they take effect.
  std::mutex announceMutex_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  RunState state_ = RunState::Idle;
  std::shared_ptr<Run> current_;
  std::vector<std::shared_ptr<Run>> runs_;  // every run whose threads are not joined yet
};

}  // namespace lanshan
