#pragma once
// The marketplace login window: the login page in an embedded browser and a
// three-line note below it. Every cookie the browser accepts goes to the
// CookieSink, so the core's requests carry the session after a login.
// Modal; the caller goes on when the user closes it. Window thread.
#include <QDialog>

#include "app/cookie_bridge.h"

namespace lanshan::app {

class LoginWindow final : public QDialog {
  Q_OBJECT
 public:
  LoginWindow(const QString& loginPage, CookieSink& sink, QWidget* parent = nullptr);
  ~LoginWindow() override;

 private:
  QWidget* view_ = nullptr;
  QObject* profile_ = nullptr;  // the browser's profile outlives its page
};

}  // namespace lanshan::app
