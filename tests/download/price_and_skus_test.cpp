// Price, stock, location and combinations, on small pages shaped like the
// marketplace's.
#include <gtest/gtest.h>

#include "steps/price_and_skus.h"
#include "run/run_texts.h"
#include "net/services.h"
#include "text/gbk_literal.h"
#include "text/markers.h"

#include <string>

namespace lanshan {
namespace {

// The combinations of a small page, which every search covers whole.
Text tmallSkus(const Text& page) {
  // The limit check sits in the helper because a search that ran into the engine's limits could
  // return a short list that looks like a page with fewer combinations. EXPECT does not stop the
  // test, so the caller's comparison still runs and shows what came back.
  RegexTrouble trouble;
  Text skus = tmallSkuProps(page, trouble);
  EXPECT_FALSE(trouble.limitHit());
  return skus;
}

// Takes the detail-skip answer beside the page, since the stocks expected below come from that
// answer, matched by combination key, while the prices come from the page.
Text taobaoSkus(const Text& page, const Text& detailSkip) {
  RegexTrouble trouble;
  Text skus = taobaoSkuProps(page, detailSkip, trouble);
  EXPECT_FALSE(trouble.limitHit());
  return skus;
}

TEST(TmallSkus, LastCombinationOfThePageComesFirst) {
  const Text page =
      R"("skuMap":{";1627207:28341;20509:28314;":{"price":"99.00","priceCent":9900,"skuId":"1","stock":5},)"
      R"(";1627207:28341;20509:28315;":{"price":"109.00","priceCent":10900,"skuId":"2","stock":0},)"
      R"(";1627207:28320;20509:28314;":{"price":"99.00","priceCent":9900,"skuId":"3","stock":12}})";
  // An entry reads price:stock::pairs; with nothing between the last two colons. The map's third
  // combination, 28320 with stock 12, leads, and its first, 28341 with 28314 and stock 5, ends the
  // list. A stock of 0 keeps its entry.
  EXPECT_EQ(tmallSkus(page),
            "99.00:12::1627207:28320;20509:28314;109.00:0::1627207:28341;20509:28315;"
            "99.00:5::1627207:28341;20509:28314;");
}

TEST(TmallSkus, PairsOfNegativeNumbersLeaveTheirEntry) {
  const Text page =
      R"(";1627207:28341;-1:-2;":{"price":"9.90","priceCent":990,"skuId":"1","stock":3})";
  // The pair -1:-2 goes together with its semicolon, while the entry itself stays with the one
  // real pair, its price and its stock of 3.
  EXPECT_EQ(tmallSkus(page), "9.90:3::1627207:28341;");
}

TEST(TmallSkus, NoMapGivesNothing) { EXPECT_EQ(tmallSkus("<html>no combinations</html>"), ""); }

// Both combinations claim a stock of 2 here, a number that kDetailSkip does not hold for either,
// so the result tells which source the stock was read from.
const char* kSpacedUnsold =
    "\";1627207:28341;20509:28314;\": {\n \"skuId\" : \"41\",\n \"oversold\": \"false\" ,\n \"price\" : \"88.00\",\n"
    " \"stock\" : \"2\"\n},\n"
    "\";1627207:28341;20509:28315;\": {\n \"skuId\" : \"42\",\n \"oversold\": \"false\" ,\n \"price\" : \"98.00\",\n"
    " \"stock\" : \"2\"\n}\n";
// Has the same key and price as the first entry of kSpacedUnsold, but with oversold "true".
const char* kSpacedSoldOut =
    "\";1627207:28341;20509:28314;\": {\n \"skuId\" : \"41\",\n \"oversold\": \"true\" ,\n \"price\" : \"88.00\",\n"
    " \"stock\" : \"0\"\n}\n";
// The prices 77.00 and 79.00 appear in neither spaced map, so a result shows by its prices which
// map was read.
const char* kCompact =
    R"(skuMapCompact:{";1627207:28341;20509:28314;":{"price":"77.00","skuId":"41","stock":"0"},)"
    R"(";1627207:28320;20509:28314;":{"price":"79.00","skuId":"42","stock":"1"}})";
// Gives each combination a different stock (7, 0 and 11), so a stock attached to the wrong key
// shows. The total of 30 must not end up in a combination.
const char* kDetailSkip =
    R"({"dynStock":{"stock":        "30","sellableQuantity":30,"sku":{)"
    R"(";1627207:28341;20509:28314;":{"oversold":false,"sellableQuantity":7,"stock":7},)"
    R"(";1627207:28341;20509:28315;":{"oversold":false,"sellableQuantity":0,"stock":0},)"
    R"(";1627207:28320;20509:28314;":{"oversold":false,"sellableQuantity":11,"stock":11}}}})";

TEST(TaobaoSkus, SpacedMapWithStockFromTheDetailSkipAnswer) {
  // 28315 gets 0 and 28314 gets 7 from the answer, replacing the page's 2 in both. The later entry
  // comes first, as on Tmall.
  EXPECT_EQ(taobaoSkus(kSpacedUnsold, kDetailSkip),
            "98.00:0::1627207:28341;20509:28315;88.00:7::1627207:28341;20509:28314;");
}

TEST(TaobaoSkus, SoldOutSpacedMapFallsBackToTheCompactOne) {
  EXPECT_EQ(taobaoSkus(Text(kSpacedSoldOut) + kCompact, kDetailSkip),
            "79.00:11::1627207:28320;20509:28314;77.00:7::1627207:28341;20509:28314;");
  // Without a compact map the sold-out entry is not used as a last resort: its 88.00 does not come
  // out, although the answer has a stock for its key.
  EXPECT_EQ(taobaoSkus(kSpacedSoldOut, kDetailSkip), "");
}

TEST(TaobaoSkus, FailedDetailSkipLeavesEveryStockEmpty) {
  // With no answer the field between price and pairs stays empty, hence three colons in a row. The
  // page's own stocks, 0 and 1, are not put in instead, so an unknown stock stays distinct from a
  // stock of 0.
  EXPECT_EQ(taobaoSkus(kCompact, ""), "79.00:::1627207:28320;20509:28314;77.00:::1627207:28341;20509:28314;");
}

TEST(TaobaoStock, ThreeKeyFormsInTurn) {
  // The two quoted forms differ in the run of blanks after the colon, eight here and 36 below. The
  // sellableQuantity of 9 must lose to the quoted stock; it is read when no stock key is there, as
  // with 32.
  EXPECT_EQ(taobaoStockOf(R"("stock":        "30","sellableQuantity":9,"sku")"), "30");
  EXPECT_EQ(taobaoStockOf(R"("stock":)" + Text(36, ' ') + R"("31","sellableQuantity":9,"sku")"), "31");
  EXPECT_EQ(taobaoStockOf(R"({"sellableQuantity":32,"sku":{}})"), "32");
  EXPECT_EQ(taobaoStockOf(""), "");
}

TEST(TaobaoLocation, SendCityIsUnescapedElseTheLocationKey) {
  EXPECT_EQ(taobaoLocationOf(R"("sendCity":"\u6d59\u6c5f\u676d\u5dde","x":1)"), "浙江杭州"_gbk);
  EXPECT_EQ(taobaoLocationOf("{location:'" + "上海"_gbk + "'}"), "上海"_gbk);
  EXPECT_EQ(taobaoLocationOf(""), "");
}

TEST(Location, ProvinceAndCity) {
  struct Case {
    Text text, state, city;
  };
  // Province names differ in length: a cut after two characters would turn 黑龙江哈尔滨 into 黑龙 and
  // 江哈尔滨. A municipality such as 上海 fills both fields with the same name, and an empty text leaves
  // both empty.
  const Case cases[] = {
      {"黑龙江哈尔滨"_gbk, "黑龙江"_gbk, "哈尔滨"_gbk},
      {"内蒙古呼和浩特"_gbk, "内蒙古"_gbk, "呼和浩特"_gbk},
      {"浙江杭州"_gbk, "浙江"_gbk, "杭州"_gbk},
      {"上海"_gbk, "上海"_gbk, "上海"_gbk},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const Location location = splitLocation(c.text);
    EXPECT_EQ(location.state, c.state) << c.text;
    EXPECT_EQ(location.city, c.city) << c.text;
  }
}

TEST(DetailSkip, AddressFromTheWholeKeyTheHostMarkerOrTheBareHost) {
  const Text host = "detailskip.taobao.com";
  // The page's address starts with // and has no scheme, so https: is put in front. The closing
  // quote and comma must not become part of it.
  EXPECT_EQ(detailSkipAddress("wholeSibUrl      : '//detailskip.taobao.com/sib.htm?itemId=1',", host),
            "https://detailskip.taobao.com/sib.htm?itemId=1");
  EXPECT_EQ(detailSkipAddress("sibUrl : '//detailskip.taobao.com/sib.htm?itemId=2',", host),
            "https://detailskip.taobao.com/sib.htm?itemId=2");
  EXPECT_EQ(detailSkipAddress("nothing here", host), "https://detailskip.taobao.com/");
}

TEST(DetailSkip, GoesOnlyToItsOwnHost) {
  // The request carries the marketplace's Host header and with it its cookies.
  EXPECT_TRUE(isDetailSkipAddress("https://detailskip.taobao.com/sib.htm?x=1", "detailskip.taobao.com"));
  EXPECT_FALSE(isDetailSkipAddress("https://collector.example/sib.htm", "detailskip.taobao.com"));
  // Begins with the full host name but goes on with .example, so comparing the beginning of the
  // text alone would accept it.
  EXPECT_FALSE(isDetailSkipAddress("https://detailskip.taobao.com.example/", "detailskip.taobao.com"));
}

TEST(DetailSkip, HeaderLinesInTheirOrder) {
  const ServiceSettings services;
  // Lines are parted by \r\n and the last has none. The item number goes into the Referer.
  EXPECT_EQ(detailSkipHeaders(services, "521"),
            "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
            "Referer: https://item.taobao.com/item.htm?id=521\r\n"
            "User-Agent: Mozilla/4.0\r\n"
            "Host: detailskip.taobao.com\r\n"
            "Pragma: no-cache");
}

// A page of a later year: everything in one script line of about 2 MB, the
// combinations among settings, picture maps and escaped texts, many "\";"
// pairs that start no combination. Every combination is found, and the
// searches stay within the engine's limits.
Text oneLineScript(const Text& skuMap, std::size_t size) {
  Text line = R"(<script>TShop.Setup({"api":{"descUrl":"//dsc.taobaocdn.com/i1/x.txt"},"valItemInfo":{"skuMap":{)";
  line += skuMap;
  line += R"(},"propertyPics":{";1627207:28341;":["//img.alicdn.com/a.jpg"]}},"itemDO":{"title":"质感灰 淺色")"_gbk;
  // Fills up to the wanted size after the map is written, so the combinations stand near the start
  // and the searches still have the long rest to get through.
  for (int n = 0; line.size() < size; ++n) {
    line += R"(","k)" + std::to_string(n) + R"(":"\u4e2d\u6587 a=\"x\";b=\"y\"; 賊質淸淽渰渳 ",)"_gbk;
    // The text ";1627207:1;" looks like a combination key, but a comma follows it instead of a
    // colon and an object, so it must not be counted.
    line += R"("v)" + std::to_string(n) + R"(":[1,2,{"n":";1627207:1;","m":"";"}])";
  }
  return line + R"("}});</script>)";
}

TEST(OneLineScripts, EveryCombinationOfATwoMegabyteLine) {
  constexpr int kCombinations = 400;
  Text tmallMap;
  Text taobaoMap;
  Text detailSkip = R"({"dynStock":{"sellableQuantity":4000,"sku":{)";
  for (int k = 0; k < kCombinations; ++k) {
    const Text key = ";1627207:" + std::to_string(28000 + k) + ";20509:28314;";
    // Stocks run through k % 9, so neighbouring combinations differ and a stock taken from the
    // next entry would show.
    tmallMap += "\"" + key + R"(":{"price":"75.00","priceCent":7500,"skuId":")" + std::to_string(k) +
                R"(","stock":)" + std::to_string(k % 9) + "},";
    taobaoMap += "\"" + key + R"(":{"price":"75.00","skuId":")" + std::to_string(k) + R"(","stock":"2"},)";
    detailSkip += "\"" + key + R"(":{"oversold":false,"sellableQuantity":3,"stock":3},)";
  }
  const Text tmallPage = oneLineScript(tmallMap, 2'000'000);
  // The size and the missing line break are what make this page hard, so the test stops here if
  // the builder no longer gives them.
  ASSERT_GE(tmallPage.size(), 2'000'000U);
  ASSERT_EQ(tmallPage.find('\n'), Text::npos);
  RegexTrouble trouble;
  const Text tmall = tmallSkuProps(tmallPage, trouble);
  EXPECT_FALSE(trouble.limitHit());
  EXPECT_EQ(countOccurrences(tmall, "::1627207:"), kCombinations);
  // The last combination is k = 399: its vid is 28399 and its stock 399 % 9 = 3. The one before it
  // has 398 % 9 = 2.
  EXPECT_TRUE(tmall.starts_with("75.00:3::1627207:28399;20509:28314;75.00:2::")) << tmall.substr(0, 80);

  const Text taobao =
      taobaoSkuProps(oneLineScript(taobaoMap, 2'000'000), oneLineScript(detailSkip + "}}", 2'000'000), trouble);
  EXPECT_FALSE(trouble.limitHit());
  // The page says 2 and the answer says 3 for each combination, so 400 hits of ":3::" mean that
  // each key was found in the long answer too.
  EXPECT_EQ(countOccurrences(taobao, ":3::1627207:"), kCombinations);
}

}  // namespace
}  // namespace lanshan
