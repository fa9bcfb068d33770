#include "itemlist/collect.h"

#include <algorithm>

#include "text/charset.h"
#include "text/markers.h"

namespace lanshan {

const char* const kMultiAddressMarker = "\xD2\xD1\xD5\xB3\xCC\xF9\xB6\xE0\xD0\xD0\xB5\xD8\xD6\xB7";  // 已粘贴多行地址
// 请粘贴宝贝地址，双击可粘贴多个宝贝地址！
const char* const kSingleItemPrompt =
    "\xC7\xEB\xD5\xB3\xCC\xF9\xB1\xA6\xB1\xB4\xB5\xD8\xD6\xB7\xA3\xAC\xCB\xAB\xBB\xF7\xBF\xC9\xD5\xB3\xCC\xF9\xB6\xE0"
    "\xB8\xF6\xB1\xA6\xB1\xB4\xB5\xD8\xD6\xB7\xA3\xA1";
const char* const kListPrompt = "\xC7\xEB\xD5\xB3\xCC\xF9\xC1\xD0\xB1\xED\xB5\xD8\xD6\xB7";  // 请粘贴列表地址
const char* const kShopPrompt = "\xC7\xEB\xD5\xB3\xCC\xF9\xB5\xEA\xC6\xCC\xB5\xD8\xD6\xB7";  // 请粘贴店铺地址

namespace {

// 地址不正确，未识别到宝贝！
constexpr const char* kNotAnItemLine =
    "  \xB5\xD8\xD6\xB7\xB2\xBB\xD5\xFD\xC8\xB7\xA3\xAC\xCE\xB4\xCA\xB6\xB1\xF0\xB5\xBD\xB1\xA6\xB1\xB4\xA3\xA1\r\n";
// 宝贝列表完成 【共提取了：
constexpr const char* kListDone =
    "  \xB1\xA6\xB1\xB4\xC1\xD0\xB1\xED\xCD\xEA\xB3\xC9 \xA1\xBE\xB9\xB2\xCC\xE1\xC8\xA1\xC1\xCB\xA3\xBA  ";
constexpr const char* kListDoneEnd = "  \xB8\xF6\xB1\xA6\xB1\xB4\xA1\xBF\r\n";  // 个宝贝】

constexpr std::pair<const char*, const char*> kItemIdMarkers[] = {
    {R"(itemId:")", R"(",)"},
    {"itemId:'", "',"},
    {R"(item_id" value=")", R"("/>)"},
    {R"(J_itemId" value=')", "'/>"},
};

bool cancelled(const CollectContext& context) { return context.cancel != nullptr && context.cancel->cancelled(); }

}  // namespace

Text modeName(CollectMode mode) {
  switch (mode) {
    case CollectMode::SingleItem:
      return "\xB5\xA5\xC6\xB7";  // 单品
    case CollectMode::ListMode:
      return "\xC1\xD0\xB1\xED";  // 列表
    case CollectMode::ShopMode:
      return "\xB5\xEA\xC6\xCC";  // 店铺
  }
  return {};
}

Text modeBannerText(CollectMode mode) {
  switch (mode) {
    case CollectMode::SingleItem:
      // 【单个模式】 就是指定采集一个宝贝 粘贴该宝贝地址即可进行采集 可以添加多个
      return "\xA1\xBE\xB5\xA5\xB8\xF6\xC4\xA3\xCA\xBD\xA1\xBF \xBE\xCD\xCA\xC7\xD6\xB8\xB6\xA8\xB2\xC9\xBC\xAF\xD2\xBB"
             "\xB8\xF6\xB1\xA6\xB1\xB4 \xD5\xB3\xCC\xF9\xB8\xC3\xB1\xA6\xB1\xB4\xB5\xD8\xD6\xB7\xBC\xB4\xBF\xC9\xBD\xF8"
             "\xD0\xD0\xB2\xC9\xBC\xAF \xBF\xC9\xD2\xD4\xCC\xED\xBC\xD3\xB6\xE0\xB8\xF6";
    case CollectMode::ListMode:
      // 【列表模式】 就是采集某个店铺的一个分类 粘贴分类的网页地址即可进行采集
      return "\xA1\xBE\xC1\xD0\xB1\xED\xC4\xA3\xCA\xBD\xA1\xBF \xBE\xCD\xCA\xC7\xB2\xC9\xBC\xAF\xC4\xB3\xB8\xF6\xB5\xEA"
             "\xC6\xCC\xB5\xC4\xD2\xBB\xB8\xF6\xB7\xD6\xC0\xE0 \xD5\xB3\xCC\xF9\xB7\xD6\xC0\xE0\xB5\xC4\xCD\xF8\xD2\xB3"
             "\xB5\xD8\xD6\xB7\xBC\xB4\xBF\xC9\xBD\xF8\xD0\xD0\xB2\xC9\xBC\xAF";
    case CollectMode::ShopMode:
      // 【店铺模式】 就是采集整个店铺的所有宝贝 粘贴店铺的首页地址即可进行采集
      return "\xA1\xBE\xB5\xEA\xC6\xCC\xC4\xA3\xCA\xBD\xA1\xBF \xBE\xCD\xCA\xC7\xB2\xC9\xBC\xAF\xD5\xFB\xB8\xF6\xB5\xEA"
             "\xC6\xCC\xB5\xC4\xCB\xF9\xD3\xD0\xB1\xA6\xB1\xB4 \xD5\xB3\xCC\xF9\xB5\xEA\xC6\xCC\xB5\xC4\xCA\xD7\xD2\xB3"
             "\xB5\xD8\xD6\xB7\xBC\xB4\xBF\xC9\xBD\xF8\xD0\xD0\xB2\xC9\xBC\xAF";
  }
  return {};
}

Text modeAddressCaption(CollectMode mode) {
  switch (mode) {
    case CollectMode::SingleItem:
      return "\xB1\xA6\xB1\xB4\xB5\xD8\xD6\xB7\xA3\xBA";  // 宝贝地址：
    case CollectMode::ListMode:
      return "\xC1\xD0\xB1\xED\xB5\xD8\xD6\xB7\xA3\xBA";  // 列表地址：
    case CollectMode::ShopMode:
      return "\xB5\xEA\xC6\xCC\xB5\xD8\xD6\xB7\xA3\xBA";  // 店铺地址：
  }
  return {};
}

Text addressPrompt(CollectMode mode, bool multiAddressBufferEmpty) {
  switch (mode) {
    case CollectMode::SingleItem:
      return multiAddressBufferEmpty ? kSingleItemPrompt : kMultiAddressMarker;
    case CollectMode::ListMode:
      return kListPrompt;
    case CollectMode::ShopMode:
      return kShopPrompt;
  }
  return {};
}

bool isAddressPrompt(const Text& boxText) {
  return boxText == kSingleItemPrompt || boxText == kListPrompt || boxText == kShopPrompt;
}

Text boxTextAfterModeChange(CollectMode current, CollectMode next, const Text& boxText,
                            bool multiAddressBufferEmpty) {
  if (current == next) {
    return boxText;
  }
  return addressPrompt(next, multiAddressBufferEmpty);
}

Text itemIdOfPage(const Text& page) {
  for (const auto& [left, right] : kItemIdMarkers) {
    Text id = textBetween(page, left, right);
    if (!trim(id).empty()) {
      return id;
    }
  }
  return {};
}

Text itemTitleOfPage(const Text& page) {
  Text title = textBetween(page, "<title>", "</title>");
  if (title.empty()) {
    title = textBetween(page, "<title >", "</title>");
  }
  return title;
}

bool looksLikeAddress(const Text& address) {
  if (address.empty()) {
    return false;
  }
  if (std::any_of(address.begin(), address.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; })) {
    return false;
  }
  std::string_view rest(address);
  const std::size_t scheme = rest.find("://");
  if (scheme != std::string_view::npos) {
    rest.remove_prefix(scheme + 3);
  }
  const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':';
  });
}

void Collector::addSingleItems(const Text& boxText, CollectContext& context) {
  // A typed address wins over an earlier multi-line paste.
  if (boxText != kMultiAddressMarker) {
    multiAddressBuffer_ = boxText;
  }
  for (const Text& line : splitText(multiAddressBuffer_, "\r\n")) {
    if (cancelled(context)) {
      return;
    }
    const Text address = trim(line);
    Text page;
    // Blank lines and pasted prompts are no addresses; they fail like a
    // page without an item, but without asking the network first.
    if (looksLikeAddress(address)) {
      Bytes bytes = context.pages.fetchUrl(address);
      if (bytes.empty()) {
        bytes = context.pages.comRequest(address);
      }
      page = decodePage(bytes);
    }
    const Text itemId = itemIdOfPage(page);
    const Text title = itemId.empty() ? Text() : itemTitleOfPage(page);
    if (itemId.empty() || trim(title).empty()) {
      logLine(context.log, context.clock, kNotAnItemLine);
      return;
    }
    context.list.addListRow(title, Text(), address, itemId);
    context.list.refreshCount();
  }
  // The count is the whole list's, not this command's.
  logLine(context.log, context.clock, kListDone + numberText(context.list.rowCount()) + kListDoneEnd);
}

AddOutcome Collector::addToList(const Text& boxText, CollectContext& context, PageRangeAsker& asker) {
  if (trim(boxText).empty()) {
    return AddOutcome::EmptyBox;
  }
  job_.listKey.clear();
  job_.listKind = 0;
  switch (mode_) {
    case CollectMode::SingleItem:
      addSingleItems(boxText, context);
      return AddOutcome::Done;
    case CollectMode::ShopMode:
      if (!analyseShopAddress(job_, boxText, context)) {
        return AddOutcome::Done;
      }
      break;
    case CollectMode::ListMode:
      if (!analyseListAddress(job_, boxText, context)) {
        return AddOutcome::Done;
      }
      break;
  }
  if (job_.lastPage > kMaxPagesWithoutAsking && !askPageRange(job_, asker)) {
    // Nothing is read: leave the job as if it had been read to its end, so
    // a later listPages of this job reads nothing either.
    job_.pageCursor = job_.lastPage;
    return AddOutcome::PageRangeDeclined;
  }
  listPages(job_, 1, patterns_, context);
  return AddOutcome::Done;
}

}  // namespace lanshan
