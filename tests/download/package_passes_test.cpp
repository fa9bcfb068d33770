// The package-wide passes: promotion tables and hyperlinks, field by field.
#include <gtest/gtest.h>

#include <vector>

#include "steps/package_fields.h"
#include "steps/steps.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

// Two rows: quoted fields holding commas, line breaks and doubled quotes,
// empty fields, unquoted numbers.
const Text kRows =
    "|*|标题 \"\"新\"\"|*|,50010850,|*||*|,99.00,|*|<p>a,b\r\nc</p>|*|,,|*|x|*|\r\n"
    "|*|二|*|,1,|*|y|*|,|*||*|\r\n"_gbk;

std::vector<Text> valuesOf(const Text& packageText) {
  std::vector<Text> values;
  const Text same = mapPackageFields(packageText, [&values](std::string_view v) {
    values.emplace_back(v);
    return Text(v);
  });
  EXPECT_EQ(same, packageText);  // byte for byte when nothing changes
  return values;
}

TEST(PackageFields, EveryFieldOnItsOwnAndTheTextBackWhole) {
  EXPECT_EQ(valuesOf(kRows), (std::vector<Text>{"标题 \"\"新\"\""_gbk, "50010850", "", "99.00", "<p>a,b\r\nc</p>", "",
                                                "x", "二"_gbk, "1", "y", ""}));
  EXPECT_TRUE(valuesOf("").empty());
  // A "|" that is the trail byte of a two-byte character is no marker.
  EXPECT_EQ(valuesOf("|*|\x81|*|,x|*|,1\r\n"), (std::vector<Text>{"\x81|*|,x", "1"}));
  // A field whose closing marker is missing runs to the end.
  EXPECT_EQ(valuesOf("1,|*|open"), (std::vector<Text>{"1", "open"}));
}

TEST(PromoTables, TablesGoInAnyLetterCaseAndNeverAcrossAField) {
  const Text row =
      "|*|<p>a</p><table width=1><tr><td>促销</td></tr></table>b<TABLE>c</TABLE>|*|,"
      "|*|open <table><tr>|*|,|*|x</table>y|*|\r\n"_gbk;
  EXPECT_EQ(removePromoTables(row), "|*|<p>a</p>b|*|,|*|open <table><tr>|*|,|*|x</table>y|*|\r\n");
  // A tag name that merely starts like a table stays.
  EXPECT_EQ(removePromoTables("|*|<tablex>1</table>|*|"), "|*|<tablex>1</table>|*|");
}

LiveOptions mode(HyperlinkMode hyperlinkMode, Text link = {}) {
  LiveOptions live;
  live.hyperlinkMode = hyperlinkMode;
  live.hyperlinkReplacement = std::move(link);
  return live;
}

TEST(Hyperlinks, RemoveKeepsTheLinkedText) {
  const Text row =
      "|*|<p><a href=\"\"http://a.com/x\"\" target=\"\"_blank\"\">链接</a></p>|*|,|*|<A HREF=\"\"y\"\">z</A>|*|\r\n"_gbk;
  EXPECT_EQ(applyHyperlinkMode(row, mode(HyperlinkMode::Remove)), "|*|<p>链接</p>|*|,|*|z|*|\r\n"_gbk);
  // An anchor start tag without its closing bracket stays in its field.
  EXPECT_EQ(applyHyperlinkMode("|*|x<a href|*|,|*|<b>y</b>|*|\r\n", mode(HyperlinkMode::Remove)),
            "|*|x<a href|*|,|*|<b>y</b>|*|\r\n");
}

TEST(Hyperlinks, ReplaceRedirectsEveryHrefOfEveryRow) {
  const Text rows =
      "|*|<a href=\"\"http://a.com/1\"\">一</a> <a href=\"\"http://b.com/2\"\">二</a>|*|,7\r\n"
      "|*|<a href=\"\"https://c.com/3?x=1&y=2\"\">三</a>|*|,8\r\n"_gbk;
  EXPECT_EQ(applyHyperlinkMode(rows, mode(HyperlinkMode::Replace, "http://my.shop/")),
            "|*|<a href=\"\"http://my.shop/\"\">一</a> <a href=\"\"http://my.shop/\"\">二</a>|*|,7\r\n"
            "|*|<a href=\"\"http://my.shop/\"\">三</a>|*|,8\r\n"_gbk);
  // No radio button chosen takes the same road as Replace.
  EXPECT_EQ(applyHyperlinkMode("|*|<a href=\"\"q\"\">|*|", mode(HyperlinkMode::None, "L")),
            "|*|<a href=\"\"L\"\">|*|");
}

TEST(Hyperlinks, ReplaceNeverRunsPastItsFieldAndKeepsTheFieldIntact) {
  // An href whose doubled closing quote is missing in its own field would
  // otherwise take the next field's quotes as its end.
  const Text row = "|*|<a href=\"\"broken|*|,|*|\"\">x<a href=\"\"ok\"\">|*|\r\n";
  EXPECT_EQ(applyHyperlinkMode(row, mode(HyperlinkMode::Replace, "L")),
            "|*|<a href=\"\"broken|*|,|*|\"\">x<a href=\"\"L\"\">|*|\r\n");
  // A link holding a quote gets it doubled, so it stays inside the field.
  EXPECT_EQ(applyHyperlinkMode("|*|href=\"\"a\"\"|*|", mode(HyperlinkMode::Replace, "x\"y")),
            "|*|href=\"\"x\"\"y\"\"|*|");
  // A replacement link is taken literally.
  EXPECT_EQ(applyHyperlinkMode("|*|href=\"\"a\"\"|*|", mode(HyperlinkMode::Replace, "$1\\0")),
            "|*|href=\"\"$1\\0\"\"|*|");
}

TEST(Hyperlinks, KeepChangesNothing) {
  EXPECT_EQ(applyHyperlinkMode(kRows + "|*|<a href=\"\"x\"\">y</a>|*|\r\n", mode(HyperlinkMode::Keep)),
            kRows + "|*|<a href=\"\"x\"\">y</a>|*|\r\n");
}

}  // namespace
}  // namespace lanshan
