#pragma once
// "待列出宝贝数量太多！": asks for the first and last page of a shop listing
// with more than 35 pages. An accepted entry closes it; so do "取消", the
// close box and Escape, which reject it (nothing is listed then). Window
// thread; opened with open(), not exec().
// It says how many pages there are, and may offer a range: from
// `offeredFirst` on, 35 pages or up to the last page (0 offers none).
#include <QDialog>

#include "itemlist/listing.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace lanshan::ui {

class PageRangeDialog final : public QDialog {
  Q_OBJECT
 public:
  PageRangeDialog(int lastPage, QWidget* parent = nullptr, int offeredFirst = 0);

  QLabel* pageCountLine() const { return pageCount_; }

  QLineEdit* firstBox() const { return first_; }
  QLineEdit* lastBox() const { return last_; }
  QLabel* errorLine() const { return error_; }
  // The accepted entry, valid once the dialog was accepted.
  PageRangeEntry entry() const;

  // "确定": checks the boxes; accepts or shows the refusal.
  void confirm();
  QPushButton* cancelButton() const { return cancel_; }

 private:
  int lastPage_;
  QLineEdit* first_;
  QLineEdit* last_;
  QLabel* error_;
  QLabel* pageCount_;
  QPushButton* cancel_;
};

}  // namespace lanshan::ui
