#include "itemlist/listing.h"

#include <algorithm>
#include <climits>

#include "itemlist/failure_lines.h"
#include "itemlist/itemlist_texts.h"
#include "itemlist/page_fields.h"
#include "net/outcome.h"
#include "text/charset.h"
#include "text/markers.h"
#include "text/regex.h"

namespace lanshan {

namespace {

constexpr const char* kItemPattern = R"re(<a.*?class="item-name[\s\S]*?href=".*?id=(.*?)"[\s\S]*?>\s*(.*?)</a>)re";
constexpr const char* kPricePattern = R"re(class="c-price">(.*?)\s*</span>)re";
constexpr const char* kSecondItemPattern =
    R"re(<a target="_blank" href=".*?id=(.*?)" class="permalink" style="">\n\s*(.*?)\n\s*</a>)re";


void resetOutcomes(ListingJob& job) {
  job.pageCount = 0;
  job.failedPages.clear();
  job.failureCause.clear();
}


void log(CollectContext& context, const Text& message) { logLine(context.log, context.clock, message); }

// A page decoded the way every listing page is; no second engine here.
Text fetchPage(CollectContext& context, const Text& address, ExchangeOutcome& outcome) {
  return decodePage(context.pages.fetchUrl(address, &outcome));
}

// The analysis request: the page, or empty after logging why it failed.
Text fetchAnalysisPage(ListingJob& job, CollectContext& context, const Text& address) {
  ExchangeOutcome outcome;
  Text page = fetchPage(context, address, outcome);
  if (outcome.succeeded()) {
    return page;
  }
  job.failureCause = describeOutcome(outcome);
  log(context, fetchFailedLine(address, job.failureCause));
  return {};
}

bool sameHost(const Text& a, const Text& b) { return lowerAscii(a) == lowerAscii(b); }

int clampedPageNumber(long long n) { return static_cast<int>(std::clamp<long long>(n, 0, INT_MAX)); }

// Leading digits only (after blanks): a sign or a fraction is not a page count.
long long leadingDigits(const Text& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') {
    ++i;
  }
  if (i >= text.size() || text[i] < '0' || text[i] > '9') {
    return 0;
  }
  return readInteger(std::string_view(text).substr(i));
}

// The analysis page has been fetched: count, page count, log lines.
bool readAnalysisPage(ListingJob& job, const Text& page, const Text& failureLine, CollectContext& context) {
  const Text total = trim(textBetween(page, kTotalLeft, kTotalRight));
  log(context, kTotalLineStart + total + kTotalLineEnd);
  const Text pages = textAfterLast(pageCountOf(page), "/");
  const long long count = leadingDigits(pages);
  if (count <= 0) {
    log(context, failureLine);
    return false;
  }
  log(context, kPagesLineStart + pages + kPagesLineMiddle + pages + kPagesLineEnd);
  job.lastPage = clampedPageNumber(count);
  job.pageCount = job.lastPage;
  job.pageCursor = 0;
  return true;
}

}  // namespace

Text shopAnalysisAddress(const Text& shopHost) {
  return "https://" + shopHost + "/" + shopHost + "/search.htm?search=y";
}

Text listingPageAddress(const ListingJob& job, int n) {
  const Text number = numberText(n);
  const Text shopBase = "https://" + job.shopHost + "/" + job.shopHost + "/search.htm?";
  if (job.scope == ListingScope::Shop) {
    return shopBase + "search=y&pageNum=" + number;
  }
  switch (job.listKind) {
    case 1:
      return shopBase + "&search=y&scid=" + job.listKey + "&viewType=grid&orderType=_hotsell&pageNum=" + number;
    case 2:
      return shopBase + "&search=y&catId=" + job.listKey + "&viewType=grid&orderType=_hotsell&pageNum=" + number;
    case 3:
      return job.listKey + "&pageNum=" + number;
    default:
      return {};
  }
}


void recogniseListAddress(ListingJob& job, const Text& address) {
  // Exact, case-sensitive searches that never start inside a two-byte character.
  const auto contains = [&](std::string_view part) { return findText(address, part, 1, false) > 0; };
  const auto wholeListAddress = [&] {
    return "https://" + job.shopHost + "/" + job.shopHost + "/" + textAfterLast(trim(address), "/");
  };
  // Each test that hits overwrites what the earlier ones set.
  if (contains("scid=")) {
    job.listKind = 1;
    job.listKey = trim(textBetween(address, "&scid=", "&"));
  }
  if (contains("catId=")) {
    job.listKind = 2;
    job.listKey = trim(textBetween(address, "&catId=", "&"));
  }
  if (contains("category-")) {
    job.listKind = 2;
    job.listKey = trim(textBetween(address, "category-", "."));
    const std::size_t dash = job.listKey.find('-');
    if (dash != Text::npos) {
      job.listKey.resize(dash);
    }
  }
  if (contains("searcy_type") || contains("categoryp")) {
    job.listKind = 3;
    job.listKey = wholeListAddress();
  }
  if (contains("category-") && contains("scid=")) {
    job.listKind = 3;
    job.listKey = replaceAll(wholeListAddress(), "#bd", "");
  }
}

Text pageCountOf(const Text& page) {
  static constexpr std::pair<const char*, const char*> kMarkers[] = {
      {R"(<span class="page-info">)", "</span>"},
      {"<span class=page-info>", "</span>"},
      {R"(<b class="ui-page-s-len">)", "</b>"},
      {"<b class=ui-page-s-len>", "</b>"},
  };
  for (const auto& [left, right] : kMarkers) {
    Text info = textBetween(page, left, right);
    if (!info.empty()) {
      return info;
    }
  }
  return {};
}

bool analyseShopAddress(ListingJob& job, const Text& address, CollectContext& context) {
  job.scope = ListingScope::Shop;
  resetOutcomes(job);
  log(context, kAnalysingLine);
  job.shopHost = shopHostOf(address);
  // An item page's host is no shop: asking it for a search page is pointless.
  // Host names know no letter case.
  if (job.shopHost.empty() || sameHost(job.shopHost, context.services.item_page_host) ||
      sameHost(job.shopHost, context.services.tmall_item_host)) {
    log(context, kBadShopLine);
    return false;
  }
  const Text page = fetchAnalysisPage(job, context, shopAnalysisAddress(job.shopHost));
  if (page.empty()) {
    log(context, kBadShopLine);
    return false;
  }
  return readAnalysisPage(job, page, kEmptyShopLine, context);
}

bool analyseListAddress(ListingJob& job, const Text& address, CollectContext& context) {
  job.scope = ListingScope::Category;
  resetOutcomes(job);
  log(context, kAnalysingLine);
  job.shopHost = shopHostOf(address);
  recogniseListAddress(job, address);
  // Without a host every page address would point nowhere sensible.
  if (job.listKey.empty() || job.shopHost.empty()) {
    log(context, kBadListLine);
    return false;
  }
  const Text page = fetchAnalysisPage(job, context, listingPageAddress(job, 1));
  if (page.empty()) {
    log(context, kBadListLine);
    return false;
  }
  return readAnalysisPage(job, page, kEmptyListLine, context);
}

PageRangeCheck checkPageRange(const Text& firstText, const Text& lastText, int lastPage) {
  PageRangeCheck check;
  const long long first = readInteger(firstText);
  const long long last = readInteger(lastText);
  // The first page must lie below the page count; first = lastPage is refused.
  if (last > lastPage || first >= lastPage || first < 1 || last < 1) {
    check.refusal = kPageRangeBadNumber;
    return check;
  }
  if (last - first > kMaxPagesWithoutAsking || first > last) {
    check.refusal = kPageRangeTooWide;
    return check;
  }
  check.accepted = true;
  check.first = static_cast<int>(first);
  check.last = static_cast<int>(last);
  return check;
}

bool askPageRange(ListingJob& job, PageRangeAsker& asker) {
  Text refusal;
  while (true) {
    const std::optional<PageRangeEntry> entry = asker.askPageRange(job.lastPage, refusal);
    if (!entry) {
      return false;
    }
    const PageRangeCheck check = checkPageRange(entry->first, entry->last, job.lastPage);
    if (check.accepted) {
      job.lastPage = check.last;
      job.pageCursor = check.first - 1;
      return true;
    }
    refusal = check.refusal;
  }
}

struct ListingPatterns::Compiled {
  CompiledPattern item = CompiledPattern::wholeText(kItemPattern);
  CompiledPattern price = CompiledPattern::wholeText(kPricePattern);
  CompiledPattern secondItem = CompiledPattern::wholeText(kSecondItemPattern);
  CompiledPattern secondPrice = CompiledPattern::wholeText(kSecondPricePattern);
};

ListingPatterns::ListingPatterns() : compiled_(std::make_unique<Compiled>()) {}
ListingPatterns::~ListingPatterns() = default;

Text cutListingPage(const Text& page) {
  Text cut = page;
  // Character-aware searches: the trail byte of one character and the lead
  // byte of the next must not pass for the marker.
  const long box = findText(cut, kPageNumberBox, 1, false);
  if (box > 0) {
    cut.resize(static_cast<std::size_t>(box - 1));
  }
  const long sort = findText(cut, kSortBar, 1, false);
  if (sort > 0) {
    cut.erase(0, static_cast<std::size_t>(sort - 1));
  }
  return cut;
}

ListingPatterns::PageItems ListingPatterns::itemsOf(const Text& page) const {
  const Text cut = cutListingPage(page);
  PageItems result;
  RegexSearch items = compiled_->item.search(cut);
  RegexSearch prices;
  if (items.complete() && items.matches.empty()) {
    items = compiled_->secondItem.search(cut);
    prices = compiled_->secondPrice.search(cut);
  } else {
    prices = compiled_->price.search(cut);
  }
  for (const RegexSearch* search : {&items, &prices}) {
    if (!search->complete()) {
      result.status = search->status;
      return result;
    }
  }
  std::vector<Item>& out = result.items;
  out.reserve(items.matches.size());
  for (std::size_t i = 0; i < items.matches.size(); ++i) {
    const std::vector<Text>& groups = items.matches[i].groups;
    Item item;
    item.id = groups.size() > 0 ? groups[0] : Text();
    const std::size_t amp = item.id.find('&');
    if (amp != Text::npos) {
      item.id.resize(amp);
    }
    item.title = groups.size() > 1 ? groups[1] : Text();
    // Prices are paired with items by position alone.
    if (i < prices.matches.size() && !prices.matches[i].groups.empty()) {
      item.price = prices.matches[i].groups[0];
    }
    out.push_back(std::move(item));
  }
  return result;
}

void listPages(ListingJob& job, int threadNumber, const ListingPatterns& patterns, CollectContext& context) {
  const Text thread = kThreadLineStart + numberText(threadNumber);
  while (job.pageCursor < job.lastPage) {
    if (context.cancel != nullptr && context.cancel->cancelled()) {
      return;
    }
    job.pageCursor += 1;
    const int n = job.pageCursor;
    ExchangeOutcome outcome;
    const Text page = fetchPage(context, listingPageAddress(job, n), outcome);
    log(context, thread + kReadingPage + numberText(n) + " /" + numberText(job.lastPage) + kReadingPageEnd);
    const ListingPatterns::PageItems found =
        outcome.succeeded() ? patterns.itemsOf(page) : ListingPatterns::PageItems{};
    if (outcome.succeeded() && found.status != RegexStatus::Complete) {
      // A page the patterns could not search whole is no page without items either.
      job.failedPages.push_back(n);
      log(context, thread + pageFailedLine(n, job.lastPage, describeRegexStatus(found.status)));
    } else if (outcome.succeeded()) {
      // A page's rows reach the list, and its observer, in one batch.
      std::vector<ItemListRow> rows;
      for (const ListingPatterns::Item& item : found.items) {
        // An item without a usable id cannot be downloaded; it is left out quietly.
        if (isItemId(item.id)) {
          const Text id = trim(item.id);
          rows.push_back({listFieldText(item.title), listFieldText(item.price),
                          "http://" + context.services.item_page_host + "/item.htm?id=" + id, id});
        }
      }
      if (!rows.empty()) context.list.addListRows(std::move(rows));
      // The counts are the whole list's, not this page's or this command's.
      log(context, thread + kPageDone + numberText(context.list.rowCount()) + kPageDoneEnd);
    } else {
      // A page that did not load is no page without items: say so, and why.
      job.failedPages.push_back(n);
      log(context, thread + pageFailedLine(n, job.lastPage, describeOutcome(outcome)));
    }
    context.list.refreshCount();
    if (job.pageCursor == job.lastPage) {
      log(context, kListDone + numberText(context.list.rowCount()) + kListDoneEnd);
      if (!job.failedPages.empty()) {
        log(context, failedPagesLine(job.failedPages));
      }
    }
  }
}

}  // namespace lanshan
