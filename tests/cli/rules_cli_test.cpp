// lanshan-cli rules check over saved pages, and downloads under a rules
// file of the program folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>

#include "itemlist/list_file.h"
#include "pages.h"
#include "rules/rules_file.h"
#include "run_cli.h"
#include "sandbox.h"
#include "support/csv_reader.h"
#include "support/scratch_folder.h"
#include "text/charset.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;
using testing::runCli;

ItemListRow rowOf(const sandbox::Item& item) { return {item.title, item.price, item.address, item.id}; }

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A package's rows by item id, without what differs from run to run
// whatever the rules: the columns that name the package's own picture
// folder and files, and the pid a food item's net content gets by chance.
std::map<std::string, testing::CsvRow> comparableRows(const fs::path& csv) {
  const auto rows = testing::readCsv(slurp(csv));
  EXPECT_TRUE(rows.has_value()) << csv;
  std::map<std::string, testing::CsvRow> byId;
  if (!rows) return byId;
  for (std::size_t i = 3; i < rows->size(); ++i) {
    testing::CsvRow row = (*rows)[i];
    if (row.size() < 48) {
      ADD_FAILURE() << "short row in " << csv;
      continue;
    }
    for (const std::size_t column : {20, 28, 47}) row[column].clear();
    for (const std::size_t column : {21, 31})
      row[column] = std::regex_replace(row[column], std::regex(R"(\b99\d{6}\b)"), "99");
    byId[row[36]] = row;
  }
  return byId;
}

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The shipped rules under another version, and without the later alternatives.
std::string shippedAs(int version, bool laterForms) {
  std::string text(builtInRulesText());
  std::string out;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = std::min(text.find('\n', from), text.size());
    std::string line = text.substr(from, end - from);
    if (line == "version = 3") line = "version = " + std::to_string(version);
    if (laterForms || line.find("# later form") == std::string::npos) out += line + "\n";
    from = end + 1;
  }
  return out;
}

class RulesCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<testing::ScratchFolder>("rules-cli");
    sandbox_ = std::make_unique<sandbox::Sandbox>(sandbox::SandboxOptions{home_->path(), 17, 2, 5});
    ASSERT_TRUE(sandbox_->start());
  }
  static void TearDownTestSuite() {
    sandbox_.reset();
    home_.reset();
  }
  void SetUp() override {
    scratch_ = *home_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(scratch_);
  }
  void TearDown() override { fs::remove_all(home_->path() / "rules"); }

  testing::CliRun run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", home_->path().string()});
    return runCli(args, scratch_);
  }
  // Saves an item's page and its detail-skip answer as the marketplace serves them.
  std::vector<std::string> savePages(const sandbox::Item& item) {
    const fs::path page = scratch_ / (item.id + ".html");
    const fs::path answer = scratch_ / (item.id + ".answer");
    writeFile(page, sandbox::itemPage(sandbox_->corpus(), item));
    writeFile(answer, sandbox::detailSkipAnswer(item));
    return {page.string(), answer.string()};
  }

  static std::unique_ptr<testing::ScratchFolder> home_;
  static std::unique_ptr<sandbox::Sandbox> sandbox_;
  fs::path scratch_;
};

std::unique_ptr<testing::ScratchFolder> RulesCli::home_;
std::unique_ptr<sandbox::Sandbox> RulesCli::sandbox_;

TEST_F(RulesCli, EveryRuleOfEveryFormSaysWhatItFoundAndWhichAlternative) {
  const sandbox::Corpus& corpus = sandbox_->corpus();
  std::vector<std::string> args = {"rules", "check"};
  std::vector<sandbox::Item> items = {corpus.item(0, 0), corpus.item(0, 1), corpus.item(1, 0)};
  for (auto which : {sandbox::LaterForm::TaobaoBareAnswer, sandbox::LaterForm::TaobaoCallbackAnswer,
                     sandbox::LaterForm::TaobaoParenAnswer, sandbox::LaterForm::TmallPage}) {
    items.push_back(corpus.laterFormItem(which));
  }
  for (const auto& item : items) {
    for (const std::string& file : savePages(item)) args.push_back(file);
  }
  const auto result = run(args);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.out.rfind("rules version 3 (内置)\n", 0), 0U) << result.out;

  for (const auto& item : items) {
    const std::string page = (scratch_ / (item.id + ".html")).string();
    const std::size_t at = result.out.find(page + ": " + (item.tmall ? "Tmall" : "Taobao") + " item page\n");
    ASSERT_NE(at, std::string::npos) << item.id << "\n" << result.out;
    const std::string report = result.out.substr(at, result.out.find(".answer:", at) - at);
    EXPECT_NE(report.find("  title (required): alternative "), std::string::npos) << report;
    EXPECT_NE(report.find(gbkToUtf8(item.title)), std::string::npos) << report;
    EXPECT_NE(report.find("  category (required): alternative " + std::string(item.cidInStatsLink ? "1" : "2") + ": " +
                          item.cid + "\n"),
              std::string::npos)
        << report;
    const std::string priceRule = item.tmall ? "tmall_price" : "taobao_price";
    const std::string priceAlternative = item.laterForm ? "2" : "1";
    EXPECT_NE(report.find("  " + priceRule + " (required): alternative " + priceAlternative + ": " + item.price + "\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("missing:"), std::string::npos) << report;
  }
  const sandbox::Item single = corpus.laterFormItem(sandbox::LaterForm::TaobaoParenAnswer);
  EXPECT_NE(result.out.find(single.id + ".answer: detail-skip answer\n  taobao_stock (required): alternative 4: " +
                            std::to_string(single.stock) + "\n"),
            std::string::npos)
      << result.out;
}

TEST_F(RulesCli, ARulesFileWithoutTheLaterFormsMissesTheirValues) {
  const sandbox::Item later = sandbox_->corpus().laterFormItem(sandbox::LaterForm::TaobaoBareAnswer);
  const std::string page = savePages(later).front();
  const fs::path rules = scratch_ / "first-forms.toml";
  writeFile(rules, shippedAs(5, false));
  const auto result = run({"rules", "check", "--rules", rules.string(), page});
  EXPECT_EQ(result.status, 3) << result.out << result.err;
  EXPECT_NE(result.out.find("rules version 5 (" + rules.string() + ")\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  taobao_price (required): nothing found\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  missing: 价格, 销售属性组合\n"), std::string::npos) << result.out;

  // A file that does not parse is named with its fault, and nothing is checked.
  writeFile(rules, "version = 5\n[title\n");
  const auto broken = run({"rules", "check", "--rules", rules.string(), page});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find(rules.string() + ":2:"), std::string::npos) << broken.err;
}

TEST_F(RulesCli, APackageIsTheSameUnderAnExplicitCopyOfTheShippedRules) {
  const sandbox::Corpus& corpus = sandbox_->corpus();
  std::vector<ItemListRow> rows;
  for (int shop = 0; shop < 2; ++shop) {
    for (const auto& item : corpus.items(shop)) rows.push_back(rowOf(item));
  }
  const fs::path list = scratch_ / "list.txt";
  ASSERT_TRUE(writeListFile(list, rows));
  const auto download = [&](const std::string& name) {
    const fs::path csv = scratch_ / (name + ".csv");
    const auto result = run({"download", list.string(), "--csv", csv.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    return result;
  };
  const auto plain = download("built-in");
  EXPECT_NE(plain.err.find("  提取规则：第 3 版（内置）\n"), std::string::npos) << plain.err;
  writeFile(rulesFilePath(home_->path()), shippedAs(7, true));
  const auto copied = download("copy");
  EXPECT_NE(copied.err.find("  提取规则：第 7 版（" + rulesFilePath(home_->path()).string() + "）\n"),
            std::string::npos)
      << copied.err;
  const auto builtIn = comparableRows(scratch_ / "built-in.csv");
  EXPECT_EQ(builtIn.size(), rows.size());
  EXPECT_TRUE(builtIn == comparableRows(scratch_ / "copy.csv"));
  // A refused file is named on the log and the built-in rules do the run.
  writeFile(rulesFilePath(home_->path()), shippedAs(1, true));
  const auto refused = download("refused");
  EXPECT_NE(refused.err.find("  提取规则文件未采用，仍用内置规则：" + rulesFilePath(home_->path()).string()),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("  提取规则：第 3 版（内置）\n"), std::string::npos) << refused.err;
  EXPECT_TRUE(builtIn == comparableRows(scratch_ / "refused.csv"));
}

}  // namespace
}  // namespace lanshan
