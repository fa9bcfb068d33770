// A fault soak: lanshan-cli downloads a few hundred items while the
// marketplace gives a random share of its answers a fault (stalls, resets,
// truncations, wrong charsets, broken archives, placeholder pictures).
// Items whose every answer or whose dictionary is broken are mixed in.
// Whatever happens to each item, the run ends by its time-outs, every item is
// counted once, the package reads back whole, and every failed item is left
// in the remaining list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "itemlist/list_file.h"
#include "run_cli.h"
#include "sandbox.h"
#include "support/csv_reader.h"
#include "support/file_address.h"
#include "support/scratch_folder.h"
#include "text/charset.h"

namespace lanshan {
namespace {

namespace fs = std::filesystem;

constexpr int kItems = 300;
constexpr int kFaultPercent = 5;

// Column of `name` in the package's field-name row, or -1.
int columnOf(const std::vector<testing::CsvRow>& rows, const std::string& name) {
  for (std::size_t r = 0; r < rows.size() && r < 3; ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (rows[r][c] == name) return static_cast<int>(c);
    }
  }
  return -1;
}

TEST(FaultSoak, EveryItemEndsCountedOnceAndThePackageIsWhole) {
  testing::ScratchFolder home("fault-soak");
  sandbox::Sandbox market(sandbox::SandboxOptions{home.path(), 23, 1, 10});
  ASSERT_TRUE(market.start());
  // Short time-outs, so that a stalled answer costs seconds, not minutes.
  std::ofstream(home / "options" / "services.ini", std::ios::app)
      << "page_timeout_seconds=2\ndownload_timeout_seconds=2\n"
         "second_engine_phase_seconds=1\nsecond_engine_total_seconds=3\n";

  const sandbox::Corpus& corpus = market.corpus();
  std::vector<ItemListRow> rows;
  std::set<std::string> ids;
  std::vector<sandbox::Item> items;
  for (int i = 0; i < kItems; ++i) items.push_back(corpus.item(corpus.largeShop().index, i));
  // Besides the random faults, the items whose every answer or whose
  // category's dictionary is broken, spread over the run.
  std::vector<sandbox::Item> broken;
  for (const sandbox::Fault fault :
       {sandbox::Fault::Stall, sandbox::Fault::Reset, sandbox::Fault::Truncate, sandbox::Fault::WrongCharset}) {
    for (const bool tmall : {false, true}) broken.push_back(corpus.faultItem(fault, tmall));
  }
  for (const sandbox::DictionarySource source :
       {sandbox::DictionarySource::BrokenArchive, sandbox::DictionarySource::HostileArchive,
        sandbox::DictionarySource::BrokenGzip}) {
    broken.push_back(corpus.dictionaryItem(source));
  }
  for (std::size_t k = 0; k < broken.size(); ++k) {
    items.insert(items.begin() + static_cast<long>((k + 1) * items.size() / (broken.size() + 1)), broken[k]);
  }
  for (const sandbox::Item& item : items) {
    rows.push_back({item.title, item.price, item.address, item.id});
    ids.insert(item.id);
  }
  ASSERT_EQ(ids.size(), items.size());
  const fs::path list = home / "list.txt";
  ASSERT_TRUE(writeListFile(list, rows));

  market.setRandomFaultPercent(kFaultPercent);
  const fs::path csv = home / "out" / "soak.csv";
  const fs::path remaining = home / "again.txt";
  const testing::CliRun run = testing::runCli({"--home", home.path().string(), "download", list.string(), "--csv",
                                               csv.string(), "--remaining", remaining.string()},
                                              home.path());
  market.setRandomFaultPercent(0);
  const std::map<std::string, long> drawn = market.randomFaultsDrawn();
  for (const auto& [kind, count] : drawn) std::cout << "[ soak ] " << kind << " " << count << "\n";

  // The common faults were all met (each is drawn some thirty times; wrong
  // charsets and broken archives are certain through the broken items).
  for (const char* kind : {"stall", "reset", "truncate", "latency", "placeholder"}) {
    EXPECT_GT(drawn.count(kind) != 0 ? drawn.at(kind) : 0, 0) << kind;
  }

  // Exit 0 (all made it) or 3 (some failed), never a crash or an outright failure.
  ASSERT_TRUE(run.status == 0 || run.status == 3) << run.status << "\n"
                                                  << run.err.substr(run.err.size() > 4000 ? run.err.size() - 4000 : 0);
  int total = -1, succeeded = -1, failed = -1;
  char packageWord[16] = {};
  ASSERT_EQ(
      std::sscanf(run.out.c_str(), "total %d succeeded %d failed %d %15s", &total, &succeeded, &failed, packageWord), 4)
      << run.out;
  std::cout << "[ soak ] succeeded " << succeeded << " failed " << failed << "\n";
  EXPECT_EQ(total, static_cast<int>(items.size()));
  EXPECT_EQ(succeeded + failed, total);
  EXPECT_EQ(run.status == 0, failed == 0);

  // The package reads back into whole rows of its layout.
  const auto package = testing::readCsv(testing::slurp(csv));
  ASSERT_TRUE(package) << "the package is not well-formed CSV";
  ASSERT_EQ(package->size(), 3U + static_cast<std::size_t>(succeeded));
  const int idColumn = columnOf(*package, "num_id");
  const int pictureColumn = columnOf(*package, "picture");
  const int descriptionColumn = columnOf(*package, "description");
  ASSERT_GE(idColumn, 0);
  ASSERT_GE(pictureColumn, 0);
  ASSERT_GE(descriptionColumn, 0);
  const fs::path pictureFolder = csv.parent_path() / csv.stem();
  std::set<std::string> written;
  for (std::size_t r = 3; r < package->size(); ++r) {
    const testing::CsvRow& row = (*package)[r];
    ASSERT_EQ(row.size(), 50U) << "row " << r;
    EXPECT_TRUE(ids.count(row[idColumn]) != 0) << row[idColumn];
    EXPECT_TRUE(written.insert(row[idColumn]).second) << "twice: " << row[idColumn];
    // Every listed picture has its file, and every local description file is there.
    const std::string& pictures = row[pictureColumn];
    for (std::size_t at = 0; at + 32 <= pictures.size();) {
      EXPECT_TRUE(fs::exists(pictureFolder / (pictures.substr(at, 32) + ".tbi"))) << pictures.substr(at, 32);
      const std::size_t next = pictures.find("|;", at);
      if (next == std::string::npos) break;
      at = next + 2;
    }
    for (const fs::path& file : testing::localFilesOf(row[descriptionColumn])) {
      EXPECT_TRUE(fs::exists(file)) << file;
    }
  }

  // Every item that did not make it is in the remaining list, and only those.
  const ParsedListFile again = parseListFile(testing::slurp(remaining));
  ASSERT_EQ(again.rows.size(), static_cast<std::size_t>(failed));
  for (const ItemListRow& row : again.rows) {
    EXPECT_TRUE(ids.count(row.itemId) != 0) << row.itemId;
    EXPECT_EQ(written.count(row.itemId), 0U) << row.itemId;
  }
  EXPECT_EQ(written.size() + again.rows.size(), ids.size());
  EXPECT_FALSE(fs::exists(fs::path(csv.string() + ".journal")));
}

}  // namespace
}  // namespace lanshan
