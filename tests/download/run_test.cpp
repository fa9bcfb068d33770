// Whole download runs against the local marketplace: five workers, the
// package in both layouts, pause, the three stop answers, rows without ids,
// items that fail, and runs ended while a request hangs.
#include <gtest/gtest.h>

#include <optional>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "package/package_writer.h"
#include "rules/rules_file.h"
#include "run/run_controller.h"
#include "run/run_texts.h"
#include "run/worker_context.h"
#include "sandbox.h"
#include "steps/description_texts.h"
#include "steps/price_and_skus.h"
#include "steps/steps.h"
#include "support/file_bytes.h"
#include "support/csv_reader.h"
#include "support/scratch_folder.h"
#include "support/whole_characters.h"
#include "text/charset.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits are bounds for a broken run, never the pace of a working one.
constexpr auto kBound = 30s;

// Plays the window for the controller and keeps a record of what it was told. The handlers that
// touch the path, the vectors or the summary take the lock, so calls from different threads cannot
// tear them. The tests read the fields directly, without the lock, and so do it only where a start
// was refused, stopRun has returned or the run is idle.
class RecordingObserver final : public RunObserver {
 public:
  explicit RecordingObserver(fs::path csv) : path_(std::move(csv)) {}

  void stateChanged(RunState state, const Text& caption) override {
    std::lock_guard<std::mutex> lock(mutex_);
    states.push_back(state);
    captions.push_back(caption);
  }
  // Hands out a copy made under the lock, so the caller holds nothing that a later showSavePath or
  // resetSavePath could change.
  fs::path savePath() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
  }
  // Stores the path as a text box would, so the next savePath answers with what was shown here.
  void showSavePath(const fs::path& csv) override {
    std::lock_guard<std::mutex> lock(mutex_);
    path_ = csv;
    ++shownPaths;
  }
  // Empties the stored path as well as counting. A second run on the same desk to the same file
  // therefore works only if the first one did not reset the box.
  void resetSavePath() override {
    std::lock_guard<std::mutex> lock(mutex_);
    path_.clear();
    ++resets;
  }
  // Joined as title, "|", message, so one comparison checks both texts and their order.
  void showMessage(const Text& message, const Text& title) override {
    std::lock_guard<std::mutex> lock(mutex_);
    messages.push_back(title + "|" + message);
  }
  // This count and the next are atomic, which is why their handlers need no lock.
  void openLoginWindow() override { ++logins; }
  void clearMultiAddressBuffer() override { ++bufferClears; }
  // A later run on the same desk replaces the earlier summary. The optional stays empty until a
  // run has ended, so tests assert it before they read through it.
  void runEnded(const RunSummary& s) override {
    std::lock_guard<std::mutex> lock(mutex_);
    summary = s;
  }

  std::mutex mutex_;
  fs::path path_;
  std::vector<RunState> states;
  std::vector<Text> captions;
  std::vector<Text> messages;
  std::optional<RunSummary> summary;
  int shownPaths = 0;
  int resets = 0;
  std::atomic<int> logins{0};
  std::atomic<int> bufferClears{0};
};


// Fills the row by position: title, price, address, id. Rows written by hand in the tests follow
// the same order, and an empty last value makes a row without an id.
ItemListRow rowOf(const sandbox::Item& item) { return {item.title, item.price, item.address, item.id}; }

// The front end of one run: every piece the controller works with.
struct Desk {
  // Settings are read from `home`, while `csv` is only the text in the path box and may be empty.
  // With null `rules` the run uses the built-in extraction rules, as the rules line in the log
  // shows.
  Desk(const fs::path& home, const fs::path& csv, CredentialPool pool, LiveOptions liveOptions = {},
       Pipeline pipeline = standardPipeline(), std::shared_ptr<const ExtractionRules> rules = nullptr)
      : services(loadServiceSettings(home)),
        http(services.network),
        credentials(std::move(pool)),
        live(liveOptions),
        observer(csv),
        controller(RunEnvironment{http, services, credentials, live, clock, log, list, observer, home / "options",
                                  home / "desktop", std::move(rules)},
                   std::move(pipeline)) {}

  void fill(const std::vector<ItemListRow>& rows) { list.replaceRows(rows); }
  // False means either that the start was refused or that the run was not idle within kBound. A
  // refused start returns at once, because the wait on the right of && is then skipped.
  bool runToEnd(const DownloadOptions& held = {}) {
    return controller.startRun(held) == StartOutcome::Started && controller.waitUntilIdle(kBound);
  }
  std::vector<Text> lines() const { return log.lines(); }
  // Counts lines, not occurrences: a line that holds the part twice counts once. The lines are
  // fetched a single time, so both iterators belong to the same snapshot even while workers go on
  // logging.
  int linesContaining(const Text& part) const {
    const auto all = lines();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const Text& l) { return l.find(part) != Text::npos; }));
  }
  // Polls for a state of the run that the test needs before acting.
  template <typename Ready>
  bool waitFor(Ready ready) const {
    // The condition is tried before the deadline, so a state already reached returns without
    // sleeping. It is sampled about every 5 ms, so a condition that holds only briefly can be
    // missed: poll for states that last, such as a count that stalled items keep from rising.
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (!ready()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // The order of these members matters. They are built from top to bottom, so the client can read
  // the settings above it, and destroyed from bottom to top.
  ServiceSettings services;
  HttpClient http;
  CredentialPool credentials;
  FixedLiveSettings live;
  // Log lines begin with this time, unpadded: 9, 5 and 7 come out as "9时5分7秒". Because it never
  // moves, tests can compare whole log lines and picture names.
  FixedClock clock{instantOf(2016, 3, 31, 9, 5, 7, 0, 8 * 3600)};
  RecordingLog log;
  ItemList list;
  RecordingObserver observer;
  // Kept last so that it is destroyed first, while the client, list, log and observer it works
  // with still exist.
  RunController controller;
};

// One marketplace and one home folder serve all tests of a suite; each test adds its own scratch
// folder and starts without fault rules. Files that runs leave under the home folder, such as
// cached dictionaries, survive from one test to the next, so a test that needs them absent must
// delete them itself. A derived fixture is a suite of its own and gets a new pair.
class DownloadRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<testing::ScratchFolder>("download-run");
    sandbox_ = std::make_unique<sandbox::Sandbox>(sandbox::SandboxOptions{home_->path(), 5, 3, 8});
    ASSERT_TRUE(sandbox_->start());
  }
  static void TearDownTestSuite() {
    // The marketplace goes first, since it was started on the home folder that is deleted next.
    sandbox_.reset();
    home_.reset();
  }
  void SetUp() override {
    // Done before each test rather than after it, so a stall left behind by a test that ended
    // early in an ASSERT cannot hang the next one.
    sandbox_->clearFaultRules();
    scratch_ = *home_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(scratch_);
  }

  static const sandbox::Corpus& corpus() { return sandbox_->corpus(); }

  // The pool the credential source hands out by default (item proxy and item service).
  static CredentialPool sourcePool() {
    HttpClient http(loadServiceSettings(home_->path()).network);
    // A failed load is reported but does not stop the helper: the caller still gets whatever pool
    // the load holds.
    CredentialLoad load = loadCredentialPool(loadServiceSettings(home_->path()), home_->path(), http);
    EXPECT_TRUE(load.ok());
    // The pool is a member of a local, which a plain return would copy, hence the explicit move.
    return std::move(load.pool);
  }
  // Only the item service, whose requests name the item in the address, so
  // a fault rule can hold single items.
  static CredentialPool servicePool() {
    const sandbox::Credential c = corpus().serviceCredential();
    // The same credential stands in both positions. Workers take the positions in turn, so with
    // two equal ones each item goes to the item service, whichever turn it falls on.
    return CredentialPool({{c.appKey, AppSecret(c.appSecret)}, {c.appKey, AppSecret(c.appSecret)}});
  }
  static void stall(const sandbox::Item& item) {
    // The rule stays in force until clearFaultRules, so a test that wants the item to succeed
    // later must clear it first.
    sandbox_->addFaultRule({sandbox::kMakerHost, "id=" + item.id, sandbox::Fault::Stall});
  }

  std::vector<sandbox::Item> mixedItems() const {
    std::vector<sandbox::Item> items = corpus().items(0);
    const auto tmall = corpus().items(1);
    items.insert(items.end(), tmall.begin(), tmall.end());
    return items;
  }

  static std::unique_ptr<testing::ScratchFolder> home_;
  static std::unique_ptr<sandbox::Sandbox> sandbox_;
  fs::path scratch_;
};

std::unique_ptr<testing::ScratchFolder> DownloadRun::home_;
std::unique_ptr<sandbox::Sandbox> DownloadRun::sandbox_;

// Returns the data rows after the header, which has three lines in the TA5 layout and one in TA4.
// Text that cannot be read as CSV fails the test; a file shorter than its header only gives an
// empty result, so callers check the number of rows themselves.
std::vector<testing::CsvRow> packageRows(const fs::path& csv, std::size_t headerLines) {
  const auto rows = testing::readCsv(testing::fileBytes(csv));
  EXPECT_TRUE(rows.has_value()) << csv;
  if (!rows || rows->size() < headerLines) return {};
  return {rows->begin() + static_cast<long>(headerLines), rows->end()};
}

// Each combination is put in front of those before it, so the last one comes first. Combinations
// 10.00 with stock 5 and key A, then 12.00 with stock 3 and key B, give "12.00:3::B;10.00:5::A;".
Text expectedSkuProps(const sandbox::Item& item) {
  Text text;
  for (const sandbox::SkuCombination& s : item.skus) {
    text.insert(0, s.price + ":" + std::to_string(s.stock) + "::" + s.key + ";");
  }
  return text;
}

// Several workers finish in no fixed order, so package rows are matched to items through the id in
// field 36 and not by position. The other fields read here are 0 title, 1 category, 4 and 5 state
// and city, 7 price, 9 stock and 30 the combinations.
TEST_F(DownloadRun, Ta5PackageOfTaobaoAndTmallItems) {
  std::vector<sandbox::Item> items = mixedItems();
  std::vector<ItemListRow> rows;
  for (const auto& item : items) rows.push_back(rowOf(item));
  for (auto which : {sandbox::IntegrityCase::SkuPictureMap, sandbox::IntegrityCase::CommaPrice}) {
    rows.push_back(rowOf(corpus().integrityItem(which)));
  }
  Desk desk(home_->path(), scratch_ / "ta5.csv", sourcePool());
  desk.fill(rows);
  ASSERT_TRUE(desk.runToEnd());

  ASSERT_TRUE(desk.observer.summary);
  const RunSummary& summary = *desk.observer.summary;
  EXPECT_EQ(summary.end, RunEnd::Completed);
  EXPECT_TRUE(summary.packageWritten);
  EXPECT_EQ(summary.total, static_cast<int>(rows.size()));
  EXPECT_EQ(summary.successCount, summary.total);
  EXPECT_EQ(summary.failedCount, 0);
  EXPECT_TRUE(summary.unfinished.empty());
  EXPECT_TRUE(fs::is_directory(scratch_ / "ta5"));

  const Text file = testing::fileBytes(scratch_ / "ta5.csv");
  EXPECT_TRUE(file.starts_with("version 1.00,"));
  const auto data = packageRows(scratch_ / "ta5.csv", 3);
  ASSERT_EQ(data.size(), rows.size());
  // Collects the ids so that a duplicate shows: as many different ids as rows, with as many data
  // rows as list rows, means that no item was written twice in place of another.
  std::set<Text> ids;
  for (const auto& row : data) {
    ASSERT_EQ(row.size(), 50U) << row.front();
    ids.insert(row[36]);
    const auto item = corpus().findItem(row[36]);
    ASSERT_TRUE(item) << row[36];
    EXPECT_EQ(row[0], item->title);
    EXPECT_EQ(row[1], item->cid);
    EXPECT_EQ(row[7], item->price);
    EXPECT_EQ(row[9], std::to_string(item->stock));
    const Location location = splitLocation(item->location);
    EXPECT_EQ(row[4], location.state);
    EXPECT_EQ(row[5], location.city);
    // The item whose pictures come from a SKU map is left out of this comparison only; its other
    // fields are checked like the rest.
    if (!item->skuPictureMap) { EXPECT_EQ(row[30], expectedSkuProps(*item)) << item->id; }
  }
  EXPECT_EQ(ids.size(), rows.size());

  // Finished rows leave the list; the box goes back to its placeholder.
  EXPECT_EQ(desk.list.rowCount(), 0);
  EXPECT_EQ(desk.observer.resets, 1);
  EXPECT_EQ(desk.observer.bufferClears, 1);
  // Exactly two changes are reported for a run that is neither paused nor stopped.
  EXPECT_EQ(desk.observer.states, (std::vector<RunState>{RunState::Running, RunState::Idle}));

  const auto lines = desk.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "2016年3月31日9时5分7秒  准备开始采集宝贝……\r\n"_gbk);
  const Text total = std::to_string(rows.size());
  // Each item logs one line when it is taken, two about its basic information and one when it is
  // done. The last pattern includes the line end, which keeps out the closing line of the run,
  // where "下载完成！" is followed by the totals.
  EXPECT_EQ(desk.linesContaining(" 个宝贝:"_gbk), static_cast<int>(rows.size()));
  EXPECT_EQ(desk.linesContaining(" 个宝贝   基本信息！"_gbk), 2 * static_cast<int>(rows.size()));
  EXPECT_EQ(desk.linesContaining(" 个宝贝 下载完成！\r\n"_gbk), static_cast<int>(rows.size()));
  // The log closes with three lines in fixed order: the totals, the success of the write and the
  // place of the package. That makes the totals the third from the end.
  const Text finish = lines[lines.size() - 3];
  // The match starts at the slash because what stands before it, the time taken and the thread,
  // differs from run to run.
  EXPECT_NE(finish.find("/" + total + " 个宝贝 下载完成！成功： "_gbk + total + " 失败：0 正在写文件...\r\n"_gbk),
            Text::npos)
      << finish;
  EXPECT_TRUE(finish.find("秒  线程："_gbk) != Text::npos);
  EXPECT_EQ(lines[lines.size() - 2], "2016年3月31日9时5分7秒 文件写成功！\r\n"_gbk);
  EXPECT_EQ(lines.back(), "2016年3月31日9时5分7秒 数据包存放位置"_gbk + (scratch_ / "ta5.csv").string() + "\r\n");

  // No secret reaches the log.
  for (const Text& line : lines) {
    for (const sandbox::Credential& c : corpus().allCredentials()) {
      EXPECT_EQ(line.find(c.appSecret), Text::npos);
    }
  }
}

using testing::wholeCharacters;

TEST_F(DownloadRun, SellerRulesOffLeaveThePackageByteForByte) {
  // One item a run, on a fixed clock, so that two runs name their pictures alike.
  DownloadOptions off;
  // The rules are filled in but switched off, so a package equal to the plain one shows that the
  // switch alone decides. The last value is the lowest price in hundredths: 99900 is 999.00.
  off.seller.price = PriceRules{false, 5000, 100, PriceRounding::Ninety, 99900};
  off.seller.title = TitleRules{false, BannedWordAction::SkipItem};
  // Only the price switch differs from `off`. The title rules stay disabled, so a changed title
  // would show up as an unexpected difference.
  DownloadOptions on = off;
  on.seller.price.enabled = true;
  const fs::path csv = scratch_ / "p.csv";
  for (const sandbox::Item& item : {corpus().items(0).front(), corpus().items(1).front()}) {
    SCOPED_TRACE(item.id);
    std::map<std::string, Text> packages;
    for (const auto& [name, held] : {std::pair{"plain", DownloadOptions{}}, {"off", off}, {"on", on}}) {
      // The package and its picture folder both go before each run, so all three runs start from
      // the same state and write to the same names.
      fs::remove_all(scratch_ / "p");
      fs::remove(csv);
      Desk desk(home_->path(), csv, sourcePool());
      desk.fill({rowOf(item)});
      ASSERT_TRUE(desk.runToEnd(held)) << name;
      ASSERT_TRUE(desk.observer.summary);
      ASSERT_EQ(desk.observer.summary->successCount, 1) << name;
      packages[name] = testing::fileBytes(csv);
    }
    // Compared as a bool, so a mismatch does not print two whole packages of GBK bytes.
    EXPECT_TRUE(packages["off"] == packages["plain"]);
    // Prices on: the same row but for the item price and the combination prices.
    const auto plain = testing::readCsv(packages["plain"]);
    const auto ruled = testing::readCsv(packages["on"]);
    ASSERT_TRUE(plain && ruled);
    // Three header lines and one item make four rows, which puts the item at index 3.
    ASSERT_EQ(plain->size(), 4u);
    ASSERT_EQ(ruled->size(), 4u);
    const testing::CsvRow& before = (*plain)[3];
    const testing::CsvRow& after = (*ruled)[3];
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t f = 0; f < before.size(); ++f) {
      // Field 7 is the item price and field 30 the combinations. These two must change and every
      // other field must stay, so a price rule that spills into another column fails here.
      if (f == 7 || f == 30) {
        EXPECT_NE(before[f], after[f]) << f;
      } else {
        EXPECT_EQ(before[f], after[f]) << f;
      }
    }
    EXPECT_EQ(after[7], "999.00");  // the lowest price
  }
}

// The second byte of a GBK character can lie between 0x40 and 0x7E, where ASCII has letters, "|",
// "\" and "{". A search byte by byte can take such a half for markup and cut the character, so
// each field is checked for whole characters before its contents are.
TEST_F(DownloadRun, CharactersWhoseTrailBytesLookLikeMarkupStayWhole) {
  const sandbox::Item item = corpus().integrityItem(sandbox::IntegrityCase::TrailBytes);
  Desk desk(home_->path(), scratch_ / "trail.csv", sourcePool());
  desk.fill({rowOf(item)});
  ASSERT_TRUE(desk.runToEnd());
  const auto data = packageRows(scratch_ / "trail.csv", 3);
  ASSERT_EQ(data.size(), 1U);
  const auto& row = data[0];
  ASSERT_EQ(row.size(), 50U);
  for (const Text& field : row) EXPECT_TRUE(wholeCharacters(field)) << field;
  EXPECT_EQ(row[0], item.title);
  // Every colour is the seller's own name: each travels whole into propAlias.
  int colours = 0;
  for (const sandbox::SalesValue& v : item.salesValues) {
    // Only values under this property id are looked for in field 34; the item's other sales values
    // are passed over.
    if (v.pid != "1627207") continue;
    ++colours;
    EXPECT_NE(row[34].find(v.pid + ":" + v.vid + ":" + v.name + ";"), Text::npos) << row[34];
  }
  // Without this the loop could find no colours at all and still pass.
  EXPECT_GE(colours, 2);
  EXPECT_NE(row[32].find("渳淾淍棉"_gbk), Text::npos) << row[32];  // the material, as free text
  EXPECT_EQ(row[30], expectedSkuProps(item));
}

// The older layout has one header line and 46 fields. Fields 43 and 44 both hold the item id, and
// field 45 is an address built from it on the same host for the items of both shops.
TEST_F(DownloadRun, Ta4PackageHas46FieldsARow) {
  std::vector<ItemListRow> rows;
  for (const auto& item : mixedItems()) rows.push_back(rowOf(item));
  rows.push_back(rowOf(corpus().integrityItem(sandbox::IntegrityCase::SkuPictureMap)));
  Desk desk(home_->path(), scratch_ / "ta4.csv", sourcePool());
  desk.fill(rows);
  DownloadOptions held;
  held.packageFormat = PackageFormat::TA4;
  ASSERT_TRUE(desk.runToEnd(held));
  EXPECT_TRUE(testing::fileBytes(scratch_ / "ta4.csv").starts_with("宝贝名称,"_gbk));
  const auto data = packageRows(scratch_ / "ta4.csv", 1);
  ASSERT_EQ(data.size(), rows.size());
  for (const auto& row : data) {
    ASSERT_EQ(row.size(), 46U);
    EXPECT_EQ(row[43], row[44]);
    EXPECT_EQ(row[45], "http://detail.tmall.com/item.htm?id=" + row[44] + "&");
  }
}

// The seller's "去除销售属性" empties the combinations on purpose: the items
// are packaged without them, and the sales values stay in cateProps.
TEST_F(DownloadRun, WithSalesPropertiesRemovedEveryItemIsPackagedWithoutCombinations) {
  std::vector<ItemListRow> rows;
  for (const auto& item : mixedItems()) rows.push_back(rowOf(item));
  for (auto which : {sandbox::IntegrityCase::SkuPictureMap, sandbox::IntegrityCase::CommaPrice,
                     sandbox::IntegrityCase::TrailBytes}) {
    rows.push_back(rowOf(corpus().integrityItem(which)));
  }
  LiveOptions live;
  // The one setting that differs from the plain TA5 run; title and price are still expected
  // unchanged below.
  live.removeSalesProps = true;
  Desk desk(home_->path(), scratch_ / "nosku.csv", sourcePool(), live);
  desk.fill(rows);
  ASSERT_TRUE(desk.runToEnd());
  ASSERT_TRUE(desk.observer.summary);
  EXPECT_EQ(desk.observer.summary->successCount, static_cast<int>(rows.size()));
  EXPECT_EQ(desk.observer.summary->failedCount, 0);

  const auto data = packageRows(scratch_ / "nosku.csv", 3);
  ASSERT_EQ(data.size(), rows.size());
  // Guards against an empty proof. Items without sales values skip the inner loop, so more than
  // half of the rows must have some for the check on field 21 to mean anything.
  int withSalesValues = 0;
  for (const auto& row : data) {
    ASSERT_EQ(row.size(), 50U) << row.front();
    const auto item = corpus().findItem(row[36]);
    ASSERT_TRUE(item) << row[36];
    EXPECT_EQ(row[30], "") << item->id;
    EXPECT_EQ(row[0], item->title);
    EXPECT_EQ(row[7], item->price);
    if (!item->salesValues.empty()) ++withSalesValues;
    for (const sandbox::SalesValue& v : item->salesValues) {
      // The closing ";" is part of the search, so value 12 is not found inside value 123.
      EXPECT_NE(row[21].find(v.pid + ":" + v.vid + ";"), Text::npos) << item->id << " " << row[21];
    }
  }
  EXPECT_GT(withSalesValues, static_cast<int>(rows.size()) / 2);
}

// Four of the seven rows have no id: one at the start, two side by side and one between items. The
// pair matters, because a removal that steps over the row following a deleted one would leave the
// second behind. Total and log count from the three rows that remain.
TEST_F(DownloadRun, RowsWithoutIdsLeaveBeforeTheRun) {
  const auto items = corpus().items(0);
  const ItemListRow noId{"no id", "1.00", "", ""};
  Desk desk(home_->path(), scratch_ / "ids.csv", sourcePool(), [] { LiveOptions o; o.useLatestPropertyMatching = true; return o; }());
  desk.fill({noId, rowOf(items[0]), noId, noId, rowOf(items[1]), noId, rowOf(items[2])});
  ASSERT_TRUE(desk.runToEnd());
  ASSERT_TRUE(desk.observer.summary);
  EXPECT_EQ(desk.observer.summary->total, 3);
  EXPECT_EQ(desk.observer.summary->successCount, 3);
  EXPECT_EQ(packageRows(scratch_ / "ids.csv", 3).size(), 3U);
  EXPECT_EQ(desk.linesContaining("/3 个宝贝 下载完成！\r\n"_gbk), 3);
  // One login window for the whole run, though three items went through it with the latest
  // property matching switched on.
  EXPECT_EQ(desk.observer.logins, 1);
}

// This list has rows, so the run starts, unlike an empty list, which is refused. Once the rows
// without ids are gone nothing is left, and the run completes as 0 of 0 with a written package.
TEST_F(DownloadRun, AListOfRowsWithoutIdsWritesTheHeaderAlone) {
  Desk desk(home_->path(), scratch_ / "none.csv", sourcePool());
  desk.fill({{"a", "", "", ""}, {"b", "", "", ""}});
  ASSERT_TRUE(desk.runToEnd());
  ASSERT_TRUE(desk.observer.summary);
  EXPECT_EQ(desk.observer.summary->total, 0);
  EXPECT_EQ(desk.observer.summary->successCount, 0);
  EXPECT_EQ(desk.observer.summary->failedCount, 0);
  EXPECT_TRUE(desk.observer.summary->packageWritten);
  EXPECT_EQ(testing::fileBytes(scratch_ / "none.csv"), packageHeader(PackageFormat::TA5));
  EXPECT_EQ(desk.linesContaining(" 第：0/0 个宝贝 下载完成！成功： 0 失败：0 正在写文件...\r\n"_gbk), 1);
}

TEST_F(DownloadRun, EmptyAndTooLongListsDoNotStart) {
  Desk desk(home_->path(), {}, sourcePool());
  // An empty list is refused before the path box is touched, hence no shown path. The refusal for
  // too many rows comes after that step, hence one.
  EXPECT_EQ(desk.controller.startRun({}), StartOutcome::EmptyList);
  EXPECT_EQ(desk.observer.shownPaths, 0);

  // The limit is 1000 rows: 1001 are refused, and after one is deleted the same list starts.
  desk.fill(std::vector<ItemListRow>(1001, {"t", "1", "", "1"}));
  EXPECT_EQ(desk.controller.startRun({}), StartOutcome::TooManyRows);
  EXPECT_EQ(desk.observer.messages, (std::vector<Text>{kNoticeTitle + "|" + kTooManyRowsMessage}));
  EXPECT_EQ(desk.observer.shownPaths, 1);  // the default path went into the box first
  EXPECT_EQ(desk.list.rowCount(), 1001);
  EXPECT_TRUE(desk.observer.states.empty());
  EXPECT_TRUE(desk.lines().empty());

  // A thousand rows may start.
  desk.list.deleteRow(0);
  EXPECT_EQ(desk.controller.startRun({}), StartOutcome::Started);
  // Ends the thousand-row run without a package. As nothing was written, all 1000 rows remain in
  // the list.
  EXPECT_EQ(desk.controller.stopRun(StopAnswer::No), StopOutcome::Stopped);
  EXPECT_EQ(desk.list.rowCount(), 1000);
}

TEST_F(DownloadRun, PauseHoldsTheWorkersUntilResumed) {
  const auto items = corpus().items(0);
  std::vector<ItemListRow> rows;
  for (const auto& item : items) rows.push_back(rowOf(item));
  Desk desk(home_->path(), scratch_ / "pause.csv", servicePool());
  desk.fill(rows);
  ASSERT_EQ(desk.controller.startRun({}), StartOutcome::Started);
  desk.controller.togglePause();
  EXPECT_EQ(desk.controller.state(), RunState::Paused);

  // Requests under way finish; after that nothing moves while paused.
  std::this_thread::sleep_for(300ms);
  // This is the reference point: the counters and the number of log lines must be the same after
  // the next 200 ms.
  const auto counters = desk.controller.counters();
  const auto lines = desk.lines().size();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(desk.controller.counters().doneCount, counters.doneCount);
  EXPECT_EQ(desk.lines().size(), lines);
  // If every item were already done, standing still would prove nothing about the pause.
  EXPECT_LT(counters.doneCount, static_cast<int>(rows.size()));

  desk.controller.togglePause();
  ASSERT_TRUE(desk.controller.waitUntilIdle(kBound));
  EXPECT_EQ(desk.observer.summary->successCount, static_cast<int>(rows.size()));
  // The button names what it will do next. The four captions come from the start, the pause, the
  // resume and the end of the run.
  EXPECT_EQ(desk.observer.captions, (std::vector<Text>{kPauseCaption, kResumeCaption, kPauseCaption, kPauseCaption}));
}

// A pipeline whose items carry a description, to see which package-wide passes run.
struct CountedPasses {
  // The counters are shared pointers because the pipeline is copied into the desk. The copies'
  // passes and the test then count in the same place, and atomics allow counting from any thread.
  std::shared_ptr<std::atomic<int>> promo = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<int>> links = std::make_shared<std::atomic<int>>(0);
  Pipeline pipeline(const Text& description) const {
    Pipeline p = standardPipeline();
    // The description is set just before the price rules stage and replaces what the page gave, so
    // each row contains exactly the words the test chose.
    p.insertBefore(kStagePriceRules, itemStep("description", [description](ItemRecord& record, WorkerContext&) {
                     record.description = description;
                     return StepResult::done();
                   }));
    // Captures the counter and not the struct, so the pass does not depend on CountedPasses still
    // existing. The text comes back unchanged, and its words are still there for the link pass to
    // find.
    p.removePromoTables = [promo = promo](const Text& text) {
      ++*promo;
      return text;
    };
    p.applyHyperlinkMode = [links = links](const Text& text, const LiveOptions&) {
      ++*links;
      return text;
    };
    return p;
  }
};

// The description writes its words as "Table" and "HREF", so the passes of a completed run must
// look for them without regard to case.
TEST_F(DownloadRun, PackageWidePassesRunWhenTheirWordsOccur) {
  const auto items = corpus().items(0);
  CountedPasses passes;
  LiveOptions live;
  live.stripPromoTables = true;
  live.hyperlinkMode = HyperlinkMode::Remove;
  Desk desk(home_->path(), scratch_ / "passes.csv", sourcePool(), live, passes.pipeline("<Table><A HREF=x>"));
  desk.fill({rowOf(items[0]), rowOf(items[1])});
  ASSERT_TRUE(desk.runToEnd());
  // Each pass goes over every row as the package is written, and says so once.
  EXPECT_GE(*passes.promo, 2);
  // Exactly one call for each of the two rows, while the start lines below appear once for the
  // whole package and not once a row.
  EXPECT_EQ(*passes.links, 2);
  EXPECT_EQ(desk.linesContaining(description_texts::kPromoTablesStartLine), 1);
  EXPECT_EQ(desk.linesContaining(description_texts::kHyperlinksStartLine), 1);
}

// Whether the link pass is due is decided on the rows as the table pass
// leaves them: a link that only stood in a promotion table is gone by then.
TEST_F(DownloadRun, ALinkOnlyInsideAPromotionTableNeedsNoLinkPass) {
  const auto items = corpus().items(0);
  LiveOptions live;
  live.stripPromoTables = true;
  live.hyperlinkMode = HyperlinkMode::Remove;
  Pipeline pipeline = standardPipeline();
  pipeline.insertBefore(kStagePriceRules, itemStep("description", [](ItemRecord& record, WorkerContext&) {
                          record.description =
                              "<p>x</p><table><tr><td><a href=\"\"http://promo\"\">y</a></td></tr></table>";
                          return StepResult::done();
                        }));
  Desk desk(home_->path(), scratch_ / "tables.csv", sourcePool(), live, pipeline);
  desk.fill({rowOf(items[0]), rowOf(items[1])});
  ASSERT_TRUE(desk.runToEnd());
  EXPECT_EQ(desk.linesContaining(description_texts::kPromoTablesStartLine), 1);
  EXPECT_EQ(desk.linesContaining(description_texts::kHyperlinksStartLine), 0);
  const auto rows = packageRows(scratch_ / "tables.csv", 3);
  ASSERT_EQ(rows.size(), 2U);
  for (const auto& row : rows) {
    // All fields are joined, so the check holds wherever in the row the description stands.
    const std::string joined = [&row] {
      std::string all;
      for (const auto& field : row) all += field;
      return all;
    }();
    EXPECT_EQ(joined.find("promo"), std::string::npos);
    // The paragraph before the table must survive, which shows that the pass cut out the table and
    // not the whole description.
    EXPECT_NE(joined.find("<p>x</p>"), std::string::npos);
  }
}

// Three items answer and three hang, so the count of finished items settles at three and the
// outcome of the stop is known in advance. The words in the description are in upper case, which a
// completed run would act on.
TEST_F(DownloadRun, StopWithYesWritesTheFinishedItems) {
  const auto items = corpus().items(0);
  std::vector<ItemListRow> rows;
  for (int i = 0; i < 6; ++i) rows.push_back(rowOf(items[static_cast<std::size_t>(i)]));
  for (int i = 3; i < 6; ++i) stall(items[static_cast<std::size_t>(i)]);
  CountedPasses passes;
  LiveOptions live;
  live.stripPromoTables = true;
  live.hyperlinkMode = HyperlinkMode::Remove;
  Desk desk(home_->path(), scratch_ / "yes.csv", servicePool(), live, passes.pipeline("<TABLE><A HREF=x>"));
  desk.fill(rows);
  ASSERT_EQ(desk.controller.startRun({}), StartOutcome::Started);
  ASSERT_TRUE(desk.waitFor([&] { return desk.controller.counters().doneCount == 3; }));

  // Answering Cancel must leave the run going; the Yes that follows acts on the same run.
  EXPECT_EQ(desk.controller.stopRun(StopAnswer::Cancel), StopOutcome::Cancelled);
  EXPECT_EQ(desk.controller.state(), RunState::Running);
  EXPECT_EQ(desk.controller.stopRun(StopAnswer::Yes), StopOutcome::Stopped);
  EXPECT_EQ(desk.controller.state(), RunState::Idle);
  // Taken right after the stop and compared again once the workers have left, so a worker that
  // still logs on its way out is caught.
  const auto linesAtStop = desk.lines().size();

  ASSERT_TRUE(desk.observer.summary);
  const RunSummary& summary = *desk.observer.summary;
  EXPECT_EQ(summary.end, RunEnd::StoppedWritten);
  EXPECT_EQ(summary.successCount, 3);
  // The three hanging items were already under way, so they count as failed. They are also the
  // unfinished rows, in list order, and all that stays in the list.
  EXPECT_EQ(summary.failedCount, 3);
  EXPECT_EQ(summary.unfinished, std::vector<ItemListRow>(rows.begin() + 3, rows.end()));
  EXPECT_EQ(packageRows(scratch_ / "yes.csv", 3).size(), 3U);
  EXPECT_EQ(desk.list.rows(), summary.unfinished);
  // The stop path runs no promo pass, and the link pass only for "href" in lower case.
  EXPECT_EQ(*passes.promo, 0);
  EXPECT_EQ(*passes.links, 0);
  // A stopped run logs that the file was written but leaves out the totals line of a completed
  // run.
  EXPECT_EQ(desk.linesContaining(" 正在写文件..."_gbk), 0);
  EXPECT_EQ(desk.linesContaining(" 文件写成功！"_gbk), 1);

  // The stalled requests are cancelled: the workers leave without waiting out any time-out.
  EXPECT_TRUE(desk.controller.waitForWorkers(10s));
  EXPECT_EQ(desk.lines().size(), linesAtStop);
}

TEST_F(DownloadRun, StopWithNoWritesNothingAndTheNextRunStartsAtOnce) {
  const auto items = corpus().items(2);
  std::vector<ItemListRow> rows;
  for (int i = 0; i < 6; ++i) rows.push_back(rowOf(items[static_cast<std::size_t>(i)]));
  for (int i = 3; i < 6; ++i) stall(items[static_cast<std::size_t>(i)]);
  Desk desk(home_->path(), scratch_ / "no.csv", servicePool());
  desk.fill(rows);
  ASSERT_EQ(desk.controller.startRun({}), StartOutcome::Started);
  ASSERT_TRUE(desk.waitFor([&] { return desk.controller.counters().doneCount == 3; }));
  // Paused on purpose before the stop, so that a pause carried over would hang the run that
  // follows.
  desk.controller.togglePause();
  EXPECT_EQ(desk.controller.stopRun(StopAnswer::No), StopOutcome::Stopped);
  EXPECT_EQ(desk.controller.state(), RunState::Idle);
  EXPECT_FALSE(fs::exists(scratch_ / "no.csv"));
  // All six rows stay, including the three that finished, because no package holds them.
  EXPECT_EQ(desk.list.rows(), rows);
  // The box was not reset, so the second run finds the same path and writes to the same file.
  EXPECT_EQ(desk.observer.resets, 0);
  EXPECT_EQ(desk.observer.summary->end, RunEnd::StoppedDiscarded);
  // The picture folder the stopped run made is gone from its place at once,
  // so the next run to the same path starts with a fresh one.
  EXPECT_FALSE(fs::exists(scratch_ / "no"));

  // At once, while the old workers may still be leaving: a new, unpaused run.
  sandbox_->clearFaultRules();
  // The fault rules had to be cleared first, or the three stalled items would hang this run too.
  ASSERT_TRUE(desk.runToEnd());
  EXPECT_EQ(desk.observer.captions.back(), kPauseCaption);
  EXPECT_EQ(desk.observer.summary->end, RunEnd::Completed);
  EXPECT_EQ(desk.observer.summary->successCount, 6);
  EXPECT_EQ(packageRows(scratch_ / "no.csv", 3).size(), 6U);
  // The folder that was moved aside disappears only with the last worker of the stopped run, so
  // the scan of the scratch folder below has to wait for that.
  EXPECT_TRUE(desk.controller.waitForWorkers(10s));
  // One line for two runs: the stopped one wrote nothing.
  EXPECT_EQ(desk.linesContaining(" 文件写成功！"_gbk), 1);
  // The stopped run's folder, moved aside, went when its last worker left;
  // the new run's folder is whole.
  for (const auto& entry : fs::directory_iterator(scratch_)) {
    EXPECT_EQ(entry.path().filename().string().find(".no.stopped-"), std::string::npos) << entry.path();
  }
  EXPECT_TRUE(fs::is_directory(scratch_ / "no"));
}

// A picture folder that was there before a run stopped with "否" is the
// seller's: it stays.
TEST_F(DownloadRun, StopWithNoLeavesAPictureFolderThatWasThereBefore) {
  // The folder has the name the package's pictures would use, "kept" beside "kept.csv", and holds
  // a file of the seller's before the run starts.
  const auto items = corpus().items(2);
  fs::create_directories(scratch_ / "kept");
  std::ofstream(scratch_ / "kept" / "mine.txt") << "x";
  stall(items[0]);
  Desk desk(home_->path(), scratch_ / "kept.csv", servicePool());
  desk.fill({rowOf(items[0])});
  ASSERT_EQ(desk.controller.startRun({}), StartOutcome::Started);
  // Waits until a worker has taken the item, so the stop meets a run in progress and not one that
  // has yet to begin.
  ASSERT_TRUE(desk.waitFor([&] { return desk.linesContaining(" 个宝贝:"_gbk) == 1; }));
  EXPECT_EQ(desk.controller.stopRun(StopAnswer::No), StopOutcome::Stopped);
  EXPECT_TRUE(desk.controller.waitForWorkers(10s));
  EXPECT_TRUE(fs::exists(scratch_ / "kept" / "mine.txt"));
  sandbox_->clearFaultRules();
}

// The rule matches on "id=" alone and so catches each request to the item service. No worker can
// get past its first item.
TEST_F(DownloadRun, EndedWhileEveryRequestStalls) {
  const auto items = corpus().items(0);
  std::vector<ItemListRow> rows;
  for (const auto& item : items) rows.push_back(rowOf(item));
  sandbox_->addFaultRule({sandbox::kMakerHost, "id=", sandbox::Fault::Stall});
  Desk desk(home_->path(), scratch_ / "stall.csv", servicePool());
  desk.fill(rows);
  ASSERT_EQ(desk.controller.startRun({}), StartOutcome::Started);
  // Five workers each log one line and then hang, so the number stays at five until the stop.
  ASSERT_TRUE(desk.waitFor([&] { return desk.linesContaining(" 个宝贝:"_gbk) == 5; }));

  EXPECT_EQ(desk.controller.stopRun(StopAnswer::Yes), StopOutcome::Stopped);
  EXPECT_EQ(desk.controller.state(), RunState::Idle);
  // Answering Yes with nothing finished still writes a package, made of the header alone.
  EXPECT_EQ(testing::fileBytes(scratch_ / "stall.csv"), packageHeader(PackageFormat::TA5));
  // The five items under way failed where they stood; the rest never started.
  const RunSummary& summary = *desk.observer.summary;
  EXPECT_EQ(summary.successCount, 0);
  EXPECT_EQ(summary.failedCount, 5);
  EXPECT_EQ(summary.notStarted, static_cast<int>(rows.size()) - 5);
  ASSERT_EQ(summary.failures.size(), 5U);
  for (const FailedItem& f : summary.failures) {
    EXPECT_EQ(f.cause, kStoppedCause.text()) << f.row.itemId;
    EXPECT_TRUE(f.cutOff) << f.row.itemId;  // a front end counts them apart from the failures
  }
  // Counts both kinds: the five that were cut off and those that never started.
  EXPECT_EQ(summary.unfinished.size(), rows.size());
  EXPECT_TRUE(desk.controller.waitForWorkers(10s));
}

// Stop never waits on the network, the disk or a worker: with the category
// dictionary's service stalled, with a picture stalled, and while paused, the
// run is idle at once, and the counters can be read all the while. (The
// stalls last as long as a request's time-out, a minute or more; the bounds
// below only tell "at once" from "after the stall".)
TEST_F(DownloadRun, StopEndsTheRunAtOnceWhateverTheWorkersWaitOn) {
  struct Case {
    const char* what;
    // Empty for the paused case, where no request has to hang.
    std::optional<sandbox::FaultRule> stall;
    // Null for the paused case. It is read only in the branch that waits for a stalled request.
    const char* stalledRequest;  // a request the workers must be waiting on
    bool pause;
  };
  const Case cases[] = {
      {"dictionary service stalled", sandbox::FaultRule{"open.taobao.com", "act=props", sandbox::Fault::Stall},
       "act=props", false},
      {"pictures stalled", sandbox::FaultRule{"img.alicdn.com", "", sandbox::Fault::Stall}, "img.alicdn.com", false},
      {"paused", std::nullopt, nullptr, true},
  };
  const auto items = corpus().items(1);
  std::vector<ItemListRow> rows;
  for (const auto& item : items) rows.push_back(rowOf(item));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No dictionary in the cache, so that every item asks for its own.
    for (const auto& entry : fs::directory_iterator(home_->path() / "options")) {
      // Picks the .txt files whose name has nothing but digits: "123.txt" is removed and
      // "a123.txt" stays.
      if (entry.path().extension() == ".txt" && entry.path().stem().string().find_first_not_of("0123456789") ==
                                                     std::string::npos) {
        fs::remove(entry.path());
      }
    }
    sandbox_->clearFaultRules();
    // Otherwise a matching request from the previous case would end the wait below before this run
    // has sent any.
    sandbox_->clearRequestLog();
    if (c.stall) sandbox_->addFaultRule(*c.stall);
    Desk desk(home_->path(), scratch_ / (std::string(c.what) + ".csv"), sourcePool());
    desk.fill(rows);
    ASSERT_EQ(desk.controller.startRun({}), StartOutcome::Started);
    if (c.pause) {
      desk.controller.togglePause();
      ASSERT_EQ(desk.controller.state(), RunState::Paused);
    } else {
      ASSERT_TRUE(desk.waitFor([&] {
        for (const std::string& line : sandbox_->requestLog()) {
          if (line.find(c.stalledRequest) != std::string::npos) return true;
        }
        return false;
      }));
      std::this_thread::sleep_for(100ms);  // the stalled request is well under way
    }
    // Reads the counters repeatedly while the workers wait. A worker that held the counters' lock
    // during a request would push a read past the 200 ms bound.
    for (int read = 0; read < 20; ++read) {
      const auto before = std::chrono::steady_clock::now();
      const RunCounters counters = desk.controller.counters();
      EXPECT_LT(std::chrono::steady_clock::now() - before, 200ms) << read;
      EXPECT_EQ(counters.total, static_cast<int>(rows.size()));
    }
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(desk.controller.stopRun(StopAnswer::Yes), StopOutcome::Stopped);
    EXPECT_TRUE(desk.controller.waitUntilIdle(2s));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 2s);
    ASSERT_TRUE(desk.observer.summary);
    // Each row falls into exactly one of the three groups, wherever the stop caught it, so their
    // sum is the length of the list.
    EXPECT_EQ(desk.observer.summary->successCount + desk.observer.summary->failedCount +
                  desk.observer.summary->notStarted,
              static_cast<int>(rows.size()));
    // The workers must be gone before the next case deletes dictionaries and changes the fault
    // rules, since a late one could disturb both.
    EXPECT_TRUE(desk.controller.waitForWorkers(10s));
  }
  sandbox_->clearFaultRules();
}

// The number after `key` in a log line.
int numberAfter(const Text& line, const Text& key) {
  // Gives -1 when the key is missing and 0 when no number follows it; the caller asks for at least
  // 1 and so rejects both. Reading stops at the first character that is not a digit: a key
  // followed by "12 x" gives 12.
  const std::size_t at = line.find(key);
  return at == Text::npos ? -1 : std::atoi(line.c_str() + at + key.size());
}

TEST_F(DownloadRun, EachWorkerWalksThePoolInTurn) {
  std::vector<ItemListRow> rows;
  for (int shop : {0, 2}) {
    for (const auto& item : corpus().items(shop)) rows.push_back(rowOf(item));
  }
  // Position 1 is the item proxy (its POST names no id in the address),
  // position 2 the item service (GET item_page?id=ID).
  Desk desk(home_->path(), scratch_ / "turns.csv", sourcePool());
  ASSERT_EQ(desk.credentials.size(), 2);
  // Fixes which credential is in position 1, since the check on odd and even turns below depends
  // on that order.
  ASSERT_TRUE(desk.credentials.at(1).appKey.ends_with("99"));
  desk.fill(rows);
  sandbox_->clearRequestLog();
  ASSERT_TRUE(desk.runToEnd());
  const auto requests = sandbox_->requestLog();
  auto askedTheService = [&](const Text& id) {
    // The whole end of the request is compared, so an id cannot match a longer one that merely
    // begins with it.
    return std::any_of(requests.begin(), requests.end(),
                       [&](const std::string& r) { return r.ends_with("/item_page?id=" + id); });
  };
  std::map<int, int> itemsOfWorker;
  for (const Text& line : desk.lines()) {
    if (line.find(" 个宝贝:"_gbk) == Text::npos) continue;
    const int worker = numberAfter(line, "线程："_gbk);
    const int n = numberAfter(line, "第："_gbk);
    ASSERT_TRUE(worker >= 1 && n >= 1) << line;
    // Turns are counted per worker, in the order of its own log lines. A worker's first and third
    // items use position 1, where the item service must not be asked; its second and fourth use
    // position 2, where it must.
    const int turn = ++itemsOfWorker[worker];
    // The log numbers items from 1, so item n is rows[n - 1].
    EXPECT_EQ(askedTheService(rows[static_cast<std::size_t>(n - 1)].itemId), turn % 2 == 0)
        << "worker " << worker << " item " << n << " turn " << turn;
  }
  EXPECT_EQ(desk.observer.summary->successCount, static_cast<int>(rows.size()));
}

// The desk is destroyed while five requests hang. No stop answer was given, so the run must end as
// if discarded, with no package on the disk.
TEST_F(DownloadRun, AControllerThatGoesEndsItsRunWithoutWriting) {
  std::vector<ItemListRow> rows;
  for (const auto& item : corpus().items(0)) rows.push_back(rowOf(item));
  sandbox_->addFaultRule({sandbox::kMakerHost, "id=", sandbox::Fault::Stall});
  {
    Desk desk(home_->path(), scratch_ / "gone.csv", servicePool());
    desk.fill(rows);
    ASSERT_EQ(desk.controller.startRun({}), StartOutcome::Started);
    ASSERT_TRUE(desk.waitFor([&] { return desk.linesContaining(" 个宝贝:"_gbk) == 5; }));
  }  // the hanging requests are cancelled and the workers joined here
  EXPECT_FALSE(fs::exists(scratch_ / "gone.csv"));
}

// Every combination of the item with its price and no stock.
Text stocklessSkuProps(const sandbox::Item& item) {
  // The same order and layout as expectedSkuProps, with the stock left empty: price 10.00 and key
  // A give "10.00:::A;".
  Text text;
  for (const sandbox::SkuCombination& s : item.skus) text.insert(0, s.price + ":::" + s.key + ";");
  return text;
}

// Each fault hits the detail service for one item only. A late answer is still used in full, while
// a reset or truncated one costs the item its stock and location but not its row: prices and
// combinations are still there.
TEST_F(DownloadRun, FaultsOfTheDetailSkipServiceAndOfThePage) {
  const auto items = corpus().items(0);
  std::vector<sandbox::Item> taobao;
  for (const auto& item : items) {
    if (!item.tmall && !item.food) taobao.push_back(item);
  }
  // One item is needed for each fault, and the loop below indexes this vector without a further
  // check.
  ASSERT_GE(taobao.size(), 3U);
  const struct {
    sandbox::Fault fault;
    bool answered;
  } cases[] = {{sandbox::Fault::Latency, true}, {sandbox::Fault::Reset, false}, {sandbox::Fault::Truncate, false}};
  std::vector<ItemListRow> rows;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    sandbox_->addFaultRule({"detailskip.taobao.com", "itemId=" + taobao[i].id, cases[i].fault, 50});
    rows.push_back(rowOf(taobao[i]));
  }
  // A page that declares GBK but is UTF-8: its title is not found, so it gets no row.
  const sandbox::Item wrongCharset = corpus().faultItem(sandbox::Fault::WrongCharset);
  rows.push_back(rowOf(wrongCharset));

  Desk desk(home_->path(), scratch_ / "faults.csv", sourcePool());
  desk.fill(rows);
  ASSERT_TRUE(desk.runToEnd());
  std::map<Text, testing::CsvRow> byId;
  for (const auto& row : packageRows(scratch_ / "faults.csv", 3)) byId[row[36]] = row;
  // Fatal because the lookups by id below would otherwise add an empty row for a missing item and
  // then read fields it does not have.
  ASSERT_EQ(byId.size(), std::size(cases));
  EXPECT_EQ(desk.observer.summary->unfinished, std::vector<ItemListRow>{rowOf(wrongCharset)});
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const sandbox::Item& item = taobao[i];
    const testing::CsvRow& row = byId[item.id];
    if (cases[i].answered) {
      EXPECT_EQ(row[30], expectedSkuProps(item));
      EXPECT_EQ(row[9], std::to_string(item.stock));
      EXPECT_EQ(row[4] + row[5], splitLocation(item.location).state + splitLocation(item.location).city);
    } else {
      EXPECT_EQ(row[30], stocklessSkuProps(item)) << sandbox::faultName(cases[i].fault);
      EXPECT_EQ(row[9], "");
      EXPECT_EQ(row[4], "");
      EXPECT_EQ(row[5], "");
    }
    EXPECT_EQ(row[7], item.price);
  }
}

// The broken item stands between two good ones, so the test also shows that a failure does not
// hold up or remove its neighbours.
TEST_F(DownloadRun, AnItemThatFailsStaysInTheList) {
  const auto items = corpus().items(0);
  const sandbox::Item broken = corpus().faultItem(sandbox::Fault::Reset);
  Desk desk(home_->path(), scratch_ / "fail.csv", sourcePool());
  desk.fill({rowOf(items[0]), rowOf(broken), rowOf(items[1])});
  ASSERT_TRUE(desk.runToEnd());
  const RunSummary& summary = *desk.observer.summary;
  EXPECT_EQ(summary.successCount, 2);
  EXPECT_EQ(summary.failedCount, 1);
  EXPECT_EQ(summary.unfinished, std::vector<ItemListRow>{rowOf(broken)});
  EXPECT_EQ(desk.list.rows(), std::vector<ItemListRow>{rowOf(broken)});
  EXPECT_EQ(packageRows(scratch_ / "fail.csv", 3).size(), 2U);
}

// A run that could not end in a package does not start: the list, the
// path box and the folder stay as they were, and the message says why.
TEST_F(DownloadRun, APackagePathThatCannotBeWrittenRefusesTheRun) {
  const auto items = corpus().items(0);
  // A folder of that name makes it impossible to create the file, which the run must notice before
  // it begins.
  fs::create_directories(scratch_ / "taken.csv");  // a folder where the file should go
  Desk desk(home_->path(), scratch_ / "taken.csv", sourcePool());
  desk.fill({rowOf(items[0])});
  EXPECT_EQ(desk.controller.startRun({}), StartOutcome::PackageRefused);
  EXPECT_EQ(desk.controller.state(), RunState::Idle);
  ASSERT_EQ(desk.observer.messages.size(), 1U);
  EXPECT_EQ(desk.linesContaining(" 文件写"_gbk), 0);
  EXPECT_EQ(desk.list.rowCount(), 1);
  EXPECT_EQ(desk.observer.resets, 0);
  // Neither a journal nor a picture folder may be left by a start that was refused.
  EXPECT_FALSE(fs::exists(scratch_ / "taken.csv.journal"));
  EXPECT_FALSE(fs::exists(scratch_ / "taken"));
}

// Pages and answers as the marketplace wrote them years later: read through
// the rules' later alternatives, and reported, not packaged, without them.
class LaterForms : public DownloadRun {
 protected:
  static std::vector<sandbox::Item> laterItems() {
    std::vector<sandbox::Item> items;
    for (auto which : {sandbox::LaterForm::TaobaoBareAnswer, sandbox::LaterForm::TaobaoCallbackAnswer,
                       sandbox::LaterForm::TaobaoParenAnswer, sandbox::LaterForm::TmallPage}) {
      items.push_back(corpus().laterFormItem(which));
    }
    return items;
  }
  static std::vector<ItemListRow> rowsOf(const std::vector<sandbox::Item>& items) {
    std::vector<ItemListRow> rows;
    for (const auto& item : items) rows.push_back(rowOf(item));
    return rows;
  }
  // The shipped rules without their later alternatives, as a newer file.
  static std::shared_ptr<const ExtractionRules> firstFormsOnly() {
    // Works on the rules as text: lines marked as later forms are dropped and the version is
    // raised to 99, so the log can show which rules were in force.
    std::string text(builtInRulesText());
    std::string kept;
    std::size_t from = 0;
    while (from < text.size()) {
      // The last line may have no line break. find then gives npos, min turns that into the length
      // of the text, and the next start lies past the end, which closes the loop.
      const std::size_t end = std::min(text.find('\n', from), text.size());
      const std::string line = text.substr(from, end - from);
      if (line.find("# later form") == std::string::npos) kept += line + "\n";
      from = end + 1;
    }
    // The leading line break ties the match to the start of a line.
    const std::size_t version = kept.find("\nversion = ");
    EXPECT_NE(version, std::string::npos);
    // Replaces from that break up to the next one, the search for which starts one character later
    // so as not to find the same break again. "version = 4" becomes "version = 99", and the lines
    // around it stay.
    kept.replace(version, kept.find('\n', version + 1) - version, "\nversion = 99");
    RulesParse parse = parseRules(kept, "first-forms");
    EXPECT_TRUE(parse.ok()) << gbkToUtf8(parse.fault);
    return parse.rules;
  }
};

TEST_F(LaterForms, EveryValueIsReadThroughTheAlternatives) {
  const std::vector<sandbox::Item> items = laterItems();
  Desk desk(home_->path(), scratch_ / "later.csv", sourcePool());
  desk.fill(rowsOf(items));
  ASSERT_TRUE(desk.runToEnd());
  ASSERT_TRUE(desk.observer.summary);
  // Names the step and the cause of each failed item first, so that a wrong row count below does
  // not have to be explained by guesswork.
  for (const FailedItem& failed : desk.observer.summary->failures) {
    ADD_FAILURE() << failed.row.itemId << " " << gbkToUtf8(failed.step) << ": " << gbkToUtf8(failed.cause);
  }

  const auto data = packageRows(scratch_ / "later.csv", 3);
  ASSERT_EQ(data.size(), items.size());
  for (const auto& row : data) {
    const auto item = corpus().findItem(row[36]);
    ASSERT_TRUE(item && item->laterForm) << row[36];
    EXPECT_EQ(row[0], item->title);
    EXPECT_EQ(row[1], item->cid);
    EXPECT_EQ(row[7], item->price);
    EXPECT_EQ(row[9], std::to_string(item->stock)) << item->id;
    EXPECT_EQ(row[30], expectedSkuProps(*item)) << item->id;
    const Location location = splitLocation(item->location);
    EXPECT_EQ(row[4], location.state) << item->id;
    // Every main picture, from the thumbnails, has its entry.
    for (std::size_t i = 0; i < item->pictures.size(); ++i) {
      // Main pictures are entries of kind 1 with their position: the first must appear as
      // ":1:0:|;". Pictures of sales values, checked further down, are kind 0 with property and
      // value in place of the position.
      EXPECT_NE(row[28].find(":1:" + std::to_string(i) + ":|;"), std::string::npos) << item->id << " " << row[28];
    }
    // Every sales value the page lists is in the item's properties, and
    // every picture of one has its entry. The later Taobao page keeps its
    // last value only in its maps, a later form read beside the lists: that
    // value is taken too.
    for (const sandbox::SalesValue& value : item->salesValues) {
      const std::string pv = value.pid + ":" + value.vid;
      EXPECT_NE(row[21].find(pv + ";"), std::string::npos) << item->id << " " << pv << " " << row[21];
      if (value.swatch) {
        EXPECT_NE(row[28].find(":0:" + pv + "|;"), std::string::npos) << item->id << " " << pv << " " << row[28];
      }
    }
  }
  // The version line appears once for the run, not once for each item, and marks the rules as
  // built in.
  EXPECT_EQ(desk.linesContaining("  提取规则：第 4 版（内置）\r\n"_gbk), 1);
}

TEST_F(LaterForms, WithoutTheAlternativesTheItemsFailWithTheMissingValuesNamed) {
  const std::vector<sandbox::Item> items = laterItems();
  Desk desk(home_->path(), scratch_ / "first.csv", sourcePool(), {}, standardPipeline(), firstFormsOnly());
  desk.fill(rowsOf(items));
  ASSERT_TRUE(desk.runToEnd());
  ASSERT_TRUE(desk.observer.summary);
  const RunSummary& summary = *desk.observer.summary;
  EXPECT_EQ(summary.successCount, 0);
  ASSERT_EQ(summary.failures.size(), items.size());

  // What each form loses without its later alternatives, and the page form
  // named. The combinations still come from the SKU map read as JSON, a rule
  // of its own.
  const std::map<sandbox::LaterForm, Text> causes = {
      {sandbox::LaterForm::TaobaoBareAnswer, "页面上未取到：价格、主图（淘宝页面）"_gbk},
      {sandbox::LaterForm::TaobaoCallbackAnswer, "页面上未取到：价格、主图（淘宝页面）"_gbk},
      {sandbox::LaterForm::TaobaoParenAnswer, "页面上未取到：价格、主图（淘宝页面）"_gbk},
      {sandbox::LaterForm::TmallPage, "页面上未取到：价格、主图（天猫页面）"_gbk},
  };
  for (const FailedItem& failed : summary.failures) {
    const auto item = corpus().findItem(failed.row.itemId);
    ASSERT_TRUE(item && item->laterForm);
    EXPECT_EQ(failed.step, "页面取值检查"_gbk);
    // Looked up with at(), so a form missing from the table raises an exception instead of being
    // compared with an empty text.
    EXPECT_EQ(failed.cause, causes.at(*item->laterForm)) << gbkToUtf8(failed.cause);
    // These items failed by themselves; the flag is for items that a stop interrupted.
    EXPECT_FALSE(failed.cutOff);
  }
  EXPECT_EQ(desk.linesContaining("获取失败 第："_gbk), static_cast<int>(items.size()));
  EXPECT_EQ(desk.linesContaining("  提取规则：第 99 版（first-forms）\r\n"_gbk), 1);
}

}  // namespace
}  // namespace lanshan
