/*
 * Fixes the names, kinds and pattern flavours that a rules text is held against. parseRules walks
 * kRuleCatalogue, looks each name up as a top-level key and reads its block by the kind and
 * flavour given here; then it refuses any key that is neither the version nor a loaded rule.
 * Lookups use the same name constants later. A new rule therefore needs its constant, its table
 * entry and its block in the built-in text together, or builtInRules throws.
 */
#pragma once
// The rules the program reads pages and answers with (item pages, the
// detail-skip answer, listing pages, description answers, the mobile detail
// answer, the category's property dictionary): their names, as the rules
// file writes them, and their kinds. A rules file must give every one of
// them, and nothing else. Constant data; any thread.
#include <array>
#include <string_view>

#include "rules/extraction_rules.h"

namespace lanshan {

// `flavour`: how a pattern rule's patterns are used (and so compiled when
// the rules are read).
struct CataloguedRule {
  // Serves both as the key in the rules text and as the key of the loaded map. After a change of
  // spelling, a rules file that still has the old one is refused.
  std::string_view name;
  // Decides which fields an alternative may have and what its rule's `shape` means: Between and
  // Json rules must declare one shape, Pattern rules may list one per group, and a Contains rule
  // that has a shape is refused.
  RuleKind kind;
  // Used for Pattern rules only; the piece search of a Between rule is compiled as Matcher
  // whatever stands here.
  RegexFlavour flavour = RegexFlavour::Matcher;
};

namespace rule {
// The names all have one type, so the compiler cannot tell a Pattern name from a Between one, and
// ExtractionRules::rule does not compare kinds. The caller must pair name and method: `between`
// given a Pattern rule would take the pattern's source as its left marker, with an empty right
// one.
inline constexpr std::string_view kItemId = "item_id";
// A Contains rule: its finding is the configured mark itself, not the text around it.
inline constexpr std::string_view kTmallMark = "tmall_mark";
inline constexpr std::string_view kTitle = "title";
inline constexpr std::string_view kCategory = "category";
inline constexpr std::string_view kTmallSkus = "tmall_skus";
// Compiled as WholeText, unlike kTmallSkus just above. The pattern is tested in that flavour when
// the rules are loaded, so the flavour in the table must stay the one its use expects.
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
inline constexpr std::string_view kListingTotal = "listing_total";
inline constexpr std::string_view kListingPageCount = "listing_page_count";
// Like kListingCutStart a mark and not half of a marker pair. The finding holds the text that
// occurred and its alternative but no position, so code that needs the place has to search for
// that text.
inline constexpr std::string_view kListingCutEnd = "listing_cut_end";
inline constexpr std::string_view kListingCutStart = "listing_cut_start";
inline constexpr std::string_view kListingItems = "listing_items";
inline constexpr std::string_view kListingPrices = "listing_prices";
inline constexpr std::string_view kAddedItemTitle = "added_item_title";
inline constexpr std::string_view kTmallGallery = "tmall_gallery";
inline constexpr std::string_view kTaobaoGallery = "taobao_gallery";
inline constexpr std::string_view kSalesPropertyPictures = "sales_property_pictures";
inline constexpr std::string_view kTmallSubtitle = "tmall_subtitle";
inline constexpr std::string_view kTaobaoSubtitle = "taobao_subtitle";
inline constexpr std::string_view kTmallDescriptionAddress = "tmall_description_address";
inline constexpr std::string_view kTmallDescription = "tmall_description";
inline constexpr std::string_view kTaobaoDescription = "taobao_description";
inline constexpr std::string_view kWirelessDescription = "wireless_description";
// Neighbours in name differ in kind here: kWirelessDescription is a Between rule, this one
// Contains, and kWirelessPicture a Pattern.
inline constexpr std::string_view kWirelessPictureMark = "wireless_picture_mark";
inline constexpr std::string_view kWirelessPicture = "wireless_picture";
inline constexpr std::string_view kDescriptionPictures = "description_pictures";
inline constexpr std::string_view kWirelessDescriptionPictures = "wireless_description_pictures";
inline constexpr std::string_view kDescriptionBackgrounds = "description_backgrounds";
// Differs from kItemProperty only in its ending, but this is a Between rule and the other a
// Pattern, so the two cannot stand in for each other.
inline constexpr std::string_view kItemProperties = "item_properties";
inline constexpr std::string_view kItemProperty = "item_property";
inline constexpr std::string_view kTmallPageValues = "tmall_page_values";
inline constexpr std::string_view kTaobaoPageValues = "taobao_page_values";
inline constexpr std::string_view kTmallCustomValue = "tmall_custom_value";
inline constexpr std::string_view kTaobaoCustomValue = "taobao_custom_value";
inline constexpr std::string_view kDictionarySalesValue = "dictionary_sales_value";
inline constexpr std::string_view kDictionaryValueOfName = "dictionary_value_of_name";
inline constexpr std::string_view kDictionaryProperty = "dictionary_property";
inline constexpr std::string_view kDictionaryParent = "dictionary_parent";
inline constexpr std::string_view kDictionaryChildProperty = "dictionary_child_property";
// Has its own block, apart from kDictionaryValueOfFoundPid; a change to the alternatives of one
// leaves the other as it was.
inline constexpr std::string_view kDictionaryValueOfPid = "dictionary_value_of_pid";
inline constexpr std::string_view kDictionaryValueOfFoundPid = "dictionary_value_of_found_pid";
inline constexpr std::string_view kDictionaryStandardColours = "dictionary_standard_colours";
inline constexpr std::string_view kDictionaryStandardSizes = "dictionary_standard_sizes";
// The first of three Json rules. When a path has a "*", each value comes with the key of the
// member it was found under, so a value can still be tied to its member when other members lack
// one.
inline constexpr std::string_view kSkuMapPrices = "sku_map_prices";
inline constexpr std::string_view kSkuMapStocks = "sku_map_stocks";
inline constexpr std::string_view kDetailSkipSkuStocks = "detail_skip_sku_stocks";
// A Between rule again, although it follows the Json ones. Its alternatives may be marker pairs or
// may use `json` and `path`.
inline constexpr std::string_view kPriceRange = "price_range";
}  // namespace rule

// The size is written out and must grow with each entry. One entry too many does not compile, but
// one too few leaves a last element with an empty name, which parseRules would look up and report
// as missing. The order decides which rule's fault is reported when several are wrong, because
// parsing stops at the first.
inline constexpr std::array<CataloguedRule, 55> kRuleCatalogue{{
    {rule::kItemId, RuleKind::Between},
    {rule::kTmallMark, RuleKind::Contains},
    {rule::kTitle, RuleKind::Between},
    {rule::kCategory, RuleKind::Between},
    {rule::kTmallSkus, RuleKind::Pattern},
    {rule::kTmallSkuCleanup, RuleKind::Pattern, RegexFlavour::WholeText},
    {rule::kTmallPrice, RuleKind::Between},
    {rule::kTmallStock, RuleKind::Between},
    {rule::kTmallLocation, RuleKind::Between},
    {rule::kTaobaoSkus, RuleKind::Pattern},
    {rule::kTaobaoSkuStock, RuleKind::Pattern},
    {rule::kDetailSkipAddress, RuleKind::Between},
    {rule::kTaobaoPrice, RuleKind::Between},
    {rule::kTaobaoStock, RuleKind::Between},
    {rule::kTaobaoLocation, RuleKind::Between},
    {rule::kListingTotal, RuleKind::Between},
    {rule::kListingPageCount, RuleKind::Between},
    {rule::kListingCutEnd, RuleKind::Contains},
    {rule::kListingCutStart, RuleKind::Contains},
    {rule::kListingItems, RuleKind::Pattern, RegexFlavour::WholeText},
    {rule::kListingPrices, RuleKind::Pattern, RegexFlavour::WholeText},
    {rule::kAddedItemTitle, RuleKind::Between},
    {rule::kTmallGallery, RuleKind::Between},
    {rule::kTaobaoGallery, RuleKind::Between},
    {rule::kSalesPropertyPictures, RuleKind::Pattern},
    {rule::kTmallSubtitle, RuleKind::Between},
    {rule::kTaobaoSubtitle, RuleKind::Between},
    {rule::kTmallDescriptionAddress, RuleKind::Between},
    {rule::kTmallDescription, RuleKind::Between},
    {rule::kTaobaoDescription, RuleKind::Between},
    {rule::kWirelessDescription, RuleKind::Between},
    {rule::kWirelessPictureMark, RuleKind::Contains},
    {rule::kWirelessPicture, RuleKind::Pattern, RegexFlavour::WholeText},
    {rule::kDescriptionPictures, RuleKind::Pattern},
    {rule::kWirelessDescriptionPictures, RuleKind::Pattern},
    {rule::kDescriptionBackgrounds, RuleKind::Pattern},
    {rule::kItemProperties, RuleKind::Between},
    {rule::kItemProperty, RuleKind::Pattern},
    {rule::kTmallPageValues, RuleKind::Pattern},
    {rule::kTaobaoPageValues, RuleKind::Pattern},
    {rule::kTmallCustomValue, RuleKind::Pattern},
    {rule::kTaobaoCustomValue, RuleKind::Pattern},
    {rule::kDictionarySalesValue, RuleKind::Pattern},
    {rule::kDictionaryValueOfName, RuleKind::Pattern},
    {rule::kDictionaryProperty, RuleKind::Pattern},
    {rule::kDictionaryParent, RuleKind::Pattern},
    {rule::kDictionaryChildProperty, RuleKind::Pattern},
    {rule::kDictionaryValueOfPid, RuleKind::Pattern},
    {rule::kDictionaryValueOfFoundPid, RuleKind::Pattern},
    {rule::kDictionaryStandardColours, RuleKind::Pattern},
    {rule::kDictionaryStandardSizes, RuleKind::Pattern},
    {rule::kSkuMapPrices, RuleKind::Json},
    {rule::kSkuMapStocks, RuleKind::Json},
    {rule::kDetailSkipSkuStocks, RuleKind::Json},
    {rule::kPriceRange, RuleKind::Between},
}};

}  // namespace lanshan
