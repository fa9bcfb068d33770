#pragma once
// The rules the program reads pages with: their names, as the rules file
// writes them, and their kinds. A rules file must give every one of them,
// and nothing else. Constant data; any thread.
#include <array>
#include <string_view>

#include "rules/extraction_rules.h"

namespace lanshan {

struct CataloguedRule {
  std::string_view name;
  RuleKind kind;
};

namespace rule {
inline constexpr std::string_view kItemId = "item_id";
inline constexpr std::string_view kTmallMark = "tmall_mark";
inline constexpr std::string_view kTitle = "title";
inline constexpr std::string_view kCategory = "category";
inline constexpr std::string_view kTmallSkus = "tmall_skus";
inline constexpr std::string_view kTmallSkuCleanup = "tmall_sku_cleanup";
inline constexpr std::string_view kTmallPrice = "tmall_price";
inline constexpr std::string_view kTmallStock = "tmall_stock";
inline constexpr std::string_view kTmallLocation = "tmall_location";
inline constexpr std::string_view kTaobaoSkus = "taobao_skus";
inline constexpr std::string_view kTaobaoSkuStock = "taobao_sku_stock";
inline constexpr std::string_view kDetailSkipAddress = "detail_skip_address";
inline constexpr std::string_view kTaobaoPrice = "taobao_price";
inline constexpr std::string_view kTaobaoStock = "taobao_stock";
inline constexpr std::string_view kTaobaoLocation = "taobao_location";
}  // namespace rule

inline constexpr std::array<CataloguedRule, 15> kRuleCatalogue{{
    {rule::kItemId, RuleKind::Between},
    {rule::kTmallMark, RuleKind::Contains},
    {rule::kTitle, RuleKind::Between},
    {rule::kCategory, RuleKind::Between},
    {rule::kTmallSkus, RuleKind::Pattern},
    {rule::kTmallSkuCleanup, RuleKind::Pattern},
    {rule::kTmallPrice, RuleKind::Between},
    {rule::kTmallStock, RuleKind::Between},
    {rule::kTmallLocation, RuleKind::Between},
    {rule::kTaobaoSkus, RuleKind::Pattern},
    {rule::kTaobaoSkuStock, RuleKind::Pattern},
    {rule::kDetailSkipAddress, RuleKind::Between},
    {rule::kTaobaoPrice, RuleKind::Between},
    {rule::kTaobaoStock, RuleKind::Between},
    {rule::kTaobaoLocation, RuleKind::Between},
}};

}  // namespace lanshan
