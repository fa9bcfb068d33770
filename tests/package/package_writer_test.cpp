// The data package's layouts: headers, field order, quoting, and rows that
// always read back into their layout's fields, whatever a page held.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "package/package_writer.h"
#include "support/csv_reader.h"
#include "support/scratch_folder.h"
#include "text/gbk_literal.h"
#include "text/markers.h"
#include "text/path_text.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;
using testing::readCsv;

constexpr const char* kTmallHost = "detail.tmall.com";

ItemRecord ordinaryItem() {
  // The byte-for-byte row below is written out from these values, so a change here needs the same
  // change there. Fields not set here, such as outer_id, keep the record's defaults and show up in
  // that row too.
  ItemRecord r;
  r.num_id = "521000000007";
  r.title = "白云 夏季修身外套 男装"_gbk;
  r.cid = "50010850";
  r.location_state = "浙江"_gbk;
  r.location_city = "杭州"_gbk;
  r.price = "297.90";
  r.num = "120";
  // Two combinations of 60 pieces each, which add up to the 120 in num.
  r.skuProps = "297.90:60::1627207:28341;20509:28314;297.90:60::1627207:28340;20509:28314;";
  r.cateProps = "1627207:28341;1627207:28340;20509:28314;20000:3275069;";
  r.propAlias = "1627207:28341:天蓝"_gbk;
  r.inputPids = "20000";
  r.inputValues = "白云"_gbk;
  r.picture = "a1b2:1:0:|;c3d4:2:0:1627207:28341|;";
  r.description = "<p>好看</p>"_gbk;
  r.wireless_desc = "<wapDesc></wapDesc>";
  r.subtitle = "包邮"_gbk;
  r.input_custom_cpv = "";
  r.foodparame = "";
  return r;
}

// The row as the file holds it: markers turned into quotes, parsed back.
std::vector<std::string> fieldsOf(const ItemRecord& record, PackageFormat format) {
  // A marker left inside a value would turn into a stray quote here and upset the parse, so the
  // replacement also tests that the writer disarmed the markers it found in values.
  const Text row = replaceAll(packageRow(record, format, kTmallHost), kQuoteMarker, "\"");
  const auto rows = readCsv(row);
  EXPECT_TRUE(rows.has_value()) << row;
  // A row that does not parse, or that splits into several records, comes back as no fields. A
  // caller that asserts the field count first then stops before it indexes a column.
  if (!rows || rows->size() != 1) return {};
  return rows->front();
}

TEST(PackageHeader, LayoutsHaveTheirLinesAndNames) {
  const auto ta5 = readCsv(packageHeader(PackageFormat::TA5));
  ASSERT_TRUE(ta5.has_value());
  ASSERT_EQ(ta5->size(), 3U);
  // The version line is two fields shorter than the two lines below it, so the header's three
  // lines do not share one width.
  EXPECT_EQ((*ta5)[0].size(), 48U);
  EXPECT_EQ((*ta5)[0][0], "version 1.00");
  EXPECT_EQ((*ta5)[1].size(), 50U);
  EXPECT_EQ((*ta5)[1][43], "foodparame");
  EXPECT_EQ((*ta5)[2].size(), 50U);
  EXPECT_EQ((*ta5)[2][49], "自定义属性值"_gbk);

  const auto ta4 = readCsv(packageHeader(PackageFormat::TA4));
  ASSERT_TRUE(ta4.has_value());
  ASSERT_EQ(ta4->size(), 1U);
  ASSERT_EQ((*ta4)[0].size(), 46U);
  // The space at the end belongs to the column name and is compared with it.
  EXPECT_EQ((*ta4)[0][45], "宝贝链接 "_gbk);
}

TEST(PackageRow, Ta5RowIsByteForByteTheLayout) {
  // This is the row before its markers become quotes: a quoted empty field is "|*||*|", an
  // unquoted empty one is nothing between two commas, and the row ends in CR LF. The suffix after
  // the last piece applies to the whole joined literal, so all of it is GBK.
  const Text expected =
      "|*|白云 夏季修身外套 男装|*|,50010850,|*||*|,1,|*|浙江|*|,|*|杭州|*|,1,297.90,0,120,7,0,,,,0,0,1,0,|*||*|,"
      "|*|<p>好看</p>|*|,|*|1627207:28341;1627207:28340;20509:28314;20000:3275069;|*|,0,0,|*||*|,200,,0,"
      "|*|a1b2:1:0:|;c3d4:2:0:1627207:28341|;|*|,|*||*|,"
      "|*|297.90:60::1627207:28341;20509:28314;297.90:60::1627207:28340;20509:28314;|*|,|*|20000|*|,|*|白云|*|,"
      "|*||*|,|*|1627207:28341:天蓝|*|,0,521000000007,0,2,,1,0,0,,|*||*|,,,|*|<wapDesc></wapDesc>|*|,|*|包邮|*|,"
      "|*||*|\r\n"_gbk;
  EXPECT_EQ(packageRow(ordinaryItem(), PackageFormat::TA5, kTmallHost), expected);
}

TEST(PackageRow, FieldsLandInTheirColumns) {
  const auto ta5 = fieldsOf(ordinaryItem(), PackageFormat::TA5);
  ASSERT_EQ(ta5.size(), 50U);
  EXPECT_EQ(ta5[0], ordinaryItem().title);
  EXPECT_EQ(ta5[30], ordinaryItem().skuProps);
  EXPECT_EQ(ta5[34], ordinaryItem().propAlias);  // no ";" added in 5.x
  EXPECT_EQ(ta5[36], "521000000007");
  EXPECT_EQ(ta5[47], "<wapDesc></wapDesc>");

  const auto ta4 = fieldsOf(ordinaryItem(), PackageFormat::TA4);
  ASSERT_EQ(ta4.size(), 46U);
  // Up to the price both layouts agree on these columns; further on the same field sits at
  // different indexes, as the alias does at 34 and 41.
  EXPECT_EQ(ta4[6], "1");
  EXPECT_EQ(ta4[41], ordinaryItem().propAlias + ";");
  // 4.x carries the item id twice and then once more inside the link, whose host is the one passed
  // to packageRow.
  EXPECT_EQ(ta4[43], "521000000007");
  EXPECT_EQ(ta4[44], "521000000007");
  EXPECT_EQ(ta4[45], "http://detail.tmall.com/item.htm?id=521000000007&");
}

TEST(PackageRow, AnAliasEndingInASemicolonGetsASecondOneIn4x) {
  ItemRecord r = ordinaryItem();
  r.propAlias = "1627207:28341:a;";
  // The semicolon is appended without a look at how the alias ends, so "a;" becomes "a;;" rather
  // than staying as it is.
  EXPECT_EQ(fieldsOf(r, PackageFormat::TA4)[41], "1627207:28341:a;;");
  EXPECT_EQ(fieldsOf(r, PackageFormat::TA5)[34], "1627207:28341:a;");
}

// Values a page can carry that must neither shift a field nor end a row.
TEST(PackageRow, EveryRowReadsBackIntoItsFieldsWhateverThePageHeld) {
  struct Case {
    const char* what;
    // A pointer to member lets one table aim at different fields of the record; the loop sets the
    // value through record.*field.
    Text ItemRecord::*field;
    Text value;
    int ta5Column;
    int ta4Column;  // -1: not in 4.x
  };
  // Each case puts one awkward value into an otherwise ordinary record, so a shifted column can be
  // traced to that value. In the alias with the bar trail byte, the raw bytes hold something that
  // looks like a marker, yet the value must come back unchanged because that bar is half of a
  // character.
  const std::vector<Case> cases = {
      {"sales-property picture map in the SKU script", &ItemRecord::skuProps,
       "99.00:5::1627207:1611533979;\":[\"//img.alicdn.com/a.jpg\"],\";", 30, 37},
      {"comma in the price", &ItemRecord::price, "1,299.00", 7, 7},
      {"line break in the stock", &ItemRecord::num, "12\r\n3", 9, 9},
      {"quote in the category id", &ItemRecord::cid, "500\"1", 1, 1},
      {"comma in the food fields", &ItemRecord::foodparame, "a,b", 43, -1},
      {"doubled quotes in the title", &ItemRecord::title, "7\"\"寸 \"\"平板\"\""_gbk, 0, 0},
      {"lone and tripled quotes in the description", &ItemRecord::description, "a\"b\"\"\"c", 20, 24},
      {"comma and CR LF in the description", &ItemRecord::description, "<p>a,b</p>\r\n<p>c</p>", 20, 24},
      {"a quote marker inside a value", &ItemRecord::subtitle, "x|*|y|*|*|z", 48, -1},
      {"a quote marker in an unquoted field", &ItemRecord::cid, "500|*|1", 1, 1},
      {"a quote marker opening an unquoted field", &ItemRecord::price, "|*|9.90", 7, 7},
      {"a quote pair where the producer doubles none", &ItemRecord::skuProps, "a\"\"b", 30, 37},
      {"a value ending as a marker begins", &ItemRecord::inputValues, "x|*", 32, 39},
      {"characters whose trail byte is a bar", &ItemRecord::propAlias, "1627207:28341:質*|感灰|"_gbk, 34, -1},
      {"a cut character at the end", &ItemRecord::subtitle, "包邮\xB0"_gbk, 48, -1},
      {"a lead byte before a quote", &ItemRecord::outer_id, "a\xD9\"b", 33, 40},
  };
  for (const Case& c : cases) {
    for (const PackageFormat format : {PackageFormat::TA5, PackageFormat::TA4}) {
      const int column = format == PackageFormat::TA5 ? c.ta5Column : c.ta4Column;
      ItemRecord record = ordinaryItem();
      record.*c.field = c.value;
      const auto fields = fieldsOf(record, format);
      // The count is checked before the column is skipped, so a field that 4.x lacks is still
      // shown not to disturb a 4.x row.
      ASSERT_EQ(fields.size(), format == PackageFormat::TA5 ? 50U : 46U) << c.what;
      if (column < 0) continue;
      // The expected text is derived from the value by the writer's rules. Markers are replaced
      // twice because two can share a bar: a pass that moves on after each match turns "|*|*|"
      // into "|＊|*|", and the second pass makes it "|＊|＊|".
      Text expected = c.value;
      // A pair of quotes stands for one quote in the producers' values.
      if (c.field == &ItemRecord::title) expected = replaceAll(expected, "\"\"", "\"");
      // The quote-marker rule: a marker inside a value, or a "|*" ending it, takes a wide star.
      expected = replaceAll(replaceAll(expected, "|*|", "|＊|"_gbk), "|*|", "|＊|"_gbk);
      // Without this rule "x|*" followed by the closing marker would give "x|*|*|", where the
      // first marker found starts inside the value. Only the star is swapped, so the bar stays:
      // "x|＊".
      if (expected.ends_with("|*")) expected = expected.substr(0, expected.size() - 1) + "＊"_gbk;
      // A byte that cannot start a whole character is written as "?".
      if (c.value.ends_with("\xB0")) expected = "包邮?"_gbk;
      // A quote cannot be the second byte of a GBK character, so the lead byte alone becomes "?"
      // and the quote survives as a quote.
      if (c.value == "a\xD9\"b") expected = "a?\"b";
      // Of the three quotes in a row the first two count as one and the third stands alone, which
      // leaves two.
      if (c.field == &ItemRecord::description && c.value == "a\"b\"\"\"c") expected = "a\"b\"\"c";
      EXPECT_EQ(fields[static_cast<std::size_t>(column)], expected) << c.what;
    }
  }
}

// Random values of hostile pieces in every field of both layouts: each reads
// back exactly, a quote pair counting as one quote only in the fields whose
// producers double their quotes.
TEST(PackageRow, RandomHostileValuesReadBackExactly) {
  struct Column {
    Text ItemRecord::*field;
    int ta5;
    int ta4;  // -1: not in 4.x as it is
    bool doubled;
  };
  // propAlias has no 4.x column here because 4.x adds a semicolon to it, so it would not read back
  // as the bare value.
  const Column columns[] = {
      {&ItemRecord::title, 0, 0, true},           {&ItemRecord::cid, 1, 1, false},
      {&ItemRecord::location_state, 4, 4, false}, {&ItemRecord::location_city, 5, 5, false},
      {&ItemRecord::price, 7, 7, false},          {&ItemRecord::num, 9, 9, false},
      {&ItemRecord::valid_thru, 10, 10, false},   {&ItemRecord::post_fee, 12, 12, false},
      {&ItemRecord::list_time, 19, 22, false},    {&ItemRecord::description, 20, 24, true},
      {&ItemRecord::cateProps, 21, 26, false},    {&ItemRecord::modified, 24, 31, false},
      {&ItemRecord::picture, 28, 35, false},      {&ItemRecord::skuProps, 30, 37, false},
      {&ItemRecord::inputPids, 31, 38, false},    {&ItemRecord::inputValues, 32, 39, false},
      {&ItemRecord::outer_id, 33, 40, false},     {&ItemRecord::propAlias, 34, -1, false},
      {&ItemRecord::foodparame, 43, -1, false},   {&ItemRecord::features, 44, -1, false},
      {&ItemRecord::item_weight, 46, -1, false},  {&ItemRecord::wireless_desc, 47, -1, true},
      {&ItemRecord::subtitle, 48, -1, false},     {&ItemRecord::input_custom_cpv, 49, -1, false},
  };
  // Pieces such as "|*" and "|" can join into a marker, and single quotes into pairs. The
  // multi-byte pieces are whole GBK characters, so no cut lead byte arises and the "?" rule is not
  // needed in the expected text.
  const Text pieces[] = {"a",   ",",  "\"", "\"\"", "\r\n", "|*|", "|",      "*",       "|*",
                         ";",   " ",  "質"_gbk, "淺"_gbk, "渵"_gbk, "中"_gbk, "\xB0\x41", "|＊|"_gbk};
  // The seed is fixed and the standard defines this generator's output, so a failing round comes
  // back on each run.
  std::mt19937 random(11);
  for (int round = 0; round < 500; ++round) {
    ItemRecord record = ordinaryItem();
    for (const Column& c : columns) {
      Text value;
      // A value takes 0 to 6 pieces, so empty fields are tried as well.
      for (unsigned n = random() % 7; n > 0; --n) value += pieces[random() % std::size(pieces)];
      record.*c.field = value;
    }
    if (record.title.empty()) record.title = "t";  // a record without title has no row
    for (const PackageFormat format : {PackageFormat::TA5, PackageFormat::TA4}) {
      const auto fields = fieldsOf(record, format);
      ASSERT_EQ(fields.size(), format == PackageFormat::TA5 ? 50U : 46U) << record.title;
      for (const Column& c : columns) {
        const int column = format == PackageFormat::TA5 ? c.ta5 : c.ta4;
        if (column < 0) continue;
        // The same rules as in the table above, but the marker replacement repeats until a search
        // finds none, since random pieces can chain markers over shared bars.
        Text expected = record.*c.field;
        if (c.doubled) expected = replaceAll(expected, "\"\"", "\"");
        while (findText(expected, kQuoteMarker, 1, false) > 0) expected = replaceAll(expected, "|*|", "|＊|"_gbk);
        // A "|*" that ends the value as characters (its bar no trail byte).
        if (expected.ends_with("|*") && findLast(expected, "|*", false) == static_cast<long>(expected.size()) - 1) {
          // The search counts positions from one: in "x|*", three bytes long, the last "|*" is at
          // 2, which is size minus one. A value ending in 質 and a star passes the byte test but
          // not this one, so its star stays narrow.
          expected = expected.substr(0, expected.size() - 1) + "＊"_gbk;
        }
        ASSERT_EQ(fields[static_cast<std::size_t>(column)], expected) << record.*c.field << " in " << column;
      }
    }
  }
}

// Rows handed over in pieces, as a run's journal gives them.
PackageRowSource piecesOf(std::vector<Text> pieces) {
  // The source owns its pieces, so it can outlive the call that made it. It stops at the first
  // piece the visitor refuses and reports false; with no pieces it succeeds at once.
  return [pieces = std::move(pieces)](const auto& each, std::string&) {
    for (const Text& piece : pieces) {
      if (!each(piece)) return false;
    }
    return true;
  };
}

Bytes fileBytes(const fs::path& path) {
  // Binary mode keeps CR LF as written on Windows, so the bytes can be compared exactly.
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(PackageFile, HeaderThenRowsWithQuotes) {
  testing::ScratchFolder home("package-rows");
  const Text row = packageRow(ordinaryItem(), PackageFormat::TA5, kTmallHost);
  ASSERT_TRUE(writePackageRows(home.path() / "p.csv", PackageFormat::TA5, piecesOf({row, row})).ok);
  const Bytes bytes = fileBytes(home.path() / "p.csv");
  EXPECT_EQ(bytes.rfind("version 1.00,", 0), 0U);
  EXPECT_EQ(bytes.find(kQuoteMarker), Bytes::npos);
  const auto rows = readCsv(bytes);
  ASSERT_TRUE(rows.has_value());
  // Three header lines and the row given twice. The width check below starts at index 1 because
  // the version line has only 48 fields.
  ASSERT_EQ(rows->size(), 5U);
  for (std::size_t i = 1; i < rows->size(); ++i) EXPECT_EQ((*rows)[i].size(), 50U);
  // No rows is not a failure: the file then holds just the header.
  ASSERT_TRUE(writePackageRows(home.path() / "empty.csv", PackageFormat::TA4, piecesOf({})).ok);
  EXPECT_EQ(fileBytes(home.path() / "empty.csv"), packageHeader(PackageFormat::TA4));
}

TEST(PackageFile, IsWrittenWholeBesideItsPictureFolder) {
  testing::ScratchFolder home("package-file");
  const fs::path csv = home.path() / "out" / "my.items.csv";
  // The folder is made first because the writer fails when the parent folder is missing, as the
  // check further down shows.
  fs::create_directories(csv.parent_path());
  const Text row = packageRow(ordinaryItem(), PackageFormat::TA4, kTmallHost);
  ASSERT_TRUE(writePackageRows(csv, PackageFormat::TA4, piecesOf({row})).ok);
  const Bytes bytes = fileBytes(csv);
  EXPECT_EQ(bytes, packageHeader(PackageFormat::TA4) + replaceAll(row, kQuoteMarker, "\""));
  // The file must not open with a UTF-8 byte order mark, as its text is GBK.
  EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");

  // A folder that is not there: the write fails and says so.
  EXPECT_FALSE(writePackageRows(home.path() / "missing" / "x.csv", PackageFormat::TA4, piecesOf({row})).ok);
  // Rows that cannot all be had: nothing is written.
  const PackageRowSource broken = [&row](const auto& each, std::string& error) {
    each(row);
    error = "the journal could not be read";
    return false;
  };
  EXPECT_FALSE(writePackageRows(home.path() / "broken.csv", PackageFormat::TA4, broken).ok);
  EXPECT_FALSE(fs::exists(home.path() / "broken.csv"));
}

TEST(PackagePaths, NameIsTheFileNameUpToItsLastDot) {
  struct Case {
    const char* path;
    const char* root;
    const char* name;
  };
  // In "/out.d/noextension" the only dot is in the folder's name, which must not count, so the
  // package name is empty.
  for (const Case& c : std::vector<Case>{
           {"/out/my.items.csv", "/out", "my.items"},
           {"/home/u/Desktop/蓝杉生成数据包/csv1459386307.csv", "/home/u/Desktop/蓝杉生成数据包", "csv1459386307"},
           {"/out.d/noextension", "/out.d", ""},
           {"/out/数据包 一.csv", "/out", "数据包 一"},  // the picture folder keeps the name's characters
       }) {
    // The paths are UTF-8 text here, read as such on every system.
    const DataPackage package = derivePackagePaths(pathFromUtf8(c.path));
    EXPECT_EQ(package.rootFolder, pathFromUtf8(c.root)) << c.path;
    EXPECT_EQ(package.packageName, c.name) << c.path;
    // With an empty name the join leaves a trailing separator, and path comparison tells "/out.d/"
    // from "/out.d".
    EXPECT_EQ(package.pictureFolder, pathFromUtf8(c.root) / pathFromUtf8(c.name)) << c.path;
  }
}

TEST(PackagePaths, DefaultPathIsOnTheDesktopNamedByUnixSeconds) {
  testing::ScratchFolder desktop("package-desktop");
  // 09:05:07.250 at eight hours ahead of UTC is 01:05:07.250 UTC; the file name counts whole
  // seconds, so the 250 milliseconds drop out.
  const FixedClock clock(instantOf(2016, 3, 31, 9, 5, 7, 250, 8 * 3600));
  const fs::path path = defaultCsvPath(clock, desktop.path());
  EXPECT_EQ(path, desktop.path() / pathFromUtf8("蓝杉生成数据包") / "csv1459386307.csv");
  // Asking for the default path is also expected to leave its folder in place, ready for the
  // writer, which needs an existing parent.
  EXPECT_TRUE(fs::is_directory(path.parent_path()));
}

}  // namespace
}  // namespace lanshan
