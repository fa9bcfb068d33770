/*
 * Checks the saved form of the item list: rows turned into text, files parsed back into rows, and
 * the import that replaces the list's content. A file line holds title, id, price and address
 * parted by double bars, while ItemListRow keeps title, price, address and id, so expected values
 * change order between the two forms. The parsing tests work on bytes alone; the tests that touch
 * the disk use the fixture's scratch folder.
 */
#include "itemlist/list_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fakes.h"
#include "support/scratch_folder.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;

using testing::kDress;

// GoogleTest builds a new fixture object for each test, so files written by one test are not left
// in the folder object of the next.
class ListFileTest : public ::testing::Test {
 protected:
  // Binary mode keeps CR LF as it stands in the file, so the comparison covers the real line ends.
  Bytes readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void writeFile(const fs::path& p, const Bytes& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
  }

  testing::ScratchFolder dir_{"listfile"};
};

TEST(ListFileText, FieldsInFileOrderAndBlanksTrimmedAtTheEndsOnly) {
  const std::vector<ItemListRow> rows = {
      {"  " + kDress + " A", "12.50", "http://item.taobao.com/item.htm?id=7", "7"},
      {"b", "", "http://x/item.htm?id=8", "8 "},
  };
  // The first title loses its leading blanks, but the blank after the 8 stays because it lies
  // inside the line. An empty price leaves four bars in a row.
  EXPECT_EQ(listFileText(rows), kDress + " A||7||12.50||http://item.taobao.com/item.htm?id=7\r\n"
                                         "b||8 ||||http://x/item.htm?id=8\r\n");
  EXPECT_EQ(listFileText({}), "");
}

// The row without an address is written with nothing after its last separator. Reading finds three
// fields there and skips the line, so five rows go out and four come back.
TEST_F(ListFileTest, RoundTripKeepsRowsWhoseAddressIsNotEmpty) {
  const std::vector<ItemListRow> rows = {
      {kDress, "99.00", "http://item.taobao.com/item.htm?id=1", "1"},
      {"", "5", "http://item.taobao.com/item.htm?id=2", "2"},       // empty title survives
      {"single", "", "http://item.taobao.com/item.htm?id=3", "3"},  // empty price survives
      {"no address", "1", "", "4"},                                 // three fields: dropped
      {"same", "1", "http://item.taobao.com/item.htm?id=1", "1"},
  };
  const fs::path file = dir_ / "list.txt";
  ASSERT_TRUE(writeListFile(file, rows));

  ItemList list;
  testing::CountRecorder counts;
  list.setObserver(&counts);
  list.addListRow("old", "", "", "");  // an import replaces the list
  const ListImport result = importListFile(file, list);
  list.setObserver(nullptr);

  EXPECT_TRUE(result.opened);
  EXPECT_EQ(result.encoding, ListFileEncoding::Gbk);
  EXPECT_EQ(result.skippedLines, 1);
  std::vector<ItemListRow> expected = rows;
  // Index 3 is the row without an address, the one the import drops.
  expected.erase(expected.begin() + 3);
  EXPECT_EQ(list.rows(), expected);
  // The whole import tells the count once, with the final number.
  EXPECT_EQ(counts.counts, (std::vector<int>{4}));
}

TEST(ParseListFile, LineEndsAndBrokenLines) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<Text> ids;
    int skipped;
  };
  // A line must split into exactly four fields. A lone CR ends no line, so that text stays one
  // line of seven fields and is skipped whole. The NUL case gives its length, 10 + 1 + 10 = 21,
  // because a plain literal would stop at the NUL. The literal with character 26 is split because
  // the following b would be read as another hex digit.
  const Case cases[] = {
      {"CR LF", "a||1||p||u\r\nb||2||p||u\r\n", {"1", "2"}, 0},
      {"LF only, no final line end", "a||1||p||u\nb||2||p||u", {"1", "2"}, 0},
      {"CR alone stays in the field", "a||1||p||u\rb||2||p||u\n", {}, 1},
      {"NUL ends a line", Bytes("a||1||p||u\0b||2||p||u", 21), {"1", "2"}, 0},
      {"character 26 ends a line", "a||1||p||u\x1A" "b||2||p||u\r\n", {"1", "2"}, 0},
      {"field holding || breaks its line", "a||b||1||p||u\r\nc||3||p||u\r\n", {"3"}, 1},
      {"empty lines are not counted as broken", "\r\n\r\na||1||p||u\r\n\r\n", {"1"}, 0},
      {"a line of three fields", "a||1||p||\r\n", {}, 1},
      {"empty file", "", {}, 0},
  };
  for (const Case& c : cases) {
    const ParsedListFile parsed = parseListFile(c.bytes);
    std::vector<Text> ids;
    for (const ItemListRow& r : parsed.rows) {
      ids.push_back(r.itemId);
    }
    EXPECT_EQ(ids, c.ids) << c.name;
    EXPECT_EQ(parsed.skippedLines, c.skipped) << c.name;
  }
}

TEST(ParseListFile, OtherEncodingsAreReadAsTheirOwn) {
  struct Case {
    const char* name;
    Bytes bytes;
    ListFileEncoding encoding;
  };
  // 连衣裙||5||1.00||u in UTF-8, UTF-8 with a mark, UTF-16LE with a mark, GBK.
  const Bytes utf8 = "\xE8\xBF\x9E\xE8\xA1\xA3\xE8\xA3\x99||5||1.00||u\r\n";
  Bytes utf16 = "\xFF\xFE";
  for (unsigned char c : Bytes("\xDE\x8F\x63\x88\xD9\x88")) {  // the three characters, little-endian
    utf16 += static_cast<char>(c);
  }
  // ASCII characters become UTF-16 by adding a zero high byte, which comes second in little-endian
  // order.
  for (char c : Bytes("||5||1.00||u\r\n")) {
    utf16 += c;
    utf16 += '\0';
  }
  // The same row must come out of all four forms, with the title converted to GBK. Only two of
  // them carry a mark, so the other two have to be told apart by their bytes.
  const Case cases[] = {
      {"UTF-8", utf8, ListFileEncoding::Utf8},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + utf8, ListFileEncoding::Utf8},
      {"UTF-16 with mark", utf16, ListFileEncoding::Utf16},
      {"GBK", kDress + "||5||1.00||u\r\n", ListFileEncoding::Gbk},
  };
  for (const Case& c : cases) {
    const ParsedListFile parsed = parseListFile(c.bytes);
    EXPECT_EQ(parsed.encoding, c.encoding) << c.name;
    ASSERT_EQ(parsed.rows.size(), 1U) << c.name;
    EXPECT_EQ(parsed.rows[0], (ItemListRow{kDress, "1.00", "u", "5"})) << c.name;
  }
}

TEST_F(ListFileTest, FailuresLeaveTheListAndReportThemselves) {
  ItemList list;
  list.addListRow("keep", "", "", "1");
  // A file larger than any list is refused unread; sparse, so it costs no disk.
  const fs::path huge = dir_ / "huge.txt";
  { std::ofstream(huge) << "a||1||1.00||u\r\n"; }
  // The file still begins with a valid line, so the refusal can only come from its size.
  fs::resize_file(huge, kLargestListFile + 1);
  const struct {
    fs::path path;
    SettingsFileStatus status;
  } cases[] = {
      {dir_ / "missing.txt", SettingsFileStatus::Missing},
      {dir_.path(), SettingsFileStatus::NotAFile},  // a folder is no list file
      {huge, SettingsFileStatus::TooLarge},
  };
  for (const auto& c : cases) {
    const ListImport result = importListFile(c.path, list);
    EXPECT_FALSE(result.opened) << c.path;
    EXPECT_EQ(result.readStatus, c.status) << c.path;
    EXPECT_FALSE(result.readError.empty()) << c.path;
  }
  // The row added at the start is still there after three failed imports, so the list is not
  // cleared before the file has been read.
  EXPECT_EQ(list.rowCount(), 1);

  // Writing does not create a missing folder, and a folder given as the target fails as well; both
  // are reported by the return value.
  EXPECT_FALSE(writeListFile(dir_ / "no-such-folder" / "list.txt", list.rows()));
  EXPECT_FALSE(writeListFile(dir_.path(), list.rows()));
}

// The old content is longer on purpose: if the file were overwritten without being cut, the old
// tail would follow the new line.
TEST_F(ListFileTest, WritingReplacesAnExistingFile) {
  const fs::path file = dir_ / "list.txt";
  writeFile(file, "old content that is longer than the new one\r\n");
  ASSERT_TRUE(writeListFile(file, {{"t", "1", "u", "2"}}));
  EXPECT_EQ(readFile(file), "t||2||1||u\r\n");
}

}  // namespace
}  // namespace lanshan
