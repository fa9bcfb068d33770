// The sandbox driven through the program's own request runners, under the
// marketplace's host names, over verified TLS: every service answers with
// the markers the tool cuts its fields with, and every fault happens.
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "media.h"
#include "net/http.h"
#include "net/services.h"
#include "sandbox.h"
#include "support/scratch_folder.h"
#include "text/charset.h"
#include "text/clock.h"

namespace lanshan::sandbox {
namespace {

namespace fs = std::filesystem;

// Plain byte search with no notion of characters, so both arguments have to be in the same
// encoding. An empty part is found in any text, which makes a check on an empty corpus field pass
// by itself.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One sandbox, one corpus and one client serve the whole suite, so cookies, notifications and
// fault counters carry over from test to test. A test that leaves state behind changes what later
// ones see; those that add served pages or turn random faults on undo it themselves.
class Marketplace : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = std::make_unique<lanshan::testing::ScratchFolder>("sandbox-test");
    sandbox_ = std::make_unique<Sandbox>(SandboxOptions{home_->path(), 5, 3, 24});
    // A failed start returns from here with client_ still null. The client comes last because it
    // is built from the network settings of the started sandbox.
    ASSERT_TRUE(sandbox_->start());
    client_ = std::make_unique<HttpClient>(sandbox_->networkSettings());
  }
  // Reverse order of creation: the client goes before the sandbox it talks to, and the sandbox
  // before the folder it was given.
  static void TearDownTestSuite() {
    client_.reset();
    sandbox_.reset();
    home_.reset();
  }
  // Runs even when an ASSERT ends a test early, so a rule added by a failing test does not reach
  // the next one. Served pages and the random fault percentage are not reset here.
  void TearDown() override { sandbox_->clearFaultRules(); }

  static const Corpus& corpus() { return sandbox_->corpus(); }

  // Goes through the client's fetchUrl. A missed deadline comes back from it as kFetchTimeoutText,
  // whereas download gives an empty string, and the fault tests depend on that difference.
  static Bytes fetch(const std::string& address, int timeoutSeconds = 10) {
    HttpRequest request;
    request.address = address;
    request.timeoutSeconds = timeoutSeconds;
    return client_->fetchUrl(request);
  }
  // An empty post leaves the request's default method in place; a non-empty one turns it into a
  // POST carrying that text as its body.
  static Bytes download(const std::string& address, const std::string& post = {}, int timeoutSeconds = 10) {
    HttpRequest request;
    request.address = address;
    request.timeoutSeconds = timeoutSeconds;
    if (!post.empty()) {
      request.method = "POST";
      request.postData = post;
    }
    return client_->downloadUrl(request);
  }
  // The corpus keeps its texts in GBK, so a UTF-8 page is converted before it is searched for
  // them. A GBK page passes through unchanged.
  static std::string asGbk(const Bytes& page, bool utf8) { return utf8 ? utf8ToGbk(page) : page; }

  // The file name is encrypted with RC4 under the week number written in decimal, then spelled in
  // hex. For cid 50000671 the plain name is "50000671.txt.zip", 16 bytes, which gives 32 hex
  // digits after "un=".
  static std::string archiveAddress(const std::string& cid, int week) {
    return "http://" + std::string(kMakerHost) + "/qmtx_api/down.php?un=" +
           hexUpper(rc4(std::to_string(week), cid + ".txt.zip"));
  }
  static int thisWeek() { return weekOfYear(localTimeOf(SystemClock().now())); }

  // Static because GoogleTest builds a new fixture object for each test, while these have to last
  // from SetUpTestSuite to TearDownTestSuite.
  static std::unique_ptr<lanshan::testing::ScratchFolder> home_;
  static std::unique_ptr<Sandbox> sandbox_;
  static std::unique_ptr<HttpClient> client_;
};

std::unique_ptr<lanshan::testing::ScratchFolder> Marketplace::home_;
std::unique_ptr<Sandbox> Marketplace::sandbox_;
std::unique_ptr<HttpClient> Marketplace::client_;

// Lists an in-memory ZIP. Returns false if the bytes do not open as an archive. Otherwise it
// appends to both vectors, where names[i] and sizes[i] describe the same entry, so callers pass
// them in empty.
bool readZipNames(const std::string& bytes, std::vector<std::string>& names, std::vector<std::size_t>& sizes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer. The archive reads straight from bytes, which must
  // therefore stay alive and unchanged until zip_close.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (archive == nullptr) {
    // A failed open leaves the source with the caller, so it is freed here. After a successful
    // open the archive owns it and zip_close releases it; freeing it there as well would be a
    // double free.
    if (source) zip_source_free(source);
    return false;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    names.emplace_back(st.name);
    // This is the uncompressed size, so 0 means an entry with no content, which is what the
    // dictionary test looks for.
    sizes.push_back(st.size);
  }
  zip_close(archive);
  return true;
}

TEST_F(Marketplace, ServicesFileLeadsTheProgramHere) {
  // The settings are read back from the folder the sandbox was given, the way the program would
  // load them, and then compared with what the running sandbox reports about itself.
  const ServiceSettings services = loadServiceSettings(home_->path());
  EXPECT_EQ(services.network.connectTo, sandbox_->networkSettings().connectTo);
  EXPECT_EQ(services.network.caFile, sandbox_->caFile().string());
  EXPECT_TRUE(fs::exists(services.network.caFile));
  for (const Text* maker : {&services.item_proxy, &services.item_service, &services.property_service,
                            &services.category_service, &services.credential_source}) {
    EXPECT_TRUE(contains(*maker, std::string("http://") + kMakerHost)) << *maker;
  }
  const Bytes credentials = download(services.credential_source);
  // The answer is compared as a whole, so the order counts: a version line, then the proxy's key
  // and secret, then the service's, each pair split by one space and ended by a newline.
  EXPECT_EQ(credentials, "version=359\n" + corpus().proxyCredential().appKey + " " +
                             corpus().proxyCredential().appSecret + "\n" + corpus().serviceCredential().appKey + " " +
                             corpus().serviceCredential().appSecret + "\n");
  // With "set=api" the same address hands out the API credentials. The second one is looked up,
  // which shows that the list goes beyond its first entry.
  EXPECT_TRUE(contains(download(services.credential_source + "?set=api"), corpus().apiCredentials()[1].appSecret));
}

TEST_F(Marketplace, ItemPagesCarryTheirMarkers) {
  // Indexed by idMarkerForm - 1, since the forms count from 1: form 3 selects the third entry, and
  // the item's id must follow that marker directly.
  static const char* const idMarkers[] = {"itemId:\"", "itemId:'", "item_id\" value=\"", "J_itemId\" value='"};
  for (int shop : {0, 1, 2}) {
    for (int i = 0; i < 8; ++i) {
      const Item item = corpus().item(shop, i);
      const Bytes page = fetch(item.address);
      const std::string text = asGbk(page, item.utf8Page);
      SCOPED_TRACE(item.address);
      // Searched in the raw page, because the declaration is ASCII and reads the same in both
      // encodings. The equality works both ways: a GBK page must declare GBK and a UTF-8 page must
      // not.
      EXPECT_EQ(contains(page, "charset=\"gbk") || contains(page, "charset=GBK"), !item.utf8Page);
      EXPECT_TRUE(contains(text, "<title>" + item.title));
      EXPECT_TRUE(contains(text, idMarkers[item.idMarkerForm - 1] + item.id));
      // Checked in both directions, so the Tmall marker turning up on an ordinary page is a
      // failure too.
      EXPECT_EQ(contains(text, "\xcc\xec\xc3\xa8Tmall"), item.tmall);  // 天猫Tmall
      EXPECT_TRUE(contains(text, "item%5f" + item.cid + "&") || contains(text, "data-catid=\"" + item.cid + "\""));
      // The underscore after the address is where a thumbnail suffix such as "_50x50.jpg" begins,
      // so the page has to show the picture as a thumbnail.
      for (const Picture& p : item.pictures) EXPECT_TRUE(contains(text, p.address + "_"));
      for (const SalesValue& v : item.salesValues) {
        EXPECT_TRUE(contains(text, "<li data-value=\"" + v.pid + ":" + v.vid + "\""));
        EXPECT_TRUE(contains(text, "<span>" + v.name + "</span>"));
      }
      // The combination key stands between semicolons inside the quotes, as in ";key;": with the
      // quotes around both semicolons. The semicolons keep a key from matching as part of a longer
      // one.
      for (const SkuCombination& sku : item.skus) EXPECT_TRUE(contains(text, "\";" + sku.key + ";\":"));
      if (item.tmall) {
        EXPECT_GE(text.find("\"title\":\"" + item.title), 5000U);
        EXPECT_TRUE(contains(text, "reservePrice\":\"" + item.price + "\""));
        EXPECT_TRUE(contains(text, "region\" value=\"" + item.location + "\""));
        EXPECT_TRUE(contains(text, "descUrl\":\"//"));
      } else {
        EXPECT_TRUE(contains(text, item.title + "-\xcc\xd4\xb1\xa6\xcd\xf8</title>"));  // -淘宝网
        EXPECT_TRUE(contains(text, "current_price\" value= \"" + item.price + "\""));
        EXPECT_TRUE(contains(text, "//detailskip.taobao.com/"));
      }
    }
  }
}

TEST_F(Marketplace, SearchPagesListEveryItemOnceInOrder) {
  static const char* const pageInfo[] = {"<span class=\"page-info\">", "<span class=page-info>",
                                         "<b class=\"ui-page-s-len\">", "<b class=ui-page-s-len>"};
  for (const Shop& shop : corpus().shops()) {
    // The large shop is left out of this page-by-page walk; its last page has a test of its own.
    if (shop.index == corpus().largeShop().index) continue;
    const auto items = corpus().items(shop.index);
    for (int page = 1; page <= shop.pageCount; ++page) {
      // The shop's host appears twice, once as the server and once as the first part of the path.
      const std::string address =
          "https://" + shop.host + "/" + shop.host + "/search.htm?search=y&pageNum=" + std::to_string(page);
      const std::string text = asGbk(fetch(address), shop.utf8Pages);
      SCOPED_TRACE(address);
      // pageInfoForm counts from 1 like the item marker forms. The page number and page count
      // follow the opening tag directly, for example "2/3" on the second of three pages.
      EXPECT_TRUE(contains(text, pageInfo[shop.pageInfoForm - 1] + std::to_string(page) + "/" +
                                     std::to_string(shop.pageCount)));
      // 共搜索到<span> N </span>个符合条件的商品。
      EXPECT_TRUE(contains(text, "\xb9\xb2\xcb\xd1\xcb\xf7\xb5\xbd<span> " + std::to_string(shop.itemCount) +
                                     " </span>\xb8\xf6\xb7\xfb\xba\xcf\xcc\xf5\xbc\xfe\xb5\xc4\xc9\xcc\xc6\xb7\xa1\xa3"));
      // Items stand between the sort bar and the page box.
      const auto sortBar = text.find("\xc5\xc5\xd0\xf2");  // 排序
      const auto pageBox = text.find("\xb5\xbd\xb5\xda");  // 到第
      ASSERT_LT(sortBar, pageBox);
      // Starting at the sort bar means the first item, too, has to stand after it.
      std::size_t last = sortBar;
      // Pages count from 1 and items from 0. With 20 items per page and 45 in the shop, page 3
      // covers indexes 40 to 44, because std::min cuts the range at the item count.
      for (int i = (page - 1) * shop.itemsPerPage; i < std::min(shop.itemCount, page * shop.itemsPerPage); ++i) {
        const Item& item = items[static_cast<std::size_t>(i)];
        // The two listing layouts put the title behind different anchors. The line break and the
        // twelve spaces of the second form are part of the match.
        const std::string anchor = shop.secondListingForm ? "class=\"permalink\" style=\"\">\n            " + item.title +
                                                                "\n"
                                                          : "target=\"_blank\">" + item.title + "</a>";
        const auto at = text.find(anchor);
        // A title that is not found gives npos, the largest value, which fails the comparison with
        // pageBox. Since last moves forward with each item, the titles must also appear in corpus
        // order.
        EXPECT_TRUE(at > last && at < pageBox) << item.id;
        last = at;
        EXPECT_TRUE(contains(text, shop.secondListingForm ? "<strong>" + item.price + " \xd4\xaa</strong>"
                                                          : "class=\"c-price\">" + item.price + " </span>"));
      }
    }
  }
}

TEST_F(Marketplace, EveryCategoryAddressReachesItsCategory) {
  const Shop& shop = corpus().shops()[1];
  const ShopCategory& category = shop.categories[1];
  const ShopCategory& other = shop.categories[0];
  const std::string twice = "https://" + shop.host + "/" + shop.host;
  // Six spellings of one category: the three addresses the corpus offers, then search by scid,
  // search by catId, and a category page whose path holds the id with another number behind it.
  const std::string addresses[] = {
      category.scidAddress,
      category.catIdAddress,
      category.categoryPageAddress,
      twice + "/search.htm?&search=y&scid=" + category.id + "&viewType=grid&orderType=_hotsell&pageNum=1",
      twice + "/search.htm?&search=y&catId=" + category.id + "&viewType=grid&orderType=_hotsell&pageNum=1",
      twice + "/category-" + category.id + "-77.htm?search=y&scid=" + category.id + "&pageNum=1",
  };
  const Item first = corpus().categoryItem(shop.index, category.id, 0);
  // The first item of another category is the counter-check. A server that ignored the category
  // and listed the whole shop could still show the expected item, but would be likely to show this
  // one as well.
  const Item stranger = corpus().categoryItem(shop.index, other.id, 0);
  for (const std::string& address : addresses) {
    const std::string text = asGbk(fetch(address), shop.utf8Pages);
    EXPECT_TRUE(contains(text, "id=" + first.id)) << address;
    EXPECT_FALSE(contains(text, "id=" + stranger.id)) << address;
  }
}

TEST_F(Marketplace, LargeShopPagesAreMadeOnDemand) {
  const Shop& shop = corpus().largeShop();
  // Indexes start at 0, so the last item is itemCount - 1. It has to appear on the last page, and
  // its own page has to be answered as well.
  const Item last = corpus().item(shop.index, shop.itemCount - 1);
  const std::string text = fetch("https://" + shop.host + "/" + shop.host + "/search.htm?search=y&pageNum=" +
                                 std::to_string(shop.pageCount));
  // The 40 is written out, so a change in the large shop's page count has to be made here too.
  EXPECT_TRUE(contains(text, "<span class=\"page-info\">40/40</span>"));
  EXPECT_TRUE(contains(text, "id=" + last.id));
  EXPECT_TRUE(contains(fetch(last.address), last.title));
}

TEST_F(Marketplace, DetailSkipAnswersStockAndLocation) {
  for (int i = 0; i < 6; ++i) {
    const Item item = corpus().item(0, i);
    if (item.food) continue;
    const std::string page = asGbk(fetch(item.address), item.utf8Page);
    // The marker "//detailskip.taobao.com/" is 24 characters long. The text is cut behind it and
    // the marker put back in front, which leaves an address without a scheme.
    std::string address = "//detailskip.taobao.com/" + page.substr(page.find("//detailskip.taobao.com/") + 24);
    // The page holds the address in single quotes, so it ends at the next quote. The scheme is
    // added because the page leaves it out.
    address = "https:" + address.substr(0, address.find('\''));
    const std::string answer = fetch(address);
    SCOPED_TRACE(address);
    for (const SkuCombination& sku : item.skus) {
      EXPECT_TRUE(contains(answer, sku.key + ";\":{\"oversold\":false,\"sellableQuantity\":" +
                                       std::to_string(sku.stock) + ",\"stock\":" + std::to_string(sku.stock) + "}"));
    }
    // The city comes in one of two forms: escaped to Unicode sequences under sendCity, or as plain
    // GBK bytes in a location field. Either one is accepted.
    EXPECT_TRUE(contains(answer, "sendCity\":\"" + unicodeEscaped(item.location) + "\"") ||
                contains(answer, "location:'" + item.location + "'"));
    // This is the stock of the whole item. The ",\"sku" behind it tells it apart from the
    // quantities of single combinations, which are followed by ",\"stock\"".
    EXPECT_TRUE(contains(answer, "sellableQuantity\":" + std::to_string(item.stock) + ",\"sku"));
  }
}

TEST_F(Marketplace, MobileServicesAnswerPropertiesAndDescriptions) {
  for (int i = 0; i < 5; ++i) {  // item 4 is food
    const Item item = corpus().item(1, i);
    SCOPED_TRACE(item.id);
    // The service answers in UTF-8, so the answer is brought to GBK before it is compared with
    // corpus texts.
    const std::string detail = utf8ToGbk(download("http://hws.m.taobao.com/cache/wdetail/5.0/?id=" + item.id));
    const auto props = detail.find("\"props\":");
    ASSERT_NE(props, std::string::npos);
    EXPECT_GT(detail.find(",\"descInfo\""), props);
    for (const Property& p : item.properties) {
      EXPECT_TRUE(contains(detail, "{\"name\":\"" + p.name + "\",\"value\":\"" + p.value + "\"}"));
    }
    // The ingredients heading must be there for the food item and absent for the other four.
    EXPECT_EQ(contains(detail, "\"\xc5\xe4\xc1\xcf\xb1\xed\""), item.food);  // 配料表

    const std::string wdesc = download("http://hws.m.taobao.com/cache/wdesc/5.0?id=" + item.id);
    const std::string tmall = download("http://dsc.taobao.com/i6/" + item.id + "/desc.htm?var=desc");
    // Both services must carry the same description content, each in its own wrapper and encoding.
    // What is searched for in this loop is ASCII markup and addresses, so neither answer needs
    // converting.
    for (const std::string& answer : {wdesc, tmall}) {
      // The leading "//" is dropped, so the match does not depend on how the answer writes what
      // comes before the host.
      for (const Picture& p : item.descriptionPictures) EXPECT_TRUE(contains(answer, p.address.substr(2)));
      EXPECT_TRUE(contains(answer, "<a href=\"https://item.taobao.com/item.htm?id="));
      EXPECT_TRUE(contains(answer, "<table background=\"//"));
    }
    EXPECT_TRUE(contains(wdesc, "tfsContent : '<p>"));
    EXPECT_TRUE(contains(tmall, "var desc='<p>"));
    const std::string mdesc = download("http://hws.m.taobao.com/cache/mdesc/5.0?id=" + item.id);
    EXPECT_TRUE(contains(mdesc, "pages\":[\"<img size=750x500>" + item.mobilePictures[0].address + "</img>\""));
    // The mobile services answer in UTF-8, the Tmall description in GBK.
    EXPECT_TRUE(isWellFormedUtf8(wdesc) && isWellFormedUtf8(mdesc));
    EXPECT_TRUE(contains(wdesc, gbkToUtf8(item.title)));
    EXPECT_TRUE(contains(mdesc, gbkToUtf8(item.subtitle)));
    EXPECT_TRUE(contains(tmall, item.title));
  }
}

TEST_F(Marketplace, OpenApiChecksItsSignature) {
  const Credential api = corpus().apiCredentials()[0];
  const Item item = corpus().item(0, 2);
  // The gateway signs: secret, name+value of every parameter in name order, secret.
  std::vector<std::pair<std::string, std::string>> params = {
      {"app_key", api.appKey},     {"fields", "title,cid,price,num,sku "}, {"format", "xml"},
      {"method", "taobao.item.get"}, {"num_iid", item.id},                 {"sign_method", "md5"},
      {"timestamp", "2026-03-05 09:05:07"}, {"v", "2.0"}};
  // Builds a signed address from parameters that must already be in name order, as it does not
  // sort them. The raw values are signed while the query carries spaces as %20. The fields value
  // ends in a space, so the gateway has to decode the query before it computes the signature.
  auto address = [&](const std::vector<std::pair<std::string, std::string>>& list, const std::string& secret) {
    std::string signedText = secret, query;
    for (const auto& [name, value] : list) {
      signedText += name + value;
      std::string encoded;
      for (char c : value) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
      query += name + "=" + encoded + "&";
    }
    return "http://gw.api.taobao.com/router/rest?" + query + "sign=" + md5Hex(signedText + secret, true);
  };
  const std::string good = utf8ToGbk(download(address(params, api.appSecret)));
  EXPECT_TRUE(contains(good, "<num_iid>" + item.id + "</num_iid>"));
  EXPECT_TRUE(contains(good, "<title>" + item.title + "</title>"));

  // One extra character on the secret gives a well-formed signature that does not match, with all
  // the parameters unchanged.
  EXPECT_TRUE(contains(download(address(params, api.appSecret + "0")), "Invalid signature"));
  auto unknown = params;
  // Relies on app_key being the first parameter. The address is signed again after the change, so
  // it is the key and not a stale signature that gets refused.
  unknown[0].second = "12345678";
  EXPECT_TRUE(contains(download(address(unknown, api.appSecret)), "Invalid app Key"));
}

TEST_F(Marketplace, ItemProxyAndItemServiceAnswerThePage) {
  const Item item = corpus().item(1, 3);
  const std::string proxy = std::string("http://") + kMakerHost + "/item_get";
  // The checksum is the MD5 of the item id followed directly by the proxy secret, with nothing
  // between them.
  const std::string checksum = md5Hex(item.id + corpus().proxyCredential().appSecret);
  // Both item services must return the item page byte for byte, so the answers are compared
  // without any conversion.
  EXPECT_EQ(download(proxy, "_id=" + item.id + "&m=" + checksum), fetch(item.address));
  EXPECT_EQ(download(proxy, "_id=" + item.id + "&m=" + md5Hex(item.id + "wrong")), "invalid checksum");
  EXPECT_EQ(fetch(std::string("http://") + kMakerHost + "/item_page?id=" + item.id), fetch(item.address));
}

TEST_F(Marketplace, DictionarySourcesAnswerByCategory) {
  const std::string tool = "http://open.taobao.com/apitools/ajax_props.do?act=props&cid=";
  const std::string gzipService = std::string("http://") + kMakerHost + "/cat2.aspx?cid=";
  // What each source must answer for one category. The rows are set up so that the earlier sources
  // fail before the named one: for CategoryService the tool refuses, the archive opens but its
  // dictionary entry is empty, and the gzip service holds the data.
  struct Case {
    DictionarySource source;
    bool refused;           // the property tool refuses
    bool archiveIsZip;      // the archive service sends a ZIP
    bool hostile;           // ... with an entry that leaves its folder
    bool emptyEntry;        // ... whose dictionary entry is empty
    bool gzipGood;          // the category service sends valid gzip
  };
  const Case cases[] = {
      {DictionarySource::PropertyTool, false, true, false, false, true},
      {DictionarySource::Archive, true, true, false, false, true},
      {DictionarySource::BrokenArchive, true, false, false, false, true},
      {DictionarySource::HostileArchive, true, true, true, false, true},
      {DictionarySource::CategoryService, true, true, false, true, true},
      {DictionarySource::BrokenGzip, true, true, false, true, false},
  };
  for (const Case& c : cases) {
    const Item item = corpus().dictionaryItem(c.source);
    SCOPED_TRACE(item.cid);
    const std::string answer = download(tool + item.cid);
    EXPECT_EQ(contains(answer, "Insufficient isv permissions"), c.refused);
    EXPECT_EQ(contains(answer, "\"name_alias\":\""), !c.refused);

    // Made anew for each case because readZipNames appends; entries left from an earlier case
    // would spoil the count and the lookup.
    std::vector<std::string> names;
    std::vector<std::size_t> sizes;
    EXPECT_EQ(readZipNames(download(archiveAddress(item.cid, thisWeek())), names, sizes), c.archiveIsZip);
    if (c.archiveIsZip) {
      EXPECT_EQ(std::count(names.begin(), names.end(), "../evil.txt"), c.hostile ? 1 : 0);
      const auto entry = std::find(names.begin(), names.end(), item.cid + ".txt");
      // Has to be an ASSERT: the next line turns the iterator into an index into sizes, and end()
      // would point past the last one.
      ASSERT_NE(entry, names.end());
      EXPECT_EQ(sizes[static_cast<std::size_t>(entry - names.begin())] == 0, c.emptyEntry);
    }

    // kLargestBody limits how much is unpacked. For the broken gzip case it is enough that the
    // brand property does not show up in whatever bytes come back.
    const Bytes unpacked = gunzipBytes(download(gzipService + item.cid), kLargestBody).bytes;
    EXPECT_EQ(contains(unpacked, "\"name\":\"\xc6\xb7\xc5\xc6\",\"parent_pid\""), c.gzipGood);  // 品牌
  }
  // The archive name is keyed by this week's number; another week's key names nothing.
  EXPECT_TRUE(contains(download(archiveAddress("50000671", thisWeek() + 3)), "404"));
  EXPECT_TRUE(contains(download(tool + "50000671&lsfault=refusal"), "Insufficient isv permissions"));
}

TEST_F(Marketplace, NotificationsAreRecorded) {
  download(std::string("http://") + kMakerHost + "/qmtx_api/mem.php?id=521&cid=50011126");
  const auto notes = sandbox_->notifications();
  ASSERT_FALSE(notes.empty());
  // The record is the query text behind the question mark. The last entry is compared because the
  // sandbox is shared and may hold earlier notifications.
  EXPECT_EQ(notes.back(), "id=521&cid=50011126");
}

TEST_F(Marketplace, LoginSetsSessionCookies) {
  // Holds as long as no earlier test has logged the shared client in. From the login below onwards
  // that client keeps its session cookies for the rest of the suite.
  EXPECT_EQ(fetch("https://login.taobao.com/member/status"), "not logged in");
  EXPECT_TRUE(contains(fetch("https://login.taobao.com/"), "<form"));
  EXPECT_EQ(fetch("https://login.taobao.com/member/login.jhtml?loginId=alice"), "logged in as alice");
  EXPECT_EQ(fetch("https://login.taobao.com/member/status"), "logged in as alice");
  // The login happens on login.taobao.com, yet the cookie must also be readable for
  // item.taobao.com.
  EXPECT_TRUE(contains(client_->readStoredCookies("https://item.taobao.com/"), "_nk_=alice"));
  // A second client with its own cookies is still logged out, which shows that the login belongs
  // to the caller's cookies and not to the server as a whole.
  HttpClient stranger(sandbox_->networkSettings());
  HttpRequest request;
  request.address = "https://login.taobao.com/member/status";
  EXPECT_EQ(stranger.fetchUrl(request), "not logged in");
}

TEST_F(Marketplace, PicturesComeAsTheirKind) {
  const Item item = corpus().item(0, 3);  // has a placeholder among its description pictures
  std::vector<Picture> all = item.pictures;
  all.insert(all.end(), item.descriptionPictures.begin(), item.descriptionPictures.end());
  all.insert(all.end(), item.mobilePictures.begin(), item.mobilePictures.end());
  // An address made up for this test, so the NotFound case is reached whatever pictures the item
  // has.
  all.push_back({"//img.alicdn.com/imgextra/i1/" + item.id + "/nf9.jpg", PictureKind::NotFound});
  for (const Picture& p : all) {
    const Bytes bytes = download("http:" + p.address);
    SCOPED_TRACE(p.address);
    // Checks the leading bytes that mark each format, so a wrong kind shows up as such before the
    // full comparison below.
    switch (p.kind) {
      case PictureKind::Jpeg: EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF"); break;
      case PictureKind::Png: EXPECT_EQ(bytes.substr(0, 4), "\x89PNG"); break;
      case PictureKind::Gif: EXPECT_EQ(bytes.substr(0, 6), "GIF89a"); break;
      case PictureKind::Placeholder: EXPECT_EQ(bytes, placeholderGif()); break;
      case PictureKind::NotFound: EXPECT_TRUE(contains(bytes, "404")); break;
    }
    EXPECT_EQ(bytes, pictureBytes(p)) << "tests compare packages against these bytes";
  }
  // The second engine, which fetches description pictures, gets the same bytes.
  const std::string described = "http:" + item.descriptionPictures[0].address;
  EXPECT_EQ(client_->comDownload(described), download(described));
  // A thumbnail address gives the picture itself.
  EXPECT_EQ(download("http:" + item.pictures[0].address + "_50x50.jpg"), download("http:" + item.pictures[0].address));
}

TEST_F(Marketplace, AddressFaults) {
  const Item item = corpus().item(0, 1);
  // The undisturbed page, kept so that the late answer and the final fetch can be compared with it
  // byte for byte.
  const Bytes whole = fetch(item.address);
  // Stall: held past the caller's deadline.
  EXPECT_EQ(fetch(item.address + "&lsfault=stall", 1), kFetchTimeoutText);
  // The picture address has no query yet, so the fault starts one with "?", where the item address
  // takes "&".
  EXPECT_EQ(download("http:" + item.pictures[0].address + "?lsfault=stall", {}, 1), "");
  // Reset and truncation: no page reaches the caller.
  for (const char* fault : {"reset", "truncate"}) {
    EXPECT_EQ(fetch(item.address + "&lsfault=" + fault), "") << fault;
    EXPECT_EQ(download("http://hws.m.taobao.com/cache/wdetail/5.0/?id=" + item.id + "&lsfault=" + fault), "")
        << fault;
  }
  // Latency: a late but whole answer.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(fetch(item.address + "&lsfault=latency:300"), whole);
  // The 300 in "latency:300" is in milliseconds. The clock was read before the request went out,
  // so the measured time covers at least the whole delay.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  // The server is still healthy afterwards.
  EXPECT_EQ(fetch(item.address), whole);
}

TEST_F(Marketplace, ItemFaultsFollowTheItemEverywhere) {
  // These faults belong to the item: its corpus address is requested with no lsfault in it, and
  // the mobile services must show the same fault for the same id.
  const Item stalled = corpus().faultItem(Fault::Stall);
  EXPECT_EQ(fetch(stalled.address, 1), kFetchTimeoutText);
  EXPECT_EQ(download("http://hws.m.taobao.com/cache/mdesc/5.0?id=" + stalled.id, {}, 1), "");

  const Item reset = corpus().faultItem(Fault::Reset, true);
  EXPECT_EQ(fetch(reset.address), "");
  EXPECT_EQ(download("http://hws.m.taobao.com/cache/wdetail/5.0/?id=" + reset.id), "");

  const Item truncated = corpus().faultItem(Fault::Truncate);
  EXPECT_EQ(fetch(truncated.address), "");

  const Item wrong = corpus().faultItem(Fault::WrongCharset);
  const Bytes page = fetch(wrong.address);
  // The page declares GBK while its bytes are UTF-8. The title must therefore be found in UTF-8
  // form and must not be found in GBK form.
  EXPECT_TRUE(contains(page, "charset=GBK") || contains(page, "charset=\"gbk"));
  EXPECT_TRUE(contains(page, gbkToUtf8(wrong.title)));
  EXPECT_FALSE(contains(page, wrong.title));
}

TEST_F(Marketplace, FaultRulesPickAddresses) {
  const Shop& shop = corpus().shops()[0];
  const std::string base = "https://" + shop.host + "/" + shop.host + "/search.htm?search=y&pageNum=";
  // The rule names a host and a part of the address. Page 1 of the same shop is fetched as a check
  // that the rest of the host still answers.
  sandbox_->addFaultRule({shop.host, "pageNum=2", Fault::Reset});
  EXPECT_EQ(fetch(base + "2"), "");
  EXPECT_NE(fetch(base + "1"), "");
  sandbox_->clearFaultRules();
  EXPECT_NE(fetch(base + "2"), "");
}

// Pages served as given: a request gets one by its host, its path and the
// target's query parameters, whatever else it carries; the corpus answers
// the rest as before, and a served item page is also what the maker's item
// services answer for its id.
TEST_F(Marketplace, ServedPagesAnswerTheirAddressesOnly) {
  const Item item = corpus().item(0, 1);
  const Bytes corpusPage = fetch(item.address);
  sandbox_->addServedPage({"item.taobao.com", "/item.htm?id=900000000001", "saved page", "text/html; charset=GBK"});
  sandbox_->addServedPage({"dscnew.taobao.com", "/i4/900000000001/TB1.desc%7Cvar%5Edesc", "var desc='x';",
                           "application/javascript"});
  sandbox_->addServedPage({"detailskip.taobao.com", "/sib.htm?itemId=900000000001&modules=dynStock", "answer",
                           "application/json"});
  // An empty body means that none of the served texts may come back; what the sandbox answers
  // instead is left open.
  struct Case {
    std::string address;
    std::string body;
  };
  // Extra parameters such as spm, ns or callback do not matter, but those of the served target
  // must be present with the same values: sib.htm without modules, or with modules=qrcode, gets no
  // served page. Another host does not match either, and the path matches with %7C and %5E escaped
  // or plain.
  const std::vector<Case> cases = {
      {"https://item.taobao.com/item.htm?id=900000000001", "saved page"},
      {"https://item.taobao.com/item.htm?spm=a1z10&id=900000000001&ns=1", "saved page"},
      {"https://item.taobao.com/item.htm?id=900000000002", ""},
      {"https://item.tmall.com/item.htm?id=900000000001", ""},
      {"http://dscnew.taobao.com/i4/900000000001/TB1.desc%7Cvar%5Edesc", "var desc='x';"},
      {"http://dscnew.taobao.com/i4/900000000001/TB1.desc|var^desc", "var desc='x';"},
      {"https://detailskip.taobao.com/sib.htm?itemId=900000000001&modules=dynStock&callback=onSib", "answer"},
      {"https://detailskip.taobao.com/sib.htm?itemId=900000000001", ""},
      {"https://detailskip.taobao.com/sib.htm?itemId=900000000001&modules=qrcode", ""},
      {std::string("http://") + kMakerHost + "/item_page?id=900000000001", "saved page"},
  };
  for (const Case& c : cases) {
    const Bytes answer = fetch(c.address);
    if (c.body.empty()) {
      EXPECT_FALSE(contains(answer, "saved page") || contains(answer, "answer") || contains(answer, "desc=")) << c.address;
    } else {
      EXPECT_EQ(answer, c.body) << c.address;
    }
  }
  const std::string proxy = std::string("http://") + kMakerHost + "/item_get";
  const std::string id = "900000000001";
  EXPECT_EQ(download(proxy, "_id=" + id + "&m=" + md5Hex(id + corpus().proxyCredential().appSecret)), "saved page");
  EXPECT_EQ(fetch(item.address), corpusPage);

  // The fixture's TearDown clears fault rules but not served pages, so they are removed here for
  // the tests that follow.
  sandbox_->clearServedPages();
  EXPECT_NE(fetch(cases[0].address), "saved page");
}

// A soak's random faults: every request without a fault of its own gets
// one of those its kind of answer can show, and the credential source
// always answers.
TEST_F(Marketplace, RandomFaultsKeepToWhatAnAnswerCanShow) {
  const Item item = corpus().item(0, 0);
  sandbox_->setRandomFaultPercent(100);
  // The counters run on for the life of the shared sandbox, so the test works with the difference
  // from this snapshot.
  const auto before = sandbox_->randomFaultsDrawn();
  long drawnBefore = 0;
  for (const auto& [kind, count] : before) drawnBefore += count;
  EXPECT_TRUE(contains(fetch(std::string("http://") + kMakerHost + "/credentials"), "version="));
  for (std::size_t i = 0; i < 8; ++i) {
    // The index wraps round, so eight requests are made even if the item has fewer than eight
    // pictures.
    const Picture& picture = item.pictures[i % item.pictures.size()];
    // The answer is not looked at, since any of the faults may hit it. The one-second deadline
    // keeps a drawn stall from holding up the test.
    download("http:" + picture.address, {}, 1);
  }
  // Turned off before the item page is fetched, so that page must arrive whole and later tests
  // draw no faults.
  sandbox_->setRandomFaultPercent(0);
  EXPECT_FALSE(fetch(item.address).empty());

  long drawn = 0;
  for (const auto& [kind, count] : sandbox_->randomFaultsDrawn()) {
    drawn += count;
    const std::set<std::string> pictureFaults = {"stall", "reset", "truncate", "latency", "placeholder"};
    // Kinds already counted before this test are let through, because they may stem from other
    // requests to the shared sandbox.
    EXPECT_TRUE(pictureFaults.count(kind) != 0 || before.count(kind) != 0) << kind;
  }
  // One fault for each of the eight picture requests and none for the credentials. A client that
  // repeated failed requests by itself would push the number up.
  EXPECT_EQ(drawn - drawnBefore, 8);
}

// Uses a sandbox of its own instead of the fixture, because stopping the shared one would take it
// away from the other tests.
TEST(SandboxLifetime, StopEndsAStalledAnswerAndFreesThePorts) {
  const lanshan::testing::ScratchFolder scratch("sandbox-stop");
  const fs::path& home = scratch.path();
  int port = 0;
  {
    Sandbox sandbox(SandboxOptions{home, 2, 1, 2});
    ASSERT_TRUE(sandbox.start());
    port = sandbox.httpPort();
    HttpClient client(sandbox.networkSettings());
    // Written by the caller thread and read here after join, so it needs no lock.
    Bytes answer = "unset";
    std::thread caller([&] {
      HttpRequest request;
      request.address = sandbox.corpus().faultItem(Fault::Stall).address;
      // Far longer than the ten seconds allowed below, so a prompt return can only come from stop
      // and not from the caller's own deadline.
      request.timeoutSeconds = 60;
      answer = client.fetchUrl(request);
    });
    while (sandbox.requestLog().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = std::chrono::steady_clock::now();
    // Called once the request log shows an entry, so the request has already reached the sandbox
    // and there is a stalled answer to end.
    sandbox.stop();
    caller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_NE(answer, kFetchTimeoutText);
  }
  // The same port can be taken again at once.
  Sandbox again(SandboxOptions{home, 1, 1, 1, 0, port, 0});
  // The sixth option is the HTTP port the first sandbox had used. The start fails if that sandbox,
  // stopped and destroyed at the end of the block, still held it.
  EXPECT_TRUE(again.start());
  again.stop();
}

}  // namespace
}  // namespace lanshan::sandbox
