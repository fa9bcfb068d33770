#pragma once
// The address box: a line edit that reports the mouse and focus events the
// collect tab reacts to (a click clears a prompt, a release selects all, a
// double click opens the multi-address window, leaving an empty box puts
// the prompt back). Window thread.
#include <QLineEdit>

namespace lanshan::ui {

class AddressBox final : public QLineEdit {
  Q_OBJECT
 public:
  using QLineEdit::QLineEdit;

 signals:
  void leftPressed();
  void leftReleased();
  void doubleClicked();
  void focusLeft();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace lanshan::ui
