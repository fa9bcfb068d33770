/*
 * Checks the two guards between page text and the list file: isItemId decides what counts as an
 * id, and listFieldText rewrites text so that it cannot end a line or a field. The last test sends
 * hostile rows through writing and parsing to show that the guards hold for the file as a whole.
 */
#include "itemlist/page_fields.h"

#include <gtest/gtest.h>

#include "itemlist/list_file.h"
#include "text/gbk_literal.h"

namespace lanshan {
namespace {

TEST(PageFields, AnIdIsDigitsOnly) {
  // Spaces around the digits are allowed, full-width ones too, but not between them. Full-width
  // digits are refused.
  const std::pair<Text, bool> cases[] = {
      {"538000000001", true}, {" 42 ", true},     {"　7　"_gbk, true}, {"", false},     {"  ", false},
      {"1\r\n||2", false},    {"12a", false},     {"-1", false},      {"1 2", false},  {"１２"_gbk, false},
      {"1&x=2", false},       {"0x1F", false},
  };
  for (const auto& [id, ok] : cases) {
    EXPECT_EQ(isItemId(id), ok) << id;
  }
}

TEST(PageFields, TextCannotMakeLinesOrFields) {
  // Each control character becomes one space, so "\r\n" leaves two. A bar at the end is replaced
  // even when single, since it would run into the separator after it.
  const std::pair<Text, Text> cases[] = {
      {"plain 连衣裙"_gbk, "plain 连衣裙"_gbk},
      {"a\r\nb\tc", "a  b c"},
      {"\x1B]0;title\x07", " ]0;title "},
      {std::string("x\0y\x7F", 4), "x y "},
      {"a||b", "a｜｜b"_gbk},
      {"ends|", "ends｜"_gbk},
      // 0x7C as the trail byte of a two-byte character is no separator.
      {"\x81|", "\x81|"},
  };
  for (const auto& [text, clean] : cases) {
    EXPECT_EQ(listFieldText(text), clean) << text;
  }
}

// Whatever a row holds, its list-file line has four fields and is one line.
TEST(PageFields, HostileRowsStayOneLineOfFourFields) {
  const std::vector<ItemListRow> rows = {
      {"t||x\r\nforged||1||2||3", "1||2", "http://a/item.htm?id=1||x", "1\r\n2"},
      {"|", "", "http://b/", "9"},
  };
  const ParsedListFile parsed = parseListFile(listFileText(rows));
  ASSERT_EQ(parsed.rows.size(), 2U);
  EXPECT_EQ(parsed.skippedLines, 0);
  EXPECT_EQ(parsed.rows[0].title, "t｜｜x  forged｜｜1｜｜2｜｜3"_gbk);
  EXPECT_EQ(parsed.rows[0].price, "1｜｜2"_gbk);
  EXPECT_EQ(parsed.rows[0].itemUrl, "http://a/item.htm?id=1%7C%7Cx");
  EXPECT_EQ(parsed.rows[0].itemId, "1  2");
  EXPECT_EQ(parsed.rows[1].title, "｜"_gbk);
}

}  // namespace
}  // namespace lanshan
