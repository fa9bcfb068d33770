#pragma once
// The item list: the work queue that every way of finding items fills and
// that a download run walks from the top.
//
// Rows are only ever appended; removal happens by user command or at the
// start and end of a run. The list may be filled by a listing worker while
// the window thread reads it, so every operation takes the list's lock, and
// the observer is told about changes after the lock is released (it may read
// the list again from inside its callback).
#include <array>
#include <mutex>
#include <vector>

#include "text/text.h"

namespace lanshan {

// Column indexes, in the order of the list view's header.
enum ItemColumn : int { kTitleColumn = 0, kPriceColumn = 1, kItemUrlColumn = 2, kItemIdColumn = 3 };
inline constexpr int kItemColumnCount = 4;

struct ItemListRow {
  Text title;
  Text price;
  Text itemUrl;
  Text itemId;

  const Text& cell(int column) const;
  bool operator==(const ItemListRow&) const = default;
};

// What a front end needs to keep its view in step with the list. Called on
// the thread that changed the list, after the list's lock is released; a
// front end with its own thread copies what it needs and posts it there.
class ListObserver {
 public:
  virtual ~ListObserver() = default;
  // `rows` were appended, the first of them at `firstIndex`; a page of
  // listing arrives as one call.
  virtual void rowsAdded(int firstIndex, const std::vector<ItemListRow>& rows) = 0;
  // Rows were removed; the view should reread the list.
  virtual void rowsRemoved() = 0;
  // The count label is to show `count` now. It is told only at the moments
  // the operations choose, so it may lag behind the row count on purpose.
  virtual void countChanged(int count) = 0;
};

class ItemList {
 public:
  ItemList() = default;
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;

  // The observer must outlive the list or be replaced by nullptr first.
  void setObserver(ListObserver* observer);

  // Appends a row and returns its index; the count label is not touched.
  int addListRow(const Text& title, const Text& price, const Text& itemUrl, const Text& itemId);
  // Appends rows in their order and tells the observer once; returns the
  // index of the first (the row count when `rows` is empty, and then the
  // observer hears nothing). The count label is not touched.
  int addListRows(std::vector<ItemListRow> rows);

  int rowCount() const;
  // Empty text for a row or column outside the list (-1 included).
  Text cell(int row, int column) const;
  std::vector<ItemListRow> rows() const;

  // Tells the observer the current row count.
  void refreshCount();

  // Removes every row; the count label shows 0.
  void clearList();
  // Replaces the whole list in one step (used when a list file is read).
  void replaceRows(std::vector<ItemListRow> rows);
  // Removes one row; an index outside the list changes nothing.
  void deleteRow(int row);

  // Adds a row to the selection; an index outside the list changes nothing.
  void selectRow(int row);
  void clearSelection();
  bool isSelected(int row) const;
  // Selected row indexes, top to bottom.
  std::vector<int> selection() const;

  // Removes exactly the selected rows (by position: a row with the same
  // title or id that is not selected stays). Then refreshCount.
  void deleteSelectedRows();

 private:
  struct Entry {
    ItemListRow row;
    bool selected = false;
  };

  void notifyRemoved();
  void notifyCount(int count);

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  ListObserver* observer_ = nullptr;
};

}  // namespace lanshan
