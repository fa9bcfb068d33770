// The run journal: finished rows survive a killed run, a torn last record
// is ignored, and the marker leads the next start to the journal.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "package/journal.h"
#include "support/scratch_folder.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;

// Every whole row of a journal, joined.
Text rowsOf(const fs::path& journal) {
  JournalReader reader(journal);
  Text all, row;
  while (reader.next(row)) all += row;
  return all;
}

TEST(RunJournal, RowsOfAKilledProcessCanBeReadBack) {
  testing::ScratchFolder home("journal-kill");
  const fs::path csv = home.path() / "csv1.csv";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RunJournal journal;
    if (!journal.open(csv, PackageFormat::TA4).ok) ::_exit(1);
    journal.append("|*|a|*|,1\r\n");
    journal.append("|*|b\r\nc|*|,2\r\n");  // a row may hold CR LF inside a quoted field
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));

  const auto contents = readJournal(RunJournal::pathFor(csv));
  ASSERT_TRUE(contents.has_value());
  EXPECT_EQ(contents->csvPath, csv);
  EXPECT_EQ(contents->format, PackageFormat::TA4);
  EXPECT_EQ(contents->rows, 2);
  EXPECT_EQ(rowsOf(RunJournal::pathFor(csv)), "|*|a|*|,1\r\n|*|b\r\nc|*|,2\r\n");
}

TEST(RunJournal, ATornLastRecordIsLeftOut) {
  // What a kill may leave after the last whole record: a record cut short,
  // a length that the file does not hold, a length cut in its digits.
  const char* tails[] = {"40\nrow2 cut", "99999999999999999\nx", "12"};
  for (const char* tail : tails) {
    SCOPED_TRACE(tail);
    testing::ScratchFolder home("journal-torn");
    const fs::path csv = home.path() / "p.csv";
    {
      RunJournal journal;
      ASSERT_TRUE(journal.open(csv, PackageFormat::TA5).ok);
      ASSERT_TRUE(journal.append("row1\r\n"));
    }  // closed without discard: as a killed run leaves it
    std::ofstream(RunJournal::pathFor(csv), std::ios::app | std::ios::binary) << tail;
    const auto contents = readJournal(RunJournal::pathFor(csv));
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->rows, 1);
    EXPECT_EQ(rowsOf(RunJournal::pathFor(csv)), "row1\r\n");
  }
}

TEST(RunJournal, ANormalEndRemovesJournalAndMarker) {
  testing::ScratchFolder home("journal-end");
  const fs::path csv = home.path() / "p.csv";
  RunJournal journal;
  ASSERT_TRUE(journal.open(csv, PackageFormat::TA5).ok);
  ASSERT_TRUE(markRunStarted(home.path(), RunJournal::pathFor(csv)));
  EXPECT_EQ(leftOverJournal(home.path()), RunJournal::pathFor(csv));

  journal.discard();
  markRunEnded(home.path());
  EXPECT_FALSE(fs::exists(RunJournal::pathFor(csv)));
  EXPECT_FALSE(leftOverJournal(home.path()).has_value());
}

TEST(RunJournal, OnlyJournalsAreRead) {
  testing::ScratchFolder home("journal-foreign");
  const fs::path other = home.path() / "other.txt";
  std::ofstream(other) << "hello\n";
  EXPECT_FALSE(readJournal(other).has_value());
  EXPECT_FALSE(readJournal(home.path() / "missing").has_value());
  ASSERT_TRUE(markRunStarted(home.path(), other));
  EXPECT_FALSE(leftOverJournal(home.path()).has_value());
}

}  // namespace
}  // namespace lanshan
