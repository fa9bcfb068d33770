/*
 * Reads and writes the seller's rules and the two word lists, turning text into bounded values and
 * back. Settings pass through an IniFile: a value that does not parse or lies out of range falls
 * back to its default, and saving changes all keys in memory before one write. Word lists go
 * through a single line walker that hands each line on as an entry or a fault, so loading and
 * checking a text agree on what is accepted. Saving lists tests every entry against the same
 * limits before either file is touched.
 */
#include "options/seller_options.h"

#include <limits>
#include <string>

#include "core/settings_file.h"
#include "options/ini_file.h"
#include "options/options_file.h"

namespace lanshan {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSection = "SELLER";

// Only an exact "1" switches a rule on; a missing key, an empty value or "true" leaves it off.
bool flagOf(const Text& value) { return value == "1"; }

// A value out of range is replaced by the fallback, not clamped: a markup of "1500" parses to
// 150000, passes the highest 100000 and gives 0. A missing key reads as empty text, which does not
// parse, and ends the same way.
std::int64_t hundredthsOr(const IniFile& ini, std::string_view key, std::int64_t fallback, std::int64_t lowest,
                          std::int64_t highest, bool allowNegative) {
  const std::optional<std::int64_t> value = parseHundredths(ini.read(kSection, key), allowNegative);
  if (!value || *value < lowest || *value > highest) return fallback;
  return *value;
}

// One line of a list file without its line end and outer blanks, or empty
// for a blank line or a comment.
Text entryOf(std::string_view line) {
  // Trimming comes first, so a "#" after leading blanks still marks a comment.
  Text entry = trim(line);
  if (!entry.empty() && entry.front() == '#') entry.clear();
  return entry;
}

// Calls `add` with each entry and its 1-based line number. Blank and comment lines are counted
// too, so the number matches what an editor shows: "# a\r\n\r\nfoo" gives one call, with "foo" and
// 3. Searching for single bytes is enough in GBK, whose second bytes start at 0x40, above the line
// feed, "#" and "=".
template <typename Add>
void forEachEntry(std::string_view text, Add add) {
  std::size_t start = 0;
  int lineNumber = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line end runs to the end of the text; `start` then lands past the size
    // and ends the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    ++lineNumber;
    const Text entry = entryOf(line);
    if (entry.empty()) continue;
    add(entry, lineNumber);
  }
}

}  // namespace

// Works on digits alone, so no rounding can creep in: "12.5" gives 12 and 50, together 1250. A
// missing whole part is accepted (".5" is 50), while "5.", a lone sign, blanks and a third decimal
// are refused.
std::optional<std::int64_t> parseHundredths(std::string_view text, bool allowNegative) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    if (negative && !allowNegative) return std::nullopt;
    text.remove_prefix(1);
  }
  const std::size_t dot = text.find('.');
  // Without a dot, `dot` is npos and this takes the whole text.
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (fraction.size() > 2 || (dot != std::string_view::npos && fraction.empty())) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Stopping inside the loop keeps a long run of digits from overflowing. The limit is in
    // hundredths, so a whole part can pass here and still be refused after the multiplication
    // below.
    if (value > kLargestPriceFen) return std::nullopt;
  }
  std::int64_t cents = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    // A missing second decimal counts as "0", which makes ".5" fifty hundredths and not five.
    const char c = i < fraction.size() ? fraction[i] : '0';
    if (c < '0' || c > '9') return std::nullopt;
    cents = cents * 10 + (c - '0');
  }
  value = value * 100 + cents;
  if (value > kLargestPriceFen) return std::nullopt;
  return negative ? -value : value;
}

Text hundredthsText(std::int64_t value) {
  const bool negative = value < 0;
  // Negating as unsigned gives even the lowest 64-bit value a correct magnitude. The sign is
  // written separately because -5 has a whole part of 0, which could not carry it.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const std::uint64_t cents = magnitude % 100;
  Text text = negative ? "-" : "";
  text += std::to_string(magnitude / 100);
  text += '.';
  text += static_cast<char>('0' + cents / 10);
  text += static_cast<char>('0' + cents % 10);
  return text;
}

// Never also gets the lowest value, the same as Always, so a caller has to look at `skip` before
// using the cutoff. For 30 days the result is `nowSeconds` minus 2592000.
std::int64_t copiedSinceCutoff(const HistoryRules& rules, std::int64_t nowSeconds) {
  if (rules.skip != CopiedItemSkip::WithinDays) return std::numeric_limits<std::int64_t>::min();
  // Widened before multiplying: 36500 days are 3153600000 seconds, more than a 32-bit int holds.
  return nowSeconds - std::int64_t{rules.days} * 86400;
}

// A file that cannot be read gives empty bytes and so the defaults, without any report from here.
SellerOptions loadSellerOptions(const fs::path& programFolder) {
  const IniFile ini(loadFileBytes(optionsFilePath(programFolder)));
  SellerOptions options;

  PriceRules& price = options.price;
  price.enabled = flagOf(ini.read(kSection, "price_rules"));
  price.markupHundredths = hundredthsOr(ini, "markup", 0, kLowestMarkupHundredths, kHighestMarkupHundredths, true);
  price.addFen = hundredthsOr(ini, "add", 0, -kLargestPriceFen, kLargestPriceFen, true);
  const Text rounding = ini.read(kSection, "rounding");
  price.rounding = rounding == "1"   ? PriceRounding::WholeYuan
                   : rounding == "2" ? PriceRounding::Ninety
                   : rounding == "3" ? PriceRounding::NinetyNine
                                     : PriceRounding::None;
  // The only amount that may not be negative; a "-" makes it unparsable and so 0, no lowest price.
  price.lowestFen = hundredthsOr(ini, "lowest", 0, 0, kLargestPriceFen, false);

  options.title.enabled = flagOf(ini.read(kSection, "title_rules"));
  options.title.banned = ini.read(kSection, "banned") == "2" ? BannedWordAction::SkipItem : BannedWordAction::Remove;
  // A file from before the cap could be turned off has it on.
  options.title.capLength = ini.read(kSection, "title_cap") != "0";

  const Text skip = ini.read(kSection, "skip_copied");
  options.history.skip = skip == "1"   ? CopiedItemSkip::Always
                         : skip == "2" ? CopiedItemSkip::WithinDays
                                       : CopiedItemSkip::Never;
  // Parsed as hundredths and then required to be whole: "7.00" gives 700 and 7 days, while "30.5"
  // gives 3050 and keeps the default of 30, as do "0" and anything above kLongestSkipDays.
  const Text days = ini.read(kSection, "skip_days");
  const std::optional<std::int64_t> dayCount = parseHundredths(days, false);
  if (dayCount && *dayCount % 100 == 0 && *dayCount / 100 >= 1 && *dayCount / 100 <= kLongestSkipDays) {
    options.history.days = static_cast<int>(*dayCount / 100);
  }
  return options;
}

FileWriteResult saveSellerOptions(const fs::path& programFolder, const SellerOptions& options) {
  const fs::path file = optionsFilePath(programFolder);
  const PriceRules& price = options.price;
  // These digits must stay the ones loadSellerOptions compares against; "0" stands for None, which
  // loading also assumes for unknown text.
  const char* rounding = price.rounding == PriceRounding::WholeYuan    ? "1"
                         : price.rounding == PriceRounding::Ninety     ? "2"
                         : price.rounding == PriceRounding::NinetyNine ? "3"
                                                                       : "0";
  const char* skip = options.history.skip == CopiedItemSkip::Always       ? "1"
                     : options.history.skip == CopiedItemSkip::WithinDays ? "2"
                                                                          : "0";
  // One read and one whole write: the section is never left half saved.
  IniFile ini(loadFileBytes(file));
  ini.write(kSection, "price_rules", price.enabled ? "1" : "0");
  // Two decimals are written each time and parse back to the same number: 1250 becomes "12.50" and
  // reads as 1250. Ranges are not checked here, so a value outside them would come back as its
  // default.
  ini.write(kSection, "markup", hundredthsText(price.markupHundredths));
  ini.write(kSection, "add", hundredthsText(price.addFen));
  ini.write(kSection, "rounding", rounding);
  ini.write(kSection, "lowest", hundredthsText(price.lowestFen));
  ini.write(kSection, "title_rules", options.title.enabled ? "1" : "0");
  ini.write(kSection, "banned", options.title.banned == BannedWordAction::SkipItem ? "2" : "1");
  ini.write(kSection, "title_cap", options.title.capLength ? "1" : "0");
  ini.write(kSection, "skip_copied", skip);
  ini.write(kSection, "skip_days", numberText(options.history.days));
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  return writeFileWhole(file, ini.bytes());
}

namespace {

// One entry of a list text, or why its line gives none; the one rule both
// loading and a front end's check apply.
template <typename Entry, typename Fault>
void walkList(std::string_view text, WordListKind kind, Entry entry, Fault fault) {
  // Counts accepted entries only; faulty lines do not use up the limit.
  std::size_t entries = 0;
  forEachEntry(text, [&](const Text& line, int number) {
    Text word = line;
    Text replacement;
    if (kind == WordListKind::Replacements) {
      // Splits at the first "=", so "a=b=c" replaces "a" with "b=c" and "a=" replaces it with
      // nothing. "=b" has no word and is a fault.
      const std::size_t equals = line.find('=');
      if (equals == Text::npos || trim(std::string_view(line).substr(0, equals)).empty()) {
        fault(ListLineProblem{number, ListLineFault::NoReplacement});
        return;
      }
      word = trim(std::string_view(line).substr(0, equals));
      replacement = trim(std::string_view(line).substr(equals + 1));
    }
    // Measured after trimming, in bytes: 200 bytes hold 100 two-byte characters. This comes before
    // the limit check, so an overlong line past the limit is reported as TooLong.
    if (word.size() > kLongestListWord || replacement.size() > kLongestListWord) {
      fault(ListLineProblem{number, ListLineFault::TooLong});
      return;
    }
    // The walk continues after the limit, so each further line that would have been an entry is
    // reported with its own number.
    if (entries >= kMostWordListEntries) {
      fault(ListLineProblem{number, ListLineFault::PastLimit});
      return;
    }
    ++entries;
    entry(std::move(word), std::move(replacement));
  });
}

std::string describeListProblem(std::string_view file, const ListLineProblem& problem) {
  std::string text = std::string(file) + " line " + std::to_string(problem.line) + ": ";
  switch (problem.fault) {
    case ListLineFault::NoReplacement:
      return text + "no \"word=replacement\"";
    case ListLineFault::TooLong:
      return text + "longer than " + std::to_string(kLongestListWord) + " bytes";
    case ListLineFault::PastLimit:
      return text + "past the limit of " + std::to_string(kMostWordListEntries) + " entries";
  }
  return text;
}

}  // namespace

// Runs the loading rule and drops the entries. The result is not shortened, unlike the problems of
// parseWordLists.
std::vector<ListLineProblem> wordListProblems(std::string_view text, WordListKind kind) {
  std::vector<ListLineProblem> problems;
  walkList(
      text, kind, [](Text, Text) {}, [&](const ListLineProblem& p) { problems.push_back(p); });
  return problems;
}

// Problems of the replacement list come first, then those of the banned words, each in line order.
WordLists parseWordLists(std::string_view replaceText, std::string_view bannedText) {
  WordLists lists;
  walkList(
      replaceText, WordListKind::Replacements,
      [&](Text word, Text replacement) { lists.replacements.emplace_back(std::move(word), std::move(replacement)); },
      [&](const ListLineProblem& p) { lists.problems.push_back(describeListProblem(kTitleReplaceFile, p)); });
  walkList(
      bannedText, WordListKind::Banned, [&](Text word, Text) { lists.banned.push_back(std::move(word)); },
      [&](const ListLineProblem& p) { lists.problems.push_back(describeListProblem(kBannedWordsFile, p)); });
  // The cap covers both lists together: 25 problems become 20 named lines and "5 more lines gave
  // no entry". The remainder must be computed before the resize, which discards it.
  if (lists.problems.size() > kMostNamedListProblems) {
    const std::size_t others = lists.problems.size() - kMostNamedListProblems;
    lists.problems.resize(kMostNamedListProblems);
    lists.problems.push_back(std::to_string(others) + " more lines gave no entry");
  }
  return lists;
}

FileWriteResult saveWordLists(const fs::path& programFolder, const WordLists& lists) {
  // A word starts a line: it is not empty and not a comment. Only a
  // replacement's word ends at an "=".
  const auto readsBack = [](std::string_view entry, bool word, bool endsAtEquals) {
    // Mirrors what loading does to a line: it trims, splits and drops comments, so an entry that
    // would change on the way is refused. A replacement may be empty, start with "#" or contain
    // "=", since it follows the first "=".
    return entry.size() <= kLongestListWord && entry.find_first_of("\r\n") == std::string_view::npos &&
           trim(entry) == entry && (!word || (!entry.empty() && entry.front() != '#')) &&
           (!endsAtEquals || entry.find('=') == std::string_view::npos);
  };
  Text replaceText;
  for (const auto& [word, replacement] : lists.replacements) {
    if (!readsBack(word, true, true) || !readsBack(replacement, false, false)) {
      return {false, "a replacement entry that the list file cannot hold"};
    }
    replaceText += word + "=" + replacement + "\r\n";
  }
  Text bannedText;
  for (const Text& word : lists.banned) {
    if (!readsBack(word, true, false)) return {false, "a banned word that the list file cannot hold"};
    bannedText += word + "\r\n";
  }
  if (lists.replacements.size() > kMostWordListEntries || lists.banned.size() > kMostWordListEntries) {
    return {false, "more than " + std::to_string(kMostWordListEntries) + " entries"};
  }
  // A file loading would refuse whole is never written.
  if (replaceText.size() > kLargestWordListFile || bannedText.size() > kLargestWordListFile) {
    return {false, "more than " + std::to_string(kLargestWordListFile) + " bytes"};
  }
  // All checks are done by now, so a refused entry leaves both files alone. If the second write
  // fails, the first file already holds the new list.
  const FileWriteResult replaced = writeFileWhole(programFolder / kTitleReplaceFile, replaceText);
  if (!replaced.ok) return replaced;
  return writeFileWhole(programFolder / kBannedWordsFile, bannedText);
}

WordLists loadWordLists(const fs::path& programFolder) {
  std::vector<std::string> problems;
  const auto read = [&](std::string_view name) {
    const fs::path file = programFolder / name;
    SettingsFileRead got = readSettingsFile(file, kLargestWordListFile);
    // A missing file is simply an empty list; other failures are noted with the path and the
    // reason, and that list stays empty as well.
    if (got.status != SettingsFileStatus::Read && got.status != SettingsFileStatus::Missing) {
      problems.push_back(file.string() + " " + describeSettingsRead(got, kLargestWordListFile));
    }
    return got.ok() ? std::move(got.bytes) : std::string();
  };
  const std::string replaceText = read(kTitleReplaceFile);
  const std::string bannedText = read(kBannedWordsFile);
  WordLists lists = parseWordLists(replaceText, bannedText);
  // Set after parsing because parseWordLists builds a fresh WordLists that knows only about lines,
  // not about files.
  lists.refusedFiles = std::move(problems);
  return lists;
}

}  // namespace lanshan
