#pragma once
// Shop and category listing: recognise the shop host and the category key
// in a pasted address, learn the page count from the first search page, and
// read the pages one by one into list rows. Every page is read by the
// extraction rules the context hands in (the listing rules of
// rules/rule_catalogue.h); the rules are immutable and shared.
//
// Runs on a worker thread: rows reach the front end through the ItemList
// and its observer, progress through the LogSink, in the order they happen.
#include <memory>
#include <optional>

#include "core/log.h"
#include "itemlist/item_list.h"
#include "itemlist/itemlist_texts.h"  // the page-range question's texts
#include "itemlist/page_source.h"
#include "net/address.h"  // shopHostOf
#include "net/http.h"
#include "net/services.h"
#include "rules/extraction_rules.h"
#include "text/clock.h"
#include "text/regex.h"
#include "text/text.h"

namespace lanshan {

// Everything adding and listing work with; the front end owns each piece.
struct CollectContext {
  ItemList& list;
  PageSource& pages;
  LogSink& log;
  const Clock& clock;
  const ServiceSettings& services;
  const CancelToken* cancel = nullptr;  // checked between pages and addresses
  // The rules that read listing and item pages; the built-in rules when not set.
  std::shared_ptr<const ExtractionRules> rules = nullptr;

  // The rules in force: `rules`, or the built-in ones.
  const ExtractionRules& rulesInForce() const { return rules ? *rules : *builtInRules(); }
};

// Above this many pages the user is asked for a range first: reading a
// whole large shop at once gets the user's address blocked by the site.
inline constexpr int kMaxPagesWithoutAsking = 35;

enum class ListingScope { Shop, Category };

struct ListingJob {
  ListingScope scope = ListingScope::Shop;
  Text shopHost;
  int listKind = 0;  // categories: 0 unknown, 1 "scid=", 2 "catId=" / "category-", 3 whole list address
  Text listKey;
  int lastPage = 0;    // last page to read
  int pageCursor = 0;  // last page already read
  int pageCount = 0;   // the page count the analysis found
  std::vector<int> failedPages;  // pages of this listing that did not load, in order
  Text failureCause;   // why the analysis request failed (plain Chinese), empty when it did not
};

// Address of page `n` of the job's shop or category.
Text listingPageAddress(const ListingJob& job, int n);
// The shop's first search page, which carries no page number.
Text shopAnalysisAddress(const Text& shopHost);

// The category recognition on its own: sets listKind and listKey of `job`
// from the address (shopHost must be set already).
void recogniseListAddress(ListingJob& job, const Text& address);

// The page-info text of a search page ("current/count") by the
// "listing_page_count" rule, empty when none.
Text pageCountOf(const Text& page, const ExtractionRules& rules = *builtInRules());

// Each analysis logs its steps, reads the first page and, when it finds a
// page count, sets lastPage, pageCursor and pageCount and returns true. A
// first page that fails to load (an HTTP error status included) is logged
// with its cause, which is also kept in failureCause.
bool analyseShopAddress(ListingJob& job, const Text& address, CollectContext& context);
bool analyseListAddress(ListingJob& job, const Text& address, CollectContext& context);

struct PageRangeCheck {
  bool accepted = false;
  Text refusal;  // the error line when not accepted
  int first = 0;
  int last = 0;
};

// Checks the two page boxes (texts read as integers, no leading digits
// giving 0) against the page count.
PageRangeCheck checkPageRange(const Text& firstText, const Text& lastText, int lastPage);

struct PageRangeEntry {
  Text first;
  Text last;
};

// The front end's side of the page-range question.
class PageRangeAsker {
 public:
  virtual ~PageRangeAsker() = default;
  // Asks for a range of 1..lastPage; `refusal` is empty on the first ask and
  // holds the error line of the refused entry after that. No answer means
  // the user gave up: nothing is listed.
  virtual std::optional<PageRangeEntry> askPageRange(int lastPage, const Text& refusal) = 0;
};

// Asks until an entry is accepted, then narrows the job to it. False when
// the asker gave up; the job is then unchanged.
bool askPageRange(ListingJob& job, PageRangeAsker& asker);

// The listing rules' patterns, compiled once from one rules set (in the
// whole-text flavour: "." also matches line breaks) and reused for every
// page; the rules are kept for the page-cutting marks.
class ListingPatterns {
 public:
  explicit ListingPatterns(std::shared_ptr<const ExtractionRules> rules = builtInRules());
  ~ListingPatterns();
  ListingPatterns(const ListingPatterns&) = delete;
  ListingPatterns& operator=(const ListingPatterns&) = delete;

  struct Item {
    Text id;  // cut at the first "&", as found (see isItemId)
    Text title;
    Text price;  // paired by position on the page, empty past the last price
  };
  // The items of one page, after cutting it to the part between the sort
  // bar and the page-number box: those of the first item pattern that finds
  // any, priced by the price pattern of the same position; none, with the
  // reason in `status`, when the engine could not search the whole page.
  struct PageItems {
    std::vector<Item> items;
    RegexStatus status = RegexStatus::Complete;
    int itemAlternative = 0;   // the item pattern (from 1) that found them; 0 when none did
    int priceAlternative = 0;  // the price pattern (from 1) searched
  };
  PageItems itemsOf(const Text& page) const;

  // The rules the patterns were compiled from.
  const std::shared_ptr<const ExtractionRules>& rules() const { return rules_; }

 private:
  std::shared_ptr<const ExtractionRules> rules_;
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

// The page between the sort bar and the page-number box: text before the
// first mark of the "listing_cut_end" rule, then from the first mark of the
// "listing_cut_start" rule on.
Text cutListingPage(const Text& page, const ExtractionRules& rules = *builtInRules());

// Reads pages pageCursor+1 .. lastPage into list rows, logging each page.
// A page that fails to load is logged with its cause and added to
// failedPages; listing goes on with the next page. Only items whose id is
// all digits become rows; titles and prices pass listFieldText first.
// A tripped cancel token stops it between pages.
void listPages(ListingJob& job, int threadNumber, const ListingPatterns& patterns, CollectContext& context);

}  // namespace lanshan
