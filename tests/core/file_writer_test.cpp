// Files are written whole or not at all: a failed write leaves an existing
// file exactly as it was and no temporary file behind.
#include "core/file_writer.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif
#include <filesystem>
#include <fstream>
#include <functional>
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

// A write whose folder is synced later puts the same whole file in place,
// and leaves nothing else; the folder's own sync says when it fails.
TEST_F(FileWriter, AFolderSyncedLaterHoldsTheSameWholeFiles) {
  for (const FolderSync folderSync : {FolderSync::Now, FolderSync::Later}) {
    const fs::path file = dir_ / (folderSync == FolderSync::Now ? "now.bin" : "later.bin");
    const FileWriteResult written = writeFileWhole(file, std::string("x\0y", 3), folderSync);
    EXPECT_TRUE(written.ok) << written.error;
    EXPECT_EQ(contentOf(file), std::string("x\0y", 3));
  }
  EXPECT_EQ(entriesIn(dir_.path()), 3);
  const FileWriteResult synced = syncFolder(dir_.path());
  EXPECT_TRUE(synced.ok) << synced.error;
#ifndef _WIN32
  const FileWriteResult missing = syncFolder(dir_ / "no-such-folder");
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.error.empty());
#endif
}

// Replacing works under any name the file system takes, and a device is
// written in place, never replaced, on every system.
TEST_F(FileWriter, ReplacesUnderAnyNameAndStreamsIntoTheNullDevice) {
  const fs::path names[] = {u8"数据包 (1).csv", u8"列表.txt", "a b.csv"};
  for (const fs::path& name : names) {
    const fs::path target = dir_ / name;
    std::ofstream(target, std::ios::binary) << "old contents, longer than the new";
    const FileWriteResult result = writeFileWhole(target, "new\r\n");
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(contentOf(target), "new\r\n");
    EXPECT_EQ(removeLeftoverTempFiles(target).files, 0);
  }
  EXPECT_EQ(entriesIn(dir_.path()), 1 + static_cast<int>(std::size(names)));
#ifdef _WIN32
  const fs::path nullDevice = "NUL";
#else
  const fs::path nullDevice = "/dev/null";
#endif
  EXPECT_TRUE(checkWritableTarget(nullDevice).ok);
  const FileWriteResult streamed = writeFileWhole(nullDevice, "gone");
  EXPECT_TRUE(streamed.ok) << streamed.error;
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

#ifndef _WIN32  // folder permissions, fork and resource limits, FIFOs, sockets and links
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

#endif  // !_WIN32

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

#ifndef _WIN32  // FIFOs, sockets and links
// Whatever lies at the target: a link is followed and stays a link, a
// stream is written in place and stays a stream, and what cannot take a
// file is refused without a temporary file left behind.
TEST_F(FileWriter, WhatLiesAtTheTargetDecidesWhereTheBytesGo) {
  enum class Expect { WrittenTo, Streamed, Refused };
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path& dir)> make;  // gives the target
    Expect expect;
    std::string writtenTo = "";  // the file that then holds the bytes, under dir
  };
  const auto fifo = [](const fs::path& at) { EXPECT_EQ(::mkfifo(at.c_str(), 0600), 0); };
  const Case cases[] = {
      {"a link to a file",
       [](const fs::path& d) {
         std::ofstream(d / "real.txt") << "old";
         fs::create_symlink("real.txt", d / "link.txt");
         return d / "link.txt";
       },
       Expect::WrittenTo, "real.txt"},
      {"a link to a file not there yet",
       [](const fs::path& d) {
         fs::create_directories(d / "sub");
         fs::create_symlink("sub/later.txt", d / "link.txt");
         return d / "link.txt";
       },
       Expect::WrittenTo, "sub/later.txt"},
      {"a chain of links",
       [](const fs::path& d) {
         std::ofstream(d / "real.txt") << "old";
         fs::create_symlink(d / "real.txt", d / "one");
         fs::create_symlink("one", d / "two");
         return d / "two";
       },
       Expect::WrittenTo, "real.txt"},
      {"a FIFO",
       [&](const fs::path& d) {
         fifo(d / "pipe");
         return d / "pipe";
       },
       Expect::Streamed},
      {"a link to a FIFO, as /dev/stdout is",
       [&](const fs::path& d) {
         fifo(d / "pipe");
         fs::create_symlink(d / "pipe", d / "stdout");
         return d / "stdout";
       },
       Expect::Streamed},
      {"a FIFO nobody reads",
       [&](const fs::path& d) {
         fifo(d / "pipe");
         return d / "pipe";
       },
       Expect::Refused},
      {"a folder",
       [](const fs::path& d) {
         fs::create_directories(d / "f");
         return d / "f";
       },
       Expect::Refused},
      {"a link to a folder",
       [](const fs::path& d) {
         fs::create_directories(d / "f");
         fs::create_symlink("f", d / "link");
         return d / "link";
       },
       Expect::Refused},
      {"links in a loop",
       [](const fs::path& d) {
         fs::create_symlink("b", d / "a");
         fs::create_symlink("a", d / "b");
         return d / "a";
       },
       Expect::Refused},
      {"a socket",
       [](const fs::path& d) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const std::string name = (d / "sock").string();
         name.copy(address.sun_path, sizeof address.sun_path - 1);
         EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
         return d / "sock";
       },
       Expect::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchFolder dir("file-writer-target");
    const fs::path target = c.make(dir.path());
    const auto before = fs::symlink_status(target).type();
    // The reader is there before the write; the pipe's buffer holds the bytes.
    const int reader = c.expect == Expect::Streamed ? ::open(target.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    const FileWriteResult result = writeFileWhole(target, "new\r\n");
    std::string streamed(64, '\0');
    if (reader >= 0) {
      const ssize_t n = ::read(reader, streamed.data(), streamed.size());
      streamed.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      ::close(reader);
    }
    EXPECT_EQ(result.ok, c.expect != Expect::Refused) << result.error;
    EXPECT_EQ(fs::symlink_status(target).type(), before) << "the target was replaced";
    if (c.expect == Expect::WrittenTo) {
      EXPECT_EQ(contentOf(dir / c.writtenTo), "new\r\n");
    }
    if (c.expect == Expect::Streamed) {
      EXPECT_EQ(streamed, "new\r\n");
    }
    if (c.expect == Expect::Refused) {
      EXPECT_FALSE(result.error.empty());
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      EXPECT_EQ(entry.path().filename().string().find(".lanshan-"), std::string::npos) << entry.path();
    }
  }
}

#endif  // !_WIN32

// The check before a long job says what the write at its end would meet.
TEST_F(FileWriter, TheCheckBeforehandTellsWhatTheWriteWouldMeet) {
  fs::create_directories(dir_ / "folder");
  struct Case {
    fs::path target;
    bool ok;
    std::string says;
  };
  const Case cases[] = {
      {target_, true, ""},
      {dir_ / "new.txt", true, ""},
      {dir_ / "folder", false, "Is a directory"},
      {dir_ / "missing" / "x.txt", false, "cannot be used"},
      {target_ / "x.txt", false, "is not a folder"},
      {dir_ / std::string(245, 'n'), false, "too long"},
      {dir_ / "", false, "no file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.string());
    const FileWriteResult checked = checkWritableTarget(c.target);
    EXPECT_EQ(checked.ok, c.ok);
    EXPECT_NE(checked.error.find(c.says), std::string::npos) << checked.error;
  }
  EXPECT_EQ(entriesIn(dir_.path()), 2) << "the check left a file behind";
}

#ifndef _WIN32  // links
// Only the writer's own leftovers for this target go.
TEST_F(FileWriter, LeftoversOfAnInterruptedWriteAreRemoved) {
  const std::string ours = ".list.txt.lanshan-Ab12xY";
  const std::string others[] = {".list.txt.lanshan-short", ".list.txt.backup", ".other.txt.lanshan-Ab12xY",
                                "list.txt.lanshan-Ab12xY"};
  std::ofstream(dir_ / ours) << std::string(1000, 'x');
  for (const std::string& other : others) std::ofstream(dir_ / other) << "keep";
  fs::create_symlink("list.txt", dir_ / ".list.txt.lanshan-Link01");
  const LeftoverRemoval removed = removeLeftoverTempFiles(target_);
  EXPECT_EQ(removed.files, 1);
  EXPECT_EQ(removed.bytes, 1000U);
  EXPECT_FALSE(fs::exists(dir_ / ours));
  for (const std::string& other : others) EXPECT_TRUE(fs::exists(dir_ / other)) << other;
  EXPECT_TRUE(fs::is_symlink(dir_ / ".list.txt.lanshan-Link01"));
  EXPECT_EQ(contentOf(target_), "keep\r\n");
}
#endif  // !_WIN32

}  // namespace
}  // namespace lanshan
