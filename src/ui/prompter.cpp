/*
 * Shows message boxes and file dialogs without blocking: each method creates its dialog on the
 * heap, calls open() and returns at once, and the dialog deletes itself when closed. Those that
 * ask something deliver the answer from the dialog's finished signal, on a later turn of the event
 * loop. What a callback captures must therefore still be alive then.
 */
#include "ui/prompter.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "ui/ui_texts.h"

namespace lanshan::ui {

// Takes no callback: the caller goes on without learning when the box was closed.
void DialogPrompter::message(const QString& title, const QString& text) {
  auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void DialogPrompter::ask(const QString& title, const QString& text, std::function<void(bool)> answered) {
  auto* box = new QMessageBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->button(QMessageBox::Yes)->setText(QStringLiteral("是"));
  box->button(QMessageBox::No)->setText(QStringLiteral("否"));
  box->setDefaultButton(QMessageBox::No);  // Enter alone never throws rows away
  // Only a click on Yes answers true; No, Escape and the close box all give false. The box is also
  // the connection's context, so the connection and the captured callback go away with it.
  QObject::connect(box, &QMessageBox::finished, box,
                   [box, answered](int) { answered(box->standardButton(box->clickedButton()) == QMessageBox::Yes); });
  box->open();
}

void DialogPrompter::askStop(std::function<void(StopAnswer)> answered) {
  QString text = QString::fromUtf8(texts::kStopText);
  // Leaves LF alone as the line break in the box.
  text.remove(QLatin1Char('\r'));
  auto* box = new QMessageBox(QMessageBox::Question, QString::fromUtf8(texts::kStopTitle), text,
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->button(QMessageBox::Yes)->setText(QStringLiteral("是"));
  box->button(QMessageBox::No)->setText(QStringLiteral("否"));
  box->button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
  QObject::connect(box, &QMessageBox::finished, box, [box, answered](int) {
    // Whatever is neither Yes nor No counts as Cancel, so closing the box stays apart from an
    // explicit No.
    const QMessageBox::StandardButton button = box->standardButton(box->clickedButton());
    answered(button == QMessageBox::Yes ? StopAnswer::Yes
             : button == QMessageBox::No ? StopAnswer::No
                                         : StopAnswer::Cancel);
  });
  box->open();
}

void DialogPrompter::chooseSaveFile(const QString& filter, const QString& suffix,
                                    std::function<void(std::optional<QString>)> chosen) {
  auto* dialog = new QFileDialog(parent_, QString(), QString(), filter);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  // The name need not exist yet, as a save usually creates the file.
  dialog->setFileMode(QFileDialog::AnyFile);
  // Added when the typed name has no suffix: with "txt", "list" becomes "list.txt".
  dialog->setDefaultSuffix(suffix);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen](int result) {
    const QStringList files = dialog->selectedFiles();
    // The result is tested as well because selectedFiles can hold a path even after a cancel. The
    // caller hears back in both cases, with nullopt for no choice.
    if (result == QDialog::Accepted && !files.isEmpty()) {
      chosen(files.first());
    } else {
      chosen(std::nullopt);
    }
  });
  dialog->open();
}

void DialogPrompter::chooseOpenFile(const QString& filter, std::function<void(std::optional<QString>)> chosen) {
  auto* dialog = new QFileDialog(parent_, QString(), QString(), filter);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  // Accepts a single file that exists, so the first entry is the whole choice.
  dialog->setFileMode(QFileDialog::ExistingFile);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen](int result) {
    const QStringList files = dialog->selectedFiles();
    if (result == QDialog::Accepted && !files.isEmpty()) {
      chosen(files.first());
    } else {
      // A cancel is reported too, so the caller can drop whatever was waiting on the choice.
      chosen(std::nullopt);
    }
  });
  dialog->open();
}

}  // namespace lanshan::ui
