// Listing real search pages: the local marketplace serves its shops over
// HTTPS under the marketplace's host names, and the listing reads them
// through the same HttpClient the program uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "fakes.h"
#include "itemlist/collect.h"
#include "net/http.h"
#include "sandbox.h"
#include "support/scratch_folder.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;

// What one press of "添加到列表" works with, against the sandbox.
struct Adding {
  explicit Adding(const fs::path& home) : services(loadServiceSettings(home)), client(services.network), pages(client) {}

  // The order of these members matters: the client is built from the settings, the page source
  // from the client, and the context from the members above it, so each must stand below what it
  // uses.
  ServiceSettings services;
  HttpClient client;
  HttpPageSource pages;
  ItemList items;
  RecordingLog log;
  SystemClock clock;
  CollectContext context{items, pages, log, clock, services, nullptr};
  Collector collector;
};

// One sandbox serves all tests of the suite, while each listing gets its own Adding. The tests
// compare the rows a listing gives with those expected from the sandbox's corpus.
class SandboxListing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<testing::ScratchFolder>("sandbox-listing");
    sandbox_ = std::make_unique<sandbox::Sandbox>(sandbox::SandboxOptions{home_->path(), 11, 4, 45});
    ASSERT_TRUE(sandbox_->start());
  }
  static void TearDownTestSuite() {
    // The sandbox was started on the scratch folder, so it has to go before the folder does.
    sandbox_.reset();
    home_.reset();
  }

  // The item host is read from the settings in the sandbox's folder, the same ones Adding loads,
  // so expected and listed addresses agree.
  void SetUp() override { itemPageHost_ = loadServiceSettings(home_->path()).item_page_host; }

  // Lists `address` in `mode` and gives the rows.
  std::vector<ItemListRow> list(CollectMode mode, const std::string& address, testing::ScriptedAsker& asker,
                                AddOutcome expected = AddOutcome::Done) {
    // A new Adding for each call starts with an empty list and a fresh collector, so the rows
    // returned come from this address alone.
    Adding adding(home_->path());
    adding.collector.setMode(mode);
    EXPECT_EQ(adding.collector.addToList(address, adding.context, asker), expected) << address;
    return adding.items.rows();
  }

  // The fields follow the order title, price, address, id. The address is built from the id, as
  // the listing does it, and not taken from the item.
  std::vector<ItemListRow> rowsOf(const std::vector<sandbox::Item>& items) const {
    std::vector<ItemListRow> rows;
    for (const sandbox::Item& item : items) {
      rows.push_back({item.title, item.price, "http://" + itemPageHost_ + "/item.htm?id=" + item.id, item.id});
    }
    return rows;
  }

  static std::unique_ptr<testing::ScratchFolder> home_;
  static std::unique_ptr<sandbox::Sandbox> sandbox_;
  Text itemPageHost_;
};

std::unique_ptr<testing::ScratchFolder> SandboxListing::home_;
std::unique_ptr<sandbox::Sandbox> SandboxListing::sandbox_;

TEST_F(SandboxListing, EveryShopIsListedWhole) {
  const sandbox::Corpus& corpus = sandbox_->corpus();
  for (const sandbox::Shop& shop : corpus.shops()) {
    // A larger shop would bring up the page-range question, and the asker here has no answers. The
    // large shop has its own test.
    if (shop.pageCount > kMaxPagesWithoutAsking) {
      continue;
    }
    testing::ScriptedAsker asker;
    EXPECT_EQ(list(CollectMode::ShopMode, shop.address, asker), rowsOf(corpus.items(shop.index))) << shop.address;
    // No entry means that no range was asked for, since even a first ask leaves an empty text.
    EXPECT_TRUE(asker.refusals.empty());
  }
}

TEST_F(SandboxListing, CategoriesOfEachAddressForm) {
  const sandbox::Corpus& corpus = sandbox_->corpus();
  for (const sandbox::Shop& shop : corpus.shops()) {
    if (shop.pageCount > kMaxPagesWithoutAsking || shop.categories.empty()) {
      continue;
    }
    const sandbox::ShopCategory& category = shop.categories.front();
    const auto expected = rowsOf(corpus.categoryItems(shop.index, category.id));
    // An empty expectation would match a listing that found nothing, so the category must have
    // items for the comparison to mean anything.
    ASSERT_FALSE(expected.empty());
    // The three address forms name the same category and must give the same rows in the same
    // order.
    for (const std::string& address : {category.scidAddress, category.catIdAddress, category.categoryPageAddress}) {
      testing::ScriptedAsker asker;
      EXPECT_EQ(list(CollectMode::ListMode, address, asker), expected) << address;
    }
  }
}

TEST_F(SandboxListing, TheLargeShopIsListedInTheChosenRange) {
  const sandbox::Corpus& corpus = sandbox_->corpus();
  const sandbox::Shop& shop = corpus.largeShop();
  ASSERT_GT(shop.pageCount, kMaxPagesWithoutAsking);
  testing::ScriptedAsker asker;
  // The first answer is 39 pages apart and is refused as too wide. The second, 3-38, is exactly 35
  // apart and is accepted.
  asker.answers = {{"1", "40"}, {"3", "38"}};
  const auto rows = list(CollectMode::ShopMode, shop.address, asker);
  EXPECT_EQ(asker.refusals, (std::vector<Text>{"", kPageRangeTooWide}));
  ASSERT_FALSE(asker.lastPages.empty());  // asked at all, or the listing never reached the shop
  EXPECT_EQ(asker.lastPages.front(), shop.pageCount);
  const auto all = corpus.items(shop.index);
  // Pages 3 to 38 skip the items of the first two pages. The end is capped at the item count
  // because the last page may not be full: with 10 items a page, items 20 up to at most 380 are
  // taken.
  const std::vector<sandbox::Item> chosen(all.begin() + 2 * shop.itemsPerPage,
                                          all.begin() + std::min<std::size_t>(all.size(), 38 * shop.itemsPerPage));
  EXPECT_EQ(rows, rowsOf(chosen));
}

TEST_F(SandboxListing, SingleItemsByAddress) {
  const sandbox::Corpus& corpus = sandbox_->corpus();
  std::vector<sandbox::Item> items;
  Text buffer;
  for (int i = 0; i < 4; ++i) {
    items.push_back(corpus.item(0, i));
    // The line break goes between addresses only, so the buffer has no empty line at its start or
    // end.
    buffer += (buffer.empty() ? "" : "\r\n") + items.back().address;
  }
  Adding adding(home_->path());
  adding.collector.setMultiAddressBuffer(buffer);
  // The marker is passed in place of an address and makes the collector take the addresses from
  // the buffer set above.
  adding.collector.addSingleItems(kMultiAddressMarker, adding.context);
  const ItemList& list = adding.items;
  const RecordingLog& log = adding.log;
  // On a wrong count the last log line is shown, as it may tell why an item was not added.
  ASSERT_EQ(list.rowCount(), 4) << (log.lines().empty() ? "" : log.lines().back());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list.cell(i, kItemIdColumn), items[static_cast<std::size_t>(i)].id);
    EXPECT_EQ(list.cell(i, kItemUrlColumn), items[static_cast<std::size_t>(i)].address);
    // The title cell only has to contain the item's title, because the item page may put more text
    // around it.
    EXPECT_NE(list.cell(i, kTitleColumn).find(items[static_cast<std::size_t>(i)].title), Text::npos);
  }
}

}  // namespace
}  // namespace lanshan
