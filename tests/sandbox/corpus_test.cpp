// The sandbox's corpus and its byte makers, without a network: the
// corpus must be reproducible from its seed, and what it promises (ids,
// categories, page forms, picture bytes, archives) must hold.
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <set>
#include <string>

#include "corpus.h"
#include "media.h"
#include "pages.h"

namespace lanshan::sandbox {
namespace {

// Inflates data held in memory in 4096-byte steps. ok is true only when the end of the gzip stream
// was reached, so cut-off input may return some text but leaves ok false.
std::string gunzip(const std::string& data, bool& ok) {
  z_stream z{};
  ok = false;
  // 15 is the largest window; adding 16 makes zlib expect a gzip header and trailer instead of its
  // own.
  if (inflateInit2(&z, 15 + 16) != Z_OK) return {};
  std::string out;
  char buffer[4096];
  // zlib's input pointer is not const by default, but inflate only reads from it, so the cast does
  // not lead to a write into data.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  // Runs while inflate makes progress. Input that ends too early gives Z_BUF_ERROR and damaged
  // input Z_DATA_ERROR, so neither can loop for ever.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    // avail_out is what is left free, so the difference is what was written: 15 bytes of text
    // leave 4081 free, and 15 are appended.
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  ok = rc == Z_STREAM_END;
  return out;
}

// Entry names and contents of a ZIP archive held in memory; false when it
// is not one.
bool readZip(const std::string& bytes, std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 means libzip borrows the buffer and does not free it, so bytes must outlive the archive.
  // It does, as the archive is closed before the return.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (archive == nullptr) {
    // The archive takes over the source only when opening succeeds. After a failure the source is
    // still ours to free; after success zip_close releases it.
    if (source) zip_source_free(source);
    zip_error_fini(&error);
    return false;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    std::string content;
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    // An entry that cannot be opened is still listed, with empty content, so the caller's
    // comparison shows it.
    if (zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0)) {
      content.resize(st.size);
      zip_fread(f, content.data(), st.size);
      zip_fclose(f);
    }
    entries.emplace_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0), content);
  }
  zip_close(archive);
  zip_error_fini(&error);
  return true;
}

TEST(Corpus, SameSeedGivesTheSameMarketplace) {
  // Only the seed differs in the third corpus; the other arguments are equal, so a difference in
  // titles comes from the seed.
  const Corpus a(7, 4, 25), b(7, 4, 25), other(8, 4, 25);
  ASSERT_EQ(a.shops().size(), b.shops().size());
  bool anyDifference = false;
  for (const Shop& shop : a.shops()) {
    // Relies on a shop's index being its position in shops().
    const Shop& twin = b.shops()[static_cast<std::size_t>(shop.index)];
    EXPECT_EQ(shop.host, twin.host);
    // The bounds keep the test short for shops with many pages, and std::min keeps it inside shops
    // that have fewer.
    for (int page = 1; page <= std::min(shop.pageCount, 3); ++page) {
      EXPECT_EQ(searchPage(a, shop, "", page), searchPage(b, twin, "", page)) << shop.host << " page " << page;
    }
    for (int i = 0; i < std::min(shop.itemCount, 25); ++i) {
      const Item x = a.item(shop.index, i);
      const Item y = b.item(shop.index, i);
      EXPECT_EQ(itemPage(a, x), itemPage(b, y)) << x.id;
      EXPECT_EQ(detailSkipAnswer(x), detailSkipAnswer(y));
      EXPECT_EQ(mobileDetailAnswer(x), mobileDetailAnswer(y));
      // Two seeds may give some equal titles by chance, so one differing title among all compared
      // is enough.
      anyDifference = anyDifference || x.title != other.item(shop.index, i).title;
    }
  }
  EXPECT_TRUE(anyDifference) << "another seed should give other items";
  EXPECT_EQ(a.allCredentials().front().appSecret, b.allCredentials().front().appSecret);
}

TEST(Corpus, EveryItemIsFoundByItsIdAndNothingElseIs) {
  const Corpus corpus(3, 3, 21);
  std::set<std::string> ids;
  for (const Shop& shop : corpus.shops()) {
    for (const Item& item : corpus.items(shop.index)) {
      // The set spans all shops, so an id used in two different shops is caught as well as one
      // repeated within a shop.
      EXPECT_TRUE(ids.insert(item.id).second) << "duplicate id " << item.id;
      const auto found = corpus.findItem(item.id);
      ASSERT_TRUE(found) << item.id;
      EXPECT_EQ(found->title, item.title);
      EXPECT_EQ(found->shop, shop.index);
    }
  }
  // Each fault is asked for in both shop kinds. These items are reached by id only, and the id
  // alone must bring back both the fault and the kind.
  for (Fault f : {Fault::Latency, Fault::Stall, Fault::Reset, Fault::Truncate, Fault::WrongCharset}) {
    for (bool tmall : {false, true}) {
      const Item item = corpus.faultItem(f, tmall);
      EXPECT_EQ(item.tmall, tmall);
      EXPECT_FALSE(ids.count(item.id)) << "fault items are not listed in any shop";
      const auto found = corpus.findItem(item.id);
      ASSERT_TRUE(found);
      EXPECT_EQ(found->fault, f);
      EXPECT_EQ(found->tmall, tmall);
    }
  }
  for (const CatalogCategory& category : corpus.catalog()) {
    const Item item = corpus.dictionaryItem(category.source);
    EXPECT_EQ(corpus.findItem(item.id)->cid, item.cid);
  }
  const std::string last = corpus.item(0, 20).id;
  // Covers the empty id, letters, too short, one digit too many, a letter as last character and a
  // trailing blank. A number parser that stops at the first non-digit would read the last one as
  // the valid id of item 0, so the whole string has to be checked.
  for (const std::string& bad : {std::string(), std::string("abc"), std::string("1"), last + "0",
                                last.substr(0, last.size() - 1) + "x", corpus.item(0, 0).id + " "}) {
    EXPECT_FALSE(corpus.findItem(bad)) << bad;
  }
  // Well formed but one past index 20, the last item of the shop.
  EXPECT_FALSE(corpus.findItem(std::to_string(std::stoull(corpus.item(0, 20).id) + 1))) << "past the shop's last item";
}

TEST(Corpus, ShopsCoverEveryListingLayout) {
  const Corpus corpus(1, 4, 30);
  // The sets collect what the shops show and are compared after the loop, so a layout counts as
  // covered whichever shop has it.
  std::set<int> pageInfoForms;
  std::set<ShopKind> kinds;
  std::set<bool> charsets, layouts;
  for (const Shop& shop : corpus.shops()) {
    pageInfoForms.insert(shop.pageInfoForm);
    kinds.insert(shop.kind);
    charsets.insert(shop.utf8Pages);
    layouts.insert(shop.secondListingForm);
    // Categories split the shop: together they hold each item exactly once.
    std::set<std::string> seen;
    int total = 0;
    for (const ShopCategory& category : shop.categories) {
      const auto items = corpus.categoryItems(shop.index, category.id);
      EXPECT_EQ(static_cast<int>(items.size()), category.itemCount);
      total += category.itemCount;
      for (const Item& item : items) {
        EXPECT_EQ(item.categoryId, category.id);
        // No item twice, together with the sum compared after the loop, makes the categories an
        // exact split of the shop.
        EXPECT_TRUE(seen.insert(item.id).second);
      }
      // The & on both sides closes the id off, so category 12 is not satisfied by 123. The
      // parameter must therefore stand neither first nor last in the address.
      EXPECT_NE(category.scidAddress.find("&scid=" + category.id + "&"), std::string::npos);
      EXPECT_NE(category.catIdAddress.find("&catId=" + category.id + "&"), std::string::npos);
      EXPECT_NE(category.categoryPageAddress.find("/category-" + category.id + "."), std::string::npos);
    }
    EXPECT_EQ(total, shop.itemCount);
  }
  EXPECT_EQ(pageInfoForms, (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(kinds.size(), 2U);
  EXPECT_EQ(charsets.size(), 2U);
  EXPECT_EQ(layouts.size(), 2U);
  // The comparison with the constant would hold for any value of it; this line sets the floor of
  // more than 35 pages.
  EXPECT_GT(corpus.largeShop().pageCount, 35);
  EXPECT_EQ(corpus.largeShop().pageCount, Corpus::kLargeShopPages);
}

TEST(Corpus, ItemsCoverEveryPageForm) {
  const Corpus corpus(1, 4, 30);
  std::set<int> idForms, skuForms, skipForms;
  std::set<bool> utf8;
  bool aliased = false, ownColours = false, food = false, placeholder = false, missing = false;
  for (const Shop& shop : corpus.shops()) {
    // The large shop is left out, so the ordinary shops have to cover the forms by themselves.
    if (shop.index == corpus.largeShop().index) continue;
    for (const Item& item : corpus.items(shop.index)) {
      idForms.insert(item.idMarkerForm);
      utf8.insert(item.utf8Page);
      // These two forms are gathered from the other kind of shop only, so what a tmall item holds
      // in them does not affect the sets expected below.
      if (!item.tmall) {
        skuForms.insert(item.skuForm);
        skipForms.insert(item.detailSkipForm);
      }
      food = food || item.food;
      for (const SalesValue& v : item.salesValues) {
        aliased = aliased || !v.standard;
        ownColours = ownColours || v.pid == "1627975";
      }
      for (const Picture& p : item.descriptionPictures) {
        placeholder = placeholder || p.kind == PictureKind::Placeholder;
        missing = missing || p.kind == PictureKind::NotFound;
      }
      // Every combination is made of the item's own sales values.
      for (const SkuCombination& sku : item.skus) {
        for (const SalesValue& v : item.salesValues) {
          // One matching pid:vid pair is enough. The goto leaves the inner loop and jumps over the
          // failure; a continue would only go on to the next sales value. The label needs the
          // empty statement after it.
          if (sku.key.find(v.pid + ":" + v.vid) != std::string::npos) goto found;
        }
        ADD_FAILURE() << item.id << " " << sku.key;
      found:;
      }
    }
  }
  EXPECT_EQ(idForms, (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(skuForms, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(skipForms, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(utf8.size(), 2U);
  EXPECT_TRUE(aliased && ownColours && food && placeholder && missing);
}

TEST(Corpus, PictureAddressesTellTheirKind) {
  const Corpus corpus(1, 2, 12);
  for (int i = 0; i < 12; ++i) {
    const Item item = corpus.item(0, i);
    for (const auto* list : {&item.pictures, &item.descriptionPictures, &item.mobilePictures}) {
      for (const Picture& p : *list) {
        const auto found = corpus.findPicture(p.address);
        ASSERT_TRUE(found) << p.address;
        // findPicture is given nothing but the address, so the kind has to be readable from the
        // address itself.
        EXPECT_EQ(found->kind, p.kind) << p.address;
      }
    }
  }
  // Three addresses that must be refused: another host, another folder, and an extension that is
  // not served.
  EXPECT_FALSE(corpus.findPicture("//example.com/imgextra/i1/1/a.jpg"));
  EXPECT_FALSE(corpus.findPicture("//img.alicdn.com/other/a.jpg"));
  EXPECT_FALSE(corpus.findPicture("//img.alicdn.com/imgextra/i1/1/a.bmp"));
}

TEST(Media, PicturesAreWhatTheySayTheyAre) {
  struct Case {
    PictureKind kind;
    std::string head;
    std::string tail;
  };
  // The heads and tails are the file signatures and end marks of the formats. The PNG tail is
  // given its length: four letters of IEND and four checksum bytes make 8.
  const Case cases[] = {
      {PictureKind::Jpeg, "\xFF\xD8\xFF", "\xFF\xD9"},
      {PictureKind::Png, "\x89PNG\r\n\x1A\n", std::string("IEND\xAE\x42\x60\x82", 8)},
      {PictureKind::Gif, "GIF89a", ";"},
  };
  for (const Case& c : cases) {
    const std::string a = pictureBytes(c.kind, "a");
    const std::string b = pictureBytes(c.kind, "b");
    EXPECT_EQ(a.substr(0, c.head.size()), c.head);
    EXPECT_EQ(a.substr(a.size() - c.tail.size()), c.tail);
    EXPECT_NE(a, b) << "pictures of different addresses must differ";
  }
  const std::string placeholder = placeholderGif();
  ASSERT_EQ(placeholder.size(), 49U);
  EXPECT_EQ(hexUpper(placeholder),
            "47494638396101000100910000000000FFFFFFFFFFFF00000021F90401000002002C00000000010001000002025401003B");
  // A missing picture yields a body that mentions 404, not picture bytes, so it is kept out of the
  // signature cases above.
  EXPECT_NE(pictureBytes(PictureKind::NotFound, "x").find("404"), std::string::npos);
}

TEST(Media, Rc4MatchesThePublishedVectors) {
  EXPECT_EQ(hexUpper(rc4("Key", "Plaintext")), "BBF316E8D940AF0AD3");
  EXPECT_EQ(hexUpper(rc4("Wiki", "pedia")), "1021BF0420");
  // RC4 uses the same operation both ways, so applying it twice with one key gives the text back.
  EXPECT_EQ(rc4("Key", rc4("Key", "50000671.txt.zip")), "50000671.txt.zip");
}

TEST(Media, GzipAndZipRoundTrip) {
  bool ok = false;
  EXPECT_EQ(gunzip(gzipBytes("\xC6\xB7\xC5\xC6 dictionary"), ok), "\xC6\xB7\xC5\xC6 dictionary");
  EXPECT_TRUE(ok);

  std::vector<std::pair<std::string, std::string>> entries;
  // Names must come back exactly as given, "../" included, and an empty file must remain as an
  // entry. The vectors are compared whole, so the order of entries counts too.
  ASSERT_TRUE(readZip(zipArchive({{"../evil.txt", "x"}, {"50000671.txt", "{}"}, {"empty.txt", ""}}), entries));
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{
                         {"../evil.txt", "x"}, {"50000671.txt", "{}"}, {"empty.txt", ""}}));
}

TEST(Pages, DictionaryKeepsTheKeyOrderThePropertyMappingSearches) {
  const Corpus corpus(1, 1, 1);
  // The JSON is made in UTF-8 and converted, because the records searched for below are written as
  // GBK bytes. The category must exist even in this smallest corpus.
  const std::string json = utf8ToGbk(dictionaryJson(*corpus.catalogCategory("50000671")));
  // A value record: name_alias, pid, prop_name, sort_order, status, vid, then "}".
  EXPECT_NE(json.find("{\"name_alias\":\"\xba\xda\xc9\xab\",\"pid\":1627207,\"prop_name\":"
                      "\"\xd1\xd5\xc9\xab\xb7\xd6\xc0\xe0\",\"sort_order\":0,\"status\":\"normal\",\"vid\":28341}"),
            std::string::npos);
  // A property record: name, parent_pid, parent_vid, pid and a comma.
  EXPECT_NE(json.find("\"name\":\"\xc6\xb7\xc5\xc6\",\"parent_pid\":0,\"parent_vid\":0,\"pid\":20000,"),
            std::string::npos);
  // A slash inside a value is written escaped, as JSON encoders do.
  EXPECT_NE(json.find("\xc3\xde\\/\xb5\xd3\xc2\xda"), std::string::npos);
  // Counted after the conversion, where a Chinese character takes two bytes and not the three of
  // UTF-8.
  EXPECT_GE(json.size(), 700U) << "short dictionaries are taken for refusals and fetched again";
}

}  // namespace
}  // namespace lanshan::sandbox
