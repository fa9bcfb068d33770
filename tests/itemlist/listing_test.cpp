/*
 * Checks the path from a pasted shop or category address to rows in the item list. The smaller
 * tests take one step each: recognising the address, building page addresses, cutting a page,
 * pairing items with prices, checking a page range. The listing tests put canned pages into a
 * Bench under the addresses the listing will ask for, run one listing, and compare the requests,
 * log lines and rows it leaves. Log lines are compared whole and in order, so the text helpers
 * must follow the listing's wording byte for byte, line ends included.
 */
#include "itemlist/listing.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "itemlist/collect.h"
#include "rules/rules_file.h"
#include "text/charset.h"

namespace lanshan {
namespace {

using testing::Bench;
using testing::ScriptedAsker;

// Texts of the search pages and the log, in GBK.
const Text kSortBar = "排序"_gbk;
const Text kPageNumberBox = "到第"_gbk;
const Text kYuan = "元"_gbk;
using testing::kDress;
const Text kAnalysing = "  正在分析地址……\r\n"_gbk;
const Text kBadShop = "  店铺地址不正确，未识别到宝贝！\r\n"_gbk;
const Text kEmptyShop = "  该店铺未识别到宝贝！\r\n"_gbk;
const Text kBadList = "  分类地址不正确，未识别到宝贝！\r\n"_gbk;

// The total is text because it is logged as the page gave it: an analysis page with an empty total
// still gets this line, with nothing between the words.
Text totalLine(const Text& total) { return "  共搜索到："_gbk + total + " 个商品\r\n"_gbk; }
// The one argument fills both the last page read and the page count, so this line only fits a
// listing that runs from page 1 to the end.
Text pagesLine(const Text& pages) {
  return "  宝贝页码从第 1 页到第  "_gbk + pages + "  页下载，总页码数是 "_gbk + pages + " 页！\r\n"_gbk;
}
Text readingLine(int n, int last) {
  return "  线程：1  正在读取宝贝列表 第：  "_gbk + numberText(n) + " /" + numberText(last) + " 页\r\n"_gbk;
}
// The count is the number of rows in the whole list after the page, not what that page gave: with
// one row already there, a page of two items logs 3.
Text pageDoneLine(int count) { return "  线程：1  读取成功，成功提取了：  "_gbk + numberText(count) + "  个宝贝\r\n"_gbk; }

// An analysis page declaring itself GBK, with a total and a page-info box.
Bytes analysisPage(const Text& total, const Text& pageInfo) {
  // The page info has the form "1/17", and the listing takes its page count from the part after
  // the slash.
  return "<meta charset=\"gbk\">"_gbk + "共搜索到<span>"_gbk + total + "</span>个符合条件的商品。"_gbk +
         "<span class=\"page-info\">" + pageInfo + "</span>";
}

// The id goes into the link as it is, so a caller can append more of the query: "102&rn=abc" must
// still be read as item 102. The line break and spaces before the title must not show up in the
// title read.
Text firstFormItem(const Text& id, const Text& title) {
  return "<dl><dt><a class=\"item-name\" href=\"//item.taobao.com/item.htm?id=" + id + "\" target=\"_blank\">\n  " +
         title + "</a></dt>";
}
// The space before the closing tag is part of the page form and must be gone from the price that
// is read.
Text firstFormPrice(const Text& price) { return "<span class=\"c-price\">" + price + " </span>"; }
Text secondFormItem(const Text& id, const Text& title) {
  return "<a target=\"_blank\" href=\"//item.taobao.com/item.htm?id=" + id +
         "\" class=\"permalink\" style=\"\">\n      " + title + "\n    </a>";
}
// The amount needs the space and the currency word after it, since the price pattern for this form
// matches both.
Text secondFormPrice(const Text& price) { return "<strong>" + price + " " + kYuan + "</strong>"; }

// A search page: charset, a link before the sort bar, the items, the page box.
Bytes searchPage(const Text& items) {
  // The links with ids 999 and 998 are decoys in the first item form. They lie outside the two
  // markers, so a listing that skipped the cut would give two rows too many.
  return "<meta charset=\"gbk\"><a class=\"item-name\" href=\"?id=999\">before sort bar</a>" + kSortBar + items +
         kPageNumberBox + "<a class=\"item-name\" href=\"?id=998\">after page box</a>";
}

TEST(ListAddress, RecognitionTestsRunInOrderAndLaterHitsWin) {
  struct Case {
    const char* address;
    int kind;
    Text key;
  };
  const Text host = "shop1.taobao.com";
  // A kind 3 key is a whole address: the host twice, then the last path part with its query, so
  // "/p/categoryp.htm?q=1" loses its "/p". The category-12 address has the number that gives kind
  // 2 further up, yet must end as kind 3, with "#bd" dropped from the key.
  const Case cases[] = {
      {"https://shop1.taobao.com/search.htm?a=1&scid=55&x=1", 1, "55"},
      {"https://shop1.taobao.com/search.htm?a=1&scid=55", 1, ""},  // no "&" after the value
      {"https://shop1.taobao.com/search.htm?scid=55&x=1", 1, ""},  // no "&" before it
      {"https://shop1.taobao.com/search.htm?x=1&catId=77&y=2", 2, "77"},
      {"https://shop1.taobao.com/category-123-456.htm", 2, "123"},
      {"https://shop1.taobao.com/category-123.htm?spm=1", 2, "123"},
      {"https://shop1.taobao.com/p/categoryp.htm?q=1", 3, "https://shop1.taobao.com/shop1.taobao.com/categoryp.htm?q=1"},
      {"https://shop1.taobao.com/s.htm?searcy_type=item", 3, "https://shop1.taobao.com/shop1.taobao.com/s.htm?searcy_type=item"},
      {"https://shop1.taobao.com/category-12.htm?scid=9&x=1#bd", 3,
       "https://shop1.taobao.com/shop1.taobao.com/category-12.htm?scid=9&x=1"},
      {"https://shop1.taobao.com/index.htm", 0, ""},
  };
  for (const Case& c : cases) {
    // A fresh job for each address, so a kind or key set by one case cannot pass for the result of
    // the next.
    ListingJob job;
    job.shopHost = host;
    recogniseListAddress(job, c.address);
    EXPECT_EQ(job.listKind, c.kind) << c.address;
    EXPECT_EQ(job.listKey, c.key) << c.address;
  }
}

TEST(ListAddress, ShopHost) {
  // The host keeps its letter case and its port, and the scheme may be in capitals. Spaces around
  // the host are dropped, but a space or an "@" inside it gives an empty host, as does an address
  // without a scheme.
  const std::pair<const char*, const char*> cases[] = {
      {"https://shop1.taobao.com/index.htm", "shop1.taobao.com"},
      {"http://Shop2.taobao.com/", "Shop2.taobao.com"},
      {"HTTPS://shop3.taobao.com/", "shop3.taobao.com"},
      {"https://shop4.taobao.com", "shop4.taobao.com"},
      {"https://shop5.taobao.com?spm=1", "shop5.taobao.com"},
      {"https://127.0.0.1:8443/x", "127.0.0.1:8443"},
      {"  https:// shop6.taobao.com /", "shop6.taobao.com"},
      {"https:///x", ""},
      {"shop7.taobao.com/", ""},
      {"https://user@evil.example/", ""},
      {"https://a b.com/", ""},
      {"请粘贴店铺地址"_gbk.c_str(), ""},  // the prompt
  };
  for (const auto& [address, host] : cases) {
    EXPECT_EQ(shopHostOf(address), host) << address;
  }
}

TEST(ListAddress, PageAddressesNameTheHostTwice) {
  ListingJob job;
  job.shopHost = "s.example";
  // Later tests store their pages under whatever these functions return, so they would follow a
  // changed address without failing. The literals here pin the form itself.
  EXPECT_EQ(shopAnalysisAddress("s.example"), "https://s.example/s.example/search.htm?search=y");
  EXPECT_EQ(listingPageAddress(job, 4), "https://s.example/s.example/search.htm?search=y&pageNum=4");
  // In category scope the kind decides what the key becomes: 1 puts it in scid, 2 in catId. The
  // key "55" stays the same for both, so only the parameter name may differ.
  job.scope = ListingScope::Category;
  job.listKind = 1;
  job.listKey = "55";
  EXPECT_EQ(listingPageAddress(job, 2),
            "https://s.example/s.example/search.htm?&search=y&scid=55&viewType=grid&orderType=_hotsell&pageNum=2");
  job.listKind = 2;
  EXPECT_EQ(listingPageAddress(job, 1),
            "https://s.example/s.example/search.htm?&search=y&catId=55&viewType=grid&orderType=_hotsell&pageNum=1");
  // For kind 3 the key is already the full address and only "&pageNum=3" is appended, which relies
  // on the key having a "?" in it.
  job.listKind = 3;
  job.listKey = "https://s.example/s.example/categoryp.htm?q=1";
  EXPECT_EQ(listingPageAddress(job, 3), "https://s.example/s.example/categoryp.htm?q=1&pageNum=3");
}

TEST(ListingPage, PageCountMarkersInOrder) {
  // The page-info box outranks ui-page-s-len wherever the two stand: with 1/4 first in the page
  // and 1/8 after it, 1/8 is taken. Quotes and letter case in the tag make no difference. The
  // result is the whole "2/17", not yet split into numbers.
  const std::pair<Text, Text> cases[] = {
      {R"(<span class="page-info">2/17</span>)", "2/17"},
      {"<span class=page-info>1/5</span>", "1/5"},
      {R"(<b class="ui-page-s-len">1/9</b>)", "1/9"},
      {"<B CLASS=UI-PAGE-S-LEN>1/3</B>", "1/3"},
      {R"(<span class="page-info"></span><b class="ui-page-s-len">1/4</b>)", "1/4"},  // an empty box falls through
      {R"(<b class="ui-page-s-len">1/4</b><span class="page-info">1/8</span>)", "1/8"},
      {"<div>no count</div>", ""},
  };
  for (const auto& [page, info] : cases) {
    EXPECT_EQ(pageCountOf(page), info) << page;
  }
}

TEST(ListingPage, CutBetweenSortBarAndPageBox) {
  // The sort bar itself stays in the cut and the page box does not. A marker that is absent leaves
  // its end of the page uncut, so a page with neither comes back whole.
  const std::pair<Text, Text> cases[] = {
      {"head" + kSortBar + "items" + kPageNumberBox + "tail" + kSortBar, kSortBar + "items"},
      {"head" + kSortBar + "items", kSortBar + "items"},
      {"items" + kPageNumberBox + "tail", "items"},
      {"items", "items"},
      // The page box is cut first, so a sort bar only after it does not count.
      {"items" + kPageNumberBox + kSortBar, "items"},
      // The marker's bytes straddling two other characters are no marker.
      {"a\xC1\xB5\xBD\xB5\xDA\xA1z", "a\xC1\xB5\xBD\xB5\xDA\xA1z"},
  };
  for (const auto& [page, cut] : cases) {
    EXPECT_EQ(cutListingPage(page), cut);
  }
}

TEST(ListingPage, ItemsAndPricesOfBothForms) {
  struct Case {
    const char* name;
    Text items;
    std::vector<ListingPatterns::Item> expected;
  };
  // The first form that finds an item decides for the whole page, prices included: a page with
  // both forms gives only item 1, and the 5.00 in the second form's markup is not lent to it.
  // Items beyond the last price get an empty one.
  const Case cases[] = {
      {"first form, prices paired by position",
       firstFormItem("101", kDress) + firstFormPrice("12.00") + firstFormItem("102&rn=abc", "B") +
           firstFormPrice("8.50"),
       {{"101", kDress, "12.00"}, {"102", "B", "8.50"}}},
      {"fewer prices than items",
       firstFormItem("1", "A") + firstFormPrice("3.00") + firstFormItem("2", "B") + firstFormItem("3", "C"),
       {{"1", "A", "3.00"}, {"2", "B", ""}, {"3", "C", ""}}},
      {"second form when the first finds nothing, with its own prices",
       secondFormItem("201", "X") + secondFormPrice("5.00") + secondFormItem("202", "Y") + secondFormPrice("6.00") +
           firstFormPrice("99.00"),
       {{"201", "X", "5.00"}, {"202", "Y", "6.00"}}},
      {"first form wins, its prices ignore the second form's",
       firstFormItem("1", "A") + secondFormItem("2", "B") + secondFormPrice("5.00"), {{"1", "A", ""}}},
      {"empty id is kept here, left out by the listing", firstFormItem("&x", "A"), {{"", "A", ""}}},
      {"nothing", "<p>no items</p>", {}},
  };
  // One set of patterns reads all the cases, so reading a page must leave nothing behind that
  // changes the next.
  const ListingPatterns patterns;
  for (const Case& c : cases) {
    // itemsOf makes the cut itself: searchPage puts a decoy item on either side of the markers,
    // and the expected sizes leave no room for them.
    const auto items = patterns.itemsOf(searchPage(c.items)).items;
    // The loop below indexes the expected items by the found ones, so unequal sizes have to end
    // the test here rather than read past the end.
    ASSERT_EQ(items.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].id, c.expected[i].id) << c.name << " #" << i;
      EXPECT_EQ(items[i].title, c.expected[i].title) << c.name << " #" << i;
      EXPECT_EQ(items[i].price, c.expected[i].price) << c.name << " #" << i;
    }
  }
}

TEST(PageRange, EntriesAreCheckedAgainstThePageCount) {
  struct Case {
    const char* first;
    const char* last;
    bool accepted;
    Text refusal;
  };
  // All cases run against 40 pages. The last page may equal the page count but the first must lie
  // below it, so 39-40 passes and 40-40 does not. The width limit is on the difference: 1-36 is 35
  // apart and passes, 1-37 is 36 apart and fails. A reversed range such as 10-5 gets the too-wide
  // text, not the bad-number one.
  const Case cases[] = {
      {"1", "36", true, ""},  // 35 apart: the widest range
      {"5", "40", true, ""},
      {"39", "40", true, ""},
      {"3x", "20", true, ""},  // leading digits count
      {"1", "37", false, kPageRangeTooWide},
      {"10", "5", false, kPageRangeTooWide},
      {"40", "40", false, kPageRangeBadNumber},  // first page at the page count
      {"0", "5", false, kPageRangeBadNumber},
      {"5", "41", false, kPageRangeBadNumber},
      {"abc", "5", false, kPageRangeBadNumber},
      {"-1", "5", false, kPageRangeBadNumber},
      {"", "", false, kPageRangeBadNumber},
  };
  for (const Case& c : cases) {
    const PageRangeCheck check = checkPageRange(c.first, c.last, 40);
    EXPECT_EQ(check.accepted, c.accepted) << c.first << "-" << c.last;
    EXPECT_EQ(check.refusal, c.refusal) << c.first << "-" << c.last;
  }
}

TEST(ShopListing, ItemHostsAreRefusedWithoutARequest) {
  Bench bench;
  // Both item hosts come from the settings, so the test sets its own names to show that they are
  // compared with the settings rather than with fixed hosts.
  bench.services.item_page_host = "items.example";
  bench.services.tmall_item_host = "tmall-items.example";
  for (const char* address : {"https://items.example/item.htm?id=1", "http://tmall-items.example/item.htm?id=1",
                              "not an address"}) {
    ListingJob job;
    EXPECT_FALSE(analyseShopAddress(job, address, bench.context)) << address;
  }
  EXPECT_TRUE(bench.pages.requests.empty());
  // The three addresses share one bench, so the log holds three pairs of lines. An item address
  // and plain nonsense are answered alike.
  EXPECT_EQ(bench.messages(), (std::vector<Text>{kAnalysing, kBadShop, kAnalysing, kBadShop, kAnalysing, kBadShop}));
}

TEST(ShopListing, AnalysisFailures) {
  struct Case {
    const char* name;
    std::optional<Bytes> page;
    std::vector<Text> messages;
  };
  // Without a page there is no total to log, only the bad-shop line. Once a page is read its total
  // is logged first, and a page count that is missing, zero or not a number then ends the analysis
  // as an empty shop.
  const Case cases[] = {
      {"no page", std::nullopt, {kAnalysing, kBadShop}},
      {"no page count", analysisPage("12", ""), {kAnalysing, totalLine("12"), kEmptyShop}},
      {"page count 0", analysisPage("0", "0/0"), {kAnalysing, totalLine("0"), kEmptyShop}},
      {"page count not a number", analysisPage("", "1/x"), {kAnalysing, totalLine(""), kEmptyShop}},
  };
  for (const Case& c : cases) {
    Bench bench;
    // An address left out of the bench has neither a page nor a failure cause, which is why the
    // log shows no line with a reason here.
    if (c.page) {
      bench.pages.pages[shopAnalysisAddress("shop.example")] = *c.page;
    }
    ListingJob job;
    EXPECT_FALSE(analyseShopAddress(job, "https://shop.example/", bench.context)) << c.name;
    EXPECT_EQ(bench.messages(), c.messages) << c.name;
  }
}

TEST(ShopListing, ListsEveryPageWithWholeListCounts) {
  Bench bench;
  bench.list.addListRow("earlier", "", "", "5");  // counts include rows from before
  // The spaces around the total must be gone from the log line, which expects "3".
  bench.pages.pages[shopAnalysisAddress("shop.example")] = analysisPage(" 3 ", "1/2");
  // This job only serves to build the page addresses. Its scope stays at the default, which lists
  // the whole shop, and the collector fills a job of its own.
  ListingJob pageAddresses;
  pageAddresses.shopHost = "shop.example";
  bench.pages.pages[listingPageAddress(pageAddresses, 1)] =
      searchPage(firstFormItem("11", kDress) + firstFormPrice("1.00") + firstFormItem("12", "B") +
                 firstFormPrice("2.00"));
  bench.pages.pages[listingPageAddress(pageAddresses, 2)] = searchPage(firstFormItem("13", "C"));

  Collector collector;
  collector.setMode(CollectMode::ShopMode);
  ScriptedAsker asker;
  // The spaces and the "/index.htm" must not matter: the requests below are built from the host
  // alone.
  EXPECT_EQ(collector.addToList("  https://shop.example/index.htm ", bench.context, asker), AddOutcome::Done);

  EXPECT_TRUE(asker.refusals.empty());
  EXPECT_EQ(bench.pages.requests,
            (std::vector<Text>{shopAnalysisAddress("shop.example"), listingPageAddress(pageAddresses, 1),
                               listingPageAddress(pageAddresses, 2)}));
  const Text host = bench.services.item_page_host;
  // Items come in page order below the row that was there before. Item 13 has no price on its page
  // and keeps an empty cell instead of being left out.
  EXPECT_EQ(bench.list.rows(), (std::vector<ItemListRow>{
                                   {"earlier", "", "", "5"},
                                   {kDress, "1.00", "http://" + host + "/item.htm?id=11", "11"},
                                   {"B", "2.00", "http://" + host + "/item.htm?id=12", "12"},
                                   {"C", "", "http://" + host + "/item.htm?id=13", "13"},
                               }));
  EXPECT_EQ(bench.messages(), (std::vector<Text>{kAnalysing, totalLine("3"), pagesLine("2"), readingLine(1, 2),
                                                 pageDoneLine(3), readingLine(2, 2), pageDoneLine(4),
                                                 testing::listDone(4)}));
  // The count is reported once for each page, after its rows are in: 1 earlier row and 2 new ones
  // give 3, then page 2 makes it 4.
  EXPECT_EQ(bench.counts.counts, (std::vector<int>{3, 4}));
  // The cursor stays on the last page read and does not step past it.
  EXPECT_EQ(collector.listingJob().pageCursor, 2);
}

TEST(ShopListing, AFailedPageIsLoggedAndListingGoesOn) {
  Bench bench;
  // Two pages are declared but only page 2 is stored. Page 1 counts as a page without items and
  // logs 0, because the bench holds no failure for it.
  bench.pages.pages[shopAnalysisAddress("shop.example")] = analysisPage("2", "1/2");
  ListingJob job;
  job.shopHost = "shop.example";
  bench.pages.pages[listingPageAddress(job, 2)] = searchPage(firstFormItem("7", "T"));
  Collector collector;
  collector.setMode(CollectMode::ShopMode);
  ScriptedAsker asker;
  collector.addToList("https://shop.example/", bench.context, asker);
  EXPECT_EQ(bench.messages(), (std::vector<Text>{kAnalysing, totalLine("2"), pagesLine("2"), readingLine(1, 2),
                                                 pageDoneLine(0), readingLine(2, 2), pageDoneLine(1),
                                                 testing::listDone(1)}));
}

// A page that does not load is no page without items: it is named with its
// cause, the next pages are still read, and the end says which failed.
TEST(ShopListing, PagesThatDoNotLoadAreNamed) {
  Bench bench;
  bench.pages.pages[shopAnalysisAddress("shop.example")] = analysisPage("3", "1/3");
  ListingJob job;
  job.shopHost = "shop.example";
  // A cut-off exchange carries no HTTP status, so its cause is worded from how the exchange ended.
  // Page 3 below did complete, and there the status 503 is the cause.
  bench.pages.failures[listingPageAddress(job, 1)] = {ExchangeEnd::CutOff, 0};
  // The item with id "8x" is no valid row and is left out, but only after prices are paired: the
  // single price stands behind "8x" and still goes to item 7, the first item. The control
  // character in the title becomes a space.
  bench.pages.pages[listingPageAddress(job, 2)] =
      searchPage(firstFormItem("7", "T\x1Bx") + firstFormItem("8x", "not an id") + firstFormPrice("1.00"));
  // Page 3 has both a body and a failure: an error answer may carry a readable page, and its item
  // 9 must still not reach the list.
  bench.pages.pages[listingPageAddress(job, 3)] = searchPage(firstFormItem("9", "N"));
  bench.pages.failures[listingPageAddress(job, 3)] = {ExchangeEnd::Done, 503};
  Collector collector;
  collector.setMode(CollectMode::ShopMode);
  ScriptedAsker asker;
  collector.addToList("https://shop.example/", bench.context, asker);
  const Text failed = "  线程：1  读取失败，第：  "_gbk;
  EXPECT_EQ(bench.messages(),
            (std::vector<Text>{kAnalysing, totalLine("3"), pagesLine("3"), readingLine(1, 3),
                               failed + "1 /3 页：连接中断，网页内容不完整\r\n"_gbk, readingLine(2, 3),
                               pageDoneLine(1), readingLine(3, 3),
                               failed + "3 /3 页：网站返回错误状态 HTTP 503\r\n"_gbk, testing::listDone(1),
                               "  有 2 页读取失败：第 1、3 页\r\n"_gbk}));
  EXPECT_EQ(bench.list.rows(),
            (std::vector<ItemListRow>{{"T x", "1.00", "http://item.taobao.com/item.htm?id=7", "7"}}));
  // The range in the report is what was asked for, pages 1 to 3, even though two of them failed.
  // The failures are listed separately and rowsAdded counts what really arrived.
  const AddReport& report = collector.lastReport();
  EXPECT_TRUE(report.analysed);
  EXPECT_EQ(report.pageCount, 3);
  EXPECT_EQ(report.firstPage, 1);
  EXPECT_EQ(report.lastPage, 3);
  EXPECT_EQ(report.failedPages, (std::vector<int>{1, 3}));
  EXPECT_EQ(report.rowsAdded, 1);
}

TEST(ShopListing, AFailedAnalysisSaysWhyBeforeItsLine) {
  Bench bench;
  bench.pages.failures[shopAnalysisAddress("shop.example")] = {ExchangeEnd::CertificateUntrusted, 0};
  Collector collector;
  collector.setMode(CollectMode::ShopMode);
  ScriptedAsker asker;
  collector.addToList("https://shop.example/", bench.context, asker);
  // The line with the cause and the address comes between the opening line and the usual bad-shop
  // line, which still ends the analysis.
  EXPECT_EQ(bench.messages(),
            (std::vector<Text>{kAnalysing,
                               "  读取网页失败：网站证书不受信任，已拒绝连接，地址："_gbk +
                                   shopAnalysisAddress("shop.example") + "\r\n",
                               kBadShop}));
  EXPECT_FALSE(collector.lastReport().analysed);
  // The report holds the same cause text as the log line, without the address.
  EXPECT_EQ(collector.lastReport().cause, "网站证书不受信任，已拒绝连接"_gbk);

  // Host names know no letter case: an item host is no shop in any spelling.
  Bench other;
  // The collector is reused but the bench is new, so the messages and requests below belong to
  // this address alone.
  collector.addToList("https://ITEM.TAOBAO.COM/item.htm?id=1", other.context, asker);
  EXPECT_EQ(other.messages(), (std::vector<Text>{kAnalysing, kBadShop}));
  EXPECT_TRUE(other.pages.requests.empty());
}

// A range demanded up front applies to a shop of any size, under the same rules.
TEST(ShopListing, ARangeCanBeAskedForWhateverThePageCount) {
  Bench bench;
  bench.pages.pages[shopAnalysisAddress("shop.example")] = analysisPage("3", "1/3");
  Collector collector;
  collector.setMode(CollectMode::ShopMode);
  collector.setAlwaysAskPageRange(true);
  ScriptedAsker asker;
  // With 3 pages, 3-3 is refused because the first page must lie below the page count. The second
  // answer, 2-3, is accepted, and page 1 is then not requested.
  asker.answers = {{"3", "3"}, {"2", "3"}};
  collector.addToList("https://shop.example/", bench.context, asker);
  // Each entry is what one ask was told about the answer before it, so the first is empty and two
  // asks leave two entries.
  EXPECT_EQ(asker.refusals, (std::vector<Text>{"", kPageRangeBadNumber}));
  EXPECT_EQ(bench.pages.requests.size(), 3U);  // the analysis page, pages 2 and 3
  EXPECT_EQ(collector.lastReport().firstPage, 2);
}

TEST(ShopListing, MoreThan35PagesAsksForARangeUntilOneIsAccepted) {
  struct Case {
    const char* name;
    Text pageCount;
    std::vector<PageRangeEntry> answers;
    AddOutcome outcome;
    std::vector<Text> refusals;  // what each ask was told
    int firstListed;
    int lastListed;
  };
  // 35 pages is the most listed without a question. Of the refused answers, 1-37 is 36 apart and
  // 80-80 starts at the page count, while 10-45 is 35 apart and lists 36 pages. When the answers
  // run out after a refusal, the listing ends as declined; its 0 and -1 make the loop below add no
  // page.
  const Case cases[] = {
      {"35 pages: no question", "35", {}, AddOutcome::Done, {}, 1, 35},
      {"36 pages: asked", "36", {{"1", "35"}}, AddOutcome::Done, {""}, 1, 35},
      {"refused, then accepted",
       "80",
       {{"1", "37"}, {"80", "80"}, {"10", "45"}},
       AddOutcome::Done,
       {"", kPageRangeTooWide, kPageRangeBadNumber},
       10,
       45},
      {"given up", "80", {{"1", "37"}}, AddOutcome::PageRangeDeclined, {"", kPageRangeTooWide}, 0, -1},
  };
  for (const Case& c : cases) {
    Bench bench;
    // Only the analysis page is stored. The listed pages come back without items, which is enough
    // here because the test compares which pages were asked for, not their rows.
    bench.pages.pages[shopAnalysisAddress("shop.example")] = analysisPage("", "1/" + c.pageCount);
    Collector collector;
    collector.setMode(CollectMode::ShopMode);
    ScriptedAsker asker;
    asker.answers = c.answers;
    EXPECT_EQ(collector.addToList("https://shop.example/", bench.context, asker), c.outcome) << c.name;
    EXPECT_EQ(asker.refusals, c.refusals) << c.name;
    // The first request is the analysis page; the rest are the listed pages.
    std::vector<Text> expected{shopAnalysisAddress("shop.example")};
    ListingJob job;
    job.shopHost = "shop.example";
    for (int n = c.firstListed; n <= c.lastListed; ++n) {
      expected.push_back(listingPageAddress(job, n));
    }
    EXPECT_EQ(bench.pages.requests, expected) << c.name;
  }
}

TEST(CategoryListing, PagesOfTheRecognisedKind) {
  Bench bench;
  ListingJob job;
  job.scope = ListingScope::Category;
  job.shopHost = "shop.example";
  job.listKind = 2;
  job.listKey = "123";
  // A category has no separate analysis address: its page 1 has to supply the page count as well
  // as the items, so the stored page joins both kinds of content.
  bench.pages.pages[listingPageAddress(job, 1)] =
      analysisPage("1", "1/1") + searchPage(firstFormItem("31", "Q") + firstFormPrice("4.00"));
  Collector collector;
  collector.setMode(CollectMode::ListMode);
  ScriptedAsker asker;
  // The address is recognised as kind 2 with key 123, the first of its two numbers, which is what
  // the job above was filled with by hand.
  collector.addToList("https://shop.example/category-123-456.htm", bench.context, asker);
  // Page 1 is read twice: once to learn the page count, once as a page.
  EXPECT_EQ(bench.pages.requests, (std::vector<Text>{listingPageAddress(job, 1), listingPageAddress(job, 1)}));
  EXPECT_EQ(bench.list.rowCount(), 1);
  EXPECT_EQ(bench.list.cell(0, kPriceColumn), "4.00");
}

TEST(CategoryListing, UnrecognisedAddressesMakeNoRequest) {
  // The scid value lacks the "&" that must follow it, the index page names no category, and the
  // last address has a category form but no host. Each alone is enough to stop before a request.
  for (const char* address : {"https://shop.example/search.htm?a=1&scid=55", "https://shop.example/index.htm",
                              "category-5.htm"}) {
    Bench bench;
    Collector collector;
    collector.setMode(CollectMode::ListMode);
    ScriptedAsker asker;
    collector.addToList(address, bench.context, asker);
    EXPECT_TRUE(bench.pages.requests.empty()) << address;
    EXPECT_EQ(bench.messages(), (std::vector<Text>{kAnalysing, kBadList})) << address;
  }
}

// The shipped rules with a made-up later listing form added to each listing
// rule, parsed as a newer rules file would be.
std::shared_ptr<const ExtractionRules> rulesWithALaterListingForm() {
  // The added entries go behind the existing ones, so the forms already in the rules are still
  // tried first.
  std::string text(builtInRulesText());
  // The line must occur in the rules text exactly as given. EXPECT does not stop the function,
  // hence the second test before the insert, which would otherwise compute a position from npos.
  const auto addAfter = [&text](const std::string& line, const std::string& added) {
    const std::size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    if (at != std::string::npos) text.insert(at + line.size(), "\n" + added);
  };
  addAfter(R"({ left = "<b class=ui-page-s-len>", right = "</b>" },)", R"({ left = 'data-pages="', right = '"' },)");
  addAfter(R"({ text = "到第" },)", R"({ text = "<nav" },)");
  // The x delimiter is needed because the added pattern contains a parenthesis followed by a
  // quote, which would end a plain raw string early.
  addAfter(R"x(class="permalink" style="">\n\s*(.*?)\n\s*</a>' },)x",
           R"x({ pattern = '<i data-item="(\d+)">(.*?)</i>' },)x");
  addAfter(R"({ pattern = '<strong>(.*?) 元</strong>' },)", R"x({ pattern = '<u>(.*?)</u>' },)x");
  const RulesParse parse = parseRules(text, "later-listing");
  EXPECT_TRUE(parse.ok()) << gbkToUtf8(parse.fault);
  return parse.rules;
}

TEST(ShopListing, ThePagesAreReadWithTheRulesTheListingIsHanded) {
  // A shop whose pages the built-in rules do not read: page count, items
  // and prices in a later form, and a page-number box with a later mark.
  const Bytes analysis = "<meta charset=\"gbk\"><div data-pages=\"1/1\"></div>";
  // Item 42 stands behind the "<nav" mark. The newer rules add that mark as a page box, so the one
  // expected row also shows that the cut follows the rules.
  const Bytes page = "<meta charset=\"gbk\">" + kSortBar + "<i data-item=\"41\">" + kDress + "</i><u>7.00</u>" +
                     "<nav><i data-item=\"42\">after the page box</i></nav>";
  struct Case {
    const char* name;
    std::shared_ptr<const ExtractionRules> rules;
    int rows;
  };
  // Under the built-in rules the analysis already finds no page count, so no row can come. The
  // third case repeats them after the newer file to show that the collector drops the newer
  // patterns again; a null pointer also means the built-in rules.
  const Case cases[] = {
      {"built-in rules", nullptr, 0},
      {"a newer rules file", rulesWithALaterListingForm(), 1},
      {"the built-in rules again", builtInRules(), 0},
  };
  // One collector for all: its patterns follow the rules of each listing.
  Collector collector;
  collector.setMode(CollectMode::ShopMode);
  for (const Case& c : cases) {
    Bench bench;
    bench.context.rules = c.rules;
    bench.pages.pages[shopAnalysisAddress("shop.example")] = analysis;
    ListingJob pageAddresses;
    pageAddresses.shopHost = "shop.example";
    bench.pages.pages[listingPageAddress(pageAddresses, 1)] = page;
    ScriptedAsker asker;
    collector.addToList("https://shop.example/", bench.context, asker);
    ASSERT_EQ(bench.list.rowCount(), c.rows) << c.name;
    if (c.rows == 1) {
      EXPECT_EQ(bench.list.cell(0, kTitleColumn), kDress) << c.name;
      EXPECT_EQ(bench.list.cell(0, kPriceColumn), "7.00") << c.name;
    }
  }
}

TEST(ShopListing, ACancelledListingStopsBetweenPages) {
  Bench bench;
  CancelToken cancel;
  bench.context.cancel = &cancel;
  ListingJob job;
  job.shopHost = "shop.example";
  // listPages is called without an analysis before it, so the last page has to be set by hand.
  // With pages 1 to 3 due, an empty request list can only come from the cancel.
  job.lastPage = 3;
  cancel.cancel();
  const ListingPatterns patterns;
  listPages(job, 1, patterns, bench.context);
  EXPECT_TRUE(bench.pages.requests.empty());
  // The token is looked at before a page is announced, so not even the reading line is logged.
  EXPECT_TRUE(bench.log.lines().empty());
}

}  // namespace
}  // namespace lanshan
