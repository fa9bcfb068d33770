/*
 * Checks the in-memory item list: reading cells, selecting and deleting rows, and what its
 * observer is told. Rows are identified by index and not by content, since equal rows may stand
 * side by side. The observer hears of added rows and of the count through separate calls, and
 * adding alone does not send a count. The list refers to an observer that the test owns, so the
 * tests detach it before they end.
 */
#include "itemlist/item_list.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "fakes.h"

namespace lanshan {
namespace {

using testing::CountRecorder;

std::vector<Text> titles(const ItemList& list) {
  std::vector<Text> out;
  for (const ItemListRow& r : list.rows()) {
    out.push_back(r.title);
  }
  return out;
}

// Adding returns the new row's index. With two rows and four columns, row 2 and column 4 are the
// first positions past the end, and they read as empty text just as negative ones do.
TEST(ItemList, CellsAreReadByColumnAndEmptyOutsideTheList) {
  ItemList list;
  EXPECT_EQ(list.addListRow("t", "9.90", "http://a/item.htm?id=1", "1"), 0);
  EXPECT_EQ(list.addListRow("t", "", "http://a/item.htm?id=1", "1"), 1);  // duplicates are kept
  EXPECT_EQ(list.rowCount(), 2);
  EXPECT_EQ(list.cell(0, kTitleColumn), "t");
  EXPECT_EQ(list.cell(0, kPriceColumn), "9.90");
  EXPECT_EQ(list.cell(0, kItemUrlColumn), "http://a/item.htm?id=1");
  EXPECT_EQ(list.cell(1, kItemIdColumn), "1");
  for (auto [row, column] : {std::pair{-1, 0}, {2, 0}, {0, 4}, {0, -1}}) {
    EXPECT_EQ(list.cell(row, column), "") << row << "," << column;
  }
}

TEST(ItemList, DeleteSelectedRowsRemovesExactlyTheSelectedRows) {
  struct Case {
    const char* name;
    std::vector<Text> rows;
    std::vector<int> selected;
    std::vector<Text> left;
  };
  // Rows apart guards against shifting indexes: once row 0 is gone from A B C D, the old index 2
  // points at D, so deleting upward without adjusting would leave B and C.
  const Case cases[] = {
      {"lower twin selected, the upper twin stays", {"A", "B", "A"}, {2}, {"A", "B"}},
      {"twins in another letter case stay", {"Shoe", "x", "SHOE"}, {2}, {"Shoe", "x"}},
      {"both twins selected", {"A", "A", "B"}, {0, 1}, {"B"}},
      {"rows apart", {"A", "B", "C", "D"}, {0, 2}, {"B", "D"}},
      {"nothing selected", {"A", "B"}, {}, {"A", "B"}},
      {"every row", {"A", "B", "C"}, {0, 1, 2}, {}},
  };
  for (const Case& c : cases) {
    ItemList list;
    CountRecorder counts;
    list.setObserver(&counts);
    // Apart from the title the rows have the same cells, so twins can be told apart by index
    // alone.
    for (const Text& t : c.rows) {
      list.addListRow(t, "", "", "1");
    }
    for (int s : c.selected) {
      list.selectRow(s);
    }
    list.deleteSelectedRows();
    EXPECT_EQ(titles(list), c.left) << c.name;
    // The count is told even when nothing was selected. The assertion also keeps back() from being
    // called on an empty vector.
    ASSERT_FALSE(counts.counts.empty()) << c.name;
    EXPECT_EQ(counts.counts.back(), static_cast<int>(c.left.size())) << c.name;
    // The recorder is declared after the list and so is destroyed first; detaching it keeps the
    // list from holding a dead pointer.
    list.setObserver(nullptr);
  }
}

TEST(ItemList, SelectionFollowsRowsAndIgnoresBadIndexes) {
  ItemList list;
  for (const char* t : {"a", "b", "c"}) {
    list.addListRow(t, "", "", "");
  }
  // Rows are selected out of order to show that the selection comes back ascending. The indexes 7
  // and -1 are ignored.
  list.selectRow(2);
  list.selectRow(0);
  list.selectRow(7);
  list.selectRow(-1);
  EXPECT_EQ(list.selection(), (std::vector<int>{0, 2}));
  // Deleting b moves c from index 2 to 1, and its selection moves along, giving 0 and 1. Deleting
  // row 9 changes nothing.
  list.deleteRow(1);
  list.deleteRow(9);
  EXPECT_EQ(list.selection(), (std::vector<int>{0, 1}));
  EXPECT_EQ(titles(list), (std::vector<Text>{"a", "c"}));
  list.clearSelection();
  EXPECT_TRUE(list.selection().empty());
}

TEST(ItemList, CountIsToldOnlyWhenAsked) {
  ItemList list;
  CountRecorder counts;
  list.setObserver(&counts);
  list.addListRow("a", "", "", "");
  list.addListRow("b", "", "", "");
  EXPECT_EQ(counts.added, 2);
  EXPECT_TRUE(counts.counts.empty());  // adding does not touch the label
  list.refreshCount();
  list.clearList();
  list.clearList();  // on an empty list the label still reads 0
  EXPECT_EQ(counts.counts, (std::vector<int>{2, 0, 0}));
  EXPECT_EQ(list.rowCount(), 0);
  list.setObserver(nullptr);
}

TEST(ItemList, APageOfRowsReachesTheObserverInOneCall) {
  // The observer reads the list from inside its callback, as a front end
  // that copies the new rows does: the list's lock is free by then.
  struct Reader final : ListObserver {
    // Must be set before the first row is added, because the callback reads the list through it.
    ItemList* list = nullptr;
    std::vector<std::pair<int, std::vector<ItemListRow>>> calls;
    std::vector<int> rowCountsSeen;
    void rowsAdded(int firstIndex, const std::vector<ItemListRow>& rows) override {
      calls.emplace_back(firstIndex, rows);
      rowCountsSeen.push_back(list->rowCount());
    }
    void rowsRemoved() override {}
    void countChanged(int) override {}
  } reader;
  ItemList list;
  reader.list = &list;
  list.setObserver(&reader);

  list.addListRow("first", "", "", "1");
  const std::vector<ItemListRow> page{{"a", "1.00", "http://a/item.htm?id=2", "2"},
                                      {"b", "", "http://a/item.htm?id=3", "3"},
                                      {"a", "1.00", "http://a/item.htm?id=2", "2"}};  // twins are kept
  EXPECT_EQ(list.addListRows(page), 1);
  // An empty page returns the index the next row would get, here 4, and makes no call to the
  // observer.
  EXPECT_EQ(list.addListRows({}), 4);  // nothing to tell

  ASSERT_EQ(reader.calls.size(), 2u);
  EXPECT_EQ(reader.calls[0].first, 0);
  EXPECT_EQ(reader.calls[0].second, (std::vector<ItemListRow>{{"first", "", "", "1"}}));
  EXPECT_EQ(reader.calls[1].first, 1);
  EXPECT_EQ(reader.calls[1].second, page);
  // The rows are already stored when the callback runs: 1 after the first add, then 1 + 3 = 4
  // after the page.
  EXPECT_EQ(reader.rowCountsSeen, (std::vector<int>{1, 4}));
  EXPECT_EQ(titles(list), (std::vector<Text>{"first", "a", "b", "a"}));
  list.setObserver(nullptr);
}

}  // namespace
}  // namespace lanshan
