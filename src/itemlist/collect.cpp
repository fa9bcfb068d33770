/*
 * Turns the text of the address box into list rows and supplies the box's texts for each mode.
 * Single-item mode fetches the addresses one by one and adds a row for each item page; shop and
 * list mode first analyse the address into job_, may ask for a page range, and then let listPages
 * read the pages. Both paths record their progress in report_, which is reset at the start of a
 * command, so it has to be read before the next one. Compiled patterns are kept between listings.
 */
#include "itemlist/collect.h"

#include <algorithm>

#include "itemlist/failure_lines.h"
#include "itemlist/itemlist_texts.h"
#include "itemlist/page_fields.h"
#include "net/outcome.h"
#include "rules/rule_catalogue.h"
#include "text/charset.h"
#include "text/markers.h"

namespace lanshan {

namespace {

// A context without a cancel token cannot be cancelled.
bool cancelled(const CollectContext& context) { return context.cancel != nullptr && context.cancel->cancelled(); }

}  // namespace

Text modeName(CollectMode mode) {
  switch (mode) {
    case CollectMode::SingleItem:
      return kSingleItemModeName;
    case CollectMode::ListMode:
      return kListModeName;
    case CollectMode::ShopMode:
      return kShopModeName;
  }
  return {};
}

Text modeBannerText(CollectMode mode) {
  switch (mode) {
    case CollectMode::SingleItem:
      return kSingleItemBanner;
    case CollectMode::ListMode:
      return kListBanner;
    case CollectMode::ShopMode:
      return kShopBanner;
  }
  return {};
}

Text modeAddressCaption(CollectMode mode) {
  switch (mode) {
    case CollectMode::SingleItem:
      return kSingleItemCaption;
    case CollectMode::ListMode:
      return kListCaption;
    case CollectMode::ShopMode:
      return kShopCaption;
  }
  return {};
}

// Only single-item mode looks at the buffer flag; the other modes show their prompt even while a
// paste is waiting.
Text addressPrompt(CollectMode mode, bool multiAddressBufferEmpty) {
  switch (mode) {
    case CollectMode::SingleItem:
      return multiAddressBufferEmpty ? kSingleItemPrompt.text() : kMultiAddressMarker.text();
    case CollectMode::ListMode:
      return kListPrompt;
    case CollectMode::ShopMode:
      return kShopPrompt;
  }
  return {};
}

// The comparison is exact, so a prompt with one character changed counts as typed text.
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

// Alternatives are tried in rule order, and a bad hit does not end the search: if the first yields
// "abc" and the second "12345", the result is "12345".
Text itemIdOfPage(const Text& page, const ExtractionRules& rules) {
  for (const RuleAlternative& alternative : rules.rule(rule::kItemId).alternatives) {
    Text id = betweenAlternative(alternative, page);
    // Anything but digits is no id: it would end up in addresses and list files.
    if (isItemId(id)) {
      return id;
    }
  }
  return {};
}

Text itemTitleOfPage(const Text& page, const ExtractionRules& rules) {
  return rules.between(rule::kAddedItemTitle, page).value;
}

void Collector::addSingleItems(const Text& boxText, CollectContext& context) {
  const int rowsBefore = context.list.rowCount();
  report_ = AddReport();
  // A typed address wins over an earlier multi-line paste.
  if (boxText != kMultiAddressMarker) {
    // The text stays in the buffer after the command, so a later call with the marker goes through
    // the same lines again.
    multiAddressBuffer_ = boxText;
  }
  const std::vector<Text> lines = splitText(multiAddressBuffer_, "\r\n");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (cancelled(context)) {
      return;
    }
    const Text address = trim(lines[i]);
    Text page;
    ExchangeOutcome outcome{ExchangeEnd::RefusedBeforeSending, 0};
    // Blank lines and pasted prompts are no addresses; they fail like a
    // page without an item, but without asking the network first.
    if (looksLikeAddress(address)) {
      Bytes bytes = context.pages.fetchUrl(address, &outcome);
      // The second way of fetching is tried only when the first gave no bytes. It gets the same
      // outcome variable, so the checks below see the result of the last attempt.
      if (bytes.empty()) {
        bytes = context.pages.comRequest(address, &outcome);
      }
      // Cancelling is not a failure of the address: no line is logged and stoppedAt stays empty.
      if (outcome.end == ExchangeEnd::Cancelled) {
        return;
      }
      page = decodePage(bytes);
    }
    const bool loaded = outcome.succeeded();
    // The body of a failed exchange is not searched, even if it holds something like an id.
    const Text itemId = loaded ? itemIdOfPage(page, context.rulesInForce()) : Text();
    const Text title = itemId.empty() ? Text() : listFieldText(itemTitleOfPage(page, context.rulesInForce()));
    // An id alone is not enough: a title that is blank after listFieldText also ends the adding.
    if (itemId.empty() || trim(title).empty()) {
      if (!loaded && looksLikeAddress(address)) {
        report_.cause = describeOutcome(outcome);
        logLine(context.log, context.clock, fetchFailedLine(address, report_.cause));
      }
      logLine(context.log, context.clock, kNotAnItemLine);
      report_.stoppedAt = address;
      // Records what was left undone. If the failing line is followed by a blank line, B and C,
      // then unreadCount is 3, firstUnread is B, and unread holds B and C.
      for (std::size_t j = i + 1; j < lines.size(); ++j) {
        if (report_.firstUnread.empty()) {
          report_.firstUnread = trim(lines[j]);
        }
        ++report_.unreadCount;
        const Text unread = trim(lines[j]);
        if (!unread.empty() && report_.unread.size() < kMaxUnreadListed) {
          report_.unread.push_back(unread);
        }
      }
      report_.rowsAdded = context.list.rowCount() - rowsBefore;
      return;
    }
    context.list.addListRow(title, Text(), address, itemId);
    context.list.refreshCount();
    // Updated after each row because the cancel exits above return without setting it.
    report_.rowsAdded = context.list.rowCount() - rowsBefore;
  }
  // The count is the whole list's, not this command's.
  logLine(context.log, context.clock, kListDone + numberText(context.list.rowCount()) + kListDoneEnd);
}

AddOutcome Collector::addToList(const Text& boxText, CollectContext& context, PageRangeAsker& asker) {
  report_ = AddReport();
  if (trim(boxText).empty()) {
    return AddOutcome::EmptyBox;
  }
  // Clears the previous listing's key and kind before the new analysis. An empty box has already
  // returned, so it leaves the earlier job as it was.
  job_.listKey.clear();
  job_.listKind = 0;
  switch (mode_) {
    case CollectMode::SingleItem:
      addSingleItems(boxText, context);
      return AddOutcome::Done;
    case CollectMode::ShopMode:
      // A failed analysis still returns Done; callers tell it apart by analysed, which stays
      // false, and by the cause.
      if (!analyseShopAddress(job_, boxText, context)) {
        report_.cause = job_.failureCause;
        return AddOutcome::Done;
      }
      break;
    case CollectMode::ListMode:
      if (!analyseListAddress(job_, boxText, context)) {
        report_.cause = job_.failureCause;
        return AddOutcome::Done;
      }
      break;
  }
  // Set before the range is asked for, so a declined command still reports the page count.
  report_.analysed = true;
  report_.pageCount = job_.pageCount;
  // The limit itself is still read unasked: with a limit of 35, 35 pages go ahead and 36 bring the
  // question.
  const bool ask = job_.lastPage > kMaxPagesWithoutAsking || alwaysAskPageRange_;
  if (ask && !askPageRange(job_, asker)) {
    // Nothing is read: leave the job as if it had been read to its end, so
    // a later listPages of this job reads nothing either.
    job_.pageCursor = job_.lastPage;
    return AddOutcome::PageRangeDeclined;
  }
  // The cursor stands on the page before the next one to read, so a cursor of 4 gives first page
  // 5. It is taken after the question because askPageRange works on the job.
  report_.firstPage = job_.pageCursor + 1;
  report_.lastPage = job_.lastPage;
  const int rowsBefore = context.list.rowCount();
  // This local pointer shares ownership, so the rules outlive the whole listing.
  const std::shared_ptr<const ExtractionRules> rules = context.rules ? context.rules : builtInRules();
  // Compares which rules object is in use, not its contents: a newly loaded set is compiled again
  // even if it reads the same.
  if (!patterns_ || patterns_->rules() != rules) patterns_ = std::make_unique<ListingPatterns>(rules);
  listPages(job_, 1, *patterns_, context);
  report_.rowsAdded = context.list.rowCount() - rowsBefore;
  report_.failedPages = job_.failedPages;
  return AddOutcome::Done;
}

}  // namespace lanshan
