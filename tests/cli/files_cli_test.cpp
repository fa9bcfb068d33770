// lanshan-cli and the files around a package: what lies at the paths it is
// given, a run or a recovery that has no row to write, journals that were
// left behind or damaged, and list lines that give no row.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "itemlist/list_file.h"
#include "package/journal.h"
#include "package/package_writer.h"
#include "run_cli.h"
#include "sandbox.h"
#include "support/csv_reader.h"
#include "support/scratch_folder.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;
using testing::countOf;
using testing::runCli;
using testing::slurp;

const std::string kOldPackage = "an earlier package\r\n";

using testing::rowOf;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The whole rows of a package file after its three header lines.
std::size_t dataRows(const fs::path& csv) {
  const auto rows = testing::readCsv(slurp(csv));
  return rows && rows->size() >= 3 ? rows->size() - 3 : 0;
}

// A journal as a killed run leaves it, with `rows` small package rows.
void leaveJournal(const fs::path& csv, int rows) {
  RunJournal journal;
  ASSERT_TRUE(journal.open(csv, PackageFormat::TA5).ok);
  for (int i = 0; i < rows; ++i) {
    ItemRecord record;
    record.title = "item " + std::to_string(i);
    record.num_id = std::to_string(1000 + i);
    ASSERT_TRUE(journal.append(packageRow(record, PackageFormat::TA5, "detail.tmall.com")));
  }
}

class FilesCli : public testing::CliSuite<FilesCli> {
 public:
  static constexpr testing::CliMarket kMarket{"files-cli", 11, 1, 4};

 protected:
  // A program folder that reaches the marketplace, with no marker in it.
  fs::path freshHome(const std::string& name) { return newProgramFolder("home-" + name); }
  sandbox::Item good(int i) const { return sandbox_->corpus().items(0)[static_cast<std::size_t>(i)]; }
};

// Paths a run could not end in are refused before anything is fetched: the
// program folder here has no credential source, so a check that came after
// the first request would end on that instead.
TEST_F(FilesCli, PackagePathsThatCannotWorkAreRefusedFirst) {
  const fs::path home = scratch_ / "no-services";
  fs::create_directories(home);
  const fs::path list = listFile({rowOf(good(0))});
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir)> setUp;
    std::vector<std::string> args;  // after "download LISTFILE"; "@" stands for the case's folder
    int status;
    std::string says;
    bool onlyWithoutRoot = false;
  };
  const Case cases[] = {
      {"a folder",
       [](const fs::path& d) { fs::create_directories(d / "p.csv"); },
       {"--csv", "@/p.csv"},
       1,
       "Is a directory"},
      {"under a regular file",
       [](const fs::path& d) { std::ofstream(d / "plain") << "x"; },
       {"--csv", "@/plain/p.csv"},
       1,
       "is not a folder"},
      {"a read-only folder",
       [](const fs::path& d) { fs::permissions(d, fs::perms::owner_read | fs::perms::owner_exec); },
       {"--csv", "@/p.csv"},
       1,
       "cannot write in the folder",
       true},
      {"a 250-byte name", [](const fs::path&) {}, {"--csv", "@/" + std::string(246, 'n') + ".csv"}, 1, "too long"},
      {"an earlier run's journal",
       [](const fs::path& d) { leaveJournal(d / "p.csv", 37); },
       {"--csv", "@/p.csv"},
       1,
       "with 37 finished rows; write them with \"lanshan-cli recover "},
      {"a link at the journal's path",
       [](const fs::path& d) {
         std::ofstream(d / "precious") << "precious";
         fs::create_symlink(d / "precious", d / "p.csv.journal");
       },
       {"--csv", "@/p.csv"},
       1,
       "is in the way of the run's journal (a link)"},
      {"a link at the picture folder",
       [](const fs::path& d) {
         fs::create_directories(d / "elsewhere");
         fs::create_symlink(d / "elsewhere", d / "p");
       },
       {"--csv", "@/p.csv"},
       1,
       "the picture folder " + std::string("@/p is a link")},
      {"a file at the picture folder",
       [](const fs::path& d) { std::ofstream(d / "p") << "x"; },
       {"--csv", "@/p.csv"},
       1,
       "is a file, not a folder"},
      {"the package is the list file", [](const fs::path&) {}, {"--csv", "LIST"}, 2, "must be different files"},
      {"the package is the remaining file",
       [](const fs::path&) {},
       {"--csv", "@/x.csv", "--remaining", "@/x.csv"},
       2,
       "must be different files"},
      {"the remaining file is the package's journal",
       [](const fs::path&) {},
       {"--csv", "@/x.csv", "--remaining", "@/x.csv.journal"},
       2,
       "must be different files"},
      {"the remaining file is a folder",
       [](const fs::path& d) { fs::create_directories(d / "again"); },
       {"--csv", "@/x.csv", "--remaining", "@/again"},
       1,
       "cannot write the list file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.onlyWithoutRoot && ::geteuid() == 0) continue;  // root writes into any folder
    const fs::path dir = scratch_ / c.name;
    fs::create_directories(dir);
    c.setUp(dir);
    const auto replace = [&](std::string text) {
      for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@')) {
        text.replace(at, 1, dir.string());
      }
      return text == "LIST" ? list.string() : text;
    };
    std::vector<std::string> args{"--home", home.string(), "download", list.string()};
    for (const std::string& a : c.args) args.push_back(replace(a));
    std::vector<std::pair<std::string, std::string>> before;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      before.emplace_back(entry.path().string(), fs::is_regular_file(entry.symlink_status()) ? slurp(entry) : "");
    }
    const auto run = runCli(args, scratch_);
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(has(run.err, replace(c.says))) << run.err;
    EXPECT_FALSE(has(run.err, "预定信息")) << "the check came after the credentials were fetched\n" << run.err;
    std::vector<std::pair<std::string, std::string>> after;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      after.emplace_back(entry.path().string(), fs::is_regular_file(entry.symlink_status()) ? slurp(entry) : "");
    }
    EXPECT_EQ(after, before) << "the refused run changed the folder";
  }
}

// Links are followed and stay links; FIFOs are written in place and stay
// FIFOs (a link to one stands for /dev/stdout).
TEST_F(FilesCli, LinksAndStreamsAtTheTargetsKeepWhatTheyAre) {
  const sandbox::Item item = good(0);
  const fs::path list = listFile({rowOf(item)});
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path& dir)> target;  // made, and given as the output
    std::vector<std::string> command;                     // the target is added last
    bool stream;
    std::string writtenTo = "";  // for a link: the file that gets the bytes, under the case's folder
  };
  const auto fifo = [](const fs::path& at) {
    EXPECT_EQ(::mkfifo(at.c_str(), 0600), 0);
    return at;
  };
  const auto link = [](const fs::path& to, const fs::path& at) {
    fs::create_symlink(to, at);
    return at;
  };
  const std::vector<std::string> download{"download", list.string(), "--remaining"};
  const std::vector<std::string> listing{"list", "--item", item.address, "-o"};
  const Case cases[] = {
      {"the remaining list through a link", [&](const fs::path& d) { return link("real.txt", d / "again.txt"); },
       download, false, "real.txt"},
      {"the remaining list into a FIFO", [&](const fs::path& d) { return fifo(d / "fifo"); }, download, true},
      {"the remaining list into a link to a FIFO",
       [&](const fs::path& d) { return link(fifo(d / "fifo"), d / "stdout"); }, download, true},
      {"a listing into a FIFO", [&](const fs::path& d) { return fifo(d / "fifo"); }, listing, true},
      {"a listing through a link to a file not there yet", [&](const fs::path& d) { return link("new.txt", d / "l"); },
       listing, false, "new.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = scratch_ / c.name;
    fs::create_directories(dir);
    const fs::path target = c.target(dir);
    const auto type = fs::symlink_status(target).type();
    std::vector<std::string> args{"--home", home_->path().string()};
    args.insert(args.end(), c.command.begin(), c.command.end());
    args.push_back(target.string());
    if (c.command == download) args.insert(args.end(), {"--csv", (dir / "p.csv").string()});
    // The reader is there before the program; the pipe's buffer holds a short list.
    const int reader = c.stream ? ::open(target.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    const auto run = runCli(args, scratch_);
    std::string streamed(65536, '\0');
    if (reader >= 0) {
      const ssize_t n = ::read(reader, streamed.data(), streamed.size());
      streamed.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      ::close(reader);
    }
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fs::symlink_status(target).type(), type) << "the target was replaced";
    const std::string written = c.stream ? streamed : slurp(dir / c.writtenTo);
    if (c.command == download) {
      EXPECT_EQ(written, "");  // every row made it: the remaining list is empty
      EXPECT_EQ(dataRows(dir / "p.csv"), 1U);
    } else {
      EXPECT_EQ(parseListFile(written).rows.size(), 1U) << written;
    }
  }
  // A package through a link: the file it names gets the package.
  const fs::path dir = scratch_ / "package through a link";
  fs::create_directories(dir / "real");
  std::ofstream(dir / "real" / "p.csv") << kOldPackage;
  fs::create_symlink(dir / "real" / "p.csv", dir / "p.csv");
  const auto run = runCli(
      {"--home", home_->path().string(), "download", list.string(), "--csv", (dir / "p.csv").string()}, scratch_);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(dir / "p.csv"));
  EXPECT_EQ(dataRows(dir / "real" / "p.csv"), 1U);
}

// A run or a recovery with no row to write leaves an existing package as
// it was, as a listing that finds nothing leaves its list file.
TEST_F(FilesCli, NoRowsLeaveAnExistingPackageAsItWas) {
  const sandbox::Corpus& corpus = sandbox_->corpus();
  const sandbox::Item reset = corpus.faultItem(sandbox::Fault::Reset);
  const sandbox::Item stalled = corpus.faultItem(sandbox::Fault::Stall);
  struct Case {
    const char* name;
    std::function<testing::CliRun(const fs::path& home, const fs::path& csv)> run;
    int status;
    std::string out;  // "@" stands for the package path
  };
  const Case cases[] = {
      {"every item fails",
       [&](const fs::path& home, const fs::path& csv) {
         const fs::path list = listFile({rowOf(reset), rowOf(reset)}, "failing.txt");
         return runCli({"--home", home.string(), "download", list.string(), "--csv", csv.string()}, scratch_);
       },
       1, "total 2 succeeded 0 failed 2 no package, @ left as it was\n"},
      {"Ctrl-C before the first item",
       [&](const fs::path& home, const fs::path& csv) {
         const fs::path list = listFile({rowOf(stalled)}, "stalled.txt");
         testing::Background cli =
             testing::start({"--home", home.string(), "download", list.string(), "--csv", csv.string()}, scratch_);
         EXPECT_TRUE(testing::waitFor([&] { return countOf(cli.errText(), " 个宝贝:") == 1; })) << cli.errText();
         ::kill(cli.pid, SIGINT);
         testing::CliRun run;
         run.status = testing::waitExit(cli.pid);
         run.out = slurp(scratch_ / "stdout.txt");
         run.err = cli.errText();
         return run;
       },
       1, "total 1 succeeded 0 failed 1 no package, @ left as it was\n"},
      {"recovering an empty journal",
       [&](const fs::path& home, const fs::path& csv) {
         const fs::path journal = scratch_ / "empty" / "p.csv.journal";
         fs::create_directories(journal.parent_path());
         leaveJournal(journal.parent_path() / "p.csv", 0);
         return runCli({"--home", home.string(), "recover", journal.string(), "--csv", csv.string()}, scratch_);
       },
       1, "recovered 0 rows, @ left as it was\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path home = freshHome(c.name);
    const fs::path csv = scratch_ / (std::string(c.name) + ".csv");
    std::ofstream(csv, std::ios::binary) << kOldPackage;
    const auto run = c.run(home, csv);
    std::string out = c.out;
    out.replace(out.find('@'), 1, csv.string());
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, out) << run.err;
    EXPECT_EQ(slurp(csv), kOldPackage);
    EXPECT_FALSE(fs::exists(RunJournal::pathFor(csv)));
  }
}

// Recovery writes every whole row it can find, never over the journal, and
// keeps the journal whenever part of it could not be read.
TEST_F(FilesCli, RecoveryKeepsWhatItCouldNotRead) {
  struct Case {
    const char* name;
    int rows;
    std::function<void(std::string& journal)> damage;
    std::vector<std::string> args;  // after "recover JOURNAL"; "@" stands for the case's folder
    int status;
    std::string out;   // "@" as above
    std::string says;  // on standard error
    bool journalKept;
    std::string package;  // the file that holds the rows, "@" as above
    std::size_t packageRows;
  };
  // The head of the 15th record, found by its length line.
  const auto middle = [](std::string& journal) {
    std::size_t at = journal.find("\nR ");
    for (int i = 0; i < 14; ++i) at = journal.find("\nR ", at + 1);
    journal[at + 3] = 'x';
  };
  const Case cases[] = {
      {"one damaged length line in thirty",
       30,
       middle,
       {},
       3,
       "recovered 29 rows package @/p.csv\n",
       "is damaged (",
       true,
       "@/p.csv",
       29},
      {"a name without an extension",
       2,
       nullptr,
       {"--csv", "@/named"},
       0,
       "recovered 2 rows package @/named.csv\n",
       "",
       false,
       "@/named.csv",
       2},
      {"the package is the journal",
       2,
       nullptr,
       {"--csv", "@/p.csv.journal"},
       2,
       "",
       "must be different files",
       true,
       "",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = scratch_ / c.name;
    fs::create_directories(dir);
    const auto replace = [&](std::string text) {
      for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@')) {
        text.replace(at, 1, dir.string());
      }
      return text;
    };
    leaveJournal(dir / "p.csv", c.rows);
    const fs::path journal = RunJournal::pathFor(dir / "p.csv");
    if (c.damage) {
      std::string bytes = slurp(journal);
      c.damage(bytes);
      std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes;
    }
    const std::string before = slurp(journal);
    std::vector<std::string> args{"--home", freshHome(c.name).string(), "recover", journal.string()};
    for (const std::string& a : c.args) args.push_back(replace(a));
    const auto run = runCli(args, scratch_);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, replace(c.out)) << run.err;
    EXPECT_TRUE(has(run.err, c.says)) << run.err;
    EXPECT_EQ(fs::exists(journal), c.journalKept);
    if (c.journalKept) {
      EXPECT_EQ(slurp(journal), before);
    }
    if (!c.package.empty()) {
      EXPECT_EQ(dataRows(replace(c.package)), c.packageRows);
    }
  }
}

// A killed run whose package path is relative and holds a line break:
// recovery from another folder finds the journal and writes the package
// where the run was writing it.
TEST_F(FilesCli, AKilledRunsPathSurvivesAnyByteAndAnyFolder) {
  const sandbox::Corpus& corpus = sandbox_->corpus();
  const fs::path list = listFile({rowOf(good(0)), rowOf(corpus.faultItem(sandbox::Fault::Stall)), rowOf(good(1))});
  const fs::path home = freshHome("killed");
  const fs::path runFolder = scratch_ / "run";
  fs::create_directories(runFolder / "line\nbreak");
  const std::string relative = "line\nbreak/p.csv";
  const std::string program = testing::cliProgram().string();
  const std::vector<std::string> args{program, "--home", home.string(), "download", list.string(), "--csv", relative};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, (scratch_ / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, runFolder.c_str());
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_TRUE(testing::waitFor([&] {
    const std::string err = slurp(scratch_ / "stderr.txt");
    return countOf(err, " 个宝贝 下载完成！") == 2 && countOf(err, " 个宝贝:") == 3;
  })) << slurp(scratch_ / "stderr.txt");
  ::kill(pid, SIGKILL);
  testing::waitExit(pid);

  const fs::path csv = runFolder / relative;
  const auto recovered = runCli({"--home", home.string(), "recover"}, scratch_, nullptr, scratch_);
  EXPECT_EQ(recovered.status, 0) << recovered.err;
  EXPECT_EQ(recovered.out, "recovered 2 rows package " + csv.string() + "\n");
  EXPECT_EQ(dataRows(csv), 2U);
  EXPECT_FALSE(fs::exists(RunJournal::pathFor(csv)));
}

// What an interrupted write left beside the package goes at the next run
// to that path; files that only look alike stay.
TEST_F(FilesCli, LeftoversOfAnInterruptedWriteGoAtTheNextRun) {
  const fs::path list = listFile({rowOf(good(2))});
  const fs::path csv = scratch_ / "p.csv";
  const fs::path ours = scratch_ / ".p.csv.lanshan-Zz09aB";
  const fs::path theirs = scratch_ / ".p.csv.keep";
  std::ofstream(ours) << std::string(1 << 20, 'x');
  std::ofstream(theirs) << "keep";
  const auto run =
      runCli({"--home", home_->path().string(), "download", list.string(), "--csv", csv.string()}, scratch_);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(has(run.err, "删除了上次中断的写入留下的临时文件 1 个，共 1048576 字节")) << run.err;
  EXPECT_FALSE(fs::exists(ours));
  EXPECT_TRUE(fs::exists(theirs));
  EXPECT_EQ(dataRows(csv), 1U);
}

// List lines that give no row are counted and named, and the run is then
// only partly done.
TEST_F(FilesCli, DroppedListLinesAreNamed) {
  // One line each, without its line end.
  const auto line = [](const sandbox::Item& item) {
    std::string text = listFileText({rowOf(item)});
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  };
  const std::string first = line(good(0));
  const std::string second = line(good(1));
  struct Case {
    const char* name;
    std::string text;
    int status;
    std::string says;
    std::string out;  // the start of standard output
  };
  const Case cases[] = {
      {"a short line and an empty id among rows",
       first + "\r\nonly||two\r\n\r\ntitle||||1||http://x\r\n" + second + "\r\n", 3,
       "2 lines of the list file gave no row (a row needs four fields and an item id): lines 2, 4",
       "total 2 succeeded 2 failed 0 dropped 2 package "},
      {"nothing but dropped lines", "a||b\r\nt||||1||u\r\n", 1,
       "gave no row (a row needs four fields and an item id): lines 1, 2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path list = scratch_ / (std::string(c.name) + ".txt");
    std::ofstream(list, std::ios::binary) << c.text;
    const fs::path csv = scratch_ / (std::string(c.name) + ".csv");
    const auto run =
        runCli({"--home", home_->path().string(), "download", list.string(), "--csv", csv.string()}, scratch_);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(has(run.err, c.says)) << run.err;
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
  }
}

// A package that cannot be written at the end says why on lines of its own,
// and its journal stays for recovery.
TEST_F(FilesCli, AFailedWriteSaysWhyOnLinesOfItsOwn) {
  const sandbox::Item stalled = sandbox_->corpus().faultItem(sandbox::Fault::Stall);
  const fs::path list = listFile({rowOf(good(3)), rowOf(stalled)});
  const fs::path csv = scratch_ / "p.csv";
  const fs::path home = freshHome("failed-write");
  testing::Background cli =
      testing::start({"--home", home.string(), "download", list.string(), "--csv", csv.string()}, scratch_);
  ASSERT_TRUE(testing::waitFor([&] {
    const std::string err = cli.errText();
    return countOf(err, " 个宝贝 下载完成！") == 1 && countOf(err, " 个宝贝:") == 2;
  })) << cli.errText();
  // The package's place is taken by a folder that cannot be replaced.
  fs::create_directories(csv / "inside");
  ::kill(cli.pid, SIGINT);
  EXPECT_EQ(testing::waitExit(cli.pid), 1);
  const std::string err = cli.errText();
  EXPECT_FALSE(has(err, "\\x0D")) << err;
  EXPECT_TRUE(has(err, "数据包文件没有写成，已完成的宝贝仍留在列表中：\n  " + csv.string() + "\n  ")) << err;
  EXPECT_TRUE(fs::exists(RunJournal::pathFor(csv)));
}

}  // namespace
}  // namespace lanshan
