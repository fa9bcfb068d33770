#pragma once
// The list view's model over the core's ItemList.
//
// The ItemList may grow on a listing worker while the window shows it. The
// model keeps its own copy of the rows, already converted for display, and
// changes it only on the window thread: the ListBridge (the list's
// observer, called on any thread) gathers what happened and posts one
// queued flush, so rows arrive in batches however fast a worker adds them.
// The count label is carried by the same flush, in order with the rows.
#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <array>
#include <mutex>
#include <optional>
#include <vector>

#include "itemlist/item_list.h"

namespace lanshan::ui {

class ItemListModel;

// What the model needs to hear from the list. Kept apart from the core's
// observer so a change in that observer's shape touches one function.
class ListBridge final : public ListObserver {
 public:
  explicit ListBridge(ItemListModel* model) : model_(model) {}

  // The core's observer, any thread.
  void rowsAdded(int firstIndex, const std::vector<ItemListRow>& rows) override { rowsAppended(firstIndex, rows); }
  void rowsRemoved() override;
  void countChanged(int count) override;

  // A batch of rows appended from `firstIndex` on; any thread.
  void rowsAppended(int firstIndex, const std::vector<ItemListRow>& rows);

  struct Pending {
    std::vector<std::pair<int, ItemListRow>> rows;
    bool removed = false;
    std::optional<int> count;
  };
  // Takes what gathered since the last flush; window thread.
  Pending take();

 private:
  void schedule();  // called with mutex_ held

  QPointer<ItemListModel> model_;
  std::mutex mutex_;
  Pending pending_;
  bool scheduled_ = false;
};

class ItemListModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Observes `list` until destroyed.
  explicit ItemListModel(ItemList& list, QObject* parent = nullptr);
  ~ItemListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Cell text as shown (empty outside the list).
  QString cellText(int row, int column) const;
  // The count label's text as last told by the list.
  QString countText() const { return countText_; }

  // Applies what the bridge gathered; window thread. Tests call it to
  // settle pending updates without waiting for the event loop.
  void flush();

 signals:
  void countTextChanged(const QString& text);

 private:
  void resetFromList();

  ItemList& list_;
  ListBridge bridge_;
  std::vector<std::array<QString, kItemColumnCount>> rows_;
  QString countText_ = QStringLiteral("0");
};

}  // namespace lanshan::ui
