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
// exit status). Failures of the addresses themselves are log lines.
enum class AddOutcome {
  EmptyBox,           // nothing to do
  Done,               // ran to its end or stopped with a log line
  PageRangeDeclined,  // more than 35 pages and no acceptable range given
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

  // The handler of "添加到列表" for the box text.
  AddOutcome addToList(const Text& boxText, CollectContext& context, PageRangeAsker& asker);

  // The single-item branch: fetches each address of the box (or of the
  // multi-line paste when the box shows the marker), finds id and title,
  // and appends a row per item. Stops at the first address that is not an
  // item page, without its summary line.
  void addSingleItems(const Text& boxText, CollectContext& context);

 private:
  CollectMode mode_ = CollectMode::SingleItem;
  Text multiAddressBuffer_;
  ListingJob job_;
  ListingPatterns patterns_;
};

// The item id of an item page: the first marker pair that gives more than
// blanks wins, its text taken untrimmed. Empty when none does.
Text itemIdOfPage(const Text& page);
// The page title between "<title>" and "</title>" (or "<title >"), as found.
Text itemTitleOfPage(const Text& page);

// True when the text can be handed to the network as an address: no
// blanks or control bytes, and a host of letters, digits, '.', '-', ':'.
bool looksLikeAddress(const Text& address);

}  // namespace lanshan
