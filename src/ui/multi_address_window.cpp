/*
 * Shows a paste for editing and keeps two line-end forms apart: LF inside the edit box, CR LF for
 * the core's functions that count and clean the lines. Each edit refreshes the count; saving emits
 * the cleaned text and closes, cancelling only closes.
 */
#include "ui/multi_address_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "itemlist/multi_address.h"
#include "text/text.h"
#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace lanshan::ui {

MultiAddressWindow::MultiAddressWindow(const QString& buffer, QWidget* parent) : QDialog(parent) {
  setWindowTitle(u8(texts::kMultiTitle));
  setModal(true);
  // Widgets made without a parent below are owned by the dialog once the layout takes them in.
  auto* layout = new QVBoxLayout(this);
  auto* hint = new QLabel(u8(texts::kMultiHint));
  layout->addWidget(hint);
  edit_ = new QPlainTextEdit;
  edit_->setMinimumSize(512, 271);
  edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(edit_);
  count_ = new QLabel;
  layout->addWidget(count_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* save = new QPushButton(u8(texts::kMultiSave));
  auto* cancel = new QPushButton(u8(texts::kMultiCancel));
  buttons->addWidget(save);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(edit_, &QPlainTextEdit::textChanged, this, &MultiAddressWindow::updateCount);
  connect(save, &QPushButton::clicked, this, &MultiAddressWindow::save);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  QString shown = toQ(trim(fromQ(buffer)));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  edit_->setPlainText(shown);
  updateCount();
}

QString MultiAddressWindow::boxTextCrLf() const {
  QString text = edit_->toPlainText();
  // Folding to LF first keeps an existing CR LF from turning into CR CR LF.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return text;
}

void MultiAddressWindow::updateCount() { count_->setText(toQ(multiAddressCountLabel(fromQ(boxTextCrLf())))); }

void MultiAddressWindow::save() {
  // Emitted before accept, so a directly connected slot runs while the window is still open. The
  // result is not checked: an empty cleaned text is emitted too.
  emit saved(toQ(cleanMultiAddressText(fromQ(boxTextCrLf()))));
  accept();
}

}  // namespace lanshan::ui
