#pragma once
// Canned pages and recording front-end pieces for the listing tests.
#include <map>
#include <ostream>
#include <optional>
#include <utility>
#include <vector>

#include "core/log.h"
#include "itemlist/collect.h"
#include "itemlist/item_list.h"
#include "itemlist/listing.h"
#include "itemlist/page_source.h"
#include "net/services.h"
#include "text/clock.h"
#include "text/gbk_literal.h"

namespace lanshan {

// Rows print as their cells, so a failed comparison is readable.
inline void PrintTo(const ItemListRow& row, std::ostream* os) {
  *os << "{" << row.title << " | " << row.price << " | " << row.itemUrl << " | " << row.itemId << "}";
}

}  // namespace lanshan

namespace lanshan::testing {

// The item title most listing cases use, as the marketplace's GBK pages spell it.
inline const Text kDress = "连衣裙"_gbk;

class FakePages final : public PageSource {
 public:
  std::map<Text, Bytes> pages;      // answers of fetchUrl
  std::map<Text, Bytes> comPages;   // answers of comRequest
  std::vector<Text> requests;       // every address asked, "com:" marks the second engine

  // How an address fails; any other address loads, an unknown one as an empty page.
  std::map<Text, ExchangeOutcome> failures;

  Bytes fetchUrl(const Text& address, ExchangeOutcome* outcome = nullptr) override {
    requests.push_back(address);
    return answer(pages, address, outcome);
  }
  Bytes comRequest(const Text& address, ExchangeOutcome* outcome = nullptr) override {
    requests.push_back("com:" + address);
    return answer(comPages, address, outcome);
  }

 private:
  Bytes answer(const std::map<Text, Bytes>& known, const Text& address, ExchangeOutcome* outcome) const {
    const auto it = known.find(address);
    const auto failure = failures.find(address);
    if (outcome != nullptr) *outcome = failure != failures.end() ? failure->second : ExchangeOutcome{ExchangeEnd::Done, 200};
    return it == known.end() ? Bytes() : it->second;
  }
};

class CountRecorder final : public ListObserver {
 public:
  std::vector<int> counts;
  int added = 0;                                         // rows
  std::vector<std::pair<int, std::size_t>> batches;      // first index and size of each call
  int removals = 0;
  void rowsAdded(int firstIndex, const std::vector<ItemListRow>& rows) override {
    added += static_cast<int>(rows.size());
    batches.emplace_back(firstIndex, rows.size());
  }
  void rowsRemoved() override { ++removals; }
  void countChanged(int count) override { counts.push_back(count); }
};

// Answers the page-range question from a script; runs out -> gives up.
class ScriptedAsker final : public PageRangeAsker {
 public:
  std::vector<PageRangeEntry> answers;
  std::vector<Text> refusals;  // what each ask was told
  std::vector<int> lastPages;
  std::optional<PageRangeEntry> askPageRange(int lastPage, const Text& refusal) override {
    refusals.push_back(refusal);
    lastPages.push_back(lastPage);
    if (answers.empty()) {
      return std::nullopt;
    }
    PageRangeEntry next = answers.front();
    answers.erase(answers.begin());
    return next;
  }
};

// A list, a log, a clock and the default hosts around a FakePages.
struct Bench {
  ItemList list;
  FakePages pages;
  RecordingLog log;
  FixedClock clock{instantOf(2016, 3, 31, 9, 5, 7, 0, 8 * 3600)};
  ServiceSettings services;
  CountRecorder counts;
  CollectContext context{list, pages, log, clock, services, nullptr};

  Bench() { list.setObserver(&counts); }
  ~Bench() { list.setObserver(nullptr); }

  // The log's messages without their stamps.
  std::vector<Text> messages() const {
    std::vector<Text> out;
    const Text stamp = logStamp(clock);
    for (const Text& line : log.lines()) {
      out.push_back(line.starts_with(stamp) ? line.substr(stamp.size()) : "<no stamp>" + line);
    }
    return out;
  }
};

// GBK texts the tests look for.
inline const Text kNotAnItem = "  地址不正确，未识别到宝贝！\r\n"_gbk;
inline Text listDone(int count) { return "  宝贝列表完成 【共提取了：  "_gbk + numberText(count) + "  个宝贝】\r\n"_gbk; }

}  // namespace lanshan::testing
