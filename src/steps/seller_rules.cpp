#include "steps/seller_rules.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "text/markers.h"

namespace lanshan {

namespace {

std::int64_t roundUpToEnding(std::int64_t fen, std::int64_t ending) {
  // The smallest price not below `fen` whose fen part is `ending`.
  std::int64_t rounded = fen / 100 * 100 + ending;
  if (rounded < fen) rounded += 100;
  return rounded;
}

// A price as the page or an earlier rule wrote it; blanks around it allowed.
std::optional<std::int64_t> priceFen(std::string_view text) {
  const Text trimmed = trim(text);
  return parseHundredths(trimmed, false);
}

Text undoubleQuotes(std::string_view title) { return replaceAll(title, "\"\"", "\""); }
Text doubleQuotes(std::string_view title) { return replaceAll(title, "\"", "\"\""); }

// Removes every occurrence of `word`, ASCII case ignored, on character
// boundaries. True when there was any.
bool removeWord(Text& title, std::string_view word) {
  bool found = false;
  long at = findText(title, word, 1, true);
  while (at > 0) {
    found = true;
    title.erase(static_cast<std::size_t>(at - 1), word.size());
    at = findText(title, word, at, true);
  }
  return found;
}

}  // namespace

std::int64_t applyPriceRules(std::int64_t fen, const PriceRules& rules) {
  std::int64_t price = std::clamp<std::int64_t>(fen, 0, kLargestPriceFen);
  const std::int64_t factor =
      10000 + std::clamp(rules.markupHundredths, kLowestMarkupHundredths, kHighestMarkupHundredths);
  // Both factors are bounded, so the product stays far inside 63 bits.
  price = (price * factor + 5000) / 10000;
  price += std::clamp(rules.addFen, -kLargestPriceFen, kLargestPriceFen);
  price = std::max<std::int64_t>(price, 1);
  switch (rules.rounding) {
    case PriceRounding::None:
      break;
    case PriceRounding::WholeYuan:
      price = (price + 99) / 100 * 100;
      break;
    case PriceRounding::Ninety:
      price = roundUpToEnding(price, 90);
      break;
    case PriceRounding::NinetyNine:
      price = roundUpToEnding(price, 99);
      break;
  }
  return std::max(price, rules.lowestFen);
}

void applyPriceRules(ItemRecord& record, const PriceRules& rules) {
  if (!rules.enabled) return;
  // skuProps: entries "price:stock::pid:vid;pid:vid;" one after another.
  // A piece between semicolons that holds "::" starts an entry; its price
  // runs to the first ":".
  std::optional<std::int64_t> lowest;
  Text skus;
  skus.reserve(record.skuProps.size() + 16);
  std::size_t start = 0;
  const Text& text = record.skuProps;
  while (start < text.size()) {
    std::size_t end = text.find(';', start);
    if (end == Text::npos) end = text.size();
    const std::string_view piece = std::string_view(text).substr(start, end - start);
    const std::size_t colon = piece.find(':');
    std::optional<std::int64_t> price;
    if (piece.find("::") != std::string_view::npos && colon != std::string_view::npos) {
      price = priceFen(piece.substr(0, colon));
    }
    if (price) {
      const std::int64_t adjusted = applyPriceRules(*price, rules);
      lowest = lowest ? std::min(*lowest, adjusted) : adjusted;
      skus += hundredthsText(adjusted);
      skus += piece.substr(colon);
    } else {
      skus += piece;
    }
    if (end < text.size()) skus += ';';
    start = end + 1;
  }
  record.skuProps = std::move(skus);

  if (lowest) {
    record.price = hundredthsText(*lowest);
  } else if (const std::optional<std::int64_t> price = priceFen(record.price)) {
    record.price = hundredthsText(applyPriceRules(*price, rules));
  }
}

Text shopIdOf(std::string_view pageText) {
  for (const auto& [left, right] :
       {std::pair{"shopId : '", "'"}, std::pair{"\"shopId\":\"", "\""}, std::pair{"shopId=", "&"}}) {
    Text id = textBetweenFrom(pageText, left, right, 1, false);
    const bool digits = !id.empty() && id.size() <= 20 &&
                        std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) return id;
  }
  return {};
}

Text cutAtCharacter(std::string_view text, std::size_t bytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t width = isLeadByte(text[end]) && end + 1 < text.size() ? 2 : 1;
    if (end + width > bytes) break;
    end += width;
  }
  return Text(text.substr(0, end));
}

TitleVerdict applyTitleRules(const Text& title, const TitleRules& rules, const WordLists& lists) {
  TitleVerdict verdict;
  // An item without a title fails on its own; the rules do not make a skip of it.
  if (!rules.enabled || title.empty()) {
    verdict.title = title;
    return verdict;
  }
  Text shown = undoubleQuotes(title);
  for (const auto& [word, replacement] : lists.replacements) shown = replaceAll(shown, word, replacement);
  for (const Text& word : lists.banned) {
    if (word.empty()) continue;
    if (rules.banned == BannedWordAction::SkipItem) {
      if (findText(shown, word, 1, true) > 0) {
        verdict.skip = true;
        verdict.bannedWord = word;
        verdict.title = doubleQuotes(shown);
        return verdict;
      }
    } else if (removeWord(shown, word) && verdict.bannedWord.empty()) {
      verdict.bannedWord = word;
    }
  }
  shown = trim(shown);
  if (shown.empty()) {
    verdict.skip = true;
    return verdict;
  }
  verdict.title = doubleQuotes(rules.capLength ? trim(cutAtCharacter(shown, kLongestTitleBytes)) : shown);
  return verdict;
}

}  // namespace lanshan
