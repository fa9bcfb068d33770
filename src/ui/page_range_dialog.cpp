/*
 * Builds the question, the two page boxes and a hidden error line, then lets checkPageRange decide
 * whether the entry may close the dialog. The boxes themselves hold the state: both the check and
 * entry() read their text at the time of the call.
 */
#include "ui/page_range_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace lanshan::ui {

PageRangeDialog::PageRangeDialog(int lastPage, QWidget* parent, int offeredFirst)
    : QDialog(parent), lastPage_(lastPage) {
  setWindowTitle(toQ(kPageRangeTitle));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* icon = new QLabel;
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  top->addWidget(icon, 0, Qt::AlignTop);
  QString question = toQ(kPageRangeQuestion);
  // Leaves LF alone as the line break for the label.
  question.remove(QLatin1Char('\r'));
  auto* text = new QLabel(question.trimmed());
  text->setWordWrap(true);
  text->setMinimumWidth(320);
  top->addWidget(text, 1);
  layout->addLayout(top);
  pageCount_ = new QLabel(u8(texts::kRangePageCount).arg(lastPage));
  layout->addWidget(pageCount_);

  auto* row = new QHBoxLayout;
  first_ = new QLineEdit;
  last_ = new QLineEdit;
  first_->setMaximumWidth(70);
  last_->setMaximumWidth(70);
  row->addWidget(new QLabel(u8(texts::kRangeFrom)));
  row->addWidget(first_);
  row->addWidget(new QLabel(u8(texts::kRangeTo)));
  row->addWidget(last_);
  row->addStretch(1);
  auto* ok = new QPushButton(u8(texts::kRangeOk));
  // Enter in a page box then confirms.
  ok->setDefault(true);
  row->addWidget(ok);
  cancel_ = new QPushButton(u8(texts::kRangeCancel));
  row->addWidget(cancel_);
  layout->addLayout(row);
  // An offer outside 1..lastPage, such as the default 0, leaves both boxes empty. The end is
  // inclusive, so adding 34 gives 35 pages: 40 of 100 offers 40 to 74, while 40 of 60 stops at 60.
  if (offeredFirst >= 1 && offeredFirst <= lastPage) {
    first_->setText(QString::number(offeredFirst));
    last_->setText(QString::number(std::min(lastPage, offeredFirst + 34)));
  }

  error_ = new QLabel(u8(texts::kRangeDesignError));
  error_->setStyleSheet(QStringLiteral("color: #c00000;"));
  // Stays hidden until a refusal, whose own text then replaces this one.
  error_->setVisible(false);
  layout->addWidget(error_);

  connect(ok, &QPushButton::clicked, this, &PageRangeDialog::confirm);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Returns the text as typed, not numbers, and does no check of its own.
PageRangeEntry PageRangeDialog::entry() const { return {fromQ(first_->text()), fromQ(last_->text())}; }

void PageRangeDialog::confirm() {
  const PageRangeCheck check = checkPageRange(fromQ(first_->text()), fromQ(last_->text()), lastPage_);
  // A refusal leaves the dialog open with the entry untouched, so it can be corrected and
  // confirmed again.
  if (!check.accepted) {
    error_->setText(toQ(check.refusal));
    error_->setVisible(true);
    return;
  }
  error_->setVisible(false);
  accept();
}

}  // namespace lanshan::ui
