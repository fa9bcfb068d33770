#pragma once
// The seller's own rules for relisted items: price rules, title rules and
// skipping items copied before, with their section of the options file and
// the two word lists of the program folder.
//
// Every rule is off by default, so a package made with the defaults is the
// package made without any of this. The settings live in the section
// [SELLER] of options/options.ini, which older versions of the program
// ignore; a file without the section reads as the defaults. Amounts are
// held in fen and percentages in hundredths of a percent, never as
// floating point.
//
// Plain values and free functions: the front end loads them on its own
// thread and hands a copy to the run with the held options.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/file_writer.h"
#include "text/text.h"

namespace lanshan {

enum class PriceRounding {
  None,
  WholeYuan,   // up to the next whole yuan
  Ninety,      // up to the next price ending in .90
  NinetyNine,  // up to the next price ending in .99
};

struct PriceRules {
  bool enabled = false;
  std::int64_t markupHundredths = 0;  // 1250 is a markup of 12.5 %
  std::int64_t addFen = 0;            // may be negative
  PriceRounding rounding = PriceRounding::None;
  std::int64_t lowestFen = 0;  // 0: no lowest price
};

enum class BannedWordAction { Remove, SkipItem };

struct TitleRules {
  bool enabled = false;
  BannedWordAction banned = BannedWordAction::Remove;
  bool capLength = true;  // cut at the marketplace's title length
};

enum class CopiedItemSkip { Never, Always, WithinDays };

struct HistoryRules {
  CopiedItemSkip skip = CopiedItemSkip::Never;
  int days = 30;  // for WithinDays
};

struct SellerOptions {
  PriceRules price;
  TitleRules title;
  HistoryRules history;
};

// The bounds of what a setting may hold; a value outside them, or one that
// is not a number, reads as the default of its key.
inline constexpr std::int64_t kLargestPriceFen = 100'000'000'00;  // a hundred million yuan
inline constexpr std::int64_t kLowestMarkupHundredths = -9999;    // -99.99 %
inline constexpr std::int64_t kHighestMarkupHundredths = 100000;  // +1000 %
inline constexpr int kLongestSkipDays = 36500;

// "12", "12.5", "-0.05": an amount with at most two decimals, in hundredths
// (fen for yuan, hundredths of a percent for a percentage). Nothing for any
// other text, or one whose size passes kLargestPriceFen.
std::optional<std::int64_t> parseHundredths(std::string_view text, bool allowNegative);

// 1250 -> "12.50", -5 -> "-0.05".
Text hundredthsText(std::int64_t value);

// The earliest copy time (Unix seconds) that makes an item count as copied
// under `rules` at `nowSeconds`; the lowest value for Always. Meaningless
// for Never, which copies nothing.
std::int64_t copiedSinceCutoff(const HistoryRules& rules, std::int64_t nowSeconds);

// The [SELLER] section of options/options.ini under `programFolder`.
SellerOptions loadSellerOptions(const std::filesystem::path& programFolder);

// Writes every key of the section; the rest of the file keeps its bytes.
// Stops at the first key that cannot be written.
FileWriteResult saveSellerOptions(const std::filesystem::path& programFolder, const SellerOptions& options);

// The two word lists, plain GBK text files in the program folder, one entry
// a line; blank lines and lines starting with "#" are left out.
// title_replace.txt: "word=replacement" (split at the first "="; the
// replacement may be empty). banned_words.txt: one word a line.
inline constexpr std::string_view kTitleReplaceFile = "title_replace.txt";
inline constexpr std::string_view kBannedWordsFile = "banned_words.txt";
inline constexpr std::size_t kLargestWordListFile = 256 * 1024;
inline constexpr std::size_t kMostWordListEntries = 2000;
inline constexpr std::size_t kLongestListWord = 200;  // bytes

inline constexpr std::size_t kMostNamedListProblems = 20;

struct WordLists {
  std::vector<std::pair<Text, Text>> replacements;  // in file order
  std::vector<Text> banned;
  // Lines that gave no entry though they were not blank or a comment (too
  // long, no "=", past the entry limit), for one log line each; UTF-8. At
  // most kMostNamedListProblems lines are named, then one more says how
  // many others there were.
  std::vector<std::string> problems;
  // Files that are there but were not read (a folder, a FIFO, past
  // kLargestWordListFile, unreadable): the file and why, UTF-8, for one log
  // line each. Their list is empty.
  std::vector<std::string> refusedFiles;
};

// Reads both files; a missing file is an empty list and no problem.
WordLists loadWordLists(const std::filesystem::path& programFolder);

// The lists from the texts of the two files.
WordLists parseWordLists(std::string_view replaceText, std::string_view bannedText);

// Why a line of a list text gave no entry, as loading meets it.
enum class ListLineFault {
  NoReplacement,  // title_replace.txt: no "word=replacement", or no word
  TooLong,        // a word longer than kLongestListWord
  PastLimit,      // past kMostWordListEntries entries
};
struct ListLineProblem {
  int line = 0;  // 1-based
  ListLineFault fault = ListLineFault::NoReplacement;
};
enum class WordListKind { Replacements, Banned };

// Every line of `text` (one list file's text) that loading would leave out,
// in line order; the rule loading applies, so a front end can refuse such a
// text before it is saved.
std::vector<ListLineProblem> wordListProblems(std::string_view text, WordListKind kind);

// Writes both files whole, one entry a line ending in CR LF; loading them
// back gives the same lists. An entry that could not be read back as
// itself (empty, longer than kLongestListWord, a line end in it, a
// replacement's word with "=", blanks around it, a word starting with "#")
// is refused and nothing
// is written; so are lists whose file would pass kLargestWordListFile.
// Stops at the first file that cannot be written.
FileWriteResult saveWordLists(const std::filesystem::path& programFolder, const WordLists& lists);

}  // namespace lanshan
