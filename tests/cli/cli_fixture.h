#pragma once
// The fixture of the command-line suites that run lanshan-cli against the
// sandbox marketplace: the marketplace started once per suite in a scratch
// folder that is also a program folder reaching it, a scratch folder per
// case, the program run with a program folder, program folders of their
// own, and list files.
//
// A suite derives from CliSuite<Itself> and says which marketplace it
// wants in a `static constexpr CliMarket kMarket`. Each suite has its own
// marketplace (the members are per suite), started and stopped on the test
// program's main thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "itemlist/item_list.h"
#include "itemlist/list_file.h"
#include "run_cli.h"
#include "sandbox.h"
#include "support/scratch_folder.h"

namespace lanshan::testing {

// The marketplace a suite runs against: its scratch folder's purpose,
// the corpus' seed and size.
struct CliMarket {
  const char* purpose;
  std::uint64_t seed;
  int shops;
  int itemsPerShop;
};

inline ItemListRow rowOf(const sandbox::Item& item) { return {item.title, item.price, item.address, item.id}; }

template <typename Suite>
class CliSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<ScratchFolder>(Suite::kMarket.purpose);
    sandbox_ = std::make_unique<sandbox::Sandbox>(
        sandbox::SandboxOptions{home_->path(), Suite::kMarket.seed, Suite::kMarket.shops, Suite::kMarket.itemsPerShop});
    ASSERT_TRUE(sandbox_->start());
  }
  static void TearDownTestSuite() {
    sandbox_.reset();
    home_.reset();
  }
  void SetUp() override {
    scratch_ = *home_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(scratch_);
  }

  // The program with `home` as its program folder (the marketplace's own
  // when empty); its output streams are kept in the case's scratch folder.
  CliRun run(std::vector<std::string> args, const std::filesystem::path& home = {}) {
    args.insert(args.begin(), {"--home", (home.empty() ? home_->path() : home).string()});
    return runCli(args, scratch_);
  }
  // A program folder of its own in the case's scratch folder that reaches
  // the marketplace (its services.ini), with nothing else in it.
  std::filesystem::path newProgramFolder(const std::string& name) {
    const std::filesystem::path home = scratch_ / name;
    std::filesystem::create_directories(home / "options");
    std::filesystem::copy_file(home_->path() / "options" / "services.ini", home / "options" / "services.ini");
    return home;
  }
  std::filesystem::path listFile(const std::vector<ItemListRow>& rows, const std::string& name = "list.txt") {
    const std::filesystem::path file = scratch_ / name;
    EXPECT_TRUE(writeListFile(file, rows));
    return file;
  }

  static inline std::unique_ptr<ScratchFolder> home_;
  static inline std::unique_ptr<sandbox::Sandbox> sandbox_;
  std::filesystem::path scratch_;
};

}  // namespace lanshan::testing
