// The dictionary step against the local marketplace: each of its sources,
// the cache rules, broken and hostile answers, exchange faults, and that
// nothing lands outside the options folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/file_time.h"
#include "run/worker_context.h"
#include "steps/props_dictionary.h"
#include "steps/steps.h"
#include "options/ini_file.h"
#include "pages.h"
#include "step_sandbox.h"
#include "text/charset.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;
using sandbox::DictionarySource;

// These tests run loadPropsDictionary against one local marketplace that the whole suite shares,
// while each test gets its own StepWorker. A test picks an item by the source that answers its
// category, loads it, then compares three things: the record, the cache file named after the
// category, and the requests the marketplace logged. The request log is emptied before each test
// and the fault rules after it, so counts and faults belong to one test. Ages are measured on the
// step's own clock, and every test ends by checking that no file landed outside the options
// folder.
class DictionarySandbox : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder comes first because the marketplace is given its path, and teardown destroys the
    // two in the opposite order.
    home_ = std::make_unique<testing::ScratchFolder>("dictionary-sandbox");
    sandbox_ = std::make_unique<sandbox::Sandbox>(sandbox::SandboxOptions{home_->path(), 7, 2, 10});
    ASSERT_TRUE(sandbox_->start());
  }
  static void TearDownTestSuite() {
    sandbox_.reset();
    home_.reset();
  }
  void SetUp() override { sandbox_->clearRequestLog(); }
  void TearDown() override {
    sandbox_->clearFaultRules();
    // The streamed front() is evaluated only when the check fails, so it never touches an empty
    // list.
    EXPECT_TRUE(step_.filesOutsideOptions().empty()) << step_.filesOutsideOptions().front();
  }

  StepResult load(const sandbox::Item& item, ItemRecord& record) {
    record.num_id = item.id;
    record.cid = item.cid;
    return loadPropsDictionary(record, step_.worker);
  }
  static sandbox::Item itemOf(DictionarySource source) { return sandbox_->corpus().dictionaryItem(source); }
  static std::string served(const sandbox::Item& item) {
    return sandbox::dictionaryJson(*sandbox_->corpus().catalogCategory(item.cid));
  }
  fs::path cacheOf(const sandbox::Item& item) const { return step_.run.optionsFolder / (item.cid + ".txt"); }
  // A file whose time can't be read gives -1, which fails a comparison with the clock instead of
  // throwing.
  std::int64_t fileMillis(const fs::path& file) const { return fileWriteMillis(file).value_or(-1); }
  // The time is set after the write, because writing would stamp the file anew. It counts back
  // from the step's clock, not the system's. The LL keeps the product in 64 bits: 31 days are
  // 2,678,400,000 ms, more than a 32-bit int holds.
  void putCache(const sandbox::Item& item, const Bytes& bytes, int ageDays) {
    ASSERT_TRUE(writeFileWhole(cacheOf(item), bytes).ok);
    const std::int64_t at = step_.clock.now().unixMillis - ageDays * 24LL * 3600 * 1000;
    ASSERT_TRUE(setFileWriteMillis(cacheOf(item), at));
  }
  static std::size_t count(const std::string& part) { return testing::requestsWith(*sandbox_, part).size(); }

  static std::unique_ptr<testing::ScratchFolder> home_;
  static std::unique_ptr<sandbox::Sandbox> sandbox_;
  testing::StepWorker step_{home_->path()};
};

std::unique_ptr<testing::ScratchFolder> DictionarySandbox::home_;
std::unique_ptr<sandbox::Sandbox> DictionarySandbox::sandbox_;

// The cache keeps the served UTF-8 bytes as they came, while the record gets them converted to
// text. The log still holds one request after the second load, so a cache hit asks no service at
// all.
TEST_F(DictionarySandbox, ThePropertyToolFillsTheCacheWhichServesTheNextItem) {
  const sandbox::Item item = itemOf(DictionarySource::PropertyTool);
  ItemRecord record;
  ASSERT_EQ(load(item, record).status, StepStatus::Done);
  EXPECT_EQ(record.PropsDictionary, utf8BytesToText(served(item)));
  EXPECT_EQ(loadFileBytes(cacheOf(item)), served(item));
  // The cache must carry the time of the step's clock, since its age is later judged against that
  // same clock.
  EXPECT_EQ(fileMillis(cacheOf(item)), step_.clock.now().unixMillis);
  EXPECT_EQ(count("/apitools/ajax_props.do?act=props&cid=" + item.cid), 1U);

  ItemRecord next;
  ASSERT_EQ(load(item, next).status, StepStatus::Done);
  EXPECT_EQ(next.PropsDictionary, record.PropsDictionary);
  EXPECT_EQ(sandbox_->requestLog().size(), 1U);
}

TEST_F(DictionarySandbox, CacheAgeAndLength) {
  const sandbox::Item item = itemOf(DictionarySource::PropertyTool);
  struct Case {
    int ageDays;
    std::size_t length;
    bool fetched;
  };
  // Each limit is tried on both sides: 29 days is still used and 31 is not, 700 bytes is long
  // enough and 699 is not. Either failure alone causes a new fetch.
  const Case cases[] = {{29, 700, false}, {31, 700, true}, {0, 699, true}, {0, 700, false}};
  for (const Case& c : cases) {
    sandbox_->clearRequestLog();
    // The JSON around the filler takes 13 bytes, 11 before it and 2 after, so a length of 700
    // needs 687 x's. The text is plain ASCII, so it reads the same in the record as in the file.
    const Bytes cached = "{\"cached\":\"" + std::string(c.length - 13, 'x') + "\"}";
    ASSERT_EQ(cached.size(), c.length);
    putCache(item, cached, c.ageDays);
    ItemRecord record;
    load(item, record);
    EXPECT_EQ(count("ajax_props.do") == 1, c.fetched) << c.ageDays << " days, " << c.length << " bytes";
    EXPECT_EQ(record.PropsDictionary, c.fetched ? utf8BytesToText(served(item)) : cached);
  }
}

TEST_F(DictionarySandbox, ACachedRefusalGoesToTheArchive) {
  const sandbox::Item item = itemOf(DictionarySource::PropertyTool);
  // The spaces lift the refusal over the 700-byte minimum and one day is well within the age
  // limit. The cache is therefore accepted without asking the property tool, and it is the refusal
  // inside it that sends the step to the archive.
  putCache(item, sandbox::dictionaryRefusal() + std::string(700, ' '), 1);
  ItemRecord record;
  ASSERT_EQ(load(item, record).status, StepStatus::Done);
  EXPECT_EQ(count("ajax_props.do"), 0U);
  EXPECT_EQ(count("/qmtx_api/down.php?un="), 1U);
  EXPECT_EQ(record.PropsDictionary, utf8BytesToText(served(item)));
}

TEST_F(DictionarySandbox, TheArchiveReplacesTheRefusal) {
  const sandbox::Item item = itemOf(DictionarySource::Archive);
  ItemRecord record;
  ASSERT_EQ(load(item, record).status, StepStatus::Done);
  // The requested name depends on the week of the year in local time, so the test derives it from
  // the step's clock just as the step must.
  const Text un = archiveRequestName(item.cid, weekOfYear(localTimeOf(step_.clock.now())));
  EXPECT_EQ(count("/qmtx_api/down.php?un=" + un), 1U);
  EXPECT_EQ(record.PropsDictionary, utf8BytesToText(served(item)));
  EXPECT_EQ(loadFileBytes(cacheOf(item)), served(item));
  EXPECT_EQ(fileMillis(cacheOf(item)), step_.clock.now().unixMillis);
  // The downloaded archive is only a means to the cache file and must be gone once the load ends.
  EXPECT_FALSE(fs::exists(step_.run.optionsFolder / (item.cid + ".zip")));
  EXPECT_EQ(count("cat2.aspx"), 0U);
}

// When the archive can't be used the step fails, yet the refusal stays in both the record and the
// cache file.
TEST_F(DictionarySandbox, ABrokenArchiveKeepsTheRefusal) {
  const sandbox::Item item = itemOf(DictionarySource::BrokenArchive);
  ItemRecord record;
  const StepResult result = load(item, record);
  EXPECT_EQ(result.status, StepStatus::Failed);
  EXPECT_EQ(record.PropsDictionary, sandbox::dictionaryRefusal());
  EXPECT_EQ(loadFileBytes(cacheOf(item)), sandbox::dictionaryRefusal());
  EXPECT_FALSE(fs::exists(step_.run.optionsFolder / (item.cid + ".zip")));
  EXPECT_EQ(count("cat2.aspx"), 0U);  // the cache file is not empty
}

TEST_F(DictionarySandbox, AHostileArchiveWritesOnlyInside) {
  const sandbox::Item item = itemOf(DictionarySource::HostileArchive);
  ItemRecord record;
  // The hostile entries don't spoil the load: the wanted dictionary still comes out of the same
  // archive.
  ASSERT_EQ(load(item, record).status, StepStatus::Done);
  EXPECT_EQ(record.PropsDictionary, utf8BytesToText(served(item)));
  EXPECT_FALSE(fs::exists(step_.program / "evil.txt"));
}

// This item passes through all three sources: the property tool refuses, the archive's entry is
// empty, and the empty cache then leads to the category service. The marketplace is also told
// which item and category were involved.
TEST_F(DictionarySandbox, TheCategoryServiceFillsAnEmptyArchiveEntryAndIsNoted) {
  const sandbox::Item item = itemOf(DictionarySource::CategoryService);
  ItemRecord record;
  ASSERT_EQ(load(item, record).status, StepStatus::Done);
  EXPECT_EQ(record.PropsDictionary, utf8BytesToText(served(item)));
  // Written as UTF-8, ended by the NUL of the conversion.
  EXPECT_EQ(loadFileBytes(cacheOf(item)), served(item) + std::string(1, '\0'));
  EXPECT_EQ(count("/cat2.aspx?cid=" + item.cid), 1U);
  const auto notes = sandbox_->notifications();
  EXPECT_NE(std::find(notes.begin(), notes.end(), "id=" + item.id + "&cid=" + item.cid), notes.end());
}

TEST_F(DictionarySandbox, BrokenGzipLeavesAnEmptyCacheAndStillNotes) {
  const sandbox::Item item = itemOf(DictionarySource::BrokenGzip);
  ItemRecord record;
  EXPECT_EQ(load(item, record).status, StepStatus::Failed);
  EXPECT_EQ(record.PropsDictionary, "");
  // The empty file may stay, because it is far below the 700-byte minimum and so can't serve a
  // later item as a dictionary.
  EXPECT_TRUE(fs::exists(cacheOf(item)));
  EXPECT_EQ(fs::file_size(cacheOf(item)), 0U);
  const auto notes = sandbox_->notifications();
  EXPECT_NE(std::find(notes.begin(), notes.end(), "id=" + item.id + "&cid=" + item.cid), notes.end());
}

TEST_F(DictionarySandbox, HostileIdsNameNoFile) {
  // The three ids try to climb out of the folder, to add a second query parameter, and to name an
  // absolute path. The property tool is still asked once for each, but no cache file is written
  // and no archive is requested.
  for (const char* cid : {"../../evil", "1&act=x", "/tmp/lanshan-dictionary-evil"}) {
    sandbox_->clearRequestLog();
    ItemRecord record;
    record.num_id = "1";
    record.cid = cid;
    loadPropsDictionary(record, step_.worker);
    EXPECT_EQ(count("ajax_props.do"), 1U) << cid;
    EXPECT_EQ(count("act=x"), 0U) << cid;  // the id stays one value
    EXPECT_EQ(count("down.php"), 0U) << cid;
    EXPECT_TRUE(fs::is_empty(step_.run.optionsFolder)) << cid;
  }
  // Joining a folder with an absolute path drops the folder, so this id used unchecked would name
  // a file directly under /tmp.
  EXPECT_FALSE(fs::exists("/tmp/lanshan-dictionary-evil.txt"));
}

TEST_F(DictionarySandbox, FaultsOfThePropertyToolLeaveAShortCache) {
  const sandbox::Item item = itemOf(DictionarySource::PropertyTool);
  for (sandbox::Fault fault : {sandbox::Fault::Reset, sandbox::Fault::Truncate}) {
    sandbox_->clearFaultRules();
    sandbox_->addFaultRule({"open.taobao.com", "ajax_props", fault});
    // Without this the second fault would start from the file the first one left. Removing a file
    // that doesn't exist is no error here.
    fs::remove(cacheOf(item));
    ItemRecord record;
    const StepResult result = load(item, record);
    EXPECT_EQ(result.status, StepStatus::Failed) << sandbox::faultName(fault);
    EXPECT_FALSE(result.cause.empty());
    // file_size throws for a missing file, so this also requires that the failed fetch left a
    // cache file, one too short to be used.
    EXPECT_LT(fs::file_size(cacheOf(item)), kShortestDictionary);
  }
  // The next item of the category tries again.
  sandbox_->clearFaultRules();
  ItemRecord record;
  EXPECT_EQ(load(item, record).status, StepStatus::Done);
}

TEST_F(DictionarySandbox, FaultsOfTheArchiveServiceKeepTheRefusal) {
  const sandbox::Item item = itemOf(DictionarySource::Archive);
  // Only the archive request is cut off. The property tool still answers with its refusal, which
  // is what the record must keep.
  sandbox_->addFaultRule({sandbox::kMakerHost, "down.php", sandbox::Fault::Reset});
  ItemRecord record;
  const StepResult result = load(item, record);
  EXPECT_EQ(result.status, StepStatus::Failed);
  EXPECT_FALSE(result.cause.empty());
  EXPECT_EQ(record.PropsDictionary, sandbox::dictionaryRefusal());
}

TEST_F(DictionarySandbox, EndingTheRunFreesTheLockedFetches) {
  for (const char* where : {"ajax_props", "down.php", "cat2.aspx"}) {
    // Each round needs a run of its own, because the gate it ends belongs to that run.
    testing::StepWorker step(home_->path());
    sandbox_->clearFaultRules();
    sandbox_->addFaultRule({"", where, sandbox::Fault::Stall});
    // This item's load reaches all three requests in turn, so a stall on any of them is really
    // met.
    const sandbox::Item item = itemOf(DictionarySource::CategoryService);
    ItemRecord record;
    record.num_id = item.id;
    record.cid = item.cid;
    const auto started = std::chrono::steady_clock::now();
    StepResult result;
    {
      // The inner scope ends the helper before the checks below. It ends the run while the load is
      // stalled, which must free the load within the five seconds allowed.
      testing::EndLater end(step.run.gate, 200);
      result = loadPropsDictionary(record, step.worker);
    }
    EXPECT_EQ(result.status, StepStatus::Ended) << where;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << where;
    // A lock still held after the run ended would block the other workers of the run for good.
    EXPECT_TRUE(step.run.dictionaryLock.try_lock()) << where;
    step.run.dictionaryLock.unlock();
  }
}

TEST_F(DictionarySandbox, FiveWorkersOnOneCategoryAllGetIt) {
  for (DictionarySource source :
       {DictionarySource::PropertyTool, DictionarySource::Archive, DictionarySource::CategoryService}) {
    const sandbox::Item item = itemOf(source);
    // Both vectors have their full size before the threads start. Each worker writes only its own
    // element, so the results need no lock.
    std::vector<ItemRecord> records(5);
    std::vector<StepResult> results(5);
    {
      // The jthreads join when this scope closes, so every result is complete before it is read
      // below.
      std::vector<std::jthread> workers;
      for (int w = 0; w < 5; ++w) {
        // The number w is captured by value because the loop changes it while the threads run.
        workers.emplace_back([&, w] {
          WorkerContext worker(step_.run, w + 1);
          records[w].num_id = item.id;
          records[w].cid = item.cid;
          results[w] = loadPropsDictionary(records[w], worker);
        });
      }
    }
    for (int w = 0; w < 5; ++w) {
      EXPECT_EQ(results[w].status, StepStatus::Done) << static_cast<int>(source) << " worker " << w;
      EXPECT_EQ(records[w].PropsDictionary, utf8BytesToText(served(item))) << static_cast<int>(source);
    }
    EXPECT_FALSE(fs::exists(step_.run.optionsFolder / (item.cid + ".zip")));
  }
}

TEST_F(DictionarySandbox, APausedWorkerWaitsWithoutTheLock) {
  const sandbox::Item item = itemOf(DictionarySource::Archive);
  // The gate is closed before the thread starts, so the load can't slip past it.
  step_.run.gate.pause();
  ItemRecord record;
  StepResult result;
  std::thread worker([&] { result = load(item, record); });
  // The pause gives the worker time to reach the gate. The lock must then be free and the log
  // empty, which shows it waits before taking the lock or sending a request.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(step_.run.dictionaryLock.try_lock());  // the other workers can still take items
  step_.run.dictionaryLock.unlock();
  EXPECT_TRUE(sandbox_->requestLog().empty());
  step_.run.gate.resume();
  // The join must come before the reads, because the thread writes both result and record.
  worker.join();
  EXPECT_EQ(result.status, StepStatus::Done);
  EXPECT_EQ(record.PropsDictionary, utf8BytesToText(served(item)));
}

TEST_F(DictionarySandbox, ServicesLeftEmptyTurnTheirStepsOff) {
  const sandbox::Item item = itemOf(DictionarySource::CategoryService);
  // Without this address the refusal can't be replaced, so the load fails and keeps it.
  step_.services.property_service.clear();
  ItemRecord record;
  EXPECT_EQ(load(item, record).status, StepStatus::Failed);
  EXPECT_EQ(record.PropsDictionary, sandbox::dictionaryRefusal());
  EXPECT_EQ(count("api.lanshan.test"), 0U);

  step_.services.open_platform_site.clear();
  step_.services.category_service.clear();
  // A cache left by the first load could otherwise be read here. With no cache and no service
  // address there is nothing to try, and the step counts as skipped, not failed.
  fs::remove(cacheOf(item));
  ItemRecord none;
  EXPECT_EQ(load(item, none).status, StepStatus::Skipped);
  EXPECT_EQ(none.PropsDictionary, "");
}

}  // namespace
}  // namespace lanshan
