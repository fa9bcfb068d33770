/*
 * Checks how the command-line program answers wrong command lines, requests for help and an
 * address with nothing to list, judging each run by its exit status and the text it prints. The
 * tests go through runCli with the fixture's scratch folder, and withHome puts a program folder
 * inside it in front of the arguments where a run needs one. The scratch folder is a fixture
 * member, so each test starts with its own. Refused command lines must leave standard output
 * empty, while help must write there.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "run_cli.h"
#include "support/scratch_folder.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;
using testing::runCli;

class ListCommand : public ::testing::Test {
 protected:
  // Takes a copy, so the case's own args stay as written for the failure message. {"list"} becomes
  // --home <scratch>/home list, with the option ahead of the subcommand.
  std::vector<std::string> withHome(std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", (dir_ / "home").string()});
    return args;
  }

  testing::ScratchFolder dir_{"cli"};
};

TEST_F(ListCommand, WrongCommandLinesAreRefusedWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  // Nothing creates no-folder, so the list file cannot be opened there. That is a failed run with
  // status 1, unlike the command lines refused with status 2.
  const std::string missing = (dir_ / "no-folder" / "list.txt").string();
  const Case cases[] = {
      {{}, 2, "A subcommand is required"},
      {{"fetch"}, 2, "A subcommand is required"},
      {{"--verbose", "list", "--shop", "https://b/"}, 2, "not expected: --verbose"},
      {{"list"}, 2, "Exactly 1 option from [--item,--list,--shop] is required"},
      {{"list", "--item"}, 2, "--item: 1 required"},
      {{"list", "--shop"}, 2, "--shop: 1 required"},
      {{"list", "--item", "http://a/1", "--shop", "https://b/"}, 2, "and 2 were given"},
      {{"list", "--list", "https://a/", "--list", "https://b/"}, 2, "--list: At Most 1 required but received 2"},
      {{"list", "--shop", "  "}, 2, "an address is empty"},
      {{"list", "--shop", "https://b/", "--pages", "12"}, 2, "--pages wants FIRST-LAST"},
      {{"list", "--shop", "https://b/", "extra"}, 2, "not expected: extra"},
      {{"list", "--item", "http://a/1", "--pages", "1-2"}, 2, "--pages excludes --item"},
      {{"list", "--shop", "https://b/", "-o", missing}, 1, "cannot write the list file"},
      {{"list", "--shop", "https://b/", "-o", dir_.path().string()}, 1, "cannot write the list file"},
  };
  for (const Case& c : cases) {
    const auto run = runCli(withHome(c.args), dir_.path());
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(run.status, c.status) << joined << "\n" << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << joined << "\n" << run.err;
    EXPECT_EQ(run.out, "") << joined;
  }
}

TEST_F(ListCommand, HelpNamesTheExitStatusesAndSucceeds) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"list", "--help"}}) {
    const auto run = runCli(args, dir_.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Exit statuses:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  3  part was done"), std::string::npos) << run.out;
  }
}

TEST_F(ListCommand, AnAddressThatYieldsNothingFails) {
  // An item page's host is refused as a shop before any request is made;
  // nothing was listed, which a script must be able to tell.
  const auto run = runCli(withHome({"list", "--shop", "https://item.taobao.com/item.htm?id=1"}), dir_.path());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("  店铺地址不正确，未识别到宝贝！\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "名称\t价格\t宝贝地址\tID\n");
}

}  // namespace
}  // namespace lanshan
