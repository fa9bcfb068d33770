/*
 * Carries list changes from whichever thread makes them to a table the view can read. The bridge
 * gathers rows, a removal flag and the latest count under its mutex and posts one queued flush;
 * the flush takes the lot and either appends the new rows or reads the whole list again. Ids that
 * come in go through the lookup hook, and markCopied later brings the copied ones back. The row
 * texts and the ids are parallel vectors and have to change together.
 */
#include "ui/item_list_model.h"

#include <QColor>
#include <QMetaObject>

#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace lanshan::ui {

void ListBridge::rowsAppended(int firstIndex, const std::vector<ItemListRow>& rows) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Each row carries its list index, by which flush tells rows it already has from rows that
    // follow a gap.
    pending_.rows.emplace_back(firstIndex + static_cast<int>(i), rows[i]);
  }
  schedule();
}

void ListBridge::rowsRemoved() {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.rows.clear();  // the flush rereads the whole list
  pending_.removed = true;
  schedule();
}

void ListBridge::countChanged(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A later count replaces an earlier one, so the label skips values passed between two flushes.
  pending_.count = count;
  schedule();
}

void ListBridge::schedule() {
  // One flush in the queue is enough: it takes everything gathered until it runs.
  if (scheduled_ || !model_) {
    return;
  }
  scheduled_ = true;
  QPointer<ItemListModel> model = model_;
  QMetaObject::invokeMethod(
      model.data(),
      [model] {
        if (model) model->flush();
      },
      Qt::QueuedConnection);
}

ListBridge::Pending ListBridge::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  Pending taken = std::move(pending_);
  // Moving leaves the removed flag and an engaged count behind, so the reset is needed. Clearing
  // scheduled_ under the same lock means a change lands either in this batch or in a newly posted
  // flush.
  pending_ = {};
  scheduled_ = false;
  return taken;
}

ItemListModel::ItemListModel(ItemList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list), bridge_(this) {
  resetFromList();
  list_.setObserver(&bridge_);
}

// Detaches before the members go, since bridge_ is destroyed with the model and the list would
// keep a dangling observer.
ItemListModel::~ItemListModel() { list_.setObserver(nullptr); }

void ItemListModel::resetFromList() {
  beginResetModel();
  rows_.clear();
  ids_.clear();
  for (const ItemListRow& row : list_.rows()) {
    rows_.push_back({toQ(row.title), toQ(row.price), toQ(row.itemUrl), toQ(row.itemId)});
    ids_.push_back(row.itemId);
  }
  endResetModel();
  // The rows may be new (a list file read, the list of the last session):
  // every id not known as copied is asked again.
  lookUp(ids_);
}

void ItemListModel::lookUp(std::vector<Text> ids) const {
  // Without a hook nothing is asked or remembered for later; the constructor's reset runs before
  // one can be set.
  if (!lookup_) return;
  std::erase_if(ids, [this](const Text& id) { return id.empty() || copied_.count(id) != 0; });
  if (!ids.empty()) lookup_(std::move(ids));
}

// Marks are only ever added. One signal covers the span from the first to the last matching row:
// matches at rows 2 and 5 report 2 to 5, and repainting the rows between does no harm.
void ItemListModel::markCopied(const std::unordered_set<Text>& ids) {
  int first = -1;
  int last = -1;
  for (const Text& id : ids) copied_.insert(id);
  for (int row = 0; row < static_cast<int>(ids_.size()); ++row) {
    if (ids.count(ids_[static_cast<std::size_t>(row)]) == 0) continue;
    if (first < 0) first = row;
    last = row;
  }
  if (first >= 0) emit dataChanged(index(first, kMarkColumn), index(last, kMarkColumn));
}

void ItemListModel::flush() {
  ListBridge::Pending pending = bridge_.take();
  // A removal wins over gathered rows, because the reread list already holds the rows added before
  // it.
  if (pending.removed) {
    resetFromList();
  } else if (!pending.rows.empty()) {
    // Rows already in the copy (a reset read them) are skipped; a gap
    // means the copy fell behind, and the list is read again.
    std::vector<std::array<QString, kItemColumnCount>> added;
    std::vector<Text> addedIds;
    const int start = static_cast<int>(rows_.size());
    bool gap = false;
    for (const auto& [index, row] : pending.rows) {
      // With 10 rows held, pending indexes 8 to 12 skip 8 and 9 and add 10 to 12; a first index of
      // 12 is a gap.
      const int expected = start + static_cast<int>(added.size());
      if (index < expected) continue;
      if (index > expected) {
        gap = true;
        break;
      }
      added.push_back({toQ(row.title), toQ(row.price), toQ(row.itemUrl), toQ(row.itemId)});
      addedIds.push_back(row.itemId);
    }
    if (gap) {
      resetFromList();
    } else if (!added.empty()) {
      // The view must hear of the insertion before rows_ changes, and the last index is inclusive:
      // 3 rows after 10 give 10 to 12.
      beginInsertRows({}, start, start + static_cast<int>(added.size()) - 1);
      for (auto& row : added) rows_.push_back(std::move(row));
      ids_.insert(ids_.end(), addedIds.begin(), addedIds.end());
      endInsertRows();
      lookUp(std::move(addedIds));
    }
  }
  if (pending.count) {
    countText_ = QString::number(*pending.count);
    emit countTextChanged(countText_);
  }
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells of a table have no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kMarkColumn + 1; }

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (index.column() == kMarkColumn) {
    // An unmarked row gives no data for any role, so it has neither tooltip nor colour. The same
    // test covers a row out of range.
    if (cellText(index.row(), kMarkColumn).isEmpty()) return {};
    if (role == Qt::DisplayRole) return u8(texts::kCopiedMark);
    if (role == Qt::ToolTipRole) return u8(texts::kCopiedTip);
    if (role == Qt::ForegroundRole) return QColor(0xc0, 0x60, 0x00);
    return {};
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  return cellText(index.row(), index.column());
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kItemColumnCount) {
    return u8(texts::kColumnHeaders[section]);
  }
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == kMarkColumn) {
    return u8(texts::kMarkHeader);
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

QString ItemListModel::cellText(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column > kMarkColumn) {
    return {};
  }
  // Must come before the array access: kMarkColumn is one past the last element of a row in rows_.
  if (column == kMarkColumn) return isCopied(ids_[static_cast<std::size_t>(row)]) ? u8(texts::kCopiedMark) : QString();
  return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

}  // namespace lanshan::ui
