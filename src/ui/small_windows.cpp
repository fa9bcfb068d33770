/*
 * Builds three small windows entirely in their constructors and leaves the decisions to the
 * caller. The splash window is fed step by step through its two setters, while the quit dialog
 * answers through accept and reject. The completion window fills its labels once from the counts
 * it is given, and its buttons then either call `open` or emit a signal. Widgets are handed to
 * layouts, so the window becomes their parent and deletes them; the stored pointers own nothing.
 */
#include "ui/small_windows.h"

#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace lanshan::ui {

SplashWindow::SplashWindow(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setWindowTitle(u8(texts::kWindowTitle));
  setFixedSize(420, 200);
  setStyleSheet(QStringLiteral("background:#2f6f9f; color:white;"));
  auto* layout = new QVBoxLayout(this);
  auto* picture = new QLabel(u8(texts::kWindowTitle));
  QFont font = picture->font();
  font.setPointSize(20);
  font.setBold(true);
  picture->setFont(font);
  picture->setAlignment(Qt::AlignCenter);
  // The stretch of 1 gives the title the spare height, which keeps the step label and the bar at
  // the bottom edge.
  layout->addWidget(picture, 1);
  step_ = new QLabel;
  layout->addWidget(step_);
  progress_ = new QProgressBar;
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);
  layout->addWidget(progress_);
}

void SplashWindow::setStep(const QString& text) { step_->setText(text); }
// Expects 0 to 100. QProgressBar ignores a value outside its range, so 101 leaves the bar where it
// was.
void SplashWindow::setProgress(int percent) { progress_->setValue(percent); }

QuitDialog::QuitDialog(QWidget* parent, const QString& text) : QDialog(parent) {
  setWindowTitle(u8(texts::kQuitTitle));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* icon = new QLabel;
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(40, 40));
  row->addWidget(icon);
  text_ = new QLabel(text.isEmpty() ? u8(texts::kQuitText) : text);
  text_->setWordWrap(true);
  // A wrapping label may fold a long text into a narrow, tall column; the minimum width prevents
  // that. The short plain question needs none.
  if (!text.isEmpty()) text_->setMinimumWidth(360);
  row->addWidget(text_, 1);
  layout->addLayout(row);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(u8(texts::kQuitOk));
  auto* cancel = new QPushButton(u8(texts::kQuitCancel));
  // Enter chooses cancel unless the focus was moved, so a stray key press does not end the
  // program.
  cancel->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Repeats the constructor's choice of text and width. The width goes back to 0 for the plain
// question, or the dialog would stay wide after a longer text; adjustSize() comes last so that it
// measures the new content.
void QuitDialog::setText(const QString& text) {
  text_->setText(text.isEmpty() ? u8(texts::kQuitText) : text);
  text_->setMinimumWidth(text.isEmpty() ? 0 : 360);
  adjustSize();
}

CompletionWindow::CompletionWindow(const CompletionCounts& counts, const QString& rootFolder,
                                   const QString& failureHelpPage, const QString& uploadHelpPage, QWidget* parent,
                                   std::function<bool(const QUrl&)> open)
    : QDialog(parent) {
  setWindowTitle(u8(counts.stopped ? texts::kCompletionStoppedTitle : texts::kCompletionTitle));
  setModal(false);
  // Closing destroys the window, so it must be created with new, and a pointer kept to it dangles
  // after the close.
  setAttribute(Qt::WA_DeleteOnClose);
  // Must come before the lambdas below, which copy `open`: a default set later would leave them
  // holding an empty function.
  if (!open) open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  auto* layout = new QVBoxLayout(this);
  heading_ = new QLabel(u8(counts.stopped ? texts::kCompletionStopped : texts::kCompletionDone));
  layout->addWidget(heading_);
  total_ = new QLabel(u8(texts::kCompletionTotal) + QString::number(counts.total));
  success_ = new QLabel(u8(texts::kCompletionSuccess) + QString::number(counts.success));
  failed_ = new QLabel(u8(texts::kCompletionFailed) + QString::number(counts.failed));
  notStarted_ = new QLabel(u8(texts::kCompletionNotStarted) + QString::number(counts.notStarted));
  // Zero counts of this kind are hidden, whereas total, success and failed stay visible even at 0.
  notStarted_->setVisible(counts.notStarted != 0);
  cutOff_ = new QLabel(u8(texts::kCompletionCutOff) + QString::number(counts.cutOff));
  cutOff_->setVisible(counts.cutOff != 0);
  skipped_ = new QLabel(u8(texts::kCompletionSkipped) + QString::number(counts.skipped));
  skipped_->setVisible(counts.skipped != 0);
  skipped_->setToolTip(counts.skippedItems.join(QLatin1Char('\n')));
  for (QLabel* label : {total_, success_, failed_, cutOff_, skipped_, notStarted_}) layout->addWidget(label);
  why_ = new QPushButton(u8(texts::kCompletionWhy));
  // The list names the cut-off items too, with the stop as their cause.
  why_->setVisible(!counts.failures.isEmpty() || counts.failed != 0);
  // The run's own word on each failed item, shown on request, with the
  // general failure help beside it.
  failureList_ = new QWidget;
  auto* failureLayout = new QVBoxLayout(failureList_);
  failureLayout->setContentsMargins(0, 0, 0, 0);
  failureLayout->addWidget(new QLabel(u8(texts::kCompletionFailuresHeading)));
  auto* lines = new QPlainTextEdit(counts.failures.join(QLatin1Char('\n')));
  lines->setReadOnly(true);
  lines->setObjectName(QStringLiteral("failures"));
  failureLayout->addWidget(lines);
  failureHelp_ = new QPushButton(u8(texts::kCompletionFailureHelp));
  failureLayout->addWidget(failureHelp_);
  // Hidden explicitly, so showing the dialog does not show the list with it.
  failureList_->setVisible(false);
  auto* folder = new QPushButton(u8(texts::kCompletionOpenFolder));
  folder_ = folder;
  auto* upload = new QPushButton(u8(texts::kCompletionUploadHelp));
  layout->addWidget(why_);
  layout->addWidget(failureList_);
  layout->addWidget(folder);
  layout->addWidget(upload);
  upload_ = upload;
  connect(why_, &QPushButton::clicked, this, [this] {
    // isVisible() is also false while the window itself is hidden, so the toggle works only with
    // the window on screen.
    failureList_->setVisible(!failureList_->isVisible());
    adjustSize();
  });
  // Captures by value because the clicks come long after the constructor's locals are gone.
  const auto openPage = [this, open](const QString& address) {
    if (!open(QUrl(address))) emit openFailed(u8(texts::kNoBrowser).arg(address));
  };
  connect(failureHelp_, &QPushButton::clicked, this, [this, failureHelpPage, openPage] {
    if (failureHelpPage.isEmpty()) {
      emit localHelpRequested(QStringLiteral("failures"));
    } else {
      openPage(failureHelpPage);
    }
  });
  connect(upload, &QPushButton::clicked, this, [this, uploadHelpPage, openPage] {
    if (uploadHelpPage.isEmpty()) {
      emit localHelpRequested(QStringLiteral("package"));
    } else {
      openPage(uploadHelpPage);
    }
  });
  // The program gets a file URL, while the message shows the path with the platform's own
  // separators.
  connect(folder, &QPushButton::clicked, this, [this, rootFolder, open] {
    const QString shown = QDir::toNativeSeparators(rootFolder);
    if (!open(QUrl::fromLocalFile(rootFolder))) emit openFailed(u8(texts::kNoFileManager).arg(shown));
  });
}

}  // namespace lanshan::ui
