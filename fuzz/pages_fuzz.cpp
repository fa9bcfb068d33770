// The page parsers of listing and adding on any page: search pages cut to
// their item part, their items and page count, and an item page's id and title.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_check.h"
#include "itemlist/collect.h"
#include "itemlist/listing.h"


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lanshan;
  static const ListingPatterns patterns;
  const Text page(reinterpret_cast<const char*>(data), size);

  CHECK(cutListingPage(page).size() <= page.size());
  for (const ListingPatterns::Item& item : patterns.itemsOf(page).items) {
    CHECK(item.id.find('&') == Text::npos);
  }
  CHECK(pageCountOf(page).size() <= page.size());
  CHECK(itemIdOfPage(page).size() <= page.size());
  CHECK(itemTitleOfPage(page).size() <= page.size());
  return 0;
}
