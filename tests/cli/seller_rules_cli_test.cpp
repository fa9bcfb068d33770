// The seller's price and title rules and the copy history, through
// lanshan-cli download and history against the local marketplace.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "cli_fixture.h"
#include "itemlist/list_file.h"
#include "options/options_file.h"
#include "options/seller_options.h"
#include "run_cli.h"
#include "sandbox.h"
#include "support/csv_reader.h"
#include "support/scratch_folder.h"
#include "text/charset.h"
#include "text/gbk_literal.h"
#include "text/markers.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;
using testing::countOf;
using testing::CsvRow;
using testing::runCli;

// Package rows of the 5.x layout after its three header lines.
constexpr std::size_t kHeaderRows = 3;
// Zero-based positions of the fields in a package row. A change of the package layout must be
// followed here, as the tests index rows with them directly.
constexpr std::size_t kTitle = 0;
constexpr std::size_t kPrice = 7;
constexpr std::size_t kSkus = 30;
constexpr std::size_t kItemId = 36;
constexpr std::size_t kPictures = 28;

using testing::rowOf;

// Gives each test its own program folders, so that settings, word lists and copy history of one do
// not reach another. A test makes a folder with programFolder, adds word lists or a history file
// if it needs them, passes the folder to run and reads the result back with readPackage. Several
// runs on the same folder share its history.
class SellerRulesCli : public testing::CliSuite<SellerRulesCli> {
 public:
  static constexpr testing::CliMarket kMarket{"seller-cli", 9, 2, 6};

 protected:
  // A program folder of its own: the marketplace's services, the default
  // options, and the given seller's settings when any.
  fs::path programFolder(const std::string& name, const SellerOptions* seller = nullptr) {
    const fs::path home = newProgramFolder(name);
    // EXPECT rather than ASSERT, since a gtest ASSERT cannot be used in a function that returns a
    // value. After a failure here the test still goes on with the folder.
    EXPECT_TRUE(ensureOptionsFile(home));
    if (seller != nullptr) {
      EXPECT_TRUE(saveSellerOptions(home, *seller).ok);
    }
    return home;
  }
  testing::CliRun run(const fs::path& home, std::vector<std::string> args) {
    // The name run in this class hides the one in the base, so the call must be qualified; the
    // base takes the arguments first and the folder second.
    return CliSuite::run(std::move(args), home);
  }
  // Five items of a Taobao and of a Tmall shop; the fifth of each is food.
  // `food` false leaves the food out: its custom property ids are drawn at
  // random by each run.
  std::vector<ItemListRow> someItems(bool food = true) {
    const sandbox::Corpus& corpus = sandbox_->corpus();
    std::vector<ItemListRow> rows;
    for (int shop : {0, 1}) {
      const auto items = corpus.items(shop);
      // At most five items a shop, so ten rows when both shops have that many. Shop 0 comes first,
      // and tests that take the first few rows rely on that order.
      for (std::size_t i = 0; i < 5 && i < items.size(); ++i) {
        if (food || !items[i].food) rows.push_back(rowOf(items[i]));
      }
    }
    return rows;
  }
};

// The package's header and its rows by item id; the workers finish rows in
// any order.
struct Package {
  std::string header;
  std::map<std::string, CsvRow> rows;
};

// Keeps the header as raw bytes, for an exact comparison, and the rows as parsed fields. A package
// that does not parse is recorded as a failure and comes back empty.
Package readPackage(const fs::path& csv) {
  Package package;
  const std::string bytes = testing::slurp(csv);
  const auto rows = testing::readCsv(bytes);
  EXPECT_TRUE(rows) << csv;
  if (!rows) return package;
  std::size_t at = 0;
  // Each pass moves just beyond the next CR LF, so after three passes `at` is the length of the
  // header with its line ends.
  for (std::size_t line = 0; line < kHeaderRows; ++line) at = bytes.find("\r\n", at) + 2;
  package.header = bytes.substr(0, at);
  // Two rows with the same item id would collapse into one, so the callers' checks on rows.size()
  // also catch duplicates.
  for (std::size_t i = kHeaderRows; i < rows->size(); ++i) {
    const CsvRow& row = (*rows)[i];
    package.rows[row[kItemId]] = row;
  }
  return package;
}

// Price text to whole hundredths, without floating point. "12.5" has its fraction padded to "50"
// and gives 1250, "12" gives 1200; digits after the second decimal are dropped.
std::int64_t fen(const std::string& price) {
  const std::size_t dot = price.find('.');
  std::int64_t yuan = std::stoll(price.substr(0, dot));
  std::int64_t cents = 0;
  if (dot != std::string::npos) {
    const std::string fraction = (price.substr(dot + 1) + "00").substr(0, 2);
    cents = std::stoll(fraction);
  }
  return yuan * 100 + cents;
}

// The reverse of fen for values that are not negative: 1205 becomes "12.05", the zero coming from
// the %02 padding.
std::string yuanText(std::int64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(value / 100),
                static_cast<long long>(value % 100));
  return text;
}

// 10 % on, 1.00 added, up to the next x.90; worked out here by hand.
std::int64_t ruled(std::int64_t price) {
  // The 50 rounds the percentage to the nearest hundredth. 1234 gives 1357, then 1457 with the
  // addition, and ends at 1490.
  std::int64_t p = (price * 110 + 50) / 100 + 100;
  std::int64_t rounded = p / 100 * 100 + 90;
  // When x.90 of the same whole amount is already passed, the next one is taken: 1268 gives 1495,
  // and 1490 being too low, the result is 1590.
  return rounded < p ? rounded + 100 : rounded;
}

TEST_F(SellerRulesCli, RulesOnGiveTheirPricesAndTitlesAndOffChangeNothing) {
  const auto items = someItems(false);
  const fs::path list = listFile(items);
  // 46 bytes in GBK, out of the 60 a title may have, so that the replaced titles run into the cut.
  const Text longBrand = "官方旗舰店正品保证品牌直销新款上市热卖限时特价"_gbk;
  // Used for the "off" folder as well as "on": the lists are present there too, and only the
  // switched-off title rules keep them from taking effect.
  const auto writeLists = [&](const fs::path& home) {
    std::ofstream(home / "title_replace.txt", std::ios::binary) << "蓝杉="_gbk + longBrand + "\r\n青山="_gbk +
                                                                       longBrand + "\r\n白云="_gbk + longBrand +
                                                                       "\r\n红叶="_gbk + longBrand + "\r\n";
    std::ofstream(home / "banned_words.txt", std::ios::binary) << "装\r\n"_gbk;
  };

  const fs::path plainHome = programFolder("plain");
  SellerOptions off;
  // The same numbers as in `on` below, with only the switch different, so a rule applied in spite
  // of it would change the prices.
  off.price = PriceRules{false, 1000, 100, PriceRounding::Ninety, 0};
  const fs::path offHome = programFolder("off", &off);
  writeLists(offHome);
  SellerOptions on;
  on.price = PriceRules{true, 1000, 100, PriceRounding::Ninety, 0};
  on.title = TitleRules{true, BannedWordAction::Remove};
  const fs::path onHome = programFolder("on", &on);
  writeLists(onHome);

  // One package path for all three: the package holds its pictures' absolute paths.
  std::map<std::string, Package> packages;
  const fs::path out = scratch_ / "out";
  for (const auto& [name, home] : {std::pair{"plain", plainHome}, {"off", offHome}, {"on", onHome}}) {
    // Emptied before each run, so no package or picture of the previous one can be taken for this
    // one's.
    fs::remove_all(out);
    fs::create_directories(out);
    const fs::path csv = out / "p.csv";
    const auto result = run(home, {"download", list.string(), "--csv", csv.string()});
    ASSERT_EQ(result.status, 0) << name << result.err;
    packages[name] = readPackage(csv);
    ASSERT_EQ(packages[name].rows.size(), items.size()) << name;
  }

  // Off: the same bytes as a program folder that never had the settings.
  EXPECT_EQ(packages["off"].header, packages["plain"].header);
  // Field by field; picture names are made from the clock of the worker
  // that took the item, so they differ between any two runs (a one-item run
  // on a fixed clock compares whole files: DownloadRun.SellerRulesOff...).
  for (const auto& [id, row] : packages["plain"].rows) {
    // An id that is absent from "off" yields an empty row here, which the size check below then
    // reports.
    const CsvRow& other = packages["off"].rows[id];
    ASSERT_EQ(row.size(), other.size()) << id;
    for (std::size_t f = 0; f < row.size(); ++f) {
      if (f != kPictures) {
        EXPECT_EQ(row[f], other[f]) << id << " field " << f;
      }
    }
  }

  int withCombinations = 0;
  for (const auto& [id, plain] : packages["plain"].rows) {
    const CsvRow& ruledRow = packages["on"].rows.at(id);
    // Every combination price through the rules, the rest of its entry kept.
    std::string expectedSkus;
    // -1 stands for no combination price seen yet; prices themselves are not negative.
    std::int64_t lowest = -1;
    std::size_t start = 0;
    const std::string& skus = plain[kSkus];
    // Cuts the text at each ';'. A piece with "::" starts with a price that runs to its first ':',
    // and other pieces are copied as they are. "12.34:5::a;b;" becomes "14.90:5::a;b;".
    while (start < skus.size()) {
      std::size_t end = skus.find(';', start);
      if (end == std::string::npos) end = skus.size();
      std::string piece = skus.substr(start, end - start);
      if (piece.find("::") != std::string::npos) {
        const std::size_t colon = piece.find(':');
        const std::int64_t price = ruled(fen(piece.substr(0, colon)));
        lowest = lowest < 0 ? price : std::min(lowest, price);
        piece = yuanText(price) + piece.substr(colon);
      }
      expectedSkus += piece;
      // The separator is put back only where the plain text had one, so a text without a closing
      // ';' keeps that form.
      if (end < skus.size()) expectedSkus += ";";
      start = end + 1;
    }
    EXPECT_EQ(ruledRow[kSkus], expectedSkus) << id;
    if (lowest >= 0) ++withCombinations;
    // The item's own price is the lowest of its ruled combination prices; only an item without
    // combinations has its plain price put through the rules.
    EXPECT_EQ(ruledRow[kPrice], yuanText(lowest >= 0 ? lowest : ruled(fen(plain[kPrice])))) << id;

    // Brand lengthened, "装" gone, then cut to 60 bytes on a character.
    Text expectedTitle = plain[kTitle];
    // Replacement comes before removal. The long brand contains neither another brand nor the
    // banned word, so the order of the brands does not matter.
    for (const char* brand : {"蓝杉", "青山", "白云", "红叶"}) {
      expectedTitle = replaceAll(expectedTitle, utf8ToGbk(brand), longBrand);
    }
    expectedTitle = replaceAll(expectedTitle, "装"_gbk, "");
    const std::string& title = ruledRow[kTitle];
    EXPECT_LE(title.size(), 60u) << id;
    // The lower bound shows that the titles were really filled up to the cut, not just short
    // enough to pass.
    EXPECT_GE(title.size(), 57u) << id;
    // Only a prefix is compared, since the exact place of the cut is not worked out here.
    EXPECT_EQ(expectedTitle.compare(0, title.size(), title), 0) << gbkToUtf8(title);
    EXPECT_EQ(gbkToUtf8(title).find('?'), std::string::npos) << gbkToUtf8(title);
  }
  // Without this the combination checks would pass unnoticed if no item had any combinations.
  EXPECT_GT(withCombinations, 0);
}

TEST_F(SellerRulesCli, ABannedWordSkipsTheItem) {
  const auto items = someItems();
  SellerOptions seller;
  seller.title = TitleRules{true, BannedWordAction::SkipItem};
  const fs::path home = programFolder("home", &seller);
  // Upper case on purpose: the titles have "250g", so the two skips also show that case is
  // ignored.
  std::ofstream(home / "banned_words.txt", std::ios::binary) << "250G\r\n";
  const fs::path csv = scratch_ / "p.csv";
  const fs::path remaining = scratch_ / "again.txt";
  const auto result =
      run(home, {"download", listFile(items).string(), "--csv", csv.string(), "--remaining", remaining.string()});
  // Every fifth item of a shop is food, with "250g" in its title.
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "total 10 succeeded 8 failed 0 skipped 2 package " + csv.string() + "\n");
  EXPECT_EQ(countOf(result.err, " 个宝贝 跳过：标题含禁用词 250G\n"), 2) << result.err;
  EXPECT_EQ(readPackage(csv).rows.size(), 8u);
  // Skipped items are not left over for another run, so the file holds no rows.
  EXPECT_TRUE(parseListFile(testing::slurp(remaining)).rows.empty());
}

TEST_F(SellerRulesCli, ASecondRunSkipsWhatTheFirstCopied) {
  const auto items = someItems();
  const std::vector<ItemListRow> three(items.begin(), items.begin() + 3);
  const fs::path list = listFile(three);
  SellerOptions seller;
  seller.history = HistoryRules{CopiedItemSkip::Always, 30};
  const fs::path home = programFolder("home", &seller);

  const fs::path first = scratch_ / "first.csv";
  const auto once = run(home, {"download", list.string(), "--csv", first.string()});
  EXPECT_EQ(once.status, 0) << once.err;
  // With nothing skipped the summary has no "skipped" part; the second run below has one.
  EXPECT_EQ(once.out, "total 3 succeeded 3 failed 0 package " + first.string() + "\n");

  const fs::path second = scratch_ / "second.csv";
  const auto twice = run(home, {"download", list.string(), "--csv", second.string()});
  EXPECT_EQ(twice.status, 0) << twice.err;
  EXPECT_EQ(twice.out, "total 3 succeeded 0 failed 0 skipped 3 package " + second.string() + "\n");
  EXPECT_EQ(countOf(twice.err, " 个宝贝 跳过：已经复制过\n"), 3) << twice.err;
  EXPECT_EQ(countOf(twice.err, "下载完成！\n"), 0) << twice.err;

  const auto history = run(home, {"history"});
  EXPECT_EQ(history.status, 0) << history.err;
  // Three lines of copies and the closing count. The second run skipped everything and must have
  // added none.
  EXPECT_EQ(countOf(history.out, "\n"), 4) << history.out;
  EXPECT_NE(history.out.find("3 copies\n"), std::string::npos);
  for (const ItemListRow& row : three) {
    // The tabs on both sides keep an id from matching inside a longer number.
    std::string field = "\t";
    field += row.itemId;
    field += '\t';
    EXPECT_EQ(countOf(history.out, field), 1) << history.out;
    EXPECT_NE(history.out.find(gbkToUtf8(row.title)), std::string::npos) << history.out;
  }
  // The newline pins the path to the end of its line, and the path is that of the first run, which
  // did the copying.
  std::string packageField = "\t";
  packageField += first.string();
  packageField += '\n';
  EXPECT_EQ(countOf(history.out, packageField), 3) << history.out;

  const fs::path exported = scratch_ / "history.csv";
  const auto csv = run(home, {"history", "--csv", exported.string(), "--since", "2000-01-01"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  const auto rows = testing::readCsv(testing::slurp(exported));
  ASSERT_TRUE(rows);
  // One header row and the three copies.
  ASSERT_EQ(rows->size(), 4u);
  EXPECT_EQ((*rows)[0][0], utf8ToGbk("时间"));

  EXPECT_EQ(run(home, {"history", "--since", "2999-01-01"}).out, "0 copies\n");
  // A well-formed date that does not exist, a word, and a date without zero padding; each must be
  // refused with status 2 and not be read as some other day.
  for (const char* bad : {"2026-02-30", "yesterday", "2026-1-1"}) {
    EXPECT_EQ(run(home, {"history", "--since", bad}).status, 2) << bad;
  }
}

TEST_F(SellerRulesCli, ADamagedHistoryDoesNotStopARun) {
  const auto items = someItems();
  const fs::path list = listFile({items[0], items[1]});
  // Tried both with skipping off and with skipping by age, as the outcome must be the same: one
  // warning and a full package.
  for (const CopiedItemSkip skip : {CopiedItemSkip::Never, CopiedItemSkip::WithinDays}) {
    SellerOptions seller;
    seller.history = HistoryRules{skip, 7};
    const std::string name = skip == CopiedItemSkip::Never ? "never" : "within";
    const fs::path home = programFolder(name, &seller);
    // Plain 'x' bytes in place of the database, written before the program first uses this folder.
    std::ofstream(home / "copy_history.db", std::ios::binary) << std::string(8192, 'x');
    const fs::path csv = scratch_ / (name + ".csv");
    const auto result = run(home, {"download", list.string(), "--csv", csv.string()});
    EXPECT_EQ(result.status, 0) << name << result.err;
    EXPECT_EQ(result.out, "total 2 succeeded 2 failed 0 package " + csv.string() + "\n") << name;
    EXPECT_EQ(countOf(result.err, "复制记录无法使用"), 1) << name << result.err;
    EXPECT_EQ(readPackage(csv).rows.size(), 2u) << name;
    // The history command has nothing to show without the database, so here the same damage is an
    // error.
    EXPECT_EQ(run(home, {"history"}).status, 1) << name;
  }
}

}  // namespace
}  // namespace lanshan
