#pragma once
// The seller's price and title rules applied to one item.
//
// Pure functions of their arguments; a worker calls them on its own
// ItemRecord, any thread may. Prices are worked in fen: a price text the
// rules cannot read as an amount is left as it was.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "options/seller_options.h"
#include "package/item_record.h"
#include "text/text.h"

namespace lanshan {

// The marketplace's longest title, in GBK bytes.
inline constexpr std::size_t kLongestTitleBytes = 60;

// The longest title the rules work on, in GBK bytes: far past any title a
// page gives, and small enough that replacements that each grow the title
// (a one-character word replaced by two hundred) stay harmless. A longer
// title is cut there on a character boundary, before and after every
// replacement.
inline constexpr std::size_t kLongestWorkedTitle = 1024;

// One price through the rules, in their order: markup (rounded half up to
// the fen), fixed amount, rounding up, lowest price. Never below 0.01.
std::int64_t applyPriceRules(std::int64_t fen, const PriceRules& rules);

// The item price and every combination price of skuProps through the
// rules. When any combination has a price, the item price becomes the
// lowest of them. Prices are written with two decimals. Nothing changes
// when the rules are off.
void applyPriceRules(ItemRecord& record, const PriceRules& rules);

// What the title rules made of a title.
struct TitleVerdict {
  Text title;         // as the package takes it (a quote still doubled)
  bool skip = false;  // the item is not to be copied
  Text bannedWord;    // the banned word found, when any (GBK)
};

// Replacements in list order (the title held to kLongestWorkedTitle), then
// banned words (ASCII case ignored): removed until none is left, even one
// that a removal forms from the text around it, one blank kept where a
// removal leaves blanks on both sides; or the item skipped, as the rules
// say. A title left empty by removal skips the item too. Last the cap at
// kLongestTitleBytes, when the rules keep it on.
// `title` is the record's title, with a quote doubled; the rules see the
// title as the marketplace shows it. Off: the title as it was.
TitleVerdict applyTitleRules(const Text& title, const TitleRules& rules, const WordLists& lists);

// The shop id an item page names ("shopId"), digits only; empty when the
// page names none.
Text shopIdOf(std::string_view pageText);

// The longest prefix of at most `bytes` bytes that ends on a character
// boundary of GBK text.
Text cutAtCharacter(std::string_view text, std::size_t bytes);

}  // namespace lanshan
