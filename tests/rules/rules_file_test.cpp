// Rules files: taken whole or refused whole, with the file, the rule and
// the fault named; alternatives tried in order.
#include "rules/rules_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "rules/rule_catalogue.h"
#include "rules/rules_structure.h"
#include "steps/required_values.h"
#include "support/scratch_folder.h"
#include "text/charset.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;

// Returns a copy of its own, since the cases edit, cut and append to the text while the built-in
// text stays the reference they are compared with.
std::string shipped() { return std::string(builtInRulesText()); }

// The text with its first `from` replaced by `to`; the test fails when `from` is absent.
std::string edited(std::string text, const std::string& from, const std::string& to) {
  // Only the first occurrence is replaced, so `from` must be long enough to reach the rule meant.
  // Many cases include the rule's header for this; UnknownShape edits a bare `shape = "price"`,
  // hits the first rule that has it, and therefore names no rule.
  const std::size_t at = text.find(from);
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
  // that returns a string. The check below then keeps npos away from replace, which would throw
  // std::out_of_range.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  // The final size is known, so the long cases grow in one allocation: 300000 times ".a" is 600000
  // bytes.
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// The line breaks on both sides pin the match to a whole line. The 4 must follow the shipped file:
// when its version is raised, change it here, in the version check of the first test and in the
// refusal texts that name 第 4 版.
std::string withVersion(const std::string& text, int version) {
  return edited(text, "\nversion = 4\n", "\nversion = " + std::to_string(version) + "\n");
}

void writeFile(const fs::path& path, const std::string& text) {
  // The folder that holds the rules file need not exist yet in a fresh scratch folder, and an
  // ofstream does not create it.
  fs::create_directories(path.parent_path());
  // Binary mode keeps each "\n" a single byte on Windows too. The stream is a temporary, closed at
  // the end of the statement, so the file is complete before chooseRules reads it.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(RulesFile, TheShippedFileIsTheBuiltInText) {
  const char* source = std::getenv("LANSHAN_SOURCE_DIR");
  // Stops here when the variable is unset, since a path cannot be built from a null pointer.
  ASSERT_NE(source, nullptr);
  std::ifstream in(fs::path(source) / "rules" / "extraction_rules.toml", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration. A file that cannot be opened gives an empty string, which the comparison below
  // then reports.
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(file, shipped());
  const RulesParse parse = parseRules(file, "shipped");
  // An ASSERT, because parse.rules is used on the next line. The fault is GBK text and is turned
  // into UTF-8 for the test output.
  ASSERT_TRUE(parse.ok()) << gbkToUtf8(parse.fault);
  EXPECT_EQ(parse.rules->all().size(), kRuleCatalogue.size());
  EXPECT_EQ(builtInRules()->version(), 4);
  EXPECT_EQ(builtInRules()->origin(), "内置"_gbk);
}

struct BrokenCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores, as GoogleTest demands.
  const char* name;
  // A function and not a string, so the text is built when its case runs: the very long ones are
  // not all held at once, and a failed search in edited() is reported under the case it belongs
  // to.
  std::function<std::string()> text;
  const char* rule;  // the rule the refusal names ("" when the fault is the file's)
  Text fault;        // part of the refusal
};

class BrokenRulesFile : public ::testing::TestWithParam<BrokenCase> {};

// Puts the case's text where chooseRules looks for a rules file, then checks the refusal piece by
// piece: opening words, file path, rule, fault and closing line break.
TEST_P(BrokenRulesFile, IsRefusedWholeAndTheBuiltInRulesStay) {
  const BrokenCase& c = GetParam();
  testing::ScratchFolder program("rules-broken");
  const fs::path file = rulesFilePath(program.path());
  writeFile(file, c.text());

  const RulesChoice choice = chooseRules(program.path());
  EXPECT_EQ(choice.rules, builtInRules());
  const Text refusal = choice.refusal;
  EXPECT_TRUE(refusal.starts_with("  提取规则文件未采用，仍用内置规则："_gbk)) << gbkToUtf8(refusal);
  // The refusal is GBK, so the path is converted before it is searched for.
  EXPECT_NE(refusal.find(utf8ToGbk(file.string())), Text::npos) << gbkToUtf8(refusal);
  if (*c.rule != '\0') {
    // The colon ends the name, so a refusal of taobao_price_old would not pass for one of
    // taobao_price.
    EXPECT_NE(refusal.find("规则 "_gbk + c.rule + ":"), Text::npos) << gbkToUtf8(refusal);
  }
  // An empty fault is found at position 0 of whatever text there is, so NoAlternatives rests on
  // the rule's name and the checks around it.
  EXPECT_NE(refusal.find(c.fault), Text::npos) << gbkToUtf8(refusal);
  EXPECT_TRUE(refusal.ends_with("\r\n"));
}

// Each case is a newer file (version 5) with one fault, so that only the fault refuses it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenRulesFile,
    ::testing::Values(
        BrokenCase{"BadSyntax", [] { return withVersion(edited(shipped(), "[title]", "[title"), 5); }, "",
                   "格式错误"_gbk},
        BrokenCase{"MissingRule",
                   [] { return withVersion(edited(shipped(), "[taobao_price]", "[taobao_price_old]"), 5); },
                   "taobao_price", "缺少此规则"_gbk},
        BrokenCase{"PatternDoesNotCompile",
                   [] { return withVersion(edited(shipped(), R"x((\d*?)[}"]')x", R"x((\d*?[}"]')x"), 5); },
                   "taobao_sku_stock", "候选项 1 的正则表达式无法编译"_gbk},
        BrokenCase{"LaterAlternativeDoesNotCompile",
                   [] { return withVersion(edited(shipped(), R"x("([^"]*)"' },)x", R"x("([^"]*"' },)x"), 5); },
                   "taobao_skus", "候选项 3 的正则表达式无法编译"_gbk},
        BrokenCase{"MissingListingRule",
                   [] { return withVersion(edited(shipped(), "[listing_page_count]", "[listing_pages]"), 5); },
                   "listing_page_count", "缺少此规则"_gbk},
        BrokenCase{"MissingGalleryRule",
                   [] { return withVersion(edited(shipped(), "[taobao_gallery]", "[taobao_thumbnails]"), 5); },
                   "taobao_gallery", "缺少此规则"_gbk},
        BrokenCase{"MissingDescriptionRule",
                   [] { return withVersion(edited(shipped(), "[wireless_description]", "[mobile_description]"), 5); },
                   "wireless_description", "缺少此规则"_gbk},
        BrokenCase{"MissingDictionaryRule",
                   [] { return withVersion(edited(shipped(), "[dictionary_property]", "[dictionary_prop]"), 5); },
                   "dictionary_property", "缺少此规则"_gbk},
        BrokenCase{"ListingPatternDoesNotCompile",
                   [] { return withVersion(edited(shipped(), R"x(style="">\n)x", R"x(style="">\n()x"), 5); },
                   "listing_items", "候选项 2 的正则表达式无法编译"_gbk},
        BrokenCase{"CutMarkOfTheWrongKind",
                   [] {
                     // The header goes into the search text because the kind line by itself could
                     // match an earlier rule. The new kind is a real one, used by other rules, so
                     // it is refused for not fitting this rule.
                     return withVersion(edited(shipped(), "[listing_cut_end]\nkind = \"contains\"",
                                               "[listing_cut_end]\nkind = \"between\""),
                                        5);
                   },
                   "listing_cut_end", "种类不对"_gbk},
        BrokenCase{"LowerVersion", [] { return withVersion(shipped(), 1); }, "", "版本低于内置规则（第 4 版）"_gbk},
        // A copy of the version-2 file, made before the listing, picture and
        // description rules: lower, and said so before its missing rules.
        BrokenCase{"EarlierFileWithoutTheNewerRules",
                   [] {
                     // The heading must be word for word the one in the shipped file: were it
                     // absent, find would give npos and substr would keep the whole text, with no
                     // rule cut off.
                     const std::string text = shipped();
                     return withVersion(text.substr(0, text.find("# ---- Shop and category listing pages")), 2);
                   },
                   "", "版本低于内置规则（第 4 版）"_gbk},
        BrokenCase{"NoVersion", [] { return edited(shipped(), "\nversion = 4\n", "\n"); }, "", "缺少版本号"_gbk},
        BrokenCase{"UnknownRule", [] { return withVersion(shipped() + "\n[titel]\nkind = \"between\"\n", 5); }, "titel",
                   "程序不认识此规则"_gbk},
        BrokenCase{"WrongKind",
                   [] {
                     // As with the cut mark above, the rule keeps its name and its alternatives,
                     // and only the kind differs from what the program expects.
                     return withVersion(
                         edited(shipped(), "[category]\nkind = \"between\"", "[category]\nkind = \"pattern\""), 5);
                   },
                   "category", "种类不对"_gbk},
        BrokenCase{"NoAlternatives",
                   [] {
                     // The old entries move to a key named unused, so the brackets still pair up
                     // and the text is valid TOML, while the list of alternatives itself is empty.
                     return withVersion(
                         edited(shipped(), "[tmall_stock]\nkind = \"between\"\nshape = \"stock\"\nalternatives = [",
                                "[tmall_stock]\nkind = \"between\"\nshape = \"stock\"\nalternatives = []\nunused = ["),
                         5);
                   },
                   "tmall_stock", ""_gbk},
        BrokenCase{"MisspeltField",
                   [] {
                     // The left marker leads the edit to the first alternative of category. Its
                     // value stays and only the key changes, so the refusal has to name the
                     // missing field, right, and candidate 1.
                     return withVersion(edited(shipped(), "{ left = \"item%5f\", right", "{ left = \"item%5f\", rigth"),
                                        5);
                   },
                   "category", "候选项 1 缺少或写错了：right"_gbk},
        BrokenCase{"EmptyMarker",
                   [] { return withVersion(edited(shipped(), "{ left = \"<title>\"", "{ left = \"\""), 5); }, "title",
                   "left"_gbk},
        // Patterns are checked in the flavour they are used in.
        BrokenCase{"WholeTextPatternWithAnEscapeOnlyTheMatcherKnows",
                   [] {
                     return withVersion(edited(shipped(), R"x('class="c-price">(.*?)\s*</span>')x",
                                               R"x('class="c-price">(.*?)\u0041</span>')x"),
                                        5);
                   },
                   "listing_prices", "候选项 1 的正则表达式无法编译"_gbk},
        BrokenCase{"WholeTextPatternWithAnEmptyClass",
                   [] { return withVersion(edited(shipped(), R"x('-\d*?:-\d*?;')x", R"x('-\d*?:-\d*?;[]')x"), 5); },
                   "tmall_sku_cleanup", "候选项 1 的正则表达式无法编译"_gbk},
        BrokenCase{"NoShape",
                   [] {
                     // The search text spans three lines, so that the shape line removed is the
                     // one of taobao_price.
                     return withVersion(edited(shipped(), "[taobao_price]\nkind = \"between\"\nshape = \"price\"\n",
                                               "[taobao_price]\nkind = \"between\"\n"),
                                        5);
                   },
                   "taobao_price", "shape"_gbk},
        BrokenCase{"UnknownShape",
                   [] { return withVersion(edited(shipped(), "shape = \"price\"", "shape = \"money\""), 5); }, "",
                   "shape"_gbk},
        BrokenCase{"JsonAlternativeWithoutPath",
                   [] {
                     return withVersion(edited(shipped(), "{ json = \"TShop.Setup(\", path = \"itemDO.title\" }",
                                               "{ json = \"TShop.Setup(\" }"),
                                        5);
                   },
                   "title", "候选项 2 缺少或写错了：path"_gbk},
        // Nested deeper than a rules file ever goes: refused before the
        // parser, which would recurse once per level.
        BrokenCase{"DeepDottedKey", [] { return withVersion(shipped(), 5) + "zz" + repeated(".a", 100000) + " = 1\n"; },
                   "", "键或表头超过 32 层"_gbk},
        BrokenCase{"DeepHeader", [] { return withVersion(shipped(), 5) + "[zz" + repeated(".a", 300000) + "]\n"; }, "",
                   "键或表头超过 32 层"_gbk},
        BrokenCase{"DeepQuotedKey", [] { return withVersion(shipped(), 5) + "zz" + repeated(".\"a\"", 40) + " = 1\n"; },
                   "", "键或表头超过 32 层"_gbk},
        BrokenCase{"DeepInlineTables",
                   [] {
                     // Each opening brace has its closing one, which leaves depth as the fault:
                     // 20000 inline tables, one inside the other, around the value 1.
                     return withVersion(shipped(), 5) + "zz = " + repeated("{a=", 20000) + "1" + repeated("}", 20000) +
                            "\n";
                   },
                   "", "括号嵌套超过 32 层"_gbk},
        BrokenCase{"DeepArrays",
                   [] { return withVersion(shipped(), 5) + "zz = " + repeated("[", 40) + repeated("]", 40) + "\n"; },
                   "", "括号嵌套超过 32 层"_gbk},
        BrokenCase{"TooLarge", [] { return withVersion(shipped(), 5) + "#" + std::string(kMaxRulesFileBytes, 'x'); },
                   "", "larger than 1048576 bytes"_gbk}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// The depth check knows strings and comments: what is quoted or commented
// out is no key, and a file within the bounds reaches the parser.
TEST(RulesFile, NestingIsCountedOutsideStringsAndComments) {
  struct Case {
    const char* name;
    std::string text;
    // Lines are counted from 1, and lines inside multi-line strings count as well.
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
    // Both must be set or both empty. Past this line a fault therefore implies an expected line,
    // which makes the dereference below valid. A mismatch ends the whole test, and later cases do
    // not run.
    ASSERT_EQ(fault.has_value(), c.refusedAtLine.has_value()) << gbkToUtf8(fault.value_or(""));
    if (fault) {
      EXPECT_TRUE(fault->starts_with("第 "_gbk + numberText(*c.refusedAtLine) + " 行："_gbk)) << gbkToUtf8(*fault);
    }
  }
  // The version of a text nested too deep is not read either.
  EXPECT_FALSE(rulesTextVersion("version = 9\nk" + repeated(".a", 100000) + " = 1\n").has_value());
  // The same form with 21 segments is read, so it is the depth and not the dotted key that
  // withholds the version above. The text holds no rules, and the version is read without them.
  EXPECT_EQ(rulesTextVersion("version = 9\nk" + repeated(".a", 20) + " = 1\n"), 9);
}

// Walks one folder through three states in order: no file, a file of the same version, a newer
// file. Each step overwrites the file of the step before, so the order matters.
TEST(RulesFile, OnlyANewerFileTakesThePlaceOfTheBuiltInRules) {
  testing::ScratchFolder program("rules-newer");
  const fs::path file = rulesFilePath(program.path());
  // No file: the built-in rules, quietly.
  RulesChoice choice = chooseRules(program.path());
  EXPECT_EQ(choice.rules, builtInRules());
  // Nothing is said when there is no file, nor below for an equal version; a lower version does
  // give a refusal, as the LowerVersion case shows.
  EXPECT_TRUE(choice.refusal.empty());

  // A copy of the shipped file: the same version, left alone.
  writeFile(file, shipped());
  choice = chooseRules(program.path());
  EXPECT_EQ(choice.rules, builtInRules());
  EXPECT_TRUE(choice.refusal.empty());

  // Two edits are needed: the higher version gets the file accepted, and the changed title ending
  // lets the test see that its rules are the ones at work.
  writeFile(file, withVersion(edited(shipped(), "-淘宝网</title>", "-新淘宝</title>"), 5));
  choice = chooseRules(program.path());
  // An ASSERT, since the checks that follow only make sense for rules taken from the file.
  ASSERT_NE(choice.rules, builtInRules());
  EXPECT_TRUE(choice.refusal.empty());
  EXPECT_EQ(choice.rules->version(), 5);
  // What stands between "<title>" and the edited ending "-新淘宝</title>" is "T".
  EXPECT_EQ(choice.rules->between(rule::kTitle, "<title>T-新淘宝</title>"_gbk).value, "T");
  // For rules from a file the line gives their version and the file's path, converted to GBK like
  // the rest of the line.
  EXPECT_EQ(rulesInUseLine(*choice.rules), "  提取规则：第 5 版（"_gbk + utf8ToGbk(file.string()) + "）\r\n"_gbk);
}

// The finding carries the number of the alternative that matched, counted from 1. With no match
// the number is 0 and the value is empty, as in the price without quotes.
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
      {R"(onSibRequestSuccess({"dynStock":{"holdQuantity":0,"sellableQuantity":5,"stock":5}}); )", "5", 7},
      // Pretty-printed: the blank before the number is no part of it.
      {"onSibRequestSuccess({\n\t\"data\": {\n\t\t\"dynStock\": {\n\t\t\t\"sellableQuantity\": 5451,\n\t\t\t\"sku\": "
       "{}}}})",
       "5451", 4},
  };
  for (const Case& c : stocks) {
    const RuleFinding found = rules.between(rule::kTaobaoStock, c.text);
    EXPECT_EQ(found.value, c.value) << c.text;
    // In the first three texts stock and sellableQuantity hold the same number (31, 7 and 5), so
    // the value cannot tell which marker was met. Only the alternative's number can, and it shifts
    // when alternatives are inserted or reordered in the shipped file.
    EXPECT_EQ(found.alternative, c.alternative) << c.text;
  }
  // A unicode-escaped city is unescaped; the plain form is kept as it is.
  EXPECT_EQ(rules.between(rule::kTaobaoLocation, R"({"sendCity":"\u6d59\u6c5f\u676d\u5dde"})").value, "浙江杭州"_gbk);
  // The doubled backslash is a single one in the text, so both pages carry a real escape. Here its
  // six characters come back untouched.
  EXPECT_EQ(rules.between(rule::kTaobaoLocation, "{location:'\\u6d59'}").value, "\\u6d59");
}

// Gallery markers are literal text, quoted whole; "#引号" is a double quote there too.
TEST(RulesFile, GalleryMarkersAreLiteralText) {
  struct Case {
    const char* name;
    const char* marker;  // the left marker, as the file writes it (a TOML literal string)
    const char* right;
    const char* page;
    std::vector<Text> pieces;
  };
  // The dot and bar pages begin with a decoy: "axb" would match if the dot stood for any
  // character, and "y" if the bar separated two choices. Either would add //x/1 to the pieces. An
  // unescaped bracket would leave the pattern unable to compile.
  const Case cases[] = {
      {"a bracket", "background:url(", ") center", "background:url(//a/1.jpg) center", {"//a/1.jpg"}},
      {"a dot", "a.b", "_s", "axb//x/1_s a.b//x/2_s", {"//x/2"}},
      {"a bar", "x|y", "_s", "y//x/1_s x|y//x/2_s", {"//x/2"}},
      {"a quote placeholder", "src=#引号", "#引号", R"(<img src="//a/1.jpg">)", {"//a/1.jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's markers replace the first alternative of the gallery, hence the 1 expected below.
    // They are put between single quotes, so a marker must not hold one itself.
    const std::string text =
        withVersion(edited(shipped(), R"x({ left = '<img data-src="', right = "_50x50.jpg" })x",
                           std::string("{ left = '") + c.marker + "', right = '" + c.right + "' }"),
                    5);
    const RulesParse parse = parseRules(text, "test");
    ASSERT_TRUE(parse.ok()) << gbkToUtf8(parse.fault);
    const RulePieces found = parse.rules->betweenAll(rule::kTaobaoGallery, utf8ToGbk(c.page));
    // Complete tells a search that ran to its end from one that broke off, whose pieces could be
    // short.
    EXPECT_EQ(found.status, RegexStatus::Complete);
    EXPECT_EQ(found.pieces, c.pieces);
    EXPECT_EQ(found.alternative, 1);
  }
}

// A gallery that cannot be searched is no gallery: the item lacks its main pictures.
TEST(RulesFile, AGalleryThatCannotBeSearchedLeavesTheMainPicturesMissing) {
  Rule gallery;
  gallery.name = std::string(rule::kTaobaoGallery);
  gallery.shape = ValueShape::Address;
  // Its markers do fit the page text below, "(//a/1.jpg)". A compiled pattern would find an
  // address, so the missing picture can only come from the search not being possible.
  RuleAlternative broken;  // no compiled pattern
  broken.left = "(";
  broken.right = ")";
  gallery.alternatives.push_back(broken);
  std::map<std::string, Rule> rules;
  rules.emplace(gallery.name, gallery);
  // The set is built by hand, as parseRules refuses patterns that do not compile. It takes over
  // the map, which is not used after this.
  const ExtractionRules set(1, "test", std::move(rules));
  ItemRecord record;
  // Title, price and cid are filled in so that the main picture is the one value left to report;
  // the expected list has exactly one entry.
  record.title = "t";
  record.price = "1.00";
  record.cid = "1";
  record.pageText = "(//a/1.jpg)";
  EXPECT_EQ(missingRequiredValues(record, set), std::vector<Text>{"主图"_gbk});
}

}  // namespace
}  // namespace lanshan
