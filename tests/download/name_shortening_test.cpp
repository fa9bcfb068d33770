// Shortening of long custom names and the width conversions under it.
#include <gtest/gtest.h>

#include "steps/name_shortening.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

TEST(WidthConversion, AsciiAndItsFullWidthFormsOnly) {
  EXPECT_EQ(mapping::toFullWidth("Ab 1$~"), "Ａｂ　１＄～"_gbk);
  EXPECT_EQ(mapping::toFullWidth("红A\t"_gbk), "红Ａ\t"_gbk);  // others pass unchanged
  EXPECT_EQ(mapping::toHalfWidth("Ａｂ　１＄～红"_gbk), "Ab 1$~红"_gbk);
  // Every printable ASCII character comes back as itself.
  Text ascii;
  for (char c = 0x20; c < 0x7F; ++c) ascii += c;
  EXPECT_EQ(mapping::toFullWidth(ascii).size(), ascii.size() * 2);
  EXPECT_EQ(mapping::toHalfWidth(mapping::toFullWidth(ascii)), ascii);
}

TEST(NameShortening, KeepsEightCharactersOfLongNames) {
  struct Case {
    Text name;
    bool drop;
    Text shortened;
  };
  const Case cases[] = {
      {"一二三四五六七八九"_gbk, true, "一二三四五六七八"_gbk},
      {"一二三四五六七八"_gbk, true, "一二三四五六七八"_gbk},
      {"一二三四五六七八九"_gbk, false, "一二三四五六七八九"_gbk},
      {"ABCDEFGHIJKLMNOPQ", true, "ABCDEFGH"},           // 17 bytes: eight letters
      {"ABCDEFGHIJKLMNOP", true, "ABCDEFGHIJKLMNOP"},    // 16 bytes stay
      {"AB红色CDEFGHIJKLM"_gbk, true, "AB红色CDEF"_gbk},  // mixed: eight characters
      {"Ａ一二三四五六七八"_gbk, true, "A一二三四五六七"_gbk},  // full-width letters come back narrow
      {"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t一二"_gbk, true, "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"},  // never half a character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapping::shortenCustomName(c.name, c.drop), c.shortened) << c.name.size();
  }
}

}  // namespace
}  // namespace lanshan
