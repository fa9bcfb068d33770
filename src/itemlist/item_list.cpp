/*
 * Keeps each row and its selection mark as one entry in a vector under one mutex, so both move or
 * vanish together. Methods that change rows edit inside a lock scope, let it end, and only then
 * call the observer through a pointer copied under the lock. The mutex is not recursive, so an
 * observer reading the list back would otherwise deadlock. Row indexes are plain positions and
 * hold only until rows are removed or replaced.
 */
#include "itemlist/item_list.h"

#include <algorithm>

namespace lanshan {
namespace {

// The row's cell returns a reference, so a miss needs an object that outlives the call.
const Text kNoCell;

}  // namespace

const Text& ItemListRow::cell(int column) const {
  switch (column) {
    case kTitleColumn:
      return title;
    case kPriceColumn:
      return price;
    case kItemUrlColumn:
      return itemUrl;
    case kItemIdColumn:
      return itemId;
    default:
      return kNoCell;
  }
}

void ItemList::setObserver(ListObserver* observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = observer;
}

int ItemList::addListRow(const Text& title, const Text& price, const Text& itemUrl, const Text& itemId) {
  return addListRows({ItemListRow{title, price, itemUrl, itemId}});
}

int ItemList::addListRows(std::vector<ItemListRow> rows) {
  ListObserver* observer = nullptr;
  int first = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The size before appending is the first new index: with 5 rows held, adding 3 returns 5 and
    // fills 5 to 7.
    first = static_cast<int>(entries_.size());
    entries_.reserve(entries_.size() + rows.size());
    for (const ItemListRow& row : rows) {
      // Copied, not moved, because the observer is handed the same rows below.
      entries_.push_back(Entry{row, false});
    }
    observer = observer_;
  }
  if (observer != nullptr && !rows.empty()) {
    observer->rowsAdded(first, rows);
  }
  return first;
}

int ItemList::rowCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(entries_.size());
}

Text ItemList::cell(int row, int column) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (row < 0 || row >= static_cast<int>(entries_.size())) {
    return {};
  }
  return entries_[static_cast<std::size_t>(row)].row.cell(column);
}

std::vector<ItemListRow> ItemList::rows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<ItemListRow> out;
  out.reserve(entries_.size());
  for (const Entry& e : entries_) {
    out.push_back(e.row);
  }
  return out;
}

// rowCount lets go of the lock before notifyCount takes it again, so the number told is a
// snapshot.
void ItemList::refreshCount() { notifyCount(rowCount()); }

void ItemList::clearList() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
  }
  notifyRemoved();
  notifyCount(0);
}

void ItemList::replaceRows(std::vector<ItemListRow> rows) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Emptying and refilling under one lock means no reader sees a half-filled list. The new rows
    // start unselected, and the count is left to the caller, as importListFile does with
    // refreshCount.
    entries_.clear();
    entries_.reserve(rows.size());
    for (ItemListRow& r : rows) {
      entries_.push_back(Entry{std::move(r), false});
    }
  }
  notifyRemoved();
}

void ItemList::deleteRow(int row) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (row < 0 || row >= static_cast<int>(entries_.size())) {
      return;
    }
    // Later rows move up by one and keep their marks, so indexes past this one are stale.
    entries_.erase(entries_.begin() + row);
  }
  notifyRemoved();
}

void ItemList::selectRow(int row) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (row >= 0 && row < static_cast<int>(entries_.size())) {
    entries_[static_cast<std::size_t>(row)].selected = true;
  }
}

void ItemList::clearSelection() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Entry& e : entries_) {
    e.selected = false;
  }
}

bool ItemList::isSelected(int row) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return row >= 0 && row < static_cast<int>(entries_.size()) && entries_[static_cast<std::size_t>(row)].selected;
}

std::vector<int> ItemList::selection() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<int> out;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].selected) {
      out.push_back(static_cast<int>(i));
    }
  }
  return out;
}

void ItemList::deleteSelectedRows() {
  bool removed = false;
  int count = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Exactly the selected rows go: twins by title or id stay unless they
    // are selected too. A run marks its finished rows the same way.
    const auto kept = std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.selected; });
    // Tested before the erase, which invalidates this iterator. Order is kept: A, B, C, D with B
    // and D selected leaves A, C and a count of 2.
    removed = kept != entries_.end();
    entries_.erase(kept, entries_.end());
    count = static_cast<int>(entries_.size());
  }
  if (removed) {
    notifyRemoved();
  }
  // Told even when nothing was selected.
  notifyCount(count);
}

void ItemList::notifyRemoved() {
  ListObserver* observer = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    observer = observer_;
  }
  if (observer != nullptr) {
    observer->rowsRemoved();
  }
}

void ItemList::notifyCount(int count) {
  ListObserver* observer = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    observer = observer_;
  }
  if (observer != nullptr) {
    observer->countChanged(count);
  }
}

}  // namespace lanshan
