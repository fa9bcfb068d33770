// A whole run over items of every kind, checked against what the local
// marketplace knows: mapped properties, combinations, pictures with the
// served bytes, descriptions that point at local files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "media.h"
#include "options/download_options.h"
#include "run/run_controller.h"
#include "run/worker_context.h"
#include "sandbox.h"
#include "steps/picture_names.h"
#include "support/csv_reader.h"
#include "support/file_address.h"
#include "support/file_bytes.h"
#include "support/scratch_folder.h"
#include "text/charset.h"
#include "text/gbk_literal.h"
#include "text/markers.h"
#include "whole_download.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(PackageTruth, EveryKindOfItemLandsAsTheMarketplaceHasIt) {
  testing::ScratchFolder home("package-truth");
  sandbox::Sandbox market(sandbox::SandboxOptions{home.path(), 3, 2, 12});
  ASSERT_TRUE(market.start());
  const sandbox::Corpus& corpus = market.corpus();

  // Taobao and Tmall items (food, placeholder and missing description
  // pictures among them: indexes 4, 3 and 5) and a category only the
  // maker's archive knows.
  std::vector<sandbox::Item> items;
  for (int i = 0; i < 6; ++i) items.push_back(corpus.item(0, i));
  for (int i = 0; i < 4; ++i) items.push_back(corpus.item(1, i));
  items.push_back(corpus.dictionaryItem(sandbox::DictionarySource::Archive));
  ASSERT_TRUE(items[4].food);
  ASSERT_TRUE(items[6].tmall);

  ItemList list;
  std::vector<ItemListRow> rows;
  for (const auto& item : items) rows.push_back({item.title, item.price, item.address, item.id});
  list.replaceRows(rows);
  const fs::path csv = home.path() / "out" / "truth.csv";
  DownloadOptions held;
  held.pictureFailureMode = PictureFailureMode::RetryThenDelete;
  ASSERT_TRUE(testing::downloadWhole(home.path(), list, csv, held));

  const auto parsed = testing::readCsv(testing::fileBytes(csv));
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->size(), 3 + items.size());
  std::map<std::string, testing::CsvRow> byId;
  for (std::size_t i = 3; i < parsed->size(); ++i) {
    ASSERT_EQ((*parsed)[i].size(), 50U);
    byId[(*parsed)[i][36]] = (*parsed)[i];
  }
  const fs::path pictures = home.path() / "out" / "truth";

  for (const sandbox::Item& item : items) {
    SCOPED_TRACE(item.id);
    ASSERT_TRUE(byId.count(item.id));
    const testing::CsvRow& row = byId[item.id];
    const std::string& cateProps = row[21];
    const std::string& picture = row[28];
    const std::string& description = row[20];

    // Standard sales values stand in the properties as their pid:vid pieces.
    for (const sandbox::SalesValue& v : item.salesValues) {
      if (v.standard) { EXPECT_NE(cateProps.find(v.pid + ":" + v.vid + ";"), std::string::npos) << v.pid; }
    }
    // Every combination with its price and stock.
    for (const sandbox::SkuCombination& s : item.skus) {
      EXPECT_NE(row[30].find(s.price + ":" + std::to_string(s.stock) + "::"), std::string::npos) << s.key;
    }
    if (item.food) { EXPECT_FALSE(row[43].empty()); }
    if (item.cid == corpus.dictionaryItem(sandbox::DictionarySource::Archive).cid) { EXPECT_FALSE(cateProps.empty()); }

    // Main pictures first, in page order, each file holding the served bytes.
    const auto names = testing::pictureNamesOf(picture);
    ASSERT_GE(names.size(), item.pictures.size());
    for (std::size_t k = 0; k < item.pictures.size(); ++k) {
      EXPECT_EQ(testing::fileBytes(pictures / (names[k] + ".tbi")), sandbox::pictureBytes(item.pictures[k])) << k;
    }
    for (const std::string& name : names) EXPECT_TRUE(fs::exists(pictures / (name + ".tbi"))) << name;

    // Description pictures are local files; failed ones are gone from the text.
    EXPECT_EQ(description.find("alicdn.com"), std::string::npos);
    for (const fs::path& file : testing::localFilesOf(description)) {
      EXPECT_TRUE(fs::is_regular_file(file)) << file;
      EXPECT_TRUE(isInsideFolder(file, pictures)) << file;
    }
  }
}

}  // namespace
}  // namespace lanshan
