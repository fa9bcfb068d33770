// Files are written whole or not at all: a failed write leaves an existing
// file exactly as it was and no temporary file behind.
#include "core/file_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/scratch_folder.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int entriesIn(const fs::path& folder) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

class FileWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    target_ = dir_ / "list.txt";
    std::ofstream(target_, std::ios::binary) << "keep\r\n";
  }
  testing::ScratchFolder dir_{"file-writer"};
  fs::path target_;
};

TEST_F(FileWriter, ReplacesTheFileWhole) {
  const std::string bytes("a\0b\r\n", 5);
  const FileWriteResult result = writeFileWhole(target_, bytes);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(contentOf(target_), bytes);
  EXPECT_EQ(entriesIn(dir_.path()), 1);
  EXPECT_TRUE(writeFileWhole(dir_ / "new.txt", "").ok);
  EXPECT_EQ(contentOf(dir_ / "new.txt"), "");
}

TEST_F(FileWriter, AFailedWriteLeavesEverythingAsItWas) {
  fs::create_directories(dir_ / "folder");
  const fs::path targets[] = {dir_ / "missing" / "list.txt", dir_ / "folder"};
  for (const fs::path& target : targets) {
    const FileWriteResult result = writeFileWhole(target, "new");
    EXPECT_FALSE(result.ok) << target;
    EXPECT_FALSE(result.error.empty()) << target;
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  EXPECT_EQ(contentOf(target_), "keep\r\n");
  EXPECT_EQ(entriesIn(dir_.path()), 2);
}

// A folder the program may not write into: only meaningful without root's
// right to write anywhere.
TEST_F(FileWriter, AFolderThatIsNotWritableKeepsItsFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  fs::permissions(dir_.path(), fs::perms::owner_read | fs::perms::owner_exec);
  const FileWriteResult result = writeFileWhole(target_, "new");
  fs::permissions(dir_.path(), fs::perms::owner_all);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(contentOf(target_), "keep\r\n");
}

// A write that fails half-way (here: past the file size limit, as a full
// disk would) must not leave a file cut mid-row.
TEST_F(FileWriter, AWriteThatFailsHalfWayKeepsTheOldFile) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const FileWriteResult result = writeFileWhole(target_, std::string(100000, 'x'));
    ::_exit(result.ok ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write past the limit was reported as done";
  EXPECT_EQ(contentOf(target_), "keep\r\n");
  EXPECT_EQ(entriesIn(dir_.path()), 1) << "a temporary file was left behind";
}

// A file made piece by piece is the pieces in order; a producer that gives
// up part-way leaves the old file and no temporary one.
TEST_F(FileWriter, PiecesMakeTheFileOrNothing) {
  const FileWriteResult made = writeFileInPieces(target_, [](const PieceSink& sink, std::string&) {
    return sink("head\r\n") && sink("") && sink("row 1\r\n") && sink("row 2\r\n");
  });
  EXPECT_TRUE(made.ok) << made.error;
  EXPECT_EQ(contentOf(target_), "head\r\nrow 1\r\nrow 2\r\n");

  const FileWriteResult abandoned = writeFileInPieces(target_, [](const PieceSink& sink, std::string& error) {
    sink("half of it");
    error = "the rows could not be read back";
    return false;
  });
  EXPECT_FALSE(abandoned.ok);
  EXPECT_EQ(abandoned.error, "the rows could not be read back");
  EXPECT_EQ(contentOf(target_), "head\r\nrow 1\r\nrow 2\r\n");
  EXPECT_EQ(entriesIn(dir_.path()), 1);
}

}  // namespace
}  // namespace lanshan
