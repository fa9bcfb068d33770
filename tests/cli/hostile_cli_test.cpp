// lanshan-cli against a hostile program folder and hostile arguments: a
// rules file nested without end, FIFOs and folders where the copy history
// and the options file belong, the program's own files named as outputs,
// journals that point elsewhere or number their rows past any sense, and
// dates and fields that are not what they claim. Each case says how the
// command ends, what its files are afterwards, and that it never waits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "itemlist/list_file.h"
#include "options/options_file.h"
#include "options/seller_options.h"
#include "package/copy_history.h"
#include "package/journal.h"
#include "rules/extraction_rules.h"
#include "rules/rules_file.h"
#include "run_cli.h"
#include "sandbox.h"
#include "support/scratch_folder.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::slurp;

using testing::rowOf;
using testing::writeFile;

// Every regular file under a folder, with its bytes.
std::map<fs::path, std::string> filesUnder(const fs::path& folder) {
  // Keyed by path, so two snapshots compare equal whatever order the folder was walked in, and a
  // file that is new, gone or changed makes them differ.
  std::map<fs::path, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // is_regular_file() follows links, so a link to a file has to be ruled out separately. FIFOs
    // fail the first test and are not opened, which matters because reading one could wait for a
    // writer.
    if (entry.is_regular_file() && !entry.is_symlink()) files[entry.path()] = slurp(entry.path());
  }
  return files;
}

// A journal as a killed run leaves it, its head naming `package`, with one
// row ("r0", "r1", ...) for each record number given.
void writeJournal(const fs::path& journal, const fs::path& package, const std::vector<std::uint64_t>& numbers) {
  // The head can name a package other than the one beside the journal, which is how the cases
  // build a journal that points elsewhere.
  std::string bytes = journalHead(package, PackageFormat::TA5);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // Rows are named by their position, not by their record number: numbers {1, 2} give r0 and r1.
    // Once recovered, the |*| marks have become quotes, so the second row reads "r1",1 in the
    // package.
    const std::string row = "|*|r" + std::to_string(i) + "|*|,1\r\n";
    // The record head is built from the number and the very row that follows it, so a record is
    // whole in itself even when its number makes no sense.
    bytes += journalRecordHead(numbers[i], row) + row;
  }
  writeFile(journal, bytes);
}

// Asks by stat and does not open the path, so the check itself cannot wait on a FIFO. A missing
// path gives false, and a link to a FIFO counts as one.
bool isFifo(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// One marketplace serves the whole suite, while the program folder is made anew for each case, so
// what one case does to its options, history or marker does not reach the next.
class HostileCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder comes first because the marketplace is set up inside it.
    root_ = std::make_unique<testing::ScratchFolder>("hostile-cli");
    sandbox_ = std::make_unique<sandbox::Sandbox>(sandbox::SandboxOptions{*root_ / "market", 21, 1, 4});
    ASSERT_TRUE(sandbox_->start());
  }
  static void TearDownTestSuite() {
    // Reverse order of the set-up: the marketplace is let go while the folder it was given still
    // exists.
    sandbox_.reset();
    root_.reset();
  }

  // A program folder with the marketplace's services and the default options.
  static fs::path programFolder(const fs::path& dir) {
    const fs::path home = dir / "home";
    fs::create_directories(home / "options");
    // These settings come from the marketplace's own folder and lead the program to it. copy_file
    // throws if the target is already there, so `dir` must be fresh on each call.
    fs::copy_file(*root_ / "market" / "options" / "services.ini", home / "options" / "services.ini");
    // EXPECT and not ASSERT, here and in the other helpers that return a value: ASSERT needs a
    // function that returns void.
    EXPECT_TRUE(ensureOptionsFile(home));
    return home;
  }
  static std::string listOfOne(const fs::path& dir) {
    const fs::path file = dir / "list.txt";
    // The list holds the same single item each time, so a case that downloads differs from the
    // others only in what its `prepare` set up.
    EXPECT_TRUE(writeListFile(file, {rowOf(sandbox_->corpus().item(0, 0))}));
    return file.string();
  }

  // Held by pointer so that they are built in SetUpTestSuite and released in TearDownTestSuite,
  // not at static initialisation and exit.
  static std::unique_ptr<testing::ScratchFolder> root_;
  static std::unique_ptr<sandbox::Sandbox> sandbox_;
};

std::unique_ptr<testing::ScratchFolder> HostileCli::root_;
std::unique_ptr<sandbox::Sandbox> HostileCli::sandbox_;

// One row of the table below. `prepare` runs before the program folder is recorded and the command
// started, `after` once the command has ended. The defaults let a case leave off the trailing
// members it has no use for.
struct Case {
  const char* name;
  // Prepares the program folder `home` and the case's folder `dir`, and
  // gives the command's arguments after "--home HOME".
  std::function<std::vector<std::string>(const fs::path& home, const fs::path& dir)> prepare;
  int status;
  // Each entry must occur somewhere in the text; their order and what stands between them are not
  // checked.
  std::vector<std::string> says = {};   // on standard error
  std::vector<std::string> never = {};  // not on standard error
  // The files afterwards; a refused command (status 2) also leaves every
  // file of the program folder as it was.
  std::function<void(const fs::path& home, const fs::path& dir)> after = [](const fs::path&, const fs::path&) {};
};

// All cases go through the loop at the end: make a program folder, prepare it, record its files,
// run the command with a time limit, then check status, messages and files.
TEST_F(HostileCli, EveryCaseEndsAsItShouldAndLeavesItsFilesSound) {
  // Starts from default SellerOptions and saves them with the one change, so anything a case adds
  // to the options file by hand has to come after this call.
  const auto seller = [](const fs::path& home, auto change) {
    SellerOptions options;
    change(options);
    ASSERT_TRUE(saveSellerOptions(home, options).ok);
  };
  // Takes the built-in rules and adds one key, so the depth of that key is what the refusal is
  // about.
  const auto deepRules = [](const fs::path& home) {
    std::string text(builtInRulesText());
    // 13 is the length of the text searched for: eleven characters and two line ends. If the
    // built-in rules move to another version, find() gives npos and replace() throws, so this line
    // must change along with them.
    text.replace(text.find("\nversion = 4\n"), 13, "\nversion = 5\n");
    std::string deep = "zz";
    // The key ends up with 100001 parts, "zz" and 100000 times "a", against the 32 levels named in
    // the message.
    for (int i = 0; i < 100000; ++i) deep += ".a";
    writeFile(rulesFilePath(home), text + deep + " = 1\n");
  };
  const auto noPackage = [](const char* name) {
    // `name` is captured by value because the returned check runs long after this call is over.
    // The pointer stays good since it is given a string literal.
    return [name](const fs::path&, const fs::path& dir) { EXPECT_FALSE(fs::exists(dir / name)); };
  };
  // Fits cases whose package is p.csv in the case's folder, as the journal is looked for under
  // that name.
  const auto noRunLeft = [](const fs::path& home, const fs::path& dir) {
    EXPECT_FALSE(fs::exists(journalMarkerPath(home)));
    EXPECT_FALSE(fs::exists(dir / "p.csv.journal"));
  };
  // Declared out here because both `prepare` and `after` of the formula case need them. In each,
  // the sign that starts the formula comes second, behind a control character, so a look at the
  // first character alone for "=" or "@" would miss it.
  const std::string tab = "\t=1+1";
  const std::string cr = "\r@SUM(A1)";

  // The lambdas capture the helpers and strings above by reference, which holds because the table
  // is used up within this test. The three malformed dates near its end are ten characters long,
  // just like YYYY-MM-DD, so a check of the length alone would let them through.
  const Case cases[] = {
      // A rules file nested without end is refused like any faulty one;
      // the built-in rules do the work.
      {"a rules file nested 100000 levels deep",
       [&](const fs::path& home, const fs::path& dir) {
         deepRules(home);
         return std::vector<std::string>{"download", listOfOne(dir), "--csv", (dir / "p.csv").string()};
       },
       0,
       {"提取规则文件未采用，仍用内置规则", "键或表头超过 32 层"},
       {},
       [&](const fs::path& home, const fs::path& dir) {
         EXPECT_TRUE(fs::exists(dir / "p.csv"));
         noRunLeft(home, dir);
       }},
      {"rules check with a rules file nested deep",
       [&](const fs::path& home, const fs::path& dir) {
         // The same rules file as in the case before, but here it is named with --rules and is the
         // thing being checked, so its refusal ends the command with 1 where the download fell
         // back and ended with 0.
         deepRules(home);
         writeFile(dir / "page.html", "<title>x</title>");
         return std::vector<std::string>{"rules", "check", (dir / "page.html").string(), "--rules",
                                         rulesFilePath(home).string()};
       },
       1,
       {"键或表头超过 32 层"}},
      // A FIFO or a folder where the copy history belongs: one line, and
      // the run goes on without the history.
      {"a FIFO at the copy history while skipping copied items",
       [&](const fs::path& home, const fs::path& dir) {
         // Skipping copied items gives the run a reason to look into the history. A plain blocking
         // open of the FIFO for reading would wait for a writer that does not come, until the time
         // limit.
         seller(home, [](SellerOptions& o) { o.history.skip = CopiedItemSkip::Always; });
         EXPECT_EQ(::mkfifo(copyHistoryPath(home).c_str(), 0600), 0);
         return std::vector<std::string>{"download", listOfOne(dir), "--csv", (dir / "p.csv").string()};
       },
       0,
       {"复制记录无法使用，本次采集不查也不记复制记录", "copy_history.db is a FIFO, not a database file"},
       {},
       [&](const fs::path& home, const fs::path& dir) {
         EXPECT_TRUE(fs::exists(dir / "p.csv"));
         // Still a FIFO: the run neither removed it nor put a database in its place.
         EXPECT_TRUE(isFifo(copyHistoryPath(home)));
         noRunLeft(home, dir);
       }},
      {"history of a FIFO",
       [](const fs::path& home, const fs::path&) {
         EXPECT_EQ(::mkfifo(copyHistoryPath(home).c_str(), 0600), 0);
         return std::vector<std::string>{"history"};
       },
       1,
       {"is a FIFO, not a database file"}},
      {"history of a folder",
       [](const fs::path& home, const fs::path&) {
         fs::create_directory(copyHistoryPath(home));
         return std::vector<std::string>{"history"};
       },
       1,
       {"is a folder, not a database file"},
       {"disk I/O error"}},
      // The program's own files are never an output.
      {"download into the options file",
       [&](const fs::path& home, const fs::path& dir) {
         return std::vector<std::string>{"download", listOfOne(dir), "--csv",
                                         (home / "options" / "options.ini").string()};
       },
       2,
       {"--csv names the options file"}},
      {"download into the copy history",
       [&](const fs::path& home, const fs::path& dir) {
         // Records one copy first, so there is a real history whose bytes the comparison after a
         // refusal can protect.
         EXPECT_TRUE(recordCopies(copyHistoryPath(home), {{"1", "", "t", "1.00", dir / "old.csv", 1}}).ok);
         return std::vector<std::string>{"download", listOfOne(dir), "--csv", copyHistoryPath(home).string()};
       },
       2,
       {"--csv names the copy history"}},
      {"download into the unfinished-run marker",
       [&](const fs::path& home, const fs::path& dir) {
         // No marker exists at this point, so the refusal has to go by the path and not by what
         // lies there.
         return std::vector<std::string>{"download", listOfOne(dir), "--csv", journalMarkerPath(home).string()};
       },
       2,
       {"--csv names the unfinished-run marker"},
       {},
       [](const fs::path& home, const fs::path&) { EXPECT_FALSE(fs::exists(journalMarkerPath(home))); }},
      {"the remaining list into the service settings",
       [&](const fs::path& home, const fs::path& dir) {
         // --csv is a proper path and --remaining is the one at fault. That no p.csv appears shows
         // both outputs are checked before the package is written.
         return std::vector<std::string>{"download",    listOfOne(dir),
                                         "--csv",       (dir / "p.csv").string(),
                                         "--remaining", (home / "options" / "services.ini").string()};
       },
       2,
       {"--remaining names the service settings"},
       {},
       noPackage("p.csv")},
      {"recover into the service settings",
       [](const fs::path& home, const fs::path& dir) {
         // The journal is whole and names the package beside it, which leaves the --csv target as
         // the reason for refusal. It must outlast that refusal, since the rows are in no package
         // yet.
         writeJournal(dir / "p.csv.journal", dir / "p.csv", {1});
         return std::vector<std::string>{"recover", (dir / "p.csv.journal").string(), "--csv",
                                         (home / "options" / "services.ini").string()};
       },
       2,
       {"the service settings"},
       {},
       [](const fs::path&, const fs::path& dir) { EXPECT_TRUE(fs::exists(dir / "p.csv.journal")); }},
      {"history into the copy history's log",
       [](const fs::path& home, const fs::path&) {
         // The suffix is appended to the file name as text; joining with "/" would name something
         // inside the database path instead.
         return std::vector<std::string>{"history", "--csv", copyHistoryPath(home).string() + "-wal"};
       },
       2,
       {"--csv names the copy history's log"},
       {},
       [](const fs::path& home, const fs::path&) {
         EXPECT_FALSE(fs::exists(copyHistoryPath(home).string() + "-wal"));
       }},
      {"history into the options file through a link",
       [](const fs::path& home, const fs::path& dir) {
         // The link has a harmless name outside the program folder, so it is caught only if the
         // path is followed to the file it leads to.
         fs::create_symlink(home / "options" / "options.ini", dir / "link.csv");
         return std::vector<std::string>{"history", "--csv", (dir / "link.csv").string()};
       },
       2,
       {"--csv names the options file"}},
      // A journal is taken at its word only about the package beside it.
      {"a journal whose head names the options file",
       [](const fs::path& home, const fs::path& dir) {
         // No --csv is given, so the target could come only from the head.
         writeJournal(dir / "p.csv.journal", home / "options" / "options.ini", {1, 2});
         return std::vector<std::string>{"recover", (dir / "p.csv.journal").string()};
       },
       2,
       {"(--csv PATH)"},
       {},
       [](const fs::path&, const fs::path& dir) { EXPECT_TRUE(fs::exists(dir / "p.csv.journal")); }},
      {"a journal whose head names an unrelated file",
       [](const fs::path&, const fs::path& dir) {
         writeFile(dir / "notes.txt", "the seller's notes");
         writeJournal(dir / "p.csv.journal", dir / "notes.txt", {1, 2});
         return std::vector<std::string>{"recover", (dir / "p.csv.journal").string()};
       },
       2,
       {"which is not the file beside it"},
       {},
       [](const fs::path&, const fs::path& dir) {
         EXPECT_EQ(slurp(dir / "notes.txt"), "the seller's notes");
         EXPECT_TRUE(fs::exists(dir / "p.csv.journal"));
         // Nor does recovery fall back to the neighbouring name by itself; the choice is left to
         // --csv.
         EXPECT_FALSE(fs::exists(dir / "p.csv"));
       }},
      {"a journal beside its package",
       [](const fs::path&, const fs::path& dir) {
         writeJournal(dir / "p.csv.journal", dir / "p.csv", {1, 2});
         return std::vector<std::string>{"recover", (dir / "p.csv.journal").string()};
       },
       0,
       {},
       {},
       [](const fs::path&, const fs::path& dir) {
         EXPECT_NE(slurp(dir / "p.csv").find("\"r1\",1"), std::string::npos);
         EXPECT_FALSE(fs::exists(dir / "p.csv.journal"));
       }},
      // Record numbers 1, 2^64-1, 1, 2: the made-up number and the copy
      // after it are damage; rows 1 and 2 are written, nothing is missing.
      {"journal numbers that wrap",
       [](const fs::path&, const fs::path& dir) {
         // ~0 is 18446744073709551615, and one more wraps to 0. The digits in the `never` list are
         // that number without its last three, so a count slightly below 2^64 is caught as well.
         writeJournal(dir / "p.csv.journal", dir / "p.csv", {1, ~std::uint64_t{0}, 1, 2});
         return std::vector<std::string>{"recover", (dir / "p.csv.journal").string()};
       },
       3,
       {"could not be read"},
       {"rows are missing", "18446744073709551"},
       [](const fs::path&, const fs::path& dir) {
         const std::string package = slurp(dir / "p.csv");
         // By position r0 has number 1, r1 the made-up one, r2 the repeated 1 and r3 number 2;
         // hence r0 and r3 are kept, r1 and r2 are not.
         EXPECT_NE(package.find("\"r0\",1"), std::string::npos);
         EXPECT_NE(package.find("\"r3\",1"), std::string::npos);
         EXPECT_EQ(package.find("\"r1\""), std::string::npos);
         EXPECT_EQ(package.find("\"r2\""), std::string::npos);
         EXPECT_TRUE(fs::exists(dir / "p.csv.journal"));
       }},
      // An options file that cannot be read leaves the seller's rules
      // unknown: the run does not start on the defaults.
      {"an options file past 1 MB",
       [&](const fs::path& home, const fs::path& dir) {
         seller(home, [](SellerOptions& o) { o.price.enabled = true; });
         // The 1048576 semicolons alone would just reach the limit; the options saved before them
         // take the file past it. Appending keeps those settings in place, and the unnamed stream
         // is closed at the end of the statement, before the command starts.
         std::ofstream(home / "options" / "options.ini", std::ios::app) << std::string(1 << 20, ';');
         return std::vector<std::string>{"download", listOfOne(dir), "--csv", (dir / "p.csv").string()};
       },
       1,
       {"options.ini is larger than 1048576 bytes", "cannot be known"},
       {},
       [&](const fs::path& home, const fs::path& dir) {
         EXPECT_FALSE(fs::exists(dir / "p.csv"));
         noRunLeft(home, dir);
       }},
      {"a FIFO at the options file",
       [&](const fs::path& home, const fs::path& dir) {
         // programFolder() has already made this file, and mkfifo fails on a path that exists.
         fs::remove(home / "options" / "options.ini");
         EXPECT_EQ(::mkfifo((home / "options" / "options.ini").c_str(), 0600), 0);
         return std::vector<std::string>{"download", listOfOne(dir), "--csv", (dir / "p.csv").string()};
       },
       1,
       {"options.ini is a folder or a special file", "cannot be known"},
       {},
       [&](const fs::path& home, const fs::path& dir) {
         EXPECT_FALSE(fs::exists(dir / "p.csv"));
         noRunLeft(home, dir);
       }},
      // A word list that is not read is named as refused, not as a line.
      {"a folder at the banned words",
       [&](const fs::path& home, const fs::path& dir) {
         seller(home, [](SellerOptions& o) { o.title.enabled = true; });
         fs::create_directory(home / kBannedWordsFile);
         return std::vector<std::string>{"download", listOfOne(dir), "--csv", (dir / "p.csv").string()};
       },
       0,
       {"标题词表文件未采用，其中的词本次不用：", "banned_words.txt is a folder or a special file"},
       {"标题词表有一行没有用上"},
       [](const fs::path&, const fs::path& dir) { EXPECT_TRUE(fs::exists(dir / "p.csv")); }},
      // A package folder that is missing is made.
      {"a package folder that is missing",
       [&](const fs::path&, const fs::path& dir) {
         // Two levels are missing, so making just the last folder would not be enough.
         return std::vector<std::string>{"download", listOfOne(dir), "--csv",
                                         (dir / "new" / "deeper" / "p.csv").string()};
       },
       0,
       {},
       {},
       [](const fs::path&, const fs::path& dir) { EXPECT_TRUE(fs::exists(dir / "new" / "deeper" / "p.csv")); }},
      // Fields a spreadsheet would run as formulas, a tab or CR before them too.
      {"history fields that start a formula",
       [&](const fs::path& home, const fs::path& dir) {
         // The second record also has "-1" as its price, a field that starts with a minus sign and
         // has no control character before it.
         EXPECT_TRUE(recordCopies(copyHistoryPath(home),
                                  {{"1", "", tab, "1.00", dir / "a.csv", 1}, {"2", "", cr, "-1", dir / "b.csv", 2}})
                         .ok);
         return std::vector<std::string>{"history", "--csv", (dir / "history.csv").string()};
       },
       0,
       {},
       {},
       [&](const fs::path&, const fs::path& dir) {
         const std::string file = slurp(dir / "history.csv");
         // The apostrophe belongs inside the quotes and ahead of the tab or CR, so that it is the
         // first character of the field.
         EXPECT_NE(file.find("\"'" + tab + "\""), std::string::npos) << file;
         EXPECT_NE(file.find("\"'" + cr + "\""), std::string::npos) << file;
         EXPECT_NE(file.find("\"'-1\""), std::string::npos) << file;
       }},
      // Only the documented form of a date.
      {"a date with a blank before it",
       [](const fs::path&, const fs::path&) { return std::vector<std::string>{"history", "--since", " 2026-1-01"}; },
       2,
       {"--since takes a date as YYYY-MM-DD"}},
      {"a date with a one-digit month",
       [](const fs::path&, const fs::path&) { return std::vector<std::string>{"history", "--since", "2026-1-011"}; },
       2,
       {"--since takes a date as YYYY-MM-DD"}},
      {"a date with a sign",
       [](const fs::path&, const fs::path&) { return std::vector<std::string>{"history", "--since", "2026-+1-01"}; },
       2,
       {"--since takes a date as YYYY-MM-DD"}},
      {"a date in the documented form",
       [](const fs::path&, const fs::path&) { return std::vector<std::string>{"history", "--since", "2026-01-01"}; },
       0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Numbered folders keep the cases apart without putting their long names into paths.
    const fs::path dir = *root_ / ("case" + std::to_string(++n));
    fs::create_directories(dir);
    const fs::path home = programFolder(dir);
    std::vector<std::string> args = c.prepare(home, dir);
    // Taken after `prepare`, so that the files a case planted count as the state to keep, and
    // before the start, so that nothing the command does slips into it.
    const auto before = filesUnder(home);
    args.insert(args.begin(), {"--home", home.string()});
    const testing::Background cli = testing::start(args, dir);
    // The command runs in the background so that this wait can have a limit: a hang becomes a
    // failed test instead of a stuck one.
    const int status = testing::waitExitWithin(cli.pid, 60s);
    const std::string err = cli.errText();
    // ASSERT ends the test here, because the checks below read files that a command still running
    // could be changing.
    ASSERT_NE(status, testing::kStillWaiting) << "still waiting after 60 s\n" << err;
    EXPECT_EQ(status, c.status) << err;
    for (const std::string& line : c.says) EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
    for (const std::string& line : c.never) EXPECT_EQ(err.find(line), std::string::npos) << line << "\n" << err;
    // Other endings may rightly change the program folder, so only a refusal is held to this. It
    // covers `home` alone; what lies in `dir`, such as a journal, is left to `after`.
    if (c.status == 2) {
      EXPECT_EQ(filesUnder(home), before);
    }
    c.after(home, dir);
  }
}

}  // namespace
}  // namespace lanshan
