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
  layout->addWidget(picture, 1);
  step_ = new QLabel;
  layout->addWidget(step_);
  progress_ = new QProgressBar;
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);
  layout->addWidget(progress_);
}

void SplashWindow::setStep(const QString& text) { step_->setText(text); }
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
  if (!text.isEmpty()) text_->setMinimumWidth(360);
  row->addWidget(text_, 1);
  layout->addLayout(row);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(u8(texts::kQuitOk));
  auto* cancel = new QPushButton(u8(texts::kQuitCancel));
  cancel->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

namespace {
void openPage(const QString& address) {
  if (!address.isEmpty()) QDesktopServices::openUrl(QUrl(address));
}
}  // namespace

CompletionWindow::CompletionWindow(const CompletionCounts& counts, const QString& rootFolder,
                                   const QString& failureHelpPage, const QString& uploadHelpPage, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(u8(texts::kCompletionTitle));
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(u8(texts::kCompletionDone)));
  total_ = new QLabel(u8(texts::kCompletionTotal) + QString::number(counts.total));
  success_ = new QLabel(u8(texts::kCompletionSuccess) + QString::number(counts.success));
  failed_ = new QLabel(u8(texts::kCompletionFailed) + QString::number(counts.failed));
  notStarted_ = new QLabel(u8(texts::kCompletionNotStarted) + QString::number(counts.notStarted));
  notStarted_->setVisible(counts.notStarted != 0);
  skipped_ = new QLabel(u8(texts::kCompletionSkipped) + QString::number(counts.skipped));
  skipped_->setVisible(counts.skipped != 0);
  skipped_->setToolTip(counts.skippedItems.join(QLatin1Char('\n')));
  for (QLabel* label : {total_, success_, failed_, skipped_, notStarted_}) layout->addWidget(label);
  why_ = new QPushButton(u8(texts::kCompletionWhy));
  why_->setVisible(counts.failed != 0);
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
  failureList_->setVisible(false);
  auto* folder = new QPushButton(u8(texts::kCompletionOpenFolder));
  auto* upload = new QPushButton(u8(texts::kCompletionUploadHelp));
  layout->addWidget(why_);
  layout->addWidget(failureList_);
  layout->addWidget(folder);
  layout->addWidget(upload);
  upload_ = upload;
  connect(why_, &QPushButton::clicked, this, [this] {
    failureList_->setVisible(!failureList_->isVisible());
    adjustSize();
  });
  connect(failureHelp_, &QPushButton::clicked, this, [this, failureHelpPage] {
    if (failureHelpPage.isEmpty()) {
      emit localHelpRequested(QStringLiteral("failures"));
    } else {
      openPage(failureHelpPage);
    }
  });
  connect(upload, &QPushButton::clicked, this, [this, uploadHelpPage] {
    if (uploadHelpPage.isEmpty()) {
      emit localHelpRequested(QStringLiteral("package"));
    } else {
      openPage(uploadHelpPage);
    }
  });
  connect(folder, &QPushButton::clicked, this,
          [rootFolder] { QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::toNativeSeparators(rootFolder))); });
}

}  // namespace lanshan::ui
