/*
 * Passes each event on to QLineEdit and signals around it: a left press before the base class
 * acts, the others after, so a slot that selects or replaces text then has the last word.
 */
#include "ui/address_box.h"

#include <QMouseEvent>

namespace lanshan::ui {

void AddressBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit leftPressed();
  QLineEdit::mousePressEvent(event);
}

void AddressBox::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton) emit leftReleased();
}

void AddressBox::mouseDoubleClickEvent(QMouseEvent* event) {
  QLineEdit::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit doubleClicked();
}

void AddressBox::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  emit focusLeft();
}

}  // namespace lanshan::ui
