// The download engine's figures, from one run on this machine:
//  (a) the engine's own CPU per item over 1000 items with no added latency
//      (median and 90th percentile; CPU of the worker threads, which also
//      run their own transfers; the marketplace's threads are not counted),
//  (b) items per second at 50 ms of added latency per request, next to the
//      bound that five workers making their requests one after another allow,
//      with pictures one at a time and then several at a time per worker,
//  (c) peak resident memory of a 100-, a 1000- and a 2000-item run,
//  (d) connection reuse on and off,
//  (e) the journal's cost per finished row, with its fsync and without.
// Prints a small table; docs/performance.md records it.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "package/journal.h"
#include "run/run_controller.h"
#include "sandbox.h"
#include "text/gbk_literal.h"

namespace {

namespace fs = std::filesystem;
using namespace lanshan;
using namespace std::chrono_literals;

// The calling thread's CPU so far, and the part of it spent in the kernel
// on its behalf (creating, writing and syncing files, sockets).
struct ThreadCpu {
  double totalMs = 0;
  double kernelMs = 0;
};

double millis(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; }

ThreadCpu threadCpu() {
  ThreadCpu cpu;
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  cpu.totalMs = static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  rusage usage{};
  if (getrusage(RUSAGE_THREAD, &usage) == 0) cpu.kernelMs = millis(usage.ru_stime);
  return cpu;
}

// Takes each worker's CPU clock at its item's first and last log line; the
// lines are written on the worker's own thread. (A benchmark may read the
// lines back; the program never does.)
class CpuPerItemLog final : public LogSink {
 public:
  void appendLog(const Text& line) override {
    const ThreadCpu now = threadCpu();
    std::lock_guard<std::mutex> lock(mutex_);
    const auto thread = pthread_self();
    if (line.find(" 个宝贝:"_gbk) != Text::npos) {
      started_[thread] = now;
    } else if (line.find(" 个宝贝 下载完成！\r\n"_gbk) != Text::npos && started_.count(thread)) {
      perItem_.push_back(now.totalMs - started_[thread].totalMs);
      kernelPerItem_.push_back(now.kernelMs - started_[thread].kernelMs);
      started_.erase(thread);
    }
  }
  std::vector<double> perItem() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return perItem_;
  }
  std::vector<double> kernelPerItem() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kernelPerItem_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<pthread_t, ThreadCpu> started_;
  std::vector<double> perItem_;
  std::vector<double> kernelPerItem_;
};

class Silent final : public RunObserver {
 public:
  explicit Silent(fs::path csv) : csv_(std::move(csv)) {}
  void stateChanged(RunState, const Text&) override {}
  fs::path savePath() override { return csv_; }
  void showSavePath(const fs::path&) override {}
  void resetSavePath() override {}
  void showMessage(const Text&, const Text&) override {}
  void openLoginWindow() override {}
  void clearMultiAddressBuffer() override {}
  void runEnded(const RunSummary& s) override { summary = s; }
  RunSummary summary;

 private:
  fs::path csv_;
};

struct RunFigures {
  int items = 0;
  int succeeded = 0;
  double seconds = 0;
  long requests = 0;
  std::vector<double> cpuPerItem;
  std::vector<double> kernelPerItem;  // the kernel's part of each item's CPU
};

long peakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

RunFigures runOnce(sandbox::Sandbox& market, const fs::path& home, int itemCount, bool reuse, int picturesAtOnce,
                   const char* name) {
  ServiceSettings services = loadServiceSettings(home);
  services.network.reuseConnections = reuse;
  services.network.picturesAtOnce = picturesAtOnce;
  HttpClient http(services.network);
  CredentialLoad credentials = loadCredentialPool(services, home, http);
  ItemList list;
  std::vector<ItemListRow> rows;
  const sandbox::Corpus& corpus = market.corpus();
  for (const sandbox::Shop& shop : corpus.shops()) {
    for (int i = 0; i < shop.itemCount && static_cast<int>(rows.size()) < itemCount; ++i) {
      const sandbox::Item item = corpus.item(shop.index, i);
      rows.push_back({item.title, item.price, item.address, item.id});
    }
  }
  list.replaceRows(rows);
  const FixedLiveSettings live;
  SystemClock clock;
  CpuPerItemLog log;
  const fs::path csv = home / "out" / (std::string(name) + ".csv");
  fs::create_directories(csv.parent_path());
  Silent observer(csv);
  RunController controller(
      RunEnvironment{http, services, credentials.pool, live, clock, log, list, observer, home / "options", home});
  DownloadOptions held;
  held.pictureFailureMode = PictureFailureMode::RetryThenDelete;
  market.clearRequestLog();
  const auto started = std::chrono::steady_clock::now();
  RunFigures figures;
  if (controller.startRun(held) != StartOutcome::Started || !controller.waitUntilIdle(3600s)) return figures;
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  figures.items = static_cast<int>(rows.size());
  figures.succeeded = observer.summary.successCount;
  figures.requests = static_cast<long>(market.requestCount());
  figures.cpuPerItem = log.perItem();
  std::sort(figures.cpuPerItem.begin(), figures.cpuPerItem.end());
  figures.kernelPerItem = log.kernelPerItem();
  std::sort(figures.kernelPerItem.begin(), figures.kernelPerItem.end());
  // The package stays until the benchmark ends. On ext4 without a journal
  // the kernel, to create a file, passes over every inode freed in the last
  // minutes, checking each one; removing a run's ten thousand files here
  // would bill that to the next run's workers as their own CPU.
  return figures;
}

// True when the folder is on ext4 without a journal. There the kernel, to
// create a file, passes over each inode freed in the last minutes, reading
// when it was freed: after earlier runs (or builds) removed thousands of
// files, creating files costs far more kernel time, and (a) rises from run
// to run. With a journal, or in memory, the figure holds still.
bool onExt4WithoutJournal(const fs::path& folder) {
  constexpr long kExt4Magic = 0xEF53;
  struct statfs fileSystem {};
  struct stat info {};
  if (statfs(folder.c_str(), &fileSystem) != 0 || fileSystem.f_type != kExt4Magic || stat(folder.c_str(), &info) != 0) {
    return false;
  }
  std::error_code error;
  const fs::path device = fs::read_symlink(
      "/sys/dev/block/" + std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev)), error);
  if (error) return false;
  // A journal runs as a jbd2 task named after its device, as "vda-8".
  const std::string prefix = device.filename().string() + "-";
  for (const fs::directory_entry& journal : fs::directory_iterator("/proc/fs/jbd2", error)) {
    if (journal.path().filename().string().rfind(prefix, 0) == 0) return false;
  }
  return true;
}

double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5)];
}

}  // namespace

// With "cpu" as its one argument only (a) is measured, for profiling the
// engine's own work without the other runs.
int main(int argc, char** argv) {
  const bool cpuOnly = argc > 1 && std::string(argv[1]) == "cpu";
  const fs::path root = fs::temp_directory_path() / ("lanshan-engine-bench-" + std::to_string(::getpid()));
  const fs::path fast = root / "fast";
  const fs::path slow = root / "slow";
  sandbox::SandboxOptions marketOptions{fast, 1, 4, 500};
  marketOptions.keepRequestLog = false;  // counted only: the log would grow with the run
  sandbox::Sandbox market(marketOptions);
  sandbox::SandboxOptions latentOptions{slow, 1, 4, 250, 50};
  // Enough threads for every connection that five workers with several
  // pictures on the way keep open, as a CDN would have.
  latentOptions.serverThreads = 128;
  sandbox::Sandbox latent(latentOptions);
  if (!market.start() || !latent.start()) {
    std::fprintf(stderr, "the sandbox did not start\n");
    return 1;
  }
  if (onExt4WithoutJournal(root)) {
    std::printf(
        "note: %s is on ext4 without a journal; there (a) depends on how many files were removed on it in the\n"
        "      last minutes. For a steady figure set TMPDIR to a file system with a journal, or to /dev/shm for\n"
        "      the engine without the disk (docs/performance.md).\n",
        root.c_str());
  }

  // One picture at a time, so that all of an item's work runs on its
  // worker's thread, where its CPU is counted.
  if (cpuOnly) {
    const RunFigures thousand = runOnce(market, fast, 1000, true, 1, "thousand");
    std::printf(
        "(a) engine CPU per item, 1000 items: median %.2f ms (kernel %.2f ms), 90th percentile %.2f ms, wall %.1f s\n",
        percentile(thousand.cpuPerItem, 0.5), percentile(thousand.kernelPerItem, 0.5),
        percentile(thousand.cpuPerItem, 0.9), thousand.seconds);
    market.stop();
    latent.stop();
    fs::remove_all(root);
    return 0;
  }
  resetPeakResident();
  const RunFigures hundred = runOnce(market, fast, 100, true, 1, "hundred");
  const long rssHundred = peakResidentKb();
  resetPeakResident();
  const RunFigures thousand = runOnce(market, fast, 1000, true, 1, "thousand");
  const long rssThousand = peakResidentKb();
  resetPeakResident();
  runOnce(market, fast, 2000, true, 1, "two-thousand");
  const long rssTwoThousand = peakResidentKb();

  std::printf("(a) engine CPU per item, 1000 items, no added latency\n");
  std::printf(
      "    items %d (rows %d), median %.2f ms (kernel %.2f ms), 90th percentile %.2f ms, wall %.1f s (%.1f items/s)\n",
      thousand.items, thousand.succeeded, percentile(thousand.cpuPerItem, 0.5), percentile(thousand.kernelPerItem, 0.5),
      percentile(thousand.cpuPerItem, 0.9), thousand.seconds, thousand.items / thousand.seconds);
  const double requestsPerItem = static_cast<double>(thousand.requests) / thousand.items;
  std::printf("    requests per item %.1f\n", requestsPerItem);

  const RunFigures latency = runOnce(latent, slow, 100, true, 1, "latency");
  const double perItemRequests = static_cast<double>(latency.requests) / latency.items;
  const double bound = 5.0 / (perItemRequests * 0.050);
  const double rate = latency.items / latency.seconds;
  std::printf("(b) 50 ms per request, 100 items: %.2f items/s; bound 5 / (%.1f x 0.05 s) = %.2f items/s; ratio %.2f\n",
              rate, perItemRequests, bound, rate / bound);
  for (const int atOnce : {2, 4, 8}) {
    const std::string name = "pictures-at-once-" + std::to_string(atOnce);
    const RunFigures ahead = runOnce(latent, slow, 100, true, atOnce, name.c_str());
    const double aheadRate = ahead.items / ahead.seconds;
    std::printf("    pictures_at_once=%d: %.2f items/s, %.1f requests per item; %.2f times the bound\n", atOnce,
                aheadRate, static_cast<double>(ahead.requests) / ahead.items, aheadRate / bound);
  }

  std::printf("(c) peak resident memory: 100 items %ld KiB, 1000 items %ld KiB (growth %.2fx), 2000 items %ld KiB\n",
              rssHundred, rssThousand,
              rssHundred > 0 ? static_cast<double>(rssThousand) / static_cast<double>(rssHundred) : 0.0,
              rssTwoThousand);

  const RunFigures reuseOn = runOnce(market, fast, 200, true, 4, "reuse-on");
  const RunFigures reuseOff = runOnce(market, fast, 200, false, 4, "reuse-off");
  std::printf("(d) 200 items, no added latency: reuse on %.2f s (%.1f items/s), reuse off %.2f s (%.1f items/s)\n",
              reuseOn.seconds, reuseOn.items / reuseOn.seconds, reuseOff.seconds, reuseOff.items / reuseOff.seconds);

  // Each finished row goes into the journal, fsync included, before it is
  // counted; the same bytes written without the fsync show what it costs.
  constexpr int kJournalRows = 200;
  const Text row(8 * 1024, 'x');
  const fs::path journalCsv = root / "journal" / "p.csv";
  fs::create_directories(journalCsv.parent_path());
  RunJournal journal;
  double syncedMs = 0;
  if (journal.open(journalCsv, PackageFormat::TA5).ok) {
    const auto from = std::chrono::steady_clock::now();
    for (int i = 0; i < kJournalRows; ++i) journal.append(row);
    syncedMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
    journal.discard();
  }
  double plainMs = 0;
  if (std::FILE* plain = std::fopen((root / "journal" / "plain").c_str(), "wb")) {
    const auto from = std::chrono::steady_clock::now();
    for (int i = 0; i < kJournalRows; ++i) {
      std::fwrite(row.data(), 1, row.size(), plain);
      std::fflush(plain);
    }
    plainMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
    std::fclose(plain);
  }
  std::printf("(e) journal, %d rows of 8 KiB: %.3f ms a row with fsync, %.3f ms without\n", kJournalRows,
              syncedMs / kJournalRows, plainMs / kJournalRows);

  market.stop();
  latent.stop();
  fs::remove_all(root);
  return 0;
}
