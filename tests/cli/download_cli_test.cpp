// lanshan-cli download against the local marketplace, end to end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "cli_fixture.h"
#include "itemlist/list_file.h"
#include "package/journal.h"
#include "run_cli.h"
#include "sandbox.h"
#include "support/csv_reader.h"
#include "support/scratch_folder.h"
#include "text/charset.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Background;
using testing::countOf;
using testing::runCli;
using testing::start;
using testing::waitExit;
using testing::waitFor;

using testing::rowOf;

// The cases share one marketplace of two shops with six items each, started before the first case
// and stopped after the last. What a command leaves in that marketplace's program folder is
// therefore seen by later cases, so those that expect an unfinished-run marker, or change
// services.ini, build a program folder of their own. Each case checks the exit status, the text on
// both streams and the files left behind: 0 when every row succeeded, 3 when a package was written
// but rows failed, 2 for bad usage and 1 when the command ended without doing its work.
class DownloadCli : public testing::CliSuite<DownloadCli> {
 public:
  // Public because the base class template reads it as Suite::kMarket, and a base has no access to
  // protected or private members of the class derived from it.
  static constexpr testing::CliMarket kMarket{"download-cli", 9, 2, 6};
};

// One failing row among good ones does not stop the run: the three others reach the package, and
// the exit status is 3 rather than 0.
TEST_F(DownloadCli, FailedRowsLandInTheRemainingList) {
  const sandbox::Corpus& corpus = sandbox_->corpus();
  const auto items = corpus.items(0);
  const sandbox::Item broken = corpus.faultItem(sandbox::Fault::Reset);
  const fs::path list = listFile({rowOf(items[0]), rowOf(broken), rowOf(items[1]), rowOf(items[2])});
  const fs::path csv = scratch_ / "package.csv";
  const fs::path remaining = scratch_ / "again.txt";
  const auto result = run({"download", list.string(), "--csv", csv.string(), "--remaining", remaining.string()});

  EXPECT_EQ(result.status, 3) << result.err;
  // The counts must add up to the list: 4 rows = 3 succeeded + 1 failed.
  EXPECT_EQ(result.out, "total 4 succeeded 3 failed 1 package " + csv.string() + "\n");
  // The failed item is named at the end with the step that failed and why.
  const std::string failedLine = "failed " + broken.id + " " + gbkToUtf8(broken.title) + ": 宝贝数据: ";
  EXPECT_NE(result.err.find(failedLine), std::string::npos) << result.err;
  // The log says it too, where the item ends.
  EXPECT_EQ(countOf(result.err, " 个宝贝 没有生成数据！宝贝数据："), 1) << result.err;
  EXPECT_NE(result.err.find("  准备开始采集宝贝……\n"), std::string::npos) << result.err;
  // The completion line is logged for the failed item too, so it counts 4 here and not 3; it marks
  // the end of an item, not its success.
  EXPECT_EQ(countOf(result.err, " 个宝贝 下载完成！\n"), 4);
  EXPECT_NE(result.err.find(" 数据包存放位置" + csv.string() + "\n"), std::string::npos);
  EXPECT_EQ(result.err.find("items/s"), std::string::npos);  // no terminal, no progress line
  // No credential's secret may reach the log, and this holds on a run with a failure, where the
  // error text is longest.
  for (const sandbox::Credential& c : corpus.allCredentials()) {
    EXPECT_EQ(result.err.find(c.appSecret), std::string::npos);
  }

  const auto rows = testing::readCsv(testing::slurp(csv));
  ASSERT_TRUE(rows);
  // This layout puts three heading rows before the items, so 3 + 3 rows are expected and the width
  // check starts at index 3, the first item row.
  ASSERT_EQ(rows->size(), 3U + 3U);
  for (std::size_t i = 3; i < rows->size(); ++i) EXPECT_EQ((*rows)[i].size(), 50U);
  // The remaining list holds the failed row with all its fields unchanged, so it can be given to
  // the next download as its list file.
  EXPECT_EQ(parseListFile(testing::slurp(remaining)).rows, std::vector<ItemListRow>{rowOf(broken)});
}

TEST_F(DownloadCli, EveryRowMadeItInTheOlderLayout) {
  const auto items = sandbox_->corpus().items(1);
  ItemListRow escaping = rowOf(items[1]);
  // The title starts with a terminal escape sequence; the check below that no ESC byte appears in
  // the error stream shows that the program does not pass it on to the terminal.
  escaping.title = "\x1B[2J" + escaping.title;  // a list file is outside input
  const fs::path list = listFile({rowOf(items[0]), escaping});
  const fs::path remaining = scratch_ / "again.txt";
  // The package path is given without an extension, and the result line and the file both have
  // ".csv" added to it.
  const auto result = run({"download", list.string(), "--csv", (scratch_ / "four").string(), "--format", "4",
                           "--remaining", remaining.string()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "total 2 succeeded 2 failed 0 package " + (scratch_ / "four.csv").string() + "\n");
  EXPECT_EQ(result.err.find('\x1B'), std::string::npos);
  const auto rows = testing::readCsv(testing::slurp(scratch_ / "four.csv"));
  ASSERT_TRUE(rows);
  // The older layout has a single heading row: 1 + 2 items = 3 rows, so the item rows start at
  // index 1 here, and each row checked has 46 fields instead of 50.
  ASSERT_EQ(rows->size(), 3U);
  EXPECT_EQ((*rows)[1].size(), 46U);
  // The sales-property pictures take the older layout's entries too, though
  // the options file still holds the newer layout.
  bool salesPictures = false;
  // The two checks differ in reach: no row at all may hold a ":2:0:" entry, while one row with a
  // sales-property entry is enough, since not every item needs to have such pictures.
  for (std::size_t i = 1; i < rows->size(); ++i) {
    const std::string& pictures = (*rows)[i][35];
    EXPECT_EQ(pictures.find(":2:0:"), std::string::npos) << pictures;
    salesPictures = salesPictures || pictures.find(":1:0:1627207:") != std::string::npos;
  }
  EXPECT_TRUE(salesPictures);
  // The remaining list is written even when nothing failed; it then parses to no rows.
  EXPECT_TRUE(fs::exists(remaining));
  EXPECT_TRUE(parseListFile(testing::slurp(remaining)).rows.empty());
}

TEST_F(DownloadCli, BadUsageAndMissingFiles) {
  // Status 2 is kept for a command line that cannot be understood: no list file, an unsupported
  // format, an unknown option. A well-formed command whose list file is missing gets status 1 and
  // a line naming the cause.
  EXPECT_EQ(run({"download"}).status, 2);
  EXPECT_EQ(run({"download", "x.txt", "--format", "6"}).status, 2);
  EXPECT_EQ(run({"download", "x.txt", "--colour", "red"}).status, 2);
  const auto missing = run({"download", (scratch_ / "missing.txt").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read the list file"), std::string::npos) << missing.err;
}

TEST_F(DownloadCli, TooFewCredentialsEndBeforeTheRun) {
  testing::ScratchFolder home("download-cli-one");
  fs::create_directories(home / "options");
  {
    // Copies the marketplace's services.ini but adds a query to the credential source, so that the
    // marketplace hands out the smaller set. The enclosing block matters: it closes the output
    // stream, and so flushes the file, before the program reads it.
    std::ifstream in(home_->path() / "options" / "services.ini");
    std::ofstream out(home / "options" / "services.ini");
    std::string line;
    while (std::getline(in, line)) {
      if (line.starts_with("credential_source=")) line += "?set=one";
      out << line << '\n';
    }
  }
  const fs::path list = listFile({rowOf(sandbox_->corpus().item(0, 0))});
  const auto result = run({"download", list.string(), "--csv", (scratch_ / "p.csv").string()}, home.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("预定信息 加载失败，请重新启动--"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(scratch_ / "p.csv"));
}

// The first Ctrl-C writes what is finished. SIGTERM and SIGHUP (what
// `timeout`, a service manager and a closed terminal send) end the program
// as a kill would: the finished rows stay in the journal, the marker names
// it, and recover writes them.
TEST_F(DownloadCli, CtrlCWritesWhatIsFinishedAndSigtermKeepsTheJournal) {
  // The list mixes two good items with two whose answers never come, one of them a Tmall item, so
  // a signal always arrives with finished and unfinished work side by side.
  const sandbox::Corpus& corpus = sandbox_->corpus();
  const auto items = corpus.items(0);
  const sandbox::Item stalled = corpus.faultItem(sandbox::Fault::Stall);
  const sandbox::Item stalledTmall = corpus.faultItem(sandbox::Fault::Stall, true);
  const fs::path list = listFile({rowOf(items[0]), rowOf(stalled), rowOf(items[1]), rowOf(stalledTmall)});

  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    // A program folder of its own: a kept marker stays in it.
    testing::ScratchFolder home("download-cli-signal");
    fs::create_directories(home.path() / "options");
    fs::copy_file(home_->path() / "options" / "services.ini", home.path() / "options" / "services.ini");
    const fs::path csv = scratch_ / ("signal" + std::to_string(signal) + ".csv");
    const fs::path journal = csv.string() + ".journal";
    const fs::path remaining = scratch_ / "again.txt";
    Background cli = start({"--home", home.path().string(), "download", list.string(), "--csv", csv.string(),
                            "--remaining", remaining.string()},
                           scratch_);
    // Two items are finished and two requests hang.
    ASSERT_TRUE(waitFor([&] {
      // Both counts are needed. Two completed items alone could be seen before the stalled ones
      // had begun, and those would then be reported as not started; four begun less two completed
      // leaves exactly the two that hang.
      const std::string err = cli.errText();
      return countOf(err, " 个宝贝 下载完成！") == 2 && countOf(err, " 个宝贝:") == 4;
    })) << cli.errText();
    kill(cli.pid, signal);
    const int status = testing::waitExitWithin(cli.pid, 30s);
    // Read before the recover command below runs, because that command keeps its own output
    // streams in the same scratch folder.
    const std::string out = testing::slurp(scratch_ / "stdout.txt");
    if (signal == SIGINT) {
      EXPECT_EQ(status, 3) << cli.errText();
      EXPECT_EQ(out, "total 4 succeeded 2 failed 2 package " + csv.string() + "\n");
      const auto rows = testing::readCsv(testing::slurp(csv));
      ASSERT_TRUE(rows);
      EXPECT_EQ(rows->size(), 3U + 2U);
      // The extra parentheses keep the comma between the two rows from being taken as a separator
      // of the macro's arguments.
      EXPECT_EQ(parseListFile(testing::slurp(remaining)).rows,
                (std::vector<ItemListRow>{rowOf(stalled), rowOf(stalledTmall)}));
      EXPECT_FALSE(fs::exists(journal));
      EXPECT_FALSE(leftOverJournal(home.path()).has_value());
      continue;
    }
    EXPECT_EQ(status, 1) << cli.errText();
    EXPECT_EQ(out, "");
    EXPECT_NE(cli.errText().find(" ended the program; the finished rows stay in the journal " + journal.string()),
              std::string::npos)
        << cli.errText();
    EXPECT_FALSE(fs::exists(csv));
    ASSERT_EQ(leftOverJournal(home.path()), journal);
    // Recover is given no path: it finds the journal through the marker in the program folder, and
    // the journal leads it to the package's original place.
    const auto recovered = run({"recover"}, home.path());
    EXPECT_EQ(recovered.status, 0) << recovered.err;
    EXPECT_EQ(recovered.out, "recovered 2 rows package " + csv.string() + "\n");
    const auto rows = testing::readCsv(testing::slurp(csv));
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 3U + 2U);
    EXPECT_FALSE(leftOverJournal(home.path()).has_value());
  }
}

// A final write that blocks (a FIFO at the package, opened by a reader that
// never reads) holds the program only until the next signal, and the
// finished rows stay in the journal.
TEST_F(DownloadCli, ABlockedFinalWriteEndsOnTheSecondSignal) {
  const auto items = sandbox_->corpus().items(0);
  const fs::path list = listFile({rowOf(items[0]), rowOf(items[1])});
  for (const int second : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(second);
    testing::ScratchFolder home("download-cli-fifo");
    fs::create_directories(home.path() / "options");
    fs::copy_file(home_->path() / "options" / "services.ini", home.path() / "options" / "services.ini");
    const fs::path fifo = home.path() / "package.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A non-blocking open for reading succeeds at once without a writer. The descriptor has to
    // stay open until the program has exited: with no reader the program would block in opening
    // the FIFO or fail in writing to it, instead of waiting on a full pipe.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETPIPE_SZ, 4096);  // far less than the package
    Background cli =
        start({"--home", home.path().string(), "download", list.string(), "--csv", fifo.string()}, scratch_);
    ASSERT_TRUE(waitFor([&] { return countOf(cli.errText(), "正在写文件") == 1; })) << cli.errText();
    std::this_thread::sleep_for(300ms);  // the end of the run now waits on the FIFO
    kill(cli.pid, SIGINT);
    // The pause keeps the two signals apart. Standard signals are not queued, so a second SIGINT
    // sent while the first is still pending would be merged with it.
    std::this_thread::sleep_for(300ms);
    kill(cli.pid, second);
    // Status 1, not the 3 of a run stopped by a single SIGINT, because no complete package was
    // written.
    EXPECT_EQ(testing::waitExitWithin(cli.pid, 30s), 1) << cli.errText();
    EXPECT_NE(cli.errText().find(" ended the program; the finished rows stay in the journal"), std::string::npos)
        << cli.errText();
    // The journal stands beside the package path and must still be readable with both rows,
    // although the write of the package had already begun.
    const auto contents = readJournal(fifo.string() + ".journal");
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->rows, 2);
    EXPECT_EQ(leftOverJournal(home.path()), fs::path(fifo.string() + ".journal"));
    ::close(reader);
  }
}

// Stopped while every worker waits on a stalled answer: the items under way
// failed where they stood, and those no worker reached are named apart.
TEST_F(DownloadCli, AStoppedRunCountsTheItemsItNeverStarted) {
  const sandbox::Corpus& corpus = sandbox_->corpus();
  const auto items = corpus.items(0);
  const ItemListRow stalled = rowOf(corpus.faultItem(sandbox::Fault::Stall));
  const ItemListRow stalledTmall = rowOf(corpus.faultItem(sandbox::Fault::Stall, true));
  // The five stalled rows come first so that they occupy the workers, and the two good rows behind
  // them are never taken up. Repeating the same two items is deliberate: each row counts on its
  // own, even when its item id appears before.
  const fs::path list =
      listFile({stalled, stalledTmall, stalled, stalledTmall, stalled, rowOf(items[0]), rowOf(items[1])});
  const fs::path csv = scratch_ / "stopped.csv";
  Background cli =
      start({"--home", home_->path().string(), "download", list.string(), "--csv", csv.string()}, scratch_);
  ASSERT_TRUE(waitFor([&] { return countOf(cli.errText(), " 个宝贝:") == 5; })) << cli.errText();
  kill(cli.pid, SIGINT);
  EXPECT_EQ(waitExit(cli.pid), 3) << cli.errText();
  // 7 rows = 0 succeeded + 5 failed + 2 not started. The package is still named although no item
  // succeeded.
  EXPECT_EQ(testing::slurp(scratch_ / "stdout.txt"),
            "total 7 succeeded 0 failed 5 not started 2 package " + csv.string() + "\n");
  const std::string err = cli.errText();
  // Three of the five stalled rows carry this id, and each gets its own failure line; the reason
  // is the stop itself and not a time-out.
  EXPECT_EQ(countOf(err, "failed " + stalled.itemId + " "), 3) << err;
  EXPECT_EQ(countOf(err, ": 宝贝数据: 采集被中止时尚未完成\n"), 5) << err;
  EXPECT_NE(err.find("2 items not started"), std::string::npos) << err;
}

// A run killed outright loses no finished item: its journal holds them,
// the next command says so, and "recover" writes them as the package.
TEST_F(DownloadCli, AKilledRunsFinishedItemsAreRecovered) {
  const sandbox::Corpus& corpus = sandbox_->corpus();
  const auto items = corpus.items(0);
  const sandbox::Item stalled = corpus.faultItem(sandbox::Fault::Stall);
  const fs::path list = listFile({rowOf(items[0]), rowOf(stalled), rowOf(items[1])});
  testing::ScratchFolder home("download-cli-killed");
  fs::create_directories(home.path() / "options");
  fs::copy_file(home_->path() / "options" / "services.ini", home.path() / "options" / "services.ini");
  const fs::path csv = scratch_ / "killed.csv";

  Background cli = start({"--home", home.path().string(), "download", list.string(), "--csv", csv.string()}, scratch_);
  ASSERT_TRUE(waitFor([&] {
    const std::string err = cli.errText();
    // Three items begun and two completed means that the kill arrives while only the stalled item
    // is under way.
    return countOf(err, " 个宝贝 下载完成！") == 2 && countOf(err, " 个宝贝:") == 3;
  })) << cli.errText();
  kill(cli.pid, SIGKILL);
  // SIGKILL cannot be handled, so there is no exit status of the program's own to check; the wait
  // makes sure that the process is gone before its files are looked at.
  waitExit(cli.pid);
  EXPECT_FALSE(fs::exists(csv));
  ASSERT_TRUE(fs::exists(fs::path(csv.string() + ".journal")));

  // The next command tells of the left-over rows.
  const auto listing = run({"download", (scratch_ / "missing.txt").string()}, home.path());
  EXPECT_NE(listing.err.find("left 2 finished rows"), std::string::npos) << listing.err;

  const auto recovered = run({"recover"}, home.path());
  EXPECT_EQ(recovered.status, 0) << recovered.err;
  EXPECT_EQ(recovered.out, "recovered 2 rows package " + csv.string() + "\n");
  const auto rows = testing::readCsv(testing::slurp(csv));
  ASSERT_TRUE(rows);
  // Three heading rows and the two recovered items, with the same 50 fields as the rows of an
  // undisturbed run.
  ASSERT_EQ(rows->size(), 3U + 2U);
  for (std::size_t i = 3; i < rows->size(); ++i) EXPECT_EQ((*rows)[i].size(), 50U);
  EXPECT_FALSE(fs::exists(fs::path(csv.string() + ".journal")));
  // A successful recover uses up the journal, so repeating it fails with status 1 instead of
  // writing the package again.
  EXPECT_EQ(run({"recover"}, home.path()).status, 1);  // nothing left to recover
}

}  // namespace
}  // namespace lanshan
