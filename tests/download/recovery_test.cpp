// Writing a killed run's journal as its package: row by row, the package
// comes out as the package-wide passes over the whole text would make it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "package/copy_history.h"
#include "run/recovery.h"
#include "steps/steps.h"
#include "package/package_writer.h"
#include "support/file_bytes.h"
#include "support/scratch_folder.h"
#include "text/gbk_literal.h"
#include "text/markers.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;


// The whole-text passes, as a finished run would apply them.
Text wholeTextPasses(Text text, const LiveOptions& live) {
  if (live.stripPromoTables && containsNoCase(text, "TABLE")) text = removePromoTables(text);
  if (live.hyperlinkMode != HyperlinkMode::Keep && containsNoCase(text, "href")) text = applyHyperlinkMode(text, live);
  return text;
}

TEST(Recovery, RowByRowIsTheWholeTextPasses) {
  // A link inside a promotion table, a link of its own, and a row with neither.
  const Text rows[] = {
      "|*|<p>a</p><TABLE><tr><td><a href=\"\"http://promo\"\">t</a></td></tr></TABLE>|*|,1\r\n",
      "|*|<a href=\"\"http://shop\"\">b</a>|*|,2\r\n",
      "|*|plain|*|,3\r\n",
  };
  struct Case {
    const char* name;
    bool stripTables;
    HyperlinkMode links;
    std::size_t rowCount;  // of the rows above, from the first
  };
  const Case cases[] = {
      {"nothing to do", false, HyperlinkMode::Keep, 3},
      {"tables only", true, HyperlinkMode::Keep, 3},
      {"links only", false, HyperlinkMode::Remove, 3},
      {"both", true, HyperlinkMode::Replace, 3},
      {"the only link is in a table", true, HyperlinkMode::Remove, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchFolder home("recovery");
    const fs::path csv = home / "p.csv";
    Text whole;
    {
      RunJournal journal;
      ASSERT_TRUE(journal.open(csv, PackageFormat::TA5).ok);
      for (std::size_t i = 0; i < c.rowCount; ++i) {
        ASSERT_TRUE(journal.append(rows[i]));
        whole += rows[i];
      }
    }  // left as a killed run leaves it
    LiveOptions live;
    live.stripPromoTables = c.stripTables;
    live.hyperlinkMode = c.links;
    live.hyperlinkReplacement = "http://mine";

    const Recovery recovery = recoverJournal(home.path(), RunJournal::pathFor(csv), {}, live);
    ASSERT_TRUE(recovery.written) << recovery.error;
    EXPECT_EQ(recovery.rows, static_cast<int>(c.rowCount));
    EXPECT_EQ(recovery.csvPath, csv);
    // The file: the header, then the rows with their markers turned into quotes.
    EXPECT_EQ(testing::fileBytes(csv), packageHeader(PackageFormat::TA5) +
                                 replaceAll(wholeTextPasses(whole, live), kQuoteMarker, "\""));
    EXPECT_FALSE(fs::exists(RunJournal::pathFor(csv)));
  }
}

TEST(Recovery, WrittenRowsGoIntoTheCopyHistory) {
  ItemRecord first;
  first.num_id = "600001";
  first.title = "新款\"\"连衣裙\"\""_gbk;
  first.price = "19.90";
  ItemRecord second = first;
  second.num_id = "600002";
  for (const PackageFormat format : {PackageFormat::TA4, PackageFormat::TA5}) {
    for (const bool damaged : {false, true}) {
      SCOPED_TRACE(std::string(format == PackageFormat::TA4 ? "4.x" : "5.x") + (damaged ? " damaged" : ""));
      testing::ScratchFolder home("recovery-history");
      if (damaged) std::ofstream(copyHistoryPath(home.path()), std::ios::binary) << std::string(4096, 'x');
      const fs::path csv = home / "p.csv";
      {
        RunJournal journal;
        ASSERT_TRUE(journal.open(csv, format).ok);
        ASSERT_TRUE(journal.append(packageRow(first, format, "detail.tmall.com")));
        ASSERT_TRUE(journal.append(packageRow(second, format, "detail.tmall.com")));
      }
      const Recovery recovery = recoverJournal(home.path(), RunJournal::pathFor(csv), {}, LiveOptions{});
      ASSERT_TRUE(recovery.written) << recovery.error;
      EXPECT_EQ(recovery.historyError.empty(), !damaged) << recovery.historyError;
      if (damaged) continue;
      const CopyListing listing = listCopies(copyHistoryPath(home.path()), 0);
      ASSERT_EQ(listing.records.size(), 2u);
      EXPECT_EQ(listing.records[0].itemId, "600001");
      EXPECT_EQ(listing.records[1].itemId, "600002");
      EXPECT_EQ(listing.records[0].title, "新款\"连衣裙\""_gbk);
      EXPECT_EQ(listing.records[0].price, "19.90");
      EXPECT_EQ(listing.records[0].packagePath, csv);
      EXPECT_GT(listing.records[0].copiedAt, 0);
    }
  }
}

}  // namespace
}  // namespace lanshan
