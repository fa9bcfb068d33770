// The rules over pages and answers the marketplace really served (the
// shared corpus beside the clone, with its values read by eye): every value
// comes out exactly, and no rule gives a value of the wrong shape.
#include "support/real_pages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "rules/rule_catalogue.h"
#include "rules/rules_file.h"
#include "steps/price_and_skus.h"
#include "steps/rules_check.h"
#include "support/file_bytes.h"
#include "text/charset.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;

using testing::realPagesFolder;

// Runs the built-in rules over saved pages and answers in two ways. The first test checks each
// file against a table of values and combination entries, looking up a rule's line in the page
// check by the rule's name and turning a miss into a fixed text. The second needs no table: it
// walks the folder, applies the rules to each file and tests only the form of what they find.
// Pointers to a line point into the page check, so that check must stay alive while they are used.
const RuleCheckLine* lineOf(const PageCheck& check, std::string_view rule) {
  for (const RuleCheckLine& line : check.lines) {
    // A line may carry the bare rule name or the name with a note in brackets. Asking for the " ("
    // as well keeps a rule from matching another whose name merely starts the same way.
    if (line.rule == rule || line.rule.starts_with(std::string(rule) + " (")) return &line;
  }
  return nullptr;
}

Text valueOf(const PageCheck& check, std::string_view rule) {
  const RuleCheckLine* line = lineOf(check, rule);
  // A rule without a line and a rule whose alternatives all failed give the same visible text, so
  // a miss cannot be mistaken for an empty value.
  return line == nullptr || line->alternative == 0 ? Text("(nothing)") : line->value;
}

// A value by eye: the rule and what it must give ("N: first" for a rule that finds many).
struct Expected {
  std::string_view rule;
  Text value;
};

struct CorpusCase {
  const char* file;
  SavedPageForm form;
  std::vector<Expected> values;
  std::vector<Text> combinations;  // entries the combination list must hold
  // Zero means the file has no combination list to check, and the test then skips that part.
  std::size_t combinationCount;
};

const Text kTmallTitle = "【官网价直降】Apple/苹果 iPhone 11 4G全网通智能手机正品苏宁易购官方旗舰店苹果11"_gbk;
// The gallery rule finds five pictures here; the line gives that count and the first address.
const Text kTmallFirstPicture = "5: //img.alicdn.com/imgextra/i1/2616970884/O1CN01cv8gWG1IOujRWR4LY_!!0-item_pic.jpg";

std::vector<CorpusCase> corpusCases() {
  // Shared by the UTF-8 and GBK copies of one page, so both encodings must lead to the same
  // values.
  const std::vector<Expected> tmall = {
      {rule::kItemId, "605258110430"},
      {rule::kTitle, kTmallTitle},
      {rule::kCategory, "1512"},
      {rule::kTmallPrice, "5499.00"},  // the page holds a range: the lowest combination price
      {rule::kTmallGallery, kTmallFirstPicture},
      {rule::kTmallSubtitle, "原封国行 苏宁直发 火热抢购中"_gbk},
  };
  // Three of the 18 entries, searched for anywhere in the list. The last has a stock of 0: a
  // sold-out combination keeps its price and its place in the list.
  const std::vector<Text> tmallCombinations = {
      "5499.00:456::10004:709990523;1627207:28341;5919063:6536025;12304035:3222911;",
      "5999.00:2135::10004:709990523;1627207:28341;5919063:6536025;12304035:3222910;",
      "6799.00:0::10004:709990523;1627207:28320;5919063:6536025;12304035:11835346;",
  };
  // The entries of an answer look different from those of a page:
  // ";31309:42605;1627207:1187296787; 998;" is a key of property pairs followed by its stock, with
  // no price.
  return {
      {"tmall_item_605258110430_2020_dom_utf8.html", SavedPageForm::TmallPage, tmall, tmallCombinations, 18},
      {"tmall_item_605258110430_2020_dom_gbk.html", SavedPageForm::TmallPage, tmall, tmallCombinations, 18},
      {"taobao_item_562283240178_2020_dom_utf8.html",
       SavedPageForm::TaobaoPage,
       {
           {rule::kItemId, "562283240178"},
           {rule::kTitle, "乳白亚克力外壳 60%键盘外壳 poker外壳无加强筋底壳透光外壳"_gbk},
           {rule::kCategory, "110210"},
           {rule::kTaobaoPrice, "149.00"},
           {rule::kTaobaoGallery,
            "5: //gd4.alicdn.com/imgextra/i4/134583372/TB2bje8gS_I8KJjy0FoXXaFnVXa_!!134583372.jpg"},
           {rule::kTaobaoPageValues, "3: 1627207:12178081"},
       },
       // The stock is the page's own when no answer is there.
       {"159.00:2::1627207:12178081;5919063:6536025;", "149.00:2::1627207:206292100;5919063:6536025;"},
       2},
      {"taobao_sib_39929950662_pretty.js",
       SavedPageForm::DetailSkipAnswer,
       {
           {rule::kTaobaoStock, "5451"},
           {rule::kTaobaoLocation, "广东深圳"_gbk},
       },
       {";31309:42605;1627207:1187296787; 998;", ";31309:42605;1627207:1187296788; 999;",
        ";31309:42605;1627207:3266779; 500;"},
       8},
      {"taobao_desc_39929950662_2016.js",
       SavedPageForm::DescriptionAnswer,
       {{rule::kDescriptionPictures,
         "13: img.alicdn.com/imgextra/i1/30863430/TB21MsDXVXXXXaZXXXXXXXXXXXX-30863430.jpg"}},
       {},
       0},
      {"tmall_mobile_DATA_Detail_583789686010_2019.json",
       SavedPageForm::MobileDetailData,
       {
           {rule::kItemId, "583789686010"},
           {rule::kTitle, "法国小众红色连衣裙女秋冬维多利亚复古大红色针织毛衣裙小红裙子"_gbk},
           {rule::kCategory, "50010850"},
           {rule::kTmallGallery, "5: //img.alicdn.com/imgextra/i1/1648683338/O1CN01FqP9ee1aWqY88wFIu_!!1648683338.jpg"},
       },
       {},
       0},
      {"tmall_mobile_DATA_Mdskip_583789686010_2019.json",
       SavedPageForm::DetailSkipAnswer,
       {{rule::kTaobaoStock, "131764"}, {rule::kTaobaoLocation, "广东东莞"_gbk}},
       {},
       0},
      {"tmall_mdskip_2018.jsonp",
       SavedPageForm::DetailSkipAnswer,
       {{rule::kTaobaoStock, "100"}, {rule::kTaobaoLocation, "日本"_gbk}},
       {},
       0},
  };
}

// The number of entries of a combination list ("N: ..." for a keyed map's line).
std::size_t entriesOf(const Text& value, bool keyed) {
  // Reading stops at the colon, so "8: ..." gives 8. The text for a missing value starts with no
  // digit and gives 0, which fails the count.
  if (keyed) return static_cast<std::size_t>(std::atoi(value.c_str()));
  std::size_t count = 0;
  // An entry holds "::" once, where its empty merchant code sits:
  // "159.00:2::1627207:12178081;5919063:6536025;" counts as one. The search resumes two characters
  // on, past the pair just counted.
  for (std::size_t at = value.find("::"); at != Text::npos; at = value.find("::", at + 2)) ++count;
  return count;
}

TEST(RealPages, EveryValueReadByEyeComesOutOfTheRules) {
  const fs::path folder = realPagesFolder();
  // A missing corpus is a failure and not a skip, so the test cannot pass without having read a
  // page.
  ASSERT_FALSE(folder.empty()) << "shared/real-pages not found beside the clone";
  std::size_t files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    // The manifest describes the corpus and is no page. Everything else in the folder counts, so a
    // file added without a table row fails the comparison below.
    if (entry.path().filename() != "MANIFEST.md") ++files;
  }
  const std::vector<CorpusCase> cases = corpusCases();
  EXPECT_EQ(files, cases.size()) << "a file of the corpus has no row here";

  for (const CorpusCase& c : cases) {
    SCOPED_TRACE(c.file);
    // The form is not passed in; the check works it out from the text, and the next line compares
    // it with the table.
    const PageCheck check = checkSavedPage(savedPageText(testing::fileBytes(folder / c.file)), *builtInRules());
    EXPECT_EQ(check.form, c.form);
    EXPECT_FALSE(check.limitHit);
    for (const Expected& expected : c.values) {
      // Both sides are turned into UTF-8 so that a failure prints readable Chinese instead of GBK
      // bytes.
      EXPECT_EQ(gbkToUtf8(valueOf(check, expected.rule)), gbkToUtf8(expected.value)) << expected.rule;
    }
    if (c.combinationCount == 0) continue;
    const bool answer = c.form == SavedPageForm::DetailSkipAnswer;
    // The three kinds of source list their combinations under different rules, and only the
    // answer's rule gives a line that starts with its count.
    const std::string_view combinationRule = answer                               ? rule::kDetailSkipSkuStocks
                                             : c.form == SavedPageForm::TmallPage ? rule::kTmallSkus
                                                                                  : rule::kTaobaoSkus;
    const Text combinations = valueOf(check, combinationRule);
    EXPECT_EQ(entriesOf(combinations, answer), c.combinationCount) << combinations;
    for (const Text& entry : c.combinations) {
      // Entries are looked for as substrings, so their order in the list is not tested; the count
      // above covers entries not named in the table.
      EXPECT_NE(combinations.find(entry), Text::npos) << entry << " in " << combinations;
    }
  }
}

TEST(RealPages, NoRuleGivesAValueOfTheWrongShape) {
  const fs::path folder = realPagesFolder();
  ASSERT_FALSE(folder.empty());
  const ExtractionRules& rules = *builtInRules();
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() == "MANIFEST.md") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const Text text = savedPageText(testing::fileBytes(entry.path()));
    for (const auto& [name, rule] : rules.all()) {
      // Rules that accept any shape have nothing to test here, and kinds other than these two are
      // passed over.
      if (rule.kind == RuleKind::Between && rule.shape != ValueShape::Any) {
        const RuleFinding finding = rules.between(name, text);
        // A rule that finds nothing is fine, since a page or answer need not hold each field. Only
        // a value that was found must fit its shape.
        if (finding.found()) {
          EXPECT_TRUE(fitsShape(finding.value, rule.shape)) << name << ": " << finding.value;
        }
      } else if (rule.kind == RuleKind::Json) {
        for (const Text& value : rules.jsonValues(name, text).pieces) {
          EXPECT_TRUE(fitsShape(value, rule.shape)) << name << ": " << value;
        }
      }
    }
    // Every combination entry: a price, a stock or none, the empty merchant code, the pairs.
    RegexTrouble trouble;
    // The mark in the text decides which list builder runs, and this is done for the answers and
    // descriptions too, where an empty list is acceptable.
    const bool tmall = rules.contains(rule::kTmallMark, text).found();
    const Text list = tmall ? tmallSkuProps(text, trouble, rules) : taobaoSkuProps(text, {}, trouble, rules, true);
    // The whole list must match, so stray text between entries fails.
    // "5499.00:456::10004:709990523;" fits: a price with at most two decimals, a stock that may be
    // empty, then one or more pairs of numbers that may be negative. The outer repeat also accepts
    // an empty list.
    static const std::regex kEntries(R"(((\d+(\.\d{1,2})?):\d*::-?\d+:-?\d+(;-?\d+:-?\d+)*;)*)");
    EXPECT_TRUE(std::regex_match(list, kEntries)) << list;
  }
}

}  // namespace
}  // namespace lanshan
