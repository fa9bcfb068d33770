#include "itemlist/listing.h"

#include <algorithm>
#include <climits>

#include "itemlist/failure_lines.h"
#include "itemlist/itemlist_texts.h"
#include "itemlist/page_fields.h"
#include "net/outcome.h"
#include "rules/rule_catalogue.h"
#include "text/charset.h"
#include "text/markers.h"
#include "text/regex.h"

namespace lanshan {

namespace {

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
  const ExtractionRules& rules = context.rulesInForce();
  const Text total = trim(rules.between(rule::kListingTotal, page).value);
  log(context, kTotalLineStart + total + kTotalLineEnd);
  const Text pages = textAfterLast(pageCountOf(page, rules), "/");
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

Text pageCountOf(const Text& page, const ExtractionRules& rules) {
  return rules.between(rule::kListingPageCount, page).value;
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
  std::vector<CompiledPattern> items;
  std::vector<CompiledPattern> prices;
};

namespace {

std::vector<CompiledPattern> wholeTextPatterns(const Rule& rule) {
  std::vector<CompiledPattern> compiled;
  for (const RuleAlternative& alternative : rule.alternatives) {
    compiled.push_back(CompiledPattern::wholeText(alternative.left));
  }
  return compiled;
}

// The position of the first of a contains rule's marks found in `text`, 0 when none is.
long firstMark(const Rule& rule, const Text& text) {
  for (const RuleAlternative& alternative : rule.alternatives) {
    // Character-aware searches: the trail byte of one character and the lead
    // byte of the next must not pass for the mark.
    const long at = findText(text, alternative.left, 1, false);
    if (at > 0) return at;
  }
  return 0;
}

}  // namespace

ListingPatterns::ListingPatterns(std::shared_ptr<const ExtractionRules> rules)
    : rules_(rules ? std::move(rules) : builtInRules()), compiled_(std::make_unique<Compiled>()) {
  compiled_->items = wholeTextPatterns(rules_->rule(rule::kListingItems));
  compiled_->prices = wholeTextPatterns(rules_->rule(rule::kListingPrices));
}
ListingPatterns::~ListingPatterns() = default;

Text cutListingPage(const Text& page, const ExtractionRules& rules) {
  Text cut = page;
  const long box = firstMark(rules.rule(rule::kListingCutEnd), cut);
  if (box > 0) {
    cut.resize(static_cast<std::size_t>(box - 1));
  }
  const long sort = firstMark(rules.rule(rule::kListingCutStart), cut);
  if (sort > 0) {
    cut.erase(0, static_cast<std::size_t>(sort - 1));
  }
  return cut;
}

ListingPatterns::PageItems ListingPatterns::itemsOf(const Text& page) const {
  const Text cut = cutListingPage(page, *rules_);
  PageItems result;
  RegexSearch items;
  std::size_t used = 0;
  for (; used < compiled_->items.size(); ++used) {
    items = compiled_->items[used].search(cut);
    if (!items.complete() || !items.matches.empty()) break;
  }
  // The prices by the pattern of the items' position; the last one when no
  // item pattern found any.
  const std::vector<CompiledPattern>& priceForms = compiled_->prices;
  const std::size_t priceForm = std::min(used, priceForms.size() - 1);
  RegexSearch prices = priceForms[priceForm].search(cut);
  result.itemAlternative = used < compiled_->items.size() && !items.matches.empty() ? static_cast<int>(used + 1) : 0;
  result.priceAlternative = static_cast<int>(priceForm + 1);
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
