/*
 * Stands between the window and RunController: commands go down to the controller, and its
 * callbacks come back through the functions in RunEvents. attach creates the controller; before
 * that, launch returns false and the other commands do nothing to a run. mutex_ guards csvPath_
 * and events_, and an event function is copied under the lock but called after it is released, so
 * it may call back into this object without a deadlock. Progress is polled from the controller's
 * counters by a timer.
 */
#include "app/controller_backend.h"

#include "core/log.h"
#include "rules/rules_file.h"
#include "text/charset.h"
#include "text/path_text.h"

namespace lanshan::app {

ControllerBackend::ControllerBackend(ControllerParts parts) : parts_(std::move(parts)) {
  progressTimer_.setInterval(250);
  QObject::connect(&progressTimer_, &QTimer::timeout, this, [this] { reportProgress(); });
}

ControllerBackend::~ControllerBackend() { shutdown(); }

// The controller ends here, while the mutex and event functions its callbacks use still exist. A
// second call finds nothing left to do.
void ControllerBackend::shutdown() {
  progressTimer_.stop();
  controller_.reset();  // ends a run under way and joins its workers
}

void ControllerBackend::attach(LogSink& log, const LiveSettings& live, std::function<DownloadOptions()> held,
                               std::function<void(const Text&, const Text&)> message) {
  // Both functions are set before the controller is created, since it receives this object and
  // reports through it.
  held_ = std::move(held);
  message_ = std::move(message);
  // The program folder's rules file, when newer and whole, takes the place of the built-in rules.
  const RulesChoice rules = chooseRules(parts_.optionsFolder.parent_path());
  if (!rules.refusal.empty()) logLine(log, parts_.clock, rules.refusal);
  controller_ = std::make_unique<RunController>(RunEnvironment{parts_.http, parts_.services, parts_.credentials, live,
                                                               parts_.clock, log, parts_.list, *this,
                                                               parts_.optionsFolder, parts_.desktop, rules.rules});
}

void ControllerBackend::setEvents(RunEvents events) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_ = std::move(events);
}

int ControllerBackend::prepare(const Text& csvPath) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The path arrives as GBK text and goes through UTF-8 to become a file path.
    csvPath_ = pathFromUtf8(gbkToUtf8(csvPath));
  }
  int rows = 0;
  for (const ItemListRow& row : parts_.list.rows()) {
    // Rows without an item id do not count: three rows with one of them blank give 2.
    if (!row.itemId.empty()) ++rows;
  }
  return rows;
}

bool ControllerBackend::launch() {
  if (!controller_) return false;
  // The options are fetched anew at each launch; without a held_ function the defaults apply.
  if (controller_->startRun(held_ ? held_() : DownloadOptions{}) != StartOutcome::Started) return false;
  progressTimer_.start();
  // Shows the first figures at once instead of after the first 250 ms.
  reportProgress();
  return true;
}

void ControllerBackend::togglePause() {
  if (controller_) controller_->togglePause();
}

void ControllerBackend::stop(StopAnswer answer) {
  // Cancel leaves the run as it is.
  if (controller_ && answer != StopAnswer::Cancel) controller_->stopRun(answer);
}

RunState ControllerBackend::state() const { return controller_ ? controller_->state() : RunState::Idle; }

void ControllerBackend::stateChanged(RunState state, const Text&) {
  std::function<void(RunState)> tell;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tell = events_.stateChanged;
  }
  if (tell) tell(state);
}

std::filesystem::path ControllerBackend::savePath() {
  std::lock_guard<std::mutex> lock(mutex_);
  return csvPath_;
}

void ControllerBackend::showSavePath(const std::filesystem::path& csvPath) {
  std::lock_guard<std::mutex> lock(mutex_);
  csvPath_ = csvPath;
}

void ControllerBackend::showMessage(const Text& message, const Text& title) {
  if (message_) message_(message, title);
}

// Stops the timer by a queued call because a QTimer may only be stopped on its own thread,
// whichever thread reports the end.
void ControllerBackend::runEnded(const RunSummary& summary) {
  std::function<void(const RunSummary&)> ended;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended = events_.ended;
  }
  // The summary's counts are final; the counters are not read again, so
  // the bar and the completion window show the same numbers.
  QMetaObject::invokeMethod(
      this, [this] { progressTimer_.stop(); }, Qt::QueuedConnection);
  if (ended) ended(summary);
}

void ControllerBackend::reportProgress() {
  if (!controller_) return;
  const RunCounters counters = controller_->counters();
  std::function<void(const RunProgress&)> tell;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tell = events_.progress;
  }
  // The third figure is what was done but neither succeeded nor was skipped: 10 done, 7 successful
  // and 2 skipped give 1.
  if (tell) tell(RunProgress{counters.doneCount, counters.total,
                         counters.doneCount - counters.successCount - counters.skippedCount});
}

}  // namespace lanshan::app
