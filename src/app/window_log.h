#pragma once
// The LogPane as the core's LogSink. Lines come from any thread (listing,
// the five workers); they are gathered and appended to the pane in one
// queued call on the window thread, in the order they arrived. The pane
// follows the end only while the seller has it at the end: scrolled up to
// read, it stays where it is. The first line after the welcome text always
// shows. Nothing is ever removed from the pane.
#include <QPlainTextEdit>
#include <QPointer>
#include <mutex>

#include "core/log.h"

namespace lanshan::app {

class WindowLog final : public LogSink {
 public:
  explicit WindowLog(QPlainTextEdit* pane) : pane_(pane) {}
  void appendLog(const Text& line) override;
  // Appends what gathered; window thread (tests call it to settle).
  void flush();

 private:
  QPointer<QPlainTextEdit> pane_;
  std::mutex mutex_;
  Text pending_;
  bool scheduled_ = false;
  bool shownOnce_ = false;  // window thread
};

// Appends `text` (CR LF line ends) at the end of the pane. The view moves
// to the end when it was there already, or always with `showEnd`.
void appendToPane(QPlainTextEdit* pane, const QString& text, bool showEnd = false);

}  // namespace lanshan::app
