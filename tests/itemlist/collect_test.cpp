/*
 * Checks the path from an item address to a list row: finding the id and title in a page's text,
 * adding pasted or typed addresses, the address box's prompts, and the cleaning and counting of
 * pasted lines. The adding tests build a Bench, fill its FakePages by address, run a Collector on
 * the bench's context, and then compare rows, log messages and recorded requests. Pages are looked
 * up by exact address, and an unregistered one loads as an empty page with status 200. A test must
 * therefore register the address exactly as the collector asks for it, without the blanks typed
 * around it.
 */
#include "itemlist/collect.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "itemlist/multi_address.h"

namespace lanshan {
namespace {

using testing::Bench;
using testing::kNotAnItem;
using testing::listDone;
using testing::ScriptedAsker;

using testing::kDress;
// The same characters as kDress but without the GBK conversion, so a test can put them in a page
// that declares no charset.
const Text kDressUtf8 = "连衣裙";

// The charset mark makes the collector read the page as GBK. The default title T lets a case about
// ids get past the title check, since a page whose title is blank is refused.
Bytes gbkItemPage(const Text& idPart, const Text& title = "<title>T</title>") {
  return "<meta charset=\"gbk\">" + title + idPart;
}

// The result is the raw text between the quotes, and a page without a marker gives an empty text.
// A value of blanks alone counts as not found, so the search goes on and gives 105, while " 108"
// holds more than blanks and comes back with its space.
TEST(ItemPage, IdMarkersInOrder) {
  const std::pair<Text, Text> cases[] = {
      {R"(g_config={itemId:"101",sellerId:"9"})", "101"},
      {R"(itemId:'102', x)", "102"},
      {R"(<input name="item_id" value="103"/>)", "103"},
      {R"(<input id="J_itemId" value='104'/>)", "104"},  // the fourth form alone
      {R"(itemId:"  ", itemId:'105',)", "105"},           // blanks fall through
      {R"(ITEMID:"106",)", "106"},                        // case ignored
      {R"(itemId:"107",item_id" value="999"/>)", "107"},  // the first form wins
      {R"(itemId:" 108",)", " 108"},                      // taken untrimmed
      {"    itemId           : '109',\n", "109"},           // the later aligned form
      {"<p>no id</p>", ""},
  };
  for (const auto& [page, id] : cases) {
    EXPECT_EQ(itemIdOfPage(page), id) << page;
  }
}

// Blanks inside the title are kept here, so a caller has to trim or reject them itself. An empty
// title does not end the search: the third page's first element is passed over and the one with a
// space in its tag gives C.
TEST(ItemPage, TitleAsFound) {
  EXPECT_EQ(itemTitleOfPage("<title> A - shop </title>"), " A - shop ");
  EXPECT_EQ(itemTitleOfPage("<title >B</title>"), "B");
  EXPECT_EQ(itemTitleOfPage("<title></title><title >C</title>"), "C");
  EXPECT_EQ(itemTitleOfPage("<p>none</p>"), "");
}

// The first address has blanks around it in the paste, yet its page is registered without them, so
// the row appears only if the line is trimmed before the request. The closing line end must not
// make a third line.
TEST(AddSingleItems, EachLineBecomesARow) {
  Bench bench;
  bench.pages.pages["http://item.example/item.htm?id=1"] = gbkItemPage(R"(itemId:"1",)", "<title>" + kDress + "</title>");
  bench.pages.pages["http://item.example/item.htm?id=2"] = gbkItemPage(R"(J_itemId" value='2'/>)");
  Collector collector;
  collector.setMultiAddressBuffer(" http://item.example/item.htm?id=1 \r\nhttp://item.example/item.htm?id=2\r\n");
  // The marker in the box stands for the stored paste, so the two addresses come from the buffer
  // set above.
  collector.addSingleItems(kMultiAddressMarker, bench.context);

  // The price stays empty for single items. The second page was built without a title of its own,
  // so its row shows the helper's T.
  EXPECT_EQ(bench.list.rows(), (std::vector<ItemListRow>{
                                   {kDress, "", "http://item.example/item.htm?id=1", "1"},
                                   {"T", "", "http://item.example/item.htm?id=2", "2"},
                               }));
  EXPECT_EQ(bench.messages(), (std::vector<Text>{listDone(2)}));
  // The count is told after each row and not once at the end, so a long paste shows its progress.
  EXPECT_EQ(bench.counts.counts, (std::vector<int>{1, 2}));
  // The paste stays for the next add.
  EXPECT_EQ(collector.multiAddressBuffer(),
            " http://item.example/item.htm?id=1 \r\nhttp://item.example/item.htm?id=2\r\n");
}

// The bad line always stands between two good ones. The first row must stay in the list, the third
// address must not be asked for, and the log must hold the refusal alone, without the line that
// reports a finished list.
TEST(AddSingleItems, AFailingLineStopsTheCommand) {
  struct Case {
    const char* name;
    Text secondLine;
    // Without a value nothing is registered for the second line. FakePages then answers with an
    // empty page and a status of 200, so the log gets no line about a failed load.
    std::optional<Bytes> secondPage;
  };
  const Case cases[] = {
      {"no id", "http://item.example/2", gbkItemPage("<p>shop page</p>")},
      {"no title", "http://item.example/2", gbkItemPage(R"(itemId:"2",)", "<title>  </title>")},
      {"no page", "http://item.example/2", std::nullopt},
      {"blank line", "   ", std::nullopt},
      {"pasted prompt", kSingleItemPrompt, std::nullopt},
  };
  for (const Case& c : cases) {
    Bench bench;
    bench.pages.pages["http://item.example/1"] = gbkItemPage(R"(itemId:"1",)");
    bench.pages.pages["http://item.example/3"] = gbkItemPage(R"(itemId:"3",)");
    if (c.secondPage) {
      bench.pages.pages[c.secondLine] = *c.secondPage;
    }
    Collector collector;
    collector.addSingleItems("http://item.example/1\r\n" + c.secondLine + "\r\nhttp://item.example/3",
                             bench.context);
    EXPECT_EQ(bench.list.rowCount(), 1) << c.name;
    EXPECT_EQ(bench.messages(), (std::vector<Text>{kNotAnItem})) << c.name;
    // FakePages records both engines in one list, and searching for part of the address also finds
    // an entry marked "com:".
    for (const Text& r : bench.pages.requests) {
      EXPECT_EQ(r.find("item.example/3"), Text::npos) << c.name << ": the third line was fetched";
    }
  }
}

// A page that does not load says why, before the described line; the
// report names where adding stopped and what was left unread.
TEST(AddSingleItems, AFailedExchangeIsNamedWithItsCause) {
  struct Case {
    const char* name;
    ExchangeOutcome outcome;
    Text cause;
  };
  const Case cases[] = {
      {"time-out", {ExchangeEnd::TimedOut, 0}, "网站在规定时间内没有应答（超时）"_gbk},
      {"untrusted certificate", {ExchangeEnd::CertificateUntrusted, 0}, "网站证书不受信任，已拒绝连接"_gbk},
      {"error status", {ExchangeEnd::Done, 404}, "网站返回错误状态 HTTP 404"_gbk},
  };
  for (const Case& c : cases) {
    Bench bench;
    bench.pages.pages["http://item.example/1"] = gbkItemPage(R"(itemId:"1",)");
    // The error page even carries an id: an error status is still no item page.
    bench.pages.pages["http://item.example/2"] = gbkItemPage(R"(itemId:"2",)");
    // Failures are keyed by the plain address and apply to both engines, so the second engine
    // cannot rescue the line although it has a page with an id too.
    bench.pages.failures["http://item.example/2"] = c.outcome;
    bench.pages.comPages["http://item.example/2"] = gbkItemPage(R"(itemId:"2",)");
    Collector collector;
    // The text holds four lines: the first is added, the second fails, and the third and the blank
    // fourth stay unread, which makes the unread count 2.
    collector.addSingleItems("http://item.example/1\r\nhttp://item.example/2\r\nhttp://item.example/3\r\n \r\n",
                             bench.context);
    EXPECT_EQ(bench.list.rowCount(), 1) << c.name;
    EXPECT_EQ(bench.messages(),
              (std::vector<Text>{"  读取网页失败："_gbk + c.cause + "，地址："_gbk + "http://item.example/2\r\n",
                                 kNotAnItem}))
        << c.name;
    const AddReport& report = collector.lastReport();
    EXPECT_EQ(report.rowsAdded, 1) << c.name;
    EXPECT_EQ(report.stoppedAt, "http://item.example/2") << c.name;
    EXPECT_EQ(report.cause, c.cause) << c.name;
    EXPECT_EQ(report.firstUnread, "http://item.example/3") << c.name;
    EXPECT_EQ(report.unreadCount, 2) << c.name;
    // The blank last line counts as unread but names no address.
    EXPECT_EQ(report.unread, std::vector<Text>{"http://item.example/3"}) << c.name;
  }
}

// Ids must be digits; titles lose their control characters before they
// enter the list.
TEST(AddSingleItems, PageTextCannotForgeARow) {
  // The double bar separates fields in a saved list and a line end closes a row, so either one
  // inside a title or id would break the list file. The first id holds both and is passed over for
  // the 3 in single quotes. In the title each control character becomes one blank, which is why CR
  // LF leaves two, and the bars become full-width ones.
  Bench bench;
  bench.pages.pages["http://item.example/1"] =
      gbkItemPage("itemId:\"1\r\n||2\",itemId:'3',", "<title>a\x1B]0;x\x07||b\r\nc</title>");
  Collector collector;
  collector.addSingleItems("http://item.example/1", bench.context);
  EXPECT_EQ(bench.list.rows(),
            (std::vector<ItemListRow>{{"a ]0;x ｜｜b  c"_gbk, "", "http://item.example/1", "3"}}));
  // This page has no second marker to fall back on, so an id that is not all digits refuses the
  // whole page.
  bench.pages.pages["http://item.example/2"] = gbkItemPage("itemId:\"x1\",");
  collector.addSingleItems("http://item.example/2", bench.context);
  EXPECT_EQ(bench.messages().back(), kNotAnItem);
}

// The three texts are the box's own prompt, a text with a blank inside, and a lone line end. Each
// gives one refusal in the log, and the empty request list shows that neither engine was asked.
TEST(AddSingleItems, TextsThatAreNoAddressesAreNotRequested) {
  Bench bench;
  Collector collector;
  for (const Text& box : {Text(kSingleItemPrompt), Text("a b"), Text("\r\n")}) {
    collector.addSingleItems(box, bench.context);
  }
  EXPECT_TRUE(bench.pages.requests.empty());
  EXPECT_EQ(bench.messages(), (std::vector<Text>{kNotAnItem, kNotAnItem, kNotAnItem}));
}

// The first address has a page only for the second engine. The first engine's empty answer leads
// to the second request even though its outcome is a success, while the second address is answered
// at once and has no "com:" entry.
TEST(AddSingleItems, SecondEngineOnlyWhenTheFirstGivesNothing) {
  Bench bench;
  bench.pages.comPages["http://item.example/1"] = gbkItemPage(R"(itemId:"1",)");
  bench.pages.pages["http://item.example/2"] = gbkItemPage(R"(itemId:"2",)");
  Collector collector;
  collector.addSingleItems("http://item.example/1\r\nhttp://item.example/2", bench.context);
  EXPECT_EQ(bench.pages.requests, (std::vector<Text>{"http://item.example/1", "com:http://item.example/1",
                                                     "http://item.example/2"}));
  EXPECT_EQ(bench.list.rowCount(), 2);
}

// Both rows must end up with the same GBK title. The first page has no charset mark and is
// converted from UTF-8; the second shows that the mark is recognised in capitals and without
// quotes.
TEST(AddSingleItems, PagesNotDeclaringGbkAreReadAsUtf8) {
  Bench bench;
  bench.pages.pages["http://item.example/u"] = "<title>" + kDressUtf8 + "</title>itemId:\"5\",";
  bench.pages.pages["http://item.example/g"] = "<meta charset=GBK><title>" + kDress + "</title>itemId:\"6\",";
  Collector collector;
  collector.addSingleItems("http://item.example/u\r\nhttp://item.example/g", bench.context);
  EXPECT_EQ(bench.list.cell(0, kTitleColumn), kDress);
  EXPECT_EQ(bench.list.cell(1, kTitleColumn), kDress);
}

TEST(AddToList, TypedAddressReplacesThePasteAndBlankBoxDoesNothing) {
  Bench bench;
  bench.pages.pages["http://item.example/9"] = gbkItemPage(R"(itemId:"9",)");
  Collector collector;
  collector.setMultiAddressBuffer("http://item.example/old");
  ScriptedAsker asker;
  // A box of blanks returns before anything is logged or requested, so an accidental click leaves
  // no trace.
  EXPECT_EQ(collector.addToList("  　 "_gbk, bench.context, asker), AddOutcome::EmptyBox);  // full-width blank
  EXPECT_TRUE(bench.log.lines().empty());
  EXPECT_EQ(collector.addToList("http://item.example/9", bench.context, asker), AddOutcome::Done);
  EXPECT_EQ(collector.multiAddressBuffer(), "http://item.example/9");
  // The old paste is not requested, because the typed address took its place in the buffer before
  // the adding began.
  EXPECT_EQ(bench.pages.requests, (std::vector<Text>{"http://item.example/9"}));
}

TEST(AddToList, SingleItemsAfterABigShopAskNothing) {
  Bench bench;
  // The page info 1/90 tells the collector of 90 pages, enough to make it ask for a page range.
  // The asker has no scripted answers, so it gives up at the first question and the command ends
  // as declined.
  bench.pages.pages["https://shop.example/shop.example/search.htm?search=y"] =
      "<meta charset=\"gbk\"><span class=\"page-info\">1/90</span>";
  bench.pages.pages["http://item.example/9"] = gbkItemPage(R"(itemId:"9",)");
  Collector collector;
  ScriptedAsker asker;
  collector.setMode(CollectMode::ShopMode);
  EXPECT_EQ(collector.addToList("https://shop.example/", bench.context, asker), AddOutcome::PageRangeDeclined);
  collector.setMode(CollectMode::SingleItem);
  EXPECT_EQ(collector.addToList("http://item.example/9", bench.context, asker), AddOutcome::Done);
  // The single question comes from the shop. A second one would mean that the shop's page count
  // had leaked into single-item mode.
  EXPECT_EQ(asker.refusals.size(), 1U);
  EXPECT_EQ(bench.list.rowCount(), 1);
}

TEST(AddressBox, PromptsAndModeChanges) {
  EXPECT_EQ(addressPrompt(CollectMode::SingleItem, true), kSingleItemPrompt);
  EXPECT_EQ(addressPrompt(CollectMode::SingleItem, false), kMultiAddressMarker);
  EXPECT_EQ(addressPrompt(CollectMode::ListMode, false), kListPrompt);
  EXPECT_EQ(addressPrompt(CollectMode::ShopMode, true), kShopPrompt);
  for (const Text& prompt : {Text(kSingleItemPrompt), Text(kListPrompt), Text(kShopPrompt)}) {
    EXPECT_TRUE(isAddressPrompt(prompt));
  }
  // The marker must not count as a prompt: prompts are refused as addresses, while the marker
  // sends the collector to the stored paste.
  EXPECT_FALSE(isAddressPrompt(kMultiAddressMarker));
  EXPECT_FALSE(isAddressPrompt("http://x/"));
  // Choosing the same mode again keeps what was typed, while a real change replaces it with the
  // text of the new mode.
  EXPECT_EQ(boxTextAfterModeChange(CollectMode::ShopMode, CollectMode::ShopMode, "typed", true), "typed");
  EXPECT_EQ(boxTextAfterModeChange(CollectMode::SingleItem, CollectMode::ListMode, "typed", true), kListPrompt);
  EXPECT_EQ(boxTextAfterModeChange(CollectMode::ShopMode, CollectMode::SingleItem, "typed", false),
            kMultiAddressMarker);
}

// Blank lines between two addresses vanish, but at either end of the text just one line end is
// dropped. So one line end after the last address disappears, while two leave one behind.
TEST(MultiAddress, CleaningRemovesBlankLinesBetweenLines) {
  const std::pair<Text, Text> cases[] = {
      {"a\r\nb", "a\r\nb"},
      {"a\r\n\r\nb", "a\r\nb"},
      {"a\r\n  \t \r\n\r\nb\r\nc", "a\r\nb\r\nc"},
      {"  a\r\nb\r\n", "a\r\nb"},
      {"\r\n\r\na", "\r\na"},  // one pair dropped; the second stays as an empty first line
      {"a\r\n\r\n", "a\r\n"},
      {" 　"_gbk, ""},
      {"", ""},
  };
  for (const auto& [pasted, kept] : cases) {
    EXPECT_EQ(cleanMultiAddressText(pasted), kept) << pasted;
  }
}

// A line end closes a line and does not open another, so "a" counts 1 with or without it, and the
// blank line between a and b brings the count to 3.
TEST(MultiAddress, LineCountCountsBlankLines) {
  const std::pair<Text, int> cases[] = {{"", 0}, {"a", 1}, {"a\r\n", 1}, {"a\r\n\r\nb", 3}, {"\r\n", 1}};
  for (const auto& [text, lines] : cases) {
    EXPECT_EQ(multiAddressLineCount(text), lines) << text;
  }
  EXPECT_EQ(multiAddressCountLabel("a\r\nb"), "当前共：[2]行"_gbk);
}

}  // namespace
}  // namespace lanshan
