// lanshan-cli download: what "生成数据包" does in the desktop program, over
// the rows of a list file, with the log on standard error and the package
// where --csv says (the default place on the desktop otherwise).
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "steps/credentials.h"
#include "rules/rules_file.h"
#include "run/program_files.h"
#include "run/run_controller.h"
#include "run/run_texts.h"
#include "itemlist/list_file.h"
#include "net/http.h"
#include "net/services.h"
#include "options/download_options.h"
#include "options/options_file.h"
#include "package/journal.h"
#include "package/package_target.h"
#include "package/package_writer.h"
#include "text/charset.h"
#include "text/clock.h"
#include "text/path_text.h"

namespace lanshan::cli {
namespace {

namespace fs = std::filesystem;

struct DownloadArguments {
  std::string listFile;
  std::string csv;
  int format = 0;  // 0: the options' choice
  std::string remaining;
};

// A log line for the terminal: control characters from a page or a list
// file (an escape sequence in a title, say) are shown, not obeyed.
std::string terminalLine(const Text& line) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (char c : terminalText(line)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0x0F];
    } else {
      shown += c;
    }
  }
  return shown;
}

// The log on standard error, with a progress line kept under it on a terminal.
class ProgressLog final : public LogSink {
 public:
  ProgressLog(std::ostream& stream, bool terminal) : stream_(stream), terminal_(terminal) {}

  void appendLog(const Text& line) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (terminal_ && !progress_.empty()) stream_ << "\r\033[K";
    stream_ << terminalLine(line) << '\n';
    if (terminal_) stream_ << progress_;
    stream_.flush();
  }

  void showProgress(const std::string& progress) {
    if (!terminal_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    progress_ = progress;
    stream_ << "\r\033[K" << progress_ << std::flush;
  }

  void endProgress() {
    if (!terminal_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!progress_.empty()) stream_ << "\r\033[K" << std::flush;
    progress_.clear();
  }

 private:
  std::mutex mutex_;
  std::ostream& stream_;
  bool terminal_;
  std::string progress_;
};

// The run's window pieces, answered from the command line.
class CommandLineObserver final : public RunObserver {
 public:
  CommandLineObserver(const Environment& env, fs::path csvPath) : env_(env), csvPath_(std::move(csvPath)) {}

  void stateChanged(RunState, const Text&) override {}
  fs::path savePath() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return csvPath_;
  }
  void showSavePath(const fs::path& csvPath) override {
    std::lock_guard<std::mutex> lock(mutex_);
    csvPath_ = csvPath;
  }
  void resetSavePath() override {
    std::lock_guard<std::mutex> lock(mutex_);
    csvPath_.clear();
  }
  void showMessage(const Text& message, const Text& title) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // A message box's lines are lines here too, not escaped line breaks:
    // the title leads the first, the others are indented under it.
    *env_.err << terminalText(title) << ":";
    std::string_view rest(message);
    bool first = true;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      const Text line(rest.substr(0, end));
      if (!terminalText(line).empty()) {
        *env_.err << (first ? " " : "  ") << terminalText(line) << '\n';
        first = false;
      }
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
    if (first) *env_.err << '\n';
    env_.err->flush();
  }
  void openLoginWindow() override {}
  void clearMultiAddressBuffer() override {}
  void runEnded(const RunSummary& summary) override {
    std::lock_guard<std::mutex> lock(mutex_);
    summary_ = summary;
  }
  std::optional<RunSummary> summary() {
    std::lock_guard<std::mutex> lock(mutex_);
    return summary_;
  }

 private:
  std::mutex mutex_;
  const Environment& env_;
  fs::path csvPath_;
  std::optional<RunSummary> summary_;
};

#ifdef _WIN32
// The console's Ctrl-C and Ctrl-Break arrive here, on the thread the system
// starts for them: the first stops the run writing what is finished ("是");
// a second one, the console closing, a log-off or a shutdown (the system's
// SIGHUP and SIGTERM) end the program at once as a kill would, the journal
// and the marker kept for recovery. What arrives before watch() is held
// and taken then, as blocked signals are. The system ends the program once
// a closing event's handler returns, so before the run that handler waits
// for the loading to end (finish), as long as it is given.
class StopSignals {
 public:
  StopSignals() {
    std::lock_guard<std::mutex> lock(activeMutex());
    active() = this;
    SetConsoleCtrlHandler(&StopSignals::onConsoleEvent, TRUE);
  }
  ~StopSignals() { finish(); }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Starts taking events; `beforeRun` is tripped by the first, so that the
  // loading before the run stops at once too.
  void watch(CancelToken& beforeRun, const std::function<std::string()>&) {
    std::lock_guard<std::mutex> lock(activeMutex());
    beforeRun_ = &beforeRun;
    for (const DWORD event : held_) take(event);
    held_.clear();
  }
  void attach(RunController* controller) {
    std::lock_guard<std::mutex> lock(activeMutex());
    controller_ = controller;
  }
  // Stops taking events; called before the controller goes.
  void finish() {
    {
      std::lock_guard<std::mutex> lock(activeMutex());
      controller_ = nullptr;
      if (active() != this) return;
      active() = nullptr;
    }
    SetConsoleCtrlHandler(&StopSignals::onConsoleEvent, FALSE);
    finished().notify_all();
  }
  bool stopped() const { return stopped_; }

 private:
  static std::mutex& activeMutex() {
    static std::mutex mutex;
    return mutex;
  }
  static StopSignals*& active() {
    static StopSignals* signals = nullptr;
    return signals;
  }
  static std::condition_variable& finished() {
    static std::condition_variable condition;
    return condition;
  }

  static BOOL WINAPI onConsoleEvent(DWORD event) {
    std::unique_lock<std::mutex> lock(activeMutex());
    StopSignals* signals = active();
    if (signals == nullptr) return FALSE;  // the system's own handling: the program ends
    if (signals->beforeRun_ == nullptr) {
      signals->held_.push_back(event);
    } else {
      signals->take(event);
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
      finished().wait(lock, [signals] { return active() != signals; });
    }
    return TRUE;
  }

  // Called with activeMutex held.
  void take(DWORD event) {
    stopped_ = true;
    beforeRun_->cancel();
    const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
    if (controller_ == nullptr) return;
    if (interrupt && ++interrupts_ == 1) {
      controller_->stopRun(StopAnswer::Yes);
      return;
    }
    // As a kill would: the journal and the marker stay for recovery.
    std::_Exit(kExitFailed);
  }

  CancelToken* beforeRun_ = nullptr;
  std::vector<DWORD> held_;
  int interrupts_ = 0;
  RunController* controller_ = nullptr;
  std::atomic<bool> stopped_{false};
};
#else
// Ctrl-C, SIGTERM and SIGHUP (the terminal went away) arrive here, on a
// thread of their own, never in a handler. The first Ctrl-C stops the run
// writing what is finished ("是"), on a thread of its own, so that signals
// are still heard while that write goes on. SIGTERM and SIGHUP, and any
// signal after the first, end the program at once as a kill would: the
// journal of finished rows and the unfinished-run marker stay, for the next
// start to offer recovery, and a write that blocks (a FIFO nobody reads at
// the package) cannot hold the program. They are held off from the moment
// this is made, so it is made only after every read that could wait (a list
// file may be a FIFO): until then a signal ends the program as it always
// would, before anything has been written.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    sigaddset(&set_, SIGHUP);
    sigaddset(&set_, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  }
  ~StopSignals() {
    finish();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

  // Starts listening; `beforeRun` is tripped by the first signal, so that
  // the loading before the run stops at once too. `leaving` is said on
  // standard error when a signal ends the program with the run under way.
  void watch(CancelToken& beforeRun, std::function<std::string()> leaving) {
    watcher_ = std::thread([this, &beforeRun, leaving = std::move(leaving)] {
      int signals = 0;
      for (;;) {
        int signal = 0;
        if (sigwait(&set_, &signal) != 0 || signal == SIGUSR2) return;
        stopped_ = true;
        beforeRun.cancel();
        std::lock_guard<std::mutex> lock(mutex_);
        if (controller_ == nullptr) continue;  // nothing is written yet: the loading ends
        if (signal == SIGINT && ++signals == 1) {
          stopper_ = std::thread([controller = controller_] { controller->stopRun(StopAnswer::Yes); });
          continue;
        }
        const std::string line = "lanshan-cli: " +
                                 std::string(signal == SIGINT    ? "a second Ctrl-C"
                                             : signal == SIGTERM ? "SIGTERM"
                                                                 : "SIGHUP") +
                                 " ended the program; " + leaving() + "\n";
        (void)!::write(STDERR_FILENO, line.data(), line.size());
        std::_Exit(kExitFailed);
      }
    });
  }
  void attach(RunController* controller) {
    std::lock_guard<std::mutex> lock(mutex_);
    controller_ = controller;
  }
  // Stops listening; called before the controller goes.
  void finish() {
    attach(nullptr);
    if (watcher_.joinable()) {
      pthread_kill(watcher_.native_handle(), SIGUSR2);
      watcher_.join();
    }
    if (stopper_.joinable()) stopper_.join();
  }
  bool stopped() const { return stopped_; }

 private:
  sigset_t set_{};
  sigset_t previous_{};
  std::thread watcher_;
  std::thread stopper_;
  std::mutex mutex_;
  RunController* controller_ = nullptr;
  std::atomic<bool> stopped_{false};
};
#endif

struct FinishSignals {
  StopSignals& signals;
  ~FinishSignals() { signals.finish(); }
};

std::string progressText(const RunCounters& c, std::chrono::steady_clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double rate = seconds > 0 ? c.doneCount / seconds : 0.0;
  std::ostringstream text;
  text << c.doneCount << "/" << c.total << " done, " << (c.doneCount - c.successCount - c.skippedCount) << " failed, ";
  if (c.skippedCount > 0) text << c.skippedCount << " skipped, ";
  char figures[64];
  std::snprintf(figures, sizeof figures, "%.1f items/s", rate);
  text << figures;
  if (rate > 0) {
    const long left = static_cast<long>((c.total - c.doneCount) / rate + 0.5);
    std::snprintf(figures, sizeof figures, ", %ld:%02ld left", left / 60, left % 60);
    text << figures;
  }
  return text.str();
}

// At most this many dropped line numbers are named; the count says the rest.
constexpr std::size_t kNamedLines = 20;

// The list file's lines that give no row of the run: lines without four
// fields, and rows without an item id (the run drops them), in line order.
std::vector<int> droppedLines(const ListImport& import, const ItemList& list) {
  std::vector<int> dropped = import.skippedLineNumbers;
  for (int row = 0; row < list.rowCount() && row < static_cast<int>(import.rowLines.size()); ++row) {
    if (list.cell(row, kItemIdColumn).empty()) dropped.push_back(import.rowLines[static_cast<std::size_t>(row)]);
  }
  std::sort(dropped.begin(), dropped.end());
  return dropped;
}

std::string droppedLinesText(const std::vector<int>& lines) {
  std::string text = std::to_string(lines.size()) + (lines.size() == 1 ? " line" : " lines") +
                     " of the list file gave no row (a row needs four fields and an item id): line" +
                     (lines.size() == 1 ? " " : "s ");
  for (std::size_t i = 0; i < lines.size() && i < kNamedLines; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(lines[i]);
  }
  if (lines.size() > kNamedLines) text += " and " + std::to_string(lines.size() - kNamedLines) + " more";
  return text;
}

// What can be told about the files before anything is fetched: a run that
// could not end in a package would do all its work for nothing.
int checkFiles(const DownloadArguments& args, const Environment& env, const fs::path& home) {
  const std::optional<fs::path> csv = args.csv.empty() ? std::nullopt : std::optional(chosenCsvPath(args.csv));
  const std::pair<const char*, std::optional<fs::path>> outputs[] = {
      {"--csv", csv},
      {"--remaining", args.remaining.empty() ? std::nullopt : std::optional(pathFromUtf8(args.remaining))}};
  for (const auto& [option, output] : outputs) {
    if (!output) continue;
    if (const std::optional<std::string> own = programFileAt(home, *output)) {
      complain(env, programFileRefusal(option, *own));
      return kExitUsage;
    }
  }
  if (csv) {
    const fs::path journal = RunJournal::pathFor(*csv);
    const std::pair<const char*, const std::string*> others[] = {{"the list file", &args.listFile},
                                                                 {"the --remaining file", &args.remaining}};
    for (const auto& [what, other] : others) {
      if (other->empty()) continue;
      if (sameFile(*csv, *other) || sameFile(journal, *other)) {
        complain(env, "the package " + csv->string() + " and " + what + " " + *other +
                          " must be different files");
        return kExitUsage;
      }
    }
  }
  if (!args.remaining.empty()) {
    const FileWriteResult remaining = checkWritableTarget(pathFromUtf8(args.remaining));
    if (!remaining.ok) {
      complain(env, "cannot write the list file " + args.remaining + ": " + remaining.error);
      return kExitFailed;
    }
  }
  if (csv) {
    const PackageTargetCheck target = checkPackageTarget(derivePackagePaths(*csv));
    if (!target.ok) {
      complain(env, target.cause);
      return kExitFailed;
    }
  }
  return kExitOk;
}

int runDownload(const DownloadArguments& args, const Environment& env) {
  const fs::path home = programFolder(env.home, env.argv0);
  if (const int checked = checkFiles(args, env, home); checked != kExitOk) return checked;
  noticeLeftOverJournal(home, env);
  const ServiceSettings services =
      loadServiceSettings(home, [&](const std::string& message) { complain(env, message); });
  HttpClient client(services.network);

  ItemList list;
  const ListImport import = importListFile(pathFromUtf8(args.listFile), list);
  if (!import.opened) {
    complain(env, "cannot read the list file " + args.listFile + ": it " + import.readError);
    return kExitFailed;
  }
  const std::vector<int> dropped = droppedLines(import, list);
  // Every line was dropped: the run would have no row at all.
  if (!dropped.empty() && static_cast<int>(dropped.size()) == import.skippedLines + list.rowCount()) {
    complain(env, droppedLinesText(dropped));
    complain(env, "the list file holds no rows: " + args.listFile);
    return kExitFailed;
  }

  // Before any thread exists, so that every thread inherits the mask, and
  // after the reads above, which must stay interruptible.
  StopSignals signals;
  CancelToken beforeRun;
#ifdef _WIN32
  const bool terminal = _isatty(_fileno(stderr)) != 0;
#else
  const bool terminal = isatty(STDERR_FILENO) == 1;
#endif
  ProgressLog log(*env.err, terminal);
  SystemClock clock;
  // The options file as the settings page would show it; the command line
  // has no page, so the saved values are also the live ones.
  ensureOptionsFile(home);
  const LoadedOptions options = loadOptions(home);
  if (!options.unreadable.empty()) {
    // Source prices and titles under the seller's name would be a package made wrong without a word.
    complain(env, "the options file " + options.unreadable +
                      "; the seller's price and title rules it holds cannot be known, so nothing is downloaded");
    return kExitFailed;
  }
  // --format is the layout chosen at this moment: it decides the rows and,
  // as the settings page's radio button would, the sales-picture entries.
  LiveOptions liveOptions = liveOptionsOf(options.page);
  DownloadOptions held = options.held;
  if (args.format == 4 || args.format == 5) {
    held.packageFormat = args.format == 4 ? PackageFormat::TA4 : PackageFormat::TA5;
    liveOptions.ta4Checked = args.format == 4;
  }
  const FixedLiveSettings live(std::move(liveOptions));

  CommandLineObserver observer(env, args.csv.empty() ? fs::path() : chosenCsvPath(args.csv));
  signals.watch(beforeRun, [&observer] {
    const fs::path csv = observer.savePath();
    if (csv.empty()) return std::string("nothing was written");
    return "the finished rows stay in the journal " + RunJournal::pathFor(csv).string() +
           " (lanshan-cli recover writes them as the package)";
  });
  std::optional<CredentialLoad> credentials = loadCredentialPool(services, home, client, &beforeRun);
  if (!credentials->ok()) {
    *env.err << terminalText(kCredentialsFailed) << " (" << terminalText(credentials->cause) << ")\n" << std::flush;
    return kExitFailed;
  }
  if (credentials->newestVersion && *credentials->newestVersion > kProgramVersion) {
    *env.err << terminalText(kNewVersionNotice) << '\n' << std::flush;
  }

  // A rules file of the program folder that is refused leaves the built-in rules in force.
  const RulesChoice rules = chooseRules(home);
  if (!rules.refusal.empty()) logLine(log, clock, rules.refusal);
  RunController controller(RunEnvironment{client, services, credentials->pool, live, clock, log, list, observer,
                                          home / "options", desktopFolder(), rules.rules});
  const FinishSignals finishSignals{signals};
  signals.attach(&controller);
  if (signals.stopped()) return kExitFailed;

  const auto started = std::chrono::steady_clock::now();
  switch (controller.startRun(held)) {
    case StartOutcome::Started:
      // A signal that came while the run was being set up.
      if (signals.stopped()) controller.stopRun(StopAnswer::Yes);
      break;
    case StartOutcome::EmptyList:
      complain(env, "the list file holds no rows: " + args.listFile);
      return kExitFailed;
    case StartOutcome::TooManyRows:
    case StartOutcome::PackageRefused:
    case StartOutcome::AlreadyRunning:
    case StartOutcome::NoCredentials: return kExitFailed;
  }
  while (!controller.waitUntilIdle(std::chrono::milliseconds(250))) {
    log.showProgress(progressText(controller.counters(), std::chrono::steady_clock::now() - started));
  }
  log.endProgress();
  // The workers of a stopped run leave as soon as their request returns.
  controller.waitForWorkers(std::chrono::seconds(5));

  const std::optional<RunSummary> summary = observer.summary();
  if (!summary) return kExitFailed;
  const RunCounters counters = controller.counters();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (terminal) {
    char rate[64];
    std::snprintf(rate, sizeof rate, "%.1f items/s", seconds > 0 ? counters.doneCount / seconds : 0.0);
    *env.err << counters.doneCount << " items in " << static_cast<long>(seconds + 0.5) << " s, " << rate << '\n';
  }

  int status = kExitOk;
  if (!summary->packageWritten) {
    status = kExitFailed;
  } else if (summary->failedCount > 0 || summary->notStarted > 0 || !dropped.empty()) {
    status = kExitPartly;
  }
  // Each failed item with the step that failed and why, then the items a
  // stop never reached: the run's report, not the log, says which they are.
  for (const FailedItem& f : summary->failures) {
    *env.err << "failed " << terminalText(f.row.itemId) << " " << terminalText(f.row.title) << ": "
             << (f.step.empty() ? std::string() : terminalText(f.step) + ": ") << terminalText(f.cause) << '\n';
  }
  if (summary->notStarted > 0) {
    *env.err << summary->notStarted << " items not started: the run was stopped before it reached them\n";
  }
  if (!dropped.empty()) complain(env, droppedLinesText(dropped));
  if (!args.remaining.empty() && !writeListFile(pathFromUtf8(args.remaining), summary->unfinished)) {
    complain(env, "cannot write the list file " + args.remaining);
  } else if (status == kExitPartly && !summary->unfinished.empty() && !args.remaining.empty()) {
    complain(env, std::to_string(summary->unfinished.size()) + " rows got no package row; run them again with: "
                      "lanshan-cli download " + args.remaining);
  } else if (status == kExitPartly && summary->failedCount > 0) {
    complain(env, std::to_string(summary->failedCount) +
                      " rows got no package row; --remaining FILE lists them for another run");
  }
  *env.out << "total " << summary->total << " succeeded " << summary->successCount << " failed "
           << summary->failedCount;
  if (summary->notStarted > 0) *env.out << " not started " << summary->notStarted;
  if (summary->skippedCount > 0) *env.out << " skipped " << summary->skippedCount;
  if (!dropped.empty()) *env.out << " dropped " << dropped.size();
  if (summary->packageWritten) {
    *env.out << " package " << summary->csvPath.string() << '\n';
  } else if (summary->packageKept) {
    *env.out << " no package, " << summary->csvPath.string() << " left as it was\n";
  } else {
    *env.out << " no package\n";
  }
  env.out->flush();
  return status;
}

}  // namespace

void addDownloadCommand(CLI::App& app, const Environment& env, int& exitStatus) {
  auto args = std::make_shared<DownloadArguments>();
  CLI::App* command = app.add_subcommand(
      "download",
      "Download every row of a list file (at most 1000 rows) into a data package. The package path, its journal "
      "(PATH.journal) and its picture folder are checked before anything is fetched; a journal left by a run that "
      "did not end must be recovered or moved away first. A run that finishes no row leaves an existing package as "
      "it was. List lines without four fields or an item id are named and make the exit status 3.");
  command->add_option("LISTFILE", args->listFile, "list file (title||id||price||address lines)")->required();
  command->add_option("--csv", args->csv,
                      "package file (default: a new file on the desktop; \".csv\" is added to a name without one; "
                      "must differ from LISTFILE and the --remaining file)");
  command->add_option("--format", args->format, "Taobao Assistant layout, 4 or 5 (default: the options file)")
      ->check(CLI::IsMember({4, 5}));
  command->add_option("--remaining", args->remaining, "write the rows that got no package row to this list file");
  command->callback([args, &env, &exitStatus] { exitStatus = runDownload(*args, env); });
}

}  // namespace lanshan::cli
