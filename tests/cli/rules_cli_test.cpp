// lanshan-cli rules check over saved pages, and downloads under a rules
// file of the program folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>

#include "cli_fixture.h"
#include "itemlist/list_file.h"
#include "pages.h"
#include "rules/rules_file.h"
#include "run_cli.h"
#include "sandbox.h"
#include "support/csv_reader.h"
#include "support/scratch_folder.h"
#include "text/charset.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;
using testing::runCli;

using testing::rowOf;

using testing::slurp;
using testing::writeFile;

// A package's rows by item id, without what differs from run to run
// whatever the rules: the columns that name the package's own picture
// folder and files, and the pid a food item's net content gets by chance.
std::map<std::string, testing::CsvRow> comparableRows(const fs::path& csv) {
  const auto rows = testing::readCsv(slurp(csv));
  // An ASSERT cannot be used in a function that returns a value, so an unreadable file is recorded
  // as a failure and gives an empty map.
  EXPECT_TRUE(rows.has_value()) << csv;
  std::map<std::string, testing::CsvRow> byId;
  if (!rows) return byId;
  // The first three rows are not items.
  for (std::size_t i = 3; i < rows->size(); ++i) {
    testing::CsvRow row = (*rows)[i];
    // Column 47 is the highest one touched below, so a row needs at least 48 fields before it is
    // indexed.
    if (row.size() < 48) {
      ADD_FAILURE() << "short row in " << csv;
      continue;
    }
    for (const std::size_t column : {20, 28, 47}) row[column].clear();
    // Only the random part of the pid is dropped, so the rest of the column is still compared:
    // 1627207:99123456 becomes 1627207:99. The word boundaries leave longer numbers such as
    // 991234567 alone.
    for (const std::size_t column : {21, 31})
      row[column] = std::regex_replace(row[column], std::regex(R"(\b99\d{6}\b)"), "99");
    // A repeated id overwrites the earlier row, so the map's size also tells whether an item was
    // lost or doubled.
    byId[row[36]] = row;
  }
  return byId;
}

// The shipped rules under another version, and without the later alternatives.
std::string shippedAs(int version, bool laterForms) {
  // Works line by line on a copy of the built-in text. An alternative is left out when its own
  // line carries the "# later form" mark, so that mark has to stay on the same line as the
  // pattern.
  std::string text(builtInRulesText());
  std::string out;
  std::size_t from = 0;
  while (from < text.size()) {
    // On a last line without a line end find gives npos; min turns it into the text's size, and
    // from then passes the end and stops the loop.
    const std::size_t end = std::min(text.find('\n', from), text.size());
    std::string line = text.substr(from, end - from);
    // The whole line must match. When the shipped version changes, this text has to change with
    // it, or the copy keeps the shipped number; the reports expected below name version 4 too.
    if (line == "version = 4") line = "version = " + std::to_string(version);
    if (laterForms || line.find("# later form") == std::string::npos) out += line + "\n";
    from = end + 1;
  }
  return out;
}

class RulesCli : public testing::CliSuite<RulesCli> {
 public:
  static constexpr testing::CliMarket kMarket{"rules-cli", 17, 2, 5};

 protected:
  // The program folder outlives a single test, so a rules file left in it would govern the runs of
  // the next one. Removing a folder that is not there is no error.
  void TearDown() override { fs::remove_all(home_->path() / "rules"); }

  // Saves an item's page and its detail-skip answer as the marketplace serves them.
  std::vector<std::string> savePages(const sandbox::Item& item) {
    // Files are named by item id, and the page comes first in the result, the answer second. Tests
    // rely on that order, both to cut the report at the answer and to take the page alone with
    // front().
    const fs::path page = scratch_ / (item.id + ".html");
    const fs::path answer = scratch_ / (item.id + ".answer");
    writeFile(page, sandbox::itemPage(sandbox_->corpus(), item));
    writeFile(answer, sandbox::detailSkipAnswer(item));
    return {page.string(), answer.string()};
  }
};

TEST_F(RulesCli, EveryRuleOfEveryFormSaysWhatItFoundAndWhichAlternative) {
  const sandbox::Corpus& corpus = sandbox_->corpus();
  std::vector<std::string> args = {"rules", "check"};
  // Ordinary items from both shops, then one item for each later form, so first and later
  // alternatives are met in a single run.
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
  // rfind from position 0 can only match at the very start, so this asks that the version line
  // comes first.
  EXPECT_EQ(result.out.rfind("rules version 4 (内置)\n", 0), 0U) << result.out;

  for (const auto& item : items) {
    const std::string page = (scratch_ / (item.id + ".html")).string();
    const std::size_t at = result.out.find(page + ": " + (item.tmall ? "Tmall" : "Taobao") + " item page\n");
    ASSERT_NE(at, std::string::npos) << item.id << "\n" << result.out;
    // The page's report runs up to the next ".answer:", which belongs to the same item because
    // savePages hands over page and answer in turn. A value found further down for another item
    // can therefore not satisfy the checks.
    const std::string report = result.out.substr(at, result.out.find(".answer:", at) - at);
    EXPECT_NE(report.find("  title (required): alternative "), std::string::npos) << report;
    EXPECT_NE(report.find(gbkToUtf8(item.title)), std::string::npos) << report;
    // The category's alternative depends on where the page holds the id, not on whether the page
    // is of a later form: 1 for the stats link, 2 otherwise.
    EXPECT_NE(report.find("  category (required): alternative " + std::string(item.cidInStatsLink ? "1" : "2") + ": " +
                          item.cid + "\n"),
              std::string::npos)
        << report;
    const std::string priceRule = item.tmall ? "tmall_price" : "taobao_price";
    // Price and gallery share this number: on a later form both are expected from their second
    // alternative.
    const std::string priceAlternative = item.laterForm ? "2" : "1";
    EXPECT_NE(report.find("  " + priceRule + " (required): alternative " + priceAlternative + ": " + item.price + "\n"),
              std::string::npos)
        << report;
    // The gallery of a later page through its later alternative; so are a
    // later Tmall page's sales-value pictures, which only its picture map holds.
    const std::string galleryRule = item.tmall ? "tmall_gallery" : "taobao_gallery";
    // A rule with many findings prints their count and then the first one, as in "5: <address>"
    // for five pictures.
    EXPECT_NE(report.find("  " + galleryRule + " (required): alternative " + priceAlternative + ": " +
                          std::to_string(item.pictures.size()) + ": " + item.pictures.front().address + "\n"),
              std::string::npos)
        << report;
    // Pictures of sales values are optional. An item without a swatch must give "nothing found",
    // and that must not count as missing.
    const bool swatches = std::any_of(item.salesValues.begin(), item.salesValues.end(),
                                      [](const sandbox::SalesValue& value) { return value.swatch.has_value(); });
    // A later Taobao page still has its swatches where the first alternative reads them; only the
    // later Tmall page needs the second.
    const std::string swatchAlternative = item.laterForm && item.tmall ? "2" : "1";
    EXPECT_NE(report.find(swatches ? "  sales_property_pictures: alternative " + swatchAlternative + ": "
                                   : "  sales_property_pictures: nothing found\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("missing:"), std::string::npos) << report;
  }
  // The stock is read from the answer file and not the page, so it is looked up in the whole
  // output under the item's own file name.
  const sandbox::Item single = corpus.laterFormItem(sandbox::LaterForm::TaobaoParenAnswer);
  EXPECT_NE(result.out.find(single.id + ".answer: detail-skip answer\n  taobao_stock (required): alternative 7: " +
                            std::to_string(single.stock) + "\n"),
            std::string::npos)
      << result.out;
}

// Listing pages and description answers: each is told apart from item pages
// and detail-skip answers, and its own rules say what they found.
TEST_F(RulesCli, ListingPagesAndDescriptionAnswersSayWhatTheirRulesFound) {
  const sandbox::Corpus& corpus = sandbox_->corpus();
  const sandbox::Item taobao = corpus.item(0, 0);
  const sandbox::Item tmall = corpus.item(1, 0);
  // A copy, so that switching the listing form leaves the corpus's shop as it is for the other
  // cases.
  sandbox::Shop secondForm = corpus.shops()[0];
  secondForm.secondListingForm = true;
  const sandbox::Item firstListed = corpus.item(0, 0);
  // The first page lists no more than one page's worth: a shop of 30 items at 20 a page would give
  // "20: ", one of 5 items "5: ".
  const std::string listed =
      std::to_string(std::min(corpus.shops()[0].itemCount, corpus.shops()[0].itemsPerPage)) + ": ";
  struct Case {
    // The name is also the name of the saved file, and so the key to its report; it must be unique
    // and fit for a path.
    const char* name;
    std::string bytes;
    std::string form;
    std::vector<std::string> lines;  // each found in the file's report
  };
  const std::vector<Case> cases = {
      {"shop-listing",
       sandbox::searchPage(corpus, corpus.shops()[0], "", 1),
       "listing page",
       {"  listing_page_count (required): alternative 1: 1/",
        "  listing_items (required): alternative 1: " + listed + firstListed.id + " ",
        "  listing_prices: alternative 1: "}},
      {"second-listing-form",
       sandbox::searchPage(corpus, secondForm, "", 1),
       "listing page",
       {"  listing_cut_end: alternative 1: 到第", "  listing_cut_start: alternative 1: 排序",
        "  listing_items (required): alternative 2: " + listed + firstListed.id + " ",
        "  listing_prices: alternative 2: " + listed + firstListed.price + "\n"}},
      {"unquoted-page-info",
       sandbox::searchPage(corpus, corpus.shops()[1], "", 1),
       "listing page",
       {"  listing_page_count (required): alternative 2: 1/"}},
      {"taobao-description",
       sandbox::descriptionAnswer(taobao),
       "description answer",
       {"  taobao_description: alternative 1: ", "  description_pictures: alternative 1: "}},
      {"tmall-description",
       sandbox::tmallDescriptionAnswer(tmall),
       "description answer",
       {"  tmall_description: alternative 1: ", "  taobao_description: nothing found\n"}},
      {"mobile-description",
       sandbox::mobileDescriptionAnswer(taobao),
       "mobile description answer",
       {"  wireless_description (required): alternative 1: ", "  wireless_picture_mark: alternative 1: img size\n",
        "  wireless_description_pictures: alternative 1: " + std::to_string(taobao.mobilePictures.size()) + ": "}},
  };
  std::vector<std::string> args = {"rules", "check"};
  for (const Case& c : cases) {
    const fs::path file = scratch_ / c.name;
    writeFile(file, c.bytes);
    args.push_back(file.string());
  }
  const auto result = run(args);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  for (const Case& c : cases) {
    const std::string head = (scratch_ / c.name).string() + ": " + c.form + "\n";
    const std::size_t at = result.out.find(head);
    ASSERT_NE(at, std::string::npos) << c.name << "\n" << result.out;
    // Each report starts with a path in the scratch folder, so the next such path ends this one.
    // The search starts after the own heading, which would otherwise match itself; the last report
    // runs to the end.
    const std::size_t next = result.out.find(scratch_.string(), at + head.size());
    const std::string report = result.out.substr(at, next == std::string::npos ? std::string::npos : next - at);
    for (const std::string& line : c.lines) EXPECT_NE(report.find(line), std::string::npos) << c.name << "\n" << report;
    EXPECT_EQ(report.find("missing:"), std::string::npos) << c.name << "\n" << report;
  }

  // A listing page the item patterns no longer read names the items as missing.
  const fs::path bare = scratch_ / "listing-without-items";
  // The page count is still there, so the file is taken for a listing page and one required rule
  // fails alone. That gives status 3, not 1.
  writeFile(bare, "<span class=\"page-info\">1/3</span>" + std::string("<div class=\"item\">moved</div>"));
  const auto missing = run({"rules", "check", bare.string()});
  EXPECT_EQ(missing.status, 3) << missing.out;
  EXPECT_NE(missing.out.find("  listing_items (required): nothing found\n"), std::string::npos) << missing.out;
  // The summary names what is missing by its label, not by the rule's name printed above.
  EXPECT_NE(missing.out.find("  missing: 列表宝贝\n"), std::string::npos) << missing.out;
}

TEST_F(RulesCli, ARulesFileWithoutTheLaterFormsMissesTheirValues) {
  const sandbox::Item later = sandbox_->corpus().laterFormItem(sandbox::LaterForm::TaobaoBareAnswer);
  // Only the page is checked; the answer file is saved but not passed on.
  const std::string page = savePages(later).front();
  const fs::path rules = scratch_ / "first-forms.toml";
  // Version 5 differs from the shipped 4, so the heading proves that the given file was used and
  // not the built-in rules.
  writeFile(rules, shippedAs(5, false));
  const auto result = run({"rules", "check", "--rules", rules.string(), page});
  EXPECT_EQ(result.status, 3) << result.out << result.err;
  EXPECT_NE(result.out.find("rules version 5 (" + rules.string() + ")\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  taobao_price (required): nothing found\n"), std::string::npos) << result.out;
  // The combinations still come from the SKU map read as JSON, a rule of its own.
  EXPECT_NE(result.out.find("  missing: 价格, 主图\n"), std::string::npos) << result.out;

  // A file that does not parse is named with its fault, and nothing is checked.
  writeFile(rules, "version = 5\n[title\n");
  const auto broken = run({"rules", "check", "--rules", rules.string(), page});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find(rules.string() + ":2:"), std::string::npos) << broken.err;
}

// Long findings are cut on one line; --full prints them whole.
TEST_F(RulesCli, FullPrintsLongFindingsWhole) {
  // One byte per character, so the cut after 160 bytes and the stated 300 can be read off
  // directly.
  const std::string title(300, 'x');
  const fs::path page = scratch_ / "long.html";
  // The site suffix is turned into UTF-8 like the rest of the page. The rule leaves it out of its
  // finding, which is why exactly 300 bytes are reported.
  writeFile(page, "<html><title>" + title + gbkToUtf8("-淘宝网</title>"_gbk) + "</html>");
  const auto cut = run({"rules", "check", page.string()});
  EXPECT_NE(cut.out.find("  title (required): alternative 1: " + title.substr(0, 160) + "... (300 bytes)\n"),
            std::string::npos)
      << cut.out;
  const auto full = run({"rules", "check", "--full", page.string()});
  EXPECT_NE(full.out.find("  title (required): alternative 1: " + title + "\n"), std::string::npos) << full.out;
}

TEST_F(RulesCli, APackageIsTheSameUnderAnExplicitCopyOfTheShippedRules) {
  const sandbox::Corpus& corpus = sandbox_->corpus();
  std::vector<ItemListRow> rows;
  for (int shop = 0; shop < 2; ++shop) {
    for (const auto& item : corpus.items(shop)) rows.push_back(rowOf(item));
  }
  const fs::path list = scratch_ / "list.txt";
  ASSERT_TRUE(writeListFile(list, rows));
  // Every run downloads the same list into a CSV of its own, so the packages can be compared
  // afterwards. Status 0 is expected each time, even when the rules file is refused.
  const auto download = [&](const std::string& name) {
    const fs::path csv = scratch_ / (name + ".csv");
    const auto result = run({"download", list.string(), "--csv", csv.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    return result;
  };
  // Must run before any rules file is written to the program folder, since it is the measure for
  // the other two.
  const auto plain = download("built-in");
  EXPECT_NE(plain.err.find("  提取规则：第 4 版（内置）\n"), std::string::npos) << plain.err;
  // The rules are the same and only the number differs; version 7 in the log shows that the copy
  // was taken up.
  writeFile(rulesFilePath(home_->path()), shippedAs(7, true));
  const auto copied = download("copy");
  EXPECT_NE(copied.err.find("  提取规则：第 7 版（" + rulesFilePath(home_->path()).string() + "）\n"),
            std::string::npos)
      << copied.err;
  const auto builtIn = comparableRows(scratch_ / "built-in.csv");
  // Two unreadable packages would both give empty maps and compare equal; the count rules that out
  // and shows that every listed item got its row.
  EXPECT_EQ(builtIn.size(), rows.size());
  EXPECT_TRUE(builtIn == comparableRows(scratch_ / "copy.csv"));
  // A refused file is named on the log and the built-in rules do the run.
  writeFile(rulesFilePath(home_->path()), shippedAs(1, true));
  // This text replaced the copy and differs from it only in its version, so version 1 alone is the
  // cause of the refusal.
  const auto refused = download("refused");
  EXPECT_NE(refused.err.find("  提取规则文件未采用，仍用内置规则：" + rulesFilePath(home_->path()).string()),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("  提取规则：第 4 版（内置）\n"), std::string::npos) << refused.err;
  // Equal rows show that the refusal cost nothing: the run was done in full under the built-in
  // rules.
  EXPECT_TRUE(builtIn == comparableRows(scratch_ / "refused.csv"));
}

}  // namespace
}  // namespace lanshan
