#include "text/markers.h"

#include <gtest/gtest.h>

#include <random>

#include "text/gbk_literal.h"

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
      {"data-src=\"pic.jpg\"", "data-src=#引号"_gbk.c_str(), "#引号"_gbk.c_str(), "pic.jpg"},  // "#引号" is a quote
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
  // Ignoring case never folds a trail byte: B0 61 is not B0 41.
  EXPECT_EQ(findText("\xB0\x61", "\xB0\x41", 1, true), -1);
  EXPECT_EQ(findText("x\xB0\x61X", "\xB0\x61x", 1, true), 2);
  EXPECT_EQ(findLast("A\xB0\x41", "A", false), 1);
  EXPECT_EQ(findText("abc", "", 1, false), 1);
  EXPECT_EQ(findText("", "", 1, false), -1);
  EXPECT_EQ(findText("abc", "c", 4, false), -1);
  // A lead byte at the very end ends the scan without reading past it.
  EXPECT_EQ(findText("ab\xB0", "\xB0", 1, false), 3);
}

// The plain rule, one character at a time: the fast search must agree with it.
long referenceFind(const std::string& text, const std::string& pattern, std::size_t from, bool ignoreCase) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  for (std::size_t i = from; i < text.size(); i += isLeadByte(text[i]) ? 2 : 1) {
    if (pattern.size() > text.size() - i) {
      break;
    }
    // Letters fold only as characters of their own, never as trail bytes.
    bool same = true;
    for (std::size_t k = 0; k < pattern.size() && same; ++k) {
      if (isLeadByte(pattern[k]) && k + 1 < pattern.size()) {
        same = text[i + k] == pattern[k] && text[i + k + 1] == pattern[k + 1];
        ++k;
      } else {
        same = ignoreCase ? lower(text[i + k]) == lower(pattern[k]) : text[i + k] == pattern[k];
      }
    }
    if (same) {
      return static_cast<long>(i) + 1;
    }
  }
  return -1;
}

TEST(FindText, AgreesWithTheCharacterByCharacterRule) {
  // Mixed ASCII runs (long enough for the eight-byte skip) and two-byte
  // characters whose trail bytes look like ASCII letters and markers.
  const std::string pieces[] = {"a", "A", "b", "<", "\xB0\x41", "\xB0\x61", "\xD5<", "abcdefghij", "\xA1\xA1"};
  const std::string patterns[] = {"a", "A", "ab", "<", "Ab", "\xB0\x41", "a<", "hijA", "\xA1\xA1"};
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 12);
    for (int k = 0; k < length; ++k) {
      text += pieces[random() % std::size(pieces)];
    }
    for (const auto& pattern : patterns) {
      for (const bool ignoreCase : {false, true}) {
        const long expected = referenceFind(text, pattern, 0, ignoreCase);
        ASSERT_EQ(findText(text, pattern, 1, ignoreCase), expected) << text << " / " << pattern;
        long last = -1;
        long count = 0;
        for (long at = expected; at > 0; at = referenceFind(text, pattern, static_cast<std::size_t>(at), ignoreCase)) {
          last = at;
          ++count;
        }
        ASSERT_EQ(findLast(text, pattern, ignoreCase), last) << text << " / " << pattern;
        if (ignoreCase) {
          ASSERT_EQ(countOccurrences(text, pattern), count) << text << " / " << pattern;
        }
      }
    }
  }
}

TEST(ReplaceAll, NonOverlappingOnCharacterBoundaries) {
  EXPECT_EQ(replaceAll("aaaa", "aa", "b"), "bb");
  EXPECT_EQ(replaceAll("x\xB0\x41y", "A", "-"), "x\xB0\x41y");
  EXPECT_EQ(replaceAll("abc", "", "-"), "abc");
  EXPECT_EQ(replaceAll("AbA", "A", "a"), "aba");
  EXPECT_EQ(replaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(replaceAll("\xB0\x41" "A\xB0\x41", "\xB0\x41", "x"), "xAx");
  EXPECT_EQ(replaceAll("0123456789abcdefghij\xB0\x41jj", "j", "J"), "0123456789abcdefghiJ\xB0\x41JJ");
}

}  // namespace
}  // namespace lanshan
