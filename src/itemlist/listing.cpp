#include "itemlist/listing.h"

#include <algorithm>
#include <climits>

#include "text/charset.h"
#include "text/markers.h"
#include "text/regex.h"

namespace lanshan {

const char* const kPageRangeTitle = "\xB4\xFD\xC1\xD0\xB3\xF6\xB1\xA6\xB1\xB4\xCA\xFD\xC1\xBF\xCC\xAB\xB6\xE0\xA3\xA1";  // 待列出宝贝数量太多！
// 一次性列出宝贝太多有可能引起淘宝锁定IP！请输入本次列出的宝贝的起始和结尾页码！建议间隔不超过35页！
const char* const kPageRangeQuestion =
    "\xD2\xBB\xB4\xCE\xD0\xD4\xC1\xD0\xB3\xF6\xB1\xA6\xB1\xB4\xCC\xAB\xB6\xE0\xD3\xD0\xBF\xC9\xC4\xDC\xD2\xFD\xC6\xF0"
    "\xCC\xD4\xB1\xA6\xCB\xF8\xB6\xA8IP\xA3\xA1\xC7\xEB\xCA\xE4\xC8\xEB\xB1\xBE\xB4\xCE\xC1\xD0\xB3\xF6\xB5\xC4\xB1\xA6"
    "\xB1\xB4\xB5\xC4\xC6\xF0\xCA\xBC\xBA\xCD\xBD\xE1\xCE\xB2\xD2\xB3\xC2\xEB\xA3\xA1\xBD\xA8\xD2\xE9\xBC\xE4\xB8\xF4"
    "\xB2\xBB\xB3\xAC\xB9\xFD"
    "35\xD2\xB3\xA3\xA1\r\n";
// 起始页或结束页输入有误！请修改！
const char* const kPageRangeBadNumber =
    "\xC6\xF0\xCA\xBC\xD2\xB3\xBB\xF2\xBD\xE1\xCA\xF8\xD2\xB3\xCA\xE4\xC8\xEB\xD3\xD0\xCE\xF3\xA3\xA1\xC7\xEB\xD0\xDE"
    "\xB8\xC4\xA3\xA1";
// 超始页大于结束页或间隔大于35页！请修改！ (the dialog's own wording, typo included)
const char* const kPageRangeTooWide =
    "\xB3\xAC\xCA\xBC\xD2\xB3\xB4\xF3\xD3\xDA\xBD\xE1\xCA\xF8\xD2\xB3\xBB\xF2\xBC\xE4\xB8\xF4\xB4\xF3\xD3\xDA"
    "35\xD2\xB3\xA3\xA1\xC7\xEB\xD0\xDE\xB8\xC4\xA3\xA1";

namespace {

constexpr const char* kAnalysingLine = "  \xD5\xFD\xD4\xDA\xB7\xD6\xCE\xF6\xB5\xD8\xD6\xB7\xA1\xAD\xA1\xAD\r\n";  // 正在分析地址……
// 店铺地址不正确，未识别到宝贝！
constexpr const char* kBadShopLine =
    "  \xB5\xEA\xC6\xCC\xB5\xD8\xD6\xB7\xB2\xBB\xD5\xFD\xC8\xB7\xA3\xAC\xCE\xB4\xCA\xB6\xB1\xF0\xB5\xBD\xB1\xA6\xB1\xB4"
    "\xA3\xA1\r\n";
// 该店铺未识别到宝贝！
constexpr const char* kEmptyShopLine = "  \xB8\xC3\xB5\xEA\xC6\xCC\xCE\xB4\xCA\xB6\xB1\xF0\xB5\xBD\xB1\xA6\xB1\xB4\xA3\xA1\r\n";
// 分类地址不正确，未识别到宝贝！
constexpr const char* kBadListLine =
    "  \xB7\xD6\xC0\xE0\xB5\xD8\xD6\xB7\xB2\xBB\xD5\xFD\xC8\xB7\xA3\xAC\xCE\xB4\xCA\xB6\xB1\xF0\xB5\xBD\xB1\xA6\xB1\xB4"
    "\xA3\xA1\r\n";
// 该分类未识别到宝贝！
constexpr const char* kEmptyListLine = "  \xB8\xC3\xB7\xD6\xC0\xE0\xCE\xB4\xCA\xB6\xB1\xF0\xB5\xBD\xB1\xA6\xB1\xB4\xA3\xA1\r\n";

constexpr const char* kTotalLeft = "\xB9\xB2\xCB\xD1\xCB\xF7\xB5\xBD<span>";  // 共搜索到<span>
// </span>个符合条件的商品。
constexpr const char* kTotalRight = "</span>\xB8\xF6\xB7\xFB\xBA\xCF\xCC\xF5\xBC\xFE\xB5\xC4\xC9\xCC\xC6\xB7\xA1\xA3";
constexpr const char* kTotalLineStart = "  \xB9\xB2\xCB\xD1\xCB\xF7\xB5\xBD\xA3\xBA";  // 共搜索到：
constexpr const char* kTotalLineEnd = " \xB8\xF6\xC9\xCC\xC6\xB7\r\n";              // 个商品
// 宝贝页码从第 1 页到第
constexpr const char* kPagesLineStart = "  \xB1\xA6\xB1\xB4\xD2\xB3\xC2\xEB\xB4\xD3\xB5\xDA 1 \xD2\xB3\xB5\xBD\xB5\xDA  ";
// 页下载，总页码数是
constexpr const char* kPagesLineMiddle = "  \xD2\xB3\xCF\xC2\xD4\xD8\xA3\xAC\xD7\xDC\xD2\xB3\xC2\xEB\xCA\xFD\xCA\xC7 ";
constexpr const char* kPagesLineEnd = " \xD2\xB3\xA3\xA1\r\n";  // 页！

constexpr const char* kThreadLineStart = "  \xCF\xDF\xB3\xCC\xA3\xBA";  // 线程：
// 正在读取宝贝列表 第：
constexpr const char* kReadingPage = "  \xD5\xFD\xD4\xDA\xB6\xC1\xC8\xA1\xB1\xA6\xB1\xB4\xC1\xD0\xB1\xED \xB5\xDA\xA3\xBA  ";
constexpr const char* kReadingPageEnd = " \xD2\xB3\r\n";  // 页
// 读取成功，成功提取了：
constexpr const char* kPageDone = "  \xB6\xC1\xC8\xA1\xB3\xC9\xB9\xA6\xA3\xAC\xB3\xC9\xB9\xA6\xCC\xE1\xC8\xA1\xC1\xCB\xA3\xBA  ";
constexpr const char* kPageDoneEnd = "  \xB8\xF6\xB1\xA6\xB1\xB4\r\n";  // 个宝贝
// 宝贝列表完成 【共提取了：
constexpr const char* kListDone =
    "  \xB1\xA6\xB1\xB4\xC1\xD0\xB1\xED\xCD\xEA\xB3\xC9 \xA1\xBE\xB9\xB2\xCC\xE1\xC8\xA1\xC1\xCB\xA3\xBA  ";
constexpr const char* kListDoneEnd = "  \xB8\xF6\xB1\xA6\xB1\xB4\xA1\xBF\r\n";  // 个宝贝】

constexpr const char* kPageNumberBox = "\xB5\xBD\xB5\xDA";  // 到第
constexpr const char* kSortBar = "\xC5\xC5\xD0\xF2";        // 排序

constexpr const char* kItemPattern = R"re(<a.*?class="item-name[\s\S]*?href=".*?id=(.*?)"[\s\S]*?>\s*(.*?)</a>)re";
constexpr const char* kPricePattern = R"re(class="c-price">(.*?)\s*</span>)re";
constexpr const char* kSecondItemPattern =
    R"re(<a target="_blank" href=".*?id=(.*?)" class="permalink" style="">\n\s*(.*?)\n\s*</a>)re";
constexpr const char* kSecondPricePattern = "<strong>(.*?) \xD4\xAA</strong>";  // 元

bool isHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == ':';
}

// The host after `scheme`: up to the next "/", or, when no "/" follows, up
// to a query, a fragment or the end (a bare "https://shop1.example.com").
Text hostAfter(const Text& address, std::string_view scheme) {
  const long at = findText(address, scheme, 1, true);
  if (at < 0) {
    return {};
  }
  const std::string_view rest = std::string_view(address).substr(static_cast<std::size_t>(at - 1) + scheme.size());
  std::size_t end = rest.find('/');
  if (end == std::string_view::npos) {
    end = std::min(rest.find('?'), rest.find('#'));
  }
  return trim(rest.substr(0, end));
}

// A page decoded the way every listing page is; no second engine here.
Text fetchPage(CollectContext& context, const Text& address) {
  return decodePage(context.pages.fetchUrl(address));
}

void log(CollectContext& context, const Text& message) { logLine(context.log, context.clock, message); }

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
bool readAnalysisPage(ListingJob& job, const Text& page, const char* failureLine, CollectContext& context) {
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

Text shopHostOf(const Text& address) {
  Text host = hostAfter(address, "https://");
  if (host.empty()) {
    host = hostAfter(address, "http://");
  }
  // The host is put into every page address; anything that could turn it
  // into another address (user info, path, blanks) disqualifies it.
  if (!std::all_of(host.begin(), host.end(), isHostCharacter)) {
    return {};
  }
  return host;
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
  log(context, kAnalysingLine);
  job.shopHost = shopHostOf(address);
  // An item page's host is no shop: asking it for a search page is pointless.
  if (job.shopHost.empty() || job.shopHost == context.services.item_page_host ||
      job.shopHost == context.services.tmall_item_host) {
    log(context, kBadShopLine);
    return false;
  }
  const Text page = fetchPage(context, shopAnalysisAddress(job.shopHost));
  if (page.empty()) {
    log(context, kBadShopLine);
    return false;
  }
  return readAnalysisPage(job, page, kEmptyShopLine, context);
}

bool analyseListAddress(ListingJob& job, const Text& address, CollectContext& context) {
  job.scope = ListingScope::Category;
  log(context, kAnalysingLine);
  job.shopHost = shopHostOf(address);
  recogniseListAddress(job, address);
  // Without a host every page address would point nowhere sensible.
  if (job.listKey.empty() || job.shopHost.empty()) {
    log(context, kBadListLine);
    return false;
  }
  const Text page = fetchPage(context, listingPageAddress(job, 1));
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

std::vector<ListingPatterns::Item> ListingPatterns::itemsOf(const Text& page) const {
  const Text cut = cutListingPage(page);
  std::vector<RegexMatch> items = compiled_->item.findAll(cut);
  std::vector<RegexMatch> prices;
  if (items.empty()) {
    items = compiled_->secondItem.findAll(cut);
    prices = compiled_->secondPrice.findAll(cut);
  } else {
    prices = compiled_->price.findAll(cut);
  }
  std::vector<Item> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::vector<Text>& groups = items[i].groups;
    Item item;
    item.id = groups.size() > 0 ? groups[0] : Text();
    const std::size_t amp = item.id.find('&');
    if (amp != Text::npos) {
      item.id.resize(amp);
    }
    item.title = groups.size() > 1 ? groups[1] : Text();
    // Prices are paired with items by position alone.
    if (i < prices.size() && !prices[i].groups.empty()) {
      item.price = prices[i].groups[0];
    }
    out.push_back(std::move(item));
  }
  return out;
}

void listPages(ListingJob& job, int threadNumber, const ListingPatterns& patterns, CollectContext& context) {
  const Text thread = kThreadLineStart + numberText(threadNumber);
  while (job.pageCursor < job.lastPage) {
    if (context.cancel != nullptr && context.cancel->cancelled()) {
      return;
    }
    job.pageCursor += 1;
    const int n = job.pageCursor;
    const Text page = fetchPage(context, listingPageAddress(job, n));
    log(context, thread + kReadingPage + numberText(n) + " /" + numberText(job.lastPage) + kReadingPageEnd);
    for (const ListingPatterns::Item& item : patterns.itemsOf(page)) {
      // An item without an id cannot be downloaded; it is left out quietly.
      if (!item.id.empty()) {
        context.list.addListRow(item.title, item.price,
                                "http://" + context.services.item_page_host + "/item.htm?id=" + item.id, item.id);
      }
    }
    // The counts are the whole list's, not this page's or this command's.
    log(context, thread + kPageDone + numberText(context.list.rowCount()) + kPageDoneEnd);
    context.list.refreshCount();
    if (job.pageCursor == job.lastPage) {
      log(context, kListDone + numberText(context.list.rowCount()) + kListDoneEnd);
    }
  }
}

}  // namespace lanshan
