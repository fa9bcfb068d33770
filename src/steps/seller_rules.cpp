#include "steps/seller_rules.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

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

// `text` with every `from` replaced by `to`, left to right, on character
// boundaries, as replaceAll does; but the result stops growing at `limit`
// bytes and is then cut on a character boundary, so that replacements that
// each grow the title cannot together make it grow without end.
Text replaceWithin(std::string_view text, std::string_view from, std::string_view to, std::size_t limit) {
  if (from.empty()) return cutAtCharacter(text, limit);
  Text out;
  std::size_t copied = 0;
  long at = findText(text, from, 1, false);
  while (at > 0 && out.size() <= limit) {
    const auto start = static_cast<std::size_t>(at - 1);
    out.append(text.substr(copied, start - copied));
    out.append(to.substr(0, std::min(to.size(), limit + 1)));
    copied = start + from.size();
    at = copied < text.size() ? findText(text, from, static_cast<long>(copied) + 1, false) : -1;
  }
  if (out.size() <= limit) out.append(text.substr(copied, limit + 1 - out.size()));
  return out.size() > limit ? cutAtCharacter(out, limit) : out;
}

// The width of the blank at `at` (an ASCII blank, or the full-width blank
// A1 A1 on a character boundary), 0 when none is there.
std::size_t blankAt(std::string_view text, std::size_t at) {
  if (at < text.size() && text[at] == ' ') return 1;
  if (at + 1 < text.size() && text[at] == '\xA1' && text[at + 1] == '\xA1') return 2;
  return 0;
}

// The title with every banned word removed, ASCII case ignored, on
// character boundaries, until none is left: a removal can join the text
// around it into a banned word again, so the title is built character by
// character and a banned word is removed as soon as it ends the text built
// so far. Where a removal leaves blanks on both sides, one blank stays.
// `firstWord` becomes the list index of the first listed word removed.
Text removeBannedWords(std::string_view title, const std::vector<Text>& words, std::size_t& firstWord) {
  std::vector<Text> lowered;
  lowered.reserve(words.size());
  for (const Text& word : words) lowered.push_back(lowerAscii(word));
  Text out;
  Text low;                         // `out` with its one-byte letters lowered
  std::vector<std::size_t> starts;  // where each character of `out` starts
  bool afterRemoval = false;
  const auto endsWithBlank = [&] {
    return !starts.empty() && blankAt(out, starts.back()) == out.size() - starts.back();
  };
  std::size_t i = 0;
  while (i < title.size()) {
    if (afterRemoval && endsWithBlank()) {
      if (const std::size_t blank = blankAt(title, i)) {
        i += blank;
        continue;
      }
    }
    afterRemoval = false;
    const std::size_t width = isLeadByte(title[i]) && i + 1 < title.size() ? 2 : 1;
    starts.push_back(out.size());
    out.append(title.substr(i, width));
    low.append(width == 1 ? lowerAscii(title.substr(i, 1)) : Text(title.substr(i, width)));
    i += width;
    for (std::size_t k = 0; k < lowered.size(); ++k) {
      const Text& word = lowered[k];
      if (word.empty() || word.size() > low.size()) continue;
      const std::size_t start = low.size() - word.size();
      if (low.compare(start, word.size(), word) != 0 || !std::binary_search(starts.begin(), starts.end(), start)) {
        continue;
      }
      out.resize(start);
      low.resize(start);
      starts.erase(std::lower_bound(starts.begin(), starts.end(), start), starts.end());
      firstWord = std::min(firstWord, k);
      afterRemoval = true;
      break;
    }
  }
  return out;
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
  Text shown = cutAtCharacter(undoubleQuotes(title), kLongestWorkedTitle);
  for (const auto& [word, replacement] : lists.replacements) {
    shown = replaceWithin(shown, word, replacement, kLongestWorkedTitle);
  }
  if (rules.banned == BannedWordAction::SkipItem) {
    for (const Text& word : lists.banned) {
      if (!word.empty() && findText(shown, word, 1, true) > 0) {
        verdict.skip = true;
        verdict.bannedWord = word;
        verdict.title = doubleQuotes(shown);
        return verdict;
      }
    }
  } else {
    std::size_t firstWord = lists.banned.size();
    shown = removeBannedWords(shown, lists.banned, firstWord);
    if (firstWord < lists.banned.size()) verdict.bannedWord = lists.banned[firstWord];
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
