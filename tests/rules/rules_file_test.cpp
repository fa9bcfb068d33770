// Rules files: taken whole or refused whole, with the file, the rule and
// the fault named; alternatives tried in order.
#include "rules/rules_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "rules/rule_catalogue.h"
#include "rules/rules_structure.h"
#include "support/scratch_folder.h"
#include "text/charset.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;

std::string shipped() { return std::string(builtInRulesText()); }

// The text with its first `from` replaced by `to`; the test fails when `from` is absent.
std::string edited(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

std::string withVersion(const std::string& text, int version) {
  return edited(text, "\nversion = 3\n", "\nversion = " + std::to_string(version) + "\n");
}

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(RulesFile, TheShippedFileIsTheBuiltInText) {
  const char* source = std::getenv("LANSHAN_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::ifstream in(fs::path(source) / "rules" / "extraction_rules.toml", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file, shipped());
  const RulesParse parse = parseRules(file, "shipped");
  ASSERT_TRUE(parse.ok()) << gbkToUtf8(parse.fault);
  EXPECT_EQ(parse.rules->all().size(), kRuleCatalogue.size());
  EXPECT_EQ(builtInRules()->version(), 3);
  EXPECT_EQ(builtInRules()->origin(), "内置"_gbk);
}

struct BrokenCase {
  const char* name;
  std::function<std::string()> text;
  const char* rule;  // the rule the refusal names ("" when the fault is the file's)
  Text fault;        // part of the refusal
};

class BrokenRulesFile : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenRulesFile, IsRefusedWholeAndTheBuiltInRulesStay) {
  const BrokenCase& c = GetParam();
  testing::ScratchFolder program("rules-broken");
  const fs::path file = rulesFilePath(program.path());
  writeFile(file, c.text());

  const RulesChoice choice = chooseRules(program.path());
  EXPECT_EQ(choice.rules, builtInRules());
  const Text refusal = choice.refusal;
  EXPECT_TRUE(refusal.starts_with("  提取规则文件未采用，仍用内置规则："_gbk)) << gbkToUtf8(refusal);
  EXPECT_NE(refusal.find(utf8ToGbk(file.string())), Text::npos) << gbkToUtf8(refusal);
  if (*c.rule != '\0') {
    EXPECT_NE(refusal.find("规则 "_gbk + c.rule + ":"), Text::npos) << gbkToUtf8(refusal);
  }
  EXPECT_NE(refusal.find(c.fault), Text::npos) << gbkToUtf8(refusal);
  EXPECT_TRUE(refusal.ends_with("\r\n"));
}

// Each case is a newer file (version 4) with one fault, so that only the fault refuses it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenRulesFile,
    ::testing::Values(
        BrokenCase{"BadSyntax", [] { return withVersion(edited(shipped(), "[title]", "[title"), 4); }, "",
                   "格式错误"_gbk},
        BrokenCase{"MissingRule",
                   [] { return withVersion(edited(shipped(), "[taobao_price]", "[taobao_price_old]"), 4); },
                   "taobao_price", "缺少此规则"_gbk},
        BrokenCase{"PatternDoesNotCompile",
                   [] { return withVersion(edited(shipped(), R"x((\d*?)[}"]')x", R"x((\d*?[}"]')x"), 4); },
                   "taobao_sku_stock", "候选项 1 的正则表达式无法编译"_gbk},
        BrokenCase{"LaterAlternativeDoesNotCompile",
                   [] { return withVersion(edited(shipped(), R"x("([^"]*)"' },)x", R"x("([^"]*"' },)x"), 4); },
                   "taobao_skus", "候选项 3 的正则表达式无法编译"_gbk},
        BrokenCase{"MissingListingRule",
                   [] { return withVersion(edited(shipped(), "[listing_page_count]", "[listing_pages]"), 4); },
                   "listing_page_count", "缺少此规则"_gbk},
        BrokenCase{"MissingGalleryRule",
                   [] { return withVersion(edited(shipped(), "[taobao_gallery]", "[taobao_thumbnails]"), 4); },
                   "taobao_gallery", "缺少此规则"_gbk},
        BrokenCase{"MissingDescriptionRule",
                   [] { return withVersion(edited(shipped(), "[wireless_description]", "[mobile_description]"), 4); },
                   "wireless_description", "缺少此规则"_gbk},
        BrokenCase{"MissingDictionaryRule",
                   [] { return withVersion(edited(shipped(), "[dictionary_property]", "[dictionary_prop]"), 4); },
                   "dictionary_property", "缺少此规则"_gbk},
        BrokenCase{"ListingPatternDoesNotCompile",
                   [] { return withVersion(edited(shipped(), R"x(style="">\n)x", R"x(style="">\n()x"), 4); },
                   "listing_items", "候选项 2 的正则表达式无法编译"_gbk},
        BrokenCase{"CutMarkOfTheWrongKind",
                   [] {
                     return withVersion(edited(shipped(), "[listing_cut_end]\nkind = \"contains\"",
                                               "[listing_cut_end]\nkind = \"between\""),
                                        4);
                   },
                   "listing_cut_end", "种类不对"_gbk},
        BrokenCase{"LowerVersion", [] { return withVersion(shipped(), 1); }, "", "版本低于内置规则（第 3 版）"_gbk},
        // A copy of the version-2 file, made before the listing, picture and
        // description rules: lower, and said so before its missing rules.
        BrokenCase{"EarlierFileWithoutTheNewerRules",
                   [] {
                     const std::string text = shipped();
                     return withVersion(text.substr(0, text.find("# ---- Shop and category listing pages")), 2);
                   },
                   "", "版本低于内置规则（第 3 版）"_gbk},
        BrokenCase{"NoVersion", [] { return edited(shipped(), "\nversion = 3\n", "\n"); }, "", "缺少版本号"_gbk},
        BrokenCase{"UnknownRule", [] { return withVersion(shipped() + "\n[titel]\nkind = \"between\"\n", 4); }, "titel",
                   "程序不认识此规则"_gbk},
        BrokenCase{"WrongKind",
                   [] {
                     return withVersion(
                         edited(shipped(), "[category]\nkind = \"between\"", "[category]\nkind = \"pattern\""), 4);
                   },
                   "category", "种类不对"_gbk},
        BrokenCase{"NoAlternatives",
                   [] {
                     return withVersion(edited(shipped(), "[tmall_stock]\nkind = \"between\"\nalternatives = [",
                                               "[tmall_stock]\nkind = \"between\"\nalternatives = []\nunused = ["),
                                        4);
                   },
                   "tmall_stock", ""_gbk},
        BrokenCase{"MisspeltField",
                   [] {
                     return withVersion(edited(shipped(), "{ left = \"item%5f\", right", "{ left = \"item%5f\", rigth"),
                                        4);
                   },
                   "category", "候选项 1 缺少或写错了：right"_gbk},
        BrokenCase{"EmptyMarker",
                   [] { return withVersion(edited(shipped(), "{ left = \"<title>\"", "{ left = \"\""), 4); }, "title",
                   "left"_gbk},
        // Nested deeper than a rules file ever goes: refused before the
        // parser, which would recurse once per level.
        BrokenCase{"DeepDottedKey", [] { return withVersion(shipped(), 4) + "zz" + repeated(".a", 100000) + " = 1\n"; },
                   "", "键或表头超过 32 层"_gbk},
        BrokenCase{"DeepHeader", [] { return withVersion(shipped(), 4) + "[zz" + repeated(".a", 300000) + "]\n"; }, "",
                   "键或表头超过 32 层"_gbk},
        BrokenCase{"DeepQuotedKey", [] { return withVersion(shipped(), 4) + "zz" + repeated(".\"a\"", 40) + " = 1\n"; },
                   "", "键或表头超过 32 层"_gbk},
        BrokenCase{"DeepInlineTables",
                   [] {
                     return withVersion(shipped(), 4) + "zz = " + repeated("{a=", 20000) + "1" + repeated("}", 20000) +
                            "\n";
                   },
                   "", "括号嵌套超过 32 层"_gbk},
        BrokenCase{"DeepArrays",
                   [] { return withVersion(shipped(), 4) + "zz = " + repeated("[", 40) + repeated("]", 40) + "\n"; },
                   "", "括号嵌套超过 32 层"_gbk},
        BrokenCase{"TooLarge", [] { return withVersion(shipped(), 4) + "#" + std::string(kMaxRulesFileBytes, 'x'); },
                   "", "larger than 1048576 bytes"_gbk}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// The depth check knows strings and comments: what is quoted or commented
// out is no key, and a file within the bounds reaches the parser.
TEST(RulesFile, NestingIsCountedOutsideStringsAndComments) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<int> refusedAtLine;  // nothing: within the bounds
  };
  const Case cases[] = {
      {"32 segments", "k" + repeated(".a", 31) + " = 1\n", std::nullopt},
      {"33 segments", "k" + repeated(".a", 32) + " = 1\n", 1},
      {"a header of 33 segments on line 3", "a = 1\n\n[k" + repeated(" . a", 32) + "]\n", 3},
      {"32 brackets", "k = " + repeated("[", 32) + repeated("]", 32) + "\n", std::nullopt},
      {"33 brackets", "k = " + repeated("[", 33) + repeated("]", 33) + "\n", 1},
      {"segments of separate keys do not add up", repeated("k" + repeated(".a", 20) + " = 1\n", 50), std::nullopt},
      {"inline keys are counted apart", "k = {" + repeated("a.a.a.a = 1, ", 50) + "}\n", std::nullopt},
      {"dots in a string", "k = \"" + repeated(".", 500) + "\"\n", std::nullopt},
      {"dots and brackets in a literal string", "k = '" + repeated(".[{", 500) + "'\n", std::nullopt},
      {"an escaped quote does not end the string", "k = \"\\\"" + repeated(".[", 100) + "\"\n", std::nullopt},
      {"a multi-line string over lines",
       "k = \"\"\"\n" + repeated("a.[\"\n", 100) + "\"\"\"\nj" + repeated(".a", 32) + " = 1\n", 103},
      {"a multi-line literal string", "k = '''" + repeated(".{", 100) + "'''\n", std::nullopt},
      {"a comment", "# " + repeated(".[{", 500) + "\nk = 1\n", std::nullopt},
      {"an unclosed string ends at its line", "k = \"" + repeated(".", 50) + "\nj" + repeated(".a", 32), 2},
      {"fractions of values", repeated("k = 1.5\nt = 1979-05-27T07:32:00.999\n", 100), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Text> fault = rulesNestingFault(c.text);
    ASSERT_EQ(fault.has_value(), c.refusedAtLine.has_value()) << gbkToUtf8(fault.value_or(""));
    if (fault) {
      EXPECT_TRUE(fault->starts_with("第 "_gbk + numberText(*c.refusedAtLine) + " 行："_gbk)) << gbkToUtf8(*fault);
    }
  }
  // The version of a text nested too deep is not read either.
  EXPECT_FALSE(rulesTextVersion("version = 9\nk" + repeated(".a", 100000) + " = 1\n").has_value());
  EXPECT_EQ(rulesTextVersion("version = 9\nk" + repeated(".a", 20) + " = 1\n"), 9);
}

TEST(RulesFile, OnlyANewerFileTakesThePlaceOfTheBuiltInRules) {
  testing::ScratchFolder program("rules-newer");
  const fs::path file = rulesFilePath(program.path());
  // No file: the built-in rules, quietly.
  RulesChoice choice = chooseRules(program.path());
  EXPECT_EQ(choice.rules, builtInRules());
  EXPECT_TRUE(choice.refusal.empty());

  // A copy of the shipped file: the same version, left alone.
  writeFile(file, shipped());
  choice = chooseRules(program.path());
  EXPECT_EQ(choice.rules, builtInRules());
  EXPECT_TRUE(choice.refusal.empty());

  writeFile(file, withVersion(edited(shipped(), "-淘宝网</title>", "-新淘宝</title>"), 4));
  choice = chooseRules(program.path());
  ASSERT_NE(choice.rules, builtInRules());
  EXPECT_TRUE(choice.refusal.empty());
  EXPECT_EQ(choice.rules->version(), 4);
  EXPECT_EQ(choice.rules->between(rule::kTitle, "<title>T-新淘宝</title>"_gbk).value, "T");
  EXPECT_EQ(rulesInUseLine(*choice.rules), "  提取规则：第 4 版（"_gbk + utf8ToGbk(file.string()) + "）\r\n"_gbk);
}

TEST(RulesFile, AlternativesAreTriedInOrderAndTheFinderIsNamed) {
  const ExtractionRules& rules = *builtInRules();
  struct Case {
    const char* text;
    const char* value;
    int alternative;
  };
  // The marker pairs of the price: the first form, the later one, neither.
  const Case prices[] = {
      {R"(<input name="current_price" value= "12.00"/>)", "12.00", 1},
      {R"(<input name="current_price" value="75.00"/>)", "75.00", 2},
      {R"(<input name="current_price" value=75.00/>)", "", 0},
  };
  for (const Case& c : prices) {
    const RuleFinding found = rules.between(rule::kTaobaoPrice, c.text);
    EXPECT_EQ(found.value, c.value) << c.text;
    EXPECT_EQ(found.alternative, c.alternative) << c.text;
  }
  // The stock of the answer: spaced key, quantity before the map, a single SKU without one.
  const Case stocks[] = {
      {R"({"stock":        "31","sellableQuantity":31,"sku":{}})", "31", 1},
      {R"({"dynStock":{"sellableQuantity":7,"sku":{";1:2;":{"stock":7}},"stock":7}})", "7", 3},
      {R"(onSibRequestSuccess({"dynStock":{"holdQuantity":0,"sellableQuantity":5,"stock":5}}); )", "5", 4},
  };
  for (const Case& c : stocks) {
    const RuleFinding found = rules.between(rule::kTaobaoStock, c.text);
    EXPECT_EQ(found.value, c.value) << c.text;
    EXPECT_EQ(found.alternative, c.alternative) << c.text;
  }
  // A unicode-escaped city is unescaped; the plain form is kept as it is.
  EXPECT_EQ(rules.between(rule::kTaobaoLocation, R"({"sendCity":"\u6d59\u6c5f\u676d\u5dde"})").value, "浙江杭州"_gbk);
  EXPECT_EQ(rules.between(rule::kTaobaoLocation, "{location:'\\u6d59'}").value, "\\u6d59");
}

}  // namespace
}  // namespace lanshan
