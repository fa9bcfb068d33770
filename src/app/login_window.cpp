/*
 * Builds the login dialog from a stretching view above a fixed note, then starts the page. The
 * view is the browser's, or a label when makeLoginBrowser gave nullptr.
 */
#include "app/login_window.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/login_browser.h"
#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace lanshan::app {

using ui::u8;

LoginWindow::LoginWindow(const QString& loginPage, CookieSink& sink, BrowserSession* session, QWidget* parent)
    : QDialog(parent), browser_(makeLoginBrowser(loginPage, sink, session, this)) {
  setWindowTitle(u8(ui::texts::kLoginTitle));
  setModal(true);
  // Closing deletes the dialog, so it has to be created with new and its pointer not used
  // afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(596, 471);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 4);
  if (browser_) {
    view_ = browser_->view();
  } else {
    auto* reason = new QLabel(loginUnavailableReason(), this);
    reason->setAlignment(Qt::AlignCenter);
    view_ = reason;
  }
  view_->setMinimumSize(596, 384);
  layout->addWidget(view_, 1);
  if (browser_) browser_->load(loginPage);
  QString note = u8(ui::texts::kLoginNote);
  note.remove(QLatin1Char('\r'));
  // Made without a parent; addWidget gives it to the dialog that owns the layout.
  auto* label = new QLabel(note);
  label->setContentsMargins(8, 4, 8, 0);
  layout->addWidget(label);
}

// The browser (and with it its view) goes before the window's other children.
LoginWindow::~LoginWindow() = default;

}  // namespace lanshan::app
