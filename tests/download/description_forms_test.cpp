// The description's forms: what is cut out of the services' answers and
// how it is made ready for a quoted field.
#include "steps/description_forms.h"

#include <gtest/gtest.h>

#include "text/charset.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

TEST(DescriptionForms, SellingPointsOfBothPageKinds) {
  struct Case {
    bool tmall;
    Text page;
    Text subtitle;
  };
  const Case cases[] = {
      {true, "<head></head><p> \t限时\t特惠 \t</p><p>other</p>"_gbk, "限时特惠"_gbk},
      // A later page: the first paragraph is blank, the selling point sits
      // under the title in a classed one.
      {true, "<h1>t</h1>\n<p class=\"newp\">\n\t\t原封国行 苏宁直发\t\t\n</p><div><p>   </p></div>"_gbk,
       "原封国行 苏宁直发"_gbk},
      {true, "<p>限时</p><p class=\"newp\">原封</p>"_gbk, "限时"_gbk},
      {true, "<p> </p>"_gbk, ""},
      {false, "<p class=\"tb-subtitle\">  包邮 </p>"_gbk, "包邮"_gbk},
      {false, "<p>no marker</p>", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gbkToUtf8(c.tmall ? tmallSubtitle(c.page) : taobaoSubtitle(c.page)), gbkToUtf8(c.subtitle))
        << gbkToUtf8(c.page);
  }
}

TEST(DescriptionForms, TmallAddressComesFromTheDescUrlKey) {
  EXPECT_EQ(tmallDescriptionAddress(",\"api\":{\"descUrl\":\"//dsc.taobao.com/i6/1/desc.htm?var=desc\"}"),
            "http://dsc.taobao.com/i6/1/desc.htm?var=desc");
  // Without descUrl the address is the scheme alone, which fetches nothing.
  EXPECT_EQ(tmallDescriptionAddress("<html></html>"), "http:");
}

TEST(DescriptionForms, DescriptionsAreCutOutOfEitherAnswer) {
  EXPECT_EQ(tmallDescriptionOf("var desc='<p>x</p>';"), "<p>x</p>");
  EXPECT_EQ(taobaoDescriptionOf("{ data : { tfsContent : '<p>y</p>', isTmall : false } }"), "<p>y</p>");
  EXPECT_EQ(taobaoDescriptionOf(""), "");
}

TEST(DescriptionForms, DescriptionNormalisation) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      // A scheme-less WebP address: quote doubled, scheme added, suffix gone.
      {"<img src=\"//img.alicdn.com/a.jpg_.webp\">", "<img src=\"\"http://img.alicdn.com/a.jpg\"\">"},
      {"<img src=\"https://img.alicdn.com/b.png\">", "<img src=\"\"http://img.alicdn.com/b.png\"\">"},
      {"<table background=\"//img.alicdn.com/c.gif\">", "<table background=\"\"http://img.alicdn.com/c.gif\"\">"},
      {"a\\\"b\\\\c", "a\"\"bc"},                        // backslashes go, the quote is doubled
      {"HTTPS://x <p>//text</p>", "HTTPS://x <p>//text</p>"},  // plain replacements keep letter case
  };
  for (const Case& c : cases) EXPECT_EQ(normaliseDescription(c.in), c.out) << c.in;
}

TEST(DescriptionForms, MobileEntriesRunTogether) {
  RegexTrouble trouble;
  const Text answer =
      "{\"api\":\"mdesc\",\"data\":{\"pages\":[\"<img size=750x500>//img.alicdn.com/m1.jpg</img>\","
      "\"<txt>宝贝详情 \"新\"款</txt>\",\"<img size=750x600>//img.alicdn.com/m2.gif</img>\"],"
      "\"sellerId\":\"1\"}}"_gbk;
  EXPECT_EQ(normaliseWirelessDescription(wirelessDescriptionOf(answer, trouble)),
            "<wapDesc><img>http://img.alicdn.com/m1.jpg</img><txt>宝贝详情 \"\"新\"\"款</txt>"
            "<img>http://img.alicdn.com/m2.gif</img></wapDesc>"_gbk);
  // The size attribute is recognised in this letter case only; a scheme-less
  // address after a plain img element still gets its scheme.
  EXPECT_EQ(normaliseWirelessDescription(wirelessDescriptionOf("\"pages\":[\"<img>//a/b.jpg</img>\"]", trouble)),
            "<wapDesc><img>http://a/b.jpg</img></wapDesc>");
  EXPECT_EQ(wirelessDescriptionOf("", trouble), "<wapDesc></wapDesc>");
  EXPECT_FALSE(trouble.limitHit());
}

}  // namespace
}  // namespace lanshan
