#include "ui/item_list_model.h"

#include <QMetaObject>

#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace lanshan::ui {

void ListBridge::rowsAppended(int firstIndex, const std::vector<ItemListRow>& rows) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t i = 0; i < rows.size(); ++i) {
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
  pending_.count = count;
  schedule();
}

void ListBridge::schedule() {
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
  pending_ = {};
  scheduled_ = false;
  return taken;
}

ItemListModel::ItemListModel(ItemList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list), bridge_(this) {
  resetFromList();
  list_.setObserver(&bridge_);
}

ItemListModel::~ItemListModel() { list_.setObserver(nullptr); }

void ItemListModel::resetFromList() {
  beginResetModel();
  rows_.clear();
  for (const ItemListRow& row : list_.rows()) {
    rows_.push_back({toQ(row.title), toQ(row.price), toQ(row.itemUrl), toQ(row.itemId)});
  }
  endResetModel();
}

void ItemListModel::flush() {
  ListBridge::Pending pending = bridge_.take();
  if (pending.removed) {
    resetFromList();
  } else if (!pending.rows.empty()) {
    // Rows already in the copy (a reset read them) are skipped; a gap
    // means the copy fell behind, and the list is read again.
    std::vector<std::array<QString, kItemColumnCount>> added;
    const int start = static_cast<int>(rows_.size());
    bool gap = false;
    for (const auto& [index, row] : pending.rows) {
      const int expected = start + static_cast<int>(added.size());
      if (index < expected) continue;
      if (index > expected) {
        gap = true;
        break;
      }
      added.push_back({toQ(row.title), toQ(row.price), toQ(row.itemUrl), toQ(row.itemId)});
    }
    if (gap) {
      resetFromList();
    } else if (!added.empty()) {
      beginInsertRows({}, start, start + static_cast<int>(added.size()) - 1);
      for (auto& row : added) rows_.push_back(std::move(row));
      endInsertRows();
    }
  }
  if (pending.count) {
    countText_ = QString::number(*pending.count);
    emit countTextChanged(countText_);
  }
}

int ItemListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ItemListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kItemColumnCount; }

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
    return {};
  }
  return cellText(index.row(), index.column());
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kItemColumnCount) {
    return u8(texts::kColumnHeaders[section]);
  }
  return QAbstractTableModel::headerData(section, orientation, role);
}

QString ItemListModel::cellText(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= kItemColumnCount) {
    return {};
  }
  return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

}  // namespace lanshan::ui
