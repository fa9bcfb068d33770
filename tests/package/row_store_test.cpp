// Where a run keeps its finished rows: on disk in its journal, in memory
// when no journal can be kept, and never a row lost between the two.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <string>

#include "package/row_store.h"
#include "support/scratch_folder.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;

Text rowsOf(const RowStore& store, bool* ok = nullptr) {
  Text all;
  std::string error;
  const bool read = store.forEachRow(
      [&all](const Text& rows) {
        all += rows;
        return true;
      },
      error);
  if (ok != nullptr) *ok = read && error.empty();
  return all;
}

TEST(RowStore, RowsLiveInTheJournalUntilDiscarded) {
  testing::ScratchFolder home("row-store");
  const fs::path csv = home / "p.csv";
  RowStore store;
  ASSERT_TRUE(store.open(csv, PackageFormat::TA5).ok);
  store.add("|*|a|*|,1\r\n");
  store.add("|*|b\r\nc|*|,2\r\n");
  EXPECT_TRUE(store.onDisk());
  EXPECT_EQ(store.rows(), 2);
  bool ok = false;
  EXPECT_EQ(rowsOf(store, &ok), "|*|a|*|,1\r\n|*|b\r\nc|*|,2\r\n");
  EXPECT_TRUE(ok);
  // A visitor that cannot take a row stops the walk.
  std::string error;
  int seen = 0;
  EXPECT_FALSE(store.forEachRow([&seen](const Text&) { return ++seen < 1; }, error));
  EXPECT_EQ(seen, 1);
  EXPECT_TRUE(error.empty());

  store.discard();
  EXPECT_FALSE(fs::exists(RunJournal::pathFor(csv)));
}

TEST(RowStore, WithoutAJournalTheRowsStayInMemory) {
  testing::ScratchFolder home("row-store-memory");
  RowStore store;
  EXPECT_FALSE(store.open(home / "missing" / "p.csv", PackageFormat::TA4).ok);
  store.add("r1\r\n");
  store.add("r2\r\n");
  EXPECT_FALSE(store.onDisk());
  EXPECT_EQ(rowsOf(store), "r1\r\nr2\r\n");
}

#ifndef _WIN32  // POSIX by nature: rlimits and fork.
// The disk fills up half-way (here: the file size limit, as a full disk
// would): the journal's rows come back into memory, and none is lost.
TEST(RowStore, AJournalThatFailsHalfWayLosesNoRow) {
  testing::ScratchFolder home("row-store-full");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    RowStore store;
    if (!store.open(home / "p.csv", PackageFormat::TA5).ok) ::_exit(10);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Text expected;
    for (int i = 0; i < 40; ++i) {
      const Text row = "|*|row " + std::to_string(i) + " " + std::string(200, 'x') + "|*|\r\n";
      store.add(row);
      expected += row;
    }
    if (store.onDisk()) ::_exit(11);  // the limit was never reached
    bool ok = false;
    const Text back = rowsOf(store, &ok);
    ::_exit(ok && back == expected && store.rows() == 40 ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

}  // namespace
}  // namespace lanshan
