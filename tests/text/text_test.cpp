#include "text/text.h"

#include <gtest/gtest.h>

namespace lanshan {
namespace {

TEST(Trim, BlanksAtBothEndsOnly) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"  ab c  ", "ab c"},
      {"\xA1\xA1 ab \xA1\xA1", "ab"},          // full-width blanks count as blanks
      {"\tab\r\n", "\tab\r\n"},                // tabs, CR and LF stay
      {"   ", ""},
      {"", ""},
      // The last character is B0 A1 (a Chinese character) followed by a full-width
      // blank: the A1 A1 that straddles them is not a blank.
      {"x\xB0\xA1\xA1\xA1", "x\xB0\xA1"},
      {"\xA1\xA1\xB0\xA1", "\xB0\xA1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim(c.text), c.expected) << c.text;
  }
}

TEST(SplitText, EmptyFieldsCountTrailingOnlyWhenNotEmpty) {
  struct Case {
    const char* text;
    const char* separator;
    std::vector<Text> expected;
  };
  const Case cases[] = {
      {"a||b||c", "||", {"a", "b", "c"}},
      {"a||b||", "||", {"a", "b"}},            // text after the last separator is empty: no field
      {"||||a", "||", {"", "", "a"}},          // empty fields between separators count
      {"a", "||", {"a"}},
      {"", "||", {}},                          // an empty text has no fields
      {"||", "||", {""}},
      // D5 7C is one GBK character whose trail byte is "|": it does not split.
      {"\xD5|x||y", "||", {"\xD5|x", "y"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitText(c.text, c.separator), c.expected) << c.text;
  }
}

TEST(ReadNumber, DecimalPrefixOrZero) {
  struct Case {
    const char* text;
    double expected;
  };
  const Case cases[] = {
      {"12.50 yuan", 12.5}, {"  -3", -3},    {"+7.", 7},  {".25", 0.25}, {"abc", 0},
      {"", 0},              {"-", 0},        {".", 0},    {"1e5", 1},    {"12,345", 12},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(readNumber(c.text), c.expected) << c.text;
  }
  EXPECT_EQ(readInteger("99.9"), 99);
  EXPECT_EQ(readInteger("-99.9"), -99);
  EXPECT_EQ(readInteger("99999999999999999999999"), std::numeric_limits<long long>::max());
}

}  // namespace
}  // namespace lanshan
