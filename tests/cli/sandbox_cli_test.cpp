// lanshan-cli list against the local marketplace, end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "cli_fixture.h"
#include "itemlist/list_file.h"
#include "run_cli.h"
#include "sandbox.h"
#include "support/scratch_folder.h"
#include "text/charset.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;
using testing::runCli;

// Drives the list command against a marketplace running on this machine and compares what comes
// out with the corpus that marketplace serves. Each test picks shops or items from the corpus,
// passes their addresses to the program through run, and then checks the exit status before
// looking at the list file, the table or the messages. Expected ids, titles and prices come from
// the corpus, so they follow whatever it holds.
class SandboxCli : public testing::CliSuite<SandboxCli> {
 public:
  static constexpr testing::CliMarket kMarket{"sandbox-cli", 5, 2, 30};
};

TEST_F(SandboxCli, ShopToListFile) {
  const sandbox::Corpus& corpus = sandbox_->corpus();
  const sandbox::Shop& shop = corpus.shops().front();
  const fs::path file = scratch_ / "shop.txt";
  const auto result = run({"list", "--shop", shop.address, "-o", file.string()});
  ASSERT_EQ(result.status, 0) << result.err;
  // With -o the rows go to the file alone; the completion line is looked for on standard error.
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("宝贝列表完成 【共提取了：  " + std::to_string(shop.itemCount) + "  个宝贝】"),
            std::string::npos)
      << result.err;

  const ParsedListFile parsed = parseListFile(testing::slurp(file));
  EXPECT_EQ(parsed.encoding, ListFileEncoding::Gbk);
  const auto items = corpus.items(shop.index);
  // An ASSERT, because the loop below indexes parsed.rows by the positions of items and would run
  // past a shorter list.
  ASSERT_EQ(parsed.rows.size(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(parsed.rows[i].itemId, items[i].id);
    EXPECT_EQ(parsed.rows[i].title, items[i].title);
    EXPECT_EQ(parsed.rows[i].price, items[i].price);
  }
}

TEST_F(SandboxCli, ShopAsTableOnStandardOutput) {
  const sandbox::Corpus& corpus = sandbox_->corpus();
  const sandbox::Shop& shop = corpus.shops().front();
  const auto result = run({"list", "--shop", shop.address});
  ASSERT_EQ(result.status, 0) << result.err;
  const sandbox::Item first = corpus.item(shop.index, 0);
  // The table is UTF-8 while the corpus keeps titles in GBK, hence the conversion. Only the start
  // of the output is compared, up to the first row's price.
  EXPECT_TRUE(result.out.starts_with("名称\t价格\t宝贝地址\tID\n" + gbkToUtf8(first.title) + "\t" + first.price + "\t"))
      << result.out.substr(0, 300);
}

TEST_F(SandboxCli, TheLargeShopWantsARange) {
  const sandbox::Shop& shop = sandbox_->corpus().largeShop();
  struct Case {
    std::vector<std::string> extra;
    int status;
    const char* says;
  };
  // The limit is on the distance between the pages: 1-40 is 39 apart and refused, 39-40 is 1 apart
  // and read. Refusals exit with 1.
  const Case cases[] = {
      {{}, 1, "一次性列出宝贝太多有可能引起淘宝锁定IP！请输入本次列出的宝贝的起始和结尾页码！建议间隔不超过35页！"},
      {{"--pages", "1-40"}, 1, "超始页大于结束页或间隔大于35页！请修改！"},
      {{"--pages", "0-3"}, 1, "起始页或结束页输入有误！请修改！"},
      {{"--pages", "39-40"}, 0, "线程：1  正在读取宝贝列表 第：  40 /40 页"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"list", "--shop", shop.address};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto result = run(args);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    // Page 38 lies just before the accepted range 39-40, so its progress line would show that
    // reading began too early.
    EXPECT_EQ(result.err.find("正在读取宝贝列表 第：  38 /"), std::string::npos) << "pages outside the range were read";
  }
}

TEST_F(SandboxCli, ItemAddresses) {
  const sandbox::Corpus& corpus = sandbox_->corpus();
  // The two items come from different shops; the rows must follow the order of the arguments.
  const sandbox::Item a = corpus.item(0, 1);
  const sandbox::Item b = corpus.item(1, 2);
  const fs::path file = scratch_ / "items.txt";
  const auto result = run({"list", "--item", a.address, b.address, "-o", file.string()});
  ASSERT_EQ(result.status, 0) << result.err;
  const ParsedListFile parsed = parseListFile(testing::slurp(file));
  ASSERT_EQ(parsed.rows.size(), 2U) << result.err;
  EXPECT_EQ(parsed.rows[0].itemId, a.id);
  EXPECT_EQ(parsed.rows[1].itemId, b.id);
  EXPECT_EQ(parsed.rows[1].itemUrl, b.address);
}

}  // namespace
}  // namespace lanshan
