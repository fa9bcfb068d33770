#pragma once
// The list view's model over the core's ItemList.
//
// The ItemList may grow on a listing worker while the window shows it. The
// model keeps its own copy of the rows, already converted for display, and
// changes it only on the window thread: the ListBridge (the list's
// observer, called on any thread) gathers what happened and posts one
// queued flush, so rows arrive in batches however fast a worker adds them.
// The count label is carried by the same flush, in order with the rows.
//
// After the list's four columns the model shows a fifth, the "已复制" mark
// of rows whose item the copy history holds. The model does not read the
// history itself: it hands the ids of rows as they come in to the hook the
// window sets (which looks them up off the window thread) and shows the
// ids it is told were copied. Marks belong to ids, so sorting, removing
// and adding rows keep them right.
#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "itemlist/item_list.h"

namespace lanshan::ui {

class ItemListModel;

// The view's column after the list's own.
inline constexpr int kMarkColumn = kItemColumnCount;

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

  // Cell text as shown (empty outside the list); kMarkColumn gives the mark.
  QString cellText(int row, int column) const;
  // The count label's text as last told by the list.
  QString countText() const { return countText_; }

  // Called on the window thread with the ids of rows that came in (a
  // reset gives every row not marked yet); the answer comes back through
  // markCopied.
  void setLookupHook(std::function<void(std::vector<Text>)> hook) { lookup_ = std::move(hook); }
  // The history holds these ids: their rows show the mark. Window thread.
  void markCopied(const std::unordered_set<Text>& ids);
  bool isCopied(const Text& itemId) const { return copied_.count(itemId) != 0; }

  // Applies what the bridge gathered; window thread. Tests call it to
  // settle pending updates without waiting for the event loop.
  void flush();

 signals:
  void countTextChanged(const QString& text);

 private:
  void resetFromList();
  void lookUp(std::vector<Text> ids) const;

  ItemList& list_;
  ListBridge bridge_;
  std::vector<std::array<QString, kItemColumnCount>> rows_;
  std::vector<Text> ids_;  // each row's item id, as the list holds it
  std::unordered_set<Text> copied_;
  std::function<void(std::vector<Text>)> lookup_;
  QString countText_ = QStringLiteral("0");
};

}  // namespace lanshan::ui
