// A whole download of item pages the marketplace really served (a Taobao and
// a Tmall page of 2020, from the shared corpus), served by the local
// marketplace as GBK under their own ids, with the answers of their
// services written for them in the marketplace's forms: both items land in
// the package with every value the pages hold.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "media.h"
#include "run/run_controller.h"
#include "run/worker_context.h"
#include "sandbox.h"
#include "support/csv_reader.h"
#include "support/file_bytes.h"
#include "support/real_pages.h"
#include "support/scratch_folder.h"
#include "support/whole_characters.h"
#include "text/charset.h"
#include "text/gbk_literal.h"
#include "text/markers.h"
#include "whole_download.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One real item: its saved page, what its package row must hold, and the
// answers of the services its download asks after the page.
struct RealItem {
  const char* pageFile;
  bool utf8File;  // saved as UTF-8; the marketplace sends its pages as GBK
  std::string pageHost;
  std::string id;
  Text title;
  Text subtitle;  // the selling point
  std::string cid;
  Text price;
  Text stock;  // the item's total
  Text state;  // where it ships from
  Text city;
  std::vector<Text> combinations;  // every "price:stock::pairs;" entry of skuProps
  std::string firstPicture;        // the first main picture's address
  std::size_t mainPictures;
  std::vector<Text> aliases;       // "pid:vid:name;" pieces of propAlias
  std::vector<Text> customValues;  // ... of input_custom_cpv
  std::vector<std::string> swatches;  // pid:vid of the values with a picture of their own
  std::vector<sandbox::ServedPage> answers;
};

// A property tool answer (UTF-8 JSON) of the category's colour property
// with two standard values the item does not use: the page's colours are
// the seller's names of that property, and its other sales properties are
// unknown to the category.
std::string dictionary(const std::string& cid, const Text& categoryName, const Text& colourName) {
  auto value = [&](const Text& name, const std::string& vid, int order) {
    return "{\"name_alias\":\"" + name + "\",\"pid\":1627207,\"prop_name\":\"" + colourName +
           "\",\"sort_order\":" + std::to_string(order) + ",\"status\":\"normal\",\"vid\":" + vid + "}";
  };
  return gbkToUtf8("{\"cid\":" + cid + ",\"name\":\"" + categoryName + "\",\"props\":[{\"name\":\"" + colourName +
                   "\",\"parent_pid\":0,\"parent_vid\":0,\"pid\":1627207,\"is_enum_prop\":true,"
                   "\"is_sale_prop\":true,\"must\":false,\"multi\":true,\"prop_values\":[" +
                   value("浅灰色"_gbk, "28332", 0) + "," + value("乳白色"_gbk, "28321", 1) + "]}]}");
}

const std::string kJson = "application/json;charset=UTF-8";
const std::string kGbkScript = "application/javascript;charset=GBK";

RealItem taobaoItem() {
  RealItem item{
      "taobao_item_562283240178_2020_dom_utf8.html",
      true,
      "item.taobao.com",
      "562283240178",
      "乳白亚克力外壳 60%键盘外壳 poker外壳无加强筋底壳透光外壳"_gbk,
      "",
      "110210",
      "149.00",
      "4",
      "浙江"_gbk,
      "杭州"_gbk,
      {"159.00:2::1627207:12178081;5919063:6536025;", "149.00:2::1627207:206292100;5919063:6536025;"},
      "//gd4.alicdn.com/imgextra/i4/134583372/TB2bje8gS_I8KJjy0FoXXaFnVXa_!!134583372.jpg",
      5,
      {"1627207:12178081:glow in the dark;", "1627207:206292100:clear;"},
      {"5919063:6536025:官方标配;"_gbk},
      {"1627207:12178081", "1627207:206292100"},
      {},
  };
  // The detail-skip answer as the page's own script asks it (JSONP), the
  // stock of every combination under the page's combination keys; the
  // description as the mobile description service answers it.
  item.answers = {
      {"detailskip.taobao.com", "/service/getData/1/p1/item/detail/sib.htm?itemId=562283240178",
       "onSibRequestSuccess({\"code\":{\"code\":0,\"message\":\"SUCCESS\"},\"data\":{\"deliveryFee\":{\"data\":{"
       "\"areaId\":330106,\"sendCity\":\"\\u6D59\\u6C5F\\u676D\\u5DDE\",\"serviceInfo\":{\"list\":[]}},"
       "\"message\":\"ok\",\"success\":true},\"dynStock\":{\"holdQuantity\":0,\"sellableQuantity\":4,\"sku\":{"
       "\";1627207:206292100;5919063:6536025;\":{\"holdQuantity\":0,\"oversold\":false,\"sellableQuantity\":2,"
       "\"stock\":2},"
       "\";1627207:12178081;5919063:6536025;\":{\"holdQuantity\":0,\"oversold\":false,\"sellableQuantity\":2,"
       "\"stock\":2}},\"stock\":4,\"stockType\":\"normal\"},\"price\":\"149.00 - 159.00\"}});",
       "application/javascript;charset=GBK"},
      {"hws.m.taobao.com", "/cache/wdesc/5.0?id=562283240178",
       gbkToUtf8("{ api : 'wdesc', v : '5.0', data : { sellerId : '134583372', tfsContent : '<p>"
                 "<img src=\"https://img.alicdn.com/imgextra/i2/134583372/TB2desc60kbd_!!134583372.jpg\" "
                 "align=\"absMiddle\"></p><p>60%键盘外壳 透光</p>', isTmall : false } }"_gbk),
       kJson},
      {"open.taobao.com", "/apitools/ajax_props.do?act=props&cid=110210",
       dictionary("110210", "键盘"_gbk, "颜色分类"_gbk), kJson},
  };
  return item;
}

RealItem tmallItem() {
  RealItem item{
      "tmall_item_605258110430_2020_dom_gbk.html",
      false,
      "detail.tmall.com",
      "605258110430",
      "【官网价直降】Apple/苹果 iPhone 11 4G全网通智能手机正品苏宁易购官方旗舰店苹果11"_gbk,
      "原封国行 苏宁直发 火热抢购中"_gbk,
      "1512",
      "5499.00",
      "7949",
      "江苏"_gbk,
      "南京"_gbk,
      {
          "5999.00:2135::10004:709990523;1627207:28341;5919063:6536025;12304035:3222910;",
          "6799.00:0::10004:709990523;1627207:28320;5919063:6536025;12304035:11835346;",
          "5499.00:1289::10004:709990523;1627207:28335;5919063:6536025;12304035:3222911;",
          "5999.00:838::10004:709990523;1627207:28335;5919063:6536025;12304035:3222910;",
          "5499.00:798::10004:709990523;1627207:28329;5919063:6536025;12304035:3222911;",
          "5999.00:67::10004:709990523;1627207:28329;5919063:6536025;12304035:3222910;",
          "6799.00:0::10004:709990523;1627207:28329;5919063:6536025;12304035:11835346;",
          "6799.00:0::10004:709990523;1627207:28324;5919063:6536025;12304035:11835346;",
          "5499.00:456::10004:709990523;1627207:28341;5919063:6536025;12304035:3222911;",
          "5499.00:482::10004:709990523;1627207:28324;5919063:6536025;12304035:3222911;",
          "6799.00:0::10004:709990523;1627207:28335;5919063:6536025;12304035:11835346;",
          "5999.00:37::10004:709990523;1627207:28324;5919063:6536025;12304035:3222910;",
          "6799.00:0::10004:709990523;1627207:28341;5919063:6536025;12304035:11835346;",
          "5999.00:1133::10004:709990523;1627207:28320;5919063:6536025;12304035:3222910;",
          "5499.00:189::10004:709990523;1627207:28326;5919063:6536025;12304035:3222911;",
          "5499.00:393::10004:709990523;1627207:28320;5919063:6536025;12304035:3222911;",
          "5999.00:132::10004:709990523;1627207:28326;5919063:6536025;12304035:3222910;",
          "6799.00:0::10004:709990523;1627207:28326;5919063:6536025;12304035:11835346;",
      },
      "//img.alicdn.com/imgextra/i1/2616970884/O1CN01cv8gWG1IOujRWR4LY_!!0-item_pic.jpg",
      5,
      {"1627207:28341:黑色;"_gbk, "1627207:28320:白色;"_gbk, "1627207:28326:红色;"_gbk, "1627207:28324:黄色;"_gbk,
       "1627207:28335:绿色;"_gbk, "1627207:28329:紫色;"_gbk},
      {"10004:709990523:无需合约版;"_gbk, "5919063:6536025:官方标配;"_gbk, "12304035:3222911:64GB;",
       "12304035:3222910:128GB;", "12304035:11835346:256GB;"},
      {"1627207:28341", "1627207:28320", "1627207:28326", "1627207:28324", "1627207:28335", "1627207:28329"},
      {},
  };
  // The description where the page's descUrl names it. A Tmall page holds
  // its stock and location itself: its download asks no detail-skip answer.
  item.answers = {
      {"dscnew.taobao.com",
       "/i4/600/251/605258110430/"
       "TB1iwlabnM11u4jSZPx8quhcXla.desc|var^desc;sign^c128cfc683a27360464f3b943a484bd4;lang^gbk;t^1594189090",
       "var desc='<p><img src=\"https://img.alicdn.com/imgextra/i3/2616970884/O1CN01desc11_!!2616970884.jpg\" "
       "align=\"absMiddle\"></p>\\\n<p>Apple iPhone 11 "_gbk +
           "官方标配</p>';\n"_gbk,
       kGbkScript},
      {"open.taobao.com", "/apitools/ajax_props.do?act=props&cid=1512",
       dictionary("1512", "手机"_gbk, "机身颜色"_gbk), kJson},
  };
  return item;
}

// The page as the marketplace sends it: GBK bytes (a character GBK cannot
// hold becomes "?").
std::string pageBytes(const RealItem& item, const fs::path& folder) {
  const std::string saved = testing::fileBytes(folder / item.pageFile);
  return item.utf8File ? utf8ToGbk(saved) : saved;
}

TEST(RealItems, BothPagesLandInThePackageWithEveryValueTheyHold) {
  const fs::path corpusFolder = testing::realPagesFolder();
  ASSERT_FALSE(corpusFolder.empty()) << "shared/real-pages not found beside the clone";
  testing::ScratchFolder home("real-items");
  sandbox::Sandbox market(sandbox::SandboxOptions{home.path(), 5, 1, 1});
  ASSERT_TRUE(market.start());

  const std::vector<RealItem> items = {taobaoItem(), tmallItem()};
  ItemList list;
  std::vector<ItemListRow> rows;
  for (const RealItem& item : items) {
    const std::string page = pageBytes(item, corpusFolder);
    ASSERT_GT(page.size(), 100'000U) << item.pageFile;
    market.addServedPage({item.pageHost, "/item.htm?id=" + item.id, page, "text/html; charset=GBK"});
    for (const sandbox::ServedPage& answer : item.answers) market.addServedPage(answer);
    rows.push_back({item.title, item.price, "https://" + item.pageHost + "/item.htm?id=" + item.id, item.id});
  }
  list.replaceRows(rows);

  const fs::path csv = home.path() / "out" / "real.csv";
  const std::optional<RunSummary> summary = testing::downloadWhole(home.path(), list, csv);
  ASSERT_TRUE(summary);
  for (const FailedItem& failed : summary->failures) {
    ADD_FAILURE() << failed.row.itemId << " " << gbkToUtf8(failed.step) << ": " << gbkToUtf8(failed.cause);
  }

  const auto parsed = testing::readCsv(testing::fileBytes(csv));
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->size(), 3 + items.size());
  std::map<std::string, testing::CsvRow> byId;
  for (std::size_t i = 3; i < parsed->size(); ++i) {
    ASSERT_EQ((*parsed)[i].size(), 50U);
    for (const Text& field : (*parsed)[i]) EXPECT_TRUE(testing::wholeCharacters(field)) << field;
    byId[(*parsed)[i][36]] = (*parsed)[i];
  }
  const fs::path pictures = home.path() / "out" / "real";

  for (const RealItem& item : items) {
    SCOPED_TRACE(item.pageFile);
    ASSERT_TRUE(byId.count(item.id));
    const testing::CsvRow& row = byId[item.id];
    EXPECT_EQ(gbkToUtf8(row[0]), gbkToUtf8(item.title));
    EXPECT_EQ(gbkToUtf8(row[48]), gbkToUtf8(item.subtitle));
    EXPECT_EQ(row[1], item.cid);
    EXPECT_EQ(row[7], item.price);
    EXPECT_EQ(row[9], item.stock);
    EXPECT_EQ(gbkToUtf8(row[4] + row[5]), gbkToUtf8(item.state + item.city));

    // Every combination with its price and stock, and nothing else.
    const Text& skuProps = row[30];
    std::size_t entries = 0;
    for (std::size_t at = skuProps.find("::"); at != Text::npos; at = skuProps.find("::", at + 2)) ++entries;
    EXPECT_EQ(entries, item.combinations.size()) << skuProps;
    for (const Text& combination : item.combinations) {
      EXPECT_NE(skuProps.find(combination), Text::npos) << combination << " in " << skuProps;
    }

    // Every sales value with its name: the pid:vid in the properties, the
    // name in the alias or the custom values.
    const Text& cateProps = row[21];
    const Text& propAlias = row[34];
    const Text& customValues = row[49];
    for (const Text& piece : item.aliases) {
      EXPECT_NE(propAlias.find(piece), Text::npos) << gbkToUtf8(piece) << " in " << gbkToUtf8(propAlias);
    }
    for (const Text& piece : item.customValues) {
      EXPECT_NE(customValues.find(piece), Text::npos) << gbkToUtf8(piece) << " in " << gbkToUtf8(customValues);
    }
    std::size_t values = 0;
    for (const Text* field : {&propAlias, &customValues}) {
      for (const Text& piece : splitText(*field, ";")) values += piece.empty() ? 0 : 1;
    }
    EXPECT_EQ(values, item.aliases.size() + item.customValues.size());
    for (const auto* list : {&item.aliases, &item.customValues}) {
      for (const Text& piece : *list) {
        const Text pv = piece.substr(0, piece.find(':', piece.find(':') + 1));
        EXPECT_NE(cateProps.find(pv + ";"), Text::npos) << pv << " in " << cateProps;
      }
    }

    // The main pictures first, each a file holding the bytes served at the
    // page's address; then a picture of every value that has one.
    const std::string& picture = row[28];
    const auto names = testing::pictureNamesOf(picture);
    ASSERT_GE(names.size(), item.mainPictures) << picture;
    for (std::size_t k = 0; k < item.mainPictures; ++k) {
      EXPECT_NE(picture.find(names[k] + ":1:" + std::to_string(k) + ":|;"), std::string::npos) << picture;
    }
    const auto first = market.corpus().findPicture(item.firstPicture);
    ASSERT_TRUE(first);
    EXPECT_EQ(testing::fileBytes(pictures / (names[0] + ".tbi")), sandbox::pictureBytes(*first));
    for (const std::string& name : names) EXPECT_TRUE(fs::is_regular_file(pictures / (name + ".tbi"))) << name;
    for (const std::string& pv : item.swatches) {
      EXPECT_NE(picture.find(":0:" + pv + "|;"), std::string::npos) << pv << " in " << picture;
    }

    // The description's pictures are local files.
    EXPECT_FALSE(row[20].empty());
    EXPECT_EQ(row[20].find("alicdn.com"), std::string::npos) << row[20];
  }
}

}  // namespace
}  // namespace lanshan
