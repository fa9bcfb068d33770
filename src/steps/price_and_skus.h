#pragma once
// Pieces of the price, stock and combination step (extractPriceAndSkus in
// steps.h), open for tests: the patterns, the combination lists of both
// shop kinds, the detail-skip request and the province/city split.
// Pure functions on text; any thread.
#include <string_view>

#include "net/http.h"
#include "net/services.h"
#include "text/regex.h"
#include "text/text.h"

namespace lanshan {

inline constexpr std::string_view kTmallSkuPattern =
    R"re(";(.*?);":{.*?"price":"(.*?)","priceCent":.*?,"skuId":.*?,"stock":(.*?)})re";
inline constexpr std::string_view kTmallSkuCleanupPattern = R"re(-\d*?:-\d*?;)re";
inline constexpr std::string_view kTaobaoSkuPatternSpaced =
    R"re(";(.*?);":\s*?{\s*?"skuId" : ".*?",\s*?"oversold":\s*?"false"\s*?,\s*?"price" : "(.*?)",\s*?"stock" :\s*?".*?"\s*?\s*?})re";
inline constexpr std::string_view kTaobaoSkuPatternCompact = R"re(";(.*?);":{"price":"(.*?)","skuId":")re";
inline constexpr std::string_view kTaobaoStockPatternTail = R"re(;":{[\s\S]*?"stock"\D*(\d*?)[}"])re";

// Tmall: every combination of the page, the page's last one first, pairs of
// negative numbers removed. A search the engine gave up on is noted in
// `trouble` (and the list is then not to be trusted).
Text tmallSkuProps(const Text& pageText, RegexTrouble& trouble);

// Taobao: one entry per combination (spaced map of unsold combinations,
// else the compact map), stock from the detail-skip answer.
Text taobaoSkuProps(const Text& pageText, const Text& detailSkipText, RegexTrouble& trouble);

// "https:" + the wholeSibUrl address, else the address after the detail-skip
// host marker, else the bare host marker.
Text detailSkipAddress(const Text& pageText, const Text& detailSkipHost);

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
Text taobaoStockOf(const Text& detailSkipText);

// Taobao location: sendCity (unescaped), else location:'...'.
Text taobaoLocationOf(const Text& detailSkipText);

}  // namespace lanshan
