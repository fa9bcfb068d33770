#pragma once
// The marketplace login window: the login page in the LoginBrowser of this
// build and a three-line note below it. With a BrowserSession the page
// lives in the program's persistent profile, whose cookies the session
// forwards to the core; without one, the page's cookies (added and removed)
// go to the CookieSink. A build without a browser engine shows the reason
// (loginUnavailableReason) where the page would be; the main window asks
// that first and opens no such window.
// Modal; the caller goes on when the user closes it. Window thread.
#include <QDialog>
#include <memory>

#include "app/cookie_bridge.h"

namespace lanshan::app {

class BrowserSession;
class LoginBrowser;

class LoginWindow final : public QDialog {
  Q_OBJECT
 public:
  LoginWindow(const QString& loginPage, CookieSink& sink, BrowserSession* session, QWidget* parent = nullptr);
  ~LoginWindow() override;

  // The browser view (a QWebEngineView with the built-in engine); a label
  // with the reason in a build without one.
  QWidget* view() const { return view_; }

 private:
  std::unique_ptr<LoginBrowser> browser_;
  QWidget* view_ = nullptr;
};

}  // namespace lanshan::app
