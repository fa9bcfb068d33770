#include "text/regex.h"

#include "text/char_units.h"
#include "text/gbk_literal.h"

#include <gtest/gtest.h>

#include <random>

#include <thread>

namespace lanshan {
namespace {

// A long run of one character between two texts. Appended piece by piece:
// GCC 12 takes std::string(n, c) + "text" for an out-of-bounds copy.
Text stretch(std::string_view before, std::size_t count, char c, std::string_view after) {
  Text text(before);
  text.append(count, c);
  text.append(after);
  return text;
}

TEST(TextBetweenAll, CollectsEveryPieceBetweenMarkers) {
  struct Case {
    const char* text;
    const char* left;
    const char* right;
    std::vector<Text> expected;
  };
  const Case cases[] = {
      {"axb ayb", "a", "b", {"x", "y"}},                 // lazy: a piece stops at the first right marker
      {"a1\r\n2b", "a", "b", {}},                        // a piece never spans a line break
      {"a1\n2b a3b", "a", "b", {"3"}},
      {"src=1.jpg\nSRC=2_jpg\nSRC=3.JPG", "src=", ".jpg", {"1", "3"}},  // case ignored; "." of a marker is a dot
      {"url(a.jpg) urlxa.jpg)", "url(", ")", {"a.jpg"}},                // "(" is literal
      {"x|y1; y2; x3;", "x|y", ";", {"1"}},                              // "|" is literal
      {"a.php?id=7& a.phpXid=8&", "a.php?id=", "&", {"7"}},  // "?" is literal
      {"x+1=y x1=y", "x+", "=", {"1"}},                  // "+" is literal
      {"<*>a</*>", "<*>", "</*>", {"a"}},                 // "*" is literal
      {"", "a", "b", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textBetweenAll(c.text, c.left, c.right).pieces, c.expected) << c.text;
  }
}

TEST(RegexMatcher, ReadsMatchesAndGroupsFromOne) {
  RegexMatcher m;
  EXPECT_EQ(m.matchCount(), 0);  // nothing executed yet
  EXPECT_EQ(m.subMatchCount(), 0);
  ASSERT_TRUE(m.compile(R"((\d+)-(x)?)"));
  EXPECT_EQ(m.pattern(), R"((\d+)-(x)?)");
  ASSERT_EQ(m.execute("12- 34-x"), 2);
  EXPECT_EQ(m.matchCount(), 2);
  EXPECT_EQ(m.matchText(1), "12-");
  EXPECT_EQ(m.matchText(2), "34-x");
  EXPECT_EQ(m.subMatchText(1, 1), "12");
  EXPECT_EQ(m.subMatchText(1, 2), "");   // group 2 took no part
  EXPECT_EQ(m.subMatchText(2, 2), "x");
  EXPECT_EQ(m.subMatchCount(), 2);
  // Out of range, in every direction.
  EXPECT_EQ(m.matchText(0), "");
  EXPECT_EQ(m.matchText(3), "");
  EXPECT_EQ(m.subMatchText(1, 3), "");
  EXPECT_EQ(m.subMatchText(3, 1), "");
  EXPECT_EQ(m.subMatchText(1, 0), "");
  // No match: no groups either.
  EXPECT_EQ(m.execute("none"), 0);
  EXPECT_EQ(m.subMatchCount(), 0);
}

TEST(RegexMatcher, RejectedPatternFindsNothing) {
  RegexMatcher m;
  ASSERT_TRUE(m.compile("a"));
  ASSERT_EQ(m.execute("aaa"), 3);
  EXPECT_FALSE(m.compile("(unclosed"));
  EXPECT_EQ(m.matchCount(), 0);  // the old matches went with the old pattern
  EXPECT_EQ(m.pattern(), "");
  EXPECT_EQ(m.execute("(unclosed"), 0);
  EXPECT_EQ(m.matchText(1), "");
  EXPECT_EQ(m.replace("abc", "x").text, "abc");
}

TEST(RegexMatcher, FlagsAndLineBreaks) {
  struct Case {
    const char* pattern;
    bool ignoreCase, multiline, global;
    const char* subject;
    long expected;
  };
  const Case cases[] = {
      {"ab", true, true, true, "AB ab", 2},
      {"ab", false, true, true, "AB ab", 1},
      {"a", true, true, false, "aaa", 1},            // not global: first match only
      {"^b", true, true, true, "a\nb\r\nb\rb", 3},   // multi-line: LF, CR LF and CR end lines
      {"^b", true, false, true, "a\nb", 0},
      {"a$", true, false, true, "a\n", 0},           // without multi-line "$" is the very end
      {"a.b", true, true, true, "a\nb a\rb a b", 1},  // "." stops at LF and CR
      {"[^]", true, true, true, "\n", 1},            // ECMAScript "any character"
      {R"(\s\d\w)", true, true, true, "\t1_", 1},
      {"x*", true, true, true, "ab", 3},             // empty matches step on: before a, before b, at the end
  };
  for (const auto& c : cases) {
    RegexMatcher m;
    ASSERT_TRUE(m.compile(c.pattern, c.ignoreCase, c.multiline, c.global)) << c.pattern;
    EXPECT_EQ(m.execute(c.subject), c.expected) << c.pattern << " on " << c.subject;
  }
}

TEST(RegexMatcher, ReplacementSyntax) {
  struct Case {
    const char* replacement;
    const char* expected;
  };
  // Pattern (b)(c)? over "abcab": matches "bc" and "b".
  const Case cases[] = {
      {"[$1]", "a[b]a[b]"},
      {"[$2]", "a[c]a[]"},          // a group that took no part is empty
      {"[$&]", "a[bc]a[b]"},
      {"$$", "a$a$"},
      {"[$`]", "a[a]a[abca]"},
      {"[$']", "a[ab]a[]"},
      {"[$3$0]", "a[$3$0]a[$3$0]"},  // no such group: kept as written
      {"[$10]", "a[b0]a[b0]"},       // "$10" without a 10th group is "$1" then "0"
      {"[$02]", "a[c]a[]"},
      {"$", "a$a$"},
      {"\xB0\xA4$1", "a\xB0\xA4" "ba\xB0\xA4" "b"},
  };
  RegexMatcher m;
  ASSERT_TRUE(m.compile("(b)(c)?"));
  for (const auto& c : cases) {
    EXPECT_EQ(m.replace("abcab", c.replacement).text, c.expected) << c.replacement;
  }
  ASSERT_TRUE(m.compile("b", true, true, false));
  EXPECT_EQ(m.replace("abab", "x").text, "axab");  // not global: first match only
}

TEST(RegexScanner, KeepsTheSubjectForReplace) {
  RegexScanner s;
  ASSERT_TRUE(s.scan("(o)", "Foo BOO"));
  EXPECT_EQ(s.matchCount(), 4);
  EXPECT_EQ(s.pattern(), "(o)");
  EXPECT_EQ(s.replace("0").text, "F00 B00");
  ASSERT_TRUE(s.scan("o", "Foo BOO", true));  // case-sensitive
  EXPECT_EQ(s.matchCount(), 2);
  EXPECT_EQ(s.subMatchCount(), 0);
  EXPECT_EQ(s.replace("$&$&").text, "Foooo BOO");
  EXPECT_FALSE(s.scan("[", "x"));
  EXPECT_EQ(s.matchCount(), 0);
  EXPECT_EQ(s.replace("y").text, "x");
}

TEST(Regex, NeverMatchesInsideATwoByteCharacter) {
  // B0 41 is one character whose trail byte is "A"; D5 5C one whose trail is "\".
  const Text text = "\xB0\x41" "a";
  RegexMatcher m;
  ASSERT_TRUE(m.compile("a"));
  ASSERT_EQ(m.execute(text), 1);
  EXPECT_EQ(m.replace(text, "-").text, "\xB0\x41-");
  EXPECT_EQ(regexFindAll(R"(\\)", "\xD5\x5C").matches.size(), 0U);
  EXPECT_EQ(regexReplaceAll("a", text, "-").text, "\xB0\x41-");
  EXPECT_EQ(textBetweenAll("\xB0\x41xb Axb", "a", "b").pieces, std::vector<Text>{"x"});
  // Empty matches step over whole characters.
  EXPECT_EQ(regexReplaceAll("x*", "\xB0\xA1", "-").text, "-\xB0\xA1-");
  // A lead byte at the very end stands alone and comes back as it was.
  EXPECT_EQ(regexReplaceAll("b", "ab\xB0", "-").text, "a-\xB0");
}

TEST(Regex, TwoByteCharactersInPatternsActAsOneCharacter) {
  struct Case {
    const char* pattern;
    const char* subject;
    const char* firstMatch;  // "" when nothing matches
  };
  // B0 41 and B0 61 are different characters although their trail bytes
  // differ only in ASCII case; B1 A6 is 宝.
  const Case cases[] = {
      {"\xB0\x41", "\xB0\x61 \xB0\x41", "\xB0\x41"},
      {"x\xB1\xA6+", "x\xB1\xA6\xB1\xA6y", "x\xB1\xA6\xB1\xA6"},  // "+" repeats the whole character
      {"x\xB1\xA6{2}", "x\xB1\xA6\xB1\xA6y", "x\xB1\xA6\xB1\xA6"},
      {"\\\xB1\xA6", "\xB1\xA6", "\xB1\xA6"},  // an escaped character is itself
      {"[\xB1\xA6]" "a", "\xA6" "a", ""},       // a class holds whole characters: A6 61 is one character
      {"[\xB1\xA6]" "a", "\xB1\xA6" "a", "\xB1\xA6" "a"},
      {"x.y", "x\xB1\xA6y", "x\xB1\xA6y"},      // "." takes a whole character
      {"[^\"]+", "\xB1\xA6\"", "\xB1\xA6"},
  };
  for (const auto& c : cases) {
    RegexMatcher m;
    ASSERT_TRUE(m.compile(c.pattern)) << c.pattern;
    m.execute(c.subject);
    EXPECT_EQ(m.matchText(1), c.firstMatch) << c.pattern;
  }
  // "]" first in a class is literal in the whole-text flavour.
  const auto found = regexFindAll("[]a]\xB0\x41", "]\xB0\x61 ]\xB0\x41").matches;
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].text, "]\xB0\x41");
}

// Characters whose second byte is an ASCII metacharacter, as real pages hold
// them: a pattern never sees the trail byte alone, whether the character
// stands in the subject or in a pattern built from a page value.
TEST(Regex, TrailBytesThatLookLikeMetacharacters) {
  struct Case {
    const char* name;
    Text character;
  };
  const Case cases[] = {
      {"backslash", "淺"_gbk}, {"bar", "質"_gbk},   {"open bracket", "淸"_gbk}, {"close bracket", "淽"_gbk},
      {"open brace", "渰"_gbk}, {"close brace", "渳"_gbk}, {"caret", "淾"_gbk},    {"at", "淍"_gbk},
      {"tilde", "渵"_gbk},     {"backquote", "渀"_gbk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Text value = c.character + "感灰"_gbk;
    // A lazy group closed by a class that holds the trail byte's ASCII twin
    // takes the whole value, not the lead byte alone.
    RegexMatcher m;
    ASSERT_TRUE(m.compile(R"(title="(.*?)[<|"\\\[\]{}^@~`])"));
    ASSERT_EQ(m.execute("title=\"" + value + "\""), 1);
    EXPECT_EQ(m.subMatchText(1, 1), value);
    // A pattern built from the value finds the value, once, and forms no
    // alternation, class or escape out of its trail bytes.
    ASSERT_TRUE(m.compile("name=" + value + "&pid=(\\d+)"));
    const Text subject = "name=x&pid=1 name=" + value + "&pid=2 name=&pid=3";
    ASSERT_EQ(m.execute(subject), 1);
    EXPECT_EQ(m.subMatchText(1, 1), "2");
    // The character alone is no metacharacter either.
    EXPECT_EQ(regexFindAll(c.character, "a" + c.character + "b").matches.size(), 1U);
    std::string trailAlone = "\\";  // built in two steps: GCC 12 warns on "\\" + text (-Wrestrict)
    trailAlone += c.character[1];
    EXPECT_EQ(regexFindAll(trailAlone, c.character).matches.size(), 0U);
    EXPECT_EQ(textBetweenAll("<" + value + ">", "<", ">").pieces, std::vector<Text>{value});
    EXPECT_EQ(regexReplaceAll(c.character, "a" + value, "-").text, "a-感灰"_gbk);
  }
}

TEST(RegexFindAll, WholeTextFlavour) {
  const auto matches = regexFindAll("<i>(.*?)</i>(x)?", "<I>one\r\ntwo</i> <i>3</i>x").matches;
  ASSERT_EQ(matches.size(), 2U);  // "." crosses the line break; case is ignored
  EXPECT_EQ(matches[0].text, "<I>one\r\ntwo</i>");
  EXPECT_EQ(matches[0].groups, (std::vector<Text>{"one\r\ntwo", ""}));
  EXPECT_EQ(matches[1].groups, (std::vector<Text>{"3", "x"}));
  EXPECT_TRUE(regexFindAll("(bad", "(bad").matches.empty());
  EXPECT_TRUE(regexFindAll("a", "").matches.empty());
}

TEST(RegexReplaceAll, LiteralReplacementOverTheWholeText) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* replacement;
    const char* expected;
  };
  const Case cases[] = {
      {"<a.*?>", "x<A\nhref=1>y<a>", "", "xy"},
      {"(b)", "abc", "[$1]", "a[$1]c"},  // no back-references in this flavour
      {"(bad", "(bad", "x", "(bad"},     // a pattern that does not compile changes nothing
      {"z", "abc", "x", "abc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(regexReplaceAll(c.pattern, c.text, c.replacement).text, c.expected) << c.pattern;
  }
}

TEST(Regex, PathologicalPatternSaysItHitTheLimit) {
  // Exponential backtracking: the engine's limits end it, and the result is
  // "no match" with its reason rather than a hang, a crash or an empty success.
  const Text subject = stretch("", 40, 'a', "cb");
  const RegexSearch found = regexFindAll("(a+)+b", subject);
  EXPECT_TRUE(found.matches.empty());
  EXPECT_EQ(found.status, RegexStatus::LimitHit);
  const RegexReplacement replaced = regexReplaceAll("(a+)+b", subject, "x");
  EXPECT_EQ(replaced.text, subject);
  EXPECT_EQ(replaced.status, RegexStatus::LimitHit);
  RegexMatcher m;
  ASSERT_TRUE(m.compile("(a+)+b"));
  EXPECT_EQ(m.execute(subject), 0);
  EXPECT_EQ(m.status(), RegexStatus::LimitHit);
  EXPECT_EQ(textBetweenAll(subject, "(a+)+", "b").status, RegexStatus::Complete);  // markers are escaped
  EXPECT_FALSE(describeRegexStatus(RegexStatus::LimitHit).empty());
  // A group repeated over a long stretch needs a deep stack, which it gets.
  const Text page = stretch("<b>", 200000, 'x', "z");
  const auto deep = regexFindAll("<b>((?:x|y)*?)z", page).matches;
  ASSERT_EQ(deep.size(), 1U);
  EXPECT_EQ(deep[0].groups[0].size(), 200000U);
}

TEST(Regex, PatternsOfTheListingAndDownloadCompileAndMatch) {
  // Braces that are not quantifiers are literal, as the download's patterns expect.
  RegexMatcher m;
  ASSERT_TRUE(m.compile(R"re(";(.*?);":{.*?"price":"(.*?)","priceCent":.*?,"skuId":.*?,"stock":(.*?)})re"));
  ASSERT_EQ(m.execute(R"(";1627207:28341;":{"price":"9.90","priceCent":990,"skuId":"1","stock":5})"), 1);
  EXPECT_EQ(m.subMatchText(1, 1), "1627207:28341");
  EXPECT_EQ(m.subMatchText(1, 2), "9.90");
  EXPECT_EQ(m.subMatchText(1, 3), "5");
  ASSERT_TRUE(m.compile(R"re(\{"name":"(.*?)","value":"(.*?)"\})re"));
  ASSERT_EQ(m.execute(R"([{"name":"a","value":"1"},{"name":"b","value":"2"}])"), 2);
  EXPECT_EQ(m.subMatchText(2, 2), "2");
  ASSERT_TRUE(m.compile(R"(1627207:28341;":{[\s\S]*?"stock"\D*(\d*?)[}"])"));
  ASSERT_EQ(m.execute("1627207:28341;\":{\n\"stock\" : \"17\"}"), 1);
  EXPECT_EQ(m.subMatchText(1, 1), "17");

  const char* item = R"re(<a.*?class="item-name[\s\S]*?href=".*?id=(.*?)"[\s\S]*?>\s*(.*?)</a>)re";
  const Text page =
      "<a class=\"item-name J_TGoldData\"\r\n href=\"//item.taobao.com/item.htm?id=101\" target=\"_blank\">\r\n"
      "  \xB1\xA6\xB1\xB4 one</a>\r\n<a href=\"/x\">nav</a>\r\n"
      "<A CLASS=\"item-name\" href=\"//item.taobao.com/item.htm?id=102\">two</A>";
  const auto items = regexFindAll(item, page).matches;
  ASSERT_EQ(items.size(), 2U);
  EXPECT_EQ(items[0].groups, (std::vector<Text>{"101", "\xB1\xA6\xB1\xB4 one"}));
  EXPECT_EQ(items[1].groups, (std::vector<Text>{"102", "two"}));
  EXPECT_EQ(regexReplaceAll(R"(-\d*?:-\d*?;)", "1:2;-1:-2;3:4;", "").text, "1:2;3:4;");
}

TEST(CompiledPattern, OneSearchInterpretedFindsWhatMachineCodeFinds) {
  // A pattern made for one search is interpreted; where the interpreter
  // reaches its limits the search runs again as machine code, so the two
  // uses never differ in what they find or replace.
  struct Case {
    const char* name;
    Text pattern;
    Text subject;
    RegexStatus status;
  };
  const std::vector<Case> cases = {
      {"groups", R"(id=(\d+)&(\w*))", "a id=12&x b id=3& c", RegexStatus::Complete},
      {"two-byte characters", "宝(.)"_gbk, "宝贝 宝x"_gbk, RegexStatus::Complete},
      {"no match", "zz(.)", "abc", RegexStatus::Complete},
      {"deeper than the interpreter goes", "<b>((?:x|y)*?)z", stretch("<b>", 200000, 'x', "z"),
       RegexStatus::Complete},
      {"beyond both", "(a+)+b", stretch("", 40, 'a', "cb"), RegexStatus::LimitHit},
  };
  for (const Case& c : cases) {
    const CompiledPattern kept(c.pattern, RegexFlavour::Matcher);
    const CompiledPattern once(c.pattern, RegexFlavour::Matcher, true, true, PatternUse::Once);
    const RegexSearch a = kept.search(c.subject);
    const RegexSearch b = once.search(c.subject);
    EXPECT_EQ(b.status, c.status) << c.name;
    EXPECT_EQ(a.status, b.status) << c.name;
    ASSERT_EQ(a.matches.size(), b.matches.size()) << c.name;
    for (std::size_t i = 0; i < a.matches.size(); ++i) {
      EXPECT_EQ(a.matches[i].text, b.matches[i].text) << c.name;
      EXPECT_EQ(a.matches[i].groups, b.matches[i].groups) << c.name;
    }
    const RegexReplacement ra = kept.replace(c.subject, "[$1]");
    const RegexReplacement rb = once.replace(c.subject, "[$1]");
    EXPECT_EQ(rb.status, c.status) << c.name;
    EXPECT_EQ(ra.text, rb.text) << c.name;
  }
}

TEST(CharUnits, AnyBytesComeBackExactly) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    Text bytes(random() % 12, '\0');
    for (char& b : bytes) b = static_cast<char>(random() % 4 == 0 ? random() % 0x80 : 0x80 + random() % 0x80);
    const Text units = toCharUnits(bytes);
    ASSERT_EQ(fromCharUnits(units), bytes);
    ASSERT_EQ(hasHighBytes(bytes), units != bytes);
  }
}

TEST(CompiledPattern, SharedBetweenThreads) {
  const CompiledPattern pattern = CompiledPattern::wholeText(R"(id=(\d+))");
  ASSERT_TRUE(pattern.valid());
  Text page;
  for (int i = 0; i < 500; ++i) {
    page += "<a href=\"?id=" + std::to_string(i) + "\">\n";
  }
  std::vector<std::size_t> counts(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < counts.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        counts[t] += pattern.search(page).matches.size();
      }
    });
  }
  for (auto& th : threads) {
    th.join();
  }
  for (const std::size_t c : counts) {
    EXPECT_EQ(c, 500U * 20);
  }
  EXPECT_FALSE(CompiledPattern("(", RegexFlavour::WholeText).valid());
  EXPECT_EQ(CompiledPattern().search("x").status, RegexStatus::BadPattern);
}

}  // namespace
}  // namespace lanshan
