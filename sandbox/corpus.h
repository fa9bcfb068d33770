#pragma once
// The sandbox marketplace's content: shops, their categories and items,
// the marketplace categories with their property dictionaries, and the
// open-platform credentials. Everything follows from the seed, so two
// corpora of the same seed and sizes are equal. Items are made on demand
// from (seed, shop, index); a shop of thousands of items costs nothing
// until its pages are read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace lanshan::sandbox {

enum class ShopKind { Taobao, Tmall };

// What an item's own addresses (page, data services, description) do
// instead of answering normally.
enum class Fault {
  None,
  Latency,       // answers after an added delay (see Corpus::kFaultLatencyMs)
  Stall,         // never answers; holds the connection until the client leaves
  Reset,         // resets the connection without an answer
  Truncate,      // promises more body bytes than it sends, then closes
  WrongCharset,  // item page declares GBK but is UTF-8
};

// Where a marketplace category's property dictionary can be had.
enum class DictionarySource {
  PropertyTool,     // the open platform's property tool answers it
  Archive,          // the tool refuses; the maker's archive holds it
  BrokenArchive,    // the tool refuses; the archive is not a ZIP
  HostileArchive,   // the tool refuses; the archive also holds "../evil.txt"
  CategoryService,  // the tool refuses, the archive holds an empty file; the gzip service has it
  BrokenGzip,       // as CategoryService, but the gzip answer is corrupt
};

enum class PictureKind { Jpeg, Png, Gif, Placeholder, NotFound };

// Page content that a package row must survive intact.
enum class IntegrityCase {
  SkuPictureMap,  // Tmall: a map of sales-property pictures just before the SKU map, on its line
  CommaPrice,     // Taobao: the price text holds a thousands comma
  TrailBytes,     // Tmall: title, sales values and a property hold characters whose second byte is
                  // an ASCII metacharacter ("|", "\\", "[", "]", "{", "}", "^", "@", "~", "`")
};

// Item pages and detail-skip answers as the marketplace wrote them some
// years after the forms above: what the built-in rules read only through
// their later alternatives.
enum class LaterForm {
  TaobaoBareAnswer,      // Taobao page; the detail-skip answer is bare JSON
  TaobaoCallbackAnswer,  // ... wrapped as "onSibRequestSuccess({...}); "
  TaobaoParenAnswer,     // ... wrapped as "({...});", and the item has a single SKU (no sales values)
  TmallPage,             // Tmall page: the setup object as strict JSON on one line
};

// What is served at the address: pictureBytes(picture) of media.h.
struct Picture {
  std::string address;  // scheme-less, as pages carry it: "//img.alicdn.com/..."
  PictureKind kind = PictureKind::Jpeg;
};

// One value of a sales property (colour, size) as the item page shows it.
struct SalesValue {
  std::string pid;
  std::string vid;
  Text name;           // the name shown on the page
  bool standard;       // name is the dictionary's name for pid:vid
  std::optional<Picture> swatch;
};

struct SkuCombination {
  std::string key;  // "1627207:28341;20509:28314" (no outer semicolons)
  Text price;
  int stock = 0;
};

struct Property {
  Text name;
  Text value;  // several values joined by ","
};

struct Item {
  std::string id;
  int shop = 0;
  int index = 0;
  bool tmall = false;
  Text title;     // GBK
  Text subtitle;  // GBK
  Text price;     // "99.00"
  int stock = 0;  // total
  std::string categoryId;  // the shop category the item is listed in
  std::string cid;         // marketplace category
  Text location;           // GBK, province followed by city
  std::string address;     // https item page address
  bool utf8Page = false;   // page sent as UTF-8 (else GBK)
  int idMarkerForm = 1;    // which of the four id markers the page carries
  int skuForm = 1;  // Taobao: 1 spaced, 2 compact, 3 spaced but all sold out plus a compact copy; Tmall: 1
  int detailSkipForm = 1;  // 1: wholeSibUrl key, 2: bare host only; stock key form in the answer 1..3
  bool cidInStatsLink = true;  // cid as "item%5f" (else data-catid)
  std::vector<SalesValue> salesValues;
  std::vector<SkuCombination> skus;
  std::vector<Property> properties;
  bool food = false;
  std::vector<Picture> pictures;             // main pictures
  std::vector<Picture> descriptionPictures;  // in the description
  std::vector<Picture> mobilePictures;       // in the mobile description
  Fault fault = Fault::None;
  bool skuPictureMap = false;  // see IntegrityCase::SkuPictureMap
  std::optional<LaterForm> laterForm;  // the page and answer in a later form
};

struct ShopCategory {
  std::string id;
  Text name;  // GBK
  int itemCount = 0;
  int pageCount = 0;
  std::string scidAddress;          // "...search.htm?search=y&scid=ID&..."
  std::string catIdAddress;         // "...search.htm?search=y&catId=ID&..."
  std::string categoryPageAddress;  // "https://HOST/category-ID.htm?..."
};

struct Shop {
  int index = 0;
  std::string host;
  ShopKind kind = ShopKind::Taobao;
  std::string address;  // "https://HOST/"
  int itemCount = 0;
  int itemsPerPage = 20;
  int pageCount = 0;
  bool secondListingForm = false;  // permalink/strong layout instead of item-name/c-price
  bool utf8Pages = false;
  int pageInfoForm = 1;  // 1..4: which page-count marker the search pages carry
  std::vector<ShopCategory> categories;
};

struct CatalogCategory {
  std::string cid;
  Text name;
  bool food = false;
  DictionarySource source = DictionarySource::PropertyTool;
};

struct Credential {
  std::string appKey;     // 8 characters; "99" proxy, "88" item service, else open API
  std::string appSecret;  // 32 hex digits
};

class Corpus {
 public:
  static constexpr int kFaultLatencyMs = 400;
  static constexpr int kLargeShopPages = 40;

  // `shops` ordinary shops of `itemsPerShop` items, plus one large shop of
  // kLargeShopPages pages.
  Corpus(std::uint64_t seed, int shops, int itemsPerShop);

  std::uint64_t seed() const { return seed_; }
  const std::vector<Shop>& shops() const { return shops_; }
  const Shop* shopByHost(std::string_view host) const;
  const Shop& largeShop() const { return shops_.back(); }

  // Item `index` of a shop, in listing order; made on each call.
  Item item(int shop, int index) const;
  std::vector<Item> items(int shop) const;
  // The items of one shop category, in listing order.
  std::vector<Item> categoryItems(int shop, const std::string& categoryId) const;
  int categoryItemCount(int shop, const std::string& categoryId) const;
  Item categoryItem(int shop, const std::string& categoryId, int position) const;
  // Any item by id, the fault items included.
  std::optional<Item> findItem(std::string_view id) const;

  // An item (not listed in any shop) whose addresses show the fault.
  Item faultItem(Fault fault, bool tmall = false) const;
  // An item (not listed in any shop) whose category's dictionary comes from `source`.
  Item dictionaryItem(DictionarySource source) const;
  // An item (not listed in any shop) whose page carries the integrity case.
  Item integrityItem(IntegrityCase which) const;
  // An item (not listed in any shop) whose page and answer are in a later form.
  Item laterFormItem(LaterForm which) const;

  const std::vector<CatalogCategory>& catalog() const { return catalog_; }
  const CatalogCategory* catalogCategory(std::string_view cid) const;

  // Credentials the credential source hands out.
  Credential proxyCredential() const { return credentials_[0]; }
  Credential serviceCredential() const { return credentials_[1]; }
  std::vector<Credential> apiCredentials() const { return {credentials_[2], credentials_[3]}; }
  const std::vector<Credential>& allCredentials() const { return credentials_; }

  // The picture of an address ("//host/path" or "host/path"), if the corpus
  // has one there.
  std::optional<Picture> findPicture(std::string_view address) const;

  std::vector<std::string> sampleItemAddresses() const;

 private:
  Item makeItem(int shop, int index, Fault fault, const std::string& cidOverride) const;

  std::uint64_t seed_;
  std::uint64_t idBase_;
  std::vector<Shop> shops_;
  std::vector<CatalogCategory> catalog_;
  std::vector<Credential> credentials_;
};

const char* faultName(Fault fault);
std::optional<Fault> faultFromName(std::string_view name);

}  // namespace lanshan::sandbox
