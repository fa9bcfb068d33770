/*
 * Gathers log text under a mutex and hands it to the pane's thread in one queued flush(), which
 * appends it while keeping the reader's scroll position.
 */
#include "app/window_log.h"

#include <QScrollBar>
#include <QTextCursor>

#include "ui/qt_text.h"

namespace lanshan::app {

void appendToPane(QPlainTextEdit* pane, const QString& text, bool showEnd) {
  QString shown = text;
  shown.remove(QLatin1Char('\r'));
  QScrollBar* bar = pane->verticalScrollBar();
  const bool atEnd = bar->value() >= bar->maximum();
  // Read before the insertion, which can move the bar and its maximum.
  const int kept = bar->value();
  QTextCursor cursor(pane->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(shown);
  bar->setValue(atEnd || showEnd ? bar->maximum() : kept);
}

void WindowLog::appendLog(const Text& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_ += line;
  if (scheduled_ || !pane_) return;
  scheduled_ = true;
  QMetaObject::invokeMethod(pane_.data(), [this] { flush(); }, Qt::QueuedConnection);
}

void WindowLog::flush() {
  Text text;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapped out so that the lock is free again before the slower pane update and logging threads
    // need not wait.
    text.swap(pending_);
    scheduled_ = false;
  }
  if (!text.empty() && pane_) {
    appendToPane(pane_.data(), ui::toQ(text), !shownOnce_);
    shownOnce_ = true;
  }
}

}  // namespace lanshan::app
