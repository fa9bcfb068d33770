// The [SELLER] section of the options file and the two word lists.
#include "options/seller_options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "options/ini_file.h"
#include "options/options_file.h"
#include "support/scratch_folder.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

using testing::ScratchFolder;

// Binary mode keeps each "\r\n" as given on every system. The stream is a temporary, so it is
// closed, and its bytes are written out, before the next statement loads the file.
void writeFile(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

TEST(SellerOptions, AnOlderFileReadsAsEverythingOff) {
  ScratchFolder home("seller-options");
  // The default text has no [SELLER] section, so everything below comes from the defaults for
  // absent keys.
  ASSERT_TRUE(ensureOptionsFile(home.path()));
  const SellerOptions options = loadSellerOptions(home.path());
  EXPECT_FALSE(options.price.enabled);
  EXPECT_FALSE(options.title.enabled);
  EXPECT_EQ(options.history.skip, CopiedItemSkip::Never);
  EXPECT_EQ(options.history.days, 30);
  // The title cap came before its switch: a section without the key keeps it on.
  EXPECT_TRUE(options.title.capLength);
}

TEST(SellerOptions, SavedAndLoadedBackBesideTheOlderSections) {
  ScratchFolder home("seller-options");
  ASSERT_TRUE(ensureOptionsFile(home.path()));
  const Bytes before = loadFileBytes(optionsFilePath(home.path()));
  SellerOptions options;
  // The values differ from the defaults in every field, so one that is not saved or not read shows
  // up. Markup and addition are negative here: both may lower a price.
  options.price = PriceRules{true, -1250, -300, PriceRounding::NinetyNine, 990};
  options.title = TitleRules{true, BannedWordAction::SkipItem, false};
  options.history = HistoryRules{CopiedItemSkip::WithinDays, 7};
  ASSERT_TRUE(saveSellerOptions(home.path(), options).ok);

  const SellerOptions loaded = loadSellerOptions(home.path());
  EXPECT_TRUE(loaded.price.enabled);
  EXPECT_EQ(loaded.price.markupHundredths, -1250);
  EXPECT_EQ(loaded.price.addFen, -300);
  EXPECT_EQ(loaded.price.rounding, PriceRounding::NinetyNine);
  EXPECT_EQ(loaded.price.lowestFen, 990);
  EXPECT_TRUE(loaded.title.enabled);
  EXPECT_EQ(loaded.title.banned, BannedWordAction::SkipItem);
  EXPECT_FALSE(loaded.title.capLength);
  EXPECT_EQ(loaded.history.skip, CopiedItemSkip::WithinDays);
  EXPECT_EQ(loaded.history.days, 7);

  // The older sections keep their bytes, so an older program reads them as before.
  const Bytes after = loadFileBytes(optionsFilePath(home.path()));
  // The new section goes after everything that was there, so the old file must be an exact prefix
  // of the new one.
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_EQ(loadOptions(home.path()).held.packageFormat, PackageFormat::TA5);
}

TEST(SellerOptions, ValuesOutOfBoundsReadAsTheirDefault) {
  struct Case {
    const char* line;
    PriceRules expected;
  };
  // The markup bounds lie between these rows: -100 and 1000.01 are refused, while 1000 is accepted
  // and held as 100000 hundredths. A third decimal, as in 1.234, makes the value unreadable
  // instead of being rounded off. The two accepted rows also prove that the section is read at
  // all.
  const Case cases[] = {
      {"markup=-100", PriceRules{true, 0, 0, PriceRounding::None, 0}},
      {"markup=1000.01", PriceRules{true, 0, 0, PriceRounding::None, 0}},
      {"markup=abc", PriceRules{true, 0, 0, PriceRounding::None, 0}},
      {"markup=1000", PriceRules{true, 100000, 0, PriceRounding::None, 0}},
      {"lowest=-1", PriceRules{true, 0, 0, PriceRounding::None, 0}},
      {"add=1.234", PriceRules{true, 0, 0, PriceRounding::None, 0}},
      {"rounding=9", PriceRules{true, 0, 0, PriceRounding::None, 0}},
      {"rounding=2", PriceRules{true, 0, 0, PriceRounding::Ninety, 0}},
  };
  for (const Case& c : cases) {
    ScratchFolder home("seller-options");
    // One spoiled line beside price_rules=1 in a fresh folder, so no value can come from the row
    // before.
    writeFile(optionsFilePath(home.path()), std::string("[SELLER]\r\nprice_rules=1\r\n") + c.line + "\r\n");
    const PriceRules got = loadSellerOptions(home.path()).price;
    EXPECT_EQ(got.markupHundredths, c.expected.markupHundredths) << c.line;
    EXPECT_EQ(got.addFen, c.expected.addFen) << c.line;
    EXPECT_EQ(got.rounding, c.expected.rounding) << c.line;
    EXPECT_EQ(got.lowestFen, c.expected.lowestFen) << c.line;
  }
  // 0 and 36501 are outside the range, 1.5 and x are not whole numbers. Each falls back to 30 and
  // is not moved to the nearest bound.
  for (const char* days : {"0", "1.5", "36501", "x"}) {
    ScratchFolder home("seller-options");
    writeFile(optionsFilePath(home.path()), std::string("[SELLER]\r\nskip_copied=2\r\nskip_days=") + days + "\r\n");
    EXPECT_EQ(loadSellerOptions(home.path()).history.days, 30) << days;
  }
}

TEST(SellerOptions, CopiedSinceCutoff) {
  // Two days are 172800 seconds, so the cutoff is 1000000 - 172800 = 827200. Always ignores the
  // days and gives the smallest time there is, so that no record is too old to count.
  EXPECT_EQ(copiedSinceCutoff(HistoryRules{CopiedItemSkip::WithinDays, 2}, 1'000'000), 1'000'000 - 2 * 86400);
  EXPECT_EQ(copiedSinceCutoff(HistoryRules{CopiedItemSkip::Always, 2}, 1'000'000),
            std::numeric_limits<std::int64_t>::min());
}

TEST(WordLists, LinesOfTheTwoFiles) {
  const WordLists lists = parseWordLists("# comment\r\n\r\n原单=正品\r\n 包邮 = \r\nno equals\r\n=x\r\n"_gbk,
                                         "正品\n  \n#x\n"_gbk + std::string(201, 'a') + "\n假货"_gbk);
  ASSERT_EQ(lists.replacements.size(), 2u);
  EXPECT_EQ(lists.replacements[0], std::make_pair("原单"_gbk, "正品"_gbk));
  EXPECT_EQ(lists.replacements[1], std::make_pair("包邮"_gbk, Text()));
  // The last word has no line break after it and still counts.
  EXPECT_EQ(lists.banned, (std::vector<Text>{"正品"_gbk, "假货"_gbk}));
  ASSERT_EQ(lists.problems.size(), 3u);
  // Problems of the replacement file come before those of the banned words, each in line order.
  EXPECT_EQ(lists.problems[0], "title_replace.txt line 5: no \"word=replacement\"");
  EXPECT_EQ(lists.problems[1], "title_replace.txt line 6: no \"word=replacement\"");
  EXPECT_EQ(lists.problems[2], "banned_words.txt line 4: longer than 200 bytes");
}

TEST(WordLists, SavedAndLoadedBack) {
  ScratchFolder home("word-lists");
  WordLists lists;
  lists.replacements = {{"原单"_gbk, "正品"_gbk}, {"包邮"_gbk, ""}};
  // A blank inside a word and an equals sign are kept in a banned word, since its line is not
  // split.
  lists.banned = {"假货"_gbk, "A B", "a=b"};
  ASSERT_TRUE(saveWordLists(home.path(), lists).ok);
  const WordLists loaded = loadWordLists(home.path());
  EXPECT_EQ(loaded.replacements, lists.replacements);
  EXPECT_EQ(loaded.banned, lists.banned);
  EXPECT_TRUE(loaded.problems.empty());

  // Entries the files could not give back as they are: nothing is written.
  const std::vector<std::pair<std::vector<std::pair<Text, Text>>, std::vector<Text>>> refused = {
      {{{"a=b", "c"}}, {}},          {{{"", "c"}}, {}}, {{{"a", "b\r\nc"}}, {}}, {{}, {"#x"}}, {{}, {" x"}},
      {{}, {std::string(201, 'a')}}, {{}, {""}},
  };
  // Each entry would come back changed or not at all: "a=b" would split at its first equals sign,
  // a line break would make two lines, "#x" would read as a comment, " x" would lose its blank,
  // and an empty or overlong word gives no entry.
  for (const auto& [replacements, banned] : refused) {
    WordLists bad;
    bad.replacements = replacements;
    bad.banned = banned;
    EXPECT_FALSE(saveWordLists(home.path(), bad).ok);
  }
  // After all the refused saves the list of the good save is still in place.
  EXPECT_EQ(loadWordLists(home.path()).banned, lists.banned);
}

// The check a front end makes before saving names the lines loading would
// leave out, by the same rule.
TEST(WordLists, ProblemsNameTheLinesLoadingLeavesOut) {
  std::string pastLimit;
  // One line more than the limit, each with a word of its own, so the count does not depend on how
  // repeated words are treated.
  for (std::size_t i = 0; i < kMostWordListEntries + 1; ++i) {
    pastLimit += 'w';
    pastLimit += std::to_string(i);
    pastLimit += '\n';
  }
  struct Case {
    const char* name;
    std::string text;
    WordListKind kind;
    std::vector<std::pair<int, ListLineFault>> expected;
  };
  // The kind decides what an equals sign means: "a=b" is a pair in one list and a whole word in
  // the other. Line numbers start at 1 and include comments and blank lines, and the length limit
  // holds for a replacement as well as for a word.
  const Case cases[] = {
      {"good lines, blanks and comments", "# c\n\na=b\r\nc=\n", WordListKind::Replacements, {}},
      {"no equals sign, no word",
       "a=b\nplain\n = x\n",
       WordListKind::Replacements,
       {{2, ListLineFault::NoReplacement}, {3, ListLineFault::NoReplacement}}},
      {"an equals sign is a banned word's own", "a=b\n", WordListKind::Banned, {}},
      {"a long replacement",
       "a=" + std::string(201, 'x') + "\n",
       WordListKind::Replacements,
       {{1, ListLineFault::TooLong}}},
      {"a long banned word", "ok\n" + std::string(201, 'x'), WordListKind::Banned, {{2, ListLineFault::TooLong}}},
      {"past the entry limit",
       pastLimit,
       WordListKind::Banned,
       {{static_cast<int>(kMostWordListEntries) + 1, ListLineFault::PastLimit}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, ListLineFault>> got;
    // Reduced to pairs so that one comparison covers the lines, the faults, their order and their
    // number.
    for (const ListLineProblem& p : wordListProblems(c.text, c.kind)) got.emplace_back(p.line, p.fault);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// Lists whose file would pass the size loading reads are refused whole.
TEST(WordLists, AListTooLargeToLoadIsNotSaved) {
  ScratchFolder home("word-lists");
  WordLists lists;
  // A small list goes in first, so that the refused save has something it could have destroyed.
  lists.banned = {"keep"};
  ASSERT_TRUE(saveWordLists(home.path(), lists).ok);
  WordLists large;
  // The count stays at the limit and each word below 200 bytes, which leaves the file size as the
  // only reason to refuse. A line takes at least 153 bytes, so 262144 bytes hold fewer than 1714
  // of them.
  for (std::size_t i = 0; i < kMostWordListEntries; ++i) {
    large.replacements.emplace_back(std::string(150, 'a') + std::to_string(i), "b");
  }
  EXPECT_FALSE(saveWordLists(home.path(), large).ok);
  EXPECT_EQ(loadWordLists(home.path()).banned, lists.banned);
}

TEST(WordLists, BoundedInSizeAndCount) {
  std::string many;
  for (std::size_t i = 0; i < kMostWordListEntries + 5; ++i) {
    many += 'w';
    many += std::to_string(i);
    many += '\n';
  }
  // Reading does not stop at the limit: the entries up to it are kept, and each of the five lines
  // beyond it is a problem of its own.
  const WordLists counted = parseWordLists("", many);
  EXPECT_EQ(counted.banned.size(), kMostWordListEntries);
  EXPECT_EQ(counted.problems.size(), 5u);

  // A file of nothing but bad lines is named in a bounded number of lines.
  std::string badLines;
  for (int i = 0; i < 1000; ++i) badLines += "no equals sign\n";
  const WordLists noEntries = parseWordLists(badLines, "");
  EXPECT_TRUE(noEntries.replacements.empty());
  // 20 of the 1000 bad lines are named one by one, and a closing line stands for the other 980,
  // hence the one extra problem.
  ASSERT_EQ(noEntries.problems.size(), kMostNamedListProblems + 1);
  EXPECT_EQ(noEntries.problems.back(), "980 more lines gave no entry");

  ScratchFolder home("word-lists");
  // One byte over the size limit. The other list gets a folder in its place, so both reasons for
  // not reading a file are met in one load.
  writeFile(home.path() / "banned_words.txt", std::string(kLargestWordListFile + 1, 'a'));
  std::filesystem::create_directory(home.path() / "title_replace.txt");
  const WordLists refused = loadWordLists(home.path());
  EXPECT_TRUE(refused.banned.empty());
  EXPECT_TRUE(refused.replacements.empty());
  // Files that are not read are named as refused, with why; no line of theirs is a problem.
  EXPECT_TRUE(refused.problems.empty());
  // The replacement file is named first whichever was made first, as the loading order decides.
  ASSERT_EQ(refused.refusedFiles.size(), 2u);
  EXPECT_EQ(refused.refusedFiles[0],
            (home.path() / "title_replace.txt").string() + " is a folder or a special file, not a regular file");
  EXPECT_EQ(refused.refusedFiles[1], (home.path() / "banned_words.txt").string() + " is larger than 262144 bytes");

  // Word list files that do not exist are neither a problem nor a refusal. This folder has the
  // same label as the one still in use above, so the test needs ScratchFolder to give each object
  // its own path.
  ScratchFolder empty("word-lists");
  EXPECT_TRUE(loadWordLists(empty.path()).problems.empty());
  EXPECT_TRUE(loadWordLists(empty.path()).refusedFiles.empty());
}

}  // namespace
}  // namespace lanshan
