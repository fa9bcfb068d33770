/*
 * Generates an invented marketplace from a seed: shops, their categories, items, pictures,
 * category dictionary entries and application credentials. The constructor builds the shops, the
 * catalogue and the credentials once; items are not stored but worked out by makeItem on each
 * request from seed, shop and index, so the same request gives the same item. An id carries shop
 * and index, which lets findItem turn it back into the item. The special items start as makeItem's
 * result and some are then altered. Because values come from random streams in sequence, adding or
 * moving a draw changes what follows it.
 */
#include "corpus.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

namespace lanshan::sandbox {
namespace {

// Ids: idBase + shop * kShopStride + index; the unlisted fault and
// dictionary items live under the pseudo shop kSpecialShop.
constexpr std::uint64_t kShopStride = 1'000'000;
// Lies above the highest real shop index, 200, so the ids of special items cannot meet those of
// listed ones.
constexpr int kSpecialShop = 999;
// The groups of special items share one index range: faults first, then Tmall faults, dictionary,
// integrity and later-form items. Each group has to end before the next one starts, or findItem
// would decode an id as the wrong kind.
constexpr int kDictionaryItemCode = 20;
constexpr int kTmallFaultOffset = 10;
constexpr int kIntegrityItemCode = 40;
constexpr int kLaterFormItemCode = 50;

std::uint64_t mix(std::uint64_t x) {
  // splitmix64 finaliser: cheap, well spread, and the same everywhere.
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

// A repeatable stream of numbers. The salt separates uses that have the same seed: 1 for the id
// base and host names, 2 for categories, 3 for credentials and 4 for items, so more draws in one
// leave the others unchanged.
class Random {
 public:
  // Mixing between the steps makes the order count: a = 1, b = 2 starts another stream than a = 2,
  // b = 1.
  Random(std::uint64_t seed, std::uint64_t a, std::uint64_t b, std::uint64_t salt)
      : state_(mix(mix(mix(seed) ^ a) ^ (b * 0x100000001B3ULL)) ^ salt) {}
  std::uint64_t next() { return state_ = mix(state_); }
  // Gives 0 to n - 1. For n of 0 or less it gives 0 without drawing, so the stream does not
  // advance.
  int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  // True for about one draw in oneIn; chance(2) is an even split, and 1 or less is true each time.
  bool chance(int oneIn) { return below(oneIn) == 0; }
  template <typename T, std::size_t N>
  const T& pick(const std::array<T, N>& items) { return items[static_cast<std::size_t>(below(N))]; }

 private:
  std::uint64_t state_;
};

std::string decimal(std::uint64_t n) { return std::to_string(n); }

std::string hex32(Random& r) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 32; ++i) out += digits[r.below(16)];
  return out;
}

// Pads the fen to two digits: 29 and 0 give "29.00". makeItem relies on this when it reads the
// last two characters of a price.
std::string priceText(int yuan, int fen) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%d.%02d", yuan, fen);
  return buffer;
}

// Words of titles and properties, GBK.
const std::array<Text, 4> kBrands = {
    "\xc0\xb6\xc9\xbc",  // 蓝杉
    "\xc7\xe0\xc9\xbd",  // 青山
    "\xb0\xd7\xd4\xc6",  // 白云
    "\xba\xec\xd2\xb6",  // 红叶 (not in the dictionary: a free-text brand)
};
const std::array<Text, 4> kSeasons = {
    "\xb4\xba\xbc\xbe",  // 春季
    "\xcf\xc4\xbc\xbe",  // 夏季
    "\xc7\xef\xb6\xac",  // 秋冬
    "\xd0\xc2\xbf\xee",  // 新款
};
const std::array<Text, 3> kStyles = {
    "\xba\xab\xb0\xe6",  // 韩版
    "\xd0\xde\xc9\xed",  // 修身
    "\xbf\xed\xcb\xc9",  // 宽松
};
const std::array<Text, 6> kGarments = {
    "\xc1\xac\xd2\xc2\xc8\xb9",  // 连衣裙
    "T\xd0\xf4",                 // T恤
    "\xcd\xe2\xcc\xd7",          // 外套
    "\xb3\xc4\xc9\xc0",          // 衬衫
    "\xc5\xa3\xd7\xd0\xbf\xe3",  // 牛仔裤
    "\xd4\xcb\xb6\xaf\xd0\xac",  // 运动鞋
};
const std::array<Text, 2> kGenders = {
    "\xc5\xae\xd7\xb0",  // 女装
    "\xc4\xd0\xd7\xb0",  // 男装
};
const std::array<Text, 6> kLocations = {
    "\xd5\xe3\xbd\xad\xba\xbc\xd6\xdd",                  // 浙江杭州
    "\xb9\xe3\xb6\xab\xb9\xe3\xd6\xdd",                  // 广东广州
    "\xba\xda\xc1\xfa\xbd\xad\xb9\xfe\xb6\xfb\xb1\xf5",  // 黑龙江哈尔滨
    "\xc9\xcf\xba\xa3",                                  // 上海
    "\xc4\xda\xc3\xc9\xb9\xc5\xba\xf4\xba\xcd\xba\xc6\xcc\xd8",  // 内蒙古呼和浩特
    "\xbd\xad\xcb\xd5\xcb\xd5\xd6\xdd",                  // 江苏苏州
};
const std::array<Text, 4> kMaterials = {
    "\xc3\xde",                  // 棉
    "\xb5\xd3\xc2\xda",          // 涤纶
    "\xd5\xe6\xcb\xbf",          // 真丝
    "\xc3\xde/\xb5\xd3\xc2\xda",  // 棉/涤纶 (the dictionary writes the slash escaped)
};
const std::array<Text, 3> kSeasonValues = {
    "\xcb\xc4\xbc\xbe",  // 四季
    "\xb4\xba\xc7\xef",  // 春秋
    "\xcf\xc4\xbc\xbe",  // 夏季
};
const std::array<Text, 3> kCategoryNames = {
    "\xc9\xcf\xd7\xb0",  // 上装
    "\xcf\xc2\xd7\xb0",  // 下装
    "\xd0\xc2\xc6\xb7",  // 新品
};

// makeItem uses name when the value counts as standard and alias otherwise. The vid stays the same
// in both cases, unless the item has a colour property of its own.
struct ColourDef {
  const char* vid;
  Text name;
  Text alias;  // a seller's own name for it
};
const std::array<ColourDef, 6> kColours = {{
    {"28341", "\xba\xda\xc9\xab", "\xc9\xee\xe5\xe4\xba\xda"},  // 黑色 / 深邃黑
    {"28320", "\xb0\xd7\xc9\xab", "\xd1\xa9\xb0\xd7"},          // 白色 / 雪白
    {"28326", "\xba\xec\xc9\xab", "\xd6\xec\xba\xec"},          // 红色 / 朱红
    {"28338", "\xc0\xb6\xc9\xab", "\xd0\xc7\xbf\xd5\xc0\xb6"},  // 蓝色 / 星空蓝
    {"28334", "\xbb\xd2\xc9\xab", "\xd1\xcc\xbb\xd2"},          // 灰色 / 烟灰
    {"28331", "\xbf\xa8\xc6\xe4\xc9\xab", "\xc9\xb3\xcd\xc1"},  // 卡其色 / 沙土
}};
struct SizeDef {
  const char* vid;
  const char* name;
};
const std::array<SizeDef, 4> kSizes = {{{"28314", "S"}, {"28315", "M"}, {"28316", "L"}, {"28317", "XL"}}};

const char* kColourPid = "1627207";
const char* kOwnColourPid = "1627975";
const char* kSizePid = "20509";

// Property names, GBK.
const Text kBrandName = "\xc6\xb7\xc5\xc6";                   // 品牌
const Text kMaterialName = "\xb2\xc4\xd6\xca";                // 材质
const Text kSeasonName = "\xca\xca\xd3\xc3\xbc\xbe\xbd\xda";  // 适用季节
const Text kModelName = "\xd0\xcd\xba\xc5";                   // 型号
const Text kColourName = "\xd1\xd5\xc9\xab\xb7\xd6\xc0\xe0";  // 颜色分类
const Text kSizeName = "\xb3\xdf\xc2\xeb";                    // 尺码

// Has no scheme, so addresses start with "//", the form findPicture also returns.
const char* kImageHost = "//img.alicdn.com";

}  // namespace

// The names must differ from one another, as faultFromName finds a fault by them. The return after
// the switch covers a value outside the enumeration.
const char* faultName(Fault fault) {
  switch (fault) {
    case Fault::None: return "none";
    case Fault::Latency: return "latency";
    case Fault::Stall: return "stall";
    case Fault::Reset: return "reset";
    case Fault::Truncate: return "truncate";
    case Fault::WrongCharset: return "charset";
  }
  return "none";
}

// Compares with faultName's own output, so the spellings are kept in one place; a new fault must
// be added to this list too. An unknown name gives nullopt, which is distinct from Fault::None for
// "none".
std::optional<Fault> faultFromName(std::string_view name) {
  for (Fault f : {Fault::None, Fault::Latency, Fault::Stall, Fault::Reset, Fault::Truncate, Fault::WrongCharset}) {
    if (name == faultName(f)) return f;
  }
  return std::nullopt;
}

// The limits protect the id scheme: shop indexes stay below kSpecialShop, and at most 900,000
// items fit below the stride of 1,000,000, so no shop's ids run into the next shop's.
Corpus::Corpus(std::uint64_t seed, int shops, int itemsPerShop) : seed_(seed) {
  shops = std::clamp(shops, 1, 200);
  itemsPerShop = std::clamp(itemsPerShop, 1, 900'000);
  Random r(seed, 0, 0, 1);
  // Gives a base from 520 to 589 thousand million in whole steps. Shop 999 adds less than one
  // step, so ids keep twelve digits.
  idBase_ = 520'000'000'000ULL + static_cast<std::uint64_t>(r.below(70)) * 1'000'000'000ULL;

  static const std::array<std::string, 4> tmallNames = {"lanshan", "qingshan", "baiyun", "hongye"};
  auto addCategories = [&](Shop& shop) {
    // A stream for each shop, so its categories do not depend on how many host names were drawn
    // before.
    Random cr(seed, static_cast<std::uint64_t>(shop.index), 0, 2);
    const int count = static_cast<int>(kCategoryNames.size());
    for (int c = 0; c < count; ++c) {
      ShopCategory cat;
      cat.id = decimal(1'000'000'000ULL + cr.next() % 899'999'999ULL);
      cat.name = kCategoryNames[static_cast<std::size_t>(c)];
      // The remainder goes to the first categories: 20 items over 3 give 7, 7 and 6. This has to
      // agree with item i being in category i % count.
      cat.itemCount = shop.itemCount / count + (c < shop.itemCount % count ? 1 : 0);
      // Rounds up: 21 items at 20 a page give (21 + 19) / 20 = 2. An empty category still has one
      // page.
      cat.pageCount = std::max(1, (cat.itemCount + shop.itemsPerPage - 1) / shop.itemsPerPage);
      const std::string base = "https://" + shop.host;
      cat.scidAddress = base + "/search.htm?search=y&scid=" + cat.id + "&orderType=hotsell_desc";
      cat.catIdAddress = base + "/search.htm?search=y&catId=" + cat.id + "&orderType=hotsell_desc";
      cat.categoryPageAddress = base + "/category-" + cat.id + ".htm?search=y&orderType=hotsell_desc";
      shop.categories.push_back(cat);
    }
  };

  // Runs once more than shops asks for: the last round adds the large Taobao shop, so shops_ holds
  // shops + 1 entries. Before it, even indexes are Taobao and odd ones Tmall.
  for (int i = 0; i <= shops; ++i) {
    const bool large = i == shops;
    Shop shop;
    shop.index = i;
    shop.kind = (!large && i % 2 == 1) ? ShopKind::Tmall : ShopKind::Taobao;
    if (shop.kind == ShopKind::Tmall) {
      // The number keeps hosts apart once the four names are used up: shop 1 is lanshan0fs, shop 7
      // hongye0fs and shop 9 lanshan1fs.
      shop.host = tmallNames[static_cast<std::size_t>((i / 2) % 4)] + decimal(static_cast<std::uint64_t>(i / 8)) +
                  "fs.tmall.com";
    } else {
      shop.host = "shop" + decimal(10'000'000ULL + r.next() % 89'999'999ULL) + ".taobao.com";
    }
    shop.address = "https://" + shop.host + "/";
    shop.itemsPerPage = 20;
    shop.itemCount = large ? kLargeShopPages * shop.itemsPerPage : itemsPerShop;
    shop.pageCount = std::max(1, (shop.itemCount + shop.itemsPerPage - 1) / shop.itemsPerPage);
    // The page variants follow from the index, so a few shops cover them: shops 2, 3, 6 and 7 have
    // UTF-8 pages, and the page count form cycles through 1 to 4.
    shop.secondListingForm = !large && i % 4 == 2;
    shop.utf8Pages = !large && (i / 2) % 2 == 1;
    shop.pageInfoForm = large ? 1 : i % 4 + 1;
    addCategories(shop);
    shops_.push_back(shop);
  }

  // Ordinary items use the first three cids, which must match those written in makeItem. The
  // others are reached through dictionaryItem.
  catalog_ = {
      {"50000671", "T\xd0\xf4", false, DictionarySource::PropertyTool},                  // T恤
      {"50010850", "\xc1\xac\xd2\xc2\xc8\xb9", false, DictionarySource::PropertyTool},  // 连衣裙
      {"50008165", "\xb2\xe8\xd2\xb6", true, DictionarySource::PropertyTool},           // 茶叶
      {"50011123", "\xcd\xe2\xcc\xd7", false, DictionarySource::Archive},               // 外套
      {"50011124", "\xb3\xc4\xc9\xc0", false, DictionarySource::BrokenArchive},         // 衬衫
      {"50011125", "\xc5\xa3\xd7\xd0\xbf\xe3", false, DictionarySource::HostileArchive},  // 牛仔裤
      {"50011126", "\xd4\xcb\xb6\xaf\xd0\xac", false, DictionarySource::CategoryService},  // 运动鞋
      {"50011127", "\xc5\xae\xd7\xb0", false, DictionarySource::BrokenGzip},              // 女装
  };

  Random kr(seed, 0, 0, 3);
  for (const char* suffix : {"99", "88", "11", "23"}) {
    Credential c;
    // Six drawn digits and the suffix make eight. The differing suffixes keep the keys distinct
    // even if two draws were equal.
    c.appKey = decimal(210'000ULL + kr.next() % 789'999ULL) + suffix;
    c.appSecret = hex32(kr);
    credentials_.push_back(c);
  }
}

// The match is exact, so case and a port count. The pointer leads into shops_ and must not outlive
// the corpus; null means no such shop.
const Shop* Corpus::shopByHost(std::string_view host) const {
  for (const Shop& s : shops_) {
    if (s.host == host) return &s;
  }
  return nullptr;
}

const CatalogCategory* Corpus::catalogCategory(std::string_view cid) const {
  for (const CatalogCategory& c : catalog_) {
    if (c.cid == cid) return &c;
  }
  return nullptr;
}

Item Corpus::item(int shop, int index) const { return makeItem(shop, index, Fault::None, {}); }

// Builds the whole shop in memory, up to 900,000 items. An unknown shop gives an empty list.
std::vector<Item> Corpus::items(int shop) const {
  std::vector<Item> out;
  if (shop < 0 || shop >= static_cast<int>(shops_.size())) return out;
  for (int i = 0; i < shops_[static_cast<std::size_t>(shop)].itemCount; ++i) out.push_back(item(shop, i));
  return out;
}

// Shop items are spread over the shop's categories in turn: item i is in
// category i % count, at position i / count.
int Corpus::categoryItemCount(int shop, const std::string& categoryId) const {
  if (shop < 0 || shop >= static_cast<int>(shops_.size())) return 0;
  for (const ShopCategory& c : shops_[static_cast<std::size_t>(shop)].categories) {
    if (c.id == categoryId) return c.itemCount;
  }
  return 0;
}

// Inverts the spreading: position 2 in the second of three categories is item 2 * 3 + 1 = 7.
// Nothing is checked here, so the caller must pass an existing shop and category and a position
// below categoryItemCount.
Item Corpus::categoryItem(int shop, const std::string& categoryId, int position) const {
  const Shop& s = shops_[static_cast<std::size_t>(shop)];
  const int count = static_cast<int>(s.categories.size());
  int c = 0;
  while (c < count && s.categories[static_cast<std::size_t>(c)].id != categoryId) ++c;
  return item(shop, position * count + c);
}

std::vector<Item> Corpus::categoryItems(int shop, const std::string& categoryId) const {
  std::vector<Item> out;
  // The count is 0 for an unknown shop or category, which keeps categoryItem from being called
  // with one.
  const int n = categoryItemCount(shop, categoryId);
  for (int p = 0; p < n; ++p) out.push_back(categoryItem(shop, categoryId, p));
  return out;
}

// Uses the first Tmall shop for a Tmall item. A corpus made with one shop has none, and shop 0
// stands in, though the code still carries the Tmall offset.
Item Corpus::faultItem(Fault fault, bool tmall) const {
  int tmallShop = -1;
  for (const Shop& s : shops_) {
    if (s.kind == ShopKind::Tmall) {
      tmallShop = s.index;
      break;
    }
  }
  // A fault of value 2 gets code 2, or 12 for Tmall; findItem takes the offset off again.
  const int code = static_cast<int>(fault) + (tmall ? kTmallFaultOffset : 0);
  Item it = makeItem(tmall && tmallShop >= 0 ? tmallShop : 0, code, fault, {});
  it.shop = tmall && tmallShop >= 0 ? tmallShop : 0;
  return it;
}

Item Corpus::dictionaryItem(DictionarySource source) const {
  std::string cid;
  for (const CatalogCategory& c : catalog_) {
    // There is no break, so the last entry of a source wins: PropertyTool has three and gives
    // "50008165".
    if (c.source == source) cid = c.cid;
  }
  return makeItem(0, kDictionaryItemCode + static_cast<int>(source), Fault::None, cid);
}

Item Corpus::integrityItem(IntegrityCase which) const {
  const bool tmall = which == IntegrityCase::SkuPictureMap || which == IntegrityCase::TrailBytes;
  int shop = 0;
  for (const Shop& s : shops_) {
    if ((s.kind == ShopKind::Tmall) == tmall) {
      shop = s.index;
      break;
    }
  }
  // A clothes category, so the item has sales properties and combinations.
  Item it = makeItem(shop, kIntegrityItemCode + static_cast<int>(which), Fault::None, "50010850");
  if (which == IntegrityCase::SkuPictureMap) {
    it.skuPictureMap = true;
  } else if (which == IntegrityCase::CommaPrice) {
    // Only the item's own price gets the thousands comma; the combinations keep the prices
    // makeItem gave them.
    it.price = "1,299.00";
  } else {
    // The seller's own names, which the dictionary does not know, so they
    // travel whole into propAlias; the material becomes free text.
    const Text names[] = {
        "\xd9\x7c\xb8\xd0\xbb\xd2",  // 質感灰 (D9 7C: "|")
        "\x9c\x5c\x9c\x5b\xc0\xb6",  // 淺淸蓝 ("\\", "[")
        "\x9c\x5d\x9c\x7b\xba\xec",  // 淽渰红 ("]", "{")
    };
    std::size_t colour = 0;
    Text colourValues;
    // Renames the colours in order; makeItem gives at most three, so the names suffice. The joined
    // list is rebuilt alongside, because the colour property has to show the same names as the
    // sales values.
    for (SalesValue& v : it.salesValues) {
      if (v.pid != kColourPid || colour >= std::size(names)) continue;
      v.name = names[colour++];
      v.standard = false;
      colourValues += (colourValues.empty() ? "" : ",") + v.name;
    }
    for (Property& p : it.properties) {
      if (p.name == kColourName) p.value = colourValues;
      if (p.name == kMaterialName) p.value = "\x9c\x7d\x9c\x5e\x9c\x40\xc3\xde";  // 渳淾淍棉 ("}", "^", "@")
    }
    // The title also ends in such a character, so a byte equal to "|" stands directly before
    // whatever a page or list puts after the title.
    it.title = "\x9c\x7e\x9c\x60 " + it.title + " \xd9\x7c";  // 渵渀 ("~", "`") ... 質
  }
  return it;
}

Item Corpus::laterFormItem(LaterForm which) const {
  const bool tmall = which == LaterForm::TmallPage;
  int shop = 0;
  for (const Shop& s : shops_) {
    if ((s.kind == ShopKind::Tmall) == tmall) {
      shop = s.index;
      break;
    }
  }
  // A clothes category, so the item has sales properties and combinations.
  Item it = makeItem(shop, kLaterFormItemCode + static_cast<int>(which), Fault::None, "50010850");
  it.laterForm = which;
  it.cidInStatsLink = false;
  it.utf8Page = which == LaterForm::TaobaoCallbackAnswer;
  // Makes an item without combinations; its total stock and its colour and size properties stay as
  // generated.
  if (which == LaterForm::TaobaoParenAnswer) {
    it.salesValues.clear();
    it.skus.clear();
  }
  if (tmall) {
    // Every colour has its picture, which the later page keeps only in its picture map.
    const std::string folder = it.pictures.front().address.substr(0, it.pictures.front().address.rfind('/') + 1);
    int c = 0;
    for (SalesValue& v : it.salesValues) {
      if (v.pid != kColourPid) continue;
      // Also gives pictures to the items that makeItem leaves without them. The names follow
      // makeItem's pattern, so findPicture knows them as JPEG.
      v.swatch = Picture{folder + "O1CN0c" + decimal(static_cast<std::uint64_t>(++c)) + "sku.jpg", PictureKind::Jpeg};
    }
  }
  return it;
}

// Undoes the id arithmetic: with a base of 520000000000, id 520003000007 leaves 3000007, which is
// shop 3, index 7.
std::optional<Item> Corpus::findItem(std::string_view id) const {
  std::uint64_t n = 0;
  auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
  // The whole id must be digits. The test against idBase_ comes before the subtraction, which
  // would wrap around for a smaller number.
  if (ec != std::errc() || end != id.data() + id.size() || n < idBase_) return std::nullopt;
  const std::uint64_t d = n - idBase_;
  const auto shop = static_cast<int>(d / kShopStride);
  const auto index = static_cast<int>(d % kShopStride);
  if (shop == kSpecialShop) {
    // The bounds name the last enumerator of each group, so one added behind it is found only
    // after the bound is moved.
    if (index >= kDictionaryItemCode && index <= kDictionaryItemCode + static_cast<int>(DictionarySource::BrokenGzip)) {
      return dictionaryItem(static_cast<DictionarySource>(index - kDictionaryItemCode));
    }
    if (index >= kIntegrityItemCode && index <= kIntegrityItemCode + static_cast<int>(IntegrityCase::TrailBytes)) {
      return integrityItem(static_cast<IntegrityCase>(index - kIntegrityItemCode));
    }
    if (index >= kLaterFormItemCode && index <= kLaterFormItemCode + static_cast<int>(LaterForm::TmallPage)) {
      return laterFormItem(static_cast<LaterForm>(index - kLaterFormItemCode));
    }
    const bool tmall = index >= kTmallFaultOffset;
    const int f = index - (tmall ? kTmallFaultOffset : 0);
    // Codes in the gaps between groups end here: 10 gives f = 0 and 25 gives f = 15, and both are
    // refused.
    if (f <= 0 || f > static_cast<int>(Fault::WrongCharset)) return std::nullopt;
    return faultItem(static_cast<Fault>(f), tmall);
  }
  if (shop >= static_cast<int>(shops_.size()) || index >= shops_[static_cast<std::size_t>(shop)].itemCount) {
    return std::nullopt;
  }
  return item(shop, index);
}

// Looks nothing up: an address of the right shape gives a picture, whether or not an item lists
// it, and the item id in the path is not checked.
std::optional<Picture> Corpus::findPicture(std::string_view address) const {
  // "//img.alicdn.com/imgextra/iN/ITEMID/NAME.EXT": the name says what it is.
  std::string_view a = address;
  if (a.substr(0, 2) == "//") a.remove_prefix(2);
  const auto slash = a.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = a.substr(0, slash);
  // The length is tested first, since size() - 10 would wrap around for a shorter host.
  if (host.size() < 10 || host.substr(host.size() - 10) != "alicdn.com") return std::nullopt;
  const std::string_view path = a.substr(slash);
  if (path.substr(0, 10) != "/imgextra/") return std::nullopt;
  const auto nameStart = path.rfind('/') + 1;
  const std::string_view name = path.substr(nameStart);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view ext = name.substr(dot + 1);
  Picture p;
  p.address = "//" + std::string(a);
  // The prefix is tested before the extension, because "ph3desc.gif" and "nf4desc.jpg" also end
  // like real pictures. Other names from makeItem start with "O1CN0" and so pass on to the
  // extension.
  if (name.substr(0, 2) == "ph") {
    p.kind = PictureKind::Placeholder;
  } else if (name.substr(0, 2) == "nf") {
    p.kind = PictureKind::NotFound;
  } else if (ext == "jpg") {
    p.kind = PictureKind::Jpeg;
  } else if (ext == "png") {
    p.kind = PictureKind::Png;
  } else if (ext == "gif") {
    p.kind = PictureKind::Gif;
  } else {
    return std::nullopt;
  }
  return p;
}

std::vector<std::string> Corpus::sampleItemAddresses() const {
  std::vector<std::string> out;
  for (const Shop& s : shops_) {
    if (s.itemCount > 0) out.push_back(item(s.index, 0).address);
  }
  return out;
}

// Derives everything from the seed, the shop and the index. A fault or a given cid makes the item
// special: it still belongs to a real shop's host kind, but takes its id and random stream from
// the pseudo shop.
Item Corpus::makeItem(int shop, int index, Fault fault, const std::string& cidOverride) const {
  const bool special = fault != Fault::None || !cidOverride.empty();
  const Shop& s = shops_[static_cast<std::size_t>(std::clamp(shop, 0, static_cast<int>(shops_.size()) - 1))];
  const std::uint64_t stream = special ? kSpecialShop : static_cast<std::uint64_t>(shop);
  Random r(seed_, stream, static_cast<std::uint64_t>(index), 4);

  Item it;
  it.shop = s.index;
  it.index = index;
  it.fault = fault;
  it.tmall = s.kind == ShopKind::Tmall;
  // Item 15 of shop 2 gets idBase_ + 2000015.
  const std::uint64_t id = idBase_ + (special ? kSpecialShop : stream) * kShopStride + static_cast<std::uint64_t>(index);
  it.id = decimal(id);
  it.address = std::string(it.tmall ? "https://detail.tmall.com" : "https://item.taobao.com") + "/item.htm?id=" + it.id;
  // Uses the same index % count rule as categoryItem. Special items get no category, as no shop
  // lists them.
  if (!s.categories.empty() && !special) {
    it.categoryId = s.categories[static_cast<std::size_t>(index) % s.categories.size()].id;
  }

  // Every fifth item is food; the others are clothes of two categories.
  it.food = cidOverride.empty() && index % 5 == 4;
  if (!cidOverride.empty()) {
    it.cid = cidOverride;
  } else {
    // Out of indexes 0 to 4, items 0 and 2 get the first clothes cid, 1 and 3 the second, and 4 is
    // food.
    it.cid = it.food ? "50008165" : (index % 2 == 0 ? "50000671" : "50010850");
  }

  const Text& brand = r.pick(kBrands);
  char code[32];
  std::snprintf(code, sizeof code, "S%d-%04d", special ? kSpecialShop : s.index, index);
  if (it.food) {
    // 西湖龙井 绿茶 250g 新茶
    it.title = brand + " \xce\xf7\xba\xfe\xc1\xfa\xbe\xae \xc2\xcc\xb2\xe8 250g \xd0\xc2\xb2\xe8 " + code;
  } else {
    it.title = brand + " " + r.pick(kSeasons) + r.pick(kStyles) + r.pick(kGarments) + " " + r.pick(kGenders) + " " +
               code;
  }
  it.subtitle = "\xcf\xde\xca\xb1\xcc\xd8\xbb\xdd " + std::string(code);  // 限时特惠
  const int yuan = 29 + r.below(370);
  it.price = priceText(yuan, r.chance(2) ? 0 : 90);
  it.location = r.pick(kLocations);
  // Every third item flips its shop's charset, so a reader cannot carry the charset of the shop's
  // pages over to the item page.
  it.utf8Page = s.utf8Pages != (index % 3 == 2);
  it.idMarkerForm = index % 4 + 1;
  // Mostly spaced maps; every third compact; now and then a spaced map whose
  // combinations are all sold out beside a compact copy.
  it.skuForm = it.tmall ? 1 : (index % 3 == 1 ? 2 : (index % 9 == 0 ? 3 : 1));
  it.detailSkipForm = index % 3 + 1;
  it.cidInStatsLink = index % 2 == 0;

  const std::string folder = std::string(kImageHost) + "/imgextra/i" + decimal(static_cast<std::uint64_t>(1 + index % 4)) +
                             "/" + it.id + "/";
  const int mainCount = 3 + r.below(3);
  for (int p = 0; p < mainCount; ++p) {
    static const std::array<std::pair<PictureKind, const char*>, 3> kinds = {
        {{PictureKind::Jpeg, "jpg"}, {PictureKind::Png, "png"}, {PictureKind::Gif, "gif"}}};
    // The first picture is a JPEG without a draw; the later ones pick their kind at random.
    const auto& k = kinds[static_cast<std::size_t>(p == 0 ? 0 : r.below(3))];
    it.pictures.push_back({folder + "O1CN0" + decimal(static_cast<std::uint64_t>(p + 1)) + "main." + k.second, k.first});
  }
  it.descriptionPictures.push_back({folder + "O1CN0d1desc.jpg", PictureKind::Jpeg});
  it.descriptionPictures.push_back({folder + "O1CN0d2desc.png", PictureKind::Png});
  // Items 3, 10 and 17 get a placeholder, and 5, 16 and 27 a missing picture. findPicture
  // recognises both by these prefixes.
  if (index % 7 == 3) it.descriptionPictures.push_back({folder + "ph3desc.gif", PictureKind::Placeholder});
  if (index % 11 == 5) it.descriptionPictures.push_back({folder + "nf4desc.jpg", PictureKind::NotFound});
  it.mobilePictures.push_back({folder + "O1CN0m1wap.jpg", PictureKind::Jpeg});
  it.mobilePictures.push_back({folder + "O1CN0m2wap.gif", PictureKind::Gif});

  if (it.food) {
    // Food has no combinations to add up, so its stock is drawn directly, from 50 to 549.
    it.stock = 50 + r.below(500);
    it.properties = {
        {kBrandName, brand},
        {"\xb2\xfa\xb5\xd8", "\xd5\xe3\xbd\xad"},                          // 产地: 浙江
        {"\xbe\xbb\xba\xac\xc1\xbf", "250g"},                                // 净含量
        {"\xb3\xa7\xc3\xfb", "\xba\xbc\xd6\xdd\xc0\xb6\xc9\xbc\xca\xb3\xc6\xb7\xd3\xd0\xcf\xde\xb9\xab\xcb\xbe"},  // 厂名: 杭州蓝杉食品有限公司
        {"\xb3\xa7\xd6\xb7", "\xba\xbc\xd6\xdd\xca\xd0\xce\xf7\xba\xfe\xc7\xf8"},  // 厂址: 杭州市西湖区
        // 厂家联系方式: two numbers with a doubled comma, which keeps one comma
        {"\xb3\xa7\xbc\xd2\xc1\xaa\xcf\xb5\xb7\xbd\xca\xbd", "0571-88886666,,0571-88887777"},
        {"\xb2\xfa\xc6\xb7\xb1\xea\xd7\xbc\xba\xc5", "GB/T 14456.2"},   // 产品标准号
        {"\xc5\xe4\xc1\xcf\xb1\xed", "\xc2\xcc\xb2\xe8"},                // 配料表: 绿茶
        {"\xb4\xa2\xb2\xd8\xb7\xbd\xb7\xa8", "\xb3\xa3\xce\xc2\xb1\xdc\xb9\xe2"},  // 储藏方法: 常温避光
        {"\xb1\xa3\xd6\xca\xc6\xda", "540"},                             // 保质期
        {"\xca\xb3\xc6\xb7\xcc\xed\xbc\xd3\xbc\xc1", "\xce\xde"},        // 食品添加剂: 无
        {"\xc9\xfa\xb2\xfa\xd0\xed\xbf\xc9\xd6\xa4\xb1\xe0\xba\xc5", "QS3301 1401 " + decimal(1000 + static_cast<std::uint64_t>(index % 9000))},  // 生产许可证编号
        {"\xc9\xfa\xb2\xfa\xc8\xd5\xc6\xda", "2016-01-01 \xd6\xc1 2016-03-01"},  // 生产日期: 2016-01-01 至 2016-03-01
    };
    return it;
  }

  // Sales properties: two or three colours, three or four sizes.
  const int colourCount = 2 + r.below(2);
  const int firstColour = r.below(static_cast<int>(kColours.size()));
  const bool aliased = index % 4 == 1;
  // Some Tmall sellers file their colours under a colour property of their
  // own, which the category's dictionary does not know.
  const bool ownColourProperty = it.tmall && index % 4 == 3;
  Text colourValues;
  for (int c = 0; c < colourCount; ++c) {
    // Takes neighbouring colours and wraps at the end: starting at 5 with three colours gives 5, 0
    // and 1, so none repeats.
    const ColourDef& def = kColours[static_cast<std::size_t>((firstColour + c) % static_cast<int>(kColours.size()))];
    SalesValue v;
    v.pid = ownColourProperty ? kOwnColourPid : kColourPid;
    v.vid = ownColourProperty ? decimal(3232480ULL + static_cast<std::uint64_t>(c)) : std::string(def.vid);
    // In an aliased item only the first colour has the seller's name; with an own colour property
    // all of them do.
    v.standard = !(aliased && c == 0) && !ownColourProperty;
    v.name = v.standard ? def.name : def.alias;
    if (index % 6 != 5) {
      v.swatch = Picture{folder + "O1CN0c" + decimal(static_cast<std::uint64_t>(c + 1)) + "sku.jpg", PictureKind::Jpeg};
    }
    colourValues += (c ? "," : "") + v.name;
    it.salesValues.push_back(v);
  }
  const int sizeCount = 3 + r.below(2);
  Text sizeValues;
  for (int z = 0; z < sizeCount; ++z) {
    SalesValue v;
    v.pid = kSizePid;
    v.vid = kSizes[static_cast<std::size_t>(z)].vid;
    v.name = kSizes[static_cast<std::size_t>(z)].name;
    v.standard = true;
    sizeValues += (z ? "," : "") + v.name;
    it.salesValues.push_back(v);
  }
  // The total is built from the combinations below, so the two agree.
  it.stock = 0;
  for (int c = 0; c < colourCount; ++c) {
    for (int z = 0; z < sizeCount; ++z) {
      const SalesValue& colour = it.salesValues[static_cast<std::size_t>(c)];
      // Relies on the colours having been added before the sizes: with 3 colours, size 1 is at
      // index 4.
      const SalesValue& size = it.salesValues[static_cast<std::size_t>(colourCount + z)];
      SkuCombination sku;
      // Gives keys such as "1627207:28341;20509:28314", with the colour first.
      sku.key = colour.pid + ":" + colour.vid + ";" + size.pid + ":" + size.vid;
      // Each size costs 10 yuan more and keeps the fen: 129.90 is followed by 139.90 and 149.90.
      // The first size thus costs the item's own price.
      sku.price = priceText(yuan + z * 10, it.price.substr(it.price.size() - 2) == "90" ? 90 : 0);
      // The range includes 0, so single combinations can be sold out.
      sku.stock = r.below(60);
      it.stock += sku.stock;
      it.skus.push_back(sku);
    }
  }

  Text model = "A" + decimal(static_cast<std::uint64_t>(1000 + index));
  // The colour and size lists repeat the names of the sales values in the same order.
  it.properties = {
      {kBrandName, brand},
      {kMaterialName, r.pick(kMaterials)},
      {kSeasonName, r.pick(kSeasonValues)},
      {kModelName, model},
      {kColourName, colourValues},
      {kSizeName, sizeValues},
  };
  return it;
}

}  // namespace lanshan::sandbox
