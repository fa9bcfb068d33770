// The seller's price rules on item and combination prices, and the title
// rules on GBK titles.
#include "steps/seller_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "text/gbk_literal.h"

namespace lanshan {
namespace {

// Builds rules that are switched on. The markup is in hundredths of a percent, so 1000 is 10% and
// 1250 is 12.5%, while the fixed amount and the lowest price are in fen.
PriceRules rules(std::int64_t markup, std::int64_t add, PriceRounding rounding, std::int64_t lowest) {
  return PriceRules{true, markup, add, rounding, lowest};
}

// The steps run as markup, fixed amount, rounding, lowest price, and the expected values depend on
// that order. 1000 fen with 50% and 500 gives 1500 + 500 = 2000, where adding first would give
// 2250. 500 fen with x.99 rounding and a lowest price of 2000 goes to 599 and then 2000, where
// rounding last would give 2099.
TEST(PriceRules, OnePriceInTheirOrder) {
  struct Case {
    const char* name;
    std::int64_t fen;
    PriceRules rules;
    std::int64_t expected;
  };
  // Rounding goes up to the next price with the wanted ending and leaves a price that already has
  // it. The markup instead rounds to the nearest fen: 1 fen plus 40% is 1.4 and stays 1.
  const Case cases[] = {
      {"nothing set", 1999, rules(0, 0, PriceRounding::None, 0), 1999},
      {"markup rounds half up to the fen", 999, rules(1000, 0, PriceRounding::None, 0), 1099},      // 10.989
      {"markup below a half fen rounds down", 1001, rules(1000, 0, PriceRounding::None, 0), 1101},  // 11.011
      {"fractional markup", 10000, rules(1250, 0, PriceRounding::None, 0), 11250},
      {"markup before the fixed amount", 1000, rules(5000, 500, PriceRounding::None, 0), 2000},
      {"negative amount never gives less than 0.01", 300, rules(0, -500, PriceRounding::None, 0), 1},
      {"whole yuan keeps a whole price", 1200, rules(0, 0, PriceRounding::WholeYuan, 0), 1200},
      {"whole yuan rounds 0.01 up", 1201, rules(0, 0, PriceRounding::WholeYuan, 0), 1300},
      {"x.90 keeps x.90", 1290, rules(0, 0, PriceRounding::Ninety, 0), 1290},
      {"x.91 goes to the next x.90", 1291, rules(0, 0, PriceRounding::Ninety, 0), 1390},
      {"x.00 goes to x.90 of the same yuan", 1200, rules(0, 0, PriceRounding::Ninety, 0), 1290},
      {"x.99 keeps x.99", 1299, rules(0, 0, PriceRounding::NinetyNine, 0), 1299},
      {"x.99 from x.00", 1300, rules(0, 0, PriceRounding::NinetyNine, 0), 1399},
      {"0.01 to whole yuan", 1, rules(0, 0, PriceRounding::WholeYuan, 0), 100},
      {"0.01 to x.90", 1, rules(0, 0, PriceRounding::Ninety, 0), 90},
      {"0.01 with markup stays 0.01", 1, rules(4000, 0, PriceRounding::None, 0), 1},
      {"rounding before the lowest price", 1001, rules(0, 0, PriceRounding::WholeYuan, 1050), 1100},
      {"lowest price above the price", 500, rules(0, 0, PriceRounding::NinetyNine, 2000), 2000},
      {"full chain", 8800, rules(2000, 300, PriceRounding::Ninety, 0), 10890},  // 105.60 + 3 = 108.60
  };
  for (const Case& c : cases) {
    // EXPECT lets the loop go on after a failed row, and the row's name tells which one failed.
    EXPECT_EQ(applyPriceRules(c.fen, c.rules), c.expected) << c.name;
  }
}

// Here the rules work on the record's text. With readable combinations the item price becomes the
// lowest combination price after the rules, whatever the page said; without combinations the rules
// apply to the item price itself.
TEST(PriceRules, ItemPriceAndCombinations) {
  struct Case {
    const char* name;
    const char* price;
    // Each combination is price:stock::pid:vid; with further pid:vid; pairs possible, so a
    // semicolon alone does not end a combination. Only the price part may change: the stock, even
    // an empty one, and the pairs must come back byte for byte.
    const char* skus;
    PriceRules rules;
    const char* expectedPrice;
    const char* expectedSkus;
  };
  // A price that cannot be read stays as it is and does not stop the others: with 1.00 added,
  // x:1::1:2;5:1::1:3; keeps its x, and 5 becomes 6.00, which is then the item price.
  const Case cases[] = {
      {"off leaves every byte", "99.0", "99.0:5::1627207:1;", PriceRules{}, "99.0", "99.0:5::1627207:1;"},
      {"no combinations", "99", "", rules(1000, 0, PriceRounding::None, 0), "108.90", ""},
      {"every combination, item price the lowest", "99.00",
       "109.00:0::1627207:28341;20509:28315;99.00:5::1627207:28341;20509:28314;", rules(0, 100, PriceRounding::None, 0),
       "100.00", "110.00:0::1627207:28341;20509:28315;100.00:5::1627207:28341;20509:28314;"},
      {"item price from the combinations even when the page said more", "150.00-199.00", "150.00:1::1:2;199.00:1::1:3;",
       rules(0, 0, PriceRounding::WholeYuan, 0), "150.00", "150.00:1::1:2;199.00:1::1:3;"},
      {"lowest price above every combination", "10.00", "10.00:1::1:2;12.50:3::1:3;",
       rules(0, 0, PriceRounding::None, 5000), "50.00", "50.00:1::1:2;50.00:3::1:3;"},
      {"0.01 combinations", "0.01", "0.01:100::1:2;0.01:0::1:3;", rules(0, 0, PriceRounding::NinetyNine, 0), "0.99",
       "0.99:100::1:2;0.99:0::1:3;"},
      {"empty stock kept", "20", "20.00:::1627207:3;", rules(0, 0, PriceRounding::Ninety, 0), "20.90",
       "20.90:::1627207:3;"},
      {"a price the rules cannot read stays", "abc", "x:1::1:2;", rules(0, 100, PriceRounding::None, 0), "abc",
       "x:1::1:2;"},
      {"unreadable combination beside a readable one", "5", "x:1::1:2;5:1::1:3;", rules(0, 100, PriceRounding::None, 0),
       "6.00", "x:1::1:2;6.00:1::1:3;"},
      {"three decimals are not an amount", "1.999", "", rules(0, 100, PriceRounding::None, 0), "1.999", ""},
  };
  for (const Case& c : cases) {
    // A new record for each row, because the rules overwrite price and skuProps in place.
    ItemRecord record;
    record.price = c.price;
    record.skuProps = c.skus;
    applyPriceRules(record, c.rules);
    // Compared as text, so the form counts too: a changed price has two decimals (99 plus 10% is
    // 108.90), while switched-off rules must leave 99.0 as 99.0.
    EXPECT_EQ(record.price, c.expectedPrice) << c.name;
    EXPECT_EQ(record.skuProps, c.expectedSkus) << c.name;
  }
}

TEST(Hundredths, ReadAndWritten) {
  struct Case {
    const char* text;
    bool negativeAllowed;
    // An empty optional means the text was refused, which keeps a refusal apart from a real amount
    // of 0.
    std::optional<std::int64_t> expected;
  };
  // A single decimal counts tenths, so 12.5 is 1250. The 20-digit row does not fit in 64 bits and
  // must be refused, not wrapped round to some other amount.
  const Case cases[] = {
      {"12", false, 1200},
      {"12.5", false, 1250},
      {"0.01", false, 1},
      {".5", false, 50},
      {"-0.05", true, -5},
      {"-1", false, {}},
      {"1.234", false, {}},
      {"1.", false, {}},
      {"", false, {}},
      {"1e3", false, {}},
      {" 1", false, {}},
      {"100000000.01", false, {}},
      {"99999999999999999999", false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseHundredths(c.text, c.negativeAllowed), c.expected) << c.text;
  EXPECT_EQ(hundredthsText(1250), "12.50");
  // -5 / 100 is 0 in integer arithmetic, so the minus sign cannot come from the whole part and has
  // to be written separately.
  EXPECT_EQ(hundredthsText(-5), "-0.05");
  EXPECT_EQ(hundredthsText(0), "0.00");
}

// Repeats a whole piece, which the Text(count, char) constructor cannot do for a two-byte GBK
// character: 200 times 好 is 400 bytes.
Text repeat(const Text& piece, std::size_t times) {
  Text text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Keeps the order given, which matters: replacements are pairs of old and new text, and the order
// of the banned words decides which one a verdict names.
WordLists lists(std::vector<std::pair<Text, Text>> replacements, std::vector<Text> banned) {
  WordLists made;
  made.replacements = std::move(replacements);
  made.banned = std::move(banned);
  return made;
}

// Replacements come first, then banned words, then the length cap. So 原单 turned into 正品 is caught
// as banned, while 正品 turned into 精品 passes.
TEST(TitleRules, GbkTitles) {
  // The third member is left at its default, which keeps the 60-byte cap on; rows that need it off
  // pass false there.
  const TitleRules remove{true, BannedWordAction::Remove};
  const TitleRules skip{true, BannedWordAction::SkipItem};
  // 30 Chinese characters: exactly 60 bytes.
  Text sixty;
  // Each character takes two bytes, so the rows cut this text at even offsets: substr(0, 58) is 29
  // whole characters.
  for (int i = 0; i < 30; ++i) sixty += "好"_gbk;
  struct Case {
    const char* name;
    Text title;
    TitleRules rules;
    WordLists lists;
    Text expected;
    bool skipped;
  };
  // The cap counts bytes but cuts between characters: A plus 30 characters is 61 bytes, and a cut
  // at 60 would halve one, so 59 remain. A doubled quote counts as one byte, so that row keeps 61
  // real bytes. Four replacements of 0 by 200 zeros would reach 200^4 bytes, hence the worked
  // length, which holds even with the cap off.
  const Case cases[] = {
      {"off keeps a long title", sixty + "A", TitleRules{}, lists({}, {"A"}), sixty + "A", false},
      {"banned word at the start removed", "正品新款连衣裙"_gbk, remove, lists({}, {"正品"_gbk}), "新款连衣裙"_gbk,
       false},
      {"banned word at the end removed", "新款连衣裙正品"_gbk, remove, lists({}, {"正品"_gbk}), "新款连衣裙"_gbk,
       false},
      {"every occurrence and ASCII case", "Nike新款nike鞋"_gbk, remove, lists({}, {"NIKE"}), "新款鞋"_gbk, false},
      {"banned word at the start skips", "正品新款连衣裙"_gbk, skip, lists({}, {"正品"_gbk}), "", true},
      {"banned word at the end skips", "新款连衣裙正品"_gbk, skip, lists({}, {"正品"_gbk}), "", true},
      {"banned after replacement", "原单新款"_gbk, skip, lists({{"原单"_gbk, "正品"_gbk}}, {"正品"_gbk}), "", true},
      {"replacement removes the banned word", "正品新款"_gbk, skip, lists({{"正品"_gbk, "精品"_gbk}}, {"正品"_gbk}),
       "精品新款"_gbk, false},
      // The bytes of 中中 (D6 D0 D6 D0) hold 兄 (D0 D6) across the boundary: no match there.
      {"no match across two characters", "中中"_gbk, remove, lists({{"兄"_gbk, "X"}}, {"兄"_gbk}), "中中"_gbk, false},
      {"title emptied by removal skips", "正品"_gbk, remove, lists({}, {"正品"_gbk}), "", true},
      {"exactly 60 bytes kept", sixty, remove, lists({}, {}), sixty, false},
      {"a cut that would split a character", "A" + sixty, remove, lists({}, {}), "A" + sixty.substr(0, 58), false},
      {"replacement lengthens past the cap", "包"_gbk + sixty.substr(0, 58), remove,
       lists({{"包"_gbk, "包邮"_gbk}}, {}), "包邮"_gbk + sixty.substr(0, 56), false},
      {"a quote counts once and is never split", "\"\"" + sixty.substr(0, 58) + "AB", remove, lists({}, {}),
       "\"\"" + sixty.substr(0, 58) + "A", false},
      {"blanks left at the cut go", sixty.substr(0, 58) + " 好"_gbk, remove, lists({}, {}), sixty.substr(0, 58), false},
      {"no title stays no title", "", skip, lists({}, {"A"}), "", false},
      {"cap off keeps a long title whole", "A" + sixty, TitleRules{true, BannedWordAction::Remove, false},
       lists({}, {}), "A" + sixty, false},
      // Removal goes on until no banned word is left, also one that a
      // removal joins from the text around it.
      {"a removal that forms the same word again", "新正正品品款"_gbk, remove, lists({}, {"正品"_gbk}), "新款"_gbk,
       false},
      {"a removal that forms a word listed before it", "新acdb款"_gbk, remove, lists({}, {"AB", "cd"}), "新款"_gbk,
       false},
      {"a word formed across several removals", "A正正正品品品B"_gbk, remove, lists({}, {"正品"_gbk}), "AB", false},
      {"a title emptied by removals in turn", "正正品品"_gbk, remove, lists({}, {"正品"_gbk}), "", true},
      // A removal between blanks leaves one blank; other blanks stay.
      {"blanks around a removal", "红叶 夏季修身运动鞋 正品 S4-0497"_gbk, remove, lists({}, {"正品"_gbk}),
       "红叶 夏季修身运动鞋 S4-0497"_gbk, false},
      {"full-width blanks around a removal", "红叶　正品　鞋"_gbk, remove, lists({}, {"正品"_gbk}), "红叶　鞋"_gbk,
       false},
      {"blanks around two removals in a row", "红叶 正品 正品 鞋"_gbk, remove, lists({}, {"正品"_gbk}), "红叶 鞋"_gbk,
       false},
      {"blanks away from a removal stay", "红叶  鞋正品"_gbk, remove, lists({}, {"正品"_gbk}), "红叶  鞋"_gbk, false},
      // Replacements that each grow the title: held to the worked length,
      // cut on a character boundary.
      {"replacements that grow without end", "0", TitleRules{true, BannedWordAction::Remove, false},
       lists(std::vector<std::pair<Text, Text>>(4, {"0", Text(200, '0')}), {}), Text(kLongestWorkedTitle, '0'), false},
      {"grown past the cap", "0", remove, lists(std::vector<std::pair<Text, Text>>(4, {"0", Text(200, '0')}), {}),
       Text(kLongestTitleBytes, '0'), false},
      {"grown to a cut inside a character", "A好"_gbk, TitleRules{true, BannedWordAction::Remove, false},
       lists(std::vector<std::pair<Text, Text>>(4, {"好"_gbk, repeat("好"_gbk, 200)}), {}),
       "A" + repeat("好"_gbk, (kLongestWorkedTitle - 1) / 2), false},
      {"a page title past the worked length", repeat("好"_gbk, 1000), TitleRules{true, BannedWordAction::Remove, false},
       lists({}, {}), repeat("好"_gbk, kLongestWorkedTitle / 2), false},
  };
  for (const Case& c : cases) {
    const TitleVerdict verdict = applyTitleRules(c.title, c.rules, c.lists);
    EXPECT_EQ(verdict.skip, c.skipped) << c.name;
    // A skipped title has no expected text to compare. Removal can also skip, when it empties a
    // title that had text; a title that was empty from the start is not skipped.
    if (!c.skipped) {
      EXPECT_EQ(verdict.title, c.expected) << c.name;
    }
  }
}

// The verdict names a word for both actions. When several banned words are in the title, list
// order decides, not position: 正品 stands before 旧款 in the second title, yet 旧款 is listed first and
// is named.
TEST(TitleRules, SkipNamesTheWord) {
  const TitleVerdict verdict = applyTitleRules("新款正品"_gbk, TitleRules{true, BannedWordAction::SkipItem},
                                               lists({}, {"旧款"_gbk, "正品"_gbk}));
  EXPECT_TRUE(verdict.skip);
  // 旧款 is listed first but is not in this title, so the name must be that of the word found.
  EXPECT_EQ(verdict.bannedWord, "正品"_gbk);
  // Removed: the first listed word that was removed.
  EXPECT_EQ(applyTitleRules("新款正品旧款"_gbk, TitleRules{true, BannedWordAction::Remove},
                            lists({}, {"旧款"_gbk, "正品"_gbk}))
                .bannedWord,
            "旧款"_gbk);
}

}  // namespace
}  // namespace lanshan
