// The run journal: finished rows survive a killed run, damage costs only
// the records it touches, and the marker leads the next start to the journal.
#include "package/journal.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace lanshan::testing {
inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace lanshan::testing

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

#ifndef _WIN32  // fork and SIGKILL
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
#endif  // !_WIN32

TEST(RunJournal, ATornLastRecordIsLeftOutAndCounted) {
  // What a kill may leave after the last whole record: a record cut short,
  // a length that the file does not hold, a head cut in its digits.
  const std::string tails[] = {"R 2 40 0a1b2c3d\nrow2 cut", "R 2 99999999999999999 00000000\nx", "R 2 12"};
  for (const std::string& tail : tails) {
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
    EXPECT_EQ(contents->skippedBytes, tail.size());
    EXPECT_EQ(rowsOf(RunJournal::pathFor(csv)), "row1\r\n");
  }
}

// Damage in the middle costs only the records it touches: every whole
// record before and after it comes back, and what was passed over is counted.
TEST(RunJournal, WholeRecordsPastDamageComeBack) {
  const Text rows[] = {"|*|r0|*|,1\r\n", "|*|r1 R 5 00000000\nx|*|,2\r\n", "|*|r2\r\n12\r\n|*|,3\r\n", "|*|r3|*|,4\r\n",
                       "|*|r4|*|,5\r\n"};
  // Where each record's head starts, and the journal's bytes.
  testing::ScratchFolder home("journal-damage");
  const fs::path csv = home.path() / "p.csv";
  {
    RunJournal journal;
    ASSERT_TRUE(journal.open(csv, PackageFormat::TA5).ok);
    for (const Text& row : rows) ASSERT_TRUE(journal.append(row));
  }
  const fs::path path = RunJournal::pathFor(csv);
  const std::string pristine = testing::slurp(path);
  std::vector<std::size_t> heads;
  for (std::size_t i = 0; i < std::size(rows); ++i)
    heads.push_back(pristine.find(journalRecordHead(i + 1, rows[i]) + rows[i]));

  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    std::vector<int> back;  // the rows that come back
  };
  const auto at = [&](int record, std::size_t offset) { return heads[static_cast<std::size_t>(record)] + offset; };
  const Case cases[] = {
      {"a length digit changed", [&](std::string& j) { j[at(2, 4)] = '9'; }, {0, 1, 3, 4}},
      {"a row number changed", [&](std::string& j) { j[at(2, 2)] = '9'; }, {0, 1, 3, 4}},
      {"a record gone whole", [&](std::string& j) { j.erase(at(1, 0), at(2, 0) - at(1, 0)); }, {0, 2, 3, 4}},
      {"the first record gone whole", [&](std::string& j) { j.erase(at(0, 0), at(1, 0) - at(0, 0)); }, {1, 2, 3, 4}},
      {"a record copied further on",
       [&](std::string& j) { j.insert(at(4, 0), j.substr(at(1, 0), at(2, 0) - at(1, 0))); },
       {0, 1, 2, 3, 4}},
      {"a length line gone",
       [&](std::string& j) { j.erase(at(2, 0), journalRecordHead(3, rows[2]).size()); },
       {0, 1, 3, 4}},
      {"a byte of a row changed",
       [&](std::string& j) { j[at(1, journalRecordHead(2, rows[1]).size() + 4)] ^= 1; },
       {0, 2, 3, 4}},
      {"the check of the first record damaged", [&](std::string& j) { j[at(0, 8)] = 'z'; }, {1, 2, 3, 4}},
      {"bytes inserted between records",
       [&](std::string& j) { j.insert(at(3, 0), "garbage\nR 3 x\n"); },
       {0, 1, 2, 3, 4}},
      {"two places",
       [&](std::string& j) {
         j[at(3, 2)] = 'x';
         j[at(1, 2)] = 'x';
       },
       {0, 2, 4}},
      {"the last record cut", [&](std::string& j) { j.resize(j.size() - 3); }, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = pristine;
    c.damage(damaged);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
    Text expected;
    for (const int i : c.back) expected += rows[i];
    EXPECT_EQ(rowsOf(path), expected);
    const auto contents = readJournal(path);
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->rows, static_cast<int>(c.back.size()));
    EXPECT_TRUE(contents->skippedBytes > 0 || contents->missingRows > 0);
    EXPECT_EQ(contents->skippedBytes > 0, contents->damagedPlaces > 0);
  }
}

// Record numbers out of sequence: a number below the next row is a copy,
// one further ahead than the journal has whole records is made up (or
// wrapped round), and neither is read as a row or makes rows missing.
TEST(RunJournal, NumbersOutOfSequenceAreDamage) {
  constexpr std::uint64_t kLargest = ~std::uint64_t{0};
  struct Case {
    const char* name;
    std::vector<std::uint64_t> numbers;  // of records r0, r1, ... in file order
    std::vector<int> back;               // the records whose rows come back
    std::uint64_t missing;
  };
  const Case cases[] = {
      {"in sequence", {1, 2, 3}, {0, 1, 2}, 0},
      {"one row gone", {1, 3, 4}, {0, 1, 2}, 1},
      {"the largest number, then the sequence again", {1, kLargest, 1, 2}, {0, 3}, 0},
      {"the largest number last", {1, 2, kLargest}, {0, 1}, 0},
      {"a number one short of wrapping", {1, kLargest - 1, 2}, {0, 2}, 0},
      {"a jump past the most rows a run holds", {1, 2, 1001, 3}, {0, 1, 3}, 0},
      {"a jump over rows lost whole", {1, 2, 4, 5, 6}, {0, 1, 2, 3, 4}, 1},
      // Rows cut out whole leave a record untouched after them: it is kept.
      {"a long jump within a run's rows", {1, 9}, {0, 1}, 7},
      {"the last number a run can give", {1, 1000}, {0, 1}, 998},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchFolder home("journal-numbers");
    const fs::path csv = home.path() / "p.csv";
    std::string bytes = journalHead(csv, PackageFormat::TA5);
    std::vector<Text> rows;
    for (std::size_t i = 0; i < c.numbers.size(); ++i) {
      rows.push_back("|*|r" + std::to_string(i) + "|*|,1\r\n");
      bytes += journalRecordHead(c.numbers[i], rows.back()) + rows.back();
    }
    const fs::path path = RunJournal::pathFor(csv);
    std::ofstream(path, std::ios::binary) << bytes;
    Text expected;
    for (const int i : c.back) expected += rows[static_cast<std::size_t>(i)];
    EXPECT_EQ(rowsOf(path), expected);
    const auto contents = readJournal(path);
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->rows, static_cast<int>(c.back.size()));
    EXPECT_EQ(contents->missingRows, c.missing);
    EXPECT_EQ(contents->skippedBytes > 0, c.back.size() < c.numbers.size());
  }
}

#ifndef _WIN32  // line breaks and control characters in file names
// The package path and the marker's journal path come back byte for byte,
// a line break among them.
TEST(RunJournal, PathsKeepEveryByte) {
  testing::ScratchFolder home("journal-paths");
  const fs::path folder = home.path() / "line\nbreak %41 \x01";
  fs::create_directories(folder);
  const fs::path csv = folder / "p\r\n.csv";
  RunJournal journal;
  ASSERT_TRUE(journal.open(csv, PackageFormat::TA4).ok);
  ASSERT_TRUE(journal.append("row\r\n"));
  const auto contents = readJournal(RunJournal::pathFor(csv));
  ASSERT_TRUE(contents.has_value());
  EXPECT_EQ(contents->csvPath, csv);
  EXPECT_EQ(contents->rows, 1);
  ASSERT_TRUE(markRunStarted(home.path(), RunJournal::pathFor(csv)));
  EXPECT_EQ(leftOverJournal(home.path()), RunJournal::pathFor(csv));
  for (const std::string_view line : {"a%4", "a%zz", "a b", ""}) {
    EXPECT_FALSE(readPathLine(line).has_value()) << line;
  }
}
#endif  // !_WIN32

#ifndef _WIN32  // links
// A journal is made, never taken over: what is at its path stays as it was.
TEST(RunJournal, SomethingAtTheJournalsPathIsLeftAlone) {
  testing::ScratchFolder home("journal-planted");
  const fs::path csv = home.path() / "p.csv";
  const fs::path journal = RunJournal::pathFor(csv);
  const fs::path precious = home.path() / "precious.txt";
  std::ofstream(precious) << "precious";
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"an earlier journal", [&] { std::ofstream(journal) << "lanshan-journal 2 5\n/x.csv\nR 1 00000000\nx"; }},
      {"a link to a file", [&] { fs::create_symlink(precious, journal); }},
      {"a link to nothing", [&] { fs::create_symlink(home.path() / "made.txt", journal); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant();
    const std::string before = testing::slurp(journal);
    RunJournal opened;
    const FileWriteResult result = opened.open(csv, PackageFormat::TA5);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find(journal.string()), std::string::npos) << result.error;
    EXPECT_EQ(testing::slurp(journal), before);
    EXPECT_EQ(testing::slurp(precious), "precious");
    EXPECT_FALSE(fs::exists(home.path() / "made.txt"));
    fs::remove(journal);
  }
}
#endif  // !_WIN32

// On every system: a package named outside ASCII keeps its journal and its
// path, and a second journal is never opened over the first.
TEST(RunJournal, ANameOutsideAsciiKeepsItsJournal) {
  testing::ScratchFolder home("journal-wide");
  const fs::path csv = home.path() / fs::path(u8"数据包 一.csv");
  RunJournal journal;
  ASSERT_TRUE(journal.open(csv, PackageFormat::TA5).ok);
  ASSERT_TRUE(journal.append("row\r\n"));
  const auto contents = readJournal(RunJournal::pathFor(csv));
  ASSERT_TRUE(contents.has_value());
  EXPECT_EQ(contents->csvPath, csv);
  EXPECT_EQ(contents->rows, 1);
  RunJournal second;
  const FileWriteResult refused = second.open(csv, PackageFormat::TA5);
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.error.find("already"), std::string::npos) << refused.error;
  EXPECT_EQ(readJournal(RunJournal::pathFor(csv))->rows, 1);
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
