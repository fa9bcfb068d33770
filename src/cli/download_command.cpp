// lanshan-cli download: what "生成数据包" does in the desktop program, over
// the rows of a list file, with the log on standard error and the package
// where --csv says (the default place on the desktop otherwise).
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>

#include "cli/cli.h"
#include "steps/credentials.h"
#include "run/run_controller.h"
#include "run/run_texts.h"
#include "itemlist/list_file.h"
#include "net/http.h"
#include "net/services.h"
#include "options/download_options.h"
#include "options/options_file.h"
#include "package/package_writer.h"
#include "text/charset.h"
#include "text/clock.h"

namespace lanshan::cli {
namespace {

namespace fs = std::filesystem;

inline constexpr int kExitPartly = 3;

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
    *env_.err << terminalText(title) << ": " << terminalText(message) << '\n' << std::flush;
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

// Ctrl-C, SIGTERM and SIGHUP (the terminal went away) arrive here, on a
// thread of their own, never in a handler: the first Ctrl-C stops the run
// writing what is finished ("是"), a second one, SIGTERM or SIGHUP stops it
// without writing ("否"). They are held off from the moment this is made, so
// it is made only after every read that could wait (a list file may be a
// FIFO): until then a signal ends the program as it always would, before
// anything has been written.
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
  // the loading before the run stops at once too.
  void watch(CancelToken& beforeRun) {
    watcher_ = std::thread([this, &beforeRun] {
      int interrupts = 0;
      for (;;) {
        int signal = 0;
        if (sigwait(&set_, &signal) != 0 || signal == SIGUSR2) return;
        stopped_ = true;
        beforeRun.cancel();
        const StopAnswer answer = signal == SIGINT && ++interrupts == 1 ? StopAnswer::Yes : StopAnswer::No;
        std::lock_guard<std::mutex> lock(mutex_);
        if (controller_ != nullptr) controller_->stopRun(answer);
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
  }
  bool stopped() const { return stopped_; }

 private:
  sigset_t set_{};
  sigset_t previous_{};
  std::thread watcher_;
  std::mutex mutex_;
  RunController* controller_ = nullptr;
  std::atomic<bool> stopped_{false};
};

struct FinishSignals {
  StopSignals& signals;
  ~FinishSignals() { signals.finish(); }
};

std::string progressText(const RunCounters& c, std::chrono::steady_clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const double rate = seconds > 0 ? c.doneCount / seconds : 0.0;
  std::ostringstream text;
  text << c.doneCount << "/" << c.total << " done, " << (c.doneCount - c.successCount) << " failed, ";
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

// A chosen file name without any "." gets the package extension.
fs::path chosenCsvPath(const std::string& given) {
  fs::path path(given);
  if (path.filename().string().find('.') == std::string::npos) path += ".csv";
  return path;
}

bool folderCanHold(const fs::path& file) {
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  std::error_code error;
  return fs::is_directory(folder, error) && !fs::is_directory(file, error);
}

int runDownload(const DownloadArguments& args, const Environment& env) {
  if (!args.remaining.empty() && !folderCanHold(args.remaining)) {
    complain(env, "cannot write the list file " + args.remaining);
    return kExitFailed;
  }
  const fs::path home = programFolder(env.home, env.argv0);
  noticeLeftOverJournal(home, env);
  const ServiceSettings services =
      loadServiceSettings(home, [&](const std::string& message) { complain(env, message); });
  HttpClient client(services.network);

  ItemList list;
  const ListImport import = importListFile(args.listFile, list);
  if (!import.opened) {
    complain(env, "cannot read the list file " + args.listFile);
    return kExitFailed;
  }

  // Before any thread exists, so that every thread inherits the mask, and
  // after the reads above, which must stay interruptible.
  StopSignals signals;
  CancelToken beforeRun;
  const bool terminal = isatty(STDERR_FILENO) == 1;
  ProgressLog log(*env.err, terminal);
  SystemClock clock;
  // The options file as the settings page would show it; the command line
  // has no page, so the saved values are also the live ones.
  ensureOptionsFile(home);
  const LoadedOptions options = loadOptions(home);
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
  signals.watch(beforeRun);
  std::optional<CredentialLoad> credentials = loadCredentialPool(services, home, client, &beforeRun);
  if (!credentials->ok()) {
    *env.err << terminalText(kCredentialsFailed) << " (" << terminalText(credentials->cause) << ")\n" << std::flush;
    return kExitFailed;
  }
  if (credentials->newestVersion && *credentials->newestVersion > kProgramVersion) {
    *env.err << terminalText(kNewVersionNotice) << '\n' << std::flush;
  }

  RunController controller(RunEnvironment{client, services, credentials->pool, live, clock, log, list, observer,
                                          home / "options", desktopFolder()});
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
  } else if (summary->failedCount > 0) {
    status = kExitPartly;
  }
  if (!args.remaining.empty() && !writeListFile(args.remaining, summary->unfinished)) {
    complain(env, "cannot write the list file " + args.remaining);
  } else if (status == kExitPartly && !args.remaining.empty()) {
    complain(env, std::to_string(summary->unfinished.size()) + " rows got no package row; run them again with: "
                      "lanshan-cli download " + args.remaining);
  } else if (status == kExitPartly) {
    complain(env, std::to_string(summary->failedCount) +
                      " rows got no package row; --remaining FILE lists them for another run");
  }
  *env.out << "total " << summary->total << " succeeded " << summary->successCount << " failed "
           << summary->failedCount;
  if (summary->packageWritten) {
    *env.out << " package " << summary->csvPath.string() << '\n';
  } else {
    *env.out << " no package\n";
  }
  env.out->flush();
  return status;
}

}  // namespace

void addDownloadCommand(CLI::App& app, const Environment& env, int& exitStatus) {
  auto args = std::make_shared<DownloadArguments>();
  CLI::App* command =
      app.add_subcommand("download", "Download every row of a list file into a data package.");
  command->add_option("LISTFILE", args->listFile, "list file (title||id||price||address lines)")->required();
  command->add_option("--csv", args->csv, "package file (default: a new file on the desktop)");
  command->add_option("--format", args->format, "Taobao Assistant layout, 4 or 5 (default: the options file)")
      ->check(CLI::IsMember({4, 5}));
  command->add_option("--remaining", args->remaining, "write the rows that got no package row to this list file");
  command->callback([args, &env, &exitStatus] { exitStatus = runDownload(*args, env); });
}

}  // namespace lanshan::cli
