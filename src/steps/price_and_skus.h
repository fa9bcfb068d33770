#pragma once
// Pieces of the price, stock and combination step (extractPriceAndSkus in
// steps.h), open for tests: the combination lists of both
// shop kinds, the detail-skip request and the province/city split.
// Pure functions on text; any thread.
#include <string_view>
#include <vector>

#include "net/http.h"
#include "net/services.h"
#include "rules/extraction_rules.h"
#include "text/regex.h"
#include "text/text.h"

namespace lanshan {

// Every search below goes by the rules given (the built-in ones when none
// is): of a pattern rule the first alternative with a match is used.

// One combination of a SKU map read as JSON: its pairs (the key without its
// outer semicolons), price and stock ("" when the map gives none).
struct SkuMapEntry {
  Text pairs;
  Text price;
  Text stock;
};

// The page's SKU map as JSON (the later forms), in the page's order; none
// when no price of the map has its shape or a key is no list of pairs.
std::vector<SkuMapEntry> skuMapOf(const Text& pageText, const ExtractionRules& rules);

// The lowest price among the entries of a combination list; "" when none.
Text lowestPrice(const Text& skuProps);

// The item's price: the lowest combination price when the page holds a
// price range, else the price the price rule found (`described`).
Text itemPriceOf(const Text& pageText, const Text& described, const Text& skuProps, const ExtractionRules& rules);

// Tmall: every combination of the page (the patterns, else the SKU map as
// JSON), the page's last one first, pairs of negative numbers removed. A search the engine gave up on is noted in
// `trouble` (and the list is then not to be trusted).
Text tmallSkuProps(const Text& pageText, RegexTrouble& trouble, const ExtractionRules& rules = *builtInRules());

// Taobao: one entry per combination (spaced map of unsold combinations,
// else the compact map, else the map read as JSON), stock from the
// detail-skip answer (its pattern, else its stock map as JSON). With
// `pageStocks` (a page checked without its answer), else from the page's
// own map; a download leaves a stock the answer does not give empty.
Text taobaoSkuProps(const Text& pageText, const Text& detailSkipText, RegexTrouble& trouble,
                    const ExtractionRules& rules = *builtInRules(), bool pageStocks = false);

// "https:" + the wholeSibUrl address, else the address after the detail-skip
// host marker, else the bare host marker.
Text detailSkipAddress(const Text& pageText, const Text& detailSkipHost,
                       const ExtractionRules& rules = *builtInRules());

// The detail-skip request's header lines, CR LF between them, none after the last.
Text detailSkipHeaders(const ServiceSettings& services, const Text& itemId);

// True when the address is one the detail-skip request may go to: the
// request carries the marketplace's Host header (and so its cookies), so it
// goes only to the detail-skip host itself.
bool isDetailSkipAddress(const Text& address, const Text& detailSkipHost);

struct Location {
  Text state;
  Text city;
};
// Province and city of a location text ("浙江杭州", "黑龙江哈尔滨", "上海").
Location splitLocation(const Text& location);

// Taobao stock: the spaced key, the key after 36 blanks, else sellableQuantity.
Text taobaoStockOf(const Text& detailSkipText, const ExtractionRules& rules = *builtInRules());

// Taobao location: sendCity (unescaped), else location:'...'.
Text taobaoLocationOf(const Text& detailSkipText, const ExtractionRules& rules = *builtInRules());

// The matches of the first alternative of a pattern rule that finds any
// (none when none does), every search noted in `trouble`.
std::vector<RegexMatch> firstMatchingAlternative(const Rule& rule, std::string_view subject, RegexTrouble& trouble);

}  // namespace lanshan
