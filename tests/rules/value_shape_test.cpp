// Values have shapes: a finding without its shape is no finding, the next
// alternative is tried, and with none left the value is missing (and the
// item fails with it named). JSON after a marker is read as one value.
#include "rules/value_shape.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "rules/extraction_rules.h"
#include "rules/json_search.h"
#include "rules/rule_catalogue.h"
#include "steps/required_values.h"
#include "steps/rules_check.h"
#include "text/charset.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

RuleAlternative between(const char* left, const char* right) {
  RuleAlternative alternative;
  alternative.left = left;
  alternative.right = right;
  alternative.pieces = CompiledPattern(piecesPattern(left, right), RegexFlavour::Matcher);
  return alternative;
}

ExtractionRules oneRule(ValueShape shape, std::vector<RuleAlternative> alternatives) {
  Rule rule;
  rule.name = "value";
  rule.shape = shape;
  rule.alternatives = std::move(alternatives);
  std::map<std::string, Rule> rules;
  rules.emplace(rule.name, std::move(rule));
  return ExtractionRules(1, "test", std::move(rules));
}

TEST(ValueShapes, AFindingWithoutItsShapeFallsThroughToTheNextAlternative) {
  struct Case {
    ValueShape shape;
    Text wrong;  // what the first alternative finds
    Text right;  // what the second finds (blanks around it are trimmed)
  };
  const Case cases[] = {
      {ValueShape::Id, "5622x", "562283240178"},
      {ValueShape::Price, "159.00\",\"stock\":\"2", "159.00"},
      {ValueShape::Price, "5499.00 - 6799.00", "5499.00"},
      {ValueShape::Stock, "-", " 5451"},
      {ValueShape::Pairs, "1627207:x;", "1627207:28341;20509:28314"},
      {ValueShape::Address, "//img.alicdn.com/a.jpg\" alt=\"", "//img.alicdn.com/a.jpg"},
      {ValueShape::Text, "本品\",\"notice"_gbk, "【官网价直降】Apple/苹果 iPhone 11"_gbk},
      {ValueShape::Text, "<span>title</span>", "title"},
      {ValueShape::Json, "{\"a\":1", "{\"a\":[1,2]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(shapeName(c.shape)) + ": " + gbkToUtf8(c.wrong));
    const Text page = "<a>" + c.wrong + "</a><b>" + c.right + "</b>";
    const ExtractionRules rules = oneRule(c.shape, {between("<a>", "</a>"), between("<b>", "</b>")});
    const RuleFinding finding = rules.between("value", page);
    EXPECT_EQ(finding.alternative, 2);
    EXPECT_EQ(finding.value, trimBlanks(c.right));
    // With no alternative left, nothing is found.
    EXPECT_FALSE(oneRule(c.shape, {between("<a>", "</a>")}).between("value", page).found());
    // Markup is anything: the first finding stands, untrimmed.
    EXPECT_EQ(oneRule(ValueShape::Any, {between("<a>", "</a>")}).between("value", page).value, c.wrong);
  }
}

TEST(ValueShapes, AnItemWhoseValueHasNoShapeFailsWithTheValueNamed) {
  // The second described combination pattern runs past the price on this
  // page; the later form reads it whole. The price marker finds a range,
  // which is no price, and no alternative is left.
  const Text page =
      "<title>t-淘宝网</title> data-catid=\"110210\" <img data-src=\"//gd4.alicdn.com/1.jpg_50x50.jpg\">"
      "current_price\" value= \"149.00 - 159.00\" skuMap     : "
      "{\";1627207:206292100;\":{\"price\":\"149.00\",\"stock\":\"2\","
      "\"skuId\":\"3715273009507\"}}"_gbk;
  const PageCheck check = checkSavedPage(page, *builtInRules());
  ASSERT_EQ(check.missing.size(), 1U);
  EXPECT_EQ(check.missing.front(), "价格"_gbk);
  bool combinations = false;
  for (const RuleCheckLine& line : check.lines) {
    if (line.rule == rule::kTaobaoSkus) {
      combinations = true;
      EXPECT_EQ(line.value, "149.00:2::1627207:206292100;");
      EXPECT_EQ(line.alternative, 3);
    }
  }
  EXPECT_TRUE(combinations);
}

TEST(JsonSearch, DecodesExactlyOneValueAfterTheMarkerAndReadsPaths) {
  const std::vector<std::vector<std::string>> prices = {splitJsonPath("skuMap.*.price")};
  struct Case {
    const char* name;
    Text text;
    const char* marker;
    std::vector<std::vector<std::string>> paths;
    std::vector<std::pair<Text, Text>> expected;  // key, value
  };
  const Case cases[] = {
      {"script after the value",
       "TShop.Setup({\"skuMap\":{\";1:2;\":{\"price\":\"5.00\"}}}); var x = {\"a\":1};",
       "TShop.Setup(",
       prices,
       {{";1:2;", "5.00"}}},
      {"the map's own order, numbers as written",
       "m = {\"b\":{\"stock\":7},\"a\":{\"stock\":0}};",
       "m = ",
       {splitJsonPath("*.stock")},
       {{"b", "7"}, {"a", "0"}}},
      {"a fallback path",
       "x({\"data\":{\"dynStock\":{\"sellableQuantity\":5451}}})",
       "x(",
       {splitJsonPath("data.dynStock.stock"), splitJsonPath("data.dynStock.sellableQuantity")},
       {{"", "5451"}}},
      {"escapes decoded to GBK", "({\"city\":\"\\u5E7F\\u4E1C\"})", "(", {splitJsonPath("city")}, {{"", "广东"_gbk}}},
      {"a GBK trail byte that looks like a backslash",
       "v = [\"\xC4\x5C\", \"b\"]",
       "v = ",
       {splitJsonPath("1")},
       {{"", "b"}}},
      {"the first occurrence that decodes", "k: {broken k: {\"a\":\"1\"}", "k: ", {splitJsonPath("a")}, {{"", "1"}}},
      {"an empty marker: the start of the text",
       "  {\"item\":{\"images\":[\"//a\",\"//b\"]}}",
       "",
       {splitJsonPath("item.images.*")},
       {{"0", "//a"}, {"1", "//b"}}},
      {"null reaches nothing", "{\"a\":null}", "", {splitJsonPath("a")}, {}},
      {"not closed", "x({\"a\":\"1\"", "x(", {splitJsonPath("a")}, {}},
      {"too deep",
       "x(" + std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']') + ")",
       "x(",
       {splitJsonPath("0")},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<JsonValue> found = jsonValuesAfter(c.text, c.marker, c.paths);
    ASSERT_EQ(found.size(), c.expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].key, c.expected[i].first);
      EXPECT_EQ(found[i].value, c.expected[i].second);
    }
  }
}

}  // namespace
}  // namespace lanshan
