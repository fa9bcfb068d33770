#pragma once
// The marketplace login window: the login page in an embedded browser and a
// three-line note below it. With a BrowserSession the page lives in the
// program's persistent profile, whose cookies the session forwards to the
// core; without one, a profile of its own keeps nothing on disk and this
// window forwards its cookies (added and removed) to the CookieSink.
// Modal; the caller goes on when the user closes it. Window thread.
#include <QDialog>

#include "app/cookie_bridge.h"

namespace lanshan::app {

class BrowserSession;

class LoginWindow final : public QDialog {
  Q_OBJECT
 public:
  LoginWindow(const QString& loginPage, CookieSink& sink, BrowserSession* session, QWidget* parent = nullptr);
  ~LoginWindow() override;

  // The browser view (a QWebEngineView when the engine is built in).
  QWidget* view() const { return view_; }

 private:
  QWidget* view_ = nullptr;
  QObject* profile_ = nullptr;  // only the window's own profile; it outlives its page
};

}  // namespace lanshan::app
