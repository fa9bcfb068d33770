#include "app/login_browser.h"

#include <QUrl>

#ifdef LANSHAN_HAVE_WEBENGINE
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#endif

#include "app/browser_session.h"
#include "app/cookie_bridge.h"
#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace lanshan::app {

#ifdef LANSHAN_HAVE_WEBENGINE
namespace {

// Qt WebEngine: its cookie store reports each change as it happens.
class WebEngineLoginBrowser final : public LoginBrowser {
 public:
  WebEngineLoginBrowser(const QString& loginPage, CookieSink& sink, BrowserSession* session, QWidget* parent)
      : view_(new QWebEngineView(parent)) {
    if (session != nullptr) {
      view_->setPage(session->newPage(view_));
      return;
    }
    // A profile of its own: nothing of the login is written to disk by the
    // browser, and only its cookies are handed on.
    profile_ = std::make_unique<QWebEngineProfile>();
    const Text host = ui::fromQ(QUrl(loginPage).host());
    QObject::connect(
        profile_->cookieStore(), &QWebEngineCookieStore::cookieAdded, view_,
        [&sink, host](const QNetworkCookie& cookie) { sink.cookieArrived(browserCookieOf(cookie, host)); });
    QObject::connect(
        profile_->cookieStore(), &QWebEngineCookieStore::cookieRemoved, view_,
        [&sink, host](const QNetworkCookie& cookie) { sink.cookieRemoved(browserCookieOf(cookie, host)); });
    view_->setPage(new QWebEnginePage(profile_.get(), view_));
  }

  // The page goes before its profile.
  ~WebEngineLoginBrowser() override { delete view_; }

  QWidget* view() const override { return view_; }
  void load(const QString& address) override { view_->load(QUrl(address)); }

 private:
  std::unique_ptr<QWebEngineProfile> profile_;  // declared first: destroyed after the view
  QWebEngineView* view_;
};

}  // namespace
#endif

QString loginUnavailableReason() {
#ifdef LANSHAN_HAVE_WEBENGINE
  return {};
#else
  return ui::u8(ui::texts::kLoginUnavailable);
#endif
}

std::unique_ptr<LoginBrowser> makeLoginBrowser(const QString& loginPage, CookieSink& sink, BrowserSession* session,
                                               QWidget* parent) {
#ifdef LANSHAN_HAVE_WEBENGINE
  return std::make_unique<WebEngineLoginBrowser>(loginPage, sink, session, parent);
#else
  (void)loginPage;
  (void)sink;
  (void)session;
  (void)parent;
  return nullptr;
#endif
}

}  // namespace lanshan::app
