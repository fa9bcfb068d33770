#pragma once
// The browser engine behind the login window: it shows the marketplace's
// login page and yields the cookies the page leaves, added and removed, to
// a CookieSink. The window around it (LoginWindow) and the windows that
// open it know only this interface, so another engine can take the place
// of the built-in one without touching them.
//
// Made and used on the window thread. The view belongs to the parent widget
// given at creation; the LoginBrowser itself to whoever made it.
#include <QString>
#include <memory>

class QWidget;

namespace lanshan::app {

class BrowserSession;
class CookieSink;

class LoginBrowser {
 public:
  virtual ~LoginBrowser() = default;
  // The page view; a child of the parent given at creation.
  virtual QWidget* view() const = 0;
  virtual void load(const QString& address) = 0;
};

// Why this build opens no login window ("本版本暂不支持内置登录窗口");
// empty when it has a browser engine.
QString loginUnavailableReason();

// The engine of this build showing nothing yet, its view a child of
// `parent`; nullptr when the build has none. With a `session` the page lives
// in the session's persistent profile, which forwards its cookies itself;
// without one, a profile of its own keeps nothing on disk and its cookies
// go to `sink`.
std::unique_ptr<LoginBrowser> makeLoginBrowser(const QString& loginPage, CookieSink& sink, BrowserSession* session,
                                               QWidget* parent);

}  // namespace lanshan::app
