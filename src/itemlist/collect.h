#pragma once
// The address box and "添加到列表": what the pasted text means in each
// collect mode, and turning it into list rows.
#include "itemlist/itemlist_texts.h"
#include "itemlist/listing.h"
#include "text/text.h"

namespace lanshan {

enum class CollectMode { SingleItem, ListMode, ShopMode };

// The stored name of a mode: "单品", "列表", "店铺".
Text modeName(CollectMode mode);
// The banner text and the caption left of the address box.
Text modeBannerText(CollectMode mode);
Text modeAddressCaption(CollectMode mode);

// The prompt the address box shows for a mode. In single-item mode a
// waiting multi-line paste is announced instead of the prompt.
Text addressPrompt(CollectMode mode, bool multiAddressBufferEmpty);

// True for the three prompts, which a click into the box clears; the
// multi-line marker is not one of them.
bool isAddressPrompt(const Text& boxText);

// The address box's text after switching from `current` to `next`: a new
// mode shows its prompt, the same mode keeps what the box holds.
Text boxTextAfterModeChange(CollectMode current, CollectMode next, const Text& boxText,
                            bool multiAddressBufferEmpty);

// What addToList did, for front ends that must react (the command line's
// exit status). Failures of the addresses themselves are log lines, and
// their details are in the collector's AddReport.
enum class AddOutcome {
  EmptyBox,           // nothing to do
  Done,               // ran to its end or stopped with a log line
  PageRangeDeclined,  // more than 35 pages (or a range was demanded) and no acceptable range given
};

inline constexpr std::size_t kMaxUnreadListed = 500;

// What one addToList achieved and what it left undone, made for messages
// and exit statuses; the log lines say the same to the user as it happens.
struct AddReport {
  int rowsAdded = 0;
  // Shop and category mode.
  bool analysed = false;         // the analysis found a page count
  int pageCount = 0;             // the shop's or category's page count
  int firstPage = 0;             // the pages this command read (or meant to)
  int lastPage = 0;
  std::vector<int> failedPages;  // pages that did not load
  // Single-item mode: the address that ended adding (not an item page, or
  // its page failed to load) and the first address never read after it.
  Text stoppedAt;
  Text firstUnread;
  int unreadCount = 0;
  // The addresses never read, in order (blank lines left out), at most
  // kMaxUnreadListed of them; unreadCount counts every unread line.
  std::vector<Text> unread;
  // Why the request that ended adding failed (plain Chinese); empty when
  // the page loaded but held no item or page count.
  Text cause;
};

// The collect state of the main window: mode, multi-line paste and the
// current listing. One Collector per window; addToList runs on a worker.
class Collector {
 public:
  CollectMode mode() const { return mode_; }
  void setMode(CollectMode mode) { mode_ = mode; }

  // Item addresses separated by CR LF, waiting to be added.
  const Text& multiAddressBuffer() const { return multiAddressBuffer_; }
  void setMultiAddressBuffer(const Text& text) { multiAddressBuffer_ = text; }

  const ListingJob& listingJob() const { return job_; }

  // Ask for a page range whatever the page count, not only above 35 pages
  // (a range given up front must apply to any shop).
  void setAlwaysAskPageRange(bool always) { alwaysAskPageRange_ = always; }

  // What the last addToList (or addSingleItems) achieved.
  const AddReport& lastReport() const { return report_; }

  // The handler of "添加到列表" for the box text.
  AddOutcome addToList(const Text& boxText, CollectContext& context, PageRangeAsker& asker);

  // The single-item branch: fetches each address of the box (or of the
  // multi-line paste when the box shows the marker), finds id and title,
  // and appends a row per item. Stops at the first address that is not an
  // item page, without its summary line. A page that fails to load (an HTTP
  // error status included) is such an address; its cause is logged first.
  // Ids must be all digits; titles pass listFieldText before they are added.
  void addSingleItems(const Text& boxText, CollectContext& context);

 private:
  CollectMode mode_ = CollectMode::SingleItem;
  bool alwaysAskPageRange_ = false;
  AddReport report_;
  Text multiAddressBuffer_;
  ListingJob job_;
  // Compiled from the rules of the last listing; made again when they change.
  std::unique_ptr<ListingPatterns> patterns_;
};

// The item id of an item page by the "item_id" rule: the first marker pair
// that gives an id of digits (blanks around them aside) wins, its text taken
// untrimmed. Empty when none does.
Text itemIdOfPage(const Text& page, const ExtractionRules& rules = *builtInRules());
// The page title by the "added_item_title" rule, as found.
Text itemTitleOfPage(const Text& page, const ExtractionRules& rules = *builtInRules());

}  // namespace lanshan
