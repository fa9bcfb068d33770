// The copy history database: what goes in comes back, and a database that
// cannot be used says why instead of failing its caller.
#include "package/copy_history.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <vector>

#include "package/package_writer.h"
#include "support/scratch_folder.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

CopyRecord copy(const char* id, std::int64_t at, Text title = "连衣裙"_gbk) {
  return CopyRecord{id, "60000001", std::move(title), "12.90", "/out/p.csv", at};
}

TEST(CopyHistory, RecordedListedAndFound) {
  ScratchFolder home("copy-history");
  const fs::path db = copyHistoryPath(home.path());
  // Nothing recorded yet: nothing copied, and no failure.
  EXPECT_TRUE(findCopied(db, {"1"}, 0).result.ok);
  EXPECT_TRUE(listCopies(db, 0).records.empty());
  EXPECT_FALSE(fs::exists(db));

  ASSERT_TRUE(recordCopies(db, {copy("100", 1000), copy("200", 2000, "\"引号\"\x01"_gbk)}).ok);
  ASSERT_TRUE(recordCopies(db, {copy("100", 3000)}).ok);

  const CopyListing all = listCopies(db, 0);
  ASSERT_TRUE(all.result.ok) << all.result.error;
  ASSERT_EQ(all.records.size(), 3u);
  EXPECT_EQ(all.records[0].itemId, "100");
  EXPECT_EQ(all.records[1].title, "\"引号\"\x01"_gbk);  // bytes kept as they are
  EXPECT_EQ(all.records[1].shop, "60000001");
  EXPECT_EQ(all.records[1].price, "12.90");
  EXPECT_EQ(all.records[1].packagePath, fs::path("/out/p.csv"));
  EXPECT_EQ(all.records[2].copiedAt, 3000);
  EXPECT_EQ(listCopies(db, 2001).records.size(), 1u);

  struct Case {
    std::int64_t since;
    std::unordered_set<Text> expected;
  };
  const Case cases[] = {{0, {"100", "200"}}, {2000, {"100", "200"}}, {2001, {"100"}}, {3001, {}}};
  for (const Case& c : cases) {
    const CopiedItems found = findCopied(db, {"100", "200", "300"}, c.since);
    EXPECT_TRUE(found.result.ok);
    EXPECT_EQ(found.ids, c.expected) << c.since;
  }
}

// Whatever is in the database's place, every call answers at once, and
// says what is there when it is not a database file.
TEST(CopyHistory, UnusableDatabasesSayWhy) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& db)> spoil;
    const char* cause;  // part of the error ("" when SQLite's own words)
  };
  const Case cases[] = {
      {"damaged file", [](const fs::path& db) { std::ofstream(db, std::ios::binary) << std::string(4096, '\x5A'); },
       ""},
      {"truncated database",
       [](const fs::path& db) {
         ASSERT_TRUE(recordCopies(db, {copy("1", 1)}).ok);
         std::string bytes;
         {
           std::ifstream in(db, std::ios::binary);
           bytes.assign(std::istreambuf_iterator<char>(in), {});
         }
         std::ofstream(db, std::ios::binary | std::ios::trunc) << bytes.substr(0, 100);
       },
       ""},
      {"a folder in its place", [](const fs::path& db) { fs::create_directory(db); }, "is a folder"},
#ifndef _WIN32
      {"a FIFO in its place", [](const fs::path& db) { ASSERT_EQ(::mkfifo(db.c_str(), 0600), 0); }, "is a FIFO"},
      {"a link to a FIFO",
       [](const fs::path& db) {
         ASSERT_EQ(::mkfifo((db.parent_path() / "fifo").c_str(), 0600), 0);
         fs::create_symlink(db.parent_path() / "fifo", db);
       },
       "is a FIFO"},
      {"a link to nothing", [](const fs::path& db) { fs::create_symlink(db.parent_path() / "gone.db", db); },
       "is a link to nothing"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder home("copy-history");
    const fs::path db = copyHistoryPath(home.path());
    c.spoil(db);
    // Run apart, so that a call that waits fails the case instead of the whole program.
    auto calls = std::async(std::launch::async, [&db] {
      std::vector<HistoryResult> results{recordCopies(db, {copy("2", 2)})};
      const CopiedItems found = findCopied(db, {"1", "2"}, 0);
      EXPECT_TRUE(found.ids.empty());
      results.push_back(found.result);
      results.push_back(listCopies(db, 0).result);
      return results;
    });
    if (calls.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "still waiting after 10 s";
      std::abort();  // the waiting thread cannot be ended otherwise
    }
    for (const HistoryResult& result : calls.get()) {
      EXPECT_FALSE(result.ok);
      EXPECT_NE(result.error.find(c.cause), std::string::npos) << result.error;
    }
    EXPECT_FALSE(fs::exists(home.path() / "gone.db"));  // nothing made through a link
  }
}

#ifndef _WIN32  // links
// A link to a database file is followed: the copies go into the file it
// names, and the link stays a link.
TEST(CopyHistory, ALinkToADatabaseIsFollowed) {
  ScratchFolder home("copy-history");
  const fs::path real = home.path() / "elsewhere" / "history.db";
  fs::create_directories(real.parent_path());
  ASSERT_TRUE(recordCopies(real, {copy("1", 1)}).ok);
  const fs::path db = copyHistoryPath(home.path());
  fs::create_symlink(real, db);
  const HistoryResult recorded = recordCopies(db, {copy("2", 2)});
  ASSERT_TRUE(recorded.ok) << recorded.error;
  EXPECT_TRUE(fs::is_symlink(db));
  EXPECT_EQ(listCopies(real, 0).records.size(), 2u);
  EXPECT_EQ(findCopied(db, {"1", "2", "3"}, 0).ids, (std::unordered_set<Text>{"1", "2"}));
}
#endif

TEST(CopyHistory, ALockedDatabaseIsWaitedOnBriefly) {
  ScratchFolder home("copy-history");
  const fs::path db = copyHistoryPath(home.path());
  ASSERT_TRUE(recordCopies(db, {copy("1", 1)}).ok);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(reinterpret_cast<const char*>(db.u8string().c_str()), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const HistoryResult recorded = recordCopies(db, {copy("2", 2)});
  EXPECT_FALSE(recorded.ok);
  EXPECT_NE(recorded.error.find("locked"), std::string::npos) << recorded.error;
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Nothing half written: the one record from before, and the next write works.
  EXPECT_EQ(listCopies(db, 0).records.size(), 1u);
  EXPECT_TRUE(recordCopies(db, {copy("2", 2)}).ok);
}

TEST(CopyHistory, RecordsReadBackFromPackageRows) {
  ItemRecord record;
  record.num_id = "612345";
  record.title = "新款\"\"A,B\"\"连衣裙"_gbk;
  record.price = "19.90";
  record.description = "<p>a,\"\"b\"\"\r\nc</p>";
  for (const PackageFormat format : {PackageFormat::TA4, PackageFormat::TA5}) {
    CopyRecord got;
    ASSERT_TRUE(copyRecordOfRow(packageRow(record, format, "detail.tmall.com"), format, got));
    EXPECT_EQ(got.itemId, "612345");
    EXPECT_EQ(got.title, "新款\"A,B\"连衣裙"_gbk);
    EXPECT_EQ(got.price, "19.90");
  }
  CopyRecord none;
  EXPECT_FALSE(copyRecordOfRow("a,b,c\r\n", PackageFormat::TA5, none));
}

}  // namespace
}  // namespace lanshan
