#include "text/markers.h"

#include <gtest/gtest.h>

namespace lanshan {
namespace {

struct BetweenCase {
  const char* text;
  const char* left;
  const char* right;
  const char* expected;
};

TEST(TextBetween, FollowsTheMarkerRules) {
  const BetweenCase cases[] = {
      {"<DIV>x</div>", "<div>", "</DIV>", "x"},                         // both searches ignore ASCII case
      {"[a] [b]", "[", "]", "a"},                                       // first left, first right after it
      {"a] [b", "[", "]", ""},                                          // right only before left... and none after
      {"] x [", "[", "]", ""},                                          // right marker only before the left one
      {"no markers", "<", ">", ""},                                     // left marker missing
      {"<a></a>", "<a>", "</a>", ""},                                   // right follows left at once
      {"data-src=\"pic.jpg\"", "data-src=#\xD2\xFD\xBA\xC5", "#\xD2\xFD\xBA\xC5", "pic.jpg"},  // "#引号" is a quote
      {"x\xD5\\y\\z\\w", "\\", "\\", "z"},  // 0x5C as trail byte of a GBK character is not a backslash
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textBetween(c.text, c.left, c.right), c.expected) << c.text;
  }
}

TEST(TextBetweenFrom, StartsWhereAskedAndHonoursCase) {
  EXPECT_EQ(textBetweenFrom("[a] [b]", "[", "]", 4, true), "b");
  EXPECT_EQ(textBetweenFrom("<A>x</A> <a>y</a>", "<a>", "</a>", 1, false), "y");
  EXPECT_EQ(textBetweenFrom("<A>x</A>", "<a>", "</a>", 1, true), "x");
  EXPECT_EQ(textBetweenFrom("[a]", "[", "]", 99, true), "");
  EXPECT_EQ(textBetweenFrom("[a]", "[", "]", -5, true), "a");
}

TEST(MarkerHelpers, BeforeAfterCountLength) {
  EXPECT_EQ(textBefore("a;b;c", ";"), "a");
  EXPECT_EQ(textBefore("abc", ";"), "");
  EXPECT_EQ(textAfterLast("a/b/c", "/"), "c");
  EXPECT_EQ(textAfterLast("abc", "/"), "");
  EXPECT_EQ(textBefore("A;b", "a"), "");  // case-sensitive
  EXPECT_EQ(countOccurrences("aaa", "aa"), 2);
  EXPECT_EQ(countOccurrences("Ab ab", "AB"), 2);
  EXPECT_EQ(countOccurrences("abc", "x"), 0);
  EXPECT_EQ(countOccurrences("abc", ""), 0);
  EXPECT_EQ(byteLength(std::string_view("ab\0cd", 5)), 2);
}

TEST(FindText, StepsOverTwoByteCharacters) {
  // "\xB0\x41" is one character whose trail byte looks like 'A'.
  EXPECT_EQ(findText("\xB0\x41" "A", "A", 1, false), 3);
  EXPECT_EQ(findLast("A\xB0\x41", "A", false), 1);
  EXPECT_EQ(findText("abc", "", 1, false), 1);
  EXPECT_EQ(findText("", "", 1, false), -1);
  EXPECT_EQ(findText("abc", "c", 4, false), -1);
  // A lead byte at the very end ends the scan without reading past it.
  EXPECT_EQ(findText("ab\xB0", "\xB0", 1, false), 3);
}

TEST(ReplaceAll, NonOverlappingOnCharacterBoundaries) {
  EXPECT_EQ(replaceAll("aaaa", "aa", "b"), "bb");
  EXPECT_EQ(replaceAll("x\xB0\x41y", "A", "-"), "x\xB0\x41y");
  EXPECT_EQ(replaceAll("abc", "", "-"), "abc");
  EXPECT_EQ(replaceAll("AbA", "A", "a"), "aba");
}

}  // namespace
}  // namespace lanshan
